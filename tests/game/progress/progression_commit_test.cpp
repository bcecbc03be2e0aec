// The commit of the players' level results: gear and score state always, the
// level's best scores and times and the in-progress markers only when asked.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../../data/objects/loaded_section.h"
#include "core/options/game_options.h"
#include "core/tracker/level_play_time.h"
#include "data/objects/level_info_bank.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "datagen/level_info_writer.h"
#include "game/player/player_manager.h"
#include "game/player/player_progress.h"
#include "game/progress/leaderboard_results.h"
#include "game/progress/progression_commit.h"
#include "net/leaderboards.h"
#include "support/test_players.h"

namespace {

namespace lp = level_progress;

// Tests seed a profile's flags with both bits, so after a commit the one that was cleared shows as
// only the other constant remaining.
constexpr uint32_t kBoth = kProfileFlagInProgressAlone | kProfileFlagInProgressTwoPlayers;

// Runs LevelRecord over a plain byte buffer, without save buffers or players. Scores have three
// slots (0 alone, 1 a player's own co-op score, 2 the co-op sum), while times have only slots 0
// and 1.
TEST(LevelRecords, BestTimesAreShorterOnesAndBestScoresLargerOnes) {
    uint8_t entry[lp::kEntrySize] = {};
    lp::LevelRecord record(entry);
    const struct {
        uint64_t stored, offered;
        // A stored 0 stands for no time yet; compared as a real time it would beat every offer,
        // and the 5000 of the first row could never be taken.
        bool taken;
    } times[] = {{0, 5000, true}, {5000, 5000, false}, {5000, 4000, true}, {5000, 6000, false}};
    for (const auto& c : times) {
        // The stored time is written as raw bytes, low word first, because StoreBestTime would
        // refuse to raise it: the third row leaves 4000 behind and the fourth needs 5000 in place
        // again.
        SaveStoreU32(entry + lp::kCoopTime, static_cast<uint32_t>(c.stored));
        SaveStoreU32(entry + lp::kCoopTime + 4, static_cast<uint32_t>(c.stored >> 32));
        EXPECT_EQ(record.StoreBestTime(c.offered, 1), c.taken) << c.stored << " " << c.offered;
        EXPECT_EQ(record.BestTime(1), c.taken ? c.offered : c.stored);
    }
    EXPECT_EQ(record.BestTime(0), 0u) << "the single-player time is a slot of its own";
    // Slot 2 is valid for scores but not for times, so even a time of 1 is refused there.
    EXPECT_FALSE(record.StoreBestTime(1, 2));

    EXPECT_TRUE(record.StoreBestScore(300, 2));
    EXPECT_FALSE(record.StoreBestScore(300, 2)) << "an equal score keeps the stored one";
    EXPECT_FALSE(record.StoreBestScore(299, 2));
    // As a signed number 0x80000000 would be negative and lose against the stored 300.
    // BestRecord_Update works on the same bytes as the record object, which therefore reads the
    // new value back.
    EXPECT_TRUE(BestRecord_Update(entry, 0x80000000u, 2)) << "compared unsigned";
    EXPECT_EQ(record.BestScore(2), 0x80000000u);
    EXPECT_EQ(record.BestScore(0), 0u);
    // A slot past the end, a negative slot and a null entry each answer false.
    EXPECT_FALSE(record.StoreBestScore(1, 3));
    EXPECT_FALSE(BestRecord_Update(entry, 1, -1));
    EXPECT_FALSE(lp::LevelRecord(nullptr).StoreBestScore(1, 0));
}

// Three levels, of which the set's order holds the first two.
datagen::LevelSetSpec ThreeLevels() {
    datagen::LevelSetSpec spec;
    spec.levels.resize(3);
    spec.order = {0, 1};
    return spec;
}

// Gives each test two profiles and an installed level set whose current level is 1. The number of
// players is left to the test, which has to call SetPlayers before it sets scores or commits.
class CommitResults : public ::testing::Test {
protected:
    void SetUp() override {
        CreateSaveBuffers();
        m_section = datagen::BuildLevelInfoBankSection(1, ThreeLevels());
        m_loaded = std::make_unique<LoadedSection>(m_section);
        std::string why;
        // A set that fails the check comes back null with the reason in the string, and the
        // assertion stops the setup before anything is installed.
        const LevelSetRecord* set = LevelInfoBank_Check(m_loaded->As<void>(), m_loaded->Size(), &why);
        ASSERT_NE(set, nullptr) << why;
        LevelSet_Install(0, set);
        ContentPack_SetCurrent(0);
        // Option 35 selects the current level, so commits land in level 1's record until a test
        // changes it.
        SetGameOption(35, 1.0f, false);
        // With a fixed play time the best time after a commit is exactly 90000 and does not depend
        // on how long the test runs.
        g_levelPlayTimeOverrideMs = 90000;
        for (int32_t p = 0; p < 2; ++p) {
            uint8_t* record = Profile(p);
            // Both markers and both last-level bytes start out set, so a clear shows as a change
            // and an untouched one as the seeded value.
            ProfileStoreU32(record, profile::kFlags, kBoth);
            ProfileStoreU8(record, profile::kLastLevelAlone, 2);
            ProfileStoreU8(record, profile::kLastLevelTwoPlayers, 2);
        }
    }
    void TearDown() override {
        g_levelPlayTimeOverrideMs = 0;
        SetGameOption(35, 0.0f, false);
        // The set is uninstalled here, while the loaded section it was checked from still exists;
        // that member is destroyed only after TearDown.
        LevelSet_Install(0, nullptr);
        PlayerProgression::ResetAll();
        PlayerManager::Destroy();
        DestroySaveBuffers();
    }
    static uint8_t* Profile(int32_t p) { return SAVE_GetFixedRecord(nullptr, p, 0); }
    // The returned record writes through to the player's stored table, so tests can also use it to
    // prepare earlier results.
    static lp::LevelRecord Record(int32_t player, int32_t level) {
        return lp::LevelRecord(PlayerProgressData::GetLevelTable(player).LevelRecord(level));
    }
    // Both players' scores lie in the first profile, 136 bytes apart; player 1's is not looked up
    // in the second profile.
    static uint32_t SlotScore(int32_t p) { return ProfileLoadU32(Profile(0), profile::kScoreSlots.offset + 136u * p); }
    static void SetScores(uint32_t first, uint32_t second) {
        PlayerManager::GetPlayer(0)->m_score.score = first;
        // Alone there is no player 1, and the second score is ignored.
        if (Player* p = PlayerManager::GetPlayer(1)) p->m_score.score = second;
    }

    datagen::ResSectionSpec m_section;
    std::unique_ptr<LoadedSection> m_loaded;
};

TEST_F(CommitResults, TwoPlayersKeepTheirOwnScoresAndBothRecordsTheSum) {
    test_players::SetPlayers(2);
    PlayerManager::GetPlayer(1)->m_inputSlot = -1;   // no local user
    SetScores(100, 250);
    PROGRESSION_CommitResults(true);
    EXPECT_EQ(SlotScore(0), 100u);
    EXPECT_EQ(SlotScore(1), 250u);
    for (int32_t p = 0; p < 2; ++p) {
        EXPECT_EQ(Record(p, 1).BestScore(0), 0u) << p;
        EXPECT_EQ(Record(p, 1).BestScore(1), p == 0 ? 100u : 250u) << p;
        // The sum 100 + 250 = 350 goes into both players' records, while slot 1 keeps each
        // player's own share.
        EXPECT_EQ(Record(p, 1).BestScore(2), 350u) << p;
        EXPECT_EQ(Record(p, 1).BestTime(1), 90000u) << p;
        EXPECT_EQ(Record(p, 0).BestScore(1), 0u) << "only the current level";
    }
    // Player 0 plays on this machine's pad; player 1 has no local user.
    EXPECT_EQ(ProfileLoadU32(Profile(0), profile::kFlags), kProfileFlagInProgressAlone);
    // Clearing a marker also zeroes the last level of the same mode; the single-player pair beside
    // it stays as seeded.
    EXPECT_EQ(ProfileLoadU8(Profile(0), profile::kLastLevelTwoPlayers), 0);
    EXPECT_EQ(ProfileLoadU8(Profile(0), profile::kLastLevelAlone), 2);
    EXPECT_EQ(ProfileLoadU32(Profile(1), profile::kFlags), kBoth);
}

TEST_F(CommitResults, WithoutCommitTheResultsAreWrittenButNoBestValueOrMarker) {
    test_players::SetPlayers(2);
    SetScores(100, 250);
    PROGRESSION_CommitResults(false);
    EXPECT_EQ(SlotScore(0), 100u);
    EXPECT_EQ(SlotScore(1), 250u);
    for (int32_t p = 0; p < 2; ++p) {
        for (int32_t slot = 0; slot < 3; ++slot) EXPECT_EQ(Record(p, 1).BestScore(slot), 0u) << p << " " << slot;
        EXPECT_EQ(Record(p, 1).BestTime(1), 0u);
        EXPECT_EQ(ProfileLoadU32(Profile(p), profile::kFlags), kBoth);
        EXPECT_EQ(ProfileLoadU8(Profile(p), profile::kLastLevelTwoPlayers), 2);
    }
}

TEST_F(CommitResults, AloneTheSingleSlotsAreUsedAndALevelOutsideTheOrderKeepsItsMarker) {
    test_players::SetPlayers(1);
    SetScores(40, 0);
    // The commit then offers an equal 40, which is no new best. The time is still stored and the
    // marker still cleared, so neither depends on the score being beaten.
    Record(0, 1).StoreBestScore(40, 0);
    PROGRESSION_CommitResults(true);
    EXPECT_EQ(Record(0, 1).BestScore(0), 40u);
    EXPECT_EQ(Record(0, 1).BestScore(2), 0u) << "no co-op sum alone";
    EXPECT_EQ(Record(0, 1).BestTime(0), 90000u);
    EXPECT_EQ(ProfileLoadU32(Profile(0), profile::kFlags), kProfileFlagInProgressTwoPlayers);
    EXPECT_EQ(ProfileLoadU8(Profile(0), profile::kLastLevelAlone), 0);

    // Level 2 is in the level set but not in its order.
    SetGameOption(35, 2.0f, false);
    // The first commit cleared the single-player bit, so it has to be set again before the next
    // one can be seen to leave it alone.
    ProfileStoreU32(Profile(0), profile::kFlags, kBoth);
    SetScores(70, 0);
    PROGRESSION_CommitResults(true);
    EXPECT_EQ(Record(0, 2).BestScore(0), 70u);
    EXPECT_EQ(ProfileLoadU32(Profile(0), profile::kFlags), kBoth);
}

// A level's results post the six session jobs and a write job for the
// player's score, except with content pack 1, 2 or 3 selected.
TEST_F(CommitResults, LevelResultsArePostedUnlessAnEarlyPackIsSelected) {
    test_players::SetPlayers(1);
    SetScores(40, 0);
    // The commit gives level 1 a best score of 40, the score behind the seventh job.
    PROGRESSION_CommitResults(true);
    const struct {
        int32_t pack;
        size_t jobs;
    } cases[] = {{2, 0}, {1, 0}, {3, 0}, {0, 7}};
    for (const auto& c : cases) {
        // Starting each round without the old manager makes the count cover that round's jobs
        // alone.
        LEADERBOARDS_ReleaseManager();
        ContentPack_SetCurrent(c.pack);
        LEADERBOARDS_PostLevelResults();
        EXPECT_EQ(GetLeaderboardsManager()->QueuedCount(), c.jobs) << "pack " << c.pack;
    }
    ContentPack_SetCurrent(0);
    // No score: the session jobs alone.
    LEADERBOARDS_ReleaseManager();
    // Only level 1 was committed; with level 0 current the write job drops out and 7 becomes 6.
    SetGameOption(35, 0.0f, false);
    LEADERBOARDS_PostLevelResults();
    EXPECT_EQ(GetLeaderboardsManager()->QueuedCount(), 6u) << "level 0 has no score";
    LEADERBOARDS_ReleaseManager();
}

// The second argument is the number of players, which picks the marker: 1 the single-player one, 2
// the two-player one. Refused calls answer false and leave the flags as they were.
TEST_F(CommitResults, TheMarkerIsClearedOnlyForOneOrTwoPlayers) {
    uint8_t* record = Profile(0);
    EXPECT_FALSE(PlayerProgressData::ClearLevelFlag(0, 3));
    EXPECT_FALSE(PlayerProgressData::ClearLevelFlag(0, 0));
    EXPECT_FALSE(PlayerProgressData::ClearLevelFlag(2, 1)) << "no third slot";
    EXPECT_EQ(ProfileLoadU32(record, profile::kFlags), kBoth);
    EXPECT_TRUE(PlayerProgressData::ClearLevelFlag(0, 2));
    EXPECT_EQ(ProfileLoadU32(record, profile::kFlags), kProfileFlagInProgressAlone);
    EXPECT_EQ(ProfileLoadU8(record, profile::kLastLevelTwoPlayers), 0);
    EXPECT_EQ(ProfileLoadU8(record, profile::kLastLevelAlone), 2);
}

}  // namespace
