// SPDX-License-Identifier: BSD-2-Clause
#include "library_error.h"

#include <pybind11/pybind11.h>

#include <stdexcept>

namespace zidizaz::python {

namespace py = pybind11;

CallResult callResult(zidizaz_status status) {
    CallResult result;
    result.status = status;
    if (status != ZIDIZAZ_OK) result.message = zidizaz_last_error();
    return result;
}

void raiseOnFailure(const CallResult& result) {
    switch (result.status) {
        case ZIDIZAZ_OK: return;
        case ZIDIZAZ_ERROR_INVALID_ARGUMENT:
        case ZIDIZAZ_ERROR_FRAME_TOO_LARGE:
        case ZIDIZAZ_ERROR_NULL_POINTER: throw py::value_error(result.message);
        case ZIDIZAZ_ERROR_OUT_OF_MEMORY:
            PyErr_SetString(PyExc_MemoryError, result.message.c_str());
            throw py::error_already_set();
        default: break;
    }
    // Threads refused by the system, a struct from another version, a fault
    // inside the library and statuses newer than this module: named as the
    // library names them.
    throw std::runtime_error(std::string(zidizaz_status_name(result.status)) + ": " + result.message);
}

}  // namespace zidizaz::python
