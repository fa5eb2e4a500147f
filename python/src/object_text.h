// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Python objects as messages name them.

#include <pybind11/pybind11.h>

#include <string>

namespace zidizaz::python {

namespace py = pybind11;

// The name of a value's type: "list", "NoneType".
inline std::string typeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

// str(value): a dtype as numpy prints it ("uint16", ">u2").
inline std::string objectText(py::handle value) {
    const py::object text = py::reinterpret_steal<py::object>(PyObject_Str(value.ptr()));
    if (!text) throw py::error_already_set();
    return text.cast<std::string>();
}

}  // namespace zidizaz::python
