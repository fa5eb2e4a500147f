// SPDX-License-Identifier: BSD-2-Clause
#include "tests/support/check.h"

#include <cstdarg>

namespace zidizaz::test {
namespace {

// Keeps one count of failed checks for the process and limits how many are printed.
int failures = 0;

}  // namespace

int failureCount() { return failures; }

void reportFailure(const char* file, int line, const char* format, ...) {
    constexpr int kPrintedFailures = 20;
    // The increment happens on either path, so failure 21 prints the notice and later ones only
    // add to the count.
    if (failures++ >= kPrintedFailures) {
        if (failures == kPrintedFailures + 1) std::printf("  (further failures are counted, not printed)\n");
        return;
    }
    std::printf("  FAILED %s:%d: ", file, line);
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace zidizaz::test
