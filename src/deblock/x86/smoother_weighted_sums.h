// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The smoother's triangular-weighted sums over a vector of centre pixels:
// the fast twin of the sums in smoothPixel (deblock/smoother.cpp). Step k of
// a run weighs 9 - k in the lanes whose run reaches it and 0 in the others
// (smoother_run_lengths.h); the sums take two steps at a time with one
// 16x16->32-bit multiply-add, exact for every 16-bit value.
//
// Two orders of the same work, whichever is faster for S:
//  - step by step: the run test and the sums of each step together,
//    direction after direction, the sums of all three planes kept in
//    registers (addDirection);
//  - plane by plane: once the run tests of all directions have given their
//    weights, the sum of one plane after the other (weighPlane), with fewer
//    vectors alive at a time.

#include <cstdint>

#include "common/simd_inline.h"
#include "deblock/x86/output_pass_ring.h"
#include "deblock/x86/smoother_run_lengths.h"

namespace {

template <class S>
class SmootherWeightedSums : public RingLayout {
public:
    using I = typename S::I;
    using Runs = SmootherRunLengths<S>;

    // ---- plane by plane ----

    // The weighted sum of one plane over the centre and every run, once the
    // run tests of all directions are done: one plane after the other keeps
    // few vectors alive at a time (on 32-bit x86 there are only eight
    // registers), so little has to make a round trip through the stack.
    ZIDIZAZ_SIMD_INLINE static void weighPlane(I sum[2], I centre, const PairWeights<S> weights[8],
                                               const bool active[8], const std::int16_t* plane) {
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

    // ---- step by step ----

    // The sums of the three planes and the total weight.
    struct Sums {
        I luma[2], cb[2], cr[2];
        I total;  // 16-bit lanes, 9 .. 289
    };

    // The centre pixel alone, weight 9.
    ZIDIZAZ_SIMD_INLINE static Sums centreSums(I centreRecon, I centreCb, I centreCr) {
        const I nine = S::set32(9);  // (9, 0) pairs: madd of (v, v) gives 9v
        Sums sums;
        sums.luma[0] = S::madd(S::unpacklo16(centreRecon, centreRecon), nine);
        sums.luma[1] = S::madd(S::unpackhi16(centreRecon, centreRecon), nine);
        sums.cb[0] = S::madd(S::unpacklo16(centreCb, centreCb), nine);
        sums.cb[1] = S::madd(S::unpackhi16(centreCb, centreCb), nine);
        sums.cr[0] = S::madd(S::unpacklo16(centreCr, centreCr), nine);
        sums.cr[1] = S::madd(S::unpackhi16(centreCr, centreCr), nine);
        sums.total = S::set16(9);
        return sums;
    }

    // One direction: grows the runs of all lanes together and adds their
    // weighted pixels. `limit` (edge vectors only) holds per lane the steps
    // left before the frame's left or right edge. Works on copies of the
    // sums, which stay in registers.
    template <int dx, int dy, class RunTest, bool kEdge>
    ZIDIZAZ_SIMD_INLINE static Sums addDirection(Sums sums, RunTest test, const std::int16_t* base, int steps,
                                                 I limit) {
        if (steps == 0) return sums;
        typename S::Going going = S::allGoing();
        if (stepPair<dx, dy, 1, RunTest, kEdge>(sums, test, going, base, steps, limit) &&
            stepPair<dx, dy, 3, RunTest, kEdge>(sums, test, going, base, steps, limit) &&
            stepPair<dx, dy, 5, RunTest, kEdge>(sums, test, going, base, steps, limit))
            stepPair<dx, dy, 7, RunTest, kEdge>(sums, test, going, base, steps, limit);
        return sums;
    }

private:
    // Steps k and k + 1 of one plane along (dx, dy).
    template <int dx, int dy, int k>
    ZIDIZAZ_SIMD_INLINE static void weighPair(I sum[2], const I weights[2], const std::int16_t* plane) {
        constexpr int offsetA = (kMaxRun + k * dy) * kRowStride + k * dx;
        constexpr int offsetB = (kMaxRun + (k + 1) * dy) * kRowStride + (k + 1) * dx;
        const I a = S::load(plane + offsetA);
        // Past step 7 the pair's second weight is 0; any value will do.
        const I b = k == kMaxRun ? a : S::load(plane + offsetB);
        sum[0] = S::maddAdd(sum[0], S::unpacklo16(a, b), weights[0]);
        sum[1] = S::maddAdd(sum[1], S::unpackhi16(a, b), weights[1]);
    }

    template <int dx, int dy>
    ZIDIZAZ_SIMD_INLINE static void weighDirection(I sum[2], const PairWeights<S>& weights, const std::int16_t* plane) {
        weighPair<dx, dy, 1>(sum, weights.pair[0], plane);
        weighPair<dx, dy, 3>(sum, weights.pair[1], plane);
        weighPair<dx, dy, 5>(sum, weights.pair[2], plane);
        weighPair<dx, dy, 7>(sum, weights.pair[3], plane);
    }

    ZIDIZAZ_SIMD_INLINE static void addPair(Sums& sums, I weightA, I weightB, I lumaA, I lumaB, I cbA, I cbB, I crA,
                                            I crB) {
        const I wLo = S::unpacklo16(weightA, weightB);
        const I wHi = S::unpackhi16(weightA, weightB);
        sums.luma[0] = S::maddAdd(sums.luma[0], S::unpacklo16(lumaA, lumaB), wLo);
        sums.luma[1] = S::maddAdd(sums.luma[1], S::unpackhi16(lumaA, lumaB), wHi);
        sums.cb[0] = S::maddAdd(sums.cb[0], S::unpacklo16(cbA, cbB), wLo);
        sums.cb[1] = S::maddAdd(sums.cb[1], S::unpackhi16(cbA, cbB), wHi);
        sums.cr[0] = S::maddAdd(sums.cr[0], S::unpacklo16(crA, crB), wLo);
        sums.cr[1] = S::maddAdd(sums.cr[1], S::unpackhi16(crA, crB), wHi);
        sums.total = S::add16(sums.total, S::add16(weightA, weightB));
    }

    // Steps k and k + 1 of the run in direction (dx, dy), all offsets fixed
    // at compile time. Returns false past the last step the frame allows.
    template <int dx, int dy, int k, class RunTest, bool kEdge>
    ZIDIZAZ_SIMD_INLINE static bool stepPair(Sums& sums, RunTest& test, typename S::Going& going, const std::int16_t* base,
                                             int steps, I limit) {
        constexpr int offsetA = (kMaxRun + k * dy) * kRowStride + k * dx;
        constexpr int offsetB = (kMaxRun + (k + 1) * dy) * kRowStride + (k + 1) * dx;
        const I zero = S::zero();
        if (k > steps) return false;
        Runs::template testStep<dx, dy, k, RunTest, kEdge>(test, going, base, limit);
        const I weightA = Runs::template goingWeight<k>(going);
        if (k == kMaxRun || k + 1 > steps) {
            addPair(sums, weightA, zero, at<S, offsetA>(base, kReconY), zero, at<S, offsetA>(base, kSourceCb), zero,
                    at<S, offsetA>(base, kSourceCr), zero);
            return false;
        }
        if constexpr (k < kMaxRun) {
            Runs::template testStep<dx, dy, k + 1, RunTest, kEdge>(test, going, base, limit);
            const I weightB = Runs::template goingWeight<k + 1>(going);
            addPair(sums, weightA, weightB, at<S, offsetA>(base, kReconY), at<S, offsetB>(base, kReconY),
                    at<S, offsetA>(base, kSourceCb), at<S, offsetB>(base, kSourceCb),
                    at<S, offsetA>(base, kSourceCr), at<S, offsetB>(base, kSourceCr));
        }
        return true;
    }
};

}  // namespace
