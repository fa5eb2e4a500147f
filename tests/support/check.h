#pragma once
// SPDX-License-Identifier: BSD-2-Clause
// The check harness of the test programs that run without a test framework:
// the kernel checker (native, and 32-bit under Wine) and the plug-in's test
// host (a 32-bit Windows program). A failed CHECK prints where and what, and
// counts; the program's driver turns the count into its exit status.

#include <cstdio>

namespace zidizaz::test {

// Failed checks so far in this process.
int failureCount();

// Prints the failure unless many have been printed already (a whole frame
// of mismatching pixels must not flood the log), and counts it.
void reportFailure(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace zidizaz::test

// CHECK(condition, "printf format", ...): the message says what was expected.
#define CHECK(condition, ...)                                                              \
    do {                                                                                   \
        if (!(condition)) ::zidizaz::test::reportFailure(__FILE__, __LINE__, __VA_ARGS__); \
    } while (0)
