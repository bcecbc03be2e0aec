// Starting a level: what a new game keeps of the first profile and the
// options, what it clears and grants, and what a level of the same game resets.
#include <gtest/gtest.h>

#include <cstring>

#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_list.h"
#include "../data/res/res_test_support.h"
#include "datagen/object_writer.h"
#include "datagen/res_writer.h"
#include "data/objects/object_tracker.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "frame/level_load.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_progress.h"
#include "input/input_mode.h"
#include "net/session_state.h"
#include "script/sticky_variables.h"
#include "ui/ui_level_resets.h"
#include "support/test_players.h"

namespace {

void StoreValue(uint8_t* record, uint32_t offset, uint32_t size, uint32_t value) {
    for (uint32_t i = 0; i < size; ++i) record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t LoadValue(const uint8_t* record, uint32_t offset, uint32_t size) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
    return value;
}

class LevelStart : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGameOptions();
        CreateSaveBuffers();
        test_players::SetPlayers(2);
        PlayerManager::SetNewLevel(false);
        SetLevelFlowHooks(LevelFlowHooks{});
        for (int32_t i = 0; i < 2; ++i) UI_SetMenuControl(i, false);
        AppliedProfile() = nullptr;
        LEVEL_SetProfileOptionsApply([](const uint8_t* profile) { AppliedProfile() = profile; });
    }
    void TearDown() override {
        LEVEL_SetProfileOptionsApply(nullptr);
        INVENTORY_SetCurrentItemTable(nullptr, 0);
        SessionState_SetSaveInfoPending(false);
        INPUT_GetModeFlags() = InputModeFlags{};
        PlayerManager::Destroy();
        DestroySaveBuffers();
        GetStickyVariables().Reset();
        ResetGameOptions();
        gGT.levelName[0] = '\0';
        gGT.levelRequestMode = 0;
        gGT.requireImmediateAdjacentUnitLoad = 0;
    }
    static const uint8_t*& AppliedProfile() {
        static const uint8_t* profile = nullptr;
        return profile;
    }
    static uint8_t* Live() { return SAVE_GetFixedRecord(nullptr, 0, 0); }
};

// What a level start leaves of the first live profile: a new game (carryOver)
// keeps the listed values through the cleared save memory and clears the rest;
// a level of the same game leaves the profile as it was. Both reset the level
// timer and mark the options set.
TEST_F(LevelStart, TheProfileKeepsClearsAndGrantsWhatEachKindOfStartSays) {
    struct Case {
        const char* what;
        uint32_t offset;
        uint32_t size;
        uint32_t before;
        uint32_t newGame;     // after StartLevel with carryOver
        uint32_t sameGame;    // after StartLevel without
    };
    const Case cases[] = {
        {"level-result word 22008", 22008, 4, 0x11223344, 0x11223344, 0x11223344},
        {"level-result word 22012", 22012, 4, 7, 7, 7},
        {"word 22016 is no level result", 22016, 4, 9, 0, 9},
        {"level-result word 22020", 22020, 4, 8, 8, 8},
        {"level-result word 22028", 22028, 4, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {"level-result byte 22032", 22032, 1, 5, 5, 5},
        {"level-result byte 22033", 22033, 1, 6, 6, 6},
        {"option bytes 1104-1106", 1104, 3, 0x030201, 0x030201, 0x030201},
        {"value 1084", 1084, 4, 1000, 1000, 1000},
        {"value 1092", 1092, 4, 3000, 3000, 3000},
        {"16-bit value 866", 866, 2, 0xBEEF, 0xBEEF, 0xBEEF},
        {"first byte of the block 21488", 21488, 1, 0x5A, 0x5A, 0x5A},
        {"last byte of the block 21488", 21488 + 515, 1, 0xA5, 0xA5, 0xA5},
        {"byte after the block", 21488 + 516, 1, 0x77, 0, 0x77},
        {"time-stamp word 336", 336, 4, 41, 41, 41},
        {"time-stamp word 356", 356, 4, 42, 42, 42},
        {"reward bits", profile::kRewardBits.offset, 4, 0xF0F0, 0, 0xF0F0},
        {"level counters", profile::kLevelCounters.offset, 2, 12, 0, 12},
        {"level timer", profile::kLevelTimer.offset, 4, 0x40400000 /* 3.0f */, 0, 0},
        {"options-set byte granted", profile::kOptionsSet.offset, 1, 0, 1, 1},
    };
    for (const bool carryOver : {true, false}) {
        for (const Case& c : cases) StoreValue(Live(), c.offset, c.size, c.before);
        ProfileStoreU64(Live(), profile::kTimeStamp, 500);
        Gameloop::StartLevel("obn_1_aa_beginning", false, false, carryOver, false);
        for (const Case& c : cases) {
            EXPECT_EQ(LoadValue(Live(), c.offset, c.size), carryOver ? c.newGame : c.sameGame)
                << c.what << (carryOver ? " (new game)" : " (same game)");
        }
        EXPECT_EQ(ProfileLoadU64(Live(), profile::kTimeStamp), 500u);
    }
    // An options-set byte already set stays as it is.
    ProfileStoreU8(Live(), profile::kOptionsSet, 2);
    Gameloop::StartLevel("obn_1_aa_beginning", false, false, false, false);
    EXPECT_EQ(ProfileLoadU8(Live(), profile::kOptionsSet), 2);
}

// The options a new game keeps are put back through their setters (the save
// memory's reset sets 12-15 and 47 to its own values), option 11 is stored in
// the profile, the pad mode survives, and the profile's stored options are
// pushed into the options.
TEST_F(LevelStart, ANewGameKeepsTheSubtitleInvertAndPadSettings) {
    SetGameOption(11, 3.0f, true);
    SetGameOption(47, 0.0f, true);
    const float inverts[] = {1.0f, 1.0f, 0.0f, 1.0f};
    for (int32_t i = 0; i < 4; ++i) SetGameOption(12 + i, inverts[i], true);
    INPUT_GetModeFlags().gamepadMode = 1;
    Gameloop::StartLevel("obn_1_aa_beginning", false, false, true, false);
    EXPECT_EQ(GetGameOption(11), 3.0f);
    EXPECT_EQ(GetGameOption(47), 0.0f);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(GetGameOption(12 + i), inverts[i]) << "option " << 12 + i;
    EXPECT_EQ(INPUT_GetModeFlags().gamepadMode, 1);
    EXPECT_EQ(static_cast<int16_t>(ProfileLoadU16(Live(), profile::kSubtitleLanguage)), 3);
    EXPECT_EQ(AppliedProfile(), Live());

    // A level of the same game pushes nothing.
    AppliedProfile() = nullptr;
    Gameloop::StartLevel("obn_2_ab", false, false, false, false);
    EXPECT_EQ(AppliedProfile(), nullptr);
}

// Profiles taken from a loaded save survive a new game whole; the sticky state
// and the instance records go in both kinds of start.
TEST_F(LevelStart, ProfilesFromASaveSurviveANewGameWholeAndTheStickyStateGoes) {
    for (const bool carryOver : {true, false}) {
        SAVE_SetProfilesFromSave(true);
        ProfileStoreU32(Live(), profile::kRewardBits, 0xF0F0);
        ASSERT_TRUE(GetStickyVariables().Add(0, 77, 1, 1));
        SaveStoreU32(SAVE_GetCommittedBuffer() + kSaveStickyRegions[0].listOffset, 1);
        uint8_t* record = SAVE_AllocRecord(kSaveTypeScriptData, 16);
        SaveStoreU32(record + 8, 1234);
        SessionState_SetSaveInfoPending(true);

        Gameloop::StartLevel("obn_1_aa_beginning", false, false, carryOver, false);
        EXPECT_EQ(ProfileLoadU32(Live(), profile::kRewardBits), 0xF0F0u) << carryOver;
        EXPECT_EQ(GetStickyVariables().List(0).count, 0) << carryOver;
        EXPECT_EQ(SaveLoadU32(SAVE_GetCommittedBuffer() + kSaveStickyRegions[0].listOffset), 0u) << carryOver;
        EXPECT_EQ(SAVE_FindStateRecord(1234), nullptr) << carryOver;
        EXPECT_TRUE(SAVE_ProfilesFromSave()) << carryOver;
        // Only a level of the same game drops the pending co-op save info.
        EXPECT_EQ(SessionState_SaveInfoPending(), carryOver) << carryOver;
        SessionState_SetSaveInfoPending(false);
    }
    // Clearing the save memory forgets where the profiles came from.
    SAVE_ClearMemory();
    EXPECT_FALSE(SAVE_ProfilesFromSave());
}

// Every start sets both players' level stats, drops their level results, raises
// the new-level flag and gives both players menu control; only a start that
// grants items gives them the current item table's items.
TEST_F(LevelStart, BothPlayersStartTheLevelWithItsStatsItemsAndMenuControl) {
    const int32_t firstRow[] = {101, 102};
    const int32_t secondRow[] = {203};
    const ItemTableRow rows[] = {{firstRow, 2}, {secondRow, 1}};
    INVENTORY_SetCurrentItemTable(rows, 2);
    // The items' objects, so a grant asks the object tracker for them (no
    // file system runs here, so their loads stay under way).
    std::string error;
    const char list[] = "3\n101,item_a\n102,item_b\n203,item_c\n";
    ASSERT_TRUE(qel::ParseObjectListText(list, sizeof list - 1, &OBJLIST_GetTable(), &error)) << error;
    restest::FsStack files;
    RegisterObjectSection();
    for (const char* name : {"item_a", "item_b", "item_c"}) {
        datagen::ResFileSpec file;
        file.sections = {datagen::BuildObjectSection(1, datagen::ObjectDefinitionSpec{})};
        files.Write(std::string(name) + ".res", datagen::BuildResFile(file));
    }
    for (const bool grantItems : {false, true}) {
        for (int32_t i = 0; i < 2; ++i) {
            PlayerProgressData::SetPlayerStat1(i, 0.25f);
            PlayerProgressData::SetPlayerStat2(i, 0.5f);
            PlayerScore& score = PlayerManager::GetPlayer(i)->m_score;
            score.enemyKills = 9;
            score.rewardCount = 4;
            score.damageTaken = 30;
            score.score = 700;
            UI_SetMenuControl(i, false);
        }
        files.Drain();
        ObjectTracker_Clear();
        PlayerManager::SetNewLevel(false);
        Gameloop::StartLevel("obn_1_aa_beginning", false, false, false, grantItems);
        EXPECT_TRUE(PlayerManager::IsNewLevel());
        for (int32_t i = 0; i < 2; ++i) {
            const PlayerProgressData* progress = PLAYER_GetSlotProgressData(i);
            EXPECT_EQ(progress->GetPlayerStat1(), 1.0f) << i;
            EXPECT_EQ(progress->GetPlayerStat2(), 0.0f) << i;
            const Player* player = PlayerManager::GetPlayer(i);
            // The level's counts start again; the running score goes on.
            EXPECT_EQ(player->m_score.enemyKills, 0) << i;
            EXPECT_EQ(player->m_score.rewardCount, 0) << i;
            EXPECT_EQ(player->m_score.damageTaken, 0) << i;
            EXPECT_EQ(player->m_score.score, 700u) << i;
            EXPECT_TRUE(UI_HasMenuControl(i)) << i;
            for (const int32_t id : {101, 102, 203})
                EXPECT_EQ(ObjectTracker_FindInUse(id) >= 0, grantItems) << i << " " << id;
        }
    }
    files.Drain();
    ObjectTracker_Clear();
    OBJLIST_Clear();
    UnregisterObjectSection();
}

}  // namespace
