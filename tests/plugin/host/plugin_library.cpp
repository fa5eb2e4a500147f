// SPDX-License-Identifier: BSD-2-Clause
#include "tests/plugin/host/plugin_library.h"

#include "tests/support/check.h"

namespace zidizaz::host {

// Loads the DLL and looks its export up twice, by name and by ordinal. The two pointers are stored
// only when both lookups agree, so isLoaded() also vouches for the ordinal, and descriptor() may
// be called only after it returns true. The destructor unloads the module even if the lookups
// failed.
PluginLibrary::PluginLibrary(const std::string& path) {
    module_ = LoadLibraryA(path.c_str());
    CHECK(module_ != nullptr, "LoadLibrary(%s) failed, error %lu", path.c_str(), GetLastError());
    if (!module_) return;
    // GetProcAddress hands back a generic FARPROC; the export's real type is
    // the host's contract.
    const auto named = reinterpret_cast<GetFilterTableFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, "GetFilterTable")));
    const auto ordinal = reinterpret_cast<GetFilterTableFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(1))));
    CHECK(named != nullptr, "GetFilterTable not exported by its plain name");
    CHECK(ordinal != nullptr, "no export at ordinal 1");
    CHECK(named == ordinal, "ordinal 1 is not GetFilterTable");
    if (named && named == ordinal) {
        getFilterTable_ = named;
        byOrdinal_ = ordinal;
    }
}

PluginLibrary::~PluginLibrary() {
    if (module_) CHECK(FreeLibrary(module_), "FreeLibrary failed, error %lu", GetLastError());
}

bool PluginLibrary::contains(const void* address) const {
    MEMORY_BASIC_INFORMATION region{};
    if (!VirtualQuery(address, &region, sizeof region)) return false;
    // Windows uses an image's base address as its module handle, so pages of the DLL report
    // module_ as their allocation base.
    return region.AllocationBase == module_;
}

}  // namespace zidizaz::host
