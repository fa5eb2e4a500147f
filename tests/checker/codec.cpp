// SPDX-License-Identifier: BSD-2-Clause
// The codec pass: each step of a block's round trip on crafted blocks (the
// forward DCT on sample blocks, the quantiser on coefficient blocks at every
// boundary of its levels and shortcuts, the inverse DCT on every zero pattern
// its sparse forms tell apart), then the whole pass over frames, and the
// arithmetic shortcut of the vector quantiser over its whole domain.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "low_band/dct.h"
#include "low_band/dct_multipliers.h"
#include "engine/kernel_set.h"
#include "tests/checker/checker.h"
#include "tests/checker/filtered_frames.h"

namespace zidizaz::checker {
namespace {

constexpr int kBlock = 64;

// Blocks to run a step on, each with a word on what it is.
struct CraftedBlocks {
    std::vector<std::int32_t> values;
    std::vector<std::string> names;

    std::int32_t* add(const std::string& name) {
        names.push_back(name);
        values.resize(values.size() + kBlock, 0);
        return values.data() + values.size() - kBlock;
    }
    std::int32_t count() const { return static_cast<std::int32_t>(names.size()); }
};

// "coefficient 255 at (row 0, column 6)".
std::string positionName(const std::string& what, int position, std::int32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, " %ld at (row %d, column %d)", static_cast<long>(value), position / 8,
                  position % 8);
    return what + text;
}

// Runs `step` of every fast level on the blocks and compares each block
// with the reference step's result.
void checkStep(const char* function, const CraftedBlocks& blocks, CodecBlockStep CodecBlockSteps::*step) {
    std::vector<std::int32_t> reference = blocks.values;
    (codecBlockStepsReference().*step)(reference.data(), blocks.count());
    forEachFastLevel([&](const CheckedLevel& level) {
        CHECK(level.codecBlockSteps != nullptr, "%s: no block steps of the codec pass",
              instructionSetName(level.level));
        if (level.codecBlockSteps == nullptr) return;
        const std::string wideName = std::string(function) + " in 32-bit lanes";
        for (const auto& [steps, name] : {std::pair{level.codecBlockSteps, function},
                                          std::pair{level.wideCodecBlockSteps, wideName.c_str()}}) {
            if (steps == nullptr) continue;
            std::vector<std::int32_t> fast = blocks.values;
            (steps().*step)(fast.data(), blocks.count());
            // Block by block, so that a failure names the crafted block.
            int failedBlocks = 0;
            for (std::int32_t b = 0; b < blocks.count() && failedBlocks < 3; ++b) {
                const std::size_t at = static_cast<std::size_t>(b) * kBlock;
                if (!CHECK_SAME(Subject{name, level.level, "block " + blocks.names[b]}, "block (column, row)",
                                reference.data() + at, fast.data() + at, 8, 8, 8))
                    ++failedBlocks;
            }
        }
    });
}

// The first pass of the inverse transform on one row of coefficients (its
// eight outputs, before the column pass), as low_band/dct.cpp makes it, in 64
// bits: to aim crafted blocks at the largest first-pass values that the fast
// forms with 16-bit operands take and the smallest they leave.
std::array<std::int64_t, 8> inverseFirstPass(const std::int32_t y[8]) {
    auto c = [](std::uint32_t multiplier) { return static_cast<std::int64_t>(multiplier); };
    const std::int64_t m = (y[2] + y[6]) * c(kFix0_541196100);
    const std::int64_t c2 = m - y[6] * c(kFix1_847759065), c3 = m + y[2] * c(kFix0_765366865);
    const std::int64_t c0 = std::int64_t{y[0] + y[4]} << kDctMultiplierBits;
    const std::int64_t c1 = std::int64_t{y[0] - y[4]} << kDctMultiplierBits;
    const std::int64_t f[4] = {c0 + c3, c1 + c2, c1 - c2, c0 - c3};
    const std::int64_t z1 = y[7] + y[1], z2 = y[5] + y[3], z3 = y[7] + y[3], z4 = y[5] + y[1];
    const std::int64_t z5 = (z3 + z4) * c(kFix1_175875602);
    const std::int64_t g[4] = {
        y[7] * c(kFix0_298631336) - z1 * c(kFix0_899976223) - z3 * c(kFix1_961570560) + z5,
        y[5] * c(kFix2_053119869) - z2 * c(kFix2_562915447) - z4 * c(kFix0_390180644) + z5,
        y[3] * c(kFix3_072711026) - z2 * c(kFix2_562915447) - z3 * c(kFix1_961570560) + z5,
        y[1] * c(kFix1_501321110) - z1 * c(kFix0_899976223) - z4 * c(kFix0_390180644) + z5};
    const std::int64_t q[8] = {f[0] + g[3], f[1] + g[2], f[2] + g[1], f[3] + g[0],
                               f[3] - g[0], f[2] - g[1], f[1] - g[2], f[0] - g[3]};
    std::array<std::int64_t, 8> out{};
    for (int k = 0; k < 8; ++k) out[k] = q[k] >> 9;
    return out;
}

void addRandomBlocks(CraftedBlocks& blocks, const char* what, int count, std::int32_t low, std::int32_t high) {
    std::mt19937 random = randomFor(what);
    std::uniform_int_distribution<std::int32_t> value(low, high);
    for (int i = 0; i < count; ++i) {
        std::int32_t* block = blocks.add(std::string(what) + " #" + std::to_string(i));
        for (int k = 0; k < kBlock; ++k) block[k] = value(random);
    }
}

}  // namespace

// Samples as the gather makes them, [-2048, 2047]: flat, ramps, impulses at
// every position, extremes (whose spread wraps the 32-bit sums, alike in
// every level) and noise.
void checkForwardDctBlocks() {
    CraftedBlocks blocks;
    for (std::int32_t s : {-2048, -257, -256, -1, 0, 1, 128, 255, 256, 2047}) {
        std::int32_t* block = blocks.add("flat " + std::to_string(s));
        std::fill(block, block + kBlock, s);
    }
    for (std::int32_t step : {1, 16, 37, -29}) {
        std::int32_t* rows = blocks.add("horizontal ramp of " + std::to_string(step));
        std::int32_t* columns = blocks.add("vertical ramp of " + std::to_string(step));
        for (int k = 0; k < kBlock; ++k) rows[k] = step * (k % 8), columns[k] = step * (k / 8);
    }
    for (int position = 0; position < kBlock; ++position)
        for (std::int32_t value : {100, 2047, -2048})
            blocks.add(positionName("impulse", position, value))[position] = value;
    std::int32_t* checkerboard = blocks.add("checkerboard of -2048 and 2047");
    std::int32_t* stripes = blocks.add("columns of -2048 and 2047");
    for (int k = 0; k < kBlock; ++k) {
        checkerboard[k] = ((k / 8 + k % 8) & 1) ? 2047 : -2048;
        stripes[k] = (k & 1) ? 2047 : -2048;
    }
    // Rows spread by 277, the widest that the forms with 16-bit operands
    // take, and by 278, the narrowest they leave to the 32-bit kernels, in
    // the arrangement that drives one output furthest (the high samples
    // where its cosine is positive, or negative), all eight rows alike so
    // that the column pass meets twice that output; at both ends of the range.
    for (std::int32_t spread : {277, 278})
        for (int output = 1; output < 8; ++output)
            for (bool negative : {false, true})
                for (std::int32_t low : {-2048, 0, 2047 - spread}) {
                    if (output == 4) continue;
                    std::int32_t* block = blocks.add("rows spread by " + std::to_string(spread) + " from " +
                                                     std::to_string(low) + " toward output " + std::to_string(output) +
                                                     (negative ? ", negative" : ""));
                    for (int k = 0; k < kBlock; ++k) {
                        const double pi = std::acos(-1.0);
                        const bool high = (std::cos((2 * (k % 8) + 1) * output * pi / 16) > 0) != negative;
                        block[k] = low + (high ? spread : 0);
                    }
                }
    addRandomBlocks(blocks, "nominal luma samples", 300, 0, 256);
    addRandomBlocks(blocks, "nominal chroma samples", 100, -128, 128);
    addRandomBlocks(blocks, "samples spread by 399", 100, 1000, 1399);
    addRandomBlocks(blocks, "any samples", 300, -2048, 2047);
    checkStep("forward DCT", blocks, &CodecBlockSteps::forwardDct);
}

// Coefficients at every position, at each boundary of the quantiser's
// levels, its dead zone and its saturation, for both weights; rows 3..7 just
// inside and just outside the range where the vector quantiser skips them;
// block sums of both parities around coefficient 63; and values far beyond
// what the forward DCT gives (the levels then saturate alike).
void checkQuantizerBlocks() {
    CraftedBlocks blocks;
    const std::int32_t values[] = {
        0,
        1,
        -1,
        2,
        -2,
        -5,
        127,
        128,
        -128,
        -129,
        255,
        256,
        -383,
        -384,
        -385,
        383,
        384,
        639,
        640,
        -639,
        -640,
        1919,
        1920,
        -2431,
        -2432,
        -2433,
        2047,
        2048,
        -2048,
        -2049,
        -2050,
        2175,
        2176,
        -2428,
        -2429,
        -2430,
        4095,
        -4096,
        32767,
        -32768,
        65536,
        1 << 27,
        (1 << 27) - 1,
        -(1 << 27),
        0x7fffffff,
        -0x7fffffff - 1,
    };
    for (int position = 0; position < kBlock; ++position)
        for (std::int32_t value : values)
            for (std::int32_t dc : {0, 1}) {
                if (position == 0 && dc == 1) continue;
                std::int32_t* block =
                    blocks.add(positionName("coefficient", position, value) + " with DC " + std::to_string(dc));
                block[0] = dc;
                block[position] = value;
            }
    // Rows 3..7 within [-128, 127] all but one value, which lies on either side of that range.
    std::mt19937 random = randomFor("quantiser rows 3..7");
    std::uniform_int_distribution<std::int32_t> small(-128, 127), low(-300, 300);
    for (int position = 24; position < kBlock; ++position)
        for (std::int32_t odd : {-129, -128, 127, 128, -384, 384}) {
            std::int32_t* block = blocks.add(positionName("rows 3..7 small but", position, odd));
            for (int k = 0; k < kBlock; ++k) block[k] = k < 24 ? low(random) : small(random);
            block[position] = odd;
        }
    // Mismatch control: coefficient 63 at its extremes and both parities,
    // under block sums of both parities (the DC sets the parity).
    for (std::int32_t last : {-2049, -2048, -2047, -1, 0, 1, 2, 200, -400, 2046, 2047, 2048})
        for (std::int32_t dc : {0, 1, 2047, 2048, -2048, -2049}) {
            std::int32_t* block = blocks.add("coefficient 63 = " + std::to_string(last) + ", DC " + std::to_string(dc));
            block[0] = dc;
            block[63] = last;
        }
    // Every value that the forms with 16-bit operands take (the forward
    // transform's coefficients lie within [-16384, 16384]) at every
    // position, and the first ones beyond, which go to the 32-bit kernels.
    for (std::int32_t value = -16385; value <= 16385; ++value) {
        std::int32_t* block = blocks.add("all coefficients " + std::to_string(value));
        std::fill(block, block + kBlock, value);
    }
    addRandomBlocks(blocks, "coefficients of smooth blocks", 300, -300, 300);
    addRandomBlocks(blocks, "coefficients of busy blocks", 300, -5000, 5000);
    addRandomBlocks(blocks, "any coefficients", 100, -0x7fffffff - 1, 0x7fffffff);
    checkStep("quantiser round trip", blocks, &CodecBlockSteps::quantizeRoundTrip);
}

// Dequantised coefficients, [-2048, 2047], in every zero pattern the inverse
// transforms tell apart: a single coefficient at each position (the vector
// form takes blocks zero in rows 3..6 and columns 3..6 apart, so one lane
// too few in that test shows at once), outer-only blocks, rows with only
// column 0 set and columns whose first pass leaves only row 0 (the
// reference's shortcuts), sparse blocks of random positions, dense blocks
// and extremes (whose second pass wraps).
void checkInverseDctBlocks() {
    CraftedBlocks blocks;
    for (int position = 0; position < kBlock; ++position)
        for (std::int32_t value : {1, -1, 255, -256, 2047, -2048}) {
            blocks.add(positionName("coefficient", position, value))[position] = value;
            std::int32_t* withDc = blocks.add(positionName("DC 300 and coefficient", position, value));
            withDc[0] = 300;
            withDc[position] = value;
        }
    // Two coefficients, one of them in the outer frequencies (rows and
    // columns 0..2 and 7) and one anywhere.
    const int outer[] = {0, 1, 2, 7};
    for (int r : outer)
        for (int c : outer)
            for (int position = 0; position < kBlock; position += 3) {
                std::int32_t* block =
                    blocks.add(positionName(positionName("outer", 8 * r + c, 511) + " and", position, -700));
                block[8 * r + c] = 511;
                block[position] = -700;
            }
    std::mt19937 random = randomFor("inverse DCT patterns");
    std::uniform_int_distribution<std::int32_t> any(-2048, 2047), lane(0, 7), count(1, 12);
    for (int i = 0; i < 200; ++i) {
        std::int32_t* block = blocks.add("outer frequencies only #" + std::to_string(i));
        for (int r : outer)
            for (int c : outer) block[8 * r + c] = any(random);
    }
    for (int i = 0; i < 100; ++i) {
        std::int32_t* block = blocks.add("column 0 only #" + std::to_string(i));
        for (int r = 0; r < 8; ++r) block[8 * r] = any(random);
        std::int32_t* rowZero = blocks.add("row 0 only #" + std::to_string(i));
        for (int c = 0; c < 8; ++c) rowZero[c] = any(random);
    }
    for (int i = 0; i < 600; ++i) {
        std::int32_t* block = blocks.add("sparse #" + std::to_string(i));
        for (int n = count(random); n > 0; --n) block[8 * lane(random) + lane(random)] = any(random);
    }
    for (std::int32_t value : {2047, -2048}) {
        std::int32_t* block = blocks.add("all " + std::to_string(value));
        std::fill(block, block + kBlock, value);
        std::int32_t* alternating = blocks.add("alternating signs of " + std::to_string(value));
        for (int k = 0; k < kBlock; ++k) alternating[k] = ((k / 8 + k % 8) & 1) ? value : -value - 1;
    }
    // First-pass values at the edge of the 16-bit operands' range: the
    // largest the column pass takes in 16 bits (+-32766) and the smallest it
    // leaves to the 32-bit kernels (+-32767, and -32768 of a DC of -2048
    // alone), from bright or dark rows with a little detail, as the first
    // row of a block; in the sparse form (detail in columns 1 and 2) and the
    // full one (column 5 too).
    for (std::int32_t target : {32766, 32767, -32766, -32767})
        for (std::int32_t column5 : {0, 3}) {
            bool found = false;
            for (std::int32_t dc = 1980; dc <= 2047 && !found; ++dc)
                for (std::int32_t y1 = -40; y1 <= 40 && !found; ++y1)
                    for (std::int32_t y2 = -40; y2 <= 40 && !found; ++y2) {
                        const std::int32_t row[8] = {target > 0 ? dc : -dc, y1, y2, 0, 0, column5, 0, 0};
                        const std::array<std::int64_t, 8> first = inverseFirstPass(row);
                        const std::int64_t high = *std::max_element(first.begin(), first.end());
                        const std::int64_t low = *std::min_element(first.begin(), first.end());
                        if ((target > 0 ? high : low) != target || low < -32767 || high > 32767) continue;
                        found = true;
                        std::int32_t* block = blocks.add("first pass reaching " + std::to_string(target) +
                                                         (column5 != 0 ? ", full form" : ", sparse form"));
                        std::copy(row, row + 8, block);
                    }
            CHECK(found, "no coefficient row found whose first pass reaches %ld", static_cast<long>(target));
        }
    blocks.add("DC -2048 alone (first pass -32768)")[0] = -2048;
    addRandomBlocks(blocks, "dense coefficients", 300, -2048, 2047);
    addRandomBlocks(blocks, "small dense coefficients", 100, -3, 3);
    checkStep("inverse DCT", blocks, &CodecBlockSteps::inverseDct);

    // A first pass beyond 32767, which the 16-bit pack saturates to 32767:
    // only the guard at 32766 tells it from an exact 32767. A bright first
    // row (DC 2047, column 1 at +-40) goes past it in column 0 or 7, and the
    // DC of another row (first pass -16000 throughout) pulls that column's
    // samples back inside the output clamp, where the saturated value would
    // show (about 7 lower). These are checked apart from the blocks above,
    // the four of the sparse form (rows 2 and 7 pulling) before the four of
    // the full one (column 5 set, rows 4 and 5 pulling), so that every vector
    // of two or four blocks holds only blocks of one form and none whose
    // first pass would send the vector to the 32-bit kernels anyway.
    CraftedBlocks beyond;
    for (std::int32_t column5 : {0, 3})
        for (std::int32_t column1 : {40, -40})
            for (int pullingRow : column5 == 0 ? std::array{2, 7} : std::array{4, 5}) {
                const int column = column1 > 0 ? 0 : 7;
                std::int32_t* block = beyond.add("first pass beyond 32767 in column " + std::to_string(column) +
                                                 ", row " + std::to_string(pullingRow) + " pulling it back, " +
                                                 (column5 != 0 ? "full form" : "sparse form"));
                const std::int32_t firstRow[8] = {2047, column1, 0, 0, 0, column5, 0, 0};
                std::copy(firstRow, firstRow + 8, block);
                block[8 * pullingRow] = -1000;
                const std::array<std::int64_t, 8> first = inverseFirstPass(block);
                const auto [low, high] = std::minmax_element(first.begin(), first.end());
                CHECK(*high > 32767 + 512 && *low >= 0,
                      "the first row's first pass spans %ld..%ld, not beyond 32767 by a few output steps",
                      static_cast<long>(*low), static_cast<long>(*high));
                std::int32_t samples[kBlock];
                std::copy(block, block + kBlock, samples);
                inverseDct(samples);
                bool insideTheClamp = false;
                for (int row = 0; row < 8; ++row)
                    insideTheClamp |= samples[8 * row + column] > -256 && samples[8 * row + column] < 255 - 8;
                CHECK(insideTheClamp, "%s: no sample of column %d inside the output clamp",
                      beyond.names.back().c_str(), column);
            }
    checkStep("inverse DCT", beyond, &CodecBlockSteps::inverseDct);
}

// The coarse quantiser's division (low_band/x86/quantizer_vectors.h): for every
// t in [-36855, 36855], trunc(t * (1/4095 in single precision)) is t / 4095.
void checkCodecArithmetic() {
    const volatile float reciprocal = 1.0f / 4095.0f;
    for (std::int32_t t = -36855; t <= 36855; ++t) {
        const float product = static_cast<float>(t) * reciprocal;
        const std::int32_t level = static_cast<std::int32_t>(product);
        if (level != t / 4095) {
            CHECK(false, "t %ld gives level %ld", static_cast<long>(t), static_cast<long>(level));
            return;
        }
    }
    // Beyond that range every level saturates after dequantisation, as at +-9.
    for (std::int32_t level : {9, 10, 100000, 524287})
        CHECK(level * 4095 / 16 >= 2047 && -level * 4095 / 16 < -2048, "level %ld does not saturate",
              static_cast<long>(level));
}

namespace {

// A frame whose luma blocks are the inverse transforms of chosen coefficient
// patterns (a coefficient at one position, at the quantiser's coarse
// levels), so that the frame's own codec pass meets those patterns.
void fillCoefficientPatterns(HostFrame& frame, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> position(1, 63), level(1, 8), grain(0, 15), chroma(-1500, 1500);
    for (std::int32_t by = 0; by < frame.shape.height; by += 8)
        for (std::int32_t bx = 0; bx < frame.shape.width; bx += 8) {
            std::int32_t block[kBlock] = {};
            block[0] = 900;
            block[position(random)] = (random() & 1 ? 1 : -1) * 255 * level(random);
            inverseDct(block);
            for (std::int32_t y = by; y < by + 8 && y < frame.shape.height; ++y)
                for (std::int32_t x = bx; x < bx + 8 && x < frame.shape.width; ++x)
                    frame.at(x, y) =
                        YcPixel{static_cast<std::int16_t>(block[8 * (y - by) + (x - bx)] * 16 + grain(random)),
                                static_cast<std::int16_t>(chroma(random)), static_cast<std::int16_t>(chroma(random))};
        }
}

}  // namespace

// The whole pass, gather and scatter included, over frames: partial
// macroblocks at the right and bottom edges, strides wider than the width,
// and reconFrame compared whole (nothing written beyond the macroblocks).
void checkCodecPass() {
    struct Shape {
        std::int32_t width, height, stride;
    };
    const Shape shapes[] = {{1, 1, 1},      {17, 16, 20}, {37, 23, 41},    {130, 75, 130},
                            {261, 40, 270}, {9, 300, 9},  {3840, 12, 3850}};
    const test::Picture pictures[] = {test::Picture::Noise, test::Picture::Extremes, test::Picture::Checkerboard,
                                      test::Picture::Natural, test::Picture::NaturalWide};
    std::mt19937 random = randomFor("codec pass frames");
    for (const Shape& shape : shapes) {
        for (int kind = 0; kind <= static_cast<int>(std::size(pictures)); ++kind) {
            HostFrame frame(shape.width, shape.height, shape.stride);
            const char* name = "coefficient patterns";
            if (kind < static_cast<int>(std::size(pictures))) {
                test::fillPicture(frame, pictures[kind], random());
                name = test::pictureName(pictures[kind]);
            } else {
                fillCoefficientPatterns(frame, random());
            }
            const Outcome reference = codecPassAt(frame, InstructionSet::Reference);
            forEachFastLevel([&](const CheckedLevel& level) {
                CHECK_SAME_OUTCOME(Subject{"codec pass", level.level, describeFrame(name, frame)}, frame, reference,
                                   codecPassAt(frame, level.level));
                if (level.wideCodecRows != nullptr)
                    CHECK_SAME_OUTCOME(Subject{"codec pass in 32-bit lanes", level.level, describeFrame(name, frame)},
                                       frame, reference, codecPassWith(frame, level.wideCodecRows));
                if (kernelSetFor(level.level).tiled == nullptr) return;
                for (const bool aprons : {false, true})
                    CHECK_SAME_OUTCOME(Subject{aprons ? "codec pass over band tiles, the aprons" : "codec pass over band tiles",
                                               level.level, describeFrame(name, frame)},
                                       frame, reference, tiledCodecPassAt(frame, reference, level.level, aprons));
            });
        }
    }
}

}  // namespace zidizaz::checker
