// SPDX-License-Identifier: BSD-2-Clause
#include "arguments.h"

#include <climits>
#include <string>

#include "library_error.h"
#include "object_text.h"

namespace zidizaz::python {
namespace {

// Turns the Python objects passed as keyword arguments into the library's C types, checking the
// type first (TypeError) and the value second (ValueError). The chroma, range and isa readers
// share stringArgument, while settingsArguments builds its struct through int32Argument and
// boolArgument. Value errors on text and on oversized integers quote the value by its Python repr.
// Everything here calls into Python, so the caller must hold the interpreter lock.
std::string text(py::handle value) { return py::repr(value); }

// The text of a str argument; TypeError for anything else.
std::string stringArgument(const char* name, py::handle value) {
    if (!py::isinstance<py::str>(value)) {
        throw py::type_error(std::string(name) + " must be a str, not " + typeName(value));
    }
    return value.cast<std::string>();
}

}  // namespace

std::int32_t int32Argument(const char* name, py::handle value) {
    // Floats are refused rather than truncated; numpy integers pass through
    // __index__ like Python's own.
    if (PyFloat_Check(value.ptr()) || !PyIndex_Check(value.ptr())) {
        throw py::type_error(std::string(name) + " must be an integer, not " + typeName(value));
    }
    // PyNumber_Index returns a new reference, which the steal hands to `index` so that every throw
    // below releases it. Null means __index__ itself raised, and that exception is passed on.
    const py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!index) throw py::error_already_set();
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    // -1 is both a valid number and the error mark, so only a pending exception tells them apart.
    // Overflow returns -1 too, but sets no exception.
    if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
    // 2**70 is caught by `overflow`; 2147483648 fits a long long and is caught by the comparison.
    if (overflow != 0 || number < INT32_MIN || number > INT32_MAX) {
        throw py::value_error(std::string(name) + " " + text(index) + " does not fit in 32 bits (-2147483648 to 2147483647)");
    }
    return static_cast<std::int32_t>(number);
}

bool boolArgument(const char* name, py::handle value) {
    if (PyBool_Check(value.ptr())) return value.ptr() == Py_True;
    // Python's own bools have returned already, so plain True and False never cost the numpy
    // import.
    if (py::isinstance(value, py::module_::import("numpy").attr("bool_"))) {
        const int truth = PyObject_IsTrue(value.ptr());
        if (truth < 0) throw py::error_already_set();
        return truth == 1;
    }
    // 1 passes and 2 raises ValueError; 1.0 has no __index__ and falls to the TypeError below.
    if (PyIndex_Check(value.ptr())) {
        const std::int32_t number = int32Argument(name, value);
        if (number == 0 || number == 1) return number == 1;
        throw py::value_error(std::string(name) + " " + std::to_string(number) + " is neither True nor False");
    }
    throw py::type_error(std::string(name) + " must be True or False, not " + typeName(value));
}

// Names match exactly: "Mono" raises ValueError, the integer 420 TypeError.
zidizaz_chroma chromaArgument(py::handle value) {
    const std::string name = stringArgument("chroma", value);
    if (name == "420") return ZIDIZAZ_CHROMA_420;
    if (name == "422") return ZIDIZAZ_CHROMA_422;
    if (name == "411") return ZIDIZAZ_CHROMA_411;
    if (name == "444") return ZIDIZAZ_CHROMA_444;
    if (name == "mono") return ZIDIZAZ_CHROMA_MONO;
    throw py::value_error("chroma " + text(value) + " is no layout; use \"420\", \"422\", \"411\", \"444\" or \"mono\"");
}

zidizaz_range rangeArgument(py::handle value) {
    const std::string name = stringArgument("range", value);
    if (name == "limited") return ZIDIZAZ_RANGE_LIMITED;
    if (name == "full") return ZIDIZAZ_RANGE_FULL;
    throw py::value_error("range " + text(value) + " is no range; use \"limited\" or \"full\"");
}

zidizaz_isa isaArgument(py::handle value) {
    const std::string name = stringArgument("isa", value);
    // c_str() would end at the NUL, so "best\0x" would be read as "best".
    if (name.find('\0') != std::string::npos) throw py::value_error("isa " + text(value) + " holds a NUL character");
    zidizaz_isa isa = ZIDIZAZ_ISA_BEST;
    raiseOnFailure(callResult(zidizaz_isa_from_name(name.c_str(), &isa)));
    return isa;
}

zidizaz_settings settingsArguments(py::handle strength, py::handle threshold, py::handle mode, py::handle highBand) {
    zidizaz_settings settings;
    // Defaults come first, so a field not assigned below keeps the library's value.
    zidizaz_default_settings(&settings);
    settings.strength = int32Argument("strength", strength);
    settings.threshold = int32Argument("threshold", threshold);
    settings.mode = int32Argument("mode", mode);
    // The library shows the high band for exactly 1.
    settings.show_high_band = boolArgument("high_band", highBand) ? 1 : 0;
    return settings;
}

}  // namespace zidizaz::python
