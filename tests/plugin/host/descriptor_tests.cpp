// SPDX-License-Identifier: BSD-2-Clause
// What the host finds when it loads the plug-in: the export, the descriptor
// with its arrays and Shift_JIS strings, the init callback, and a library
// that survives the loader's notifications.

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "tests/plugin/host/fake_host.h"
#include "tests/support/check.h"
#include "tests/plugin/host/host_tests.h"
#include "tests/plugin/host/plugin_library.h"

namespace zidizaz::host {
namespace {

// VirtualQuery reports the protection of the pages that hold the address, so nothing is written to
// find out. The copy-on-write flags count as writable because the loader maps an image's data
// pages that way until their first write. A failed query counts as not writable.
bool isWritable(const void* address) {
    MEMORY_BASIC_INFORMATION region{};
    if (!VirtualQuery(address, &region, sizeof region)) return false;
    return (region.Protect & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

// `length` counts bytes without the NUL, and both strings must hold at least length + 1 bytes. The
// early return keeps a null address from reaching memcmp.
void checkString(const PluginLibrary& plugin, const char* actual, const char* expected, std::size_t length,
                 const char* what) {
    CHECK(actual != nullptr, "%s: null string address", what);
    if (!actual) return;
    CHECK(plugin.contains(actual), "%s: string lies outside the plug-in", what);
    // The terminating NUL is part of the comparison.
    CHECK(std::memcmp(actual, expected, length + 1) == 0, "%s: bytes differ from the expected Shift_JIS", what);
}

// Each element gets its own check, so a failure names the index and both values. A null array is
// reported once and never read.
void checkValues(const PluginLibrary& plugin, const std::int32_t* actual, const std::int32_t* expected, int count,
                 const char* what) {
    CHECK(actual != nullptr, "%s: null array address", what);
    if (!actual) return;
    CHECK(plugin.contains(actual), "%s: array lies outside the plug-in", what);
    for (int i = 0; i < count; ++i)
        CHECK(actual[i] == expected[i], "%s[%d] is %d, expected %d", what, i, actual[i], expected[i]);
}

// The descriptor as a just-loaded plug-in holds it, before the host stores
// anything into it: all 36 words, and every array and string they designate.
void checkPristineDescriptor(const PluginLibrary& plugin, const FilterDescriptor& descriptor) {
    // Viewing the descriptor as 32-bit words lets the loop reach every word, including those with
    // no named check below. Word index is byte offset / 4, so offset 52 is words[13].
    const auto* words = reinterpret_cast<const std::uint32_t*>(&descriptor);
    // Words holding addresses, by byte offset; every other word has a fixed value.
    constexpr int kAddressOffsets[] = {12, 20, 24, 28, 32, 40, 44, 48, 52};
    struct FixedWord {
        int offset;
        std::uint32_t value;
    };
    // A word in neither table must be zero. Of the 36 words, 9 hold addresses and 3 have these
    // values, which leaves 24 expected to be 0. A descriptor that has been through
    // FakeHost::attachTo fails here, since the host's addresses are neither inside the plug-in nor
    // equal to these constants.
    constexpr FixedWord kFixedWords[] = {{0, 0x00040000}, {16, 3}, {36, 2}};
    for (int offset = 0; offset < 144; offset += 4) {
        bool isAddress = false;
        for (int a : kAddressOffsets) isAddress |= a == offset;
        if (isAddress) {
            // Image addresses differ from load to load, so only the range is checked here. What
            // the name, label and value addresses lead to is compared after the loop.
            CHECK(plugin.contains(reinterpret_cast<const void*>(words[offset / 4])),
                  "descriptor word at offset %d (0x%08x) does not point into the plug-in", offset,
                  static_cast<unsigned>(words[offset / 4]));
            continue;
        }
        std::uint32_t expected = 0;
        for (const FixedWord& fixed : kFixedWords)
            if (fixed.offset == offset) expected = fixed.value;
        CHECK(words[offset / 4] == expected, "descriptor word at offset %d is 0x%08x, expected 0x%08x", offset,
              static_cast<unsigned>(words[offset / 4]), static_cast<unsigned>(expected));
    }

    checkString(plugin, descriptor.name, "Zidizaz", 7, "name");
    // The label array is read only once its address is known to lie in the image. A wrong address
    // has already been reported by the loop and must not crash the test as well.
    if (descriptor.sliderLabels && plugin.contains(descriptor.sliderLabels)) {
        // Lengths are in bytes, not characters: two double-byte Shift_JIS characters make 4.
        checkString(plugin, descriptor.sliderLabels[0], "\x8B\xAD\x93\x78", 4, "slider label 0 (strength)");
        checkString(plugin, descriptor.sliderLabels[1], "\xE8\x87\x92\x6C", 4, "slider label 1 (threshold)");
        checkString(plugin, descriptor.sliderLabels[2], "mode", 4, "slider label 2 (mode)");
    }
    if (descriptor.checkBoxLabels && plugin.contains(descriptor.checkBoxLabels)) {
        checkString(plugin, descriptor.checkBoxLabels[0], "\x83\x7D\x81\x5B\x83\x4E\x82\xCC\x82\xDD", 10,
                    "check box label 0 (marked only)");
        checkString(plugin, descriptor.checkBoxLabels[1], "\x8D\x82\x88\xE6\x8A\x6D\x94\x46", 8,
                    "check box label 1 (show high band)");
    }
    // Entries follow the order of the slider labels: strength, threshold, mode. The first two may
    // go down to -1, while mode runs from 0 to 2.
    constexpr std::int32_t kSliderDefaults[] = {50, 50, 0};
    constexpr std::int32_t kSliderMinimums[] = {-1, -1, 0};
    constexpr std::int32_t kSliderMaximums[] = {200, 200, 2};
    constexpr std::int32_t kCheckBoxDefaults[] = {0, 0};
    checkValues(plugin, descriptor.sliderDefaults, kSliderDefaults, 3, "slider defaults");
    checkValues(plugin, descriptor.sliderMinimums, kSliderMinimums, 3, "slider minimums");
    checkValues(plugin, descriptor.sliderMaximums, kSliderMaximums, 3, "slider maximums");
    checkValues(plugin, descriptor.checkBoxDefaults, kCheckBoxDefaults, 2, "check box defaults");
}

// The exit code is nonzero so that checkLoaderNotifications can tell it from the 0 its variable
// starts with.
DWORD WINAPI idleThread(void*) { return 7; }

}  // namespace

// Gets the descriptor by name twice and by ordinal once, and requires one and the same address
// each time. No FakeHost is attached in this test, because checkPristineDescriptor needs the words
// as loaded.
void checkExportsAndDescriptor(const HostContext& context) {
    PluginLibrary plugin(context.pluginPath);
    if (!plugin.isLoaded()) return;
    FilterDescriptor* first = plugin.byName()();
    FilterDescriptor* again = plugin.byName()();
    FilterDescriptor* byOrdinal = plugin.byOrdinal()();
    CHECK(first != nullptr, "GetFilterTable returned no descriptor");
    if (!first) return;
    CHECK(again == first && byOrdinal == first, "GetFilterTable returned different addresses: %p, %p, %p",
          static_cast<void*>(first), static_cast<void*>(again), static_cast<void*>(byOrdinal));
    CHECK(plugin.contains(first), "the descriptor lies outside the plug-in's image");
    // The host stores its own addresses into this descriptor, as attachTo does, so read-only
    // storage would fault on the first store.
    CHECK(isWritable(first), "the descriptor is not in writable storage");
    checkPristineDescriptor(plugin, *first);
}

void checkInitFilter(const HostContext& context) {
    PluginLibrary plugin(context.pluginPath);
    if (!plugin.isLoaded()) return;
    FilterDescriptor& descriptor = *plugin.descriptor();
    // A byte copy taken before the first call shows a change to any word, named or not. It has to
    // be compared before attachTo, which itself changes three words.
    unsigned char before[sizeof(FilterDescriptor)];
    std::memcpy(before, &descriptor, sizeof before);
    // Whatever the host passes: cdecl leaves the arguments to the caller.
    CHECK(descriptor.initCallback() == 1, "initFilter() did not return 1");
    CHECK(descriptor.initCallback(&descriptor) == 1, "initFilter(descriptor) did not return 1");
    CHECK(descriptor.initCallback(nullptr, 0, -1) == 1, "initFilter(0, 0, -1) did not return 1");
    CHECK(descriptor.initCallback(-1, 0x7FFFFFFF, "text", 4.5, &before, 6, 7, 8) == 1,
          "initFilter with eight odd arguments did not return 1");
    CHECK(std::memcmp(before, &descriptor, sizeof before) == 0, "initFilter changed the descriptor");

    // The second half repeats the call with the host's values in place. Creating the FakeHost sets
    // the trap count to zero, so the counts below belong to this call alone.
    FakeHost host;
    host.attachTo(descriptor);
    CHECK(descriptor.initCallback(&descriptor) == 1, "initFilter after the host stored its values did not return 1");
    CHECK(host.queryLog.calls == 0 && host.trapCalls() == 0, "initFilter called the host");
}

// The inner block ends the first PluginLibrary's lifetime before the module lookup, and the second
// load comes only after that lookup. Loading again earlier would make the lookup find the new
// image.
void checkLoaderNotifications(const HostContext& context) {
    {
        PluginLibrary plugin(context.pluginPath);
        if (!plugin.isLoaded()) return;
        FakeHost host;
        host.attachTo(*plugin.descriptor());
        // Thread attach and detach notifications reach the entry point.
        HANDLE thread = CreateThread(nullptr, 0, idleThread, nullptr, 0, nullptr);
        CHECK(thread != nullptr, "CreateThread failed");
        if (thread) {
            // A thread is signalled only after its detach notification has run, so waiting here
            // gets both notifications done while the plug-in is still loaded. The 10 second limit
            // turns a hang into a failure.
            CHECK(WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0, "thread did not finish");
            DWORD exitCode = 0;
            CHECK(GetExitCodeThread(thread, &exitCode) && exitCode == 7, "thread exit code %lu", exitCode);
            CloseHandle(thread);
        }
    }
    // Windows counts references to a module, so a null handle means that the last one is gone.
    CHECK(GetModuleHandleA("zidizaz.dll") == nullptr, "the plug-in stayed loaded after FreeLibrary");
    // Loaded again: a fresh image, with nothing left of what the host stored.
    PluginLibrary reloaded(context.pluginPath);
    if (!reloaded.isLoaded()) return;
    // Addresses stored by attachTo during the first load would show up here as wrong words.
    checkPristineDescriptor(reloaded, *reloaded.descriptor());
}

}  // namespace zidizaz::host
