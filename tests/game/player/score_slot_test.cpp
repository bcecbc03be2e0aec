// The score state kept in the players' score slots of the first profile.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "game/player/player_progress.h"
#include "game/player/player_score.h"

namespace {

// Writes score state through the player code and checks the raw bytes of one profile record, and
// the other way round, so that both the values and their exact places are pinned down. The save
// buffers must be created before the record is fetched, and they are destroyed after each test.
// The slots are 136 bytes apart: player 0's starts at 560 and player 1's at 696, with the
// multiplier at +124, the float value at +128 and the flag at +132.
class ScoreSlot : public ::testing::Test {
protected:
    void SetUp() override {
        CreateSaveBuffers();
        record = SAVE_GetFixedRecord(nullptr, 0, 0);
        ASSERT_NE(record, nullptr);
    }
    void TearDown() override { DestroySaveBuffers(); }
    uint8_t* record = nullptr;
};

TEST_F(ScoreSlot, TheScoreStateGoesIntoItsSlotAndComesBack) {
    PlayerScore score;
    score.score = 1234;
    score.multiplier = 3;
    score.value = 2.5f;
    score.awardFlag = 1;
    LevelResult::StoreToProgress(score, 1);
    EXPECT_EQ(ProfileLoadU32(record, 696u), 1234u);
    EXPECT_EQ(ProfileLoadU32(record, 696u + 124), 3u);
    EXPECT_EQ(ProfileLoadF32(record, ProfileField{696u + 128, 4}), 2.5f);
    EXPECT_EQ(record[696 + 132], 1);
    EXPECT_EQ(ProfileLoadU32(record, 560u), 0u) << "player 0's slot untouched";

    PlayerScore back;
    back.InitFromProgress(1);
    EXPECT_EQ(back.score, 1234u);
    EXPECT_EQ(back.multiplier, 3u);
    EXPECT_EQ(back.value, 2.5f);
    EXPECT_EQ(back.awardFlag, 1);

    ProfileStoreF32(record, ProfileField{560u + 4, 4}, 8.0f);
    EXPECT_EQ(PlayerProgressData::GetScoreSlotValue(0), 8.0f);
}

TEST_F(ScoreSlot, AStoredMultiplierOfZeroReadsOneAndANegativeTimeZero) {
    struct Case {
        uint32_t multiplier;
        float time;
        uint32_t wantMultiplier;
        float wantTime;
    } cases[] = {{0, -0.5f, 1, 0.0f}, {2, 0.25f, 2, 0.25f}, {0, NAN, 1, 0.0f}};
    // NaN needs its own case: a plain test for less than zero would let it through, since ordering
    // comparisons with NaN are false.
    for (const Case& c : cases) {
        ProfileStoreU32(record, 560u + 124, c.multiplier);
        ProfileStoreF32(record, ProfileField{560u + 128, 4}, c.time);
        PlayerScore score;
        score.InitFromProgress(0);
        EXPECT_EQ(score.multiplier, c.wantMultiplier) << c.multiplier;
        EXPECT_EQ(score.value, c.wantTime) << c.time;
    }
}

TEST_F(ScoreSlot, PlayersWithoutASlotAreRefusedAndNothingPastTheSlotsIsWritten) {
    const std::vector<uint8_t> before(record, record + kProfileRecordSize);
    PlayerScore score;
    score.score = 99;
    score.multiplier = 5;
    score.awardFlag = 1;
    for (int32_t p : {2, 3, -1, 255}) {
        LevelResult::StoreToProgress(score, p);
        PlayerProgressData::SetCounter(p, 0, 7);
        EXPECT_EQ(PlayerProgressData::GetCounter(p, 0), 0) << p;
        EXPECT_EQ(PlayerProgressData::GetScoreSlotValue(p), 0.0f) << p;
        PlayerScore untouched;
        untouched.score = 5;
        untouched.InitFromProgress(p);
        EXPECT_EQ(untouched.score, 5u) << p;
    }
    // For player 1, counter -1 would fall at 568 + 2 * 67 = 702, inside the float at 700, and
    // counter 68 at 840, past the slot's end at 832.
    for (int32_t counter : {-1, 57, 68}) PlayerProgressData::SetCounter(1, counter, 7);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), record)) << "the once-flag and later fields are kept";
    // The last counter of player 1 ends before its multiplier.
    PlayerProgressData::SetCounter(1, 56, 0xBEEF);
    // 568 + 2 * 124 is 816, so the two bytes end at 818, short of the multiplier at 820.
    EXPECT_EQ(ProfileLoadU16(record, ProfileField{568u + 2 * (68 + 56), 2}), 0xBEEF);
    EXPECT_EQ(ProfileLoadU32(record, 696u + 124), 0u);
}

}  // namespace
