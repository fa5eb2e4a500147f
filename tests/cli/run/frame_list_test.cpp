// SPDX-License-Identifier: BSD-2-Clause
#include "cli/run/frame_list.h"

#include <gtest/gtest.h>

#include "cli/base/cli_error.h"

namespace zidizaz::cli {
namespace {

// A default-constructed FrameList stands for no selection given, so it must answer yes at both
// ends: frame 0 and frame 1'000'000'000'000, which no 32-bit number holds.
TEST(FrameList, WithoutAListEveryFrameIsSelected) {
    const FrameList all;
    EXPECT_TRUE(all.selectsAll());
    EXPECT_TRUE(all.contains(0));
    EXPECT_TRUE(all.contains(1'000'000'000'000));
}

TEST(FrameList, SingleFramesClosedAndOpenRanges) {
    const FrameList list = FrameList::parse("0-99,250,300-");
    EXPECT_FALSE(list.selectsAll());
    struct Case {
        std::int64_t frame;
        bool selected;
    };
    // The frames lie on both sides of each edge, so an end taken as exclusive shows up: 99 is in
    // and 100 out, 299 is out and 300 in. The last one shows that "300-" has no end.
    const Case cases[] = {{0, true},    {99, true},   {100, false}, {249, false},
                          {250, true},  {251, false}, {299, false}, {300, true},
                          {1'000'000'000'000, true}};
    for (const Case& c : cases) EXPECT_EQ(list.contains(c.frame), c.selected) << "frame " << c.frame;

    // Ranges may overlap and come in any order. These three join into 3 to 9, so 2 and 10 are the
    // nearest frames outside.
    const FrameList overlapping = FrameList::parse("7-9,3-8,5");
    EXPECT_FALSE(overlapping.contains(2));
    EXPECT_TRUE(overlapping.contains(3));
    EXPECT_TRUE(overlapping.contains(9));
    EXPECT_FALSE(overlapping.contains(10));
    EXPECT_TRUE(FrameList::parse("4-4").contains(4));
    EXPECT_FALSE(FrameList::parse("4-4").contains(5));
}

TEST(FrameList, MalformedListsAreRefusedNamingTheItem) {
    struct Case {
        const char* list;
        const char* message;
    };
    // A sign or leading space is refused, though common number parsers take both. The twenty nines
    // exceed what 64 bits hold and must be refused, not wrapped.
    const Case cases[] = {
        {"", "empty"},
        {",", "empty item"},
        {"1,", "empty item"},
        {"1,,2", "empty item"},
        {"a", "'a' is not a frame number"},
        {"-5", "'-5' is not a frame number"},
        {"1-2-3", "'1-2-3'"},
        {"+3", "'+3'"},
        {" 3", "' 3'"},
        {"5-2", "range '5-2' ends before it starts"},
        {"99999999999999999999", "is not a frame number"},
    };
    for (const Case& c : cases) {
        try {
            FrameList::parse(c.list);
            // A non-fatal failure, so the remaining lists are still tried.
            ADD_FAILURE() << "accepted '" << c.list << "'";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("--frames"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace zidizaz::cli
