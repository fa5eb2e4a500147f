// SPDX-License-Identifier: BSD-2-Clause
// The kernel checker's driver: the levels under test, the tests by pass, the
// command line, the seed and the report.
//
//   kernel_checker [--picture REAL.y4m] [--seed N] [--test NAME]...
//
// --test runs only the tests whose names contain NAME; --seed N gives every
// random input another draw (the seed a run used is printed first, so that
// a failure found with one repeats with it).

#include "tests/checker/checker.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include "common/cpu_features.h"
#ifdef ZIDIZAZ_CHECKER_X86
#include "low_band/x86/codec_pass_x86.h"
#endif

namespace zidizaz::checker {
namespace {

std::uint32_t seed = 20251226;
const char* picturePath = nullptr;
// The levels the machine lacks that the running test has already named.
std::set<InstructionSet> namedAsSkipped;
// --level: the one fast level checked (each beside the reference).
std::optional<InstructionSet> onlyLevel;
// The exit status of a run whose level this machine lacks.
constexpr int kSkipped = 77;

}  // namespace

const std::vector<CheckedLevel>& checkedLevels() {
    // The fast levels, lowest first: a new level is one more entry here (its
    // kernels come through engine/kernel_set.h by the level itself). Where a
    // level is not built into the engine (another processor), its entry has
    // no steps and the engine reports it missing, so it is named as skipped.
    static const std::vector<CheckedLevel> levels{
#ifdef ZIDIZAZ_CHECKER_X86
        {InstructionSet::Sse2, codecBlockStepsSse2, [] { return __builtin_cpu_supports("sse2") != 0; }},
        {InstructionSet::Avx2, codecBlockStepsWordsAvx2, [] { return __builtin_cpu_supports("avx2") != 0; },
         codecBlockStepsAvx2, runCodecRowsAvx2},
#else
        {InstructionSet::Sse2, nullptr, nullptr},
        {InstructionSet::Avx2, nullptr, nullptr},
#endif
#if defined(ZIDIZAZ_CHECKER_X86) && defined(__x86_64__)
        {InstructionSet::Avx512, codecBlockStepsWordsAvx512,
         [] {
             return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                    __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vnni");
         },
         codecBlockStepsAvx512, runCodecRowsAvx512},
#elif defined(ZIDIZAZ_CHECKER_X86)
        // 32-bit builds have no AVX-512 kernels, and never detect the level.
        {InstructionSet::Avx512, codecBlockStepsWordsAvx2, [] { return false; }},
#endif
    };
    return levels;
}

void forEachFastLevel(const std::function<void(const CheckedLevel&)>& body) {
    for (const CheckedLevel& level : checkedLevels()) {
        if (onlyLevel && level.level != *onlyLevel) continue;
        if (isSupported(level.level)) {
            body(level);
        } else if (namedAsSkipped.insert(level.level).second) {
            std::printf("    %s: not on this machine, skipped\n", instructionSetName(level.level));
        }
    }
}

void forEachLevel(const std::function<void(InstructionSet)>& body) {
    body(InstructionSet::Reference);
    forEachFastLevel([&](const CheckedLevel& level) { body(level.level); });
}

std::uint32_t runSeed() { return seed; }

std::mt19937 randomFor(const char* what) {
    // FNV-1a of the name, mixed with the seed.
    std::uint32_t hash = 2166136261u;
    for (const char* c = what; *c != '\0'; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    std::seed_seq sequence{seed, hash};
    return std::mt19937(sequence);
}

const char* realPicturePath() { return picturePath; }

std::string describe(const Settings& s) {
    char text[160];
    std::snprintf(text, sizeof text, "strength %ld threshold %ld mode %ld showHighBand %ld",
                  static_cast<long>(s.strength), static_cast<long>(s.threshold), static_cast<long>(s.mode),
                  static_cast<long>(s.showHighBand));
    return text;
}

Settings makeSettings(std::int32_t strength, std::int32_t threshold, std::int32_t mode, std::int32_t showHighBand) {
    Settings s;
    s.strength = strength;
    s.threshold = threshold;
    s.mode = mode;
    s.showHighBand = showHighBand;
    return s;
}

void printElement(const YcPixel& pixel) { std::printf("(%d, %d, %d)", pixel.y, pixel.cb, pixel.cr); }
void printElement(std::int32_t value) { std::printf("%ld", static_cast<long>(value)); }
void printElement(std::uint8_t value) { std::printf("%u", static_cast<unsigned>(value)); }

}  // namespace zidizaz::checker

namespace {

using namespace zidizaz::checker;

struct Test {
    const char* name;
    void (*run)();
};

const Test kTests[] = {
    {"level choice", checkLevelChoice},
    {"codec arithmetic", checkCodecArithmetic},
    {"forward DCT blocks", checkForwardDctBlocks},
    {"quantiser blocks", checkQuantizerBlocks},
    {"inverse DCT blocks", checkInverseDctBlocks},
    {"codec pass", checkCodecPass},
    {"run test arithmetic", checkRunTestArithmetic},
    {"output pass", checkOutputPass},
    {"run test frames", checkRunTestFrames},
    {"output pass into band buffers", checkBandBuffers},
    {"conversion", checkConversion},
    {"conversion into band tiles and back", checkTileConversion},
    {"whole frames", checkFrames},
    {"bands", checkBands},
};

void printUsage() {
    std::printf("usage: kernel_checker [--picture REAL.y4m] [--seed N] [--level sse2|avx2|avx512] [--test NAME]...\n"
                "tests:");
    for (const Test& test : kTests) std::printf(" \"%s\"", test.name);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
#ifdef ZIDIZAZ_CHECKER_X86
    __builtin_cpu_init();
#endif
    std::vector<const char*> only;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--picture") == 0 && hasValue) {
            picturePath = argv[++i];
        } else if (std::strcmp(argv[i], "--seed") == 0 && hasValue) {
            char* end = nullptr;
            const unsigned long value = std::strtoul(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || value > 0xFFFFFFFFul) {
                std::printf("kernel_checker: --seed wants a whole number below 2^32, not '%s'\n", argv[i]);
                return 2;
            }
            seed = static_cast<std::uint32_t>(value);
        } else if (std::strcmp(argv[i], "--level") == 0 && hasValue) {
            const char* name = argv[++i];
            for (const CheckedLevel& level : checkedLevels()) {
                if (std::strcmp(instructionSetName(level.level), name) == 0) onlyLevel = level.level;
            }
            if (!onlyLevel) {
                std::printf("kernel_checker: --level wants a fast level (sse2, avx2, avx512), not '%s'\n", name);
                return 2;
            }
            if (!isSupported(*onlyLevel)) {
                // ctest counts the level as skipped (SKIP_RETURN_CODE), not as passed.
                std::printf("%s: not on this machine, skipped\n", name);
                return kSkipped;
            }
        } else if (std::strcmp(argv[i], "--test") == 0 && hasValue) {
            only.push_back(argv[++i]);
        } else {
            if (std::strcmp(argv[i], "--help") != 0) std::printf("kernel_checker: unknown argument '%s'\n", argv[i]);
            printUsage();
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    std::printf("seed %lu (repeat with --seed %lu); best level here: %s\n", static_cast<unsigned long>(seed),
                static_cast<unsigned long>(seed), instructionSetName(zidizaz::bestInstructionSet()));
    int passed = 0, failed = 0;
    for (const Test& test : kTests) {
        bool chosen = only.empty();
        for (const char* part : only) chosen = chosen || std::strstr(test.name, part) != nullptr;
        if (!chosen) continue;
        std::printf("%s\n", test.name);
        std::fflush(stdout);
        namedAsSkipped.clear();
        const int before = zidizaz::test::failureCount();
        test.run();
        if (zidizaz::test::failureCount() == before) {
            ++passed;
        } else {
            ++failed;
            std::printf("  FAILED: %s (%d failed checks)\n", test.name, zidizaz::test::failureCount() - before);
        }
    }
    if (passed + failed == 0) {
        std::printf("no test matches\n");
        printUsage();
        return 2;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
