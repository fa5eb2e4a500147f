// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The encoder a film's video is written with, chosen and checked before
// anything is decoded: the one --codec names (YUV4MPEG2's own for a .y4m
// output), whether the container holds what it makes, the pixel format it
// is given (the filtered frames', the nearest it takes, or --pixel-format's),
// and its options (--encoder-options, --crf, --encoder-preset), with a
// notice on what a user might not expect. And what a container holds.

#include <string>
#include <vector>

#include "cli/media/libav.h"
#include "cli/run/encoder_settings.h"
#include "cli/run/output_container.h"

namespace zidizaz::cli {

struct EncoderChoice {
    const AVCodec* encoder = nullptr;
    std::string name;                         // "libx264", or "YUV4MPEG2"
    AVPixelFormat format = AV_PIX_FMT_NONE;   // of the frames the encoder is given
    bool dropsAlpha = false;                  // they go without their alpha, while every pixel is opaque
    std::vector<std::string> notices;         // one line each, for the command to say
};

// `format`: the container's muxer; `where`: the output as messages name it.
// Throws UsageError for a choice that cannot work, saying what would.
EncoderChoice chooseEncoder(const AVOutputFormat& format, const OutputContainer& container,
                            const EncoderSettings& settings, AVPixelFormat filteredFormat, const std::string& where);

// Whether the container holds the codec; a muxer that keeps no list is
// taken at its word when the header is written.
bool containerHolds(const AVOutputFormat& format, AVCodecID codec);
// The extensions of the containers -o knows that hold every codec listed.
std::string containersHolding(const std::vector<AVCodecID>& codecs);
// The pixel formats the encoder named `codec` takes, for the messages and
// the tests; empty when it takes any (or none is listed).
std::vector<AVPixelFormat> encoderPixelFormats(const AVCodec& codec);

// Whether the encoder has an option of its own called `name` (crf, preset).
bool hasOption(const AVCodec& codec, const char* name);
bool hasAlpha(AVPixelFormat format);
std::string mediaTypeName(AVMediaType type);

}  // namespace zidizaz::cli
