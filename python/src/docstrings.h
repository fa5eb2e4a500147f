// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The module's docstrings. Each callable's starts with its signature in the
// form Python reads for its own built-ins ("name(self, ...)\n--\n\n"), so
// that inspect.signature() and help() show it; the numbers in them (defaults,
// ranges) are the public header's. Not "$self": pybind11's functions carry a
// __self__ of their own, for which inspect would drop the first argument.

namespace zidizaz::python::docstrings {

const char* module();
const char* filterClass();
const char* filterInit();
const char* filterMethod();
const char* filterFunction();
const char* reserve();
const char* close();
const char* bestIsa();
const char* isaNames();

}  // namespace zidizaz::python::docstrings
