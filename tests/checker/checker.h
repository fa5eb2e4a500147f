// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The kernel checker: every fast level the machine has against the
// reference, pass by pass, one file of tests a pass (codec.cpp,
// deblock.cpp, conversion.cpp, frames.cpp, levels.cpp), with the driver in
// checker.cpp. What the tests share:
//  - checkedLevels (checker.cpp), the one list a new level is added to;
//  - forEachFastLevel, which runs a test's body at every level of the list
//    that the machine has and says in one line which levels it lacks;
//  - randomFor, the seeded random numbers (--seed N repeats a run);
//  - CHECK_SAME, the one comparison: it names the function, the level, the
//    input and its size, and where the first difference lies.
// It has no test framework, so the same program runs natively and, built
// for 32-bit Windows, under Wine against the plug-in's engine.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "low_band/codec_pass.h"
#include "common/instruction_set.h"
#include "common/settings.h"
#include "common/yc_pixel.h"
#include "engine/kernel_set.h"
#include "tests/support/check.h"

namespace zidizaz::checker {

// A fast level and what the checker calls of it beyond the kernel table
// (engine/kernel_set.h), which it reaches through the level itself.
struct CheckedLevel {
    InstructionSet level;
    CodecBlockSteps (*codecBlockSteps)();
    // The compiler's own test of the processor, against which the engine's
    // detection (common/cpu_features) is held.
    bool (*processorHas)();
    // The level's codec pass in 32-bit lanes, which the benchmark keeps
    // beside the one with 16-bit operands that the level runs; none where
    // the level has only one form.
    CodecBlockSteps (*wideCodecBlockSteps)() = nullptr;
    CodecRowsKernel wideCodecRows = nullptr;
};

// Calls `body` for every level of checkedLevels() this machine runs, and
// prints "avx512: not on this machine, skipped" for each one it lacks.
void forEachFastLevel(const std::function<void(const CheckedLevel&)>& body);

// The same, with the reference as the first level (for tests that hold
// every level, the reference included, to something else).
void forEachLevel(const std::function<void(InstructionSet)>& body);

// The fast levels the checker knows, whether or not the machine has them:
// the one list a new level is added to (checker.cpp).
const std::vector<CheckedLevel>& checkedLevels();

// Random numbers for one part of a test: the run's seed mixed with `what`,
// so that each part sees the same numbers whatever ran before it.
std::mt19937 randomFor(const char* what);
std::uint32_t runSeed();

// The bundled real picture, from the command line (--picture).
const char* realPicturePath();

// "strength 50 threshold 50 mode 0 showHighBand 0".
std::string describe(const Settings& settings);
Settings makeSettings(std::int32_t strength, std::int32_t threshold, std::int32_t mode = 0,
                      std::int32_t showHighBand = 0);

// What a comparison is about: the function and level that ran, and on what.
struct Subject {
    const char* function;  // "output pass", "inverse DCT", ...
    InstructionSet level;
    std::string input;  // the picture and settings, or the crafted block
};

void printElement(const YcPixel& pixel);
void printElement(std::int32_t value);
void printElement(std::uint8_t value);

// The one comparison: `fast` against `reference`, `height` rows of `width`
// elements `stride` apart, named `buffer` ("destination", "reconFrame").
// A difference is one failure that names the subject, the size, the first
// differing element with both values, and how many differ.
template <class T>
bool checkSame(const char* file, int line, const Subject& subject, const char* buffer, const T* reference,
               const T* fast, std::int32_t width, std::int32_t height, std::int32_t stride) {
    long differing = 0, firstX = -1, firstY = -1;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + x;
            if (reference[i] == fast[i]) continue;
            if (differing++ == 0) firstX = x, firstY = y;
        }
    if (differing == 0) return true;
    const std::size_t first = static_cast<std::size_t>(firstY) * static_cast<std::size_t>(stride) + firstX;
    const char* name = instructionSetName(subject.level);
    test::reportFailure(file, line, "%s, %s, %s, %dx%d (stride %d): %s differs first at (%ld, %ld); %ld of %ld differ",
                        subject.function, name, subject.input.c_str(), width, height, stride, buffer, firstX, firstY,
                        differing, static_cast<long>(width) * height);
    if (test::failureCount() <= 20) {
        std::printf("    reference ");
        printElement(reference[first]);
        std::printf(", %s ", name);
        printElement(fast[first]);
        std::printf("\n");
    }
    return false;
}

// Whole buffers of `count` elements.
template <class T>
bool checkSame(const char* file, int line, const Subject& subject, const char* buffer, const T* reference,
               const T* fast, std::int32_t count) {
    return checkSame(file, line, subject, buffer, reference, fast, count, 1, count);
}

}  // namespace zidizaz::checker

#define CHECK_SAME(...) ::zidizaz::checker::checkSame(__FILE__, __LINE__, __VA_ARGS__)

namespace zidizaz::checker {

// The tests, by file.
void checkLevelChoice();      // levels.cpp
void checkCodecArithmetic();  // codec.cpp
void checkForwardDctBlocks();
void checkQuantizerBlocks();
void checkInverseDctBlocks();
void checkCodecPass();
void checkRunTestArithmetic();  // deblock.cpp
void checkOutputPass();
void checkRunTestFrames();
void checkBandBuffers();
void checkConversion();  // conversion.cpp
void checkTileConversion();  // tiles.cpp
void checkFrames();      // frames.cpp
void checkBands();

}  // namespace zidizaz::checker
