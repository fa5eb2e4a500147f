// SPDX-License-Identifier: BSD-2-Clause
// zidizaz._zidizaz, the compiled half of the zidizaz package: the filter on
// numpy planes over the library's public C interface. Arguments arrive as
// plain objects and are read by arguments.h, so that a wrong one gets a
// message naming it rather than pybind11's list of overloads; for the same
// reason the signatures are written into the docstrings (docstrings.h) by
// hand, and typed in _zidizaz.pyi.

#include <pybind11/pybind11.h>

#include <algorithm>
#include <memory>
#include <string>

#include "arguments.h"
#include "docstrings.h"
#include "filter.h"
#include "frame_planes.h"
#include "library_error.h"
#include "zidizaz/zidizaz.h"

namespace py = pybind11;
using namespace zidizaz::python;

namespace {

// Reads plain Python objects into the library's types, runs the filter and returns arrays. Both
// ways to filter take the same path: the settings, then the frame format and the planes, then
// Filter::filter(), then finish() for the result. They differ in the context: the Filter class
// keeps one between calls, while the module function makes one for its single frame and drops it
// on return. Constants and numeric limits are taken from the library's header, so Python sees the
// values the module was built with.
FrameFormat frameFormat(py::handle chroma, py::handle bitDepth, py::handle range) {
    FrameFormat format;
    format.chroma = chromaArgument(chroma);
    format.bitDepth = int32Argument("bit_depth", bitDepth);
    format.range = rangeArgument(range);
    return format;
}

// Read one statement at a time, in the order of the Python signature, so that of several wrong
// arguments the first is the one reported.
ContextOptions contextOptions(py::handle maxWidth, py::handle maxHeight, py::handle threads, py::handle isa) {
    ContextOptions options;
    options.maxWidth = int32Argument("max_width", maxWidth);
    options.maxHeight = int32Argument("max_height", maxHeight);
    options.threads = int32Argument("threads", threads);
    options.isa = isaArgument(isa);
    return options;
}

py::tuple isaNames() {
    py::list names;
    // The library is asked for names from 0 upwards until it returns null, so a level added to it
    // shows up without a change here. This relies on the levels being numbered without gaps.
    for (int value = 0;; ++value) {
        const char* name = zidizaz_isa_name(static_cast<zidizaz_isa>(value));
        if (name == nullptr) break;
        names.append(name);
    }
    // Gathered in a list because the count is not known beforehand, and returned as a tuple so
    // that a caller cannot alter it.
    return py::tuple(names);
}

}  // namespace

PYBIND11_MODULE(_zidizaz, module) {
    // The setting lasts as long as this object, which restores the former one when destroyed. It
    // therefore has to live to the end of the module's set-up, or later functions would get
    // pybind11's own signature line above the handwritten one.
    py::options signatures;
    signatures.disable_function_signatures();
    module.doc() = docstrings::module();
    module.attr("__version__") = zidizaz_version_string();

    module.attr("STRENGTH_MIN") = ZIDIZAZ_STRENGTH_MIN;
    module.attr("STRENGTH_MAX") = ZIDIZAZ_STRENGTH_MAX;
    module.attr("STRENGTH_DEFAULT") = ZIDIZAZ_STRENGTH_DEFAULT;
    module.attr("THRESHOLD_MIN") = ZIDIZAZ_THRESHOLD_MIN;
    module.attr("THRESHOLD_MAX") = ZIDIZAZ_THRESHOLD_MAX;
    module.attr("THRESHOLD_DEFAULT") = ZIDIZAZ_THRESHOLD_DEFAULT;
    module.attr("MODE_MIN") = ZIDIZAZ_MODE_MIN;
    module.attr("MODE_MAX") = ZIDIZAZ_MODE_MAX;
    module.attr("MODE_DEFAULT") = ZIDIZAZ_MODE_DEFAULT;
    module.attr("MAX_THREADS") = ZIDIZAZ_MAX_THREADS;
    module.attr("MAX_FRAME_SIDE") = ZIDIZAZ_MAX_FRAME_SIDE;
    module.attr("DEFAULT_MAX_WIDTH") = ZIDIZAZ_DEFAULT_MAX_WIDTH;
    module.attr("DEFAULT_MAX_HEIGHT") = ZIDIZAZ_DEFAULT_MAX_HEIGHT;
    module.attr("MIN_BIT_DEPTH") = ZIDIZAZ_MIN_BIT_DEPTH;
    module.attr("MAX_BIT_DEPTH") = ZIDIZAZ_MAX_BIT_DEPTH;

    // The name is copied into a std::string, which pybind11 turns into a Python str.
    module.def(
        "best_isa", [] { return std::string(zidizaz_isa_name(zidizaz_best_isa())); }, docstrings::bestIsa());
    module.def("isa_names", &isaNames, docstrings::isaNames());

    py::class_<Filter>(module, "Filter", docstrings::filterClass())
        .def(py::init([](py::handle maxWidth, py::handle maxHeight, py::handle threads, py::handle isa) {
                 // A Filter can be neither copied nor moved, as it holds a mutex and owns its
                 // context, so the factory hands over a pointer. The options are read first: a
                 // wrong argument raises before a context is made.
                 return std::make_unique<Filter>(contextOptions(maxWidth, maxHeight, threads, isa));
             }),
             docstrings::filterInit(), py::arg("max_width") = ZIDIZAZ_DEFAULT_MAX_WIDTH, py::arg("max_height") = ZIDIZAZ_DEFAULT_MAX_HEIGHT,
             py::arg("threads") = 0, py::arg("isa") = "best")
        .def(
            "filter",
            [](Filter& self, py::handle y, py::handle u, py::handle v, py::handle chroma, py::handle bitDepth,
               py::handle range, py::handle strength, py::handle threshold, py::handle mode, py::handle highBand,
               py::handle out) {
                // Settings come before planes, so a wrong one raises before arrays are converted
                // or new result planes allocated.
                const zidizaz_settings settings = settingsArguments(strength, threshold, mode, highBand);
                // Lives on this call's stack and holds references to the arrays, which keeps their
                // memory in place while self.filter() runs without the interpreter lock.
                FramePlanes planes(y, u, v, frameFormat(chroma, bitDepth, range), out);
                self.filter(planes, settings);
                return planes.finish();
            },
            docstrings::filterMethod(), py::arg("y"), py::arg("u") = py::none(), py::arg("v") = py::none(), py::kw_only(),
            py::arg("chroma") = "420", py::arg("bit_depth") = 8, py::arg("range") = "limited",
            py::arg("strength") = ZIDIZAZ_STRENGTH_DEFAULT, py::arg("threshold") = ZIDIZAZ_THRESHOLD_DEFAULT,
            py::arg("mode") = ZIDIZAZ_MODE_DEFAULT, py::arg("high_band") = false, py::arg("out") = py::none())
        .def(
            "reserve",
            [](Filter& self, py::handle width, py::handle height) {
                // Both numbers are read here, while the interpreter lock is held;
                // Filter::reserve() releases it and works on plain integers.
                self.reserve(int32Argument("width", width), int32Argument("height", height));
            },
            docstrings::reserve(), py::arg("width"), py::arg("height"))
        .def("close", &Filter::close, docstrings::close())
        .def_property_readonly("closed", &Filter::closed, "True once close() has been called.")
        .def_property_readonly("isa", &Filter::isa,
                               "The level the Filter's kernels run at (never \"best\"), e.g. \"avx2\".")
        .def_property_readonly("threads", &Filter::threads,
                               "The threads the Filter filters on, the calling one included.")
        .def(
            "__enter__", [](py::object self) { return self; }, "__enter__(self)\n--\n\nReturns the Filter itself.")
        .def(
            "__exit__", [](Filter& self, py::args) { self.close(); }, "__exit__(self, *exc_info)\n--\n\nCloses the Filter.")
        .def("__repr__", [](const Filter& self) {
            // Asked first because isa() and threads() keep their values after close() and would
            // make a closed Filter look usable. closed() takes the Filter's mutex, so it waits for
            // a call in progress.
            if (self.closed()) return std::string("<zidizaz.Filter (closed)>");
            return "<zidizaz.Filter isa='" + self.isa() + "' threads=" + std::to_string(self.threads()) + ">";
        });

    module.def(
        "filter",
        [](py::handle y, py::handle u, py::handle v, py::handle chroma, py::handle bitDepth, py::handle range,
           py::handle strength, py::handle threshold, py::handle mode, py::handle highBand, py::handle out,
           py::handle threads, py::handle isa) {
            const zidizaz_settings settings = settingsArguments(strength, threshold, mode, highBand);
            // Made before the options, since the context is sized from the checked frame. A wrong
            // plane is therefore reported before a wrong threads or isa.
            FramePlanes planes(y, u, v, frameFormat(chroma, bitDepth, range), out);
            // Made for this frame alone; an empty frame still gets a context,
            // so that the library names what is wrong with the frame.
            ContextOptions options;
            // Sized to the frame, so the reserve step inside Filter::filter() asks for no more
            // than the context was made for. A frame 0 wide and 5 high gets a 1x5 context, and the
            // reserve step is skipped.
            options.maxWidth = std::max(planes.width(), 1);
            options.maxHeight = std::max(planes.height(), 1);
            options.threads = int32Argument("threads", threads);
            options.isa = isaArgument(isa);
            // Declared after planes and so destroyed before them: the context is gone before the
            // arrays it worked on are let go. It stays up while finish() builds the result.
            Filter filter(options);
            filter.filter(planes, settings);
            return planes.finish();
        },
        docstrings::filterFunction(), py::arg("y"), py::arg("u") = py::none(), py::arg("v") = py::none(), py::kw_only(),
        py::arg("chroma") = "420", py::arg("bit_depth") = 8, py::arg("range") = "limited",
        py::arg("strength") = ZIDIZAZ_STRENGTH_DEFAULT, py::arg("threshold") = ZIDIZAZ_THRESHOLD_DEFAULT,
        py::arg("mode") = ZIDIZAZ_MODE_DEFAULT, py::arg("high_band") = false, py::arg("out") = py::none(),
        py::arg("threads") = 0, py::arg("isa") = "best");
}
