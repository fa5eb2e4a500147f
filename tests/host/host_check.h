// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A minimal check harness for the test host: the host is a 32-bit Windows
// program built with the cross toolchain, where no test framework is at hand.
// A failed check prints where and what, and marks the running test failed.

#include <cstdio>

namespace zidizaz::host {

struct CheckLog {
    int failures = 0;
};

CheckLog& checkLog();

// Prints the failure unless too many have been printed already (a whole
// frame of mismatching pixels must not flood the log).
void reportFailure(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace zidizaz::host

// CHECK(condition, "printf format", ...): the message says what was expected.
#define CHECK(condition, ...)                                                  \
    do {                                                                       \
        if (!(condition)) ::zidizaz::host::reportFailure(__FILE__, __LINE__, __VA_ARGS__); \
    } while (0)
