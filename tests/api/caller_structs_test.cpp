// SPDX-License-Identifier: BSD-2-Clause
// How the library reads and fills structs of another release's size: a
// shorter caller's missing fields keep the library's defaults, a longer
// caller's unknown fields are neither read nor left uninitialised, and
// nothing is read or written past the caller's size.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "api/caller_structs.h"

namespace {

// One struct in two releases: the second adds a field.
struct FirstRelease {
    std::uint32_t struct_size;
    std::int32_t a;
    std::int32_t b;
};
struct SecondRelease {
    std::uint32_t struct_size;
    std::int32_t a;
    std::int32_t b;
    std::int32_t added;
};

SecondRelease secondDefaults() {
    SecondRelease defaults{};
    defaults.struct_size = sizeof defaults;
    defaults.a = 1;
    defaults.b = 2;
    defaults.added = 3;
    return defaults;
}

// Bytes around a caller's struct that nobody may touch.
template <typename Struct>
struct Fenced {
    unsigned char before[8];
    Struct value;
    unsigned char after[8];
    Fenced() { std::memset(this, 0xA5, sizeof *this); }
    bool fencesIntact() const {
        for (int i = 0; i < 8; ++i) {
            if (before[i] != 0xA5 || after[i] != 0xA5) return false;
        }
        return true;
    }
};

TEST(CallerStructs, AnOlderCallersStructIsFilledAndReadToItsOwnSize) {
    Fenced<FirstRelease> caller;
    zidizaz::writeCallerDefaults(&caller.value, sizeof caller.value, secondDefaults());
    EXPECT_TRUE(caller.fencesIntact());
    EXPECT_EQ(caller.value.struct_size, sizeof(FirstRelease));
    EXPECT_EQ(caller.value.a, 1);
    EXPECT_EQ(caller.value.b, 2);

    caller.value.a = 10;
    caller.value.b = 20;
    SecondRelease known = secondDefaults();
    zidizaz::readCallerStruct(&caller.value, known);
    EXPECT_EQ(known.a, 10);
    EXPECT_EQ(known.b, 20);
    EXPECT_EQ(known.added, 3) << "the field the caller does not have keeps the library's default";
    EXPECT_EQ(known.struct_size, sizeof(SecondRelease));
}

TEST(CallerStructs, ANewerCallersStructIsReadUpToWhatTheLibraryKnows) {
    Fenced<SecondRelease> caller;
    FirstRelease firstDefaults{};
    firstDefaults.struct_size = sizeof firstDefaults;
    firstDefaults.a = 1;
    firstDefaults.b = 2;
    zidizaz::writeCallerDefaults(&caller.value, sizeof caller.value, firstDefaults);
    EXPECT_TRUE(caller.fencesIntact());
    EXPECT_EQ(caller.value.struct_size, sizeof(SecondRelease));
    EXPECT_EQ(caller.value.a, 1);
    EXPECT_EQ(caller.value.added, 0) << "a field the library does not know is zeroed, not left as it was";

    caller.value.a = 10;
    caller.value.added = 30;
    FirstRelease known = firstDefaults;
    zidizaz::readCallerStruct(&caller.value, known);
    EXPECT_EQ(known.a, 10);
    EXPECT_EQ(known.b, 2);
}

TEST(CallerStructs, NothingIsWrittenForNoStructOrNoRoomForItsSize) {
    zidizaz::writeCallerDefaults<SecondRelease>(nullptr, sizeof(SecondRelease), secondDefaults());
    Fenced<std::uint16_t> tiny;
    zidizaz::writeCallerDefaults(&tiny.value, sizeof tiny.value, secondDefaults());
    EXPECT_TRUE(tiny.fencesIntact());
    EXPECT_EQ(tiny.value, 0xA5A5);
}

}  // namespace
