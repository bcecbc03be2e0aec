// The game-flow states that load a level and play it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

#include "core/tracker/game_tracker.h"
#include "frame/level_load.h"
#include "game/player/player_list.h"
#include "data/save/progression_record.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "data/res/resolve_object.h"
#include "input/input_mode.h"
#include "datagen/res_writer.h"
#include "net/network_manager.h"
#include "physics/physics_world.h"
#include "render/layer/screen_colour.h"
#include "script/sticky_variables.h"
#include "frame/game_flow.h"
#include "frame/navigation_codes.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "render/layer/monitor_drawable.h"
#include "ui/front_end_screens.h"
#include "ui/named_object_list.h"
#include "ui/online_menu.h"
#include "ui/ui_managers.h"
#include "../data/stream/stream_test_support.h"
#include "support/test_players.h"

namespace {

// Each test gets a real level to load: a unit named "start" with id 1 and one cell, written before
// gGT names it. The leave-play code is not reset here, so a test that changes it has to put
// keep-playing back before it ends, or the next test would leave play on its first pass.
class GameFlowTest : public streamtest::StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        GameFlow::CreateStates();
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        GameFlow::SetScriptsRunning(true);
        datagen::LevelSpec spec;
        spec.unitId = 1;
        spec.cells.push_back({});
        WriteUnit("start", spec);
        std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", "start");
    }
    void TearDown() override {
        GameFlow::DestroyStates();
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        StreamTest::TearDown();
        gGT = GameTracker{};
    }
};

TEST_F(GameFlowTest, OfflineTheLoadedLevelGoesStraightToPlayWithScriptsRunning) {
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    // Offline the whole way from load to play fits in one dispatch, so no second call is needed
    // before play is checked.
    GameFlowDispatch(&gGT);
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    EXPECT_TRUE(GameFlow::ScriptsRunning());
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->name, "start");
    EXPECT_EQ(gGT.loadingDisplayMode, 0);
    // Play runs one game step per pass.
    const int32_t frames = gGT.gameplayFrameCounter;
    GameFlowDispatch(&gGT);
    GameFlowDispatch(&gGT);
    EXPECT_EQ(gGT.gameplayFrameCounter, frames + 2);
    EXPECT_TRUE(GameFlow::ScriptsRunning());
}

TEST_F(GameFlowTest, InASessionThePostLoadWaitHoldsTheScriptsUntilItIsLeft) {
    NetworkManagerPC* network = CreateNetworkManager();
    // Being in a session is what sends the load to the post-load state instead of straight to
    // play.
    network->SetSession(true, true, 0);
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    GameFlowDispatch(&gGT);
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePostLoad);
    EXPECT_FALSE(GameFlow::ScriptsRunning());
    // Held while the gameplay start is awaited.
    network->SetGameplayTimerWait();
    GameFlowDispatch(&gGT);
    GameFlowDispatch(&gGT);
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePostLoad);
    // Save buffers from the partner are not received during the wait. That begins together with
    // play, as the matching check at the end shows.
    EXPECT_FALSE(network->ReceivingSaveBuffers());
    network->ClearGameplayTimerWait();
    GameFlowDispatch(&gGT);   // the wait is over: play is requested
    GameFlowDispatch(&gGT);
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    EXPECT_TRUE(GameFlow::ScriptsRunning());
    EXPECT_TRUE(network->ReceivingSaveBuffers());
    network->SetSession(false, false, 0);
    DestroyNetworkManager();
}

TEST_F(GameFlowTest, ARequestForTheCurrentStateIsNoSwitch) {
    GameFlow::RequestState(GameFlow::kStateMainMenu);
    // This call performs the switch, so the main menu is current afterwards. The second request is
    // refused for that reason and stores nothing, which leaves SwitchPending with nothing to do.
    EXPECT_TRUE(GameFlow::SwitchPending());
    EXPECT_FALSE(GameFlow::RequestState(GameFlow::kStateMainMenu));
    EXPECT_FALSE(GameFlow::SwitchPending());
}

TEST_F(GameFlowTest, AMissingMainUnitEndsThroughTheFatalPathNamingItsFile) {
    std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", "nowhere");
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    // The dispatch runs in a child process, so the exit does not end the test run and the request
    // made above stays pending in the parent until TearDown. The exit must be a normal one with a
    // non-zero status, not a signal, and the error output must contain the level's name.
    EXPECT_EXIT(GameFlowDispatch(&gGT), [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
                "nowhere");
}

}  // namespace

namespace {

TEST_F(GameFlowTest, StartingALevelLoadsItFromTheFrontEndOrThroughPlaysMode4) {
    // Play is not running yet, so starting a level asks for the load state directly. Once play is
    // current the same call stores request mode 4 and the level name instead, and play acts on
    // them in its next pass.
    Gameloop::StartLevel("start", false, true, false, false);
    EXPECT_EQ(GameFlow::GetStartRequest().requestedState, GameFlow::kStateLoadLevel);
    EXPECT_EQ(gGT.requireImmediateAdjacentUnitLoad, 1);
    GameFlowDispatch(&gGT);
    ASSERT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    Gameloop::StartLevel("other", true, false, false, false);
    EXPECT_EQ(gGT.levelRequestMode, 4);
    EXPECT_STREQ(gGT.levelName, "other");
    EXPECT_TRUE(Gameloop::StartLevelToStateTen());
    // No state has been requested at this point. The change of level is held only in
    // levelRequestMode until play runs.
    EXPECT_EQ(GameFlow::GetStartRequest().requestedState, -1);

    // Play acts on the hand-over: it is left and the level started loads.
    Gameloop::StartLevel("other", false, false, false, false);
    datagen::LevelSpec other;
    // The second unit has an id of its own, so looking up the current unit id after the load
    // cannot find the first level by mistake.
    other.unitId = 2;
    other.cells.push_back({});
    WriteUnit("other", other);
    // This pass consumes the request: the mode returns to 0 and "start" is dropped. The new level
    // is loaded by the dispatch after it, so "other" must already have been written by then.
    GameFlowDispatch(&gGT);
    EXPECT_EQ(gGT.levelRequestMode, 0);
    EXPECT_EQ(STREAM_GetStreamUnitByName("start"), nullptr);
    GameFlowDispatch(&gGT);
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->name, "other");
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
}

}  // namespace

namespace {

// True only when the unit is listed and completely loaded. A unit that is known but still on its
// way in counts as not resident.
bool StartResident() {
    const StreamUnit* unit = STREAM_GetStreamUnitByName("start");
    return unit != nullptr && unit->loadState == kStreamUnitLoaded;
}

// Each leave-play code from play: whether the level is torn down, the state
// asked for next, the code and restore mode left behind.
TEST_F(GameFlowTest, LeavingPlayActsOnTheLeavePlayCode) {
    // A requested state of -1 means that no request is expected. The code is listed before and
    // after because two of the rows change it: game-finished turns into waiting, and
    // checkpoint-restore returns to keep-playing.
    struct Case {
        int32_t code;
        bool tornDown;
        int32_t requested;
        int32_t codeAfter;
        int32_t restoreMode;
    };
    const Case cases[] = {
        {GameFlow::kLeaveToFrontEnd, true, GameFlow::kStateMainMenu, GameFlow::kLeaveToFrontEnd, GameFlow::kRestoreNormal},
        {GameFlow::kLeaveGameFinished, true, GameFlow::kStateMainMenu, GameFlow::kLeaveWaiting, GameFlow::kRestoreNormal},
        {GameFlow::kLeaveReload, true, GameFlow::kStateLoadLevel, GameFlow::kLeaveReload, GameFlow::kRestoreNormal},
        {GameFlow::kLeaveCheckpointRestore, true, GameFlow::kStateLoadLevel, GameFlow::kLeaveKeepPlaying,
         GameFlow::kRestoreCheckpoint},
        {GameFlow::kLeaveLoadSave, true, GameFlow::kStateLoadLevel, GameFlow::kLeaveLoadSave, GameFlow::kRestoreLoadSave},
        {5, true, GameFlow::kStateLoadLevel, 5, GameFlow::kRestoreNormal},
        {GameFlow::kLeaveWaiting, false, -1, GameFlow::kLeaveWaiting, GameFlow::kRestoreNormal},
    };
    for (const Case& c : cases) {
        // Each row starts from a freshly loaded level in play, since the rows before it tore
        // theirs down. Keep-playing has to be set before the load, or play would act on the
        // previous row's code.
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
        GameFlow::RequestState(GameFlow::kStateLoadLevel);
        GameFlowDispatch(&gGT);
        ASSERT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame) << c.code;
        ASSERT_TRUE(StartResident());
        // The flag is raised in each row, and only the checkpoint restore is expected to clear it.
        // The other codes must leave it alone.
        gGT.levelFlags |= kLevelFlagDeathReset;
        const int32_t frames = gGT.gameplayFrameCounter;

        GameFlow::SetLeavePlayCode(c.code);
        GameFlowDispatch(&gGT);
        EXPECT_EQ(gGT.gameplayFrameCounter, frames) << c.code << ": no game step while leaving";
        EXPECT_EQ(StartResident(), !c.tornDown) << c.code;
        EXPECT_EQ(GameFlow::GetStartRequest().requestedState, c.requested) << c.code;
        EXPECT_EQ(GameFlow::GetLeavePlayCode(), c.codeAfter) << c.code;
        EXPECT_EQ(GameFlow::GetRestoreMode(), c.restoreMode) << c.code;
        EXPECT_EQ((gGT.levelFlags & kLevelFlagDeathReset) != 0, c.code != GameFlow::kLeaveCheckpointRestore) << c.code;
        gGT.levelFlags = 0;
        // Closing the loading display also returns the restore mode to normal, so a row that set a
        // checkpoint or saved-game restore does not pass it on to the next one.
        CloseLoadingDisplay();
    }
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
}

// Codes 0 and 7 keep playing; a death reset the frame refused (request mode 6)
// restores the checkpoint through a load of the level, which then plays again.
TEST_F(GameFlowTest, ARefusedDeathResetReloadsTheLevelAndPlayGoesOn) {
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    GameFlowDispatch(&gGT);
    ASSERT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    // This code does not end play, so the pass below must run an ordinary game step and raise the
    // frame count by 1.
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveFinished);
    const int32_t frames = gGT.gameplayFrameCounter;
    GameFlowDispatch(&gGT);
    EXPECT_EQ(gGT.gameplayFrameCounter, frames + 1);

    // Mode 6 works without any leave-play code from the test: in one pass the level is dropped,
    // the checkpoint restore is chosen and the mode returns to 0, so the next pass does not act on
    // it again.
    gGT.levelRequestMode = 6;
    GameFlowDispatch(&gGT);
    EXPECT_EQ(gGT.levelRequestMode, 0);
    EXPECT_FALSE(StartResident());
    EXPECT_EQ(GameFlow::GetRestoreMode(), GameFlow::kRestoreCheckpoint);
    GameFlowDispatch(&gGT);   // the level loads again and play resumes
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    EXPECT_TRUE(StartResident());
    EXPECT_EQ(GameFlow::GetLeavePlayCode(), GameFlow::kLeaveKeepPlaying);
    EXPECT_EQ(GameFlow::GetRestoreMode(), GameFlow::kRestoreNormal);   // the loading display closed
}

// The sticky save regions go with the level, except when the committed game
// is restored right after: a checkpoint restore brings its sticky lists back.
TEST_F(GameFlowTest, LeavingPlayEmptiesTheStickySaveRegionsUnlessTheCheckpointIsRestored) {
    for (const int32_t code : {GameFlow::kLeaveReload, GameFlow::kLeaveCheckpointRestore}) {
        CreateSaveBuffers();
        GetStickyVariables().Reset();
        GetStickyVariables().Add(0, 5, 1, 1);
        // The order counts. Storing writes the sticky list into the working buffer, and committing
        // then carries it to the committed one, so both hold one entry before play is left.
        SAVE_StoreStickyVariables();
        SAVE_CommitProgression(true);
        // Pointing the current buffer at the committed one makes the later check meaningful:
        // leaving play must move it back to the working buffer for both codes.
        SAVE_SetCurrentBuffer(SAVE_GetCommittedBuffer());   // as a joining machine leaves it
        GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
        GameFlow::RequestState(GameFlow::kStateLoadLevel);
        GameFlowDispatch(&gGT);
        ASSERT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame) << code;

        GameFlow::SetLeavePlayCode(code);
        GameFlowDispatch(&gGT);
        const bool kept = code == GameFlow::kLeaveCheckpointRestore;
        // The word at the list offset is the number of entries, so 1 means the list was kept and 0
        // that the region was emptied.
        const uint32_t listAt = kSaveStickyRegions[0].listOffset;
        EXPECT_EQ(SaveLoadU32(SAVE_GetCommittedBuffer() + listAt), kept ? 1u : 0u) << code;
        EXPECT_EQ(SaveLoadU32(SAVE_GetWorkingBuffer() + listAt), kept ? 1u : 0u) << code;
        EXPECT_EQ(SAVE_GetCurrentBuffer(), SAVE_GetWorkingBuffer()) << code;
        if (kept) {
            // For the checkpoint the entry is also back in the running sticky variables, not just
            // in the buffers.
            EXPECT_EQ(GetStickyVariables().List(0).count, 1) << code;
        }
        gGT.levelFlags = 0;
        CloseLoadingDisplay();
    }
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
    DestroySaveBuffers();
}

}  // namespace

namespace {

// What the level leaves behind goes with it: reads still pending end before
// the front end, the popups, the held frame, the partner's shared input and
// the physics world go, and the next load makes a new world.
TEST_F(GameFlowTest, LeavingPlayEndsPendingReadsAndDropsTheLevelsPopupsHeldFrameSharedInputAndPhysics) {
    datagen::ResFileSpec file;
    datagen::ResSectionSpec section;
    section.type = 7;
    section.id = 42;
    section.data = {1, 2, 3, 4};
    file.sections = {section};
    m_stack.Write("table.res", datagen::BuildResFile(file));
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    GameFlowDispatch(&gGT);
    ASSERT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    ASSERT_NE(GetPhysicsWorld(), nullptr);

    ResolveObject* pending = ResolveObject::Load("table.res", nullptr, nullptr, nullptr, nullptr, 1);
    ASSERT_NE(pending, nullptr);
    // The read must still be under way here. If it had already finished, the check after leaving
    // play would pass without anything having waited for it.
    ASSERT_TRUE(pending->IsLoading());
    GetNamedObjectList().Add("hint", nullptr, 0, 1.0f);
    gGT.stateFlags |= kStateFlagFrameHold;
    SetRemoteInputShared(true);
    const uint8_t blue[3] = {0, 0, 200};
    // The blue channel starts at 200, so the 0 read at index 2 after leaving shows that the colour
    // was replaced with black.
    RENDER_SetEnvironmentColor(blue);
    GetMenuInputQueue().Push(kMenuInputAccept);
    MENU_PushNavigationCode(1);
    // The list is grown well past its usual size. The capacity of 32 after leaving shows that its
    // memory was given back and not merely its contents cleared.
    qel::MONITOR_DrawnList().reserve(1000);

    GameFlow::SetLeavePlayCode(GameFlow::kLeaveReload);
    GameFlowDispatch(&gGT);
    EXPECT_FALSE(pending->IsLoading()) << "the file system was synchronised";
    EXPECT_EQ(GetNamedObjectList().Count(), 0u);
    EXPECT_EQ(GetMenuInputQueue().count, 0);
    EXPECT_EQ(MENU_GetNavigationCodeCount(), 0);
    EXPECT_EQ(qel::MONITOR_DrawnList().capacity(), 32u) << "the frame's lists were shrunk";
    EXPECT_EQ(gGT.stateFlags & kStateFlagFrameHold, 0u);
    EXPECT_FALSE(IsRemoteInputShared());
    EXPECT_EQ(GetPhysicsWorld(), nullptr);
    EXPECT_EQ(RENDER_GetEnvironmentColor()[2], 0) << "the frames drawn while leaving are black";
    EXPECT_TRUE(RENDER_GetFogOverride().on);
    EXPECT_EQ(RENDER_GetFogOverride().farDistance, 37888.0f);

    GameFlowDispatch(&gGT);   // the reload
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    EXPECT_NE(GetPhysicsWorld(), nullptr);
    // The loaded object belongs to the test through the pointer Load returned, so leaving play and
    // reloading the level do not release it.
    pending->Release();
    DestroyNamedObjectList();
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
}

// Leaving play gives action 21 back to each player that had it held off, and
// only to those.
TEST_F(GameFlowTest, LeavingPlayTurnsAHeldOffAction21BackOnForItsPlayerOnly) {
    test_players::SetPlayers(2);
    InputController first(nullptr), second(nullptr);
    // The global table will point at two controllers on the stack. The old pointers are kept and
    // must be put back before the function ends, or the table would refer to objects that no
    // longer exist.
    InputController* saved[2] = {gInputControllers[0], gInputControllers[1]};
    gInputControllers[0] = &first;
    gInputControllers[1] = &second;
    first.SetBindingTable(nullptr, 0);
    second.SetBindingTable(nullptr, 1);
    ASSERT_NE(first.actionMap, nullptr);
    ASSERT_NE(second.actionMap, nullptr);
    // An action's enabled state is the bit with its own number, so action 21 is 1 << 21, or
    // 0x200000.
    constexpr uint32_t kAction21 = 1u << 21;
    first.actionMap->SetActionEnabled(21, false);
    second.actionMap->SetActionEnabled(21, false);
    // Both players have the action switched off, but only player 0 has the byte that says it was
    // held off. Player 1's action must therefore stay off, which rules out simply enabling it for
    // everybody.
    PlayerManager::GetPlayer(0)->m_action21Disabled = 1;

    GameFlow::SetLeavePlayCode(GameFlow::kLeaveReload);
    // Leaving play is called directly, without loading a level first, because only the players and
    // their controllers matter here.
    GAMEFLOW_LeavePlay(&gGT);
    EXPECT_EQ(PlayerManager::GetPlayer(0)->m_action21Disabled, 0);
    EXPECT_NE(first.actionMap->enabledGroups & kAction21, 0u);
    EXPECT_EQ(second.actionMap->enabledGroups & kAction21, 0u) << "its byte was clear";

    gInputControllers[0] = saved[0];
    gInputControllers[1] = saved[1];
    test_players::SetPlayers(0);
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
}

// The front-end flow marks the session as no longer playing a level (a
// partner's save-data request waits again); offline there is no session to
// mark. Leaving it closes the last menu state.
TEST_F(GameFlowTest, TheFrontEndFlowEndsTheSessionsGameInProgressAndClosesTheMenuOnExit) {
    CreateUiMenuStateManager();
    for (const bool online : {true, false}) {
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        NetworkManagerPC* network = CreateNetworkManager();
        network->SetSession(online, true, 0);
        // The mark is set in both rounds. In the session the front-end flow clears it, while
        // offline it stays set, hence the comparison with !online.
        network->SetGameInProgress(true);
        GameFlow::RequestState(GameFlow::kStateFrontEndUIFlow);
        GameFlowDispatch(&gGT);
        EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStateFrontEndUIFlow);
        EXPECT_EQ(network->GameInProgress(), !online) << online;

        GetUiMenuStateManager()->RequestState(5);
        GetUiMenuStateManager()->Update();
        ASSERT_EQ(GetUiMenuStateManager()->CurrentState(), 5);
        GameFlow::RequestState(GameFlow::kStateMainMenu);
        GameFlowDispatch(&gGT);
        EXPECT_EQ(GetUiMenuStateManager()->CurrentState(), -1) << online;
        network->SetSession(false, false, 0);
        DestroyNetworkManager();
    }
    DestroyUiMenuStateManager();
}

}  // namespace

namespace {

// Leaving to the front end opens the menu the return id names, once; an id
// outside the menus opens the main menu.
TEST_F(GameFlowTest, LeavingToTheFrontEndOpensTheReturnMenuOnceElseTheMainMenu) {
    CreateUiMenuStateManager();
    // Id 12 is a menu, so it is opened and then used up, leaving -1. With -1 the main menu opens.
    // Id 60 lies outside the menus and also opens the main menu, but is not used up and still
    // reads 60.
    const struct {
        int32_t returnMenu;
        int32_t opened;
        int32_t returnMenuAfter;
    } cases[] = {
        {12, 12, -1},
        {-1, GameFlow::kMenuMain, -1},
        {60, GameFlow::kMenuMain, 60},
    };
    for (const auto& c : cases) {
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
        GameFlow::RequestState(GameFlow::kStateLoadLevel);
        GameFlowDispatch(&gGT);
        ASSERT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
        // The return menu is set once play is running and before it is left, so it is the leaving
        // that opens it and not the load.
        GameFlow::SetReturnMenu(c.returnMenu);
        GameFlow::SetLeavePlayCode(GameFlow::kLeaveToFrontEnd);
        GameFlowDispatch(&gGT);
        // No menu was current: the request is applied at once.
        EXPECT_EQ(GetUiMenuStateManager()->CurrentState(), c.opened) << c.returnMenu;
        EXPECT_EQ(GameFlow::GetReturnMenu(), c.returnMenuAfter) << c.returnMenu;
        GetUiMenuStateManager()->Update();
        // The menu is closed between rows because only a manager without a current menu applies
        // the next request at once, as the check on the opened menu needs.
        GetUiMenuStateManager()->RequestClose();
        GetUiMenuStateManager()->Update();
        CloseLoadingDisplay();
    }
    // The last row leaves 60 behind, and the fixture does not reset the return menu.
    GameFlow::SetReturnMenu(-1);
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
    DestroyUiMenuStateManager();
}

// Leaving play for the front end ends the session (nothing to leave offline)
// and joins the lobby of an invitation accepted during play.
TEST_F(GameFlowTest, LeavingToTheFrontEndEndsTheSessionAndJoinsAnAcceptedInvitation) {
    for (const bool invited : {false, true}) {
        NetworkManagerPC* network = CreateNetworkManager();
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
        GameFlow::RequestState(GameFlow::kStateLoadLevel);
        GameFlowDispatch(&gGT);
        ASSERT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
        // The session starts only once play is current. Had it been set before the load, the flow
        // would have stopped in the post-load state and the assertion above would fail.
        network->SetSession(true, true, 1);
        NET_SetWaitingForPlayers(true);
        if (invited) network->SetPendingInviteLobby(0x0180000100000042ull);
        GameFlow::SetLeavePlayCode(GameFlow::kLeaveToFrontEnd);
        GameFlowDispatch(&gGT);
        EXPECT_FALSE(network->IsInOnlineSession()) << invited;
        EXPECT_FALSE(network->HasPartner()) << invited;
        EXPECT_FALSE(NET_IsWaitingForPlayers()) << invited;
        // The invited lobby moves from pending to requested. The pending id is 0 afterwards in
        // both rounds, so the same invitation is not taken twice.
        EXPECT_EQ(network->JoinRequestedLobby(), invited ? 0x0180000100000042ull : 0u);
        EXPECT_EQ(network->PendingInviteLobby(), 0u);
        EXPECT_EQ(network->LeaveGame(), 0) << "no session left to leave";
        CloseLoadingDisplay();
        DestroyNetworkManager();
    }
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
}

// The main menu and the front-end flow start the local player slot's
// pre-game values again; the partner's stay.
TEST_F(GameFlowTest, TheFrontEndStartsTheLocalSlotsPreGameValuesAgain) {
    for (const int32_t state : {GameFlow::kStateMainMenu, GameFlow::kStateFrontEndUIFlow}) {
        for (const bool host : {false, true}) {
            NetworkManagerPC* network = CreateNetworkManager();
            network->SetSession(true, host, 1);
            // The values are controller state, ready and costume index. The two slots differ in
            // the first and last, so resetting the wrong slot, or both, would show in the
            // partner's 9.
            UI_GetLocalSlotValues() = SessionSlotValues{3, 1, 7};
            UI_GetPartnerSlotValues() = SessionSlotValues{4, 1, 9};
            GameFlow::GetStartRequest() = GameFlow::StartRequest{};
            GameFlow::RequestState(state);
            GameFlowDispatch(&gGT);
            ASSERT_EQ(GameFlow::GetCurrentStateId(), state);
            EXPECT_EQ(UI_GetLocalSlotValues().controllerState, 1);
            EXPECT_EQ(UI_GetLocalSlotValues().ready, 0);
            // The costume restarts at 0 for the host and 1 for the other player, so the two sides
            // do not begin with the same one.
            EXPECT_EQ(UI_GetLocalSlotValues().costumeIndex, host ? 0 : 1) << state << " host " << host;
            EXPECT_EQ(UI_GetPartnerSlotValues().costumeIndex, 9);
            // The flow moves on to another state because a request for the current one is refused.
            // Otherwise the second round would not enter the state again, and its reset would not
            // run.
            GameFlow::RequestState(GameFlow::kStateStaticScreen);
            GameFlowDispatch(&gGT);
            network->SetSession(false, false, 0);
            DestroyNetworkManager();
        }
    }
}

}  // namespace

namespace {

// The load menu's leave to a saved game takes codes 0 to 8: the pause closes,
// the pause mode ends and the next play pass leaves play to load the level
// from the restored save; other codes change nothing.
TEST_F(GameFlowTest, LeavingToALoadedSaveTakesCodesUpToEightAndLoadsTheLevelFromTheSave) {
    InitUiManagers();
    ASSERT_NE(GetPauseScreen(), nullptr);
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    GameFlowDispatch(&gGT);
    ASSERT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    // These lie just below, just above and far above the accepted range. The pause mode is set
    // again for each one, so an accidental clearing would be seen.
    for (const int32_t code : {-1, 9, 100}) {
        GameFlow::Mode() = GameFlow::kModePaused;
        EXPECT_FALSE(GAMEFLOW_LeaveToLoadSave(code)) << code;
        EXPECT_EQ(GameFlow::GetLeavePlayCode(), GameFlow::kLeaveKeepPlaying) << code;
        EXPECT_EQ(GameFlow::Mode(), GameFlow::kModePaused) << code;
    }
    // Both ends of the range are tried. Whichever code is passed, the leave-play code becomes the
    // load-save one; the argument only has to be in range.
    for (const int32_t code : {0, 8}) {
        GameFlow::Mode() = GameFlow::kModePaused;
        EXPECT_TRUE(GAMEFLOW_LeaveToLoadSave(code)) << code;
        EXPECT_EQ(GameFlow::GetLeavePlayCode(), GameFlow::kLeaveLoadSave) << code;
        EXPECT_EQ(GameFlow::Mode(), 0) << code;
    }
    // Until this pass only the code and the mode have changed. The level is torn down here, by
    // play itself.
    GameFlowDispatch(&gGT);
    EXPECT_FALSE(StartResident());
    EXPECT_EQ(GameFlow::GetStartRequest().requestedState, GameFlow::kStateLoadLevel);
    EXPECT_EQ(GameFlow::GetRestoreMode(), GameFlow::kRestoreLoadSave);
    // The test creates a player manager only if there is none, and remembers it so that it
    // destroys just the one it made.
    const bool made = PlayerManager::Get() == nullptr;
    PlayerManager* players = made ? PlayerManager::Create() : PlayerManager::Get();
    players->playersNotPlaced = 1;
    // Closing the loading display clears the not-placed mark, so the 1 set just above must read 0
    // afterwards.
    CloseLoadingDisplay();
    EXPECT_EQ(players->playersNotPlaced, 0) << "play starts with the players in their places";
    if (made) PlayerManager::Destroy();
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
    ReleaseUiManagerSingletons();
}


}  // namespace

namespace {

// A level that starts takes the menus down: the menu in front is asked to
// close when the level is started and again when its load begins.
TEST_F(GameFlowTest, StartingALevelClosesTheMenuInFront) {
    CreateUiMenuStateManager();
    UiMenuStateManager* menus = GetUiMenuStateManager();
    PROGRESSION_SetLevelSelectSeen(1);
    menus->RequestState(7);
    menus->Update();
    ASSERT_EQ(menus->CurrentState(), 7);
    // Starting the level only puts in the close request. Menu 7 stays current until the Update
    // that follows, which is why the pending state is checked before it.
    Gameloop::StartLevel("start", false, false, false, false);
    EXPECT_EQ(menus->PendingState(), UiMenuStateManager::kCloseRequest);
    menus->Update();
    EXPECT_EQ(menus->CurrentState(), -1);

    // A second menu is opened after the level was started, so only the close made by the load
    // itself can take it down.
    menus->RequestState(9);
    menus->Update();
    GameFlowDispatch(&gGT);   // the load
    ASSERT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStatePlayGame);
    menus->Update();
    EXPECT_EQ(menus->CurrentState(), -1);
    DestroyUiMenuStateManager();
    // The fixture does not reset this progression value, so it is put back by hand.
    PROGRESSION_SetLevelSelectSeen(0);
}

}  // namespace
