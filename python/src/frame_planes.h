// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The numpy planes of one filter call, checked against the chroma layout and
// described to the library as its source and destination frames.
//
// A plane is a 2-D array of uint8 (8 bits) or uint16 (9 to 16 bits, in the
// machine's byte order). The library takes a plane's row and sample distances
// as they are, so C-ordered arrays, crops and the padded planes of a decoder
// are read and written where they lie. The few layouts it cannot walk
// (reversed or broadcast axes, rows that interleave) are copied: a source
// into a C-ordered array, an `out` plane through a C-ordered one that is
// copied into it afterwards, as is an `out` plane that shares memory with a
// source, so that filtering in place works.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>

#include "zidizaz/zidizaz.h"

namespace zidizaz::python {

namespace py = pybind11;

struct FrameFormat {
    zidizaz_chroma chroma = ZIDIZAZ_CHROMA_420;
    std::int32_t bitDepth = 8;
    zidizaz_range range = ZIDIZAZ_RANGE_LIMITED;
};

class FramePlanes {
public:
    // Checks the planes (TypeError for a wrong kind of array, ValueError for
    // shapes that do not fit the layout, a bit depth or a side beyond the
    // library's) and `out` (None, one array for "mono", else a tuple or list
    // of y, u and v arrays), then makes the result's planes: new arrays, or
    // those of `out`. Nothing is copied or made before every check passed.
    FramePlanes(py::handle y, py::handle u, py::handle v, const FrameFormat& format, py::handle out);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const zidizaz_planar_frame& source() const { return source_; }
    const zidizaz_planar_frame& destination() const { return destination_; }

    // Once the library has filtered: the planes copied where `out` needed a
    // stand-in, and the result, the y array for "mono", else a tuple (y, u, v).
    py::object finish();

private:
    // The checks, which copy and make nothing: the planes, then out's arrays
    // (kept in results_).
    void takeSources(py::handle y, py::handle u, py::handle v, const FrameFormat& format);
    void takeOut(py::handle out);
    // Once every check has passed: the copies and the planes the library writes.
    void copySourcesTheLibraryCannotWalk();
    void makeDestinations();

    int planeCount_ = 0;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::array<py::array, 3> sources_;
    std::array<py::array, 3> destinations_;  // what the library writes
    std::array<py::object, 3> results_;      // what the caller gets: out's arrays or the new ones
    std::array<bool, 3> copyToResult_{};     // the plane was written into a stand-in for out's
    zidizaz_planar_frame source_;
    zidizaz_planar_frame destination_;
};

}  // namespace zidizaz::python
