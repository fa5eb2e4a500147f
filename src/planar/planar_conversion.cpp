// SPDX-License-Identifier: BSD-2-Clause
#include "planar/planar_conversion.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <vector>

namespace zidizaz {
namespace {

// Words above 8 bits are in the machine's byte order; memcpy makes no
// assumption about their alignment.
std::int32_t readSample(SampleRow row, std::int32_t index, int bytesPerSample) {
    // The step counts bytes, not samples, so a plane whose samples are interleaved with others is
    // walked like a packed one: with a step of 4, sample 3 starts at byte 12.
    const std::uint8_t* sample = row.data + index * row.step;
    if (bytesPerSample == 1) return *sample;
    std::uint16_t word;
    std::memcpy(&word, sample, sizeof word);
    return word;
}

// The code is narrowed without a check, so it must already lie in 0..maxCode. The callers here
// pass results of workingToCode or encodeSample, which are clamped to that range.
void writeSample(SampleRow row, std::int32_t index, int bytesPerSample, std::int32_t code) {
    std::uint8_t* sample = row.data + index * row.step;
    if (bytesPerSample == 1) {
        *sample = static_cast<std::uint8_t>(code);
    } else {
        const std::uint16_t word = static_cast<std::uint16_t>(code);
        std::memcpy(sample, &word, sizeof word);
    }
}

// Bits above 8 scale the 8-bit code points: 16 -> 64 at 10 bits, 256 at 12.
std::int32_t scaledFrom8Bit(std::int32_t value8, int bitDepth) { return value8 << (bitDepth - 8); }

// Lookup tables of one plane coding: the working value of every code, and
// the code of every 16-bit working value (a mean over one pixel). One set per
// bit depth, range and plane kind, built on first use (possibly from several
// threads at once) and kept for the life of the process.
struct CodingTables {
    // Holds exactly maxCode + 1 entries, so a 16-bit word above maxCode must be limited before it
    // is used as an index; decodeSample does that.
    std::vector<std::int16_t> decode;   // indexed by code, 0..maxCode
    // Has 65536 entries whatever the bit depth, one for each 16-bit working value, so a lookup
    // needs no range check.
    std::vector<std::uint16_t> encode;  // indexed by working value + 32768
};

// The slot depends only on depth, range and plane kind, and the first caller's coding fills it for
// good. The coding passed in must therefore be the one lumaCoding or chromaCoding derives from
// those same three values; any other numbers in it would be ignored on later calls.
const CodingTables* tablesFor(const PlaneCoding& coding, int bitDepth, ColourRange range, bool chroma) {
    constexpr int kDepths[] = {8, 10, 12, 16};
    constexpr int kSlots = 4 * 2 * 2;
    static std::once_flag built[kSlots];
    static CodingTables tables[kSlots];
    // The search stops at index 3 whether or not it matched, so the comparison after the loop is
    // what tells 16 bits from a depth that has no tables.
    int depthIndex = 0;
    while (depthIndex < 3 && kDepths[depthIndex] != bitDepth) ++depthIndex;
    if (kDepths[depthIndex] != bitDepth) return nullptr;  // an unusual depth: convert by formula
    // Depth, range and kind form a mixed-radix number below 16. Full-range chroma at 10 bits, for
    // example, has depth index 1 and gets (1 * 2 + 1) * 2 + 1 = 7.
    const int slot = (depthIndex * 2 + (range == ColourRange::kFull ? 1 : 0)) * 2 + (chroma ? 1 : 0);
    // Threads that arrive while a slot is being filled wait here until it is complete, so a
    // half-built table is not seen. If an allocation throws, the flag stays unset and the next
    // caller tries again.
    std::call_once(built[slot], [&] {
        CodingTables& table = tables[slot];
        table.decode.resize(static_cast<std::size_t>(coding.maxCode) + 1);
        for (std::int32_t code = 0; code <= coding.maxCode; ++code) {
            // The tables are filled from the two formula functions, which do not consult tables
            // themselves. Looked-up and computed results therefore agree bit for bit, and filling
            // a slot cannot re-enter call_once.
            table.decode[static_cast<std::size_t>(code)] = codeToWorking(code, coding);
        }
        table.encode.resize(65536);
        for (std::int32_t working = -32768; working <= 32767; ++working) {
            table.encode[static_cast<std::size_t>(working + 32768)] =
                static_cast<std::uint16_t>(workingToCode(working, 1, coding));
        }
    });
    // The vectors are not resized after the fill, so the data pointers that attachTables hands out
    // stay valid.
    return &tables[slot];
}

// Call this last when setting up a coding: the first call for a slot computes its tables from
// maxCode, zeroCode and codeSpan. At a depth without tables both pointers are left as they were.
void attachTables(PlaneCoding& coding, int bitDepth, ColourRange range, bool chroma) {
    if (const CodingTables* tables = tablesFor(coding, bitDepth, range, chroma)) {
        coding.decodeTable = tables->decode.data();
        coding.encodeTable = tables->encode.data();
    }
}

// Codes come from readSample and are never negative, so only the upper end needs limiting. A
// 10-bit word holding 5000 reads entry 1023, the same answer codeToWorking gives.
std::int16_t decodeSample(std::int32_t code, const PlaneCoding& coding) {
    if (coding.decodeTable == nullptr) return codeToWorking(code, coding);
    return coding.decodeTable[std::min(code, coding.maxCode)];
}

// Converts the value of a single pixel. Sums over several pixels must go to workingToCode with
// their count, because a mean rounded to a working value first would be rounded twice.
std::int32_t encodeSample(std::int16_t working, const PlaneCoding& coding) {
    if (coding.encodeTable == nullptr) return workingToCode(working, 1, coding);
    // The sum is formed in int and spans 0..65535, so the cast to 16 bits loses nothing: -32768
    // reads entry 0 and 32767 reads entry 65535.
    return coding.encodeTable[static_cast<std::uint16_t>(working + 32768)];
}

SampleRow rowOf(const PlaneView& plane, std::int32_t y) { return SampleRow{plane.data + y * plane.stride, plane.step}; }

// 8-bit 4:2:0 with packed planes, by far the most common stream, converted a
// row pair at a time with every pixel written or read once: the general row
// functions below take a plane at a time, and their per-sample choices of
// width and table cost more than the conversion itself. Same bits.
bool isPacked420x8(const PlanarFrame& planes, const PlaneCoding& luma, const PlaneCoding& chroma) {
    // The row pair loops index bytes directly and read the tables without testing for null, so
    // every condition here is one they depend on. Both directions share this test.
    const PlanarFormat& format = planes.format;
    return format.chroma == ChromaLayout::k420 && format.bitDepth == 8 && planes.planes[0].step == 1 &&
           planes.planes[1].step == 1 && planes.planes[2].step == 1 && luma.decodeTable != nullptr &&
           luma.encodeTable != nullptr && chroma.decodeTable != nullptr && chroma.encodeTable != nullptr;
}

// workingToCode(sum, 4, coding) of an 8-bit coding: |sum| <= 4 * 32768 and
// span <= 255 keep the product well inside 32 bits.
std::int32_t codeOfFour(std::int32_t sum, const PlaneCoding& coding) {
    // The largest magnitude is 4 * 32768 * 255 = 33423360, far below 2^31, which is why this form
    // must not be used for deeper codings.
    const std::int32_t product = sum * coding.codeSpan;
    // The magnitude is rounded and the sign put back afterwards, so halves go away from zero on
    // both sides; shifting a negative product directly would round it downward.
    const std::uint32_t magnitude =
        product < 0 ? 0u - static_cast<std::uint32_t>(product) : static_cast<std::uint32_t>(product);
    // The shift of 14 divides by 4096 * 4, and 2^13 is half of that. With span 224 and zero code
    // 128, four pixels of 1000 give 4000 * 224 = 896000, quotient 55 and code 183; four of -1000
    // give code 73.
    const auto quotient = static_cast<std::int32_t>((magnitude + (1u << 13)) >> 14);
    return std::clamp((product < 0 ? -quotient : quotient) + coding.zeroCode, 0, coding.maxCode);
}

// Group g owns pixel rows 2g and 2g + 1 and chroma row g, so calls on separate group ranges write
// separate pixel rows. endGroup must not exceed rowGroupCount, since only the lower row is limited
// to the frame.
void decodeGroups420x8(const PlanarFrame& planes, YcPixel* pixels, std::int32_t pixelStride, std::int32_t firstGroup,
                       std::int32_t endGroup, const PlaneCoding& luma, const PlaneCoding& chroma) {
    const PlanarFormat& format = planes.format;
    const std::int16_t* lumaTable = luma.decodeTable;
    const std::int16_t* chromaTable = chroma.decodeTable;
    const std::int32_t width = format.width;
    for (std::int32_t group = firstGroup; group < endGroup; ++group) {
        const std::int32_t y = 2 * group;
        // The last group of an odd height has one row: it is written twice.
        const std::int32_t lowerY = std::min(y + 1, format.height - 1);
        const std::uint8_t* upperCodes = planes.planes[0].data + y * planes.planes[0].stride;
        const std::uint8_t* lowerCodes = planes.planes[0].data + lowerY * planes.planes[0].stride;
        const std::uint8_t* cbCodes = planes.planes[1].data + group * planes.planes[1].stride;
        const std::uint8_t* crCodes = planes.planes[2].data + group * planes.planes[2].stride;
        // The widening makes the row offset a ptrdiff_t product, so on 64-bit targets a frame of
        // more than 2^31 pixels does not overflow a 32-bit index.
        YcPixel* upper = pixels + static_cast<std::ptrdiff_t>(y) * pixelStride;
        YcPixel* lower = pixels + static_cast<std::ptrdiff_t>(lowerY) * pixelStride;
        for (std::int32_t x = 0; x < width; ++x) {
            // One chroma code serves two columns. With width 5, columns 0..4 read samples 0, 0, 1,
            // 1, 2, so an odd width uses its last chroma sample for a single column. An 8-bit code
            // cannot pass the end of the 256-entry table.
            const std::int16_t cb = chromaTable[cbCodes[x / 2]];
            const std::int16_t cr = chromaTable[crCodes[x / 2]];
            lower[x] = YcPixel{lumaTable[lowerCodes[x]], cb, cr};
            upper[x] = YcPixel{lumaTable[upperCodes[x]], cb, cr};
        }
    }
}

// Both rows of the group must exist, because the lower one is read and written unconditionally.
// encodeRowGroups sends the single last row of an odd height through the general functions
// instead.
void encodeGroup420x8(const YcPixel* pixels, std::int32_t pixelStride, const PlanarFrame& planes,
                       std::int32_t group, const PlaneCoding& luma, const PlaneCoding& chroma) {
    const std::int32_t width = planes.format.width;
    const std::uint16_t* lumaTable = luma.encodeTable;
    const std::int32_t y = 2 * group;
    const YcPixel* upper = pixels + static_cast<std::ptrdiff_t>(y) * pixelStride;
    const YcPixel* lower = upper + pixelStride;
    std::uint8_t* upperCodes = planes.planes[0].data + y * planes.planes[0].stride;
    std::uint8_t* lowerCodes = upperCodes + planes.planes[0].stride;
    std::uint8_t* cbCodes = planes.planes[1].data + group * planes.planes[1].stride;
    std::uint8_t* crCodes = planes.planes[2].data + group * planes.planes[2].stride;
    // Table entries are 16 bits wide, but an 8-bit coding clamps them to 255, so the narrowing
    // keeps the whole code.
    auto lumaCode = [lumaTable](std::int16_t working) {
        return static_cast<std::uint8_t>(lumaTable[static_cast<std::uint16_t>(working + 32768)]);
    };
    std::int32_t x = 0;
    // Stopping at x + 1 < width keeps x + 1 inside the row and leaves the last column of an odd
    // width to the branch below.
    for (; x + 1 < width; x += 2) {
        upperCodes[x] = lumaCode(upper[x].y);
        upperCodes[x + 1] = lumaCode(upper[x + 1].y);
        lowerCodes[x] = lumaCode(lower[x].y);
        lowerCodes[x + 1] = lumaCode(lower[x + 1].y);
        // Chroma is summed rather than averaged, so the only rounding is the one in codeOfFour.
        // Four 16-bit values fit easily in 32 bits.
        const std::int32_t cbSum = upper[x].cb + upper[x + 1].cb + lower[x].cb + lower[x + 1].cb;
        const std::int32_t crSum = upper[x].cr + upper[x + 1].cr + lower[x].cr + lower[x + 1].cr;
        cbCodes[x / 2] = static_cast<std::uint8_t>(codeOfFour(cbSum, chroma));
        crCodes[x / 2] = static_cast<std::uint8_t>(codeOfFour(crSum, chroma));
    }
    if (x < width) {
        // An odd width: the last chroma sample covers one column of two pixels.
        upperCodes[x] = lumaCode(upper[x].y);
        lowerCodes[x] = lumaCode(lower[x].y);
        // With a count of 2 the divisor is 4096 * 2, so this mean needs workingToCode; codeOfFour
        // has the count of 4 built in.
        cbCodes[x / 2] = static_cast<std::uint8_t>(workingToCode(upper[x].cb + lower[x].cb, 2, chroma));
        crCodes[x / 2] = static_cast<std::uint8_t>(workingToCode(upper[x].cr + lower[x].cr, 2, chroma));
    }
}

}  // namespace

// Working value 0 maps to zeroCode and 4096 to zeroCode + codeSpan. In limited range that is 16
// and 235 at 8 bits, and 64 and 64 + 876 = 940 at 10 bits. The depth must be at least 8, as
// scaledFrom8Bit cannot shift by a negative amount.
PlaneCoding lumaCoding(int bitDepth, ColourRange range) {
    PlaneCoding coding;
    coding.bytesPerSample = bitDepth > 8 ? 2 : 1;
    coding.maxCode = (1 << bitDepth) - 1;
    if (range == ColourRange::kLimited) {
        coding.zeroCode = scaledFrom8Bit(16, bitDepth);
        coding.codeSpan = scaledFrom8Bit(219, bitDepth);
    } else {
        // In full range code 0 is working value 0 and the largest code is 4096, so there are no
        // codes below the zero point.
        coding.zeroCode = 0;
        coding.codeSpan = coding.maxCode;
    }
    // The final argument picks the luma slot. Luma and chroma have different zero codes, so
    // sharing a slot would give one of them the other's table.
    attachTables(coding, bitDepth, range, false);
    return coding;
}

PlaneCoding chromaCoding(int bitDepth, ColourRange range) {
    PlaneCoding coding;
    coding.bytesPerSample = bitDepth > 8 ? 2 : 1;
    coding.maxCode = (1 << bitDepth) - 1;
    // Neutral chroma sits at mid-scale: 128 at 8 bits, 512 at 10. In limited range codes 16 and
    // 240 become 112 * 4096 / 224 = 2048 on either side of 0; in full range 8-bit codes 0 and 255
    // become -2056 and 2040.
    coding.zeroCode = 1 << (bitDepth - 1);
    // Full range keeps the luma scale, so codes 0 and 2^n - 1 land at about -2048 and +2048.
    coding.codeSpan = range == ColourRange::kLimited ? scaledFrom8Bit(224, bitDepth) : coding.maxCode;
    attachTables(coding, bitDepth, range, true);
    return coding;
}

// Rounds to nearest with halves away from zero: 5 / 2 gives 3 and -5 / 2 gives -3. The denominator
// must be positive.
std::int64_t roundedDivide(std::int64_t numerator, std::int64_t denominator) {
    const std::int64_t magnitude = numerator < 0 ? -numerator : numerator;
    // Doubling both terms adds an exact half even when the denominator is odd, as with a span of
    // 219, where denominator / 2 would drop a fraction.
    const std::int64_t rounded = (2 * magnitude + denominator) / (2 * denominator);
    return numerator < 0 ? -rounded : rounded;
}

std::int16_t codeToWorking(std::int32_t code, const PlaneCoding& coding) {
    // A code beyond the bit depth is malformed; reading it as the largest code
    // keeps the working value in range.
    const std::int32_t valid = std::min(code, coding.maxCode);
    // In 8-bit limited luma, code 126 gives 110 * 4096 / 219 = 2057.4, so 2057, and workingToCode
    // turns that back into 126. For spans below 4096 each code survives this round trip; at 16
    // bits about sixteen neighbouring codes share one working value. Codes under zeroCode come out
    // negative.
    const std::int64_t working =
        roundedDivide(static_cast<std::int64_t>(valid - coding.zeroCode) * kWorkingScale, coding.codeSpan);
    return static_cast<std::int16_t>(working);
}

// Takes the sum over count pixels, not their mean, so that rounding happens once. The count must
// be at least 1: zero would reach roundedDivide as a zero denominator.
std::int32_t workingToCode(std::int64_t workingSum, std::int32_t count, const PlaneCoding& coding) {
    const std::int64_t numerator = workingSum * coding.codeSpan;
    std::int64_t rounded;
    if (std::has_single_bit(static_cast<std::uint32_t>(count))) {
        // Means over 1, 2 or 4 pixels divide by 4096 * count, a power of two:
        // rounding half away from zero is then a shift of the magnitude.
        const int shift = 12 + std::countr_zero(static_cast<std::uint32_t>(count));
        // An arithmetic shift of a negative number rounds downward, so the magnitude is shifted
        // instead. This keeps the branch bit-identical to roundedDivide, which handles counts such
        // as 3.
        const std::int64_t magnitude = numerator < 0 ? -numerator : numerator;
        const std::int64_t quotient = (magnitude + (std::int64_t{1} << (shift - 1))) >> shift;
        rounded = numerator < 0 ? -quotient : quotient;
    } else {
        rounded = roundedDivide(numerator, static_cast<std::int64_t>(kWorkingScale) * count);
    }
    // The clamp is to the whole code range, not to the nominal limited range, so 8-bit codes 0..15
    // and 236..255 can still come out. Values beyond them saturate.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(rounded + coding.zeroCode, 0, coding.maxCode));
}

// Writes only the y field; cb and cr of the pixels keep their contents until the chroma step sets
// them.
void decodeLumaRow(SampleRow samples, std::int32_t width, const PlaneCoding& coding, YcPixel* pixels) {
    if (coding.bytesPerSample == 1 && coding.decodeTable != nullptr && samples.step == 1) {
        // 8-bit codes cannot exceed the table.
        for (std::int32_t x = 0; x < width; ++x) pixels[x].y = coding.decodeTable[samples.data[x]];
        return;
    }
    // Handles 16-bit words, interleaved samples and depths without tables; readSample and
    // decodeSample make those choices for each sample.
    for (std::int32_t x = 0; x < width; ++x) {
        pixels[x].y = decodeSample(readSample(samples, x, coding.bytesPerSample), coding);
    }
}

void encodeLumaRow(const YcPixel* pixels, std::int32_t width, const PlaneCoding& coding, SampleRow samples) {
    // The three conditions allow direct byte stores and table reads. The loop after this branch
    // gives the same codes, only with a choice of width and table at each sample.
    if (coding.bytesPerSample == 1 && coding.encodeTable != nullptr && samples.step == 1) {
        for (std::int32_t x = 0; x < width; ++x) {
            samples.data[x] =
                static_cast<std::uint8_t>(coding.encodeTable[static_cast<std::uint16_t>(pixels[x].y + 32768)]);
        }
        return;
    }
    for (std::int32_t x = 0; x < width; ++x) {
        writeSample(samples, x, coding.bytesPerSample, encodeSample(pixels[x].y, coding));
    }
}

void decodeChromaRow(SampleRow cbSamples, SampleRow crSamples, std::int32_t width, int factorX,
                     const PlaneCoding& coding, YcPixel* pixels) {
    // The division rounds up so that a partial group at the right edge still has a sample: width 5
    // at factor 2 gives 3. Adding the remainder test avoids the overflow that width + factorX - 1
    // could meet near INT32_MAX.
    const std::int32_t chromaWidth = width / factorX + (width % factorX != 0);
    for (std::int32_t chromaX = 0; chromaX < chromaWidth; ++chromaX) {
        const std::int16_t cb = decodeSample(readSample(cbSamples, chromaX, coding.bytesPerSample), coding);
        const std::int16_t cr = decodeSample(readSample(crSamples, chromaX, coding.bytesPerSample), coding);
        // In 64 bits: the last chroma sample of a row INT32_MAX pixels wide ends past it.
        const auto endX = static_cast<std::int32_t>(std::min<std::int64_t>((std::int64_t{chromaX} + 1) * factorX, width));
        for (std::int32_t x = chromaX * factorX; x < endX; ++x) {
            pixels[x].cb = cb;
            pixels[x].cr = cr;
        }
    }
}

// Averages each group of factorX columns over rowCount rows into one Cb and one Cr sample. A group
// cut off by the frame edge is averaged over the pixels it really has, not padded.
void encodeChromaRow(const YcPixel* const* rows, int rowCount, std::int32_t width, int factorX,
                     const PlaneCoding& coding, SampleRow cbSamples, SampleRow crSamples) {
    const std::int32_t chromaWidth = width / factorX + (width % factorX != 0);
    const int bytes = coding.bytesPerSample;
    std::int32_t chromaX = 0;
    if (factorX == 2 && rowCount == 2) {
        // The common 4:2:0 case: whole 2x2 groups, every mean over four pixels.
        const YcPixel* upper = rows[0];
        const YcPixel* lower = rows[1];
        // Only whole pairs are taken here. chromaX carries on into the general loop below, which
        // then does the one leftover column of an odd width, or every sample when this branch was
        // not entered.
        for (; chromaX < width / 2; ++chromaX) {
            const std::int32_t x = 2 * chromaX;
            const std::int32_t cbSum = upper[x].cb + upper[x + 1].cb + lower[x].cb + lower[x + 1].cb;
            const std::int32_t crSum = upper[x].cr + upper[x + 1].cr + lower[x].cr + lower[x + 1].cr;
            writeSample(cbSamples, chromaX, bytes, workingToCode(cbSum, 4, coding));
            writeSample(crSamples, chromaX, bytes, workingToCode(crSum, 4, coding));
        }
    }
    for (; chromaX < chromaWidth; ++chromaX) {
        const std::int32_t firstX = chromaX * factorX;
        const auto endX = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{firstX} + factorX, width));
        std::int64_t cbSum = 0;
        std::int64_t crSum = 0;
        for (int row = 0; row < rowCount; ++row) {
            for (std::int32_t x = firstX; x < endX; ++x) {
                cbSum += rows[row][x].cb;
                crSum += rows[row][x].cr;
            }
        }
        // The divisor follows the trimmed group: the last column of an odd width in a 2x2 layout
        // has 2 * 1 = 2 pixels.
        const std::int32_t count = rowCount * (endX - firstX);
        // A sum over one pixel is that pixel's own 16-bit value, so the cast is exact and the
        // table lookup gives the code workingToCode would.
        if (count == 1) {
            writeSample(cbSamples, chromaX, bytes, encodeSample(static_cast<std::int16_t>(cbSum), coding));
            writeSample(crSamples, chromaX, bytes, encodeSample(static_cast<std::int16_t>(crSum), coding));
        } else {
            writeSample(cbSamples, chromaX, bytes, workingToCode(cbSum, count, coding));
            writeSample(crSamples, chromaX, bytes, workingToCode(crSum, count, coding));
        }
    }
}

// Rounds up, so a height of 1081 with factor 2 has 541 groups, the last with a single row.
std::int32_t rowGroupCount(const PlanarFormat& format) {
    return (format.height + format.chromaFactorY() - 1) / format.chromaFactorY();
}

// Both directions go group by group, luma and chroma of a group together,
// so that each pixel row is touched while it is in cache.
void decodeRowGroups(const PlanarFrame& planes, YcPixel* pixels, std::int32_t pixelStride, std::int32_t firstGroup,
                     std::int32_t endGroup) {
    const PlanarFormat& format = planes.format;
    // Both codings are derived again on each call. That is cheap once their tables exist; the
    // first call for a format with tables also pays for building them.
    const PlaneCoding luma = lumaCoding(format.bitDepth, format.range);
    const PlaneCoding chroma = chromaCoding(format.bitDepth, format.range);
    if (isPacked420x8(planes, luma, chroma)) {
        decodeGroups420x8(planes, pixels, pixelStride, firstGroup, endGroup, luma, chroma);
        return;
    }
    const std::int32_t factorY = format.chromaFactorY();
    const std::int32_t firstY = firstGroup * factorY;
    // The last group may be short, so its end is limited to the frame height. Only rows of the
    // requested groups are written.
    const std::int32_t endY = std::min(format.height, endGroup * factorY);
    for (std::int32_t y = firstY; y < endY; ++y) {
        decodeLumaRow(rowOf(planes.planes[0], y), format.width, luma, pixels + static_cast<std::ptrdiff_t>(y) * pixelStride);
    }
    for (std::int32_t y = firstY; y < endY; ++y) {
        YcPixel* row = pixels + static_cast<std::ptrdiff_t>(y) * pixelStride;
        if (format.hasChroma() && y % factorY != 0) {
            // The second row of a 4:2:0 group repeats the first row's chroma
            // (the band starts at a group, so that row is already decoded).
            const YcPixel* above = row - pixelStride;
            for (std::int32_t x = 0; x < format.width; ++x) {
                row[x].cb = above[x].cb;
                row[x].cr = above[x].cr;
            }
        } else if (format.hasChroma()) {
            const std::int32_t chromaY = y / factorY;
            decodeChromaRow(rowOf(planes.planes[1], chromaY), rowOf(planes.planes[2], chromaY), format.width,
                            format.chromaFactorX(), chroma, row);
        } else {
            // Zero is the working value of neutral chroma, so a format without chroma planes
            // decodes to grey.
            for (std::int32_t x = 0; x < format.width; ++x) row[x].cb = row[x].cr = 0;
        }
    }
}

void encodeRowGroups(const YcPixel* pixels, std::int32_t pixelStride, const PlanarFrame& planes,
                     std::int32_t firstGroup, std::int32_t endGroup) {
    const PlanarFormat& format = planes.format;
    const PlaneCoding luma = lumaCoding(format.bitDepth, format.range);
    const PlaneCoding chroma = chromaCoding(format.bitDepth, format.range);
    const std::int32_t factorY = format.chromaFactorY();
    const bool packed420x8 = isPacked420x8(planes, luma, chroma);
    for (std::int32_t group = firstGroup; group < endGroup; ++group) {
        const std::int32_t firstY = group * factorY;
        const std::int32_t endY = std::min(format.height, firstY + factorY);
        // The packed routine needs a full pair of rows. A one-row last group falls through to the
        // general functions, which average its chroma over that row alone.
        if (packed420x8 && endY - firstY == 2) {
            encodeGroup420x8(pixels, pixelStride, planes, group, luma, chroma);
            continue;
        }
        for (std::int32_t y = firstY; y < endY; ++y) {
            encodeLumaRow(pixels + static_cast<std::ptrdiff_t>(y) * pixelStride, format.width, luma,
                          rowOf(planes.planes[0], y));
        }
        if (!format.hasChroma()) continue;
        const int rowCount = endY - firstY;
        // For a one-row group both pointers name the same row, and rowCount of 1 keeps the second
        // from being counted. encodeChromaRow reads rowCount entries of this two-entry array, so
        // the vertical factor must not exceed 2.
        const YcPixel* rows[2] = {pixels + static_cast<std::ptrdiff_t>(firstY) * pixelStride,
                                  pixels + static_cast<std::ptrdiff_t>(endY - 1) * pixelStride};
        encodeChromaRow(rows, rowCount, format.width, format.chromaFactorX(), chroma, rowOf(planes.planes[1], group),
                        rowOf(planes.planes[2], group));
    }
}

// Fills each tile together with kApron columns on either side, so columns near a tile border are
// decoded into both neighbours. Chroma is repeated up to full resolution, leaving the three planes
// of a tile with the same geometry.
void decodeIntoTiles(const PlanarFrame& planes, const BandTiles& band) {
    const PlanarFormat& format = planes.format;
    const PlaneCoding luma = lumaCoding(format.bitDepth, format.range);
    const PlaneCoding chroma = chromaCoding(format.bitDepth, format.range);
    const std::int32_t width = format.width;
    const int factorX = format.chromaFactorX();
    const int factorY = format.chromaFactorY();
    for (std::int32_t tile = 0; tile < BandTiles::tilesFor(width); ++tile) {
        // The tile's columns and its aprons' within the frame.
        const std::int32_t x0 = tile * BandTiles::kTile;
        // Aprons are cut at the frame's left and right edges; apron entries that would lie outside
        // the frame are not written here.
        const std::int32_t first = std::max(0, x0 - BandTiles::kApron);
        const std::int32_t end = std::min(width, x0 + BandTiles::kTile + BandTiles::kApron);
        for (std::int32_t y = 0; y < format.height; ++y) {
            const SampleRow lumaRow = rowOf(planes.planes[0], y);
            // Subtracting x0 lets the loops index by frame column. Column x0 lands on the address
            // band.at returns and the left apron lands before it, so the tile's storage must have
            // kApron entries ahead of that address.
            std::int16_t* lumaOut = band.at(tile, y, BandTiles::kSourceY) - x0;
            for (std::int32_t x = first; x < end; ++x) lumaOut[x] = decodeSample(readSample(lumaRow, x, luma.bytesPerSample), luma);
            std::int16_t* cbOut = band.at(tile, y, BandTiles::kSourceCb) - x0;
            std::int16_t* crOut = band.at(tile, y, BandTiles::kSourceCr) - x0;
            if (!format.hasChroma()) {
                for (std::int32_t x = first; x < end; ++x) cbOut[x] = crOut[x] = 0;
                continue;
            }
            const SampleRow cbRow = rowOf(planes.planes[1], y / factorY);
            const SampleRow crRow = rowOf(planes.planes[2], y / factorY);
            // Dividing the frame column, not the tile's own, keeps the chroma phase right wherever
            // the tile or its apron starts.
            for (std::int32_t x = first; x < end; ++x) {
                cbOut[x] = decodeSample(readSample(cbRow, x / factorX, chroma.bytesPerSample), chroma);
                crOut[x] = decodeSample(readSample(crRow, x / factorX, chroma.bytesPerSample), chroma);
            }
        }
    }
}

// The counterpart of encodeRowGroups for separate Y, Cb and Cr planes at full resolution. The
// stride of these planes counts 16-bit values, while the strides of the code planes count bytes.
void encodeFromPlanes(const PixelPlanes& pixels, const PlanarFrame& planes) {
    const PlanarFormat& format = planes.format;
    const PlaneCoding luma = lumaCoding(format.bitDepth, format.range);
    const PlaneCoding chroma = chromaCoding(format.bitDepth, format.range);
    const std::int32_t width = format.width;
    for (std::int32_t y = 0; y < format.height; ++y) {
        const std::int16_t* row = pixels.y + y * pixels.stride;
        const SampleRow codes = rowOf(planes.planes[0], y);
        for (std::int32_t x = 0; x < width; ++x) writeSample(codes, x, luma.bytesPerSample, encodeSample(row[x], luma));
    }
    if (!format.hasChroma()) return;
    const int factorX = format.chromaFactorX();
    const int factorY = format.chromaFactorY();
    for (std::int32_t chromaY = 0; chromaY < format.chromaHeight(); ++chromaY) {
        const std::int32_t firstY = chromaY * factorY;
        // Groups are trimmed at the bottom here and at the right below, and the count is taken
        // from the trimmed size, so edge samples are means of real pixels only.
        const std::int32_t endY = std::min(format.height, firstY + factorY);
        const SampleRow cbCodes = rowOf(planes.planes[1], chromaY);
        const SampleRow crCodes = rowOf(planes.planes[2], chromaY);
        for (std::int32_t chromaX = 0; chromaX < format.chromaWidth(); ++chromaX) {
            const std::int32_t firstX = chromaX * factorX;
            const std::int32_t endX = std::min(firstX + factorX, width);
            std::int32_t cbSum = 0, crSum = 0;
            for (std::int32_t y = firstY; y < endY; ++y) {
                for (std::int32_t x = firstX; x < endX; ++x) {
                    cbSum += pixels.cb[y * pixels.stride + x];
                    crSum += pixels.cr[y * pixels.stride + x];
                }
            }
            // A mean over one pixel is that pixel's code, as encodeChromaRow has it.
            const std::int32_t count = (endY - firstY) * (endX - firstX);
            if (count == 1) {
                writeSample(cbCodes, chromaX, chroma.bytesPerSample, encodeSample(static_cast<std::int16_t>(cbSum), chroma));
                writeSample(crCodes, chromaX, chroma.bytesPerSample, encodeSample(static_cast<std::int16_t>(crSum), chroma));
            } else {
                writeSample(cbCodes, chromaX, chroma.bytesPerSample, workingToCode(cbSum, count, chroma));
                writeSample(crCodes, chromaX, chroma.bytesPerSample, workingToCode(crSum, count, chroma));
            }
        }
    }
}

void lumaBounds(const PlanarFormat& format, std::int32_t& low, std::int32_t& high) {
    // codeToWorking grows with the code; codes above the largest read as the largest.
    const PlaneCoding luma = lumaCoding(format.bitDepth, format.range);
    // In 8-bit limited range the bounds are -299 (code 0) and 4470 (code 255); in full range they
    // are 0 and 4096. They cover all codes, not just the nominal 16..235.
    low = codeToWorking(0, luma);
    high = codeToWorking(luma.maxCode, luma);
}

void decodeFrame(const PlanarFormat& format, const std::uint8_t* payload, YcPixel* pixels) {
    // Decoding only reads the planes.
    const PlanarFrame planes = packedPlanarFrame(format, const_cast<std::uint8_t*>(payload));
    // The pixel stride equals the width, so the pixel buffer holds width * height pixels without
    // gaps between rows.
    decodeRowGroups(planes, pixels, format.width, 0, rowGroupCount(format));
}

void encodeFrame(const PlanarFormat& format, const YcPixel* pixels, std::uint8_t* payload) {
    // Expects the same gapless pixel layout as decodeFrame and writes the codes where
    // packedPlanarFrame places the planes in the payload, so both directions share one payload
    // layout.
    encodeRowGroups(pixels, format.width, packedPlanarFrame(format, payload), 0, rowGroupCount(format));
}

}  // namespace zidizaz
