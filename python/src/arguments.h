// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The module's keyword arguments read from Python objects, with messages
// that name the argument: a wrong type raises TypeError, a value the module
// cannot hand to the library (a layout name it does not know, an integer
// beyond 32 bits) ValueError. Ranges are the library's to check.

#include <pybind11/pybind11.h>

#include <cstdint>

#include "zidizaz/zidizaz.h"

namespace zidizaz::python {

namespace py = pybind11;

// Any Python integer (or numpy integer) that fits in 32 bits.
std::int32_t int32Argument(const char* name, py::handle value);

// True or False (a numpy bool or the integers 0 and 1 too).
bool boolArgument(const char* name, py::handle value);

// "420", "422", "411", "444" or "mono".
zidizaz_chroma chromaArgument(py::handle value);

// "limited" or "full".
zidizaz_range rangeArgument(py::handle value);

// A name zidizaz_isa_name gives ("best", "reference", "sse2", ...).
zidizaz_isa isaArgument(py::handle value);

// The settings of one call, starting from the library's defaults.
zidizaz_settings settingsArguments(py::handle strength, py::handle threshold, py::handle mode, py::handle highBand);

}  // namespace zidizaz::python
