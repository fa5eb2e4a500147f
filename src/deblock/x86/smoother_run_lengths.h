// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// How far the smoother's runs reach, for a vector of centre pixels at once:
// the fast twin of runLength in deblock/smoother.cpp.
//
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
//    tests/checker checks the equivalence exhaustively around zero, at random
//    over the whole range, and the 16-bit condition for every strength.
//  - A run is a prefix: the lanes still alive at step k carry weight 9 - k,
//    the dead ones 0. No branch depends on the pixels' values: a run that
//    ends early merely stops weighing, since a branch on the lanes still
//    alive costs more in mispredictions than the steps it saves.

#include <cstdint>

#include "common/simd_inline.h"
#include "deblock/x86/output_pass_ring.h"

namespace {

// Run test in 16-bit lanes taken modulo 2^16 (valid where 7D + 14s <= 65520).
// X_k = S_k + k(-L) - b and R_k depend on the direction only through the
// sum S_k, so the offsets k(-L) - b and the bounds R_k are made once per
// centre for all eight directions: a step costs the sum, the offset and the
// unsigned test.
template <class S>
struct NarrowRunTest {
    using I = typename S::I;
    I offset[8], bound[8];  // for k = 1 .. 7
    I sum;
    NarrowRunTest(I centre, std::int32_t strength) {
        const I s = S::set16(static_cast<std::int16_t>(strength));
        const I minusOne = S::set16(-1);
        const I aMask = S::cmpgt16(S::addsI16(centre, s), minusOne);     // -1 where c + s >= 0
        const I bMask = S::cmpgt16(S::set16(1), S::subsI16(centre, s));  // -1 where c - s <= 0
        const I negL = S::sub16(S::sub16(s, centre), bMask);             // -(c - s - b)
        const I step = S::sub16(S::sub16(S::add16(s, s), aMask), bMask);  // 2s + a + b
        I x = bMask;                                                     // -b
        I r = S::add16(aMask, bMask);                                    // -a - b
        for (int k = 1; k <= 7; ++k) {
            x = S::add16(x, negL);
            r = S::add16(r, step);
            offset[k] = x;
            bound[k] = r;
        }
        sum = S::zero();
    }
    ZIDIZAZ_SIMD_INLINE void reset() { sum = S::zero(); }
    // `going` less the lanes whose run fails at step k.
    template <int k>
    ZIDIZAZ_SIMD_INLINE typename S::Going fail(typename S::Going going, I value) {
        sum = S::add16(sum, value);
        return S::stopAbove(going, S::add16(sum, offset[k]), bound[k]);
    }
};

// The same test in 32-bit lanes, exact for every input.
template <class S>
struct WideRunTest {
    using I = typename S::I;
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
    template <int>
    ZIDIZAZ_SIMD_INLINE typename S::Going fail(typename S::Going going, I value) {
        const I v[2] = {S::widenLo(value), S::widenHi(value)};
        I bad[2];
        for (int h = 0; h < 2; ++h) {
            x[h] = S::add32(x[h], S::add32(v[h], negL[h]));
            r[h] = S::add32(r[h], step[h]);
            // fails unless 0 <= x <= r: a sign bit in x or in r - x
            bad[h] = S::srai32(S::or_(x[h], S::sub32(r[h], x[h])), 31);
        }
        return S::stopWhere(going, S::packs32(bad[0], bad[1]));
    }
};

// The weights of one direction's seven steps, interleaved in pairs of
// steps (1, 2), (3, 4), (5, 6), (7, -) as the multiply-adds of the weighted
// sums take them (smoother_weighted_sums.h).
template <class S>
struct PairWeights {
    typename S::I pair[4][2];
};

template <class S>
class SmootherRunLengths : public RingLayout {
public:
    using I = typename S::I;
    // The lanes whose run goes on: a vector or a mask, as the instruction
    // set keeps them (common/x86/simd_*.h).
    using Going = typename S::Going;

    // Per lane, the steps left to the frame's right and left edges; far-off
    // edges need no more than 7.
    static void edgeLimits(std::int32_t x, std::int32_t width, I& rightLimit, I& leftLimit) {
        const I lane = S::laneIndex16();
        rightLimit = S::sub16(S::set16(static_cast<std::int16_t>(minOf(width - 1 - x, 30000))), lane);
        leftLimit = S::add16(S::set16(static_cast<std::int16_t>(minOf(x, 30000))), lane);
    }

    // The weight of step k (9 - k) in every lane, read from memory rather
    // than built in registers at every step.
    // (Rows of 32 lanes, the most any level has; narrower levels read the
    // start of a row.)
    alignas(64) static constexpr std::int16_t kStepWeights[9][32] = {
#define ZIDIZAZ_ROW(w) {w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w}
        ZIDIZAZ_ROW(9), ZIDIZAZ_ROW(8), ZIDIZAZ_ROW(7), ZIDIZAZ_ROW(6), ZIDIZAZ_ROW(5),
        ZIDIZAZ_ROW(4), ZIDIZAZ_ROW(3), ZIDIZAZ_ROW(2), ZIDIZAZ_ROW(1),
#undef ZIDIZAZ_ROW
    };
    alignas(64) static constexpr std::int16_t kStepIndex[8][32] = {
#define ZIDIZAZ_ROW(k) {k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k}
        ZIDIZAZ_ROW(0), ZIDIZAZ_ROW(1), ZIDIZAZ_ROW(2), ZIDIZAZ_ROW(3),
        ZIDIZAZ_ROW(4), ZIDIZAZ_ROW(5), ZIDIZAZ_ROW(6), ZIDIZAZ_ROW(7),
#undef ZIDIZAZ_ROW
    };

    // Step k of the run test in direction (dx, dy), its offset fixed at
    // compile time: `going` loses the lanes whose run ends here (or, with
    // kEdge, whose step k would leave the frame; `limit` holds per lane the
    // steps left before the left or right edge).
    template <int dx, int dy, int k, class RunTest, bool kEdge>
    ZIDIZAZ_SIMD_INLINE static void testStep(RunTest& test, Going& going, const std::int16_t* base, I limit) {
        constexpr int offset = (kMaxRun + k * dy) * kRowStride + k * dx;
        going = test.template fail<k>(going, at<S, offset>(base, kSourceY));
        if (kEdge && dx != 0) going = S::stopGreater(going, S::load(kStepIndex[k]), limit);
    }

    // The weight of step k, 9 - k, in the lanes still alive, 0 elsewhere.
    template <int k>
    ZIDIZAZ_SIMD_INLINE static I goingWeight(Going going) {
        return S::whereGoing(going, S::load(kStepWeights[k]));
    }

    // The run test of one direction: its pair weights, and the sum of its
    // weights added to the total.
    template <int dx, int dy, class RunTest, bool kEdge>
    ZIDIZAZ_SIMD_INLINE static void runDirection(PairWeights<S>& weights, I& total, RunTest& test,
                                                 const std::int16_t* base, int steps, I limit) {
        test.reset();
        Going going = S::allGoing();
        // Pair by pair, so that few weights are alive at a time.
        runPair<dx, dy, 1, RunTest, kEdge>(weights.pair[0], total, test, going, base, steps, limit);
        runPair<dx, dy, 3, RunTest, kEdge>(weights.pair[1], total, test, going, base, steps, limit);
        runPair<dx, dy, 5, RunTest, kEdge>(weights.pair[2], total, test, going, base, steps, limit);
        runPair<dx, dy, 7, RunTest, kEdge>(weights.pair[3], total, test, going, base, steps, limit);
    }

private:
    template <int dx, int dy, int k, class RunTest, bool kEdge>
    ZIDIZAZ_SIMD_INLINE static I runStep(RunTest& test, Going& going, const std::int16_t* base, int steps, I limit) {
        if (k > steps) return S::zero();
        testStep<dx, dy, k, RunTest, kEdge>(test, going, base, limit);
        return goingWeight<k>(going);
    }

    // Steps k and k + 1 (or 7 alone) of the run test, as one pair of weights.
    template <int dx, int dy, int k, class RunTest, bool kEdge>
    ZIDIZAZ_SIMD_INLINE static void runPair(I pair[2], I& total, RunTest& test, Going& going, const std::int16_t* base,
                                            int steps, I limit) {
        const I a = runStep<dx, dy, k, RunTest, kEdge>(test, going, base, steps, limit);
        I b = S::zero();
        if constexpr (k < kMaxRun) b = runStep<dx, dy, k + 1, RunTest, kEdge>(test, going, base, steps, limit);
        total = S::add16(total, S::add16(a, b));
        pair[0] = S::unpacklo16(a, b);
        pair[1] = S::unpackhi16(a, b);
    }
};

}  // namespace
