// What the UI scripts ask of the game flow: leaving play to a menu, a
// script's pause and resume, and the end of a level.
#include <gtest/gtest.h>

#include <cstring>

#include "core/fade/fade_channel.h"
#include "core/tracker/game_flow_state.h"
#include "core/tracker/game_tracker.h"
#include "frame/game_flow.h"
#include "frame/pause.h"
#include "frame/ui_flow_hooks.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/game_data_levels.h"
#include "ui/ui_managers.h"

namespace {

TEST(UiFlowHooks, AScriptsResumeRequestWhileNotPausedChangesNothing) {
    gGT.gameMode = 0;
    const uint32_t flags = gGT.stateFlags;
    GameData_RequestPause(false);
    EXPECT_EQ(gGT.stateFlags, flags);
    EXPECT_EQ(GameData_PausedByScript(), 0);
    gGT.gameMode = GameFlow::kModePaused;
    GameData_RequestPause(true);
    EXPECT_EQ(GameData_PausedByScript(), 0) << "paused already: nothing";
    GameData_RequestPause(false);
    EXPECT_NE(gGT.stateFlags & kStateFlagLeaveGameplay, 0u) << "the pause check resumes";
    EXPECT_EQ(gGT.stateFlags & kStateFlagUiHold, 0u);
    gGT.stateFlags = flags;
    gGT.gameMode = 0;
}

TEST(UiFlowHooks, EndingALevelOfflineNotesTheEndAndPausesIntoTheInGameMenus) {
    CreateUiMenuStateManager();
    SetPauseMenuVariantFlag(0);
    gGT.gameTimeMs = 1234;
    StdScreen_EndLevel();
    const EndLevelState& end = GameData_EndLevelState();
    EXPECT_EQ(end.ending, 1);
    EXPECT_EQ(end.gameTimeMs, 1234u);
    EXPECT_EQ(GetPauseMenuVariantFlag(), 1);
    ASSERT_NE(FadeChannel_Get(1), nullptr);
    EXPECT_FLOAT_EQ(FadeChannel_Get(1)->target, 100.0f);
    UiMenuStateManager* menus = GetUiMenuStateManager();
    if (menus->PendingState() != -1 || menus->CurrentState() != -1) {
        const int32_t menu = menus->PendingState() != -1 ? menus->PendingState() : menus->CurrentState();
        EXPECT_EQ(menu, kUiMenuInGame) << "not the pause menu 25";
    }
    GameData_EndLevelState() = EndLevelState{};
    SetPauseMenuVariantFlag(0);
    FadeChannel_ResetAll();
    gGT.gameMode = 0;
    DestroyUiMenuStateManager();
}

}  // namespace

namespace {

// A script's level start without a name, or by an index outside the level
// table (whose names are empty), starts nothing.
TEST(UiFlowHooks, AScriptsLevelStartWithoutANameStartsNothing) {
    std::strcpy(gGT.levelName, "kept");
    const int32_t requestMode = gGT.levelRequestMode;
    GameData_StartLevel(nullptr, true, false, true);
    GameData_StartLevel("", true, false, true);
    GameData_StartLevel(GameData_LevelName(-1), false, false, true);
    GameData_StartLevel(GameData_LevelName(1 << 20), false, false, true);
    EXPECT_STREQ(gGT.levelName, "kept");
    EXPECT_EQ(gGT.levelRequestMode, requestMode);
    EXPECT_FALSE(GameFlow::WaitForInput());
    gGT.levelName[0] = '\0';
}

}  // namespace

namespace {

// An object pauses play only while it is on both of the frame's lists with
// its pause byte set.
TEST(UiFlowHooks, PauseTestWantsAPausingObjectOnBothLists) {
    FramePauseObject a, b;
    a.pause = 1;
    const struct {
        bool updated, drawn;
        uint8_t pause;
        bool pauses;
    } cases[] = {{true, true, 1, true}, {true, false, 1, false}, {false, true, 1, false}, {true, true, 0, false}};
    for (const auto& c : cases) {
        PauseTest_Clear();
        a.pause = c.pause;
        if (c.updated) PauseTest_Add(FramePauseList::kUpdated, &a);
        if (c.drawn) PauseTest_Add(FramePauseList::kDrawn, &a);
        PauseTest_Add(FramePauseList::kUpdated, &b);   // another object that does not pause
        PauseTest_Add(FramePauseList::kDrawn, &b);
        EXPECT_EQ(PauseTest(), c.pauses) << c.updated << c.drawn << int(c.pause);
    }
    a.pause = 1;
    PauseTest_Remove(FramePauseList::kDrawn, &a);
    EXPECT_FALSE(PauseTest()) << "taken off one list";
    PauseTest_Clear();
}

}  // namespace
