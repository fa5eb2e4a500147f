#pragma once
// The fused output pass, written once over a vector-operations type S
// (common/x86/simd_sse2.h, common/x86/simd_avx2.h) and compiled once per instruction
// set, local to each kernel file (anonymous namespace).
//
// How it is organised:
//  - The frame is swept in tiles of kTile columns; each tile goes down the
//    band's rows, keeping the rows y-7 .. y+7 it needs as 16-bit planes
//    (source y, cb, cr and reconstruction y, cb, cr) in a ring of rows on
//    the stack. Nothing is allocated.
//  - For a row, S::kLanes16 pixels are worked on at once: residual, high-band
//    view or threshold test, and where any lane is to be smoothed, the
//    smoother for all of them.
//  - Run test without division. For a centre luma c and strength s >= 0,
//    |trunc(S_k / k) - c| <= s holds exactly when 0 <= X_k <= R_k, with
//        b = (c - s <= 0), a = (c + s >= 0), L = c - s - b,
//        X_k = S_k - k*L - b,   R_k = k*(2s + a + b) - a - b,
//    since trunc(S/k) <= B is S <= (B+1)k - 1 for B >= 0 and S <= Bk for
//    B < 0, and trunc(S/k) >= B' is S >= (B'-1)k + 1 for B' <= 0 and
//    S >= B'k for B' > 0. Both X_k and R_k grow by one addition per step.
//    With D the spread (largest minus smallest) of the source luma around a
//    row, 7D + 14s <= 65520 keeps every X_k and R_k within 16 bits when taken
//    modulo 2^16 and compared unsigned (X_k lies in [-7D-1, 7D+7s+7] and
//    R_k in [0, 14s+12]); otherwise the row takes the 32-bit variant.
//    tests/speed checks the equivalence exhaustively around zero, at random
//    over the whole range, and the 16-bit condition for every strength.
//  - A run is a prefix: the lanes still alive at step k carry weight 9 - k,
//    the dead ones 0. The weighted sums take two steps at a time with a
//    16x16->32-bit multiply-add (exact for every 16-bit value). No branch
//    depends on the pixels' values. Two orders of the work, whichever is
//    faster for S (S::kSumsPlaneByPlane): run test and sums step by step,
//    direction by direction; or the run tests of all directions first, then
//    the sums plane by plane.
//  - Normalisation in double, rounded operation by operation as the
//    reference does: r = 1/total, sum*r, + residual, truncation.

#include <cstdint>

#include "common/simd_inline.h"
#include "common/wrapping_arithmetic.h"
#include "deblock/output_pass.h"

namespace {

template <class S>
class OutputPassKernel {
public:
    using I = typename S::I;
    static constexpr int N = S::kLanes16;

    static void run(const zidizaz::OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow) {
        if (job.shape.width <= 0 || job.shape.height <= 0 || firstRow >= endRow) return;
        if (job.settings.showHighBand == 1 || job.settings.threshold <= 0) {
            // Nothing is smoothed: residual and output straight from the
            // interleaved pixels, row after row.
            for (std::int32_t y = firstRow; y < endRow; ++y) runPlainRow(job, y);
            return;
        }
        Ring ring;
        // Blocks of rows across the whole width, each swept tile by tile:
        // the rows of a block stay in the cache from one tile to the next.
        for (std::int32_t top = firstRow; top < endRow; top += kBlockRows) {
            const std::int32_t bottom = minOf(endRow, top + kBlockRows);
            for (std::int32_t x0 = 0; x0 < job.shape.width; x0 += kTile) runTile(ring, job, x0, top, bottom);
        }
    }

private:
    static constexpr int kTile = 128;
    static constexpr int kBlockRows = 64;
    static constexpr int kApron = 8;  // columns kept on either side of a tile: runs reach 7
    static constexpr int kRowLength = kTile + 2 * kApron;
    static constexpr int kRingRows = 16;
    static constexpr int kMaxRun = 7;

    // The four planes the smoother reads, one after the other for each row,
    // so that every pixel a run can reach lies at a fixed offset from one
    // pointer: plane p of row y + d, column x + e is at
    // base + d * kRowStride + p * kRowLength + e.
    enum Plane { kSourceY, kReconY, kSourceCb, kSourceCr, kPlanes };
    static constexpr int kRowStride = kPlanes * kRowLength;

    // Rows are kept twice (slots r and r + 16) so that the 15 rows y-7 .. y+7
    // always lie in consecutive slots. The reconstruction's chroma serves the
    // residual alone, which is taken straight from the interleaved pixels.
    struct alignas(32) Ring {
        std::int16_t rows[2 * kRingRows][kRowStride];
        std::int32_t minLuma[kRingRows];
        std::int32_t maxLuma[kRingRows];
    };

    static std::int32_t minOf(std::int32_t a, std::int32_t b) { return a < b ? a : b; }
    static std::int32_t maxOf(std::int32_t a, std::int32_t b) { return a > b ? a : b; }

    // ---- conversion of one frame row of the tile into the ring ----

    static void convertPixels(const zidizaz::YcPixel* pixels, std::int32_t count, std::int16_t* y,
                              std::int16_t* cb, std::int16_t* cr) {
        std::int32_t i = 0;
        for (; i + N <= count; i += N) {
            I vy, vcb, vcr;
            S::loadPixels(pixels + i, vy, vcb, vcr);
            S::store(y + i, vy);
            S::store(cb + i, vcb);
            S::store(cr + i, vcr);
        }
        for (; i < count; ++i) {
            y[i] = pixels[i].y;
            cb[i] = pixels[i].cb;
            cr[i] = pixels[i].cr;
        }
    }

    static constexpr int kPrefetchRows = 4;

    // Every cache line of [bytes, bytes + count), touching no address outside.
    static void prefetchBytes(const char* bytes, std::int32_t count) {
        if (count <= 0) return;
        for (std::int32_t b = 0; b < count; b += 64) S::prefetch(bytes + b);
        S::prefetch(bytes + count - 1);
    }

    static void prefetchRow(const zidizaz::OutputPassJob& job, std::int32_t row, std::int32_t x0) {
        const std::int32_t first = maxOf(0, x0 - kApron);
        const std::int32_t end = minOf(job.shape.width, x0 + kTile + kApron);
        const char* source = reinterpret_cast<const char*>(job.source + row * job.shape.stride + first);
        const char* recon = reinterpret_cast<const char*>(job.recon + row * job.reconStride + first);
        const std::int32_t bytes = (end - first) * static_cast<std::int32_t>(sizeof(zidizaz::YcPixel));
        prefetchBytes(source, bytes);
        prefetchBytes(recon, bytes);
    }

    // The rows the output pass writes, fetched ahead as well: stores that miss
    // fill the store buffer and stall the smoother.
    static void prefetchOutputRow(const zidizaz::OutputPassJob& job, std::int32_t row, std::int32_t x0) {
        const std::int32_t end = minOf(job.shape.width, x0 + kTile);
        const char* destination = reinterpret_cast<const char*>(job.destination + row * job.shape.stride + x0);
        const char* residual = reinterpret_cast<const char*>(job.residual + row * job.residualStride + x0);
        const std::int32_t bytes = (end - x0) * static_cast<std::int32_t>(sizeof(zidizaz::YcPixel));
        prefetchBytes(destination, bytes);
        prefetchBytes(residual, bytes);
    }

    static void convertLuma(const zidizaz::YcPixel* pixels, std::int32_t count, std::int16_t* y) {
        std::int32_t i = 0;
        for (; i + N <= count; i += N) S::store(y + i, S::loadLuma(pixels + i));
        for (; i < count; ++i) y[i] = pixels[i].y;
    }

    static void copyRow(const std::int16_t* from, std::int16_t* to) {
        for (int j = 0; j < kRowStride; j += N) S::store(to + j, S::load(from + j));
    }

    static void convertRow(Ring& ring, const zidizaz::OutputPassJob& job, std::int32_t row, std::int32_t x0) {
        const int slot = row & (kRingRows - 1);
        const std::int32_t width = job.shape.width;
        const std::int32_t first = maxOf(0, x0 - kApron);
        const std::int32_t end = minOf(width, x0 + kTile + kApron);
        const std::int32_t offset = kApron - x0;  // ring column of frame column x
        std::int16_t* planes = ring.rows[slot];
        // Columns beyond the frame's edges: runs never take them, zeros keep
        // the loads of edge lanes on defined values.
        if (first + offset > 0 || end + offset < kRowLength) {
            for (int p = 0; p < kPlanes; ++p) {
                for (std::int32_t j = 0; j < first + offset; ++j) planes[p * kRowLength + j] = 0;
                for (std::int32_t j = end + offset; j < kRowLength; ++j) planes[p * kRowLength + j] = 0;
            }
        }
        const std::int32_t count = end - first;
        const std::int32_t at = first + offset;
        const zidizaz::YcPixel* sourceRow = job.source + row * job.shape.stride + first;
        const zidizaz::YcPixel* reconRow = job.recon + row * job.reconStride + first;
        convertPixels(sourceRow, count, planes + kSourceY * kRowLength + at, planes + kSourceCb * kRowLength + at,
                      planes + kSourceCr * kRowLength + at);
        convertLuma(reconRow, count, planes + kReconY * kRowLength + at);
        copyRow(planes, ring.rows[slot + kRingRows]);

        // Spread of the source luma over the converted columns.
        const std::int16_t* luma = planes + kSourceY * kRowLength + at;
        std::int32_t low = luma[0], high = luma[0];
        if (count >= N) {
            I vmin = S::load(luma), vmax = vmin;
            for (std::int32_t i = 0; i < count; i += N) {
                const I v = S::load(luma + minOf(i, count - N));
                vmin = S::min16(vmin, v);
                vmax = S::max16(vmax, v);
            }
            alignas(32) std::int16_t lows[N], highs[N];
            S::store(lows, vmin);
            S::store(highs, vmax);
            for (int i = 0; i < N; ++i) {
                low = minOf(low, lows[i]);
                high = maxOf(high, highs[i]);
            }
        } else {
            for (std::int32_t i = 0; i < count; ++i) {
                low = minOf(low, luma[i]);
                high = maxOf(high, luma[i]);
            }
        }
        ring.minLuma[slot] = low;
        ring.maxLuma[slot] = high;
    }

    // ---- the smoother for one vector of pixels ----

    // Run test in 16-bit lanes taken modulo 2^16 (valid where 7D + 14s <= 65520).
    struct NarrowRunTest {
        I x, r, step, negL, x0, r0;
        NarrowRunTest(I centre, std::int32_t strength) {
            const I s = S::set16(static_cast<std::int16_t>(strength));
            const I minusOne = S::set16(-1);
            const I aMask = S::cmpgt16(S::addsI16(centre, s), minusOne);     // -1 where c + s >= 0
            const I bMask = S::cmpgt16(S::set16(1), S::subsI16(centre, s));  // -1 where c - s <= 0
            negL = S::sub16(S::sub16(s, centre), bMask);                     // -(c - s - b)
            step = S::sub16(S::sub16(S::add16(s, s), aMask), bMask);         // 2s + a + b
            x0 = bMask;                                                      // -b
            r0 = S::add16(aMask, bMask);                                     // -a - b
            x = x0;
            r = r0;
        }
        ZIDIZAZ_SIMD_INLINE void reset() {
            x = x0;
            r = r0;
        }
        // Non-zero lanes where the run fails at this step.
        ZIDIZAZ_SIMD_INLINE I failed(I value) {
            x = S::add16(x, S::add16(value, negL));
            r = S::add16(r, step);
            return S::subsU16(x, r);
        }
    };

    // The same test in 32-bit lanes, exact for every input.
    struct WideRunTest {
        I x[2], r[2], step[2], negL[2], x0[2], r0[2];
        WideRunTest(I centre, std::int32_t strength) {
            const I s = S::set32(strength);
            const I c[2] = {S::widenLo(centre), S::widenHi(centre)};
            for (int h = 0; h < 2; ++h) {
                const I aMask = S::srai32(S::sub32(S::set32(-1), S::add32(c[h], s)), 31);  // -1 where c + s >= 0
                const I bMask = S::srai32(S::sub32(S::sub32(c[h], s), S::set32(1)), 31);   // -1 where c - s <= 0
                negL[h] = S::sub32(S::sub32(s, c[h]), bMask);
                step[h] = S::sub32(S::sub32(S::add32(s, s), aMask), bMask);
                x0[h] = bMask;
                r0[h] = S::add32(aMask, bMask);
            }
            reset();
        }
        ZIDIZAZ_SIMD_INLINE void reset() {
            for (int h = 0; h < 2; ++h) {
                x[h] = x0[h];
                r[h] = r0[h];
            }
        }
        ZIDIZAZ_SIMD_INLINE I failed(I value) {
            const I v[2] = {S::widenLo(value), S::widenHi(value)};
            I bad[2];
            for (int h = 0; h < 2; ++h) {
                x[h] = S::add32(x[h], S::add32(v[h], negL[h]));
                r[h] = S::add32(r[h], step[h]);
                // fails unless 0 <= x <= r: a sign bit in x or in r - x
                bad[h] = S::srai32(S::or_(x[h], S::sub32(r[h], x[h])), 31);
            }
            return S::packs32(bad[0], bad[1]);
        }
    };

    template <int kOffset>
    ZIDIZAZ_SIMD_INLINE static I at(const std::int16_t* base, Plane plane) {
        return S::load(base + kOffset + plane * kRowLength);
    }

    struct Sums {
        I luma[2], cb[2], cr[2];
        I total;  // 16-bit lanes, 9 .. 289
    };

    ZIDIZAZ_SIMD_INLINE static void addPair(Sums& sums, I weightA, I weightB, I lumaA, I lumaB, I cbA, I cbB, I crA, I crB) {
        const I wLo = S::unpacklo16(weightA, weightB);
        const I wHi = S::unpackhi16(weightA, weightB);
        sums.luma[0] = S::add32(sums.luma[0], S::madd(S::unpacklo16(lumaA, lumaB), wLo));
        sums.luma[1] = S::add32(sums.luma[1], S::madd(S::unpackhi16(lumaA, lumaB), wHi));
        sums.cb[0] = S::add32(sums.cb[0], S::madd(S::unpacklo16(cbA, cbB), wLo));
        sums.cb[1] = S::add32(sums.cb[1], S::madd(S::unpackhi16(cbA, cbB), wHi));
        sums.cr[0] = S::add32(sums.cr[0], S::madd(S::unpacklo16(crA, crB), wLo));
        sums.cr[1] = S::add32(sums.cr[1], S::madd(S::unpackhi16(crA, crB), wHi));
        sums.total = S::add16(sums.total, S::add16(weightA, weightB));
    }

    // The weight of step k (9 - k) in every lane, read from memory rather
    // than built in registers at every step.
    alignas(32) static constexpr std::int16_t kStepWeights[9][16] = {
#define ZIDIZAZ_ROW(w) {w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w}
        ZIDIZAZ_ROW(9), ZIDIZAZ_ROW(8), ZIDIZAZ_ROW(7), ZIDIZAZ_ROW(6), ZIDIZAZ_ROW(5),
        ZIDIZAZ_ROW(4), ZIDIZAZ_ROW(3), ZIDIZAZ_ROW(2), ZIDIZAZ_ROW(1),
#undef ZIDIZAZ_ROW
    };
    alignas(32) static constexpr std::int16_t kStepIndex[8][16] = {
#define ZIDIZAZ_ROW(k) {k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k}
        ZIDIZAZ_ROW(0), ZIDIZAZ_ROW(1), ZIDIZAZ_ROW(2), ZIDIZAZ_ROW(3),
        ZIDIZAZ_ROW(4), ZIDIZAZ_ROW(5), ZIDIZAZ_ROW(6), ZIDIZAZ_ROW(7),
#undef ZIDIZAZ_ROW
    };

    // The weights of one direction's seven steps, interleaved in pairs of
    // steps (1, 2), (3, 4), (5, 6), (7, -) as the multiply-adds take them.
    struct PairWeights {
        I pair[4][2];
    };

    // Step k of the run test in direction (dx, dy), its offset fixed at
    // compile time: the weight 9 - k in the lanes still alive, 0 elsewhere.
    // A run that ends early merely stops weighing: a branch on the lanes
    // still alive costs more in mispredictions than the steps it saves.
    template <int dx, int dy, int k, class RunTest, bool kEdge>
    ZIDIZAZ_SIMD_INLINE static I runStep(RunTest& test, I& dead, const std::int16_t* base, int steps, I limit) {
        constexpr int offset = (kMaxRun + k * dy) * kRowStride + k * dx;
        if (k > steps) return S::zero();
        dead = S::or_(dead, test.failed(at<offset>(base, kSourceY)));
        if (kEdge && dx != 0) dead = S::or_(dead, S::cmpgt16(S::load(kStepIndex[k]), limit));
        // Dead lanes hold some non-zero value, alive ones zero.
        return S::and_(S::cmpeq16(dead, S::zero()), S::load(kStepWeights[k]));
    }

    // Steps k and k + 1 (or 7 alone) of the run test, as one pair of weights.
    template <int dx, int dy, int k, class RunTest, bool kEdge>
    ZIDIZAZ_SIMD_INLINE static void runPair(I pair[2], I& total, RunTest& test, I& dead, const std::int16_t* base,
                                            int steps, I limit) {
        const I a = runStep<dx, dy, k, RunTest, kEdge>(test, dead, base, steps, limit);
        I b = S::zero();
        if constexpr (k < kMaxRun) b = runStep<dx, dy, k + 1, RunTest, kEdge>(test, dead, base, steps, limit);
        total = S::add16(total, S::add16(a, b));
        pair[0] = S::unpacklo16(a, b);
        pair[1] = S::unpackhi16(a, b);
    }

    // The run test of one direction: its pair weights, and the sum of its
    // weights added to the total.
    template <int dx, int dy, class RunTest, bool kEdge>
    ZIDIZAZ_SIMD_INLINE static void runDirection(PairWeights& weights, I& total, RunTest& test,
                                                 const std::int16_t* base, int steps, I limit) {
        test.reset();
        I dead = S::zero();
        // Pair by pair, so that few weights are alive at a time.
        runPair<dx, dy, 1, RunTest, kEdge>(weights.pair[0], total, test, dead, base, steps, limit);
        runPair<dx, dy, 3, RunTest, kEdge>(weights.pair[1], total, test, dead, base, steps, limit);
        runPair<dx, dy, 5, RunTest, kEdge>(weights.pair[2], total, test, dead, base, steps, limit);
        runPair<dx, dy, 7, RunTest, kEdge>(weights.pair[3], total, test, dead, base, steps, limit);
    }

    // Steps k and k + 1 of one plane along (dx, dy).
    template <int dx, int dy, int k>
    ZIDIZAZ_SIMD_INLINE static void weighPair(I sum[2], const I weights[2], const std::int16_t* plane) {
        constexpr int offsetA = (kMaxRun + k * dy) * kRowStride + k * dx;
        constexpr int offsetB = (kMaxRun + (k + 1) * dy) * kRowStride + (k + 1) * dx;
        const I a = S::load(plane + offsetA);
        // Past step 7 the pair's second weight is 0; any value will do.
        const I b = k == kMaxRun ? a : S::load(plane + offsetB);
        sum[0] = S::add32(sum[0], S::madd(S::unpacklo16(a, b), weights[0]));
        sum[1] = S::add32(sum[1], S::madd(S::unpackhi16(a, b), weights[1]));
    }

    template <int dx, int dy>
    ZIDIZAZ_SIMD_INLINE static void weighDirection(I sum[2], const PairWeights& weights, const std::int16_t* plane) {
        weighPair<dx, dy, 1>(sum, weights.pair[0], plane);
        weighPair<dx, dy, 3>(sum, weights.pair[1], plane);
        weighPair<dx, dy, 5>(sum, weights.pair[2], plane);
        weighPair<dx, dy, 7>(sum, weights.pair[3], plane);
    }

    // The weighted sum of one plane over the centre and every run, once the
    // run tests of all directions are done: one plane after the other keeps
    // few vectors alive at a time (on 32-bit x86 there are only eight
    // registers), so little has to make a round trip through the stack.
    ZIDIZAZ_SIMD_INLINE static void weighPlane(I sum[2], I centre, const PairWeights weights[8], const bool active[8],
                                               const std::int16_t* plane) {
        const I nine = S::set32(9);  // (9, 0) pairs: madd of (v, v) gives 9v
        sum[0] = S::madd(S::unpacklo16(centre, centre), nine);
        sum[1] = S::madd(S::unpackhi16(centre, centre), nine);
        if (active[0]) weighDirection<+1, 0>(sum, weights[0], plane);
        if (active[1]) weighDirection<-1, 0>(sum, weights[1], plane);
        if (active[2]) weighDirection<0, +1>(sum, weights[2], plane);
        if (active[3]) weighDirection<0, -1>(sum, weights[3], plane);
        if (active[4]) weighDirection<-1, -1>(sum, weights[4], plane);
        if (active[5]) weighDirection<-1, +1>(sum, weights[5], plane);
        if (active[6]) weighDirection<+1, -1>(sum, weights[6], plane);
        if (active[7]) weighDirection<+1, +1>(sum, weights[7], plane);
    }

    // Steps k and k + 1 of the run in direction (dx, dy), all offsets fixed
    // at compile time. A run that ends early merely stops adding: a branch
    // on the lanes still alive costs more in mispredictions than the steps
    // it saves. Returns false past the last row the frame allows.
    template <int dx, int dy, int k, class RunTest, bool kEdge>
    ZIDIZAZ_SIMD_INLINE static bool stepPair(Sums& sums, RunTest& test, I& dead, const std::int16_t* base,
                                             int steps, I limit) {
        constexpr int offsetA = (kMaxRun + k * dy) * kRowStride + k * dx;
        constexpr int offsetB = (kMaxRun + (k + 1) * dy) * kRowStride + (k + 1) * dx;
        constexpr bool kHorizontal = kEdge && dx != 0;
        const I zero = S::zero();
        if (k > steps) return false;
        dead = S::or_(dead, test.failed(at<offsetA>(base, kSourceY)));
        if (kHorizontal) dead = S::or_(dead, S::cmpgt16(S::load(kStepIndex[k]), limit));
        // Dead lanes hold some non-zero value, alive ones zero.
        const I weightA = S::and_(S::cmpeq16(dead, zero), S::load(kStepWeights[k]));
        if (k == kMaxRun || k + 1 > steps) {
            addPair(sums, weightA, zero, at<offsetA>(base, kReconY), zero, at<offsetA>(base, kSourceCb), zero,
                    at<offsetA>(base, kSourceCr), zero);
            return false;
        }
        dead = S::or_(dead, test.failed(at<offsetB>(base, kSourceY)));
        if (kHorizontal) dead = S::or_(dead, S::cmpgt16(S::load(kStepIndex[k + 1]), limit));
        const I weightB = S::and_(S::cmpeq16(dead, zero), S::load(kStepWeights[k + 1]));
        addPair(sums, weightA, weightB, at<offsetA>(base, kReconY), at<offsetB>(base, kReconY),
                at<offsetA>(base, kSourceCb), at<offsetB>(base, kSourceCb), at<offsetA>(base, kSourceCr),
                at<offsetB>(base, kSourceCr));
        return true;
    }

    // One direction: grows the runs of all lanes together and adds their
    // weighted pixels. `limit` (edge vectors only) holds per lane the steps
    // left before the frame's left or right edge. Works on copies of the
    // sums, which stay in registers.
    template <int dx, int dy, class RunTest, bool kEdge>
    ZIDIZAZ_SIMD_INLINE static Sums addDirection(Sums sums, RunTest test, const std::int16_t* base, int steps,
                                                 I limit) {
        if (steps == 0) return sums;
        I dead = S::zero();
        if (stepPair<dx, dy, 1, RunTest, kEdge>(sums, test, dead, base, steps, limit) &&
            stepPair<dx, dy, 3, RunTest, kEdge>(sums, test, dead, base, steps, limit) &&
            stepPair<dx, dy, 5, RunTest, kEdge>(sums, test, dead, base, steps, limit))
            stepPair<dx, dy, 7, RunTest, kEdge>(sums, test, dead, base, steps, limit);
        return sums;
    }

    struct RowContext {
        std::int32_t reach;     // rows above and below the smoother reads: 7, or 0 when nothing is smoothed
        std::int32_t strength;  // clamped to [-1, 65535]
        std::int32_t mode;
        int upSteps, downSteps;
        bool narrow;
    };

    // Per lane, the steps left to the frame's right and left edges; far-off
    // edges need no more than 7.
    static void edgeLimits(std::int32_t x, std::int32_t width, I& rightLimit, I& leftLimit) {
        const I lane = S::laneIndex16();
        rightLimit = S::sub16(S::set16(static_cast<std::int16_t>(minOf(width - 1 - x, 30000))), lane);
        leftLimit = S::add16(S::set16(static_cast<std::int16_t>(minOf(x, 30000))), lane);
    }

    // The smoother with the run tests of all directions first, then the
    // weighted sums plane by plane: fewer vectors alive at a time, which
    // suits sixteen lanes (AVX2), above all with the eight registers of
    // 32-bit x86.
    template <class RunTest, bool kEdge>
    static void smoothVectorPlaneByPlane(const std::int16_t* base, const RowContext& row, I centre, I centreRecon, I centreCb,
                             I centreCr, I residualY, std::int32_t x, std::int32_t width, I& outY, I& outCb,
                             I& outCr) {
        PairWeights weights[8];
        bool active[8] = {};
        I total = S::set16(9);
        if (row.strength < 0) {
            for (PairWeights& w : weights) w = PairWeights{};
        } else {
            RunTest test(centre, row.strength);
            I rightLimit = S::zero(), leftLimit = S::zero();
            if (kEdge) edgeLimits(x, width, rightLimit, leftLimit);
            const int up = row.upSteps, down = row.downSteps;
            const bool axial = (row.mode & zidizaz::kModeNoAxial) == 0;
            const bool diagonal = (row.mode & zidizaz::kModeNoDiagonal) == 0;
            active[0] = active[1] = axial;
            active[2] = axial && down > 0;
            active[3] = axial && up > 0;
            active[4] = diagonal && up > 0;
            active[5] = diagonal && down > 0;
            active[6] = diagonal && up > 0;
            active[7] = diagonal && down > 0;
            // (A direction that takes no part gets zero weights, never read.)
#define ZIDIZAZ_RUN(d, dx, dy, steps, limit)                                                      \
    if (active[d])                                                                                \
        runDirection<dx, dy, RunTest, kEdge>(weights[d], total, test, base, steps, limit);         \
    else                                                                                          \
        weights[d] = PairWeights{}
            ZIDIZAZ_RUN(0, +1, 0, kMaxRun, rightLimit);
            ZIDIZAZ_RUN(1, -1, 0, kMaxRun, leftLimit);
            ZIDIZAZ_RUN(2, 0, +1, down, leftLimit);
            ZIDIZAZ_RUN(3, 0, -1, up, leftLimit);
            ZIDIZAZ_RUN(4, -1, -1, up, leftLimit);
            ZIDIZAZ_RUN(5, -1, +1, down, leftLimit);
            ZIDIZAZ_RUN(6, +1, -1, up, rightLimit);
            ZIDIZAZ_RUN(7, +1, +1, down, rightLimit);
#undef ZIDIZAZ_RUN
        }
        I luma[2], cb[2], cr[2];
        weighPlane(luma, centreRecon, weights, active, base + kReconY * kRowLength);
        weighPlane(cb, centreCb, weights, active, base + kSourceCb * kRowLength);
        weighPlane(cr, centreCr, weights, active, base + kSourceCr * kRowLength);
        S::normalise(total, luma, residualY, cb, cr, outY, outCb, outCr);
    }

    // The smoother with the run tests and the weighted sums of each step
    // together, direction by direction: the sums of all three planes stay in
    // registers throughout, which suits eight lanes (SSE2).
    template <class RunTest, bool kEdge>
    static void smoothVectorStepByStep(const std::int16_t* base, const RowContext& row, I centre, I centreRecon, I centreCb,
                             I centreCr, I residualY, std::int32_t x, std::int32_t width, I& outY, I& outCb,
                             I& outCr) {
        const I nine = S::set32(9);  // (9, 0) pairs: madd of (v, v) gives 9v
        Sums sums;
        sums.luma[0] = S::madd(S::unpacklo16(centreRecon, centreRecon), nine);
        sums.luma[1] = S::madd(S::unpackhi16(centreRecon, centreRecon), nine);
        sums.cb[0] = S::madd(S::unpacklo16(centreCb, centreCb), nine);
        sums.cb[1] = S::madd(S::unpackhi16(centreCb, centreCb), nine);
        sums.cr[0] = S::madd(S::unpacklo16(centreCr, centreCr), nine);
        sums.cr[1] = S::madd(S::unpackhi16(centreCr, centreCr), nine);
        sums.total = S::set16(9);

        if (row.strength >= 0) {
            RunTest test(centre, row.strength);
            I rightLimit = S::zero(), leftLimit = S::zero();
            if (kEdge) edgeLimits(x, width, rightLimit, leftLimit);
            if ((row.mode & zidizaz::kModeNoAxial) == 0) {
                sums = addDirection<+1, 0, RunTest, kEdge>(sums, test, base, kMaxRun, rightLimit);
                sums = addDirection<-1, 0, RunTest, kEdge>(sums, test, base, kMaxRun, leftLimit);
                sums = addDirection<0, +1, RunTest, kEdge>(sums, test, base, row.downSteps, leftLimit);
                sums = addDirection<0, -1, RunTest, kEdge>(sums, test, base, row.upSteps, leftLimit);
            }
            if ((row.mode & zidizaz::kModeNoDiagonal) == 0) {
                sums = addDirection<-1, -1, RunTest, kEdge>(sums, test, base, row.upSteps, leftLimit);
                sums = addDirection<-1, +1, RunTest, kEdge>(sums, test, base, row.downSteps, leftLimit);
                sums = addDirection<+1, -1, RunTest, kEdge>(sums, test, base, row.upSteps, rightLimit);
                sums = addDirection<+1, +1, RunTest, kEdge>(sums, test, base, row.downSteps, rightLimit);
            }
        }
        S::normalise(sums.total, sums.luma, residualY, sums.cb, sums.cr, outY, outCb, outCr);
    }

    template <class RunTest, bool kEdge>
    ZIDIZAZ_SIMD_INLINE static void smoothVector(const std::int16_t* base, const RowContext& row, I centre,
                                                 I centreRecon, I centreCb, I centreCr, I residualY, std::int32_t x,
                                                 std::int32_t width, I& outY, I& outCb, I& outCr) {
        if constexpr (S::kSumsPlaneByPlane)
            smoothVectorPlaneByPlane<RunTest, kEdge>(base, row, centre, centreRecon, centreCb, centreCr, residualY, x,
                                                     width, outY, outCb, outCr);
        else
            smoothVectorStepByStep<RunTest, kEdge>(base, row, centre, centreRecon, centreCb, centreCr, residualY, x,
                                                   width, outY, outCb, outCr);
    }

    // ---- one row of one tile ----

    static void storeVector(zidizaz::YcPixel* pixels, I y, I cb, I cr, std::int32_t count, bool spareAfter) {
        if (count == N) {
            S::storePixels(pixels, y, cb, cr, spareAfter);
            return;
        }
        alignas(32) std::int16_t ys[N], cbs[N], crs[N];
        S::store(ys, y);
        S::store(cbs, cb);
        S::store(crs, cr);
        for (std::int32_t i = 0; i < count; ++i) pixels[i] = zidizaz::YcPixel{ys[i], cbs[i], crs[i]};
    }

    static void runRow(const Ring& ring, const zidizaz::OutputPassJob& job, std::int32_t y, std::int32_t x0,
                       const RowContext& rowTemplate) {
        const std::int32_t width = job.shape.width;
        const std::int32_t height = job.shape.height;
        RowContext row = rowTemplate;
        row.upSteps = static_cast<int>(minOf(row.reach, y));
        row.downSteps = static_cast<int>(minOf(row.reach, height - 1 - y));
        row.narrow = true;
        if (row.reach > 0) {
            std::int32_t low = ring.minLuma[y & (kRingRows - 1)], high = ring.maxLuma[y & (kRingRows - 1)];
            for (std::int32_t r = y - row.upSteps; r <= y + row.downSteps; ++r) {
                low = minOf(low, ring.minLuma[r & (kRingRows - 1)]);
                high = maxOf(high, ring.maxLuma[r & (kRingRows - 1)]);
            }
            row.narrow = 7 * (high - low) + 14 * maxOf(row.strength, 0) <= 65520;
        }

        const int centreSlot = y & (kRingRows - 1);
        const std::int16_t* centreRow = ring.rows[centreSlot];
        // Row y - 7 of the window, in the doubled ring.
        const std::int16_t* windowTop = ring.rows[(y - kMaxRun) & (kRingRows - 1)];
        const std::int32_t count = minOf(kTile, width - x0);
        const zidizaz::Settings& settings = job.settings;
        const bool showHighBand = settings.showHighBand == 1;
        const std::int32_t threshold = settings.threshold;
        const I zero = S::zero();
        for (std::int32_t o = 0; o < count; o += N) {
            const std::int32_t x = x0 + o;
            const int column = kApron + o;
            const std::int32_t lanes = minOf(N, count - o);
            const zidizaz::YcPixel* source = job.source + y * job.shape.stride + x;
            zidizaz::YcPixel* residual = job.residual + y * job.residualStride + x;
            zidizaz::YcPixel* destination = job.destination + y * job.shape.stride + x;
            // The residual, component by component, on the interleaved pixels.
            if (lanes == N) {
                S::subtractPixels(source, job.recon + y * job.reconStride + x, residual);
            } else {
                const zidizaz::YcPixel* recon = job.recon + y * job.reconStride + x;
                for (std::int32_t i = 0; i < lanes; ++i)
                    residual[i] = zidizaz::YcPixel{zidizaz::lowSixteenBits(source[i].y - recon[i].y),
                                                   zidizaz::lowSixteenBits(source[i].cb - recon[i].cb),
                                                   zidizaz::lowSixteenBits(source[i].cr - recon[i].cr)};
            }
            if (showHighBand) {
                if (lanes == N) {
                    S::highBandPixels(residual, destination);
                } else {
                    for (std::int32_t i = 0; i < lanes; ++i)
                        destination[i] = zidizaz::YcPixel{zidizaz::lowSixteenBits(residual[i].y * 10 + 2048),
                                                          zidizaz::lowSixteenBits(residual[i].cb * 10),
                                                          zidizaz::lowSixteenBits(residual[i].cr * 10)};
                }
                continue;
            }
            const I sourceY = S::load(centreRow + kSourceY * kRowLength + column);
            const I reconY = S::load(centreRow + kReconY * kRowLength + column);
            const I residualY = S::sub16(sourceY, reconY);
            bool smoothed = false;
            I outY = sourceY, outCb = sourceY, outCr = sourceY;
            if (threshold > 0) {
                I smooth;
                if (threshold > 32768) {
                    smooth = S::set16(-1);
                } else {
                    // |rY| as unsigned 16 bits (-32768 gives 32768) below the threshold.
                    const I sign = S::srai16(residualY, 15);
                    const I magnitude = S::sub16(S::xor_(residualY, sign), sign);
                    smooth = S::cmpeq16(S::subsU16(magnitude, S::set16(static_cast<std::int16_t>(threshold - 1))), zero);
                }
                if (S::any(smooth)) {
                    const I sourceCb = S::load(centreRow + kSourceCb * kRowLength + column);
                    const I sourceCr = S::load(centreRow + kSourceCr * kRowLength + column);
                    const std::int16_t* base = windowTop + column;
                    const bool edge = x < kMaxRun || x + N - 1 + kMaxRun >= width;
                    I y16, cb16, cr16;
                    if (row.narrow) {
                        if (edge)
                            smoothVector<NarrowRunTest, true>(base, row, sourceY, reconY, sourceCb, sourceCr,
                                                              residualY, x, width, y16, cb16, cr16);
                        else
                            smoothVector<NarrowRunTest, false>(base, row, sourceY, reconY, sourceCb, sourceCr,
                                                               residualY, x, width, y16, cb16, cr16);
                    } else {
                        if (edge)
                            smoothVector<WideRunTest, true>(base, row, sourceY, reconY, sourceCb, sourceCr,
                                                            residualY, x, width, y16, cb16, cr16);
                        else
                            smoothVector<WideRunTest, false>(base, row, sourceY, reconY, sourceCb, sourceCr,
                                                             residualY, x, width, y16, cb16, cr16);
                    }
                    outY = S::blend(smooth, y16, sourceY);
                    outCb = S::blend(smooth, cb16, sourceCb);
                    outCr = S::blend(smooth, cr16, sourceCr);
                    smoothed = true;
                }
            }
            if (smoothed) {
                storeVector(destination, outY, outCb, outCr, lanes, x + lanes < width);
            } else if (lanes == N) {
                S::copyPixels(source, destination);
            } else {
                for (std::int32_t i = 0; i < lanes; ++i) destination[i] = source[i];
            }
        }
    }

    // A row with no pixel to smooth: the residual, then the high-band view
    // or the source pixels unchanged.
    static void runPlainRow(const zidizaz::OutputPassJob& job, std::int32_t y) {
        const std::int32_t width = job.shape.width;
        const bool showHighBand = job.settings.showHighBand == 1;
        const zidizaz::YcPixel* source = job.source + y * job.shape.stride;
        const zidizaz::YcPixel* recon = job.recon + y * job.reconStride;
        zidizaz::YcPixel* residual = job.residual + y * job.residualStride;
        zidizaz::YcPixel* destination = job.destination + y * job.shape.stride;
        std::int32_t x = 0;
        for (; x + N <= width; x += N) {
            S::subtractPixels(source + x, recon + x, residual + x);
            if (showHighBand)
                S::highBandPixels(residual + x, destination + x);
            else
                S::copyPixels(source + x, destination + x);
        }
        for (; x < width; ++x) {
            const zidizaz::YcPixel r{zidizaz::lowSixteenBits(source[x].y - recon[x].y),
                                     zidizaz::lowSixteenBits(source[x].cb - recon[x].cb),
                                     zidizaz::lowSixteenBits(source[x].cr - recon[x].cr)};
            residual[x] = r;
            destination[x] = showHighBand ? zidizaz::YcPixel{zidizaz::lowSixteenBits(r.y * 10 + 2048),
                                                             zidizaz::lowSixteenBits(r.cb * 10),
                                                             zidizaz::lowSixteenBits(r.cr * 10)}
                                          : source[x];
        }
    }

    static void runTile(Ring& ring, const zidizaz::OutputPassJob& job, std::int32_t x0, std::int32_t firstRow,
                        std::int32_t endRow) {
        const std::int32_t height = job.shape.height;
        RowContext row{};
        row.strength = job.settings.strength < 0 ? -1 : minOf(job.settings.strength, 65535);
        row.mode = job.settings.mode;
        const bool needsNeighbours = job.settings.showHighBand != 1 && job.settings.threshold > 0 &&
                                     row.strength >= 0;
        const std::int32_t reach = needsNeighbours ? kMaxRun : 0;
        row.reach = reach;
        for (std::int32_t r = maxOf(0, firstRow - reach); r < minOf(height, firstRow + reach); ++r)
            convertRow(ring, job, r, x0);
        for (std::int32_t y = firstRow; y < endRow; ++y) {
            const std::int32_t incoming = y + reach;
            // A tile reads short pieces of rows far apart, which the hardware
            // does not fetch ahead by itself.
            if (incoming + kPrefetchRows < height) prefetchRow(job, incoming + kPrefetchRows, x0);
            if (y + kPrefetchRows < endRow) prefetchOutputRow(job, y + kPrefetchRows, x0);
            if (incoming < height) convertRow(ring, job, incoming, x0);
            runRow(ring, job, y, x0, row);
        }
    }
};

}  // namespace
