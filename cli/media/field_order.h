// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Whether a film's pictures are interlaced, and which field comes first. A
// decoder that reads it from the stream's headers (MPEG-2, H.264) states it
// once the container is opened; one that has no such header (DV) marks only
// the pictures it decodes, so for those the first picture tells.

#include <string>

#include "cli/media/libav.h"

namespace zidizaz::cli {

// The decoder's field order where it states one, else the first picture's.
AVFieldOrder filmFieldOrder(AVFieldOrder stated, const AVFrame& first);

// What the command warns of a film of that field order: "the video is
// interlaced (top field first); its frames are filtered as whole frames,
// both fields together"; "" for a progressive film or one that does not say.
std::string interlacedVideoWarning(AVFieldOrder order);

}  // namespace zidizaz::cli
