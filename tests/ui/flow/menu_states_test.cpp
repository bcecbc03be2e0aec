// The menu states' own rules: which pads drive a menu, the skips and
// redirects of the character and level selection, and the main menu's
// refusals.
#include <gtest/gtest.h>

#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/level_info_bank.h"
#include "data/save/progression_record.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_list.h"
#include "net/content_packs.h"
#include "net/network_manager.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/screens/std_screens.h"
#include "ui/ui_level_resets.h"

namespace {

// Drives the menu state manager through requests and updates and reads back the state it lands on,
// since entering a state may redirect to another one or be refused. The game's side is played by
// hooks that read and count in the values below, and by global settings such as the
// level-selection flag, the pad query and the current content pack. The fixture sets these up
// before a test and puts them back after it, so a test states only what differs. Several tests
// return to the main menu between steps, because the outcome can depend on the state being left.
int32_t g_unlockedFrom = 99;
int32_t g_storeOpened = 0;
int32_t g_errors = 0;

class MenuStates : public ::testing::Test {
protected:
    void SetUp() override {
        CreateUiMenuStateManager();
        m = GetUiMenuStateManager();
        UiMenuGameHooks hooks;
        hooks.levelCount = [] { return 5; };
        // With the limit at 99 none of the five levels, 0 to 4, counts as unlocked; a limit of 4
        // unlocks level 4 alone.
        hooks.levelUnlocked = [](int32_t index) { return index >= g_unlockedFrom; };
        hooks.openStorePage = [] { ++g_storeOpened; };
        hooks.showError = [](int32_t) { ++g_errors; };
        UiMenu_SetGameHooks(hooks);
        g_unlockedFrom = 99;
        g_storeOpened = g_errors = 0;
        // While this is 0, a request for level selection 7 is redirected, so tests that need to
        // land there set it to 1.
        PROGRESSION_SetLevelSelectSeen(0);
    }
    void TearDown() override {
        // The hooks, the pad query, the content pack and the players' menu control live outside
        // the manager, so destroying it would not undo them for the next test.
        UiMenu_SetGameHooks(UiMenuGameHooks{});
        NET_SetPlayerPadQuery(nullptr);
        NET_SelectContentPack(0);
        DestroyUiMenuStateManager();
        SetPlayersMenuControl(true);
    }
    // Once a state is current, a request stays pending until Update, which may settle on another
    // state than id when the entry redirects.
    void Go(int32_t id) {
        m->RequestState(id);
        m->Update();
    }
    UiMenuStateManager* m = nullptr;
};

TEST_F(MenuStates, AnAllPlayersMenuGivesBothPadsControlWhenNoPlayerHoldsOne) {
    // An answer of -1 means that the slot's player holds no pad, so neither pad can be preferred.
    NET_SetPlayerPadQuery([](int32_t) { return -1; });
    Go(kUiMenuMain);
    Go(4);
    EXPECT_TRUE(UI_HasMenuControl(0));
    EXPECT_TRUE(UI_HasMenuControl(1));
    // Slot 0 now holds pad 1. Control goes by the pad number that is held, not by the slot number.
    NET_SetPlayerPadQuery([](int32_t slot) { return slot == 0 ? 1 : -1; });
    Go(32);
    EXPECT_FALSE(UI_HasMenuControl(0));
    EXPECT_TRUE(UI_HasMenuControl(1)) << "only the used pad";
    Go(10);
    EXPECT_TRUE(UI_HasMenuControl(0));
    EXPECT_FALSE(UI_HasMenuControl(1)) << "other menus: pad 0 alone";
}

TEST_F(MenuStates, CharacterSelectionWithoutLaterLevelsLandsOnLevelSelection) {
    // Without this the landing on 7 would be redirected once more, to the first-visit screen 45.
    PROGRESSION_SetLevelSelectSeen(1);
    Go(kUiMenuMain);
    Go(3);
    EXPECT_EQ(m->CurrentState(), 7);
    Go(kUiMenuMain);
    NET_SelectContentPack(2);
    Go(3);
    EXPECT_EQ(m->CurrentState(), 49) << "a content pack has its own level selection";
    NET_SelectContentPack(0);
    Go(kUiMenuMain);
    // Index 4 is the only one of 0 to 4 that passes the limit, and one later level is enough to
    // keep the character selection.
    g_unlockedFrom = 4;
    Go(3);
    EXPECT_EQ(m->CurrentState(), 3) << "level 4 of 5 is unlocked";
}

TEST_F(MenuStates, TheFirstLevelSelectionGoesThroughTheFirstVisitScreen) {
    Go(kUiMenuMain);
    // The first request for 7 ends in 45 and leaves the flag at 0. The second, made from 45, gets
    // through, and only then is the flag 1, so showing the first-visit screen does not count as
    // having seen the selection.
    Go(7);
    EXPECT_EQ(m->CurrentState(), 45);
    EXPECT_EQ(PROGRESSION_GetLevelSelectSeen(), 0);
    Go(7);
    EXPECT_EQ(m->CurrentState(), 7);
    EXPECT_EQ(PROGRESSION_GetLevelSelectSeen(), 1);
    Go(kUiMenuMain);
    Go(8);
    EXPECT_EQ(m->CurrentState(), 8) << "seen once, level selection stays";
}

TEST_F(MenuStates, ContentPacksWithNoneMountedOpenTheStoreAndKeepTheMainMenu) {
    Go(kUiMenuMain);
    // No contentPackMounted hook is set yet, which counts as no pack mounted.
    Go(48);
    EXPECT_EQ(m->CurrentState(), kUiMenuMain);
    EXPECT_EQ(g_storeOpened, 1);
    // Copies the hooks in use and adds one, so the store counter stays connected. With a fresh set
    // the later count of 1 would prove nothing.
    UiMenuGameHooks hooks = UiMenu_GameHooks();
    hooks.contentPackMounted = [](int32_t pack) { return pack == 3; };
    UiMenu_SetGameHooks(hooks);
    Go(48);
    EXPECT_EQ(m->CurrentState(), 48);
    EXPECT_EQ(g_storeOpened, 1);
}

TEST_F(MenuStates, EnteringTheCreditsTellsThePartner) {
    static int told = 0;
    // The static keeps its value when the test is repeated in the same process, so it is also
    // zeroed by assignment.
    told = 0;
    UiMenuGameHooks hooks = UiMenu_GameHooks();
    hooks.creditsEntered = [] { ++told; };
    UiMenu_SetGameHooks(hooks);
    Go(kUiMenuMain);
    EXPECT_EQ(told, 0);
    Go(47);
    EXPECT_EQ(m->CurrentState(), 47);
    EXPECT_EQ(told, 1);
}

// The press-start screen marks the four pad entries and hands the pads on
// when it is left for anything but 24; the main menu clears the
// pad-selection byte on entry and, leaving, hands its category and the new
// id on (not for category 0) and sets the byte.
TEST_F(MenuStates, PressStartAndTheMainMenuHandThePadsToTheUserManager) {
    UserManagerPC* users = CreateUserManager();
    ASSERT_NE(users, nullptr);
    // Cleared first, so the 1 found in each entry must come from entering state 1.
    users->SetPadEntryFlags(0);
    // The table further down goes to 8, which would be redirected to 45 while the flag is 0.
    PROGRESSION_SetLevelSelectSeen(1);
    Go(1);
    for (int32_t pad = 0; pad < UserManager::kMaxPads; ++pad) EXPECT_EQ(users->PadEntry(pad).flags[0], 1) << pad;
    PlayerManager* players = PlayerManager::Create();
    players->menuByte = 0;
    Go(kUiMenuMain);
    EXPECT_EQ(players->menuByte, 1) << "the players are at the menus";
    PlayerManager::Destroy();
    EXPECT_EQ(users->LastAssignCategory(), 1);
    EXPECT_EQ(users->LastAssignMenu(), -1) << "press start names no menu";
    EXPECT_EQ(users->PadEntry(0).flags[0], 0) << "the assignment resets the entries";
    EXPECT_EQ(users->PadSelection(), 0);
    // Each row gives the state to go to and the category and menu expected from leaving the main
    // menu. State 10 hands nothing on, so the -1 pair planted before the move must still be there.
    const struct {
        int32_t to, category, menu;
    } cases[] = {{12, 1, 12}, {8, 2, 8}, {50, 2, 50}, {10, -1, -1}};
    for (const auto& c : cases) {
        Go(kUiMenuMain);
        EXPECT_EQ(users->PadSelection(), 0) << c.to;
        // Overwrites the last assignment, so no row can pass on values left by the row before.
        users->AssignPads(-1, -1);
        Go(c.to);
        EXPECT_EQ(users->LastAssignCategory(), c.category) << c.to;
        EXPECT_EQ(users->LastAssignMenu(), c.menu) << c.to;
        EXPECT_EQ(users->PadSelection(), 1) << c.to;
    }
}

TEST_F(MenuStates, LeavingOrEnteringWithAnIdAbove53IsRefused) {
    UiMenuStateBase* main = m->GetState(kUiMenuMain);
    // 54 is the lowest id past the range; OnEnter gets it in second place and OnLeave in first.
    EXPECT_FALSE(main->OnEnter(0, 54));
    EXPECT_FALSE(main->OnLeave(54, 0));
    EXPECT_FALSE(m->GetState(25)->OnLeave(-5, 2)) << "the pause's leave wants an id of 0 to 53";
}

// An objective screen (34-41) stays the objective menu's target only when
// the current unit's level names an entry of the level set's objective table
// whose screen class is that menu's and its objective flag is clear; else
// the default objective screen (29) opens.
TEST_F(MenuStates, TheObjectiveMenuKeepsAnObjectiveScreenOnlyWhenTheLevelCallsForIt) {
    MenuScreenTable::Build();
    // The screens differ in class, 500 and 600, and the objective table holds only 500, so 34 can
    // match and 36 cannot.
    MenuScreenTable::Get()[34] = new qel::ScriptStdScreen(500);
    MenuScreenTable::Get()[36] = new qel::ScriptStdScreen(600);
    auto* table = static_cast<LevelObjectiveScreenEntry*>(
        qel::GetDefaultAllocator()->Alloc(sizeof(LevelObjectiveScreenEntry), qel::kMemTagMisc));
    table->screenClassId = 500;
    auto* set = static_cast<LevelSetRecord*>(qel::GetDefaultAllocator()->Alloc(sizeof(LevelSetRecord), qel::kMemTagMisc));
    *set = LevelSetRecord{};
    set->objectiveCount = 1;
    set->objectives = table;
    LevelSet_Install(0, set);
    ContentPack_SetCurrent(0);
    LevelRecord level{};
    StreamUnit* unit = STREAM_GetUnitSlot(0);
    // The unit slot and the current unit id are global, so both are copied here and put back at
    // the end.
    const StreamUnit saved = *unit;
    unit->unitId = 77;
    unit->loadState = kStreamUnitLoaded;
    unit->level = &level;
    const int32_t savedUnit = gGT.currentUnitId;
    auto* driver = dynamic_cast<UiMenuStateObjectiveDriver*>(m->GetState(kUiMenuObjectives));
    ASSERT_NE(driver, nullptr);
    // In the first row unit 77 is loaded, index 0 is below the count of 1, the flag is 0 and class
    // 500 is that of screen 34, so 34 stays. Each of the next five rows breaks one condition and
    // falls back to 29. The last two keep their target whatever the level holds: unit 5 has no
    // level in the slot, and 33 lies outside 34 to 41.
    const struct {
        const char* what;
        int32_t target, unitId, index, flag;
        uint32_t levelSize;
        int32_t expected;
    } cases[] = {
        {"the level's objective names the screen's class", 34, 77, 0, 0, sizeof(LevelRecord), 34},
        {"the objective flag is set", 34, 77, 0, 1, sizeof(LevelRecord), 29},
        {"the index is past the table", 34, 77, 1, 0, sizeof(LevelRecord), 29},
        {"the level has no objective", 34, 77, -1, 0, sizeof(LevelRecord), 29},
        {"another screen class", 36, 77, 0, 0, sizeof(LevelRecord), 29},
        {"a record written before the objective", 34, 77, 0, 0, kLevelRecordSwitchEnd, 29},
        {"no level for the current unit", 36, 5, 7, 1, sizeof(LevelRecord), 36},
        {"not an objective screen", 33, 77, -1, 1, sizeof(LevelRecord), 33},
    };
    for (const auto& c : cases) {
        // Leaves the state the row before ended in, so the objective menu is entered anew.
        Go(kUiMenuInGame);
        gGT.currentUnitId = c.unitId;
        level.objectiveIndex = static_cast<int16_t>(c.index);
        level.objectiveFlag = static_cast<uint8_t>(c.flag);
        unit->levelSize = c.levelSize;
        // Set before the request, because the objective menu picks its screen from this on entry.
        driver->targetId = static_cast<int16_t>(c.target);
        // Go enters the objective menu, whose choice then waits as the pending state; the second
        // Update carries it out.
        Go(kUiMenuObjectives);
        EXPECT_EQ(m->PendingState(), c.expected) << c.what;
        m->Update();
        EXPECT_EQ(m->CurrentState(), c.expected) << c.what;
    }
    *unit = saved;
    gGT.currentUnitId = savedUnit;
    // Uninstalled before the memory is freed below, so no installed set points at freed records.
    LevelSet_Install(0, nullptr);
    MenuScreenTable::Destroy();
    qel::GetDefaultAllocator()->Free(set);
    qel::GetDefaultAllocator()->Free(table);
}

}  // namespace
