// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The encoder a sound stream is written with where it is not copied, chosen
// before anything is decoded: the one --audio-codec names, else the
// container's usual one (FLAC for Matroska, AAC for MP4 and MOV, Opus for
// WebM, AAC for a transport stream and AC-3 for a Blu-ray disc's, MP3 for
// AVI); its bit rate (--audio-bitrate, else one for each channel), and
// the sample rate, sample format and channel layout it is given: the
// source's where it takes them, else the nearest it does.

#include <cstdint>
#include <optional>
#include <string>

#include "cli/media/libav.h"
#include "cli/run/output_container.h"
#include "cli/run/stream_settings.h"

namespace zidizaz::cli {

struct SoundChoice {
    const AVCodec* encoder = nullptr;
    std::int64_t bitRate = 0;  // bits a second; 0 for a lossless encoder
    int sampleRate = 0;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout layout{};   // in the native order, which owns no memory
    int bitsPerRawSample = 0;   // the source's, kept by a lossless encoder of 32-bit samples

    // "aac at 192 kb/s", "flac (lossless)".
    std::string description() const;
};

// The encoder sound goes into `format` with: --audio-codec's, or the
// container's usual one. Throws UsageError for a name that is no audio
// encoder here, an encoder whose codec the container does not hold, or a
// container no encoder here makes a sound for; `where` names the output,
// `url` is its file name (see containerKeeps).
const AVCodec& soundEncoderFor(const AVOutputFormat& format, const OutputContainer& container, const std::string& url,
                               const StreamSettings& settings, const std::string& where);

// How `encoder` is set up for the sound `source` describes, at
// `bitRate` (bits a second; none: the usual rate for its channels). A
// source whose sample rate or channels are not known cannot be encoded:
// the choice then has no encoder.
SoundChoice fitSoundEncoder(const AVCodec& encoder, const AVCodecParameters& source, std::optional<std::int64_t> bitRate);

// Whether the encoder keeps every sample as it is (FLAC, PCM; FFV1 among the
// video encoders), and so has no bit rate.
bool isLossless(const AVCodec& encoder);

}  // namespace zidizaz::cli
