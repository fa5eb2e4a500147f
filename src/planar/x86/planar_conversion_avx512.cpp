// SPDX-License-Identifier: BSD-2-Clause
// The planar path's conversion of 8-bit 4:2:0 and 4:1:1 frames for
// processors with AVX-512 (F, BW, VL, VNNI); this file is built with those
// flags and called only after run-time detection. Thirty-two pixels a step,
// the last ones of a row under a mask; the arithmetic is that of the AVX2
// twin (planar_conversion_avx2.cpp, where the exactness of both directions
// is shown), in lanes twice as many:
//  - In: codeToWorking(code) = floor((2|n| + span) / (2 span)) with the sign
//    of n = (code - zero) * 4096, as the single-precision product with
//    1 / (2 span), truncated.
//  - Out: workingToCode(y, 1) and workingToCode(sum of four, 4) as shifts of
//    the magnitude of the product with the span, the sign put back, the zero
//    code added and the result limited to 0..255; the four are a 2 x 2
//    square in 4:2:0, four neighbours in a row in 4:1:1.
// Other formats, the last row of an odd height in 4:2:0 and the last
// chroma sample of a partial group take the reference's arithmetic
// (decodeIntoTiles and encodeFromPlanes, workingToCode).

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "planar/planar_conversion.h"
#include "planar/x86/planar_conversion_sweeps.h"
#include "planar/x86/planar_conversion_x86.h"

namespace zidizaz {
namespace {

// The first `count` (0..32) lanes.
__mmask32 firstLanes(std::int32_t count) {
    return count >= 32 ? ~__mmask32{0} : (__mmask32{1} << count) - 1;
}
__mmask16 firstLanes16(std::int32_t count) {
    return count >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << count) - 1);
}

// codeToWorking of sixteen codes (32-bit lanes), as sixteen int16.
struct Decoding {
    __m512 span, reciprocal;
    __m512i zero;
    explicit Decoding(const PlaneCoding& coding)
        : span(_mm512_set1_ps(static_cast<float>(coding.codeSpan))),
          reciprocal(_mm512_set1_ps(1.0f / static_cast<float>(2 * coding.codeSpan))),
          zero(_mm512_set1_epi32(coding.zeroCode)) {}
    __m256i operator()(__m512i codes) const {
        const __m512i n = _mm512_slli_epi32(_mm512_sub_epi32(codes, zero), 12);
        const __m512 dividend = _mm512_add_ps(_mm512_cvtepi32_ps(_mm512_slli_epi32(_mm512_abs_epi32(n), 1)), span);
        const __m512i magnitude = _mm512_cvttps_epi32(_mm512_mul_ps(dividend, reciprocal));
        const __m512i quotient =
            _mm512_mask_sub_epi32(magnitude, _mm512_cmplt_epi32_mask(n, _mm512_setzero_si512()), _mm512_setzero_si512(), magnitude);
        return _mm512_cvtepi32_epi16(quotient);
    }
};

// round(value * span / 2^shift), halves away from zero, plus zero, limited
// to 0..255: sixteen 32-bit lanes to sixteen bytes.
template <int kShift>
__m128i codes(__m512i value, __m512i span, __m512i zero) {
    const __m512i product = _mm512_mullo_epi32(value, span);
    const __m512i magnitude = _mm512_abs_epi32(product);
    const __m512i quotient = _mm512_srli_epi32(_mm512_add_epi32(magnitude, _mm512_set1_epi32(1 << (kShift - 1))), kShift);
    const __m512i signedQuotient =
        _mm512_mask_sub_epi32(quotient, _mm512_cmplt_epi32_mask(product, _mm512_setzero_si512()), _mm512_setzero_si512(), quotient);
    return _mm512_cvtusepi32_epi8(_mm512_max_epi32(_mm512_add_epi32(signedQuotient, zero), _mm512_setzero_si512()));
}

// codeToWorking of the first `lanes` of 32 codes, as 32 int16.
__m512i workingOf32(const Decoding& working, __mmask32 lanes, const std::uint8_t* at) {
    const __m256i codes8 = _mm256_maskz_loadu_epi8(lanes, at);
    const __m256i low = working(_mm512_cvtepu8_epi32(_mm256_castsi256_si128(codes8)));
    const __m256i high = working(_mm512_cvtepu8_epi32(_mm256_extracti128_si256(codes8, 1)));
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// The luma codes of the first `lanes` of 32 working values.
__m256i lumaCodesOf32(__mmask32 lanes, const std::int16_t* at, __m512i span, __m512i zero) {
    const __m512i values = _mm512_maskz_loadu_epi16(lanes, at);
    const __m128i low = codes<12>(_mm512_cvtepi16_epi32(_mm512_castsi512_si256(values)), span, zero);
    const __m128i high = codes<12>(_mm512_cvtepi16_epi32(_mm512_extracti64x4_epi64(values, 1)), span, zero);
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

void decodeTileGroup(const std::uint8_t* upperCodes, const std::uint8_t* lowerCodes, const std::uint8_t* cbCodes,
                     const std::uint8_t* crCodes, const BandTiles& band, std::int32_t y, bool twoRows,
                     std::int32_t width, const PlaneCoding& luma, const PlaneCoding& chroma) {
    const Decoding lumaWorking(luma), chromaWorking(chroma);
    const std::ptrdiff_t down = BandTiles::kRowStride;
    const std::int32_t tiles = BandTiles::tilesFor(width);
    for (std::int32_t tile = 0; tile < tiles; ++tile) {
        const std::int32_t x0 = tile * BandTiles::kTile;
        const std::int32_t end = std::min(width, x0 + BandTiles::kTile);
        std::int16_t* upperY = band.at(tile, y, BandTiles::kSourceY) - x0;
        std::int16_t* upperCb = band.at(tile, y, BandTiles::kSourceCb) - x0;
        std::int16_t* upperCr = band.at(tile, y, BandTiles::kSourceCr) - x0;
        for (std::int32_t x = x0; x < end; x += 32) {
            const std::int32_t count = end - x;
            const __mmask32 lanes = firstLanes(count);
            auto chromaOf = [&](const std::uint8_t* row) {
                const __m128i codes8 = _mm_maskz_loadu_epi8(firstLanes16((count + 1) / 2), row + x / 2);
                const __m512i values = _mm512_cvtepu16_epi32(chromaWorking(_mm512_cvtepu8_epi32(codes8)));
                return _mm512_or_si512(values, _mm512_slli_epi32(values, 16));
            };
            const __m512i cb = chromaOf(cbCodes), cr = chromaOf(crCodes);
            _mm512_mask_storeu_epi16(upperY + x, lanes, workingOf32(lumaWorking, lanes, upperCodes + x));
            _mm512_mask_storeu_epi16(upperCb + x, lanes, cb);
            _mm512_mask_storeu_epi16(upperCr + x, lanes, cr);
            if (!twoRows) continue;
            _mm512_mask_storeu_epi16(upperY + down + x, lanes, workingOf32(lumaWorking, lanes, lowerCodes + x));
            _mm512_mask_storeu_epi16(upperCb + down + x, lanes, cb);
            _mm512_mask_storeu_epi16(upperCr + down + x, lanes, cr);
        }
    }
    copyAprons(band, y, twoRows ? 2 : 1, tiles);
}

// Lane i of a vector of 32 int16 takes element i / 4 (Cb) or 8 + i / 4 (Cr)
// of the sixteen values decoded: each chroma value over its four columns.
struct SpreadIndex {
    alignas(64) std::int16_t cb[32];
    alignas(64) std::int16_t cr[32];
    constexpr SpreadIndex() : cb{}, cr{} {
        for (int i = 0; i < 32; ++i) {
            cb[i] = static_cast<std::int16_t>(i / 4);
            cr[i] = static_cast<std::int16_t>(8 + i / 4);
        }
    }
};
constexpr SpreadIndex kSpread;

// One row of a 4:1:1 frame into the tiles: the eight Cb and eight Cr codes
// of 32 pixels decoded together, sixteen lanes, each value then spread over
// its four columns.
void decodeTileRow411(const std::uint8_t* yCodes, const std::uint8_t* cbCodes, const std::uint8_t* crCodes,
                      const BandTiles& band, std::int32_t y, std::int32_t width, const PlaneCoding& luma,
                      const PlaneCoding& chroma) {
    const Decoding lumaWorking(luma), chromaWorking(chroma);
    const __m512i spreadCb = _mm512_load_si512(kSpread.cb);
    const __m512i spreadCr = _mm512_load_si512(kSpread.cr);
    const std::int32_t tiles = BandTiles::tilesFor(width);
    for (std::int32_t tile = 0; tile < tiles; ++tile) {
        const std::int32_t x0 = tile * BandTiles::kTile;
        const std::int32_t end = std::min(width, x0 + BandTiles::kTile);
        std::int16_t* lumaOut = band.at(tile, y, BandTiles::kSourceY) - x0;
        std::int16_t* cbOut = band.at(tile, y, BandTiles::kSourceCb) - x0;
        std::int16_t* crOut = band.at(tile, y, BandTiles::kSourceCr) - x0;
        for (std::int32_t x = x0; x < end; x += 32) {
            const std::int32_t count = end - x;
            const __mmask32 lanes = firstLanes(count);
            _mm512_mask_storeu_epi16(lumaOut + x, lanes, workingOf32(lumaWorking, lanes, yCodes + x));
            const __mmask16 samples = firstLanes16((count + 3) / 4);
            const __m128i both = _mm_unpacklo_epi64(_mm_maskz_loadu_epi8(samples, cbCodes + x / 4),
                                                    _mm_maskz_loadu_epi8(samples, crCodes + x / 4));
            const __m512i values = _mm512_castsi256_si512(chromaWorking(_mm512_cvtepu8_epi32(both)));
            _mm512_mask_storeu_epi16(cbOut + x, lanes, _mm512_permutexvar_epi16(spreadCb, values));
            _mm512_mask_storeu_epi16(crOut + x, lanes, _mm512_permutexvar_epi16(spreadCr, values));
        }
    }
    copyAprons(band, y, 1, tiles);
}

void encodePlaneGroup(const PixelPlanes& pixels, std::int32_t y, std::int32_t width, std::uint8_t* upperCodes,
                      std::uint8_t* lowerCodes, std::uint8_t* cbCodes, std::uint8_t* crCodes, const PlaneCoding& luma,
                      const PlaneCoding& chroma) {
    const __m512i lumaSpan = _mm512_set1_epi32(luma.codeSpan);
    const __m512i lumaZero = _mm512_set1_epi32(luma.zeroCode);
    const __m512i chromaSpan = _mm512_set1_epi32(chroma.codeSpan);
    const __m512i chromaZero = _mm512_set1_epi32(chroma.zeroCode);
    const __m512i ones = _mm512_set1_epi16(1);
    const std::int16_t* upperY = pixels.y + y * pixels.stride;
    const std::int16_t* upperCb = pixels.cb + y * pixels.stride;
    const std::int16_t* upperCr = pixels.cr + y * pixels.stride;
    const std::ptrdiff_t down = pixels.stride;
    // Whole column pairs only: an odd width's last chroma sample covers one
    // column and takes the reference's rounding below.
    const std::int32_t pairedWidth = width & ~1;
    std::int32_t x = 0;
    for (; x < pairedWidth; x += 32) {
        const std::int32_t count = std::min(32, pairedWidth - x);
        const __mmask32 lanes = firstLanes(count);
        auto chromaCodes = [&](const std::int16_t* row) {
            const __m512i sums = _mm512_add_epi32(_mm512_madd_epi16(_mm512_maskz_loadu_epi16(lanes, row + x), ones),
                                                  _mm512_madd_epi16(_mm512_maskz_loadu_epi16(lanes, row + down + x), ones));
            return codes<14>(sums, chromaSpan, chromaZero);
        };
        _mm256_mask_storeu_epi8(upperCodes + x, lanes, lumaCodesOf32(lanes, upperY + x, lumaSpan, lumaZero));
        _mm256_mask_storeu_epi8(lowerCodes + x, lanes, lumaCodesOf32(lanes, upperY + down + x, lumaSpan, lumaZero));
        const __mmask16 samples = firstLanes16(count / 2);
        _mm_mask_storeu_epi8(cbCodes + x / 2, samples, chromaCodes(upperCb));
        _mm_mask_storeu_epi8(crCodes + x / 2, samples, chromaCodes(upperCr));
    }
    if (pairedWidth < width) {
        x = pairedWidth;
        upperCodes[x] = static_cast<std::uint8_t>(workingToCode(upperY[x], 1, luma));
        lowerCodes[x] = static_cast<std::uint8_t>(workingToCode(upperY[down + x], 1, luma));
        cbCodes[x / 2] = static_cast<std::uint8_t>(workingToCode(upperCb[x] + upperCb[down + x], 2, chroma));
        crCodes[x / 2] = static_cast<std::uint8_t>(workingToCode(upperCr[x] + upperCr[down + x], 2, chroma));
    }
}

// One row of a 4:1:1 frame from the planes. Whole groups of four only, 32
// pixels a step: the sums of pairs, then of neighbouring pairs in each
// 64-bit lane, narrowed to the eight sums of Cb and the eight of Cr, whose
// codes are made together; a width that is no multiple of four ends in a
// sample over one to three pixels with the reference's rounding below.
void encodePlaneRow411(const PixelPlanes& pixels, std::int32_t y, std::int32_t width, std::uint8_t* yCodes,
                       std::uint8_t* cbCodes, std::uint8_t* crCodes, const PlaneCoding& luma,
                       const PlaneCoding& chroma) {
    const __m512i lumaSpan = _mm512_set1_epi32(luma.codeSpan);
    const __m512i lumaZero = _mm512_set1_epi32(luma.zeroCode);
    const __m512i chromaSpan = _mm512_set1_epi32(chroma.codeSpan);
    const __m512i chromaZero = _mm512_set1_epi32(chroma.zeroCode);
    const __m512i ones = _mm512_set1_epi16(1);
    const std::int16_t* lumaRow = pixels.y + y * pixels.stride;
    const std::int16_t* cbRow = pixels.cb + y * pixels.stride;
    const std::int16_t* crRow = pixels.cr + y * pixels.stride;
    const std::int32_t groupedWidth = width & ~3;
    for (std::int32_t x = 0; x < groupedWidth; x += 32) {
        const std::int32_t count = std::min(32, groupedWidth - x);
        const __mmask32 lanes = firstLanes(count);
        _mm256_mask_storeu_epi8(yCodes + x, lanes, lumaCodesOf32(lanes, lumaRow + x, lumaSpan, lumaZero));
        auto sumsOfFour = [&](const std::int16_t* row) {
            const __m512i pairs = _mm512_madd_epi16(_mm512_maskz_loadu_epi16(lanes, row + x), ones);
            return _mm512_cvtepi64_epi32(_mm512_add_epi32(pairs, _mm512_srli_epi64(pairs, 32)));
        };
        // Cb's eight sums and Cr's in one vector: their codes in the low and
        // the high eight bytes.
        const __m128i chromaCodes =
            codes<14>(_mm512_inserti64x4(_mm512_castsi256_si512(sumsOfFour(cbRow)), sumsOfFour(crRow), 1), chromaSpan,
                      chromaZero);
        const __mmask16 samples = firstLanes16(count / 4);
        _mm_mask_storeu_epi8(cbCodes + x / 4, samples, chromaCodes);
        _mm_mask_storeu_epi8(crCodes + x / 4, samples, _mm_srli_si128(chromaCodes, 8));
    }
    if (groupedWidth < width) {
        std::int32_t cb = 0, cr = 0;
        for (std::int32_t x = groupedWidth; x < width; ++x) {
            yCodes[x] = static_cast<std::uint8_t>(workingToCode(lumaRow[x], 1, luma));
            cb += cbRow[x];
            cr += crRow[x];
        }
        cbCodes[groupedWidth / 4] = static_cast<std::uint8_t>(workingToCode(cb, width - groupedWidth, chroma));
        crCodes[groupedWidth / 4] = static_cast<std::uint8_t>(workingToCode(cr, width - groupedWidth, chroma));
    }
}

}  // namespace

void decodeIntoTilesAvx512(const PlanarFrame& planes, const BandTiles& band) {
    decodeIntoTilesBy<decodeTileGroup, decodeTileRow411>(planes, band);
}

void encodeFromPlanesAvx512(const PixelPlanes& pixels, const PlanarFrame& planes) {
    encodeFromPlanesBy<encodePlaneGroup, encodePlaneRow411>(pixels, planes);
}

}  // namespace zidizaz
