#pragma once
// The fused output pass, written once over a vector-operations type S
// (plugin/simd_sse2.h, plugin/simd_avx2.h) and compiled once per instruction
// set, local to each kernel file (anonymous namespace).
//
// How it is organised:
//  - The frame is swept in tiles of kTile columns; each tile goes down the
//    band's rows, keeping the rows y-7 .. y+7 it needs as 16-bit planes
//    (source y, cb, cr and reconstruction y, cb, cr) in a ring of 16 rows on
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
//    tests/speed checks the equivalence exhaustively over the reachable values.
//  - A run is a prefix: the lanes still alive at step k carry weight 9 - k,
//    the dead ones 0. The weighted sums take two steps at a time with a
//    16x16->32-bit multiply-add (exact for every 16-bit value), and a
//    direction stops as soon as no lane is alive in it.
//  - Normalisation in double, rounded operation by operation as the
//    reference does: r = 1/total, sum*r, + residual, truncation.

#include <cstdint>

#include "deblock/output_pass_fast.h"

namespace {

template <class S>
class OutputPassKernel {
public:
    using I = typename S::I;
    static constexpr int N = S::kLanes16;

    static void run(const zidizaz::OutputPassJob& job, std::int32_t firstRow, std::int32_t endRow) {
        if (job.shape.width <= 0 || job.shape.height <= 0 || firstRow >= endRow) return;
        Ring ring;
        for (std::int32_t x0 = 0; x0 < job.shape.width; x0 += kTile) runTile(ring, job, x0, firstRow, endRow);
    }

private:
    static constexpr int kTile = 256;
    static constexpr int kApron = 8;  // columns kept on either side of a tile: runs reach 7
    static constexpr int kRowLength = kTile + 2 * kApron;
    static constexpr int kRingRows = 16;
    static constexpr int kMaxRun = 7;

    enum Plane { kSourceY, kSourceCb, kSourceCr, kReconY, kReconCb, kReconCr, kPlanes };

    struct alignas(32) Ring {
        std::int16_t plane[kPlanes][kRingRows][kRowLength];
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

    static void convertRow(Ring& ring, const zidizaz::OutputPassJob& job, std::int32_t row, std::int32_t x0) {
        const int slot = row & (kRingRows - 1);
        const std::int32_t width = job.shape.width;
        const std::int32_t first = maxOf(0, x0 - kApron);
        const std::int32_t end = minOf(width, x0 + kTile + kApron);
        const std::int32_t offset = kApron - x0;  // ring column of frame column x
        std::int16_t* planes[kPlanes];
        for (int p = 0; p < kPlanes; ++p) planes[p] = ring.plane[p][slot];
        // Columns beyond the frame's edges: runs never take them, zeros keep
        // the loads of edge lanes on defined values.
        for (int p = 0; p < kPlanes; ++p) {
            for (std::int32_t j = 0; j < first + offset; ++j) planes[p][j] = 0;
            for (std::int32_t j = end + offset; j < kRowLength; ++j) planes[p][j] = 0;
        }
        const std::int32_t count = end - first;
        const zidizaz::YcPixel* sourceRow = job.source + row * job.shape.stride + first;
        const zidizaz::YcPixel* reconRow = job.recon + row * job.reconStride + first;
        convertPixels(sourceRow, count, planes[kSourceY] + first + offset,
                      planes[kSourceCb] + first + offset, planes[kSourceCr] + first + offset);
        convertPixels(reconRow, count, planes[kReconY] + first + offset,
                      planes[kReconCb] + first + offset, planes[kReconCr] + first + offset);

        // Spread of the source luma over the converted columns.
        const std::int16_t* luma = planes[kSourceY] + first + offset;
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

    // The 15 rows y-7 .. y+7 of the four planes the smoother reads, each
    // pointing at the vector's first pixel.
    struct Window {
        const std::int16_t* sourceY[2 * kMaxRun + 1];
        const std::int16_t* reconY[2 * kMaxRun + 1];
        const std::int16_t* sourceCb[2 * kMaxRun + 1];
        const std::int16_t* sourceCr[2 * kMaxRun + 1];
    };

    struct Direction {
        int dx, dy;
        std::int32_t groupBit;
    };

    // Run test in 16-bit lanes taken modulo 2^16 (valid where 7D + 14s <= 65520).
    struct NarrowRunTest {
        I x, r, step, negL;
        NarrowRunTest(I centre, std::int32_t strength) {
            const I s = S::set16(static_cast<std::int16_t>(strength));
            const I minusOne = S::set16(-1);
            const I aMask = S::cmpgt16(S::addsI16(centre, s), minusOne);        // -1 where c + s >= 0
            const I bMask = S::cmpgt16(S::set16(1), S::subsI16(centre, s));     // -1 where c - s <= 0
            negL = S::sub16(S::sub16(s, centre), bMask);                        // -(c - s - b)
            step = S::sub16(S::sub16(S::add16(s, s), aMask), bMask);            // 2s + a + b
            x0 = bMask;                                                         // -b
            r0 = S::add16(aMask, bMask);                                        // -a - b
            reset();
        }
        void reset() {
            x = x0;
            r = r0;
        }
        // Non-zero lanes where the run fails at this step.
        I failed(I value) {
            x = S::add16(x, S::add16(value, negL));
            r = S::add16(r, step);
            return S::subsU16(x, r);
        }
        I x0, r0;
    };

    // The same test in 32-bit lanes, exact for every input.
    struct WideRunTest {
        I x[2], r[2], step[2], negL[2], x0[2], r0[2];
        WideRunTest(I centre, std::int32_t strength) {
            const I s = S::set32(strength);
            const I c[2] = {S::widenLo(centre), S::widenHi(centre)};
            for (int h = 0; h < 2; ++h) {
                // sign bits: -1 where negative
                const I aMask = S::srai32(S::sub32(S::set32(-1), S::add32(c[h], s)), 31);     // -1 where c + s >= 0
                const I bMask = S::srai32(S::sub32(S::sub32(c[h], s), S::set32(1)), 31);      // -1 where c - s <= 0
                negL[h] = S::sub32(S::sub32(s, c[h]), bMask);
                step[h] = S::sub32(S::sub32(S::add32(s, s), aMask), bMask);
                x0[h] = bMask;
                r0[h] = S::add32(aMask, bMask);
            }
            reset();
        }
        void reset() {
            for (int h = 0; h < 2; ++h) {
                x[h] = x0[h];
                r[h] = r0[h];
            }
        }
        I failed(I value) {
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

    struct Sums {
        I luma[2], cb[2], cr[2];
        I total;  // 16-bit lanes, 9 .. 289
    };

    static void addPair(Sums& sums, I weightA, I weightB, I lumaA, I lumaB, I cbA, I cbB, I crA, I crB) {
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

    // One direction: grows the runs of all lanes together and adds their
    // weighted pixels. `limit` (edge vectors only) holds per lane the steps
    // left before the frame's left or right edge.
    template <class RunTest, bool kEdge>
    static void addDirection(Sums& sums, RunTest& test, const Window& window, const Direction& d, int steps, I limit) {
        const I zero = S::zero();
        const bool horizontal = kEdge && d.dx != 0;
        test.reset();
        I dead = zero;
        for (int k = 1; k <= steps; k += 2) {
            const int rowA = kMaxRun + k * d.dy;
            const int colA = k * d.dx;
            dead = S::or_(dead, test.failed(S::load(window.sourceY[rowA] + colA)));
            if (horizontal) dead = S::or_(dead, S::cmpgt16(S::set16(static_cast<std::int16_t>(k)), limit));
            const I weightA = S::and_(S::cmpeq16(dead, zero), S::set16(static_cast<std::int16_t>(9 - k)));
            if (S::allZero(weightA)) return;
            const I lumaA = S::load(window.reconY[rowA] + colA);
            const I cbA = S::load(window.sourceCb[rowA] + colA);
            const I crA = S::load(window.sourceCr[rowA] + colA);
            if (k + 1 > steps) {
                addPair(sums, weightA, zero, lumaA, zero, cbA, zero, crA, zero);
                return;
            }
            const int rowB = rowA + d.dy;
            const int colB = colA + d.dx;
            dead = S::or_(dead, test.failed(S::load(window.sourceY[rowB] + colB)));
            if (horizontal) dead = S::or_(dead, S::cmpgt16(S::set16(static_cast<std::int16_t>(k + 1)), limit));
            const I weightB = S::and_(S::cmpeq16(dead, zero), S::set16(static_cast<std::int16_t>(8 - k)));
            addPair(sums, weightA, weightB, lumaA, S::load(window.reconY[rowB] + colB), cbA,
                    S::load(window.sourceCb[rowB] + colB), crA, S::load(window.sourceCr[rowB] + colB));
            if (S::allZero(weightB)) return;
        }
    }

    struct RowContext {
        std::int32_t reach;     // rows above and below the smoother reads: 7, or 0 when nothing is smoothed
        std::int32_t strength;  // clamped to [-1, 65535]
        std::int32_t mode;
        int upSteps, downSteps;
        bool narrow;
    };

    template <class RunTest, bool kEdge>
    static void smoothVector(const Window& window, const RowContext& row, I centre, I centreRecon, I centreCb,
                             I centreCr, I residualY, std::int32_t x, std::int32_t width, I& outY, I& outCb,
                             I& outCr) {
        static constexpr Direction kDirections[8] = {
            {+1, 0, zidizaz::kModeNoAxial},     {-1, 0, zidizaz::kModeNoAxial},
            {0, +1, zidizaz::kModeNoAxial},     {0, -1, zidizaz::kModeNoAxial},
            {-1, -1, zidizaz::kModeNoDiagonal}, {-1, +1, zidizaz::kModeNoDiagonal},
            {+1, -1, zidizaz::kModeNoDiagonal}, {+1, +1, zidizaz::kModeNoDiagonal},
        };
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
            if (kEdge) {
                const I lane = S::laneIndex16();
                // Steps left to the frame's edges; far-off edges need no more than 7.
                rightLimit = S::sub16(S::set16(static_cast<std::int16_t>(minOf(width - 1 - x, 30000))), lane);
                leftLimit = S::add16(S::set16(static_cast<std::int16_t>(minOf(x, 30000))), lane);
            }
            for (const Direction& d : kDirections) {
                if ((row.mode & d.groupBit) != 0) continue;
                const int steps = d.dy == 0 ? kMaxRun : (d.dy < 0 ? row.upSteps : row.downSteps);
                if (steps == 0) continue;
                addDirection<RunTest, kEdge>(sums, test, window, d, steps, d.dx > 0 ? rightLimit : leftLimit);
            }
        }
        S::normalise(sums.total, sums.luma, residualY, sums.cb, sums.cr, outY, outCb, outCr);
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
        const std::int32_t count = minOf(kTile, width - x0);
        const zidizaz::Settings& settings = job.settings;
        const bool showHighBand = settings.showHighBand == 1;
        const std::int32_t threshold = settings.threshold;
        const I zero = S::zero();
        for (std::int32_t o = 0; o < count; o += N) {
            const std::int32_t x = x0 + o;
            const int column = kApron + o;
            const I sourceY = S::load(ring.plane[kSourceY][centreSlot] + column);
            const I sourceCb = S::load(ring.plane[kSourceCb][centreSlot] + column);
            const I sourceCr = S::load(ring.plane[kSourceCr][centreSlot] + column);
            const I reconY = S::load(ring.plane[kReconY][centreSlot] + column);
            const I residualY = S::sub16(sourceY, reconY);
            const I residualCb = S::sub16(sourceCb, S::load(ring.plane[kReconCb][centreSlot] + column));
            const I residualCr = S::sub16(sourceCr, S::load(ring.plane[kReconCr][centreSlot] + column));
            const std::int32_t lanes = minOf(N, count - o);
            const bool spareAfter = x + lanes < width;
            storeVector(job.residual + y * job.residualStride + x, residualY, residualCb, residualCr, lanes,
                        spareAfter);

            I outY = sourceY, outCb = sourceCb, outCr = sourceCr;
            if (showHighBand) {
                const I gain = S::set16(10);
                outY = S::add16(S::mullo16(residualY, gain), S::set16(2048));
                outCb = S::mullo16(residualCb, gain);
                outCr = S::mullo16(residualCr, gain);
            } else if (threshold > 0) {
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
                    Window window;
                    for (int d = 0; d <= 2 * kMaxRun; ++d) {
                        const int slot = (y + d - kMaxRun) & (kRingRows - 1);
                        window.sourceY[d] = ring.plane[kSourceY][slot] + column;
                        window.reconY[d] = ring.plane[kReconY][slot] + column;
                        window.sourceCb[d] = ring.plane[kSourceCb][slot] + column;
                        window.sourceCr[d] = ring.plane[kSourceCr][slot] + column;
                    }
                    const bool edge = x < kMaxRun || x + N - 1 + kMaxRun >= width;
                    I y16, cb16, cr16;
                    if (row.narrow) {
                        if (edge)
                            smoothVector<NarrowRunTest, true>(window, row, sourceY, reconY, sourceCb, sourceCr,
                                                              residualY, x, width, y16, cb16, cr16);
                        else
                            smoothVector<NarrowRunTest, false>(window, row, sourceY, reconY, sourceCb, sourceCr,
                                                               residualY, x, width, y16, cb16, cr16);
                    } else {
                        if (edge)
                            smoothVector<WideRunTest, true>(window, row, sourceY, reconY, sourceCb, sourceCr,
                                                            residualY, x, width, y16, cb16, cr16);
                        else
                            smoothVector<WideRunTest, false>(window, row, sourceY, reconY, sourceCb, sourceCr,
                                                             residualY, x, width, y16, cb16, cr16);
                    }
                    outY = S::blend(smooth, y16, sourceY);
                    outCb = S::blend(smooth, cb16, sourceCb);
                    outCr = S::blend(smooth, cr16, sourceCr);
                }
            }
            storeVector(job.destination + y * job.shape.stride + x, outY, outCb, outCr, lanes, spareAfter);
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
            if (incoming < height) convertRow(ring, job, incoming, x0);
            runRow(ring, job, y, x0, row);
        }
    }
};

}  // namespace
