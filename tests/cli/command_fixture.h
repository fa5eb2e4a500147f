// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A scratch directory per test and shorthands to run the command in it.

#include <gtest/gtest.h>

#include <string>

#include "command_runner.h"

namespace zidizaz::cli::testing {

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CommandFixture : public ::testing::Test {
protected:
    CommandResult run(const std::string& command) { return runShell(command, dir_.path()); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    void write(const std::string& name, const std::string& bytes) const { writeFile(file(name), bytes); }
    std::string read(const std::string& name) const { return readFile(file(name)); }

    ScratchDirectory dir_;
};

}  // namespace zidizaz::cli::testing
