// The menu scripts' level, game-mode, difficulty and player natives: the
// level table of the current mode and its order, the difficulty a "combat"
// level fixes, a client's own overrides, the players' flag bits, game modes
// and the level name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/tracker/game_tracker.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/object_list.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/inventory.h"
#include "game/progress/difficulty.h"
#include "net/network_manager.h"
#include "support/test_players.h"
#include "ui/game_data_levels.h"
#include "ui/native_rows_support.h"
#include "ui/ui_screens.h"

namespace {

using native_rows::Call;
using native_rows::Slot;
using native_rows::Word;

// Checks the level, difficulty, tutorial, flag and game-mode functions offered to menu scripts,
// mostly by direct calls and in places through Call, which picks a native by class name and row
// number. The tests run on a small level set installed for the base game. A position in the set's
// order and an index into its level table are different numbers, and the functions translate
// between them and the names of the object list. Answers also depend on global state: the tracker,
// the content pack, the difficulty settings, the players and the network session.
constexpr const char* kGameData = "NtUIGameData";

// A level set of three levels (objects 11, 12, 13: "alpha", "Beta",
// "combat_arena") whose order runs 2, 0.
class GameDataLevels : public ::testing::Test {
protected:
    void SetUp() override {
        UI_RegisterScriptScreenClasses();
        std::string error;
        const char list[] = "3\n11,alpha\n12,Beta\n13,combat_arena\n";
        // The list's first line is the number of entries, and the length passed leaves out the
        // array's closing zero byte.
        ASSERT_TRUE(qel::ParseObjectListText(list, sizeof list - 1, &OBJLIST_GetTable(), &error)) << error;
        // Ref32 fields name arena memory.
        levels = static_cast<LevelInfoRecord*>(Arena(3 * sizeof(LevelInfoRecord)));
        // The object id ties a level to its name: entry 0 has id 11 and is "alpha", entry 2 has id
        // 13 and is "combat_arena".
        for (int i = 0; i < 3; ++i) levels[i].objectId = static_cast<uint16_t>(11 + i);
        order = static_cast<int32_t*>(Arena(2 * sizeof(int32_t)));
        // Position 0 is level 2 and position 1 is level 0. Level 1, "Beta", exists but has no
        // position.
        order[0] = 2;
        order[1] = 0;
        set = static_cast<LevelSetRecord*>(Arena(sizeof(LevelSetRecord)));
        set->count = 3;
        set->levels = levels;
        set->orderCount = 2;
        set->order = order;
        LevelSet_Install(0, set);
        ContentPack_SetCurrent(0);
        GAME_GetDifficultySettings() = DifficultySettings{};
        std::strcpy(gGT.levelName, "alpha");
    }
    void TearDown() override {
        // The set is uninstalled first; its three blocks are freed at the end, when the installed
        // table no longer refers to them.
        LevelSet_Install(0, nullptr);
        ContentPack_SetCurrent(0);
        OBJLIST_Clear();
        DestroyNetworkManager();
        test_players::SetPlayers(0);
        GAME_GetDifficultySettings() = DifficultySettings{};
        gGT.levelName[0] = '\0';
        for (void* p : {static_cast<void*>(set), static_cast<void*>(order), static_cast<void*>(levels)})
            qel::GetDefaultAllocator()->Free(p);
    }
    // The block is zeroed, so fields a test does not set read as 0; the caller has to free it.
    static void* Arena(size_t bytes) {
        void* p = qel::GetDefaultAllocator()->Alloc(static_cast<uint32_t>(bytes), qel::kMemTagMisc);
        std::memset(p, 0, bytes);
        return p;
    }
    LevelInfoRecord* levels = nullptr;
    int32_t* order = nullptr;
    LevelSetRecord* set = nullptr;
};

TEST_F(GameDataLevels, TheOrderIsWalkedByPositionNameAndIndex) {
    EXPECT_EQ(GameData_ProgressionCount(), 2);
    EXPECT_EQ(GameData_LevelProgression(-1, 0), 2);
    EXPECT_EQ(GameData_LevelProgression(-1, 1), 0);
    // 2 is the first position past the order. 1 << 30 times the four bytes of an entry is 2 to the
    // power 32, which wraps to 0 in 32 bits, so a check on the byte offset would take it for
    // position 0.
    for (int32_t outside : {2, 3, -1, 1 << 30}) EXPECT_EQ(GameData_LevelProgression(-1, outside), -1) << outside;
    // A mode with no level table, or none at all, reads nothing.
    for (int32_t mode : {1, 5, 6, 1000}) EXPECT_EQ(GameData_LevelProgression(mode, 0), -1) << mode;
    EXPECT_EQ(GameData_LevelProgression(0, 1), 0);
    // "alpha" is level 0 and stands at position 1; the answer is the position, not the level
    // index.
    EXPECT_EQ(GameData_FindProgressionByName("alpha"), 1);
    EXPECT_EQ(GameData_FindProgressionByName("combat_arena"), 0);
    EXPECT_EQ(GameData_FindProgressionByName("beta"), -1) << "case counts; and Beta is not in the order";
    EXPECT_EQ(GameData_FindProgressionByName(nullptr), -1);
    // The argument is the index into the level table, not the object id: index 0 stands at
    // position 1, and index 1 has no position.
    EXPECT_EQ(GameData_FindProgressionById(0), 1);
    EXPECT_EQ(GameData_FindProgressionById(1), -1);
    EXPECT_STREQ(GameData_LevelName(1), "Beta");
    for (int32_t outside : {3, -1}) EXPECT_STREQ(GameData_LevelName(outside), "") << outside;

    // Through the bound rows: null strings do nothing and leave the slot.
    Slot slot;
    *static_cast<int32_t*>(slot.Data()) = 77;
    // The slot holds 77 beforehand, so the -1 shows that the row wrote its answer.
    ASSERT_TRUE(Call(kGameData, 49, {0}, slot.Ref()));
    EXPECT_EQ(slot.Int(), -1);
    ASSERT_TRUE(Call(kGameData, 63, {Word(5)}, slot.Ref()));
    EXPECT_EQ(slot.Int(), -1);
    // Row 185 gives the same answer as GameData_LevelProgression(-1, 0), where -1 stands for the
    // current mode.
    ASSERT_TRUE(Call(kGameData, 185, {Word(-1), Word(0)}, slot.Ref()));
    EXPECT_EQ(slot.Int(), 2);
    ASSERT_TRUE(Call(kGameData, 53, {0}));
}

TEST_F(GameDataLevels, TheLowerCaseNameStaysInTheTracker) {
    std::strcpy(gGT.levelName, "Obn_1_AA");
    Slot slot;
    ASSERT_TRUE(Call(kGameData, 58, {}, slot.Ref()));
    EXPECT_EQ(slot.String(), "obn_1_aa");
    // The conversion is done in place, so later readers of the tracker's name get the lower-case
    // form too.
    EXPECT_STREQ(gGT.levelName, "obn_1_aa");
}

TEST_F(GameDataLevels, ACombatLevelOfAContentPackFixesTheDifficulty) {
    GAME_GetDifficultySettings().progressMode = 1;
    std::strcpy(gGT.levelName, "combat_arena");
    ContentPack_SetCurrent(2);
    // Two conditions together give 2 instead of the profile's 1: the name begins with "combat" and
    // a content pack is current. The steps below drop one condition at a time, and the profile
    // counts again.
    EXPECT_EQ(GameData_GetDifficulty(), 2);
    GameData_SetDifficulty(0);
    EXPECT_EQ(GAME_GetDifficultySettings().progressMode, 1) << "setting it there has no effect";
    ContentPack_SetCurrent(0);
    EXPECT_EQ(GameData_GetDifficulty(), 1) << "the same level in the base game uses the profile";
    GameData_SetDifficulty(0);
    EXPECT_EQ(GameData_GetDifficulty(), 0);
    std::strcpy(gGT.levelName, "Combat_arena");
    ContentPack_SetCurrent(3);
    EXPECT_EQ(GameData_GetDifficulty(), 0) << "the name must begin with \"combat\" as written";
}

TEST_F(GameDataLevels, AClientKeepsItsOwnTutorialAndDifficulty) {
    NetworkManagerPC* network = CreateNetworkManager();
    // With this session the game is a client, so its choices are kept apart from the profile's
    // values.
    network->SetSession(true, false, 1);
    GAME_GetDifficultySettings().tutorial = 1;
    GameData_SetTutorial(false);
    EXPECT_FALSE(GameData_GetTutorial());
    GameData_SetDifficulty(1);
    EXPECT_EQ(GAME_GetDifficultySettings().modeOverride, 1);
    EXPECT_EQ(GameData_GetDifficulty(), 1);
    // Ending the session makes the profile's values count again. The tutorial byte is still 1,
    // because the client's false was kept elsewhere.
    DestroyNetworkManager();
    EXPECT_EQ(GAME_GetDifficultySettings().tutorial, 1) << "the profile's own byte is unchanged after the session";
    EXPECT_TRUE(GameData_GetTutorial());
    EXPECT_EQ(GAME_GetDifficultySettings().progressMode, 0);
    // A tutorial value above 0 is on.
    Call(kGameData, 99, {Word(0.5f)});
    // The value is judged as a float: cut to a whole number first, 0.5 would become 0 and read as
    // off.
    EXPECT_TRUE(GameData_GetTutorial());
    Call(kGameData, 99, {Word(-1.0f)});
    EXPECT_FALSE(GameData_GetTutorial());
}

TEST_F(GameDataLevels, DifficultyIndicesOutsideTheListDoNothing) {
    // The two lists are parallel, with one mode and one text id for each index. They are shared
    // state, so the test empties them at the end.
    GameData_GetModeList() = {0, 1, 2};
    GameData_GetModeTextIds() = {100, 101, 102};
    EXPECT_TRUE(GameData_SetDifficultyByIndex(2));
    EXPECT_EQ(GAME_GetDifficultySettings().progressMode, 2);
    for (int32_t outside : {3, -1, 1 << 30}) {
        EXPECT_FALSE(GameData_SetDifficultyByIndex(outside)) << outside;
        EXPECT_STREQ(GameData_DifficultyName(outside), "") << outside;
    }
    EXPECT_EQ(GAME_GetDifficultySettings().progressMode, 2);
    GameData_GetModeList().clear();
    GameData_GetModeTextIds().clear();
}

TEST_F(GameDataLevels, FlagBitsReachEverySessionPlayerAndOnlyTwenty) {
    test_players::SetPlayers(2);
    EXPECT_FALSE(GameData_IsPlayerFlagBitSet(20));
    // When setting, -1 stands for all twenty bits: 0xFFFFF is bits 0 to 19. When reading, -1 is no
    // such wildcard and gives false.
    GameData_SetPlayerFlagBit(-1, true);
    for (int32_t p = 0; p < 2; ++p)
        EXPECT_EQ(PlayerManager::GetPlayer(p)->m_inventory->flagBits, 0xFFFFFu) << p;
    EXPECT_FALSE(GameData_IsPlayerFlagBitSet(20));
    EXPECT_FALSE(GameData_IsPlayerFlagBitSet(-1));
    // The mask is full at this point, so a number accepted by mistake would show as a missing bit.
    // Numbers below 0 or from 32 up must be turned away before a 32-bit shift, which C++ leaves
    // undefined for them.
    for (int32_t ignored : {20, 31, 32, -2}) GameData_SetPlayerFlagBit(ignored, false);
    EXPECT_EQ(PlayerManager::GetPlayer(0)->m_inventory->flagBits, 0xFFFFFu);
    GameData_SetPlayerFlagBit(-1, false);
    // Only player 1 has bit 7, so a true answer means the query looks beyond player 0.
    PlayerManager::GetPlayer(1)->m_inventory->flagBits = 1u << 7;
    EXPECT_TRUE(GameData_IsPlayerFlagBitSet(7)) << "with two players any of them";
    test_players::SetPlayers(1);
    PlayerManager::GetPlayer(0)->m_inventory->flagBits = 0;
    EXPECT_FALSE(GameData_IsPlayerFlagBitSet(7));
    // A player outside the two reads nothing.
    Slot slot;
    // The slot is set to 9 for each player, so the 0 from row 73 must have been written by the
    // row.
    for (int32_t player : {2, -1, 1 << 20}) {
        *static_cast<int32_t*>(slot.Data()) = 9;
        ASSERT_TRUE(Call(kGameData, 73, {Word(player)}, slot.Ref()));
        EXPECT_EQ(slot.Int(), 0) << player;
        ASSERT_TRUE(Call(kGameData, 56, {Word(player)}, slot.Ref()));
        EXPECT_FALSE(slot.Bool()) << player;
    }
}

TEST_F(GameDataLevels, AnUnmountedModeIsRefusedAndTheModeKept) {
    EXPECT_EQ(GameData_GameModeAvailability(0), 3);
    for (int32_t mode : {1, 5, 6, -1, 1 << 30}) EXPECT_EQ(GameData_GameModeAvailability(mode), 0) << mode;
    // The refused mode and the valid one both answer 0, so the content pack read in between is
    // what shows that the mode was kept.
    EXPECT_EQ(GameData_SetGameMode(2), 0);
    EXPECT_EQ(ContentPack_GetCurrent(), 0);
    EXPECT_EQ(GameData_SetGameMode(0), 0);
}

TEST_F(GameDataLevels, TheCurrentUnitsLevelRecordGivesItsProgressionAndMapSwitch) {
    gGT.currentUnitId = -1;
    EXPECT_EQ(GameData_CurrentLevelProgression(), -1);
    EXPECT_FALSE(GameData_IsLevelFlagClear());
    // The record is zeroed, so mapDisabled is 0 and the level flag reads as clear once the unit is
    // current.
    auto* level = static_cast<LevelRecord*>(Arena(sizeof(LevelRecord)));
    level->unitId = 77;
    level->map.progressionIndex = 2;
    StreamUnit* unit = STREAM_GetUnitSlot(0);
    const StreamUnit saved = *unit;
    unit->unitId = 77;
    unit->loadState = kStreamUnitLoaded;
    unit->level = level;
    // The size has to cover the map block. With 440 further down, the same memory still holds
    // progression 2, yet the answer is -1.
    unit->levelSize = sizeof(LevelRecord);
    gGT.currentUnitId = 77;
    EXPECT_EQ(GameData_CurrentLevelProgression(), 2);
    EXPECT_TRUE(GameData_IsLevelFlagClear());
    level->map.mapDisabled = 1;
    EXPECT_FALSE(GameData_IsLevelFlagClear());
    // No camera target: the map position is zero.
    const qel::Vector4 v = GameData_PlayerMapPosition();
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    // A record written before the map block has none.
    unit->levelSize = 440;
    EXPECT_EQ(GameData_CurrentLevelProgression(), -1);
    EXPECT_FALSE(GameData_IsLevelFlagClear());
    *unit = saved;
    // The slot has its old contents again and no unit is current, so neither leads to the level
    // when it is freed.
    gGT.currentUnitId = -1;
    qel::GetDefaultAllocator()->Free(level);
}

}  // namespace
