// SPDX-License-Identifier: BSD-2-Clause
#include "tests/host/host_check.h"

#include <cstdarg>

namespace zidizaz::host {

// Keeps one failure count for the whole program, created on first use, and prints the first 20
// failures with place and message; later ones are only counted.
CheckLog& checkLog() {
    static CheckLog log;
    return log;
}

void reportFailure(const char* file, int line, const char* format, ...) {
    constexpr int kPrintedFailures = 20;
    if (checkLog().failures++ >= kPrintedFailures) return;
    std::printf("  FAILED %s:%d: ", file, line);
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::printf("\n");
}

}  // namespace zidizaz::host
