// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What a container really holds of the streams the command copies (or
// encodes its sound into): a codec it writes and a reader takes back for
// what it was. libavformat's own list says so where the muxer keeps one; a
// transport stream keeps none and writes any codec it has no stream type
// for as a private stream, which comes back as data no player decodes (PCM
// sound and text subtitles among them), so its codecs are listed here.

#include <string>
#include <vector>

#include "cli/media/libav.h"

namespace zidizaz::cli {

// `url`: the output's file name, by which the transport stream's muxer
// writes the packets of Blu-ray discs (.m2ts), which hold fewer codecs.
bool containerKeeps(const AVOutputFormat& format, const std::string& url, AVCodecID codec);

// The MPEG program streams (.mpg, .vob), whose muxers keep no list of what
// they hold either, and what they hold.
bool isProgramStream(const AVOutputFormat& format);
bool programStreamHolds(const AVOutputFormat& format, AVCodecID codec);

// Whether the container has a place for attached files (fonts).
bool holdsAttachments(const AVOutputFormat& format);

// The extensions -o knows, but .y4m, whose containers keep every codec
// listed ("" for none).
std::string extensionsKeeping(const std::vector<AVCodecID>& codecs);

}  // namespace zidizaz::cli
