// SPDX-License-Identifier: BSD-2-Clause
#include "frame_planes.h"

#include <cstddef>
#include <string>

#include "object_text.h"

namespace zidizaz::python {
namespace {

const char* const kSourceNames[] = {"y", "u", "v"};

py::module_ numpy() { return py::module_::import("numpy"); }


std::string shapeText(py::ssize_t rows, py::ssize_t columns) {
    return "(" + std::to_string(rows) + ", " + std::to_string(columns) + ")";
}

// Written as Python writes a tuple: a single axis of 5 gives "(5,)", and an array without axes
// gives "()".
std::string shapeText(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t axis = 0; axis < array.ndim(); ++axis) {
        text += (axis ? ", " : "") + std::to_string(array.shape(axis));
    }
    return text + (array.ndim() == 1 ? ",)" : ")");
}

const char* layoutName(zidizaz_chroma chroma) {
    switch (chroma) {
        case ZIDIZAZ_CHROMA_420: return "4:2:0";
        case ZIDIZAZ_CHROMA_422: return "4:2:2";
        case ZIDIZAZ_CHROMA_411: return "4:1:1";
        case ZIDIZAZ_CHROMA_444: return "4:4:4";
        default: return "mono";
    }
}

// The name the chroma argument gives the layout.
const char* chromaName(zidizaz_chroma chroma) {
    switch (chroma) {
        case ZIDIZAZ_CHROMA_420: return "420";
        case ZIDIZAZ_CHROMA_422: return "422";
        case ZIDIZAZ_CHROMA_411: return "411";
        case ZIDIZAZ_CHROMA_444: return "444";
        default: return "mono";
    }
}

bool bitDepthKnown(std::int32_t bitDepth) {
    return bitDepth >= ZIDIZAZ_MIN_BIT_DEPTH && bitDepth <= ZIDIZAZ_MAX_BIT_DEPTH;
}

// The sample type of the bit depth: bytes up to 8 bits, words above.
const char* sampleType(std::int32_t bitDepth) { return bitDepth > 8 ? "uint16" : "uint8"; }

// Kind 'u' leaves out signed integers, floats and booleans, so int16 does not pass for 10 bits
// although its size is right. Byte order is not looked at here: a byte-swapped uint16 fits, and
// checkDtype() refuses it with a message of its own.
bool dtypeFits(const py::array& plane, std::int32_t bitDepth) {
    const py::dtype dtype = plane.dtype();
    return dtype.kind() == 'u' && dtype.itemsize() == (bitDepth > 8 ? 2 : 1);
}

void checkDtype(const std::string& name, const py::array& plane, std::int32_t bitDepth) {
    const py::dtype dtype = plane.dtype();
    const bool words = bitDepth > 8;
    const char* wanted = sampleType(bitDepth);
    if (!dtypeFits(plane, bitDepth)) {
        throw py::type_error(name + ": dtype " + objectText(dtype) + "; " + std::to_string(bitDepth) +
                             "-bit planes are " + wanted + " arrays" +
                             (words ? "" : " (uint16 planes take bit_depth 9 to 16)"));
    }
    // Reached only when kind and size fit, so the conversion the message suggests changes the byte
    // order and no sample values. Single bytes count as native, which leaves words as the only
    // case.
    if (!dtype.attr("isnative").cast<bool>()) {
        throw py::type_error(name + ": dtype " + objectText(dtype) +
                             " is not in the machine's byte order; " + name + ".astype(numpy." + wanted +
                             ") converts it");
    }
}

// Has to come before any use of shape(0) and shape(1), which the later steps read without asking
// how many axes there are.
void checkTwoDimensions(const std::string& name, const py::array& plane) {
    if (plane.ndim() == 2) return;
    throw py::value_error(name + " has " + std::to_string(plane.ndim()) + " dimension" +
                          (plane.ndim() == 1 ? "" : "s") + ", shape " + shapeText(plane) +
                          "; a plane is a 2-D array (rows, columns): pass the planes of a planar frame one by one");
}

// Rows and columns of a plane of a width x height frame.
std::array<py::ssize_t, 2> planeShape(zidizaz_chroma chroma, int plane, py::ssize_t width, py::ssize_t height) {
    if (plane == 0 || chroma == ZIDIZAZ_CHROMA_444) return {height, width};
    if (chroma == ZIDIZAZ_CHROMA_411) return {height, (width + 3) / 4};
    const py::ssize_t halfWidth = (width + 1) / 2;
    if (chroma == ZIDIZAZ_CHROMA_422) return {height, halfWidth};
    return {(height + 1) / 2, halfWidth};
}

// The row and sample distances to give the library for a plane, or false
// where it cannot walk the plane as it lies: it steps forwards, a sample at
// least a sample wide and a row at least a row long. An axis of length 1 is
// never stepped along, so its distance is free.
bool libraryStrides(const py::array& plane, std::ptrdiff_t& stride, std::ptrdiff_t& step) {
    const py::ssize_t rows = plane.shape(0);
    const py::ssize_t columns = plane.shape(1);
    const py::ssize_t sampleBytes = plane.itemsize();
    if (rows == 0 || columns == 0) {
        stride = 0;
        step = 0;
        return true;  // the library refuses the empty frame by itself
    }
    step = columns == 1 ? sampleBytes : plane.strides(1);
    // A reversed axis has a negative distance and a broadcast one has 0, so both end here.
    if (step < sampleBytes) return false;
    // Counted to the end of the last sample, not of the last step. In an NV12 chroma row of 960
    // samples 2 bytes apart that is 959 * 2 + 1 = 1919 bytes, which fits the row distance of 1920.
    const py::ssize_t rowBytes = (columns - 1) * step + sampleBytes;  // numpy has checked that it fits
    stride = rows == 1 ? rowBytes : plane.strides(0);
    // Fails where rows interleave: a column-ordered 1080x1920 byte plane (rows, columns) has
    // samples 1080 bytes apart, so a row spans 1919 * 1080 + 1 bytes while the next one starts
    // after 1.
    return stride >= rowBytes;
}

// Whether the arrays' bounds overlap: quick, and never wrong where they do share.
bool mayShareMemory(const py::array& a, const py::array& b) {
    return numpy().attr("may_share_memory")(a, b).cast<bool>();
}

// Whether the arrays have a byte in common, as interleaved views of one
// buffer (NV12's u and v) do not although their bounds overlap.
bool shareMemory(const py::array& a, const py::array& b) {
    // The exact test can take long on awkward strides, so the bounds are compared first and settle
    // the usual case of separate arrays.
    return mayShareMemory(a, b) && numpy().attr("shares_memory")(a, b).cast<bool>();
}

// In C order, so libraryStrides() can describe it, and with its memory not cleared: the samples
// are there only once the library has written them.
py::array newPlane(const std::array<py::ssize_t, 2>& shape, const py::dtype& dtype) {
    return py::array(dtype, std::vector<py::ssize_t>{shape[0], shape[1]});
}

// The result of libraryStrides() is not looked at: by now takeSources() and takeDestinations()
// have replaced each plane it would refuse. The frame does not own the array, which has to stay in
// its member.
void setPlane(zidizaz_planar_frame& frame, int plane, const py::array& array) {
    std::ptrdiff_t stride = 0;
    std::ptrdiff_t step = 0;
    libraryStrides(array, stride, step);
    // data() is used for destinations too, and the cast drops its const because the frame has one
    // pointer type for both directions. mutable_data() would throw for a read-only source, which
    // is allowed; read-only destinations were refused earlier.
    frame.data[plane] = const_cast<void*>(array.data());
    frame.stride[plane] = stride;
    frame.sample_step[plane] = step;
}

}  // namespace

FramePlanes::FramePlanes(py::handle y, py::handle u, py::handle v, const FrameFormat& format, py::handle out) {
    zidizaz_default_planar_frame(&source_);
    zidizaz_default_planar_frame(&destination_);
    // Every plane and every out array is checked before anything is copied
    // or made: a broadcast array may stand for more samples than the memory
    // holds, and a frame the library refuses must cost nothing.
    takeSources(y, u, v, format);
    takeOut(out);
    copySourcesTheLibraryCannotWalk();
    makeDestinations();
    for (zidizaz_planar_frame* frame : {&source_, &destination_}) {
        frame->width = width_;
        frame->height = height_;
        frame->chroma = format.chroma;
        frame->bit_depth = format.bitDepth;
        frame->range = format.range;
    }
    for (int plane = 0; plane < planeCount_; ++plane) {
        setPlane(source_, plane, sources_[plane]);
        setPlane(destination_, plane, destinations_[plane]);
    }
}

void FramePlanes::takeSources(py::handle y, py::handle u, py::handle v, const FrameFormat& format) {
    const bool mono = format.chroma == ZIDIZAZ_CHROMA_MONO;
    planeCount_ = mono ? 1 : 3;
    if (mono && (!u.is_none() || !v.is_none())) {
        throw py::value_error("chroma \"mono\" takes the y plane alone; u and v must be None");
    }
    if (!mono && (u.is_none() || v.is_none())) {
        throw py::value_error(std::string("chroma \"") + chromaName(format.chroma) +
                              "\" takes three planes, y, u and v; for luma alone, chroma=\"mono\"");
    }
    // The bit depth says which dtype the planes must have, so it is checked
    // before them, in the library's words.
    if (!bitDepthKnown(format.bitDepth)) {
        throw py::value_error("bit_depth " + std::to_string(format.bitDepth) + " is outside " +
                              std::to_string(ZIDIZAZ_MIN_BIT_DEPTH) + " to " + std::to_string(ZIDIZAZ_MAX_BIT_DEPTH));
    }
    const py::handle given[] = {y, u, v};
    for (int plane = 0; plane < planeCount_; ++plane) {
        const std::string name = kSourceNames[plane];
        // Anything numpy sees as an array without a copy (an array, a
        // memoryview, a broadcast view however large); a list becomes an
        // array of int64 and is refused below.
        py::array array = numpy().attr("asarray")(given[plane]);
        if (!py::isinstance<py::array>(given[plane]) && !dtypeFits(array, format.bitDepth)) {
            throw py::type_error(name + " must be a 2-D numpy array of " + sampleType(format.bitDepth) + ", not " +
                                 typeName(given[plane]));
        }
        checkDtype(name, array, format.bitDepth);
        checkTwoDimensions(name, array);
        if (plane > 0 && !array.dtype().equal(sources_[0].dtype())) {
            throw py::type_error(name + ": dtype " + objectText(array.dtype()) + " differs from y's " +
                                 objectText(sources_[0].dtype()));
        }
        sources_[plane] = array;
    }

    const py::ssize_t height = sources_[0].shape(0);
    const py::ssize_t width = sources_[0].shape(1);
    // Refused here, where it costs nothing, rather than by the library after
    // a broadcast plane has been copied and the result's planes made.
    if (width > ZIDIZAZ_MAX_FRAME_SIDE || height > ZIDIZAZ_MAX_FRAME_SIDE) {
        throw py::value_error("y has shape " + shapeText(height, width) + ": size " + std::to_string(width) + "x" +
                              std::to_string(height) + " is beyond " + std::to_string(ZIDIZAZ_MAX_FRAME_SIDE) +
                              " pixels a side");
    }
    width_ = static_cast<std::int32_t>(width);
    height_ = static_cast<std::int32_t>(height);
    for (int plane = 1; plane < planeCount_; ++plane) {
        const auto shape = planeShape(format.chroma, plane, width, height);
        const py::array& array = sources_[plane];
        if (array.shape(0) != shape[0] || array.shape(1) != shape[1]) {
            throw py::value_error(std::string(kSourceNames[plane]) + " has shape " + shapeText(array) + "; " +
                                  layoutName(format.chroma) + " chroma of a " + std::to_string(width) + "x" +
                                  std::to_string(height) + " frame (y " + shapeText(height, width) +
                                  ") has shape " + shapeText(shape[0], shape[1]));
        }
    }
}

void FramePlanes::copySourcesTheLibraryCannotWalk() {
    for (int plane = 0; plane < planeCount_; ++plane) {
        std::ptrdiff_t stride = 0;
        std::ptrdiff_t step = 0;
        if (!libraryStrides(sources_[plane], stride, step)) {
            sources_[plane] = numpy().attr("ascontiguousarray")(sources_[plane]);
        }
    }
}

void FramePlanes::takeOut(py::handle out) {
    if (out.is_none()) return;
    const py::dtype dtype = sources_[0].dtype();
    const bool array = py::isinstance<py::array>(out);
    const bool sequence = py::isinstance<py::tuple>(out) || py::isinstance<py::list>(out);
    if (planeCount_ == 1 ? !(array || (sequence && py::len(out) == 1)) : !(sequence && py::len(out) == 3)) {
        throw py::type_error(std::string("out must be ") +
                             (planeCount_ == 1 ? "a numpy array (the y plane)" : "a tuple of 3 numpy arrays (y, u, v)") +
                             ", not " + (sequence ? "a " + typeName(out) + " of " + std::to_string(py::len(out))
                                                  : typeName(out)));
    }
    for (int plane = 0; plane < planeCount_; ++plane) {
        const py::object given = array ? py::reinterpret_borrow<py::object>(out) : py::object(out[py::int_(plane)]);
        const std::string name = array ? std::string("out") : "out[" + std::to_string(plane) + "]";
        // out must be the caller's own memory, so no conversion here.
        if (!py::isinstance<py::array>(given)) {
            throw py::type_error(name + " must be a numpy array, not " + typeName(given));
        }
        py::array target = py::reinterpret_borrow<py::array>(given);
        const py::array& source = sources_[plane];
        if (!target.dtype().equal(dtype)) {
            throw py::type_error(name + ": dtype " + objectText(target.dtype()) + " differs from the planes' " +
                                 objectText(dtype));
        }
        if (target.ndim() != 2 || target.shape(0) != source.shape(0) || target.shape(1) != source.shape(1)) {
            throw py::value_error(name + " has shape " + shapeText(target) + "; " + kSourceNames[plane] +
                                  " has shape " + shapeText(source) + " and the filter keeps it");
        }
        if (!target.writeable()) throw py::value_error(name + " is read-only");
        for (int earlier = 0; earlier < plane; ++earlier) {
            if (shareMemory(target, py::reinterpret_borrow<py::array>(results_[earlier]))) {
                throw py::value_error("out[" + std::to_string(earlier) + "] and " + name + " share memory");
            }
        }
        results_[plane] = target;
    }
}

void FramePlanes::makeDestinations() {
    const py::dtype dtype = sources_[0].dtype();
    for (int plane = 0; plane < planeCount_; ++plane) {
        const py::array& source = sources_[plane];
        const std::array<py::ssize_t, 2> shape{source.shape(0), source.shape(1)};
        if (!results_[plane]) {
            destinations_[plane] = newPlane(shape, dtype);
            results_[plane] = destinations_[plane];
            continue;
        }
        // out's own array where the library can write it, else a stand-in
        // that finish() copies into it: for a layout the library cannot walk,
        // and for an array that may share memory with a source (filtering in
        // place).
        py::array target = py::reinterpret_borrow<py::array>(results_[plane]);
        std::ptrdiff_t stride = 0;
        std::ptrdiff_t step = 0;
        bool standIn = !libraryStrides(target, stride, step);
        for (int s = 0; s < planeCount_ && !standIn; ++s) standIn = mayShareMemory(target, sources_[s]);
        copyToResult_[plane] = standIn;
        destinations_[plane] = standIn ? newPlane(shape, dtype) : target;
    }
}

py::object FramePlanes::finish() {
    for (int plane = 0; plane < planeCount_; ++plane) {
        if (copyToResult_[plane]) numpy().attr("copyto")(results_[plane], destinations_[plane]);
    }
    if (planeCount_ == 1) return results_[0];
    return py::make_tuple(results_[0], results_[1], results_[2]);
}

}  // namespace zidizaz::python
