// SPDX-License-Identifier: BSD-2-Clause
// The plug-in's test host: loads zidizaz.dll the way the host video editor
// does and checks what crosses the boundary.
//
//   zidizaz_host_tests PLUGIN.dll CASES_DIR GROUP [CASE_PREFIX]

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/support/check.h"
#include "tests/plugin/host/host_tests.h"

namespace {

using zidizaz::host::HostContext;

// One selectable group: the name is matched against the third argument, and the table's order is
// the order in which "all" runs them.
struct TestGroup {
    const char* name;
    void (*run)(const HostContext&);
};

constexpr TestGroup kGroups[] = {
    {"exports_and_descriptor", zidizaz::host::checkExportsAndDescriptor},
    {"init_filter", zidizaz::host::checkInitFilter},
    {"loader_notifications", zidizaz::host::checkLoaderNotifications},
    {"marked_frame_gate", zidizaz::host::checkMarkedFrameGate},
    {"descriptor_copy", zidizaz::host::checkDescriptorCopy},
    {"check_box_values", zidizaz::host::checkCheckBoxValues},
    {"empty_frames", zidizaz::host::checkEmptyFrames},
    {"frames_beyond_limit", zidizaz::host::checkFramesBeyondLimit},
    {"bit_exact", zidizaz::host::checkBitExactCases},
    {"misaligned_stack", zidizaz::host::checkMisalignedStack},
};

// A fault inside the plug-in (a guard page touched, a bad address followed)
// must fail the test with a word on what happened, not hang on a dialog.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    std::printf("  FAILED: exception 0x%08lx at %p", record->ExceptionCode, record->ExceptionAddress);
    // An access violation carries two parameters, the kind of access and the address; the count is
    // tested before either is read.
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        std::printf(" (%s address 0x%08lx)", record->ExceptionInformation[0] ? "writing" : "reading",
                    static_cast<unsigned long>(record->ExceptionInformation[1]));
    std::printf("\n");
    std::fflush(stdout);
    // Ending the process here gives a fault its own status, 3, apart from 1 for failed checks and
    // 2 for bad usage.
    ExitProcess(3);
}

void printUsage() {
    std::printf("usage: zidizaz_host_tests PLUGIN.dll CASES_DIR GROUP [CASE_PREFIX]\ngroups: all");
    for (const TestGroup& group : kGroups) std::printf(" %s", group.name);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Without buffering, lines printed before a crash are not lost with the process.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Set before a group runs, so that a DLL that cannot load gives an error code instead of a
    // message box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(reportCrash);
    // argv[0] is the program, so three or four real arguments are accepted.
    if (argc < 4 || argc > 5) {
        printUsage();
        return 2;
    }
    const HostContext context{argv[1], argv[2], argc == 5 ? argv[4] : ""};
    const bool all = std::strcmp(argv[3], "all") == 0;
    bool found = false;
    for (const TestGroup& group : kGroups) {
        if (!all && std::strcmp(argv[3], group.name) != 0) continue;
        found = true;
        // The count runs on through the whole process, so a group's own failures are a difference:
        // 3 before and 5 after means 2, and the group prints FAIL.
        const int failuresBefore = zidizaz::test::failureCount();
        const DWORD start = GetTickCount();
        group.run(context);
        const int failures = zidizaz::test::failureCount() - failuresBefore;
        std::printf("%s %s (%lu ms)\n", failures ? "FAIL" : "ok  ", group.name, GetTickCount() - start);
    }
    // Only a name that matches no table entry gets here, since "all" runs every group.
    if (!found) {
        std::printf("unknown group %s\n", argv[3]);
        printUsage();
        return 2;
    }
    // The total decides the status, which is 1 however many checks failed.
    const int failures = zidizaz::test::failureCount();
    if (failures) std::printf("%d failed checks\n", failures);
    return failures ? 1 : 0;
}
