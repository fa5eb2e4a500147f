// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// `zidizaz join PART... --streams-from FILM -o OUT`: the parts of a film
// filtered apart (each `zidizaz --range FIRST-LAST FILM`, on as many
// machines) joined into one film. The parts' video goes in packet for
// packet, nothing encoded anew, each packet with the timestamp it has, which
// is the film's own; every other stream (sound, subtitles, attachments,
// data), the chapters and the tags are taken once from FILM, as the filter
// keeps them by default (stream_plan.h: copied where the container holds
// them, sound it cannot hold encoded anew, the rest left out with a notice),
// so that no seam of the parts cuts the sound.
//
// The parts are read through once before anything is written, and refused
// unless they fit together: the same codec, size, pixel format, time base
// and encoder setup; each begins with a keyframe; each starts where the
// one before it ended (its last frame's time and duration), within half a
// frame for timestamps rounded by a container, so that a part missing,
// given twice, out of order or overlapping is named. The packets keep the
// times they are shown at; the times they are decoded at are drawn from
// those, with the most frames any part's encoder holds back for B-frames,
// so that they rise across every seam, as MP4 and transport streams need
// (Matroska keeps none, and an encoder given a single frame holds none back). The first part must
// start with the film's first frame and the last end with its last, or
// the joined film would lack frames: the film's end is known once all of
// its packets have been read, so that one refusal comes at the end of the
// run, and leaves nothing written either.

#include <string>
#include <vector>

#include "cli/run/output_container.h"

namespace zidizaz::cli {

struct PartJoinOptions {
    std::vector<std::string> parts;  // in the order they are joined
    std::string film;                // --streams-from
    std::string output;
    OutputContainer container;       // from -o's extension
    bool quiet = false;
};

// Returns the exit status; throws CliError (UsageError for a choice that
// cannot work) with nothing left written.
int joinParts(const PartJoinOptions& options);

}  // namespace zidizaz::cli
