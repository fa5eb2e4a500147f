// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The instruction-set levels a test runs at, one test a level: a level this
// machine lacks is never passed in silence.

#include <ostream>
#include <string>

#include "common/cpu_features.h"
#include "common/instruction_set.h"

namespace zidizaz::test {

// For a test run once a level (INSTANTIATE_TEST_SUITE_P(Levels, Suite,
// testing::ValuesIn(zidizaz::kConcreteInstructionSets), zidizaz::test::levelName)),
// each named after its level; a level this machine lacks is skipped with
// GTEST_SKIP, which ctest counts as skipped, not as passed.
template <typename ParamInfo>
std::string levelName(const ParamInfo& info) {
    return instructionSetName(info.param);
}

}  // namespace zidizaz::test

namespace zidizaz {
// So that a test's name shows the level, not its bytes.
inline void PrintTo(InstructionSet level, std::ostream* out) { *out << instructionSetName(level); }
}  // namespace zidizaz

// The first statement of such a test.
#define ZIDIZAZ_SKIP_LEVEL_THE_MACHINE_LACKS(level)                                                   \
    if (!::zidizaz::isSupported(level)) GTEST_SKIP() << ::zidizaz::instructionSetName(level) << ": not on this machine"

