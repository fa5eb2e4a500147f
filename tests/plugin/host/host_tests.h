// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// The test host's groups of checks. Each runs in a process of its own (one
// ctest test each), so each starts with a freshly loaded plug-in.

#include <string>

namespace zidizaz::host {

struct HostContext {
    std::string pluginPath;  // the DLL under test
    std::string casesDir;    // frames and native outputs from write_frame_cases
    std::string caseFilter;  // bit-exact cases: only names starting with this
};

void checkExportsAndDescriptor(const HostContext& context);
void checkInitFilter(const HostContext& context);
void checkLoaderNotifications(const HostContext& context);
void checkMarkedFrameGate(const HostContext& context);
void checkDescriptorCopy(const HostContext& context);
void checkCheckBoxValues(const HostContext& context);
void checkEmptyFrames(const HostContext& context);
void checkFramesBeyondLimit(const HostContext& context);
void checkBitExactCases(const HostContext& context);
void checkMisalignedStack(const HostContext& context);

}  // namespace zidizaz::host
