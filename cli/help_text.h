// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// What `zidizaz --help` says: the option table's lines, grouped and wrapped,
// between the prose on what the command does, what it keeps of a film, its
// memory and its exit status.

#include <string>

namespace zidizaz::cli {

std::string helpText();

}  // namespace zidizaz::cli
