// SPDX-License-Identifier: BSD-2-Clause
// zidizaz._zidizaz, the compiled half of the zidizaz package: the filter on
// numpy planes over the library's public C interface. Arguments arrive as
// plain objects and are read by arguments.h, so that a wrong one gets a
// message naming it rather than pybind11's list of overloads; for the same
// reason the signatures are written at the top of the docstrings by hand, in
// the form Python reads for its own built-ins ("name(self, ...)\n--\n\n"),
// so that inspect.signature() and help() show them (their types are in
// _zidizaz.pyi).

#include <pybind11/pybind11.h>

#include <algorithm>
#include <memory>
#include <string>

#include "arguments.h"
#include "filter.h"
#include "frame_planes.h"
#include "library_error.h"
#include "zidizaz/zidizaz.h"

namespace py = pybind11;
using namespace zidizaz::python;

namespace {

#define ZIDIZAZ_TEXT(value) #value
#define ZIDIZAZ_NUMBER(value) ZIDIZAZ_TEXT(value)

// What filter() and Filter.filter() say of their common arguments.
#define PLANE_ARGUMENTS_DOC                                                                                        \
    "y, u, v: the planes, 2-D numpy arrays (rows, columns) of uint8 for 8 bits or of uint16 for 9 to 16\n"        \
    "    bits (the code in the low bits, the machine's byte order). C-ordered arrays and strided views (a\n"      \
    "    crop, a decoder's padded plane) are read where they lie. u and v measure ceil(width / 2) columns\n"       \
    "    in 4:2:0 and 4:2:2 and ceil(height / 2) rows in 4:2:0; for \"mono\" they are None.\n"                      \
    "chroma: \"420\", \"422\", \"444\" or \"mono\".\n"                                                             \
    "bit_depth: " ZIDIZAZ_NUMBER(ZIDIZAZ_MIN_BIT_DEPTH) " to " ZIDIZAZ_NUMBER(ZIDIZAZ_MAX_BIT_DEPTH)            \
    ".\n"                                                                                                          \
    "range: \"limited\" (8-bit luma 16 to 235, chroma 16 to 240, scaled up for more bits) or \"full\".\n"          \
    "strength: how far the mean luma along a smoothing run may drift from the pixel, on the working scale\n"      \
    "    where 4096 spans the luma range (one 8-bit limited-range code is 18.7); the controls offer\n"             \
    "    " ZIDIZAZ_NUMBER(ZIDIZAZ_STRENGTH_MIN) " to " ZIDIZAZ_NUMBER(ZIDIZAZ_STRENGTH_MAX) ", default " ZIDIZAZ_NUMBER( \
        ZIDIZAZ_STRENGTH_DEFAULT) "; any 32-bit integer is taken.\n"                                               \
    "threshold: only pixels whose luma lies closer than this to the frame's low-band picture are smoothed;\n"      \
    "    " ZIDIZAZ_NUMBER(ZIDIZAZ_THRESHOLD_MIN) " to " ZIDIZAZ_NUMBER(ZIDIZAZ_THRESHOLD_MAX) ", default " ZIDIZAZ_NUMBER( \
        ZIDIZAZ_THRESHOLD_DEFAULT) "; 0 or less gives the frame back unchanged.\n"                                 \
    "mode: " ZIDIZAZ_NUMBER(ZIDIZAZ_MODE_MIN) " all eight directions, 1 only the diagonals, " ZIDIZAZ_NUMBER(      \
        ZIDIZAZ_MODE_MAX) " only rows and columns.\n"                                                              \
    "high_band: True gives the high band (the frame minus its low-band picture, times ten) instead.\n"            \
    "out: where to write the result instead of new arrays: for \"mono\" an array like y, otherwise a\n"           \
    "    tuple (y, u, v) of arrays like the planes; out may be the planes themselves.\n"                           \
    "\n"                                                                                                           \
    "Returns the filtered y plane for \"mono\", otherwise a tuple (y, u, v); with out, out's arrays.\n"             \
    "The bytes are those of the zidizaz command for the same frame and settings, at every level and\n"            \
    "thread count.\n"                                                                                              \
    "\n"                                                                                                           \
    "Raises TypeError for an argument of the wrong type and planes of the wrong dtype, ValueError for\n"           \
    "shapes that do not fit the layout, a 3-D array and values the library refuses (its message says\n"            \
    "which), MemoryError when the memory for a larger frame cannot be had.\n"

const char* const kModuleDoc =
    "The zidizaz deblocking filter on numpy planes.\n"
    "\n"
    "Every 16x16 macroblock of a frame makes a DCT round trip that keeps only the lowest frequencies; a\n"
    "pixel whose luma lies close to that low-band picture is replaced by an eight-direction, adaptive-\n"
    "length, weighted average. Results are exact: the same bytes as the zidizaz command, on every\n"
    "machine, at every instruction-set level and for any number of threads.\n"
    "\n"
    "    import zidizaz\n"
    "    with zidizaz.Filter(max_width=1920, max_height=1080) as f:\n"
    "        for y, u, v in frames:                       # uint8 planes of 4:2:0 frames\n"
    "            y, u, v = f.filter(y, u, v, strength=80, threshold=60)\n"
    "\n"
    "zidizaz.filter() does the same for a few frames without keeping a Filter.";

const char* const kFilterClassDoc =
    "Filter(max_width=" ZIDIZAZ_NUMBER(ZIDIZAZ_DEFAULT_MAX_WIDTH) ", max_height=" ZIDIZAZ_NUMBER(
        ZIDIZAZ_DEFAULT_MAX_HEIGHT) ", threads=0, isa=\"best\")\n"
    "--\n"
    "\n"
    "One library context, reused for every frame: it holds the work memory for frames up to\n"
    "max_width x max_height (a larger frame grows it, once) and the threads, so nothing is\n"
    "allocated per frame. threads=0 filters on all cores, 1 on the calling thread alone (up to\n"
    "MAX_THREADS); isa is one of isa_names(), \"best\" the fastest this machine runs. Neither\n"
    "changes the result.\n"
    "\n"
    "The interpreter lock is released while a frame is filtered, so other Python threads run\n"
    "beside it; calls on one Filter from several threads take their turns. Use it as a context\n"
    "manager, or call close(), to give its memory and threads back at once.\n"
    "\n"
    "Raises ValueError for options the library refuses, RuntimeError when the system does not\n"
    "start the threads.";

const char* const kFilterInitDoc =
    "__init__(self, max_width=" ZIDIZAZ_NUMBER(ZIDIZAZ_DEFAULT_MAX_WIDTH) ", max_height=" ZIDIZAZ_NUMBER(
        ZIDIZAZ_DEFAULT_MAX_HEIGHT) ", threads=0, isa=\"best\")\n"
    "--\n"
    "\n"
    "Makes the Filter: see help(zidizaz.Filter).";

const char* const kFilterMethodDoc =
    "filter(self, y, u=None, v=None, *, chroma=\"420\", bit_depth=8, range=\"limited\", strength=" ZIDIZAZ_NUMBER(
        ZIDIZAZ_STRENGTH_DEFAULT) ", threshold=" ZIDIZAZ_NUMBER(ZIDIZAZ_THRESHOLD_DEFAULT) ", mode=" ZIDIZAZ_NUMBER(ZIDIZAZ_MODE_DEFAULT) ", high_band=False, out=None)\n"
    "--\n"
    "\n"
    "Filters one frame.\n"
    "\n" PLANE_ARGUMENTS_DOC "ValueError too once the Filter is closed.";

const char* const kFilterFunctionDoc =
    "filter(y, u=None, v=None, *, chroma=\"420\", bit_depth=8, range=\"limited\", strength=" ZIDIZAZ_NUMBER(
        ZIDIZAZ_STRENGTH_DEFAULT) ", threshold=" ZIDIZAZ_NUMBER(ZIDIZAZ_THRESHOLD_DEFAULT) ", mode=" ZIDIZAZ_NUMBER(ZIDIZAZ_MODE_DEFAULT) ", high_band=False, out=None, threads=0, isa=\"best\")\n"
    "--\n"
    "\n"
    "Filters one frame with a context made for it and given back at once: for scripts that filter\n"
    "a few frames. For a stream, keep a Filter, which reuses its memory and threads.\n"
    "\n" PLANE_ARGUMENTS_DOC "threads, isa: as for Filter.";

FrameFormat frameFormat(py::handle chroma, py::handle bitDepth, py::handle range) {
    FrameFormat format;
    format.chroma = chromaArgument(chroma);
    format.bitDepth = int32Argument("bit_depth", bitDepth);
    format.range = rangeArgument(range);
    return format;
}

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
    for (int value = 0;; ++value) {
        const char* name = zidizaz_isa_name(static_cast<zidizaz_isa>(value));
        if (name == nullptr) break;
        names.append(name);
    }
    return py::tuple(names);
}

}  // namespace

PYBIND11_MODULE(_zidizaz, module) {
    py::options signatures;
    signatures.disable_function_signatures();
    module.doc() = kModuleDoc;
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

    module.def(
        "best_isa", [] { return std::string(zidizaz_isa_name(zidizaz_best_isa())); },
        "best_isa()\n--\n\nThe instruction-set level isa=\"best\" runs at on this machine, e.g. \"avx2\".");
    module.def("isa_names", &isaNames,
               "isa_names()\n--\n\nThe names isa takes, \"best\" first, then every level from \"reference\" (the plain\n"
               "code that describes the algorithm) up. A level the machine lacks runs as the best one it has\n"
               "below it; every level gives the same bytes.");

    py::class_<Filter>(module, "Filter", kFilterClassDoc)
        .def(py::init([](py::handle maxWidth, py::handle maxHeight, py::handle threads, py::handle isa) {
                 return std::make_unique<Filter>(contextOptions(maxWidth, maxHeight, threads, isa));
             }),
             kFilterInitDoc, py::arg("max_width") = ZIDIZAZ_DEFAULT_MAX_WIDTH, py::arg("max_height") = ZIDIZAZ_DEFAULT_MAX_HEIGHT,
             py::arg("threads") = 0, py::arg("isa") = "best")
        .def(
            "filter",
            [](Filter& self, py::handle y, py::handle u, py::handle v, py::handle chroma, py::handle bitDepth,
               py::handle range, py::handle strength, py::handle threshold, py::handle mode, py::handle highBand,
               py::handle out) {
                const zidizaz_settings settings = settingsArguments(strength, threshold, mode, highBand);
                FramePlanes planes(y, u, v, frameFormat(chroma, bitDepth, range), out);
                self.filter(planes, settings);
                return planes.finish();
            },
            kFilterMethodDoc, py::arg("y"), py::arg("u") = py::none(), py::arg("v") = py::none(), py::kw_only(),
            py::arg("chroma") = "420", py::arg("bit_depth") = 8, py::arg("range") = "limited",
            py::arg("strength") = ZIDIZAZ_STRENGTH_DEFAULT, py::arg("threshold") = ZIDIZAZ_THRESHOLD_DEFAULT,
            py::arg("mode") = ZIDIZAZ_MODE_DEFAULT, py::arg("high_band") = false, py::arg("out") = py::none())
        .def(
            "reserve",
            [](Filter& self, py::handle width, py::handle height) {
                self.reserve(int32Argument("width", width), int32Argument("height", height));
            },
            "reserve(self, width, height)\n--\n\nGrows the Filter's memory to hold width x height frames now rather\n"
            "than at the first such frame (it never shrinks).",
            py::arg("width"), py::arg("height"))
        .def("close", &Filter::close,
             "close(self)\n--\n\nGives the Filter's memory and threads back; later calls raise ValueError. Closing\n"
             "twice does nothing.")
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
            if (self.closed()) return std::string("<zidizaz.Filter (closed)>");
            return "<zidizaz.Filter isa='" + self.isa() + "' threads=" + std::to_string(self.threads()) + ">";
        });

    module.def(
        "filter",
        [](py::handle y, py::handle u, py::handle v, py::handle chroma, py::handle bitDepth, py::handle range,
           py::handle strength, py::handle threshold, py::handle mode, py::handle highBand, py::handle out,
           py::handle threads, py::handle isa) {
            const zidizaz_settings settings = settingsArguments(strength, threshold, mode, highBand);
            FramePlanes planes(y, u, v, frameFormat(chroma, bitDepth, range), out);
            // Made for this frame alone; an empty frame still gets a context,
            // so that the library names what is wrong with the frame.
            ContextOptions options;
            options.maxWidth = std::max(planes.width(), 1);
            options.maxHeight = std::max(planes.height(), 1);
            options.threads = int32Argument("threads", threads);
            options.isa = isaArgument(isa);
            Filter filter(options);
            filter.filter(planes, settings);
            return planes.finish();
        },
        kFilterFunctionDoc, py::arg("y"), py::arg("u") = py::none(), py::arg("v") = py::none(), py::kw_only(),
        py::arg("chroma") = "420", py::arg("bit_depth") = 8, py::arg("range") = "limited",
        py::arg("strength") = ZIDIZAZ_STRENGTH_DEFAULT, py::arg("threshold") = ZIDIZAZ_THRESHOLD_DEFAULT,
        py::arg("mode") = ZIDIZAZ_MODE_DEFAULT, py::arg("high_band") = false, py::arg("out") = py::none(),
        py::arg("threads") = 0, py::arg("isa") = "best");
}
