// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/stream_plan.h"

#include "cli/base/cli_error.h"
#include "cli/base/message_text.h"
#include "cli/media/container_holding.h"
#include "cli/media/stream_selection.h"

namespace zidizaz::cli {
namespace {

// "'font.ttf' (stream 3)".
std::string attachmentName(const AVStream& stream) {
    const AVDictionaryEntry* name = av_dict_get(stream.metadata, "filename", nullptr, 0);
    return (name != nullptr ? "'" + escapedForMessage(name->value) + "' " : std::string()) + "(stream " +
           std::to_string(stream.index) + ")";
}

std::string joined(const std::vector<std::string>& parts) {
    std::string list;
    for (const std::string& part : parts) list += (list.empty() ? "" : ", ") + part;
    return list;
}

}  // namespace

StreamPlan planStreams(const AVFormatContext& input, int videoIndex, const AVOutputFormat& format,
                       const OutputContainer& container, const std::string& url, const StreamSettings& settings,
                       const std::string& where) {
    StreamPlan plan;
    plan.fates.assign(input.nb_streams, StreamFate::kLeftOut);
    plan.sound.assign(input.nb_streams, SoundChoice{});
    if (videoIndex >= 0 && static_cast<unsigned>(videoIndex) < input.nb_streams) {
        plan.fates[static_cast<std::size_t>(videoIndex)] = StreamFate::kFiltered;
    }
    // YUV4MPEG2 carries the frames alone.
    if (container.isY4m()) return plan;

    const std::vector<bool> chosen = chosenStreams(input, settings.streams, input.url);
    const bool copyInsisted = settings.audioCodec && *settings.audioCodec == kCopyAudio;
    const bool encodeAll = settings.audioCodec && !copyInsisted;
    // An encoder named is checked whether or not a stream needs it.
    const AVCodec* soundEncoder = encodeAll ? &soundEncoderFor(format, container, url, settings, where) : nullptr;
    if (soundEncoder != nullptr && settings.audioBitrate && isLossless(*soundEncoder)) {
        throw UsageError("--audio-bitrate: " + std::string(soundEncoder->name) +
                         " is lossless and has no bit rate; a lossy encoder such as aac or libopus takes one");
    }
    const bool attachmentsKept = holdsAttachments(format);
    std::vector<std::string> refused;
    std::vector<AVCodecID> refusedCodecs;
    std::vector<std::string> attachmentsLeftOut;
    bool encoded = false;

    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream& stream = *input.streams[i];
        const AVCodecParameters& parameters = *stream.codecpar;
        if (static_cast<int>(i) == videoIndex || !chosen[i]) continue;
        if (parameters.codec_type == AVMEDIA_TYPE_ATTACHMENT) {
            // Fonts for the subtitles, mostly: worth keeping where they can
            // go, and no reason to refuse a container that has no place for them.
            if (attachmentsKept) {
                plan.fates[i] = StreamFate::kCopied;
            } else {
                attachmentsLeftOut.push_back(attachmentName(stream));
            }
            continue;
        }
        if (parameters.codec_id == AV_CODEC_ID_NONE) {
            plan.notices.push_back("stream " + std::to_string(i) + " (" + libav::mediaTypeName(parameters.codec_type) +
                                   " of a kind FFmpeg's libraries do not know) is left out: it cannot be written");
            continue;
        }
        if (parameters.codec_id == AV_CODEC_ID_DVD_NAV) {
            // A DVD player's guide to the disc: where on it the next pictures
            // lie (for fast play and the angles) and what the menus' buttons
            // do. The places are the disc's sectors, which mean nothing in a
            // film encoded anew in another container, and no other player
            // reads the packets: they are left out wherever the film goes,
            // even into a container that would take them (a transport stream,
            // as private data).
            plan.notices.push_back("the " + streamName(stream) +
                                   " is left out: DVD navigation packets point into the disc the film came from");
            continue;
        }
        const bool kept = containerKeeps(format, url, parameters.codec_id);
        if (parameters.codec_type != AVMEDIA_TYPE_AUDIO) {
            // Subtitles, data and other video go only where the container
            // takes them as they are.
            if (kept) {
                plan.fates[i] = StreamFate::kCopied;
            } else {
                const std::string containers = extensionsKeeping({parameters.codec_id});
                plan.notices.push_back("the " + streamName(stream) + " is left out: a " + container.extension +
                                       " file cannot hold it" + (containers.empty() ? "" : " (" + containers + " can)"));
            }
            continue;
        }
        if (copyInsisted || (kept && !encodeAll)) {
            if (kept) {
                plan.fates[i] = StreamFate::kCopied;
            } else {
                refused.push_back(streamName(stream));
                refusedCodecs.push_back(parameters.codec_id);
            }
            continue;
        }
        if (soundEncoder == nullptr) soundEncoder = &soundEncoderFor(format, container, url, settings, where);
        const SoundChoice choice = fitSoundEncoder(*soundEncoder, parameters, settings.audioBitrate);
        if (choice.encoder == nullptr || avcodec_find_decoder(parameters.codec_id) == nullptr) {
            const std::string why = choice.encoder == nullptr ? "its sample rate or channels are not known"
                                                              : "FFmpeg's libraries here have no decoder for it";
            if (kept) {
                // Asked to be encoded with --audio-codec: it goes as it is.
                plan.fates[i] = StreamFate::kCopied;
                plan.notices.push_back("the " + streamName(stream) + " is copied as it is: it cannot be decoded to be "
                                       "encoded with " + soundEncoder->name + " (" + why + ")");
            } else {
                plan.notices.push_back("the " + streamName(stream) + " is left out: a " + container.extension +
                                       " file cannot hold it, and it cannot be decoded to be encoded anew (" + why + ")");
            }
            continue;
        }
        if (settings.audioBitrate && choice.bitRate == 0) {
            throw UsageError("--audio-bitrate: the " + streamName(stream) + " would be encoded with " +
                             soundEncoder->name + ", which is lossless and has no bit rate; choose a lossy encoder " +
                             "with --audio-codec, such as aac or libopus");
        }
        plan.fates[i] = StreamFate::kEncoded;
        plan.sound[i] = choice;
        encoded = true;
        if (!encodeAll) {
            plan.notices.push_back("the " + streamName(stream) + " is encoded with " + choice.description() + ": a " +
                                   container.extension + " file cannot hold " + avcodec_get_name(parameters.codec_id));
        }
    }

    if (!refused.empty()) {
        const std::string containers = extensionsKeeping(refusedCodecs);
        throw UsageError(where + ": a " + container.extension + " file cannot hold the " + joined(refused) + " of " +
                         input.url + ", which --audio-codec copy copies as it is" +
                         (containers.empty() ? "" : "; " + containers + " can"));
    }
    if (!attachmentsLeftOut.empty()) {
        plan.notices.push_back(std::string(attachmentsLeftOut.size() == 1 ? "the attachment " : "the attachments ") +
                               joined(attachmentsLeftOut) + (attachmentsLeftOut.size() == 1 ? " is" : " are") +
                               " left out: a " + container.extension + " file holds no attachments (.mkv does)");
    }
    if (settings.audioBitrate && !encoded) {
        plan.notices.push_back("--audio-bitrate is not used: no sound is encoded, every sound stream kept is copied "
                               "as it is (--audio-codec NAME encodes them)");
    }
    return plan;
}

}  // namespace zidizaz::cli
