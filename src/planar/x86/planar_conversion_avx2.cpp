// SPDX-License-Identifier: BSD-2-Clause
// The conversion of 8-bit 4:2:0 and 4:1:1 frames for processors with AVX2;
// this file is built with -mavx2 and called only after run-time detection.
// Eight pixels a step (sixteen for 4:1:1's way out).
//  - Out: their luma, Cb and Cr are picked out of the 6-byte YcPixels with
//    byte shuffles, luma codes are workingToCode(y, 1) and chroma codes
//    workingToCode(sum of four, 4) in 32-bit lanes (with 8-bit spans the
//    products stay far inside 32 bits), rounded half away from zero as a
//    shift of the magnitude with the sign put back, and clamped to 0..255 by
//    the saturating packs. A chroma sample's four pixels are a 2 x 2 square
//    in 4:2:0 and four neighbours in a row in 4:1:1; the last sample of a
//    4:1:1 row whose width is no multiple of four covers one to three pixels
//    and, as every partial group, is rounded one sample at a time.
//  - In: codeToWorking(code) = round(n / span), n = (code - zero) * 4096,
//    halves away from zero, is floor((2|n| + span) / (2 span)) with the sign
//    of n. The dividend stays below 2^22, so single precision holds it
//    exactly; times 1 / (2 span) rounded to single precision, and the
//    product rounded, it is off the exact quotient (below 4471) by at most
//    2^-23 of it, less than 2^-10, and so never crosses a whole number that
//    the exact quotient does not reach, which lies at least
//    1 / (2 span) >= 2^-9 away: truncating it gives the floor. Then the
//    three fields are woven back into YcPixels with byte shuffles (for the
//    planar path, written as 16-bit planes).

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "planar/planar_conversion.h"
#include "planar/x86/planar_conversion_sweeps.h"
#include "planar/x86/planar_conversion_x86.h"

namespace zidizaz {
namespace {

// Byte shuffles that gather the int16 elements `e` (-1: none) of one 16-byte
// load into the eight int16 slots of a vector.
struct Pick {
    alignas(16) std::int8_t bytes[16];
    constexpr Pick(int e0, int e1, int e2, int e3, int e4, int e5, int e6, int e7) : bytes{} {
        const int e[8] = {e0, e1, e2, e3, e4, e5, e6, e7};
        for (int slot = 0; slot < 8; ++slot) {
            bytes[2 * slot] = static_cast<std::int8_t>(e[slot] < 0 ? -128 : 2 * e[slot]);
            bytes[2 * slot + 1] = static_cast<std::int8_t>(e[slot] < 0 ? -128 : 2 * e[slot] + 1);
        }
    }
    __m128i load() const { return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes)); }
};

// Eight YcPixels are 24 int16 elements in three loads: pixel j's luma is
// element 3j, its Cb 3j + 1, its Cr 3j + 2.
constexpr Pick kLuma[3] = {{0, 3, 6, -1, -1, -1, -1, -1},
                           {-1, -1, -1, 1, 4, 7, -1, -1},
                           {-1, -1, -1, -1, -1, -1, 2, 5}};
constexpr Pick kCb[3] = {{1, 4, 7, -1, -1, -1, -1, -1},
                         {-1, -1, -1, 2, 5, -1, -1, -1},
                         {-1, -1, -1, -1, -1, 0, 3, 6}};
constexpr Pick kCr[3] = {{2, 5, -1, -1, -1, -1, -1, -1},
                         {-1, -1, 0, 3, 6, -1, -1, -1},
                         {-1, -1, -1, -1, -1, 1, 4, 7}};

struct EightPixels {
    __m128i y, cb, cr;
};

EightPixels loadEight(const YcPixel* pixels) {
    const auto* bytes = reinterpret_cast<const __m128i*>(pixels);
    const __m128i a[3] = {_mm_loadu_si128(bytes), _mm_loadu_si128(bytes + 1), _mm_loadu_si128(bytes + 2)};
    auto gather = [&a](const Pick (&pick)[3]) {
        return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a[0], pick[0].load()), _mm_shuffle_epi8(a[1], pick[1].load())),
                            _mm_shuffle_epi8(a[2], pick[2].load()));
    };
    return EightPixels{gather(kLuma), gather(kCb), gather(kCr)};
}

// round(value * span / 2^shift), halves away from zero, plus zero: 32-bit lanes.
template <int kShift>
__m128i scaled(__m128i value, __m128i span, __m128i zero) {
    const __m128i product = _mm_mullo_epi32(value, span);
    const __m128i magnitude = _mm_abs_epi32(product);
    const __m128i quotient = _mm_srli_epi32(_mm_add_epi32(magnitude, _mm_set1_epi32(1 << (kShift - 1))), kShift);
    return _mm_add_epi32(_mm_sign_epi32(quotient, product), zero);
}

// The luma codes of eight working values, as eight bytes in the low half.
__m128i lumaCodes(__m128i y, __m128i span, __m128i zero) {
    const __m128i low = scaled<12>(_mm_cvtepi16_epi32(y), span, zero);
    const __m128i high = scaled<12>(_mm_cvtepi16_epi32(_mm_srli_si128(y, 8)), span, zero);
    const __m128i codes = _mm_packs_epi32(low, high);
    return _mm_packus_epi16(codes, codes);
}

// The chroma codes of four 2 x 2 groups, as four bytes in the low lanes.
__m128i chromaCodes(__m128i upper, __m128i lower, __m128i span, __m128i zero) {
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i sums = _mm_add_epi32(_mm_madd_epi16(upper, ones), _mm_madd_epi16(lower, ones));
    const __m128i codes = _mm_packs_epi32(scaled<14>(sums, span, zero), _mm_setzero_si128());
    return _mm_packus_epi16(codes, codes);
}

// The 4:1:1 chroma codes of sixteen pixels of a row (the first eight, then
// the next), four groups of four, as four bytes in the low lanes: the sums
// of pairs, then of pairs of pairs.
__m128i chromaCodesOfRow(__m128i first, __m128i second, __m128i span, __m128i zero) {
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i sums = _mm_hadd_epi32(_mm_madd_epi16(first, ones), _mm_madd_epi16(second, ones));
    const __m128i codes = _mm_packs_epi32(scaled<14>(sums, span, zero), _mm_setzero_si128());
    return _mm_packus_epi16(codes, codes);
}

// The last chroma samples of a 4:1:1 row from pixel x on (a multiple of
// four), the last one over the one to three pixels that remain where the
// width is no multiple of four; `at(i)` is pixel i's value.
template <class Value>
void chromaTail411(std::int32_t x, std::int32_t width, Value at, const PlaneCoding& chroma, std::uint8_t* codes) {
    for (; x < width; x += 4) {
        const std::int32_t count = std::min(4, width - x);
        std::int32_t sum = 0;
        for (std::int32_t i = x; i < x + count; ++i) sum += at(i);
        codes[x / 4] = static_cast<std::uint8_t>(workingToCode(sum, count, chroma));
    }
}

// Byte shuffles that place the eight int16 slots of one field (pixel j's
// value at element 3j + field) into the 16-byte store `part` of eight
// YcPixels; the inverse of the picks above.
constexpr Pick weave(int field, int part) {
    int e[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    for (int element = 8 * part; element < 8 * part + 8; ++element) {
        if (element % 3 == field) e[element - 8 * part] = element / 3;
    }
    return Pick(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7]);
}
constexpr Pick kWeave[3][3] = {{weave(0, 0), weave(0, 1), weave(0, 2)},
                               {weave(1, 0), weave(1, 1), weave(1, 2)},
                               {weave(2, 0), weave(2, 1), weave(2, 2)}};

void storeEight(YcPixel* pixels, __m128i y, __m128i cb, __m128i cr) {
    auto* bytes = reinterpret_cast<__m128i*>(pixels);
    for (int part = 0; part < 3; ++part) {
        const __m128i woven =
            _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(y, kWeave[0][part].load()), _mm_shuffle_epi8(cb, kWeave[1][part].load())),
                         _mm_shuffle_epi8(cr, kWeave[2][part].load()));
        _mm_storeu_si128(bytes + part, woven);
    }
}

// codeToWorking of eight codes (32-bit lanes), as eight int16.
struct Decoding {
    __m256 span, reciprocal;
    __m256i zero;
    explicit Decoding(const PlaneCoding& coding)
        : span(_mm256_set1_ps(static_cast<float>(coding.codeSpan))),
          reciprocal(_mm256_set1_ps(1.0f / static_cast<float>(2 * coding.codeSpan))),
          zero(_mm256_set1_epi32(coding.zeroCode)) {}
    __m128i operator()(__m256i codes) const {
        const __m256i n = _mm256_slli_epi32(_mm256_sub_epi32(codes, zero), 12);
        const __m256 dividend = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_slli_epi32(_mm256_abs_epi32(n), 1)), span);
        const __m256i quotient = _mm256_sign_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(dividend, reciprocal)), n);
        return _mm_packs_epi32(_mm256_castsi256_si128(quotient), _mm256_extracti128_si256(quotient, 1));
    }
};

void storeFour(std::uint8_t* at, __m128i codes) {
    const int word = _mm_cvtsi128_si32(codes);
    std::memcpy(at, &word, 4);
}

// Eight codes, one in each 32-bit lane.
__m256i eightCodes(const std::uint8_t* at) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}

// Four codes, each in two neighbouring 32-bit lanes.
__m256i fourCodesTwice(const std::uint8_t* at) {
    std::int32_t word;
    std::memcpy(&word, at, 4);
    const __m128i four = _mm_cvtsi32_si128(word);
    return _mm256_cvtepu8_epi32(_mm_unpacklo_epi8(four, four));
}

// Two codes, each in four neighbouring 32-bit lanes.
__m256i twoCodesFourTimes(const std::uint8_t* at) {
    std::uint16_t pair;
    std::memcpy(&pair, at, 2);
    const __m128i two = _mm_cvtsi32_si128(pair);
    const __m128i doubled = _mm_unpacklo_epi8(two, two);
    return _mm256_cvtepu8_epi32(_mm_unpacklo_epi16(doubled, doubled));
}

// codeToWorking of sixteen codes, as sixteen int16.
__m256i sixteenWorking(const Decoding& working, const std::uint8_t* at) {
    const __m128i codes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm256_set_m128i(working(_mm256_cvtepu8_epi32(_mm_srli_si128(codes, 8))),
                            working(_mm256_cvtepu8_epi32(codes)));
}

// Eight int16 values, each over two neighbouring columns.
__m256i doubledColumns(__m128i values) {
    const __m256i wide = _mm256_cvtepu16_epi32(values);
    return _mm256_or_si256(wide, _mm256_slli_epi32(wide, 16));
}

void storeSixteen(std::int16_t* at, __m256i values) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), values); }

void encodeGroup(const YcPixel* upper, const YcPixel* lower, std::int32_t width, std::uint8_t* upperCodes,
                 std::uint8_t* lowerCodes, std::uint8_t* cbCodes, std::uint8_t* crCodes, const PlaneCoding& luma,
                 const PlaneCoding& chroma) {
    const __m128i lumaSpan = _mm_set1_epi32(luma.codeSpan);
    const __m128i lumaZero = _mm_set1_epi32(luma.zeroCode);
    const __m128i chromaSpan = _mm_set1_epi32(chroma.codeSpan);
    const __m128i chromaZero = _mm_set1_epi32(chroma.zeroCode);
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const EightPixels top = loadEight(upper + x);
        const EightPixels bottom = loadEight(lower + x);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(upperCodes + x), lumaCodes(top.y, lumaSpan, lumaZero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(lowerCodes + x), lumaCodes(bottom.y, lumaSpan, lumaZero));
        storeFour(cbCodes + x / 2, chromaCodes(top.cb, bottom.cb, chromaSpan, chromaZero));
        storeFour(crCodes + x / 2, chromaCodes(top.cr, bottom.cr, chromaSpan, chromaZero));
    }
    // The last pixels of the row, one at a time.
    for (std::int32_t rest = x; rest < width; ++rest) {
        upperCodes[rest] = static_cast<std::uint8_t>(workingToCode(upper[rest].y, 1, luma));
        lowerCodes[rest] = static_cast<std::uint8_t>(workingToCode(lower[rest].y, 1, luma));
    }
    for (; x < width; x += 2) {
        const std::int32_t count = x + 1 < width ? 2 : 1;
        std::int32_t cb = 0, cr = 0;
        for (std::int32_t i = x; i < x + count; ++i) {
            cb += upper[i].cb + lower[i].cb;
            cr += upper[i].cr + lower[i].cr;
        }
        cbCodes[x / 2] = static_cast<std::uint8_t>(workingToCode(cb, 2 * count, chroma));
        crCodes[x / 2] = static_cast<std::uint8_t>(workingToCode(cr, 2 * count, chroma));
    }
}

void decodeGroup(const std::uint8_t* upperCodes, const std::uint8_t* lowerCodes, const std::uint8_t* cbCodes,
                 const std::uint8_t* crCodes, std::int32_t width, YcPixel* upper, YcPixel* lower,
                 const PlaneCoding& luma, const PlaneCoding& chroma) {
    const Decoding lumaWorking(luma), chromaWorking(chroma);
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i cb = chromaWorking(fourCodesTwice(cbCodes + x / 2));
        const __m128i cr = chromaWorking(fourCodesTwice(crCodes + x / 2));
        storeEight(lower + x, lumaWorking(eightCodes(lowerCodes + x)), cb, cr);
        storeEight(upper + x, lumaWorking(eightCodes(upperCodes + x)), cb, cr);
    }
    for (; x < width; ++x) {
        const std::int16_t cb = codeToWorking(cbCodes[x / 2], chroma);
        const std::int16_t cr = codeToWorking(crCodes[x / 2], chroma);
        lower[x] = YcPixel{codeToWorking(lowerCodes[x], luma), cb, cr};
        upper[x] = YcPixel{codeToWorking(upperCodes[x], luma), cb, cr};
    }
}

// One row of a 4:1:1 frame, which is a group of its own.
void encodeRow411(const YcPixel* pixels, std::int32_t width, std::uint8_t* yCodes, std::uint8_t* cbCodes,
                  std::uint8_t* crCodes, const PlaneCoding& luma, const PlaneCoding& chroma) {
    const __m128i lumaSpan = _mm_set1_epi32(luma.codeSpan);
    const __m128i lumaZero = _mm_set1_epi32(luma.zeroCode);
    const __m128i chromaSpan = _mm_set1_epi32(chroma.codeSpan);
    const __m128i chromaZero = _mm_set1_epi32(chroma.zeroCode);
    std::int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const EightPixels first = loadEight(pixels + x);
        const EightPixels second = loadEight(pixels + x + 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(yCodes + x), lumaCodes(first.y, lumaSpan, lumaZero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(yCodes + x + 8), lumaCodes(second.y, lumaSpan, lumaZero));
        storeFour(cbCodes + x / 4, chromaCodesOfRow(first.cb, second.cb, chromaSpan, chromaZero));
        storeFour(crCodes + x / 4, chromaCodesOfRow(first.cr, second.cr, chromaSpan, chromaZero));
    }
    for (std::int32_t rest = x; rest < width; ++rest) {
        yCodes[rest] = static_cast<std::uint8_t>(workingToCode(pixels[rest].y, 1, luma));
    }
    chromaTail411(x, width, [pixels](std::int32_t i) { return pixels[i].cb; }, chroma, cbCodes);
    chromaTail411(x, width, [pixels](std::int32_t i) { return pixels[i].cr; }, chroma, crCodes);
}

void decodeRow411(const std::uint8_t* yCodes, const std::uint8_t* cbCodes, const std::uint8_t* crCodes,
                  std::int32_t width, YcPixel* pixels, const PlaneCoding& luma, const PlaneCoding& chroma) {
    const Decoding lumaWorking(luma), chromaWorking(chroma);
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m128i cb = chromaWorking(twoCodesFourTimes(cbCodes + x / 4));
        const __m128i cr = chromaWorking(twoCodesFourTimes(crCodes + x / 4));
        storeEight(pixels + x, lumaWorking(eightCodes(yCodes + x)), cb, cr);
    }
    for (; x < width; ++x) {
        pixels[x] = YcPixel{codeToWorking(yCodes[x], luma), codeToWorking(cbCodes[x / 4], chroma),
                            codeToWorking(crCodes[x / 4], chroma)};
    }
}

// The planar path's rows, from and to 16-bit planes: no fields to weave.
// Sixteen pixels a step: their luma in two quotients of eight, their chroma
// in one, each value then doubled across its column pair. Each tile's own
// columns are decoded once; its aprons are copied from its neighbours.
void decodeTileGroup(const std::uint8_t* upperCodes, const std::uint8_t* lowerCodes, const std::uint8_t* cbCodes,
                     const std::uint8_t* crCodes, const BandTiles& band, std::int32_t y, bool twoRows,
                     std::int32_t width, const PlaneCoding& luma, const PlaneCoding& chroma) {
    const Decoding lumaWorking(luma), chromaWorking(chroma);
    const std::ptrdiff_t down = BandTiles::kRowStride;
    const int rows = twoRows ? 2 : 1;
    const std::int32_t tiles = BandTiles::tilesFor(width);
    for (std::int32_t tile = 0; tile < tiles; ++tile) {
        const std::int32_t x0 = tile * BandTiles::kTile;
        const std::int32_t end = std::min(width, x0 + BandTiles::kTile);
        std::int16_t* upperY = band.at(tile, y, BandTiles::kSourceY) - x0;
        std::int16_t* upperCb = band.at(tile, y, BandTiles::kSourceCb) - x0;
        std::int16_t* upperCr = band.at(tile, y, BandTiles::kSourceCr) - x0;
        std::int32_t x = x0;
        for (; x + 16 <= end; x += 16) {
            const __m256i cb = doubledColumns(chromaWorking(eightCodes(cbCodes + x / 2)));
            const __m256i cr = doubledColumns(chromaWorking(eightCodes(crCodes + x / 2)));
            storeSixteen(upperY + x, sixteenWorking(lumaWorking, upperCodes + x));
            storeSixteen(upperCb + x, cb);
            storeSixteen(upperCr + x, cr);
            if (!twoRows) continue;
            storeSixteen(upperY + down + x, sixteenWorking(lumaWorking, lowerCodes + x));
            storeSixteen(upperCb + down + x, cb);
            storeSixteen(upperCr + down + x, cr);
        }
        for (; x < end; ++x) {
            const std::int16_t cb = codeToWorking(cbCodes[x / 2], chroma);
            const std::int16_t cr = codeToWorking(crCodes[x / 2], chroma);
            upperY[x] = codeToWorking(upperCodes[x], luma);
            upperCb[x] = cb;
            upperCr[x] = cr;
            if (!twoRows) continue;
            upperY[down + x] = codeToWorking(lowerCodes[x], luma);
            upperCb[down + x] = cb;
            upperCr[down + x] = cr;
        }
    }
    copyAprons(band, y, rows, tiles);
}

// One row of a 4:1:1 frame into the tiles, 32 pixels a step: their luma in
// four quotients of eight, their eight chroma codes in one, each value then
// spread over its four columns; sixteen pixels, and then one, at a time
// towards a row's end.
void decodeTileRow411(const std::uint8_t* yCodes, const std::uint8_t* cbCodes, const std::uint8_t* crCodes,
                      const BandTiles& band, std::int32_t y, std::int32_t width, const PlaneCoding& luma,
                      const PlaneCoding& chroma) {
    const Decoding lumaWorking(luma), chromaWorking(chroma);
    // Values w0..w7 into w0 w0 w0 w0 w1 ... w3 (first) and w4 ... w7 (second).
    auto spreadEight = [](__m128i values, __m256i& first, __m256i& second) {
        const __m128i low = _mm_unpacklo_epi16(values, values);
        const __m128i high = _mm_unpackhi_epi16(values, values);
        first = _mm256_set_m128i(_mm_unpackhi_epi32(low, low), _mm_unpacklo_epi32(low, low));
        second = _mm256_set_m128i(_mm_unpackhi_epi32(high, high), _mm_unpacklo_epi32(high, high));
    };
    const std::int32_t tiles = BandTiles::tilesFor(width);
    for (std::int32_t tile = 0; tile < tiles; ++tile) {
        const std::int32_t x0 = tile * BandTiles::kTile;
        const std::int32_t end = std::min(width, x0 + BandTiles::kTile);
        std::int16_t* lumaOut = band.at(tile, y, BandTiles::kSourceY) - x0;
        std::int16_t* cbOut = band.at(tile, y, BandTiles::kSourceCb) - x0;
        std::int16_t* crOut = band.at(tile, y, BandTiles::kSourceCr) - x0;
        std::int32_t x = x0;
        for (; x + 32 <= end; x += 32) {
            storeSixteen(lumaOut + x, sixteenWorking(lumaWorking, yCodes + x));
            storeSixteen(lumaOut + x + 16, sixteenWorking(lumaWorking, yCodes + x + 16));
            __m256i first, second;
            spreadEight(chromaWorking(eightCodes(cbCodes + x / 4)), first, second);
            storeSixteen(cbOut + x, first);
            storeSixteen(cbOut + x + 16, second);
            spreadEight(chromaWorking(eightCodes(crCodes + x / 4)), first, second);
            storeSixteen(crOut + x, first);
            storeSixteen(crOut + x + 16, second);
        }
        // Four codes, each over four columns: doubled, then doubled again.
        for (; x + 16 <= end; x += 16) {
            storeSixteen(lumaOut + x, sixteenWorking(lumaWorking, yCodes + x));
            storeSixteen(cbOut + x, doubledColumns(chromaWorking(fourCodesTwice(cbCodes + x / 4))));
            storeSixteen(crOut + x, doubledColumns(chromaWorking(fourCodesTwice(crCodes + x / 4))));
        }
        for (; x < end; ++x) {
            lumaOut[x] = codeToWorking(yCodes[x], luma);
            cbOut[x] = codeToWorking(cbCodes[x / 4], chroma);
            crOut[x] = codeToWorking(crCodes[x / 4], chroma);
        }
    }
    copyAprons(band, y, 1, tiles);
}

void encodePlaneGroup(const PixelPlanes& pixels, std::int32_t y, std::int32_t width, std::uint8_t* upperCodes,
                      std::uint8_t* lowerCodes, std::uint8_t* cbCodes, std::uint8_t* crCodes, const PlaneCoding& luma,
                      const PlaneCoding& chroma) {
    const __m128i lumaSpan = _mm_set1_epi32(luma.codeSpan);
    const __m128i lumaZero = _mm_set1_epi32(luma.zeroCode);
    const __m128i chromaSpan = _mm_set1_epi32(chroma.codeSpan);
    const __m128i chromaZero = _mm_set1_epi32(chroma.zeroCode);
    const std::int16_t* upperY = pixels.y + y * pixels.stride;
    const std::int16_t* upperCb = pixels.cb + y * pixels.stride;
    const std::int16_t* upperCr = pixels.cr + y * pixels.stride;
    const std::ptrdiff_t down = pixels.stride;
    auto load = [](const std::int16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    std::int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(upperCodes + x), lumaCodes(load(upperY + x), lumaSpan, lumaZero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(lowerCodes + x),
                         lumaCodes(load(upperY + down + x), lumaSpan, lumaZero));
        storeFour(cbCodes + x / 2, chromaCodes(load(upperCb + x), load(upperCb + down + x), chromaSpan, chromaZero));
        storeFour(crCodes + x / 2, chromaCodes(load(upperCr + x), load(upperCr + down + x), chromaSpan, chromaZero));
    }
    for (std::int32_t rest = x; rest < width; ++rest) {
        upperCodes[rest] = static_cast<std::uint8_t>(workingToCode(upperY[rest], 1, luma));
        lowerCodes[rest] = static_cast<std::uint8_t>(workingToCode(upperY[down + rest], 1, luma));
    }
    for (; x < width; x += 2) {
        const std::int32_t count = x + 1 < width ? 2 : 1;
        std::int32_t cb = 0, cr = 0;
        for (std::int32_t i = x; i < x + count; ++i) {
            cb += upperCb[i] + upperCb[down + i];
            cr += upperCr[i] + upperCr[down + i];
        }
        cbCodes[x / 2] = static_cast<std::uint8_t>(workingToCode(cb, 2 * count, chroma));
        crCodes[x / 2] = static_cast<std::uint8_t>(workingToCode(cr, 2 * count, chroma));
    }
}

// One row of a 4:1:1 frame from the planes, sixteen pixels a step.
void encodePlaneRow411(const PixelPlanes& pixels, std::int32_t y, std::int32_t width, std::uint8_t* yCodes,
                       std::uint8_t* cbCodes, std::uint8_t* crCodes, const PlaneCoding& luma,
                       const PlaneCoding& chroma) {
    const __m128i lumaSpan = _mm_set1_epi32(luma.codeSpan);
    const __m128i lumaZero = _mm_set1_epi32(luma.zeroCode);
    const __m128i chromaSpan = _mm_set1_epi32(chroma.codeSpan);
    const __m128i chromaZero = _mm_set1_epi32(chroma.zeroCode);
    const std::int16_t* lumaRow = pixels.y + y * pixels.stride;
    const std::int16_t* cbRow = pixels.cb + y * pixels.stride;
    const std::int16_t* crRow = pixels.cr + y * pixels.stride;
    auto load = [](const std::int16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    std::int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(yCodes + x), lumaCodes(load(lumaRow + x), lumaSpan, lumaZero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(yCodes + x + 8), lumaCodes(load(lumaRow + x + 8), lumaSpan, lumaZero));
        storeFour(cbCodes + x / 4, chromaCodesOfRow(load(cbRow + x), load(cbRow + x + 8), chromaSpan, chromaZero));
        storeFour(crCodes + x / 4, chromaCodesOfRow(load(crRow + x), load(crRow + x + 8), chromaSpan, chromaZero));
    }
    for (std::int32_t rest = x; rest < width; ++rest) {
        yCodes[rest] = static_cast<std::uint8_t>(workingToCode(lumaRow[rest], 1, luma));
    }
    chromaTail411(x, width, [cbRow](std::int32_t i) { return cbRow[i]; }, chroma, cbCodes);
    chromaTail411(x, width, [crRow](std::int32_t i) { return crRow[i]; }, chroma, crCodes);
}

}  // namespace

void decodeRowGroupsAvx2(const PlanarFrame& planes, YcPixel* pixels, std::int32_t pixelStride,
                         std::int32_t firstGroup, std::int32_t endGroup) {
    const PackedLayout layout = packedLayoutOf(planes);
    if (layout == PackedLayout::kNone) {
        decodeRowGroups(planes, pixels, pixelStride, firstGroup, endGroup);
        return;
    }
    const PlanarFormat& format = planes.format;
    const PlaneCoding luma = lumaCoding(format.bitDepth, format.range);
    const PlaneCoding chroma = chromaCoding(format.bitDepth, format.range);
    if (layout == PackedLayout::k411x8) {
        for (std::int32_t y = firstGroup; y < endGroup; ++y) {
            decodeRow411(planes.planes[0].data + y * planes.planes[0].stride,
                         planes.planes[1].data + y * planes.planes[1].stride,
                         planes.planes[2].data + y * planes.planes[2].stride, format.width,
                         pixels + static_cast<std::ptrdiff_t>(y) * pixelStride, luma, chroma);
        }
        return;
    }
    for (std::int32_t group = firstGroup; group < endGroup; ++group) {
        const std::int32_t y = 2 * group;
        // The last group of an odd height has one row: it is written twice.
        const std::int32_t lowerY = std::min(y + 1, format.height - 1);
        decodeGroup(planes.planes[0].data + y * planes.planes[0].stride,
                    planes.planes[0].data + lowerY * planes.planes[0].stride,
                    planes.planes[1].data + group * planes.planes[1].stride,
                    planes.planes[2].data + group * planes.planes[2].stride, format.width,
                    pixels + static_cast<std::ptrdiff_t>(y) * pixelStride,
                    pixels + static_cast<std::ptrdiff_t>(lowerY) * pixelStride, luma, chroma);
    }
}

void encodeRowGroupsAvx2(const YcPixel* pixels, std::int32_t pixelStride, const PlanarFrame& planes,
                         std::int32_t firstGroup, std::int32_t endGroup) {
    const PlanarFormat& format = planes.format;
    const PackedLayout layout = packedLayoutOf(planes);
    if (layout == PackedLayout::kNone) {
        encodeRowGroups(pixels, pixelStride, planes, firstGroup, endGroup);
        return;
    }
    const PlaneCoding luma = lumaCoding(format.bitDepth, format.range);
    const PlaneCoding chroma = chromaCoding(format.bitDepth, format.range);
    if (layout == PackedLayout::k411x8) {
        for (std::int32_t y = firstGroup; y < endGroup; ++y) {
            encodeRow411(pixels + static_cast<std::ptrdiff_t>(y) * pixelStride, format.width,
                         planes.planes[0].data + y * planes.planes[0].stride,
                         planes.planes[1].data + y * planes.planes[1].stride,
                         planes.planes[2].data + y * planes.planes[2].stride, luma, chroma);
        }
        return;
    }
    // An odd height ends in a group of one row.
    const std::int32_t wholeGroups = std::min(endGroup, format.height / 2);
    for (std::int32_t group = firstGroup; group < wholeGroups; ++group) {
        const YcPixel* upper = pixels + static_cast<std::ptrdiff_t>(2 * group) * pixelStride;
        std::uint8_t* upperCodes = planes.planes[0].data + 2 * group * planes.planes[0].stride;
        encodeGroup(upper, upper + pixelStride, format.width, upperCodes, upperCodes + planes.planes[0].stride,
                    planes.planes[1].data + group * planes.planes[1].stride,
                    planes.planes[2].data + group * planes.planes[2].stride, luma, chroma);
    }
    if (wholeGroups < endGroup) encodeRowGroups(pixels, pixelStride, planes, std::max(firstGroup, wholeGroups), endGroup);
}

void decodeIntoTilesAvx2(const PlanarFrame& planes, const BandTiles& band) {
    decodeIntoTilesBy<decodeTileGroup, decodeTileRow411>(planes, band);
}

void encodeFromPlanesAvx2(const PixelPlanes& pixels, const PlanarFrame& planes) {
    encodeFromPlanesBy<encodePlaneGroup, encodePlaneRow411>(pixels, planes);
}

}  // namespace zidizaz
