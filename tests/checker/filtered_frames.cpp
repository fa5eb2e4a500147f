// SPDX-License-Identifier: BSD-2-Clause
#include "tests/checker/filtered_frames.h"

#include <cstdio>

#include "engine/frame_driver.h"
#include "engine/work_frames.h"

namespace zidizaz::checker {
namespace {

// Copies the pixels out because the work frames belong to the caller's local SizedWorkFrames and
// end with it. It takes stride times height pixels, so whatever lies beyond the picture is kept
// too. The size is read from reconFrame alone and used for residualFrame as well, so both must
// have the same layout.
void keepWorkFrames(SizedWorkFrames& work, Outcome& outcome, bool recon, bool residual) {
    const WorkFrameContext context = work.context();
    outcome.workStride = context.reconFrame.stride;
    outcome.workHeight = context.reconFrame.height;
    const std::size_t pixels = static_cast<std::size_t>(outcome.workStride) * outcome.workHeight;
    if (recon) outcome.recon.assign(context.reconFrame.pixels, context.reconFrame.pixels + pixels);
    if (residual) outcome.residual.assign(context.residualFrame.pixels, context.residualFrame.pixels + pixels);
}

}  // namespace

// Runs all macroblock rows in one call. Destination and residual stay empty, which makes
// checkSameOutcome skip them when this outcome is the reference.
Outcome codecPassAt(const HostFrame& frame, InstructionSet level) {
    SizedWorkFrames work(frame.shape.width, frame.shape.height);
    runCodecPassRows(frame.data(), frame.shape, work.context().reconFrame, 0, macroblockRowCount(frame.shape), level);
    Outcome outcome;
    keepWorkFrames(work, outcome, true, false);
    return outcome;
}

// Calls the kernel directly instead of choosing one by level, over the same rows as codecPassAt,
// so the two outcomes can be compared buffer by buffer.
Outcome codecPassWith(const HostFrame& frame, CodecRowsKernel kernel) {
    SizedWorkFrames work(frame.shape.width, frame.shape.height);
    const WorkFrame& recon = work.context().reconFrame;
    kernel(frame.data(), frame.shape, recon.pixels, recon.stride, 0, macroblockRowCount(frame.shape));
    Outcome outcome;
    keepWorkFrames(work, outcome, true, false);
    return outcome;
}

Outcome outputPassAt(const HostFrame& frame, const Settings& settings, const Outcome& recon, InstructionSet level) {
    SizedWorkFrames work(frame.shape.width, frame.shape.height);
    const WorkFrameContext context = work.context();
    // Every level starts from the same given reconstruction, so a difference in the codec pass
    // cannot show up here. The copy is not bounded by the work frame: `recon` must come from a
    // frame of the same width and height.
    std::copy(recon.recon.begin(), recon.recon.end(), context.reconFrame.pixels);
    HostFrame destination(frame.shape.width, frame.shape.height, frame.shape.stride);
    runOutputRows(frame.data(), destination.data(), frame.shape, settings, context, 0, frame.shape.height, level);
    Outcome outcome;
    outcome.destination = destination.pixels;
    // The reconstruction was only input here, so just the residual is kept.
    keepWorkFrames(work, outcome, false, true);
    return outcome;
}

Outcome filterAt(const HostFrame& frame, const Settings& settings, InstructionSet level) {
    HostFrame destination(frame.shape.width, frame.shape.height, frame.shape.stride);
    SizedWorkFrames work(frame.shape.width, frame.shape.height);
    filterFrame(frame.data(), destination.data(), frame.shape, settings, work.context(), level);
    Outcome outcome;
    outcome.destination = destination.pixels;
    keepWorkFrames(work, outcome, true, true);
    return outcome;
}

std::string describeFrame(const char* picture, const HostFrame& frame, const Settings* settings) {
    char text[96];
    // A picture name too long for the buffer is cut, not overrun; the settings are appended
    // outside it.
    std::snprintf(text, sizeof text, "%s %ldx%ld stride %ld", picture, static_cast<long>(frame.shape.width),
                  static_cast<long>(frame.shape.height), static_cast<long>(frame.shape.stride));
    return settings != nullptr ? std::string(text) + ", " + describe(*settings) : std::string(text);
}

// The reference's non-empty buffers decide what is compared, so `fast` must hold at least those,
// in the same layout. A reference with only a destination limits the check to that.
void checkSameOutcome(const char* file, int line, const Subject& subject, const HostFrame& frame,
                      const Outcome& reference, const Outcome& fast) {
    // Passing the stride as the width includes the padding: a 37x23 frame with stride 41 is
    // compared as 24 rows of 41 pixels.
    if (!reference.destination.empty()) {
        // The frame's rows with their padding, and the row of markers after them.
        checkSame(file, line, subject, "destination", reference.destination.data(), fast.destination.data(),
                  frame.shape.stride, frame.shape.height + 1, frame.shape.stride);
    }
    if (!reference.recon.empty())
        checkSame(file, line, subject, "reconFrame", reference.recon.data(), fast.recon.data(), reference.workStride,
                  reference.workHeight, reference.workStride);
    if (!reference.residual.empty())
        checkSame(file, line, subject, "residualFrame", reference.residual.data(), fast.residual.data(),
                  reference.workStride, reference.workHeight, reference.workStride);
}

}  // namespace zidizaz::checker
