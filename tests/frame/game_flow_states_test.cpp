// The game flow's requests and states outside a loaded level: the request
// rule, the start-up screens, the menus' close on leaving the front end,
// pausing, leaving play and completing the game.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/debug/trace.h"
#include "core/options/game_options.h"
#include "core/tracker/game_flow_state.h"
#include "core/tracker/game_tracker.h"
#include "data/save/progression_record.h"
#include "data/save/save_buffer.h"
#include "frame/game_flow.h"
#include "frame/pause.h"
#include "input/padshock.h"
#include "net/network_manager.h"
#include "net/pause_screen_packet.h"
#include "script/script_manager.h"
#include "script/script_sequence.h"
#include "sound/sound_system.h"
#include "ui/front_end_screens.h"
#include "ui/ui_managers.h"

namespace {

// SetUp puts back only the reload marker, the start-at-front-end flag and the leave-play code. The
// start request, the restore mode, the wait-for-input flag and gGT are reset in TearDown, so each
// test relies on the one before it having ended cleanly. Whatever else a test changes, such as the
// flow request code or the default level name, it has to put back itself.
class FlowStates : public ::testing::Test {
protected:
    void SetUp() override {
        GameFlow::CreateStates();
        GameFlow::SetGlobalObjectReloadMarker(-1);
        GameFlow::SetStartAtFrontEnd(false);
        GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
    }
    void TearDown() override {
        GameFlow::DestroyStates();
        GameFlow::GetStartRequest() = GameFlow::StartRequest{};
        GameFlow::SetLeavePlayCode(GameFlow::kLeaveKeepPlaying);
        GameFlow::SetRestoreMode(GameFlow::kRestoreNormal);
        GameFlow::SetStartAtFrontEnd(false);
        GameFlow::SetWaitForInput(false);
        gGT = GameTracker{};
    }
    // The state id waiting to be switched to. It reads -1 when nothing is waiting, which is also
    // the value once a switch has been taken.
    static int32_t Requested() { return GameFlow::GetStartRequest().requestedState; }
};

TEST_F(FlowStates, ARequestIsStoredOnceAndOnlyForAState) {
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    // SwitchPending carries out the switch as well as reporting it. After this call the level load
    // is current and nothing is requested, so the refusal that follows comes from the current
    // state and not from a request already stored.
    ASSERT_TRUE(GameFlow::SwitchPending());
    EXPECT_FALSE(GameFlow::RequestState(GameFlow::kStateLoadLevel)) << "2 while 2 is current";
    EXPECT_EQ(Requested(), -1);
    EXPECT_TRUE(GameFlow::RequestState(GameFlow::kStateMainMenu));
    EXPECT_FALSE(GameFlow::RequestState(GameFlow::kStateMainMenu));
    EXPECT_EQ(Requested(), GameFlow::kStateMainMenu) << "7 twice: one request";
    // Ids from outside name no state.
    for (const int32_t id : {0, -1, 13, 255, 1 << 20}) EXPECT_FALSE(GameFlow::RequestState(id)) << id;
    EXPECT_EQ(Requested(), GameFlow::kStateMainMenu);
    // Writing the field directly goes round the check in RequestState, so SwitchPending has to
    // reject the id on its own and leave the current state as it was.
    GameFlow::GetStartRequest().requestedState = 99;   // as a stale or damaged word would hold
    EXPECT_FALSE(GameFlow::SwitchPending());
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStateLoadLevel);
    EXPECT_EQ(GameFlow::GetState(0), nullptr);
    EXPECT_EQ(GameFlow::GetState(13), nullptr);
    // State ids start at 1, and 0 and 13 both give a null state, so kMaxStateId has to stay below
    // 13 for this loop and the two checks above to agree.
    for (int32_t id = 1; id <= GameFlow::kMaxStateId; ++id) EXPECT_NE(GameFlow::GetState(id), nullptr) << id;
}

TEST_F(FlowStates, TheFlowRequestCodeTakesCodesBelowNine) {
    // The order of the rows matters, because a refused code leaves the last accepted one in place.
    // After 8 is stored, 9, 200 and -1 all read back as 8, and the closing 2 shows that a refusal
    // does not block later codes.
    const struct {
        int32_t code;
        int32_t stored;
    } cases[] = {{0, 0}, {3, 3}, {8, 8}, {9, 8}, {200, 8}, {-1, 8}, {2, 2}};
    GAMEFLOW_SetRequest(0);
    for (const auto& c : cases) {
        // The setter returns the code it was given even when it refuses it, so its result does not
        // tell a caller whether the code was stored; only GAMEFLOW_GetRequest does.
        EXPECT_EQ(GAMEFLOW_SetRequest(c.code), c.code);
        EXPECT_EQ(GAMEFLOW_GetRequest(), c.stored) << c.code;
    }
    GAMEFLOW_SetRequest(0);
    GAMEFLOW_RequestMainMenu();
    EXPECT_EQ(Requested(), GameFlow::kStateMainMenu);
}

// "-main_menu": the start-up screen goes to the main menu once; the next one
// loads a level.
TEST_F(FlowStates, TheStartUpScreenGoesToTheMainMenuOnceThenToTheLevelLoad) {
    qel::SetTraceSwitch("flow");
    testing::internal::CaptureStderr();
    GameFlow::SetStartAtFrontEnd(true);
    GameFlow::RequestState(GameFlow::kStateStaticScreen);
    // One dispatch first takes the pending switch and then runs the state just entered. This
    // single call therefore enters the start-up screen and already leaves the request for the main
    // menu behind, which the next dispatch takes.
    GameFlowDispatch(&gGT);
    EXPECT_EQ(Requested(), GameFlow::kStateMainMenu);
    GameFlowDispatch(&gGT);
    EXPECT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStateMainMenu);
    EXPECT_FALSE(GameFlow::StartAtFrontEnd());
    // The flag was used up on the first visit, so this second visit to the same screen takes the
    // other branch and asks for the level load.
    GameFlow::RequestState(GameFlow::kStateStaticScreen);
    GameFlowDispatch(&gGT);
    EXPECT_EQ(Requested(), GameFlow::kStateLoadLevel);
    const std::string out = testing::internal::GetCapturedStderr();
    qel::SetTraceSwitch(nullptr);
    // The last two numbers of a trace line are the state left and the state entered: 0 to 8 for
    // the first start-up screen, 8 to 7 for the main menu, then 7 to 8 for the second visit.
    EXPECT_NE(out.find("trace flow 0 0 8\n"), std::string::npos) << out;
    EXPECT_NE(out.find("trace flow 0 8 7\n"), std::string::npos) << out;
    EXPECT_NE(out.find("trace flow 0 7 8\n"), std::string::npos) << out;
}

TEST_F(FlowStates, TheMovieGoesToTheMainMenuWhichTakesTheDefaultLevelAndThePendingMovie) {
    GameFlow::SetDefaultLevelName("obn_start");
    std::snprintf(gGT.pendingMovie, sizeof gGT.pendingMovie, "%s", "ending");
    GameFlow::RequestState(GameFlow::kStateMovie);
    // The first pass enters the movie state, which asks for the main menu; the second pass enters
    // the main menu. The level name and the emptied movie name are checked only after both.
    GameFlowDispatch(&gGT);
    GameFlowDispatch(&gGT);
    ASSERT_EQ(GameFlow::GetCurrentStateId(), GameFlow::kStateMainMenu);
    EXPECT_STREQ(gGT.levelName, "obn_start");
    EXPECT_EQ(gGT.pendingMovie[0], '\0') << "played once";
    // The fixture does not reset the default level name, so it is cleared here to keep it out of
    // later tests.
    GameFlow::SetDefaultLevelName("");
}

// The attract movie leads into the front-end flow with request code 2.
TEST_F(FlowStates, TheAttractStateLeadsIntoTheFrontEndFlow) {
    GAMEFLOW_SetRequest(0);
    GameFlow::RequestState(GameFlow::kStateAttract);
    GameFlowDispatch(&gGT);
    EXPECT_EQ(GAMEFLOW_GetRequest(), 2);
    EXPECT_EQ(Requested(), GameFlow::kStateFrontEndUIFlow);
    GAMEFLOW_SetRequest(0);
}

// Leaving the front-end flow leaves no menu state current, unless the state
// refuses to be left.
TEST_F(FlowStates, LeavingTheFrontEndFlowClosesTheMenuUnlessItRefuses) {
    // A menu state whose answer to being left can be switched during the test. Returning false
    // from OnLeave is what keeps it current.
    class Refusing : public UiMenuStateBase {
    public:
        using UiMenuStateBase::UiMenuStateBase;
        bool OnLeave(int32_t, int32_t) override { return !refuse; }
        bool refuse = false;
    };
    CreateUiMenuStateManager();
    UiMenuStateManager* menus = GetUiMenuStateManager();
    auto owned = std::make_unique<Refusing>(5);
    // The raw pointer is taken before ownership moves to the manager, so the test can still flip
    // the answer. It may be used only until the manager is destroyed.
    Refusing* five = owned.get();
    menus->ReplaceState(5, std::move(owned));
    // The agreeing round comes first because it leaves no menu current for the next one. After the
    // refusing round state 5 stays current, so nothing could start afresh behind it.
    for (const bool refuse : {false, true}) {
        five->refuse = refuse;
        GameFlow::RequestState(GameFlow::kStateFrontEndUIFlow);
        GameFlowDispatch(&gGT);
        // With no menu current the request for 2 is applied at once, while the one for 5 waits for
        // Update. Passing through 2 gives 5 a predecessor, so the empty history checked below is
        // not just a history that was never filled.
        menus->RequestState(2);
        menus->RequestState(5);
        menus->Update();
        ASSERT_EQ(menus->CurrentState(), 5);
        GameFlow::RequestState(GameFlow::kStateMainMenu);
        GameFlowDispatch(&gGT);
        EXPECT_EQ(menus->CurrentState(), refuse ? 5 : -1) << refuse;
        EXPECT_EQ(menus->HistoryAt(0), -1) << "the history is cleared";
    }
    five->refuse = false;
    DestroyUiMenuStateManager();
}

TEST_F(FlowStates, TheLevelLoadGoesBackToTheFrontEndOrWaitsForInput) {
    CreateSaveBuffers();
    // With this status set, the level load does not load anything to play: it asks for the movie
    // state, sets the reload marker to 6 and raises the start-at-front-end flag.
    PROGRESSION_SetStatus(kProgressionFrontEndReturn);
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    GameFlowDispatch(&gGT);
    EXPECT_EQ(Requested(), GameFlow::kStateMovie);
    EXPECT_EQ(GameFlow::GetGlobalObjectReloadMarker(), 6);
    EXPECT_TRUE(GameFlow::StartAtFrontEnd());
    PROGRESSION_SetStatus(0);
    // The level load is still the current state. Dropping its request for the movie makes the next
    // dispatch run the load state a second time instead of switching away from it.
    GameFlow::GetStartRequest().requestedState = -1;
    GameFlow::SetWaitForInput(true);
    // Both fields start from values other than zero, so the zeros expected after the load show
    // that it reset them.
    gGT.levelLoadPending = 1;
    gGT.gameplayFrameCounter = 40;
    GameFlowDispatch(&gGT);
    EXPECT_EQ(Requested(), GameFlow::kStateLoadWaitOnInput);
    EXPECT_EQ(gGT.levelLoadPending, 0);
    EXPECT_EQ(gGT.gameplayFrameCounter, 0);
    EXPECT_EQ(gGT.frameTime, 0.5f);
    GameFlow::SetWaitForInput(false);
    GameFlow::SetGlobalObjectReloadMarker(-1);
    DestroySaveBuffers();
}

// A session lost while the level loaded is reported when play starts; the
// next load forgets it.
TEST_F(FlowStates, ADeferredSessionLossIsReportedWhenPlayStarts) {
    ErrorDisplayManager* errors = CreateErrorDisplayManager(0);
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 1);
    network->SetDeferredSessionLoss(3);
    GameFlow::RequestState(GameFlow::kStatePlayGame);
    // Only the switch is made and no frame is dispatched, so the report of reason 3 and the end of
    // the session both come from entering the play state.
    ASSERT_TRUE(GameFlow::SwitchPending());
    EXPECT_EQ(errors->sessionLostReason, 3);
    EXPECT_FALSE(network->IsInOnlineSession());
    EXPECT_FALSE(network->HasPartner());
    GameFlow::RequestState(GameFlow::kStateLoadLevel);
    ASSERT_TRUE(GameFlow::SwitchPending());
    EXPECT_EQ(network->DeferredSessionLoss(), 0);
    EXPECT_EQ(errors->sessionLostReason, 0) << "the dialog on show was dismissed";
    DestroyNetworkManager();
    DestroyErrorDisplayManager();
}

// Codes 6 and 10 from the table of leaving play.
TEST_F(FlowStates, LeavingPlayWithCode6KeepsAPositiveLevelValueAndCode10RepeatsNothing) {
    CreateSaveBuffers();
    // With 5, the pending value moves to the applied option and is then zeroed. With 0 there is
    // nothing to move, so the applied option keeps the 9 it was given, a number neither round
    // could produce by copying.
    for (const float value : {5.0f, 0.0f}) {
        SetGameOption(GameFlow::kOptionLevelValue, value, true);
        SetGameOption(GameFlow::kOptionLevelValueApplied, 9.0f, true);
        GameFlow::SetLeavePlayCode(GameFlow::kLeaveCheckpointRestore);
        GAMEFLOW_LeavePlay(&gGT);
        EXPECT_EQ(GetGameOption(GameFlow::kOptionLevelValue), 0.0f);
        EXPECT_EQ(GetGameOption(GameFlow::kOptionLevelValueApplied), value > 0.0f ? value : 9.0f);
        EXPECT_EQ(Requested(), GameFlow::kStateLoadLevel);
        EXPECT_EQ(GameFlow::GetRestoreMode(), GameFlow::kRestoreCheckpoint);
        EXPECT_EQ(GameFlow::GetLeavePlayCode(), GameFlow::kLeaveKeepPlaying);
        // The code goes back to keep-playing by itself, but the request stays until it is taken.
        // Clearing it lets the next round show that it makes a request of its own.
        GameFlow::GetStartRequest().requestedState = -1;
    }
    // Waiting: only front-end frames, nothing torn down or requested again.
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveWaiting);
    // The level-exit reset sets this field to 1, so starting from 0 makes it visible if the
    // waiting code ran that reset.
    gGT.levelLoadPending = 0;
    SetGameOption(GameFlow::kOptionLevelValue, 4.0f, true);
    GAMEFLOW_LeavePlay(&gGT);
    EXPECT_EQ(Requested(), -1);
    EXPECT_EQ(gGT.levelLoadPending, 0) << "no level-exit reset";
    EXPECT_EQ(GetGameOption(GameFlow::kOptionLevelValue), 4.0f);
    SetGameOption(GameFlow::kOptionLevelValue, 0.0f, true);
    DestroySaveBuffers();
}

TEST_F(FlowStates, LeavingGameplaySendsPlayToTheFrontEnd) {
    CreateUiMenuStateManager();
    UiMenuStateManager* menus = GetUiMenuStateManager();
    // No menu is current, so 25 opens at once. Leaving gameplay then only asks for it to close:
    // without an Update the request stays pending, which is what the check on PendingState reads.
    menus->RequestState(25);
    gGT.gameMode = kGameModePausedMenu;
    gGT.levelFlags = kLevelFlagDeathReset;
    GAMEFLOW_LeaveGameplay();
    EXPECT_EQ(menus->PendingState(), UiMenuStateManager::kCloseRequest);
    EXPECT_EQ(menus->HistoryAt(0), -1);
    EXPECT_EQ(GameFlow::GetLeavePlayCode(), GameFlow::kLeaveToFrontEnd);
    EXPECT_EQ(gGT.levelFlags & kLevelFlagDeathReset, 0u);
    EXPECT_NE(gGT.stateFlags & kStateFlagLeaveGameplay, 0u) << "left while paused";
    DestroyUiMenuStateManager();
}

// ---- pausing ----

class CountingThread : public qel::ScriptThread {
public:
    void Update(float) override {}
    bool IsAlive() const override { return true; }
    void Finish() override {}
    void Pause() override { ++pauses; }
    int32_t pauses = 0;
};

class Pausing : public FlowStates {
protected:
    void SetUp() override {
        FlowStates::SetUp();
        CreateScriptManager();
        thread = new CountingThread;
        // The test takes a reference of its own, so the pointer stays usable for reading the count
        // whatever the script manager does with its reference. TearDown gives it back with
        // Release.
        thread->AddRef();
        GetScriptManager()->AddThread(thread);
        CreateUiMenuStateManager();
        network = CreateNetworkManager();
    }
    void TearDown() override {
        // The thread leaves the manager while the manager still exists, and only then is the
        // test's reference released. Releasing first could leave the manager holding a thread that
        // is gone.
        GetScriptManager()->RemoveThread(thread);
        thread->Release();
        DeleteScriptManager();
        DestroyUiMenuStateManager();
        DestroyNetworkManager();
        SetPauseMenuVariantFlag(0);
        SetPauseDisabledByUI(false);
        Gameloop::Resume();
        FlowStates::TearDown();
    }
    // Counts the pause packets sent since the last call. Taking the packets empties the list, so a
    // call also discards whatever it does not count, such as packets of another type, state or
    // flag.
    int32_t PausePackets() {
        int32_t n = 0;
        for (const auto& packet : network->TakeSentPackets())
            if (const auto* pause = dynamic_cast<const PauseScreenPacket*>(packet.get()))
                n += pause->State() == PauseScreenPacket::kPause && pause->Flag() == 0 ? 1 : 0;
        return n;
    }
    CountingThread* thread = nullptr;
    NetworkManagerPC* network = nullptr;
};

TEST_F(Pausing, OpensTheMenuOfItsKindAndTellsThePartnerUnlessAPauseMenuIsUp) {
    // Two things are decided separately here. The menu follows the session and the variant flag:
    // 25 offline, 26 online, 10 and 11 for their variants. The packet needs a session, and is not
    // sent with the variant flag or when 25 or 26 is already up. Asking for no menu leaves the
    // menu as it was but still sends the packet if none of those is up.
    const struct {
        const char* what;
        bool online, variant, noMenu;
        int32_t menuBefore;
        int32_t menuAfter;
        int32_t packets;
    } cases[] = {
        {"offline", false, false, false, -1, 25, 0},
        {"online", true, false, false, -1, 26, 1},
        {"online with the variant flag", true, true, false, -1, 11, 0},
        {"offline with the variant flag", false, true, false, -1, 10, 0},
        {"online without a menu", true, false, true, -1, -1, 1},
        {"online without a menu over the pause menu", true, false, true, 25, 25, 0},
        {"online over the online pause menu", true, false, false, 26, 26, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UiMenuStateManager* menus = GetUiMenuStateManager();
        if (c.menuBefore >= 0) menus->RequestState(c.menuBefore);
        network->SetSession(c.online, true, 1);
        SetPauseMenuVariantFlag(c.variant ? 1 : 0);
        const int32_t pausesBefore = thread->pauses;
        GAMEFLOW_PauseGame(c.noMenu);
        EXPECT_EQ(gGT.gameMode, kGameModePausedMenu);
        EXPECT_NE(gGT.stateFlags & kStateFlagPaused, 0u);
        EXPECT_EQ(thread->pauses, pausesBefore + 1) << "the script threads pause";
        EXPECT_EQ(menus->CurrentState(), c.menuAfter);
        // This call also empties the packet list, so the zero expected after the refused second
        // pause counts only what that second call sent.
        EXPECT_EQ(PausePackets(), c.packets);
        // Paused already: refused.
        GAMEFLOW_PauseGame(c.noMenu);
        EXPECT_EQ(thread->pauses, pausesBefore + 1);
        EXPECT_EQ(PausePackets(), 0);
        Gameloop::Resume();
        // RequestClose only records the wish and Update carries it out. Both are needed for the
        // next row to start with no menu current, where its own first request is applied at once.
        menus->RequestClose();
        menus->Update();
        network->SetSession(false, false, 0);
    }
}

TEST_F(Pausing, DoesNothingAtAllWhileTheInterfaceForbidsIt) {
    // The session is online so that a pause that slipped through would also send a packet.
    // Offline, the zero packet count below would prove nothing.
    network->SetSession(true, true, 1);
    SetPauseDisabledByUI(true);
    GAMEFLOW_PauseGame(false);
    EXPECT_EQ(gGT.gameMode, kGameModeRunning);
    EXPECT_EQ(gGT.stateFlags & kStateFlagPaused, 0u);
    EXPECT_EQ(thread->pauses, 0);
    EXPECT_EQ(GetUiMenuStateManager()->CurrentState(), -1);
    EXPECT_EQ(PausePackets(), 0);
    network->SetSession(false, false, 0);
}

// The pause check reaches the game flow through its hook: a start press
// pauses with the pause menu.
TEST_F(Pausing, TheStartPressPausesThroughTheFlow) {
    std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", "level");
    // The cooldown lies outside what the fixture resets, so the test sets it to 0 rather than
    // depend on what an earlier pause left there.
    Pause_SetCooldown(0);
    Pause_RequestStart();
    Gameloop::CheckPause();
    EXPECT_EQ(gGT.gameMode, kGameModePausedMenu);
    EXPECT_EQ(GetUiMenuStateManager()->CurrentState(), 25);
    EXPECT_EQ(thread->pauses, 1);
}

// A current menu state holds the pause, so play resumes only once the menus
// close; a state with the pause-lock byte pauses play silently while current.
TEST_F(Pausing, AMenuStateHoldsThePauseAndAPauseLockedStatePausesSilently) {
    std::snprintf(gGT.levelName, sizeof gGT.levelName, "%s", "level");
    UiMenuStateManager* menus = GetUiMenuStateManager();
    Pause_SetCooldown(0);
    Pause_RequestStart();
    Gameloop::CheckPause();
    ASSERT_EQ(menus->CurrentState(), 25);
    // No new start press is made here. The check runs again only to show that the open pause menu
    // keeps the game paused.
    Gameloop::CheckPause();
    EXPECT_EQ(gGT.gameMode, kGameModePausedMenu) << "the pause menu is up";
    menus->RequestClose();
    menus->Update();
    Gameloop::CheckPause();
    EXPECT_EQ(gGT.gameMode, kGameModeRunning) << "no menu state holds the pause";
    // The inventory (31) is pause-locked; the main menu (2) is not.
    Pause_SetCooldown(0);
    menus->RequestState(2);
    Gameloop::CheckPause();
    EXPECT_EQ(gGT.gameMode, kGameModeRunning);
    // Menu 2 is current, so this request waits for the Update below, unlike the request for 2,
    // which was applied at once.
    menus->RequestState(31);
    menus->Update();
    ASSERT_EQ(menus->CurrentState(), 31);
    Gameloop::CheckPause();
    EXPECT_EQ(gGT.gameMode, kGameModePausedMenu);
    EXPECT_EQ(menus->CurrentState(), 31) << "no pause menu opens";
    // One pause comes from the start press and one from the inventory. The checks in between add
    // none, and the silent pause still reaches the script threads although it opens no menu.
    EXPECT_EQ(thread->pauses, 2);
}

TEST(PausableOutput, TheResetEndsThePadsRunningEffects) {
    PadshockSlot& running = gRumble[0].slots[0];
    running.active = running.started = true;
    // The second slot sits on another pad and another index and differs in its started flag, so
    // the reset must look at each slot's state and not just empty the pads.
    PadshockSlot& waiting = gRumble[1].slots[3];
    waiting.active = true;
    waiting.started = false;
    SOUND_SetPausableGroupsPaused(true);
    ResetPausableOutput();
    EXPECT_FALSE(SOUND_ArePausableGroupsPaused()) << "the sound-paused byte goes with the pause";
    EXPECT_FALSE(running.active);
    EXPECT_TRUE(waiting.active) << "an effect that has not started is left";
    PadshockClearSlot(waiting);
}

// ---- completing the game ----

TEST(CompletionPercentage, WeighsItemsAgainstCountedLevels) {
    // The percentage is items * (1 - weight) + levels * weight, cut to a whole number. For the
    // second row, 1/2 of the items and 1/4 of the levels at weight 0.5 give 0.25 + 0.125 = 0.375,
    // so 37. A total of zero counts as a ratio of 0. In the last row 9 + 3 collected items are
    // limited to the total of 4, which gives a ratio of 1.
    const struct {
        const char* what;
        CompletionInputs in;
        int32_t percent;
    } cases[] = {
        {"both ratios 1", {4, 0, true, 4, 3, 3, 0.5f}, 100},
        {"half the items, a quarter of the levels", {1, 0, true, 2, 4, 1, 0.5f}, 37},
        {"no counted levels: the item part only", {1, 0, true, 2, 0, 0, 0.5f}, 25},
        {"no items and no levels", {0, 0, true, 0, 0, 0, 0.5f}, 0},
        {"the current level's own items count until it is completed", {1, 1, false, 4, 0, 0, 0.0f}, 50},
        {"the collected count is limited to the total", {9, 3, false, 4, 2, 2, 0.25f}, 100},
    };
    for (const auto& c : cases) EXPECT_EQ(GAMEFLOW_CompletionPercentage(c.in), c.percent) << c.what;
}

TEST_F(FlowStates, LeavingAFinishedGameCompletesItAndWaits) {
    CreateSaveBuffers();
    CompletionLevelList& list = PROGRESSION_GetLevelList();
    list = CompletionLevelList{};
    list.count = 4;
    list.totalItems = 2;
    list.weight = 0.5f;
    // All four entries carry the flag, so leaving out 0 and 2 must come from their positions in
    // the list. If they counted, levels would be 2/4 and the result 50 instead of 75.
    for (int32_t i = 0; i < 4; ++i) list.entries[i].flags = kLevelListCountsForCompletion;
    // Entries 1 and 3 count (0 and 2 never do), both completed; the current
    // level 3 is completed, so its own items are not added again.
    list.entries[1].progress[kLevelProgressCompleted] = 1;
    PROGRESSION_SetCurrentLevel(3);
    list.entries[3].progress[kLevelProgressCompleted] = 1;
    PROGRESSION_SetCollectedItems(1);
    PROGRESSION_SetEndOfLevel(1);
    // Finishing the game copies option 35 to 37 and 81 to 82. The two values differ so that a
    // crossed copy would show.
    SetGameOption(35, 2.0f, true);
    SetGameOption(81, 3.0f, true);
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveGameFinished);
    GAMEFLOW_LeavePlay(&gGT);
    EXPECT_EQ(GameFlow::GetLeavePlayCode(), GameFlow::kLeaveWaiting);
    EXPECT_EQ(GetGameOption(37), 2.0f);
    EXPECT_EQ(GetGameOption(82), 3.0f);
    EXPECT_EQ(PROGRESSION_GetStatus() & (kProgressionGameCompleted | kProgressionCompletionRecorded),
              kProgressionGameCompleted | kProgressionCompletionRecorded);
    EXPECT_EQ(PROGRESSION_GetCompletion(), 75) << "items 1/2, levels 2/2, weight 0.5";
    EXPECT_EQ(PROGRESSION_GetEndOfLevel(), 0);
    // Completing the game unlocks each of the four entries, including 0 and 2, which take no part
    // in the percentage.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(list.entries[i].progress[kLevelProgressUnlocked], 1) << i;
    EXPECT_EQ(GetGameOption(84), static_cast<float>(LevelList_EntryWord(list.entries[0])));
    // An entry's word holds the unlocked byte in bits 0 to 7 and the completed byte from bit 8 up,
    // so entry 1 gives 1 + 256 = 257, stored in the option as a float.
    EXPECT_EQ(GetGameOption(85), static_cast<float>(1 | 1 << 8)) << "entry 1: unlocked and completed";
    EXPECT_EQ(GetGameOption(102), 0.0f);
    // Equal buffers show that the completion was committed and not only written to the working
    // copy.
    EXPECT_EQ(std::memcmp(SAVE_GetWorkingBuffer(), SAVE_GetCommittedBuffer(), kSaveBufferSize), 0);
    // Once the completed game's intro was seen, a finished game leaves with 7.
    PROGRESSION_SetIntroSeen(1);
    // The reset returns the code to leave with, which can differ from the one passed in. With the
    // intro seen, game-finished becomes finished; with it unseen, the code comes back unchanged.
    EXPECT_EQ(GAMEFLOW_ResetForLevelExit(GameFlow::kLeaveGameFinished), GameFlow::kLeaveFinished);
    EXPECT_EQ(gGT.levelLoadPending, 1);
    PROGRESSION_SetIntroSeen(0);
    EXPECT_EQ(GAMEFLOW_ResetForLevelExit(GameFlow::kLeaveGameFinished), GameFlow::kLeaveGameFinished);
    list = CompletionLevelList{};
    DestroySaveBuffers();
}

}  // namespace
