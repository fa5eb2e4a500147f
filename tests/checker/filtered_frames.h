// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A frame filtered at one level, as the checker compares it: what each pass
// (or both) leaves in the destination and the work frames. Every run starts
// from fresh (zero) work frames and a destination full of markers, so that
// every byte that differs is a difference.

#include <cstdint>
#include <string>
#include <vector>

#include "common/instruction_set.h"
#include "common/settings.h"
#include "tests/checker/checker.h"
#include "tests/support/test_pictures.h"

namespace zidizaz::checker {

using test::HostFrame;

struct Outcome {
    std::vector<YcPixel> destination;  // the host frame's whole buffer, markers included
    std::vector<YcPixel> recon;        // the whole work frames
    std::vector<YcPixel> residual;
    std::int32_t workStride = 0;
    std::int32_t workHeight = 0;
};

// The codec pass alone: reconFrame (the other buffers stay empty).
Outcome codecPassAt(const HostFrame& frame, InstructionSet level);
// The same through one kernel of the codec pass (a form the levels keep beside their own).
Outcome codecPassWith(const HostFrame& frame, CodecRowsKernel kernel);

// The output pass alone over `recon` (the reference's reconFrame, from
// codecPassAt): destination and residualFrame.
Outcome outputPassAt(const HostFrame& frame, const Settings& settings, const Outcome& recon, InstructionSet level);

// The same passes over band tiles (tests/checker/tiles.cpp), for levels with
// tiled kernels: the frame as one band of tiles, the codec pass's
// reconstruction read back into the layout of `shapeOf` (codecPassAt's
// outcome) from the tiles' own columns or, where a pixel has a copy in a
// neighbour's apron, from there; the output pass's destination into a frame
// of markers.
Outcome tiledCodecPassAt(const HostFrame& frame, const Outcome& shapeOf, InstructionSet level, bool fromAprons);
Outcome tiledOutputPassAt(const HostFrame& frame, const Settings& settings, const Outcome& recon, InstructionSet level);

// Both passes through filterFrame, as the front ends call it.
Outcome filterAt(const HostFrame& frame, const Settings& settings, InstructionSet level);

// "natural 37x23 stride 41, strength 50 threshold 50 mode 0 showHighBand 0".
std::string describeFrame(const char* picture, const HostFrame& frame, const Settings* settings = nullptr);

// CHECK_SAME over every buffer the two outcomes hold.
void checkSameOutcome(const char* file, int line, const Subject& subject, const HostFrame& frame,
                      const Outcome& reference, const Outcome& fast);

}  // namespace zidizaz::checker

#define CHECK_SAME_OUTCOME(...) ::zidizaz::checker::checkSameOutcome(__FILE__, __LINE__, __VA_ARGS__)
