// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Descriptors 0, 1 and 2 as the command found them. A parent may start it
// with one of them closed (`zidizaz in.y4m >&-`); the first file it opened
// would then take that number, so that the input could pass for standard
// output or, with descriptor 2 closed, error messages could land in the
// output file. At start each closed one is taken by /dev/null, and the
// command remembers which were closed, to say so when they are needed.

namespace zidizaz::cli {

// Call once at start, before anything is opened.
void secureStandardDescriptors();

// Whether descriptor `fd` (0, 1 or 2) was closed when the command started.
bool standardDescriptorWasClosed(int fd);

}  // namespace zidizaz::cli
