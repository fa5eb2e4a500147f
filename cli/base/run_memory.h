// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// How the filter command spends memory, and how much: the rule behind the
// figure `zidizaz --help` states.
//
// Planar frames go through the library band by band, with no barrier
// between passes, so one frame at a time keeps every thread busy. Raw
// YcPixel frames take the whole-frame passes, which leave cores idle at the
// barriers between them, so with enough threads two such frames are
// filtered at once, each on its own share of the threads ("lanes").
//
// The frames in flight are slots: one being read, B being filtered (one per
// lane, or from four threads on two planar frames that the library takes at
// once), two being written, each one frame as the stream stores it; each
// frame being filtered also has a spare frame to filter into. A lane's library filter works
// in bands of R rows: a ring of (T + max(4, T) + 2) bands (at most the
// frame's bands and two) for the source and as many for the reconstruction, and a band a thread for the output, at 6
// bytes a pixel. The bands are taller where there are few threads, while
// every thread still gets eight: R = 16 x (H / (128 x T)), from 16 to 64.
// So, with W x H the frame size, F the frame's bytes, T threads, L lanes and
// E = T - 4 from 5 threads on (else 0),
//
//     peak = (2 x B + 3) x F  +  18 x R x W x (T + 4 x L)  +  12 x R x W x E  +  about 36 MB
//
// F is W x H x 1.5 for 8-bit 4:2:0, x 2 for 4:2:2, x 3 for 4:4:4 and twice
// that above 8 bits, with L = 1 and B = 2 from four threads on (else 1). Raw YcPixel frames are 6 x W x H, and a lane
// unpacks them into frames of pixels and filters through whole work frames
// instead of bands: 24 x W x H a lane. Nothing of it is taken before the
// first frame header has been read, and a lane takes its share only when it
// gets its first frame.
//
// The fixed 36 MB is the program itself with a video file. It loads FFmpeg's
// libraries then, and with them about 130 other shared libraries: a run that
// reads no frame at all is 31 MB resident, 24 MB of it their code pages
// (shared with every other process that maps them, but counted in each one's
// resident size) and 5 MB their relocated data. Once the threads run, their
// stacks and the allocator's arenas add up to 3 MB more. A YUV4MPEG2 run loads
// none of them and stays about 20 MB below.

#include <cstdint>
#include <string>

namespace zidizaz::cli {

inline constexpr int kThreadsForTwoLanes = 8;

inline constexpr std::uint64_t kBandBytesPerRowAndColumn = 18;
inline constexpr std::uint64_t kRingBytesPerRowAndColumn = 12;
inline constexpr std::uint64_t kRawYcLaneBytesPerPixel = 24;
inline constexpr std::uint64_t kFixedBytes = 36'000'000;

inline int laneCount(int threads, bool planar) { return threads >= kThreadsForTwoLanes && !planar ? 2 : 1; }
// Planar frames go to the library two at a time from this many threads on:
// the bands of the second start while the last ones of the first finish.
inline constexpr int kThreadsForFramePairs = 4;
// The frames a lane hands to the library at once.
inline int batchSize(int threads, bool planar) { return planar && threads >= kThreadsForFramePairs ? 2 : 1; }
// The frames in the filter at once, B: a batch in each lane.
inline int framesAtOnce(int threads, bool planar) { return laneCount(threads, planar) * batchSize(threads, planar); }
inline int slotCount(int framesInFilter) { return framesInFilter + 3; }

// The peak above, in bytes, for frames of `frameBytes` bytes on `threads`
// threads; `rawYc` for raw YcPixel frames.
std::uint64_t estimatedPeakBytes(std::int64_t width, std::int64_t height, std::uint64_t frameBytes, int threads,
                                 bool rawYc);

// "1.6 GB", "131 MB".
std::string formatMemory(std::uint64_t bytes);

}  // namespace zidizaz::cli
