// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A failed library call as a Python exception carrying the library's own
// message: bad input (an argument, a frame) as ValueError, no memory as
// MemoryError, and what the caller cannot change (threads the system would
// not start, a fault inside the library) as RuntimeError.

#include <string>

#include "zidizaz/zidizaz.h"

namespace zidizaz::python {

// What a call on this thread left behind: its status and, on failure, the
// library's message, taken at once since the next failing call replaces it.
struct CallResult {
    zidizaz_status status = ZIDIZAZ_OK;
    std::string message;
};

// The result of a call that returned `status` on the calling thread. Needs
// no Python: it is taken while the interpreter lock is released.
CallResult callResult(zidizaz_status status);

// Raises the exception for a failed call; returns for ZIDIZAZ_OK.
void raiseOnFailure(const CallResult& result);

}  // namespace zidizaz::python
