// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/container_holding.h"

#include <algorithm>
#include <cstring>

#include "cli/run/output_container.h"

namespace zidizaz::cli {
namespace {

// The codecs a transport stream describes by a stream type (or a
// registration descriptor) of its own, as libavformat writes them, and its
// demuxer reads them back.
constexpr AVCodecID kTransportCodecs[] = {
    AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO,   AV_CODEC_ID_MPEG4,       AV_CODEC_ID_H264,
    AV_CODEC_ID_HEVC,       AV_CODEC_ID_CAVS,         AV_CODEC_ID_DIRAC,       AV_CODEC_ID_VC1,
    AV_CODEC_ID_MP2,        AV_CODEC_ID_MP3,          AV_CODEC_ID_AAC,         AV_CODEC_ID_AAC_LATM,
    AV_CODEC_ID_AC3,        AV_CODEC_ID_EAC3,         AV_CODEC_ID_DTS,         AV_CODEC_ID_OPUS,
    AV_CODEC_ID_S302M,      AV_CODEC_ID_DVB_SUBTITLE, AV_CODEC_ID_DVB_TELETEXT, AV_CODEC_ID_TIMED_ID3,
    AV_CODEC_ID_SMPTE_KLV,
};

// Those of a Blu-ray disc's transport stream (.m2ts): the muxer gives
// packet identifiers only to its video, its sound and its own subtitles
// (a data stream or a DVB subtitle stops it), and stream types only to the
// codecs the disc's players decode.
constexpr AVCodecID kBlurayTransportCodecs[] = {
    AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_H264,   AV_CODEC_ID_VC1,    AV_CODEC_ID_HEVC,
    AV_CODEC_ID_PCM_BLURAY, AV_CODEC_ID_AC3,    AV_CODEC_ID_DTS,    AV_CODEC_ID_TRUEHD,
    AV_CODEC_ID_EAC3,       AV_CODEC_ID_HDMV_PGS_SUBTITLE, AV_CODEC_ID_HDMV_TEXT_SUBTITLE,
};

template <std::size_t N>
bool listed(const AVCodecID (&codecs)[N], AVCodecID codec) {
    return std::find(std::begin(codecs), std::end(codecs), codec) != std::end(codecs);
}

// The MPEG program streams: MPEG-1's system stream (.mpg), MPEG-2's and
// the DVD's (.vob). Their muxers keep no list of the codecs they hold and
// write any stream, where no player would read most: what they hold is
// MPEG-1 and MPEG-2 video, MPEG audio (layer II above all; the DVD's takes
// no other layer), AC-3, DTS, 16-bit PCM and DVD subtitles.
constexpr const char* kProgramStreamMuxers[] = {"mpeg", "vob", "dvd"};
constexpr AVCodecID kProgramStreamCodecs[] = {
    AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP2,     AV_CODEC_ID_AC3,
    AV_CODEC_ID_DTS,        AV_CODEC_ID_PCM_DVD,    AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_DVD_SUBTITLE};
constexpr AVCodecID kSystemStreamAudio[] = {AV_CODEC_ID_MP1, AV_CODEC_ID_MP3};


}  // namespace

bool isProgramStream(const AVOutputFormat& format) {
    return std::any_of(std::begin(kProgramStreamMuxers), std::end(kProgramStreamMuxers),
                       [&](const char* name) { return std::strcmp(format.name, name) == 0; });
}

bool programStreamHolds(const AVOutputFormat& format, AVCodecID codec) {
    return listed(kProgramStreamCodecs, codec) || (std::strcmp(format.name, "dvd") != 0 && listed(kSystemStreamAudio, codec));
}

bool containerKeeps(const AVOutputFormat& format, const std::string& url, AVCodecID codec) {
    if (isProgramStream(format)) return programStreamHolds(format, codec);
    if (std::strcmp(format.name, "mpegts") == 0) {
        // The muxer's own test for the packets of a disc.
        return av_match_ext(url.c_str(), "m2ts") != 0 ? listed(kBlurayTransportCodecs, codec)
                                                      : listed(kTransportCodecs, codec);
    }
    // 1 it holds it, 0 it does not; a muxer that keeps no list (another of
    // --format's) is taken at its word when the header is written.
    return avformat_query_codec(&format, codec, FF_COMPLIANCE_NORMAL) != 0;
}

// Matroska keeps attached files (fonts, above all), given as streams
// without packets whose data is their codec's extra data, with their
// file name and MIME type among the stream's tags; no other container
// -o names has a place for them (WebM's rules leave them out).
bool holdsAttachments(const AVOutputFormat& format) { return std::strcmp(format.name, "matroska") == 0; }

std::string extensionsKeeping(const std::vector<AVCodecID>& codecs) {
    std::string list;
    for (const ContainerExtension& known : containerExtensions()) {
        if (std::strcmp(known.muxer, "yuv4mpegpipe") == 0) continue;
        const AVOutputFormat* format = av_guess_format(known.muxer, nullptr, nullptr);
        if (format == nullptr) continue;
        const std::string url = std::string("film") + known.extension;
        // Only a list says yes here: a muxer without one is no suggestion.
        const bool keepsAll = std::all_of(codecs.begin(), codecs.end(), [&](AVCodecID codec) {
            return std::strcmp(format->name, "mpegts") == 0 || isProgramStream(*format)
                       ? containerKeeps(*format, url, codec)
                       : avformat_query_codec(format, codec, FF_COMPLIANCE_NORMAL) == 1;
        });
        if (keepsAll) list += (list.empty() ? "" : ", ") + std::string(known.extension);
    }
    return list;
}

}  // namespace zidizaz::cli
