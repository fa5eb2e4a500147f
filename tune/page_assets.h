// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The page's static files (page/ beside this file), built into the program so
// that the tuner reads no file but the user's clip.

#include <cstddef>
#include <string_view>

namespace zidizaz::tune {

struct PageAsset {
    const char* name;         // "index.html"
    const char* contentType;  // "text/html; charset=utf-8"
    const char* bytes;
    std::size_t size;
};

// The file called `name`, or nullptr.
const PageAsset* findPageAsset(std::string_view name);

}  // namespace zidizaz::tune
