/*
 * Steps a list of display modes backwards and forwards and checks which group and refresh rate
 * come out. The list holds one group per resolution, and each group holds its refresh rates. A
 * step moves currentGroup in the list itself and returns the index of the entry to use in that
 * group. Going back changes to a smaller width, with the aspect choice deciding between groups of
 * equal width, while going forward stays within one width.
 */
#include <gtest/gtest.h>

#include "ui/video_options_mode_list.h"

namespace {

// Entry ids count from 1 inside each group, so they repeat between groups. The key is the refresh
// rate that a step tries to keep.
DisplayModeGroup Group(uint16_t width, uint16_t height, std::initializer_list<uint8_t> keys) {
    DisplayModeGroup g{width, height, {}};
    uint32_t id = 1;
    for (uint8_t k : keys) g.entries.push_back({id++, k});
    return g;
}

// 800x600 (4:3), 1280x720 (16:9), 1280x800 (16:10), 1280x960 (4:3), 1920x1080 (16:9).
VideoOptionsModeList MakeList() {
    // The groups are in order of rising width, and the tests refer to them by index: 0 is 800x600,
    // 1 to 3 are the 1280 modes and 4 is 1920x1080.
    VideoOptionsModeList list;
    list.groups = {Group(800, 600, {60, 75}), Group(1280, 720, {60}), Group(1280, 800, {50, 60}),
                   Group(1280, 960, {60, 85}), Group(1920, 1080, {60, 75})};
    return list;
}

}  // namespace

TEST(DisplayModeStepping, PreviousTakesTheSmallerWidthNearestTheAspectChoiceAndKeepsTheRefreshRate) {
    VideoOptionsModeList list = MakeList();
    list.aspectChoice = 2;  // 16:10
    // The next width below 1920 is 1280, shared by groups 1 to 3, and the 16:10 choice settles on
    // group 2.
    list.currentGroup = 4;
    list.currentEntry = 1;  // 75
    EXPECT_EQ(SelectPreviousDisplayMode(list), 0);  // 1280x800 has no 75: its first entry
    EXPECT_EQ(list.currentGroup, 2);

    // Group 2 holds 50 and 60, so entry 1 is 60, which 800x600 has as its entry 0.
    list.currentEntry = 1;  // 60
    EXPECT_EQ(SelectPreviousDisplayMode(list), 0);
    EXPECT_EQ(list.currentGroup, 0);  // 800x600, the only smaller width

    list.currentEntry = 1;  // 75
    list.aspectChoice = 1;  // 16:9
    EXPECT_EQ(SelectPreviousDisplayMode(list), 1);  // wraps round to the largest and keeps 75
    EXPECT_EQ(list.currentGroup, 4);
}

TEST(DisplayModeStepping, NextWalksTheGroupsOfOneWidthAndWraps) {
    VideoOptionsModeList list = MakeList();
    list.currentGroup = 1;
    list.currentEntry = 0;  // 60
    // The rate of 60 is entry 0 in group 1 but entry 1 in group 2, so the returned index follows
    // the rate and not the position.
    EXPECT_EQ(SelectNextDisplayMode(list), 1);
    EXPECT_EQ(list.currentGroup, 2);
    EXPECT_EQ(SelectNextDisplayMode(list), 0);
    EXPECT_EQ(list.currentGroup, 3);
    EXPECT_EQ(SelectNextDisplayMode(list), 0);
    EXPECT_EQ(list.currentGroup, 1);  // back to the first group of 1280
    list.currentGroup = 0;
    SelectNextDisplayMode(list);
    EXPECT_EQ(list.currentGroup, 0);  // the only group of its width
}

TEST(DisplayModeStepping, EmptyListsAndStaleIndicesChangeNothingUnsafe) {
    VideoOptionsModeList empty;
    empty.currentGroup = 3;
    empty.currentEntry = 2;
    // With no groups there is nothing to step to: both calls return the current entry as it was
    // and leave the group index at 3.
    EXPECT_EQ(SelectPreviousDisplayMode(empty), 2);
    EXPECT_EQ(SelectNextDisplayMode(empty), 2);
    EXPECT_EQ(empty.currentGroup, 3);

    VideoOptionsModeList list = MakeList();
    list.currentGroup = 99;
    list.currentEntry = 99;
    EXPECT_EQ(SelectPreviousDisplayMode(list), 0);  // read as group 0: wraps to the largest
    EXPECT_EQ(list.currentGroup, 4);
}

TEST(DisplayModeStepping, FindGroupPicksTheNearestAspectOfAWidth) {
    const VideoOptionsModeList list = MakeList();
    // The aspect is width over height times 10000: 1280 / 720 gives 17777.78, 1280 / 800 gives
    // 16000 and 1280 / 960 gives 13333.33.
    EXPECT_EQ(list.FindGroup(1280, 17777.78f), 1);
    EXPECT_EQ(list.FindGroup(1280, 16000.0f), 2);
    EXPECT_EQ(list.FindGroup(1280, 13333.33f), 3);
    // The width must match exactly. No group is 1024 wide, so the result is -1 even though 4:3
    // groups exist.
    EXPECT_EQ(list.FindGroup(1024, 13333.33f), -1);
}
