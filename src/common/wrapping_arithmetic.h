// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The filter's integer arithmetic is defined on 32-bit two's-complement values
// that wrap on overflow, and on 16-bit fields that keep the low 16 bits of
// whatever is stored. Signed overflow is undefined in C++, so every operation
// that may wrap goes through unsigned arithmetic here. Right shifts of signed
// values are arithmetic in C++20, which is exactly the flooring shift we need.

#include <cstdint>

namespace zidizaz {

constexpr std::int32_t wrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t wrapMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// A sum computed in wrapping unsigned arithmetic, read back as the signed
// value it stands for and shifted arithmetically (flooring).
constexpr std::int32_t shiftWrapped(std::uint32_t value, int bits) { return static_cast<std::int32_t>(value) >> bits; }

// Keeps the low 16 bits of a 32-bit value, read back as signed.
constexpr std::int16_t lowSixteenBits(std::int32_t value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

}  // namespace zidizaz
