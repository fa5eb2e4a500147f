// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The decoded pictures as the filter takes them. A pixel format whose luma
// and colour-difference samples the library can read where they are (planar
// 4:2:0, 4:2:2, 4:1:1, 4:4:4 or grey, 8 to 16 bits with the code in the low
// bits, in planes or interleaved, such as NV12 or YUYV) goes straight from
// the frame's planes and strides into the filter; every other one is
// converted to the nearest format that does, at the same or a higher bit
// depth.
// An alpha plane is never filtered: it is carried over untouched.

#include <optional>
#include <string>

#include "cli/media/libav.h"
#include "zidizaz/zidizaz.h"

namespace zidizaz::cli::libav {

struct PlanarLayout {
    zidizaz_chroma chroma = ZIDIZAZ_CHROMA_420;
    int bitDepth = 8;
    // Where Y, Cb and Cr lie: the plane, the byte offset of the first sample
    // in a row and the bytes from one sample to the next.
    struct Component {
        int plane = 0;
        int offset = 0;
        int step = 1;
    };
    Component components[3];
    // The plane that holds the alpha samples, -1 without alpha. When it also
    // holds luma (grey with alpha, interleaved), the plane is copied first and
    // the filtered luma written over it.
    int alphaPlane = -1;
    bool hasAlpha() const { return alphaPlane >= 0; }
};

// The layout of `format` when the library takes it straight; none otherwise.
std::optional<PlanarLayout> layoutTakenStraight(AVPixelFormat format);

// For a format the library does not take: the planar format it does take
// that keeps its samples best (the same chroma layout or a finer one, the
// same bit depth or a higher one, alpha kept), e.g. yuv420p for yuv410p,
// yuv411p for uyyvyy411, yuv444p10le for 10-bit RGB, yuva444p for RGBA.
// AV_PIX_FMT_NONE when there is none (a hardware surface).
AVPixelFormat nearestTakenFormat(AVPixelFormat format);

// Whether samples of `format` span the full code range: the yuvj forms, or a
// frame that says so.
bool isFullRange(AVPixelFormat format, AVColorRange range);

// The frame's planes as the library reads (or, for a destination, writes)
// them, in the place where they lie; nothing is copied.
zidizaz_planar_frame planarFrame(const AVFrame& frame, const PlanarLayout& layout, zidizaz_range range);

// Copies the alpha plane of `source` into `destination` (same size and
// format), before the filter writes the other samples.
void copyAlpha(const AVFrame& source, AVFrame& destination, const PlanarLayout& layout);

// The format whose colour samples lie where those of `format` do, without
// its alpha (yuv420p for yuva420p), so that a frame of `format` is one of
// it as it stands; AV_PIX_FMT_NONE when there is none (ya8: grey and alpha
// interleaved), or `format` has no alpha.
AVPixelFormat formatWithoutAlpha(AVPixelFormat format);

// Whether every pixel of `frame` is opaque: each alpha sample at its
// greatest code. True for a format without alpha. The alpha must be in
// the machine's byte order, as in every format the library takes.
bool isOpaque(const AVFrame& frame);

}  // namespace zidizaz::cli::libav
