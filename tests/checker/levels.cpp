// SPDX-License-Identifier: BSD-2-Clause
// Which level runs: the detection agrees with the compiler's own test of the
// processor, Best is the highest level the machine has, a level the machine
// lacks falls back to the best one below it, the kernel table hands out that
// level's kernels, and every level of the engine is one the checker knows.

#include <cstdint>

#include "common/cpu_features.h"
#include "deblock/output_pass.h"
#include "engine/kernel_set.h"
#include "tests/checker/checker.h"

namespace zidizaz::checker {
namespace {

bool checkerKnows(InstructionSet level) {
    for (const CheckedLevel& checked : checkedLevels())
        if (checked.level == level) return true;
    return false;
}

}  // namespace

void checkLevelChoice() {
    for (InstructionSet level : kConcreteInstructionSets)
        CHECK(level == InstructionSet::Reference || checkerKnows(level),
              "%s is a level of the engine that the checker does not know: add it to checkedLevels() in "
              "tests/checker/checker.cpp",
              instructionSetName(level));

    InstructionSet best = InstructionSet::Reference;
    for (const CheckedLevel& checked : checkedLevels()) {
        const bool detected = isSupported(checked.level);
        const bool compilerSays = checked.processorHas != nullptr && checked.processorHas();
        std::printf("    %s: %s\n", instructionSetName(checked.level), detected ? "yes" : "no");
        CHECK(detected == compilerSays, "%s: detected %s, but the compiler's test of the processor says %s",
              instructionSetName(checked.level), detected ? "yes" : "no", compilerSays ? "yes" : "no");
        // A level the machine lacks resolves to the best one below it.
        CHECK(resolveInstructionSet(checked.level) == (detected ? checked.level : best), "%s resolves to %s",
              instructionSetName(checked.level), instructionSetName(resolveInstructionSet(checked.level)));
        if (!detected) continue;
        best = checked.level;
        const KernelSet& kernels = kernelSetFor(checked.level);
        CHECK(kernels.level == checked.level, "asking for %s gives the kernels of %s",
              instructionSetName(checked.level), instructionSetName(kernels.level));
        CHECK(kernels.outputRows != &runOutputRowsReference, "%s has no output pass of its own",
              instructionSetName(checked.level));
    }
    CHECK(bestInstructionSet() == best, "the best level is %s, not %s", instructionSetName(bestInstructionSet()),
          instructionSetName(best));
    CHECK(resolveInstructionSet(InstructionSet::Best) == best, "Best resolves to %s",
          instructionSetName(resolveInstructionSet(InstructionSet::Best)));
    // filterFrame without a level, as the plug-in and the command call it,
    // asks for Best: these are the very kernels it then calls.
    CHECK(kernelSetFor(InstructionSet::Best).level == best, "Best gives the kernels of %s",
          instructionSetName(kernelSetFor(InstructionSet::Best).level));
    CHECK(resolveInstructionSet(InstructionSet::Reference) == InstructionSet::Reference, "Reference stays Reference");
    CHECK(kernelSetFor(InstructionSet::Reference).outputRows == &runOutputRowsReference,
          "asking for the reference does not give the reference");
}

}  // namespace zidizaz::checker
