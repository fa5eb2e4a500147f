// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/libav.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

namespace zidizaz::cli::libav {
namespace {

// Keeps what the FFmpeg libraries log through one callback, beside small helpers that allocate
// their objects and put codes, times and names into words. The callback writes two records: one
// for the whole process, guarded by messageMutex, and one for each thread, which needs no lock. A
// MessageMark copies the counts of both and later compares them to learn whether something was
// said since. The two take functions read a flag and clear it. Nothing is recorded until
// keepLibraryMessages() has installed the callback.
std::mutex messageMutex;
std::string lastMessage;
std::uint64_t messageCount = 0;
bool endedEarly = false;
bool packetCorrupt = false;

// The messages given on each thread, for the calls that thread made.
struct ThreadMessages {
    // Counted as well as kept, so that a mark notices a new message even when its words equal the
    // last one's.
    std::uint64_t errors = 0;
    std::string lastError;
    std::uint64_t warnings = 0;
    std::string lastWarning;
};
thread_local ThreadMessages threadMessages;

// Phrases with which the demuxers say that their input stopped inside a
// packet or an element: the mark of a file cut short that carries no
// flag on its packets (Matroska drops the partial block it cannot finish).
bool saysFileEndedEarly(const std::string& message) {
    // The search is case-sensitive, so "truncated" does not cover "Truncating packet".
    static constexpr const char* kPhrases[] = {"ended prematurely", "partial file", "truncated", "Truncating packet"};
    for (const char* phrase : kPhrases) {
        if (message.find(phrase) != std::string::npos) return true;
    }
    return false;
}

bool isDemuxer(void* object) {
    if (object == nullptr) return false;
    // By FFmpeg's logging convention the first member of a loggable object points to its AVClass,
    // so this read works whatever kind of context it is.
    const AVClass* objectClass = *static_cast<const AVClass**>(object);
    if (objectClass == nullptr) return false;
    // The callback is asked first because demuxers and muxers share AVFormatContext's class, and
    // only the object itself tells which it is.
    const AVClassCategory category =
        objectClass->get_category != nullptr ? objectClass->get_category(object) : objectClass->category;
    return category == AV_CLASS_CATEGORY_DEMUXER;
}

std::string componentName(void* object) {
    if (object == nullptr) return {};
    const AVClass* objectClass = *static_cast<const AVClass**>(object);
    if (objectClass == nullptr || objectClass->item_name == nullptr) return {};
    const char* name = objectClass->item_name(object);
    return name != nullptr ? name : "";
}

void keepMessage(void* object, int level, const char* format, va_list arguments) {
    // FFmpeg's levels grow as severity falls: this drops info and debug lines but keeps warnings.
    if (level > AV_LOG_WARNING) return;
    char text[kMaxMessageBytes + 1];
    // Zero keeps FFmpeg from writing its own prefix with the object's address; componentName()
    // supplies the name instead.
    int printPrefix = 0;
    av_log_format_line2(object, level, format, arguments, text, sizeof text, &printPrefix);
    // The component's name stands before its words, as in "h264: ...".
    std::string message = componentName(object);
    message += message.empty() ? "" : ": ";
    message += text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    if (level <= AV_LOG_ERROR) {
        ++threadMessages.errors;
        threadMessages.lastError = message;
    } else {
        ++threadMessages.warnings;
        threadMessages.lastWarning = message;
    }
    {
        // Decoder threads may log at the same time, so the shared fields change only under the
        // lock.
        const std::lock_guard lock(messageMutex);
        if (isDemuxer(object) && saysFileEndedEarly(message)) endedEarly = true;
        // What libavformat says of a packet its demuxer flagged as damaged,
        // which a parser, putting the stream's packets together anew, does
        // not pass on.
        if (isDemuxer(object) && message.find("Packet corrupt") != std::string::npos) packetCorrupt = true;
        if (level <= AV_LOG_ERROR) {
            lastMessage = message;
            ++messageCount;
        }
    }
    if (level <= AV_LOG_FATAL) std::fprintf(stderr, "zidizaz: %s\n", message.c_str());
}

}  // namespace

FramePtr allocateFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    return frame;
}

PacketPtr allocatePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    return packet;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // For a code it does not know, av_strerror still fills the buffer with a generic text.
    av_strerror(code, text, sizeof text);
    return text;
}

void keepLibraryMessages() {
    static std::once_flag once;
    // The log callback is one setting for the whole process, hence installed once.
    std::call_once(once, [] { av_log_set_callback(keepMessage); });
}

MessageMark::MessageMark() : threadErrors_(threadMessages.errors), threadWarnings_(threadMessages.warnings) {
    const std::lock_guard lock(messageMutex);
    count_ = messageCount;
}

std::string MessageMark::since() const {
    const std::lock_guard lock(messageMutex);
    return messageCount != count_ ? lastMessage : std::string();
}

std::string MessageMark::saidOnThisThread() const {
    // An error wins even over a later warning. The counters are thread-local, so the comparison
    // means something only on the thread that built the mark.
    if (threadMessages.errors != threadErrors_) return threadMessages.lastError;
    if (threadMessages.warnings != threadWarnings_) return threadMessages.lastWarning;
    return {};
}

bool takeFileEndedEarly() {
    const std::lock_guard lock(messageMutex);
    const bool ended = endedEarly;
    endedEarly = false;
    return ended;
}

bool takeCorruptPacketReported() {
    const std::lock_guard lock(messageMutex);
    // Read and cleared under one lock, so a report arriving meanwhile is kept for the next call.
    return std::exchange(packetCorrupt, false);
}

std::string filmTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Rounded before it is split, so that the carry reaches the minutes: 59.9996 s becomes 60000
    // ms and "1:00.000", not "0:60.000".
    const auto millis = static_cast<long long>(std::llround(seconds * 1000));
    const long long whole = millis / 1000;
    char text[64];
    // 7325.5 s gives whole = 7325: 2 hours, 122 % 60 = 2 minutes, 5 seconds, so "2:02:05.500".
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", whole / 3600, whole / 60 % 60, whole % 60,
                      millis % 1000);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", whole / 60, whole % 60, millis % 1000);
    }
    return text;
}

std::string pixelFormatName(AVPixelFormat format) {
    const char* name = av_get_pix_fmt_name(format);
    return name != nullptr ? name : "unknown";
}

std::string mediaTypeName(AVMediaType type) {
    const char* name = av_get_media_type_string(type);
    return name != nullptr ? name : "unknown";
}

}  // namespace zidizaz::cli::libav
