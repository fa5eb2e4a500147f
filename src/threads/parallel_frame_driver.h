// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Filters one frame on all the threads of a pool, with the same bits as
// filterFrame on one thread. The codec pass is spread over macroblock rows;
// once the whole reconstruction exists, the residual and output passes are
// spread over pixel rows. Bands write disjoint rows, so the result does not
// depend on the number of threads or on which thread ran which band.

#include "engine/frame_driver.h"
#include "threads/thread_pool.h"

namespace zidizaz {

void filterFrameParallel(ThreadPool& pool, const YcPixel* source, YcPixel* destination, const FrameShape& shape,
                         const Settings& settings, const WorkFrameContext& work,
                         InstructionSet level = InstructionSet::Best);

}  // namespace zidizaz
