// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The plug-in as the host sees it: a DLL loaded with LoadLibrary, and its one
// export, GetFilterTable, found both by name and by ordinal 1.

#include <windows.h>

#include <string>

#include "plugin/host_abi.h"

namespace zidizaz::host {

using GetFilterTableFunction = FilterDescriptor*(ZIDIZAZ_CDECL*)();

class PluginLibrary {
public:
    // Loads the DLL; a failure to load or a missing export is a failed check
    // and leaves the library unusable (isLoaded() false).
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool isLoaded() const { return getFilterTable_ != nullptr; }
    HMODULE module() const { return module_; }
    GetFilterTableFunction byName() const { return getFilterTable_; }
    GetFilterTableFunction byOrdinal() const { return byOrdinal_; }
    FilterDescriptor* descriptor() const { return getFilterTable_(); }

    // True when the address lies inside the loaded image.
    bool contains(const void* address) const;

private:
    HMODULE module_ = nullptr;
    GetFilterTableFunction getFilterTable_ = nullptr;
    GetFilterTableFunction byOrdinal_ = nullptr;
};

}  // namespace zidizaz::host
