// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The encoder a film's video is written with, chosen and checked before
// anything is decoded: the one --codec names (YUV4MPEG2's own for a .y4m
// output), whether the container holds what it makes, the pixel format it
// is given (the filtered frames', the nearest it takes, or --pixel-format's),
// its time base, and its options (--encoder-options, --crf, --encoder-preset,
// --threads, -q), with a notice on what a user might not expect. And what a
// container holds.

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
    // Where the command chose the encoder for the container (MPEG-2 for a
    // program stream) and no rate is given: the constant quantiser it
    // encodes at; 0 where the encoder's own defaults stand.
    int quantiser = 0;
    std::vector<std::string> notices;         // one line each, for the command to say
};

// The encoder the video goes to the container with when --codec names
// none: libx264, but mpeg2video for the MPEG program streams (.mpg, .vob),
// which hold no H.264.
std::string defaultEncoderName(const AVOutputFormat& format);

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

// The time base the encoder is given, for a film whose timestamps come in
// `streamTimeBase` at `frameRate` (av_guess_frame_rate's): the stream's own
// where the encoder takes it, so that every frame keeps its time exactly
// and what is written today stays as it is; else one frame. MPEG-1 and
// MPEG-2 state their rate by the time base, which must be one of the list
// the codec holds: a film at another rate is refused (UsageError, `film`
// naming it) rather than played faster or slower than its sound. MPEG-4
// counts the ticks of a second in 16 bits (1/90000 of a program stream is
// too fine).
AVRational encoderTimeBase(const AVCodec& encoder, AVRational streamTimeBase, AVRational frameRate,
                           const std::string& film);

// The options the encoder is opened with: --encoder-options, and where
// they leave them unset, --crf and --encoder-preset (libx264's and
// libx265's medium when not given), the threads --threads allows (libx265's
// pool and libsvtav1's processors, which the encoder's thread_count does
// not reach) and, for -q, libx265's log level.
libav::DictionaryPtr encoderOpeningOptions(const AVCodec& encoder, const EncoderSettings& settings);

// -q for the encoder libraries that print on standard error by themselves
// rather than through FFmpeg's log; call before the encoder is opened, while
// the process runs no other threads of its own.
void quietenEncoderLibrary(const AVCodec& encoder);

// Whether the encoder has an option of its own called `name` (crf, preset).
bool hasOption(const AVCodec& codec, const char* name);
bool hasAlpha(AVPixelFormat format);

}  // namespace zidizaz::cli
