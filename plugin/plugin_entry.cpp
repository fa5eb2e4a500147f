// SPDX-License-Identifier: BSD-2-Clause
// What the Windows loader and the host see of the library: the one export
// and the entry point.

#include <windows.h>

#include "plugin/filter_descriptor.h"

// Exported by its plain name at ordinal 1 (zidizaz.def). Always the same
// address: the one static descriptor.
extern "C" zidizaz::FilterDescriptor* ZIDIZAZ_CDECL GetFilterTable() { return &zidizaz::filterDescriptor; }

// Reached from the C runtime's DLL start-up code, which the loader enters and
// which only prepares the statically linked runtime. The library's own storage
// is complete in its image, so there is nothing to do on any notification but
// report success.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
