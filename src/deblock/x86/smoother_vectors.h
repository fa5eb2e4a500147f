// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The directional smoother for a vector of pixels at once: the fast twin of
// smoothPixel (deblock/smoother.cpp). The run tests come from
// smoother_run_lengths.h, the weighted sums from smoother_weighted_sums.h,
// the normalisation from smoother_normalisation_sse2.h / _avx2.h. It reads
// the ring of rows (output_pass_ring.h) and is used by the output selection
// (output_selection_vectors.h).
//
// Written over a kernel description K (deblock/x86/output_pass_sse2.cpp,
// output_pass_avx2.cpp):
//   K::Vectors           the vector operations (common/x86/simd_*.h)
//   K::Normalisation     the double normalisation of that instruction set
//   K::kSumsPlaneByPlane the order of the weighted sums measured fastest

#include <cstdint>

#include "common/settings.h"
#include "common/simd_inline.h"
#include "deblock/x86/output_pass_ring.h"
#include "deblock/x86/smoother_run_lengths.h"
#include "deblock/x86/smoother_weighted_sums.h"

namespace {

// What the smoother needs to know of the row it works on.
struct RowContext {
    std::int32_t reach;     // rows above and below the smoother reads: 7, or 0 when nothing is smoothed
    std::int32_t strength;  // clamped to [-1, 65535]
    std::int32_t mode;
    int upSteps, downSteps;
    bool narrow;  // the 16-bit run test is exact around this row
};

template <class K>
class SmootherVectors : public RingLayout {
public:
    using S = typename K::Vectors;
    using I = typename S::I;

    // The smoothed pixels of the vector whose centre window starts at `base`
    // (row y - 7 of the ring, the vector's column): luma, cb and cr.
    template <class RunTest, bool kEdge>
    ZIDIZAZ_SIMD_INLINE static void smoothVector(const std::int16_t* base, const RowContext& row, I centre,
                                                 I centreRecon, I centreCb, I centreCr, I residualY, std::int32_t x,
                                                 std::int32_t width, I& outY, I& outCb, I& outCr) {
        if constexpr (K::kSumsPlaneByPlane)
            smoothVectorPlaneByPlane<RunTest, kEdge>(base, row, centre, centreRecon, centreCb, centreCr, residualY, x,
                                                     width, outY, outCb, outCr);
        else
            smoothVectorStepByStep<RunTest, kEdge>(base, row, centre, centreRecon, centreCb, centreCr, residualY, x,
                                                   width, outY, outCb, outCr);
    }

private:
    using Runs = SmootherRunLengths<S>;
    using Sums = SmootherWeightedSums<S>;

    // The run tests of all directions first, then the weighted sums plane by
    // plane: fewer vectors alive at a time, which suits sixteen lanes (AVX2),
    // above all with the eight registers of 32-bit x86.
    template <class RunTest, bool kEdge>
    static void smoothVectorPlaneByPlane(const std::int16_t* base, const RowContext& row, I centre, I centreRecon,
                                         I centreCb, I centreCr, I residualY, std::int32_t x, std::int32_t width,
                                         I& outY, I& outCb, I& outCr) {
        PairWeights<S> weights[8];
        bool active[8] = {};
        I total = S::set16(9);
        if (row.strength < 0) {
            for (PairWeights<S>& w : weights) w = PairWeights<S>{};
        } else {
            RunTest test(centre, row.strength);
            I rightLimit = S::zero(), leftLimit = S::zero();
            if (kEdge) Runs::edgeLimits(x, width, rightLimit, leftLimit);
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
#define ZIDIZAZ_RUN(d, dx, dy, steps, limit)                                                                \
    if (active[d])                                                                                          \
        Runs::template runDirection<dx, dy, RunTest, kEdge>(weights[d], total, test, base, steps, limit);   \
    else                                                                                                    \
        weights[d] = PairWeights<S>{}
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
        Sums::weighPlane(luma, centreRecon, weights, active, base + kReconY * kRowLength);
        Sums::weighPlane(cb, centreCb, weights, active, base + kSourceCb * kRowLength);
        Sums::weighPlane(cr, centreCr, weights, active, base + kSourceCr * kRowLength);
        K::Normalisation::normalise(total, luma, residualY, cb, cr, outY, outCb, outCr);
    }

    // The run tests and the weighted sums of each step together, direction
    // by direction: the sums of all three planes stay in registers
    // throughout, which suits eight lanes (SSE2).
    template <class RunTest, bool kEdge>
    static void smoothVectorStepByStep(const std::int16_t* base, const RowContext& row, I centre, I centreRecon,
                                       I centreCb, I centreCr, I residualY, std::int32_t x, std::int32_t width,
                                       I& outY, I& outCb, I& outCr) {
        typename Sums::Sums sums = Sums::centreSums(centreRecon, centreCb, centreCr);
        if (row.strength >= 0) {
            RunTest test(centre, row.strength);
            I rightLimit = S::zero(), leftLimit = S::zero();
            if (kEdge) Runs::edgeLimits(x, width, rightLimit, leftLimit);
            if ((row.mode & zidizaz::kModeNoAxial) == 0) {
                sums = Sums::template addDirection<+1, 0, RunTest, kEdge>(sums, test, base, kMaxRun, rightLimit);
                sums = Sums::template addDirection<-1, 0, RunTest, kEdge>(sums, test, base, kMaxRun, leftLimit);
                sums = Sums::template addDirection<0, +1, RunTest, kEdge>(sums, test, base, row.downSteps, leftLimit);
                sums = Sums::template addDirection<0, -1, RunTest, kEdge>(sums, test, base, row.upSteps, leftLimit);
            }
            if ((row.mode & zidizaz::kModeNoDiagonal) == 0) {
                sums = Sums::template addDirection<-1, -1, RunTest, kEdge>(sums, test, base, row.upSteps, leftLimit);
                sums = Sums::template addDirection<-1, +1, RunTest, kEdge>(sums, test, base, row.downSteps, leftLimit);
                sums = Sums::template addDirection<+1, -1, RunTest, kEdge>(sums, test, base, row.upSteps, rightLimit);
                sums = Sums::template addDirection<+1, +1, RunTest, kEdge>(sums, test, base, row.downSteps, rightLimit);
            }
        }
        K::Normalisation::normalise(sums.total, sums.luma, residualY, sums.cb, sums.cr, outY, outCb, outCr);
    }
};

}  // namespace
