// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Whether this build runs under AddressSanitizer or ThreadSanitizer. Both
// reserve terabytes of address space at start, so cases that limit the
// address space (ulimit -v, RLIMIT_AS) cannot run under them and skip.

namespace zidizaz::testing {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif
#else
inline constexpr bool kSanitizerBuild = false;
#endif

}  // namespace zidizaz::testing
