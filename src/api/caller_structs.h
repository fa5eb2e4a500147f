// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The structs a caller of the C interface fills start with struct_size, the
// size of the struct as the caller's header declares it; later releases add
// fields only at the end. A caller built against an older header hands in a
// shorter struct, one built against a newer header a longer one. The library
// reads the bytes both it and the caller know (the fields the caller's size
// covers, up to the end of the library's own struct) over its own defaults,
// and never reads or writes past the caller's size.
//
// Everything here goes through bytes: the caller's object may be shorter than
// the library's struct, so it is never read through a pointer to that type.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zidizaz {

// The struct_size a caller's struct starts with.
inline std::uint32_t callerStructSize(const void* caller) {
    std::uint32_t size = 0;
    std::memcpy(&size, caller, sizeof size);
    return size;
}

// Element `index` of a caller's array of structs, which its compiler laid
// out at the caller's sizeof: each element lies the first one's struct_size
// after the one before (which a default function set to that sizeof), not
// the library's sizeof, which differs for a caller built against another
// release's header. False when the element would lie beyond the end of the
// address space (which only a 32-bit build can meet: at most 16 frames of
// at most 2^32 bytes are stepped over). The first element's struct_size must already be known to
// be at least the first release's size.
inline bool callerArrayElement(const void* first, std::int32_t index, const void*& element) {
    const auto start = reinterpret_cast<std::uintptr_t>(first);
    const std::uint64_t offset = std::uint64_t{callerStructSize(first)} * static_cast<std::uint64_t>(index);
    if (offset > std::numeric_limits<std::uintptr_t>::max() - start) return false;
    element = static_cast<const unsigned char*>(first) + static_cast<std::uintptr_t>(offset);
    return true;
}

// `known` holds the library's defaults; the caller's fields that both sizes
// cover replace them. struct_size must already be known to be at least the
// first release's size.
template <typename Struct>
void readCallerStruct(const void* caller, Struct& known) {
    const std::size_t covered = std::min<std::size_t>(callerStructSize(caller), sizeof(Struct));
    std::memcpy(&known, caller, covered);
    // struct_size keeps what the caller said, which is no longer the size of `known`.
    known.struct_size = static_cast<std::uint32_t>(sizeof(Struct));
}

// A default function: `defaults` into the caller's `size` bytes, struct_size
// set to `size`; the bytes of fields this library does not know are zeroed.
// Nothing for NULL or for a size too small to hold struct_size.
template <typename Struct>
void writeCallerDefaults(void* caller, std::size_t size, Struct defaults) {
    static_assert(offsetof(Struct, struct_size) == 0 && sizeof(defaults.struct_size) == sizeof(std::uint32_t));
    if (caller == nullptr || size < sizeof(std::uint32_t)) return;
    defaults.struct_size = static_cast<std::uint32_t>(std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
    auto* bytes = static_cast<unsigned char*>(caller);
    const std::size_t known = std::min(size, sizeof(Struct));
    std::memcpy(bytes, &defaults, known);
    if (size > known) std::memset(bytes + known, 0, size - known);
}

}  // namespace zidizaz
