// SPDX-License-Identifier: BSD-2-Clause
#include "tune/request_parameters.h"

#include <charconv>

namespace zidizaz::tune {
namespace {

// Turns the query of a request for a frame into a checked FrameRequest, or throws a RequestError
// with status 400 whose message says which parameter is wrong and why. Numbers are first read as
// 64-bit values and then held to their range. The first fault ends the parsing, so a caller gets
// either a request checked throughout or none.
constexpr int kBadRequest = 400;

// Parameter values come from anywhere; a message quotes only so much of one.
std::string quoted(const std::string& text) {
    constexpr std::size_t kLongest = 40;
    std::string shown;
    for (const char c : text.substr(0, kLongest)) shown += c >= 0x20 && c < 0x7F ? c : '?';
    return "'" + shown + (text.size() > kLongest ? "...'" : "'");
}

std::int64_t wholeNumber(const std::string& name, const std::string& text) {
    std::int64_t value = 0;
    // from_chars takes no leading space or '+', and stops at the first character that is no digit:
    // "12x" leaves `end` short of the text's end and is refused. A number too large for 64 bits
    // sets `error` and is refused with the same message.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw RequestError(kBadRequest, name + ": " + quoted(text) + " is not a whole number");
    }
    return value;
}

std::int32_t control(const ControlRange& range, const std::string& text) {
    const std::int64_t value = wholeNumber(range.name, text);
    // The range is tested before narrowing; 4294967376 cut to 32 bits would otherwise pass for 80.
    if (value < range.minimum || value > range.maximum) {
        // The text needs no quoting here: having been read as a number, it holds only digits and
        // perhaps a '-'.
        throw RequestError(kBadRequest, std::string(range.name) + ": " + text + " is outside " +
                                            std::to_string(range.minimum) + " to " + std::to_string(range.maximum));
    }
    return static_cast<std::int32_t>(value);
}

std::string viewNames() {
    std::string names;
    for (const preview::View view : preview::kAllViews) names += std::string(names.empty() ? "" : ", ") + preview::viewName(view);
    return names;
}

}  // namespace

FrameRequest parseFrameRequest(const std::multimap<std::string, std::string>& query, std::int64_t frames,
                               bool withView) {
    // A parameter that is not given leaves its member as FrameRequest sets it up.
    FrameRequest request;
    for (auto it = query.begin(); it != query.end(); ++it) {
        const std::string& name = it->first;
        const std::string& text = it->second;
        // The multimap keeps repeated names, so without this test the last "frame" would silently
        // win. It comes before the name is looked at, so a repeated unknown name is reported as
        // repeated.
        if (query.count(name) > 1) throw RequestError(kBadRequest, "parameter " + quoted(name) + " is given more than once");
        if (name == "frame") {
            request.frame = wholeNumber(name, text);
            if (request.frame < 0) throw RequestError(kBadRequest, "frame: frames count from 0, " + text + " is negative");
            // Of 100 frames, 99 is the last one taken; a clip of 0 frames has none to ask for.
            if (request.frame >= frames) {
                throw RequestError(kBadRequest, "frame " + text + " is beyond the end: the clip has " +
                                                    std::to_string(frames) + " frames, 0 to " + std::to_string(frames - 1));
            }
        } else if (name == kStrengthRange.name) {
            request.controls.strength = control(kStrengthRange, text);
        } else if (name == kThresholdRange.name) {
            request.controls.threshold = control(kThresholdRange, text);
        } else if (name == kModeRange.name) {
            request.controls.mode = control(kModeRange, text);
        } else if (name == "high-band") {
            if (text != "0" && text != "1") throw RequestError(kBadRequest, "high-band: " + quoted(text) + " is neither 0 nor 1");
            request.controls.show_high_band = text == "1" ? 1 : 0;
        } else if (name == "view" && withView) {
            // Without `withView`, "view" falls through to the unknown parameters, so it is refused
            // rather than ignored.
            const std::optional<preview::View> view = preview::viewFromName(text);
            if (!view) throw RequestError(kBadRequest, "view: " + quoted(text) + " is not one of " + viewNames());
            request.view = *view;
        } else {
            throw RequestError(kBadRequest, "unknown parameter " + quoted(name));
        }
    }
    return request;
}

}  // namespace zidizaz::tune
