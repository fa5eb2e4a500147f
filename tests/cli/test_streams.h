// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Streams made up for the tests: YUV4MPEG2 streams of random codes in any
// format, and YcPixel frames that look enough like pictures for the smoother
// to take part.

#include <cstdint>
#include <string>
#include <vector>

#include "cli/y4m/picture_format.h"
#include "zidizaz/zidizaz.h"

namespace zidizaz::cli::testing {

// One frame's payload of random codes, each within 0 .. 2^bitDepth - 1.
std::string randomPayload(const PictureFormat& format, std::uint32_t seed);

// "YUV4MPEG2 W.. H.. " + `parameters`, then `frames` frames of random codes
// with the frame header `frameHeader`.
std::string y4mStream(const PictureFormat& format, const std::string& parameters, int frames, std::uint32_t seed,
                      const std::string& frameHeader = "FRAME");

// Smooth luma and chroma with some noise and a few blocky steps, in the
// working ranges; `wild` adds arbitrary 16-bit values here and there.
std::vector<zidizaz_yc_pixel> pictureLikeFrame(std::int32_t width, std::int32_t height, std::uint32_t seed, bool wild);

std::string packFrame(const std::vector<zidizaz_yc_pixel>& frame);

// The picture bytes of each frame of a YUV4MPEG2 stream, frame headers left out.
std::vector<std::string> y4mFramePayloads(const std::string& stream);

// The library's defaults with these controls.
zidizaz_settings settingsOf(std::int32_t strength, std::int32_t threshold, std::int32_t mode, std::int32_t showHighBand);

}  // namespace zidizaz::cli::testing
