// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The instruction-set levels a test runs at: every level of the engine that
// this machine has, the reference first. A level it lacks is never passed
// in silence: each call names it on a line of its own.

#include <cstdio>
#include <vector>

#include "common/cpu_features.h"
#include "common/instruction_set.h"

namespace zidizaz::test {

inline std::vector<InstructionSet> levelsOnThisMachine() {
    std::vector<InstructionSet> levels;
    for (InstructionSet level : kConcreteInstructionSets) {
        if (isSupported(level))
            levels.push_back(level);
        else
            std::printf("%s: not on this machine, skipped\n", instructionSetName(level));
    }
    return levels;
}

}  // namespace zidizaz::test
