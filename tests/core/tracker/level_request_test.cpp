/*
 * Checks how RequestLevelByName stores a level name and request mode in the tracker: lower-cased,
 * cut to the buffer, and ignored while the request lock is set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/tracker/game_tracker.h"
#include "core/tracker/level_request.h"

TEST(LevelRequest, NameIsCopiedLowerCaseWithItsModeUnlessLocked) {
    GameTracker gt{};
    RequestLevelByName("Obn_1_AA_Beginning", gt, 4);
    EXPECT_STREQ(gt.levelName, "obn_1_aa_beginning");
    EXPECT_EQ(gt.levelRequestMode, 4);

    gt.levelRequestLock = 1;
    // A locked request changes neither name nor mode, so the earlier pair stays together.
    RequestLevelByName("other", gt, 8);
    EXPECT_STREQ(gt.levelName, "obn_1_aa_beginning");
    EXPECT_EQ(gt.levelRequestMode, 4);

    gt.levelRequestLock = 0;
    RequestLevelByName("ab", gt, 2);  // a shorter name leaves nothing of the longer one behind
    EXPECT_STREQ(gt.levelName, "ab");
    EXPECT_EQ(gt.levelName[5], '\0');
    // A null name is accepted and stored as an empty one.
    RequestLevelByName(nullptr, gt, 0);
    EXPECT_STREQ(gt.levelName, "");
}

TEST(LevelRequest, NameLongerThanTheBufferIsCutAndTerminated) {
    GameTracker gt{};
    const std::string longName(300, 'X');
    RequestLevelByName(longName.c_str(), gt, 3);
    // The last byte is kept for the terminator.
    EXPECT_EQ(std::strlen(gt.levelName), sizeof gt.levelName - 1);
    EXPECT_EQ(std::string(gt.levelName), std::string(sizeof gt.levelName - 1, 'x'));
    EXPECT_EQ(gt.levelRequestMode, 3);
}
