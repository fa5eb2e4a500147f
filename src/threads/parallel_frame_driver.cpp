// SPDX-License-Identifier: BSD-2-Clause
#include "threads/parallel_frame_driver.h"

namespace zidizaz {

void filterFrameParallel(ThreadPool& pool, const YcPixel* source, YcPixel* destination, const FrameShape& shape,
                         const Settings& settings, const WorkFrameContext& work, InstructionSet level) {
    if (shape.isEmpty()) return;
    pool.parallelFor(macroblockRowCount(shape), [&](std::int32_t first, std::int32_t end) {
        runCodecPassRows(source, shape, work.reconFrame, first, end, level);
    });
    // parallelFor returns only when every band is done: the output bands may
    // now read the reconstruction seven rows beyond their own.
    pool.parallelFor(shape.height, [&](std::int32_t first, std::int32_t end) {
        runOutputRows(source, destination, shape, settings, work, first, end, level);
    });
}

}  // namespace zidizaz
