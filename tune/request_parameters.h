// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The query of a tuner request: which frame, the controls, and for an image
// the view. Every value is checked the way the command checks its options,
// and a bad one is refused with a message that says what was wrong.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "preview/frame_views.h"
#include "tune/frame_renderer.h"

namespace zidizaz::tune {

// A request the server refuses: the HTTP status and the message for the page.
class RequestError : public std::runtime_error {
public:
    RequestError(int status, const std::string& message) : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

struct FrameRequest {
    std::int64_t frame = 0;
    zidizaz_settings controls = defaultSettings();
    preview::View view = preview::View::kFiltered;
};

// The ranges of the controls: the library's description of them.
struct ControlRange {
    const char* name;  // the query parameter
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t defaultValue;
};
inline ControlRange controlRange(zidizaz_control_index index) {
    const zidizaz_control& described = control(index);
    return {described.name, described.minimum, described.maximum, described.default_value};
}
inline const ControlRange kStrengthRange = controlRange(ZIDIZAZ_CONTROL_STRENGTH);
inline const ControlRange kThresholdRange = controlRange(ZIDIZAZ_CONTROL_THRESHOLD);
inline const ControlRange kModeRange = controlRange(ZIDIZAZ_CONTROL_MODE);

// Reads "frame", "strength", "threshold", "mode", "high-band" (0 or 1) and,
// with `withView`, "view" from `query`; a missing one takes its default
// (frame 0, the controls' defaults, the filtered view). Throws RequestError
// (400) for a parameter that is unknown, given twice, malformed or out of
// range, and for a frame beyond the end of a clip of `frames` frames.
FrameRequest parseFrameRequest(const std::multimap<std::string, std::string>& query, std::int64_t frames,
                               bool withView);

}  // namespace zidizaz::tune
