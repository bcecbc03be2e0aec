/*
 * Drives the game through numbered states, one pass at a time. RequestState only stores an id;
 * SwitchPending later runs Exit for the old state and Enter for the new one, and Run follows the
 * switch with the current state's Update. Update handlers move on by storing a request that the
 * next pass acts on, except after a level load, which switches at once. GameFlowDispatch does
 * nothing until CreateStates has run. The rest holds a few UI objects made on request and released
 * by explicit calls.
 */
#include "ui/game_flow.h"

#include <cstdio>
#include <memory>

#include "core/debug/debug_channels.h"
#include "core/fade/fade_channel.h"
#include "core/fatal/fatal_error.h"
#include "core/shell/shell_services.h"
#include "core/tracker/frame_timer.h"
#include "core/tracker/game_tracker.h"
#include "core/util/time_util.h"
#include "data/frame/gameplay_frame.h"
#include "data/frame/level_load.h"
#include "data/frame/pause.h"
#include "data/stream/stream_unit.h"
#include "net/network_manager.h"
#include "render/layer/render_layer.h"
#include "ui/ui_managers.h"

namespace {
bool g_quitRequested = false;
bool g_statesCreated = false;
std::unique_ptr<UiMenuStateManager> g_menuStateManager;
}  // namespace

void SetQuitRequest(bool on) { g_quitRequested = on; }
bool IsQuitRequested() { return g_quitRequested; }

namespace GameFlow {
namespace {
StartRequest s_startRequest;
bool s_scriptsRunning = true;
bool s_loadingSaveGame = false;
bool s_startAtFrontEnd = false;
int32_t s_leavePlayCode = 0;

bool InSession() {
    const NetworkManagerPC* network = GetNetworkManager();
    return network != nullptr && network->IsInOnlineSession();
}

// Drops RequestState's bool result, so a caller going through the hook cannot tell whether its
// request was stored.
void RequestStateHook(int32_t id) { RequestState(id); }

// The level named in the tracker: its units load while waiting frames run,
// then play starts (after the post-load wait in a session).
void UpdateLevelLoad(GameTracker* tracker) {
    GameTracker& gt = *tracker;
    FadeChannel_ResetAll();
    gt.frameTime = 0.5f;
    BeginLoadingScreen(gt.levelName);
    RequestState(kStateLoadLevel);
    char name[sizeof gt.levelName];
    // The load works from a local copy, so a change to gt.levelName while units load cannot alter
    // the name given to CompleteLevelLoadAndInit.
    std::snprintf(name, sizeof name, "%s", gt.levelName);
    StreamUnit* unit = Gameloop::PrepareAndLoadLevel(name, tracker);
    // The shell may stop running during the load. This test comes before the null test, so a load
    // abandoned that way is not reported as a damaged level.
    if (!GetShellServices().IsRunning()) return;
    if (unit == nullptr) {
        // Waiting on a unit that never loads would hang the game; a level
        // without its main unit cannot be played.
        char path[512];
        STREAM_MakeResPath(path, sizeof path, name);
        FatalError("Can't load level %s: %s is missing or damaged", name, path);
    }
    Gameloop::CompleteLevelLoadAndInit(name, tracker);
    if (!GetShellServices().IsRunning()) return;
    // A code left over from the previous level must not carry into this one; 0 keeps playing.
    s_leavePlayCode = 0;
    RequestState(InSession() ? kStatePostLoad : kStatePlayGame);
    // Switching here rather than in the next Run means the new state is already current when this
    // update returns. In a session that is state 3, whose Enter runs a game step at once;
    // otherwise it is state 1, which has no Enter work.
    SwitchPending();
}

void Enter(int32_t id, GameTracker* tracker) {
    switch (id) {
        case kStatePostLoad:
            // The step comes before the flag is cleared, so it still sees the scripts flag as it
            // was; only later steps find it off.
            Gameloop::GameStep(tracker);
            s_scriptsRunning = false;
            break;
        case kStateQuit: g_quitRequested = true; break;
        default: break;
    }
}

void Exit(int32_t id) {
    // Undoes what Enter did for this state. It runs whichever state follows, so scripts cannot
    // stay off after the wait.
    if (id == kStatePostLoad) s_scriptsRunning = true;
}

void Update(int32_t id, GameTracker* tracker) {
    switch (id) {
        case kStatePlayGame:
            // Leaving play (codes other than 0 and 7) returns to the front end
            // once the front end exists; until then play goes on.
            Gameloop::GameStep(tracker);
            break;
        case kStateLoadLevel: UpdateLevelLoad(tracker); break;
        case kStatePostLoad:
            // This state lasts one update: the play request is stored here, and the next Run
            // leaves the state, which turns scripts back on before the first play update.
            if (NetworkManagerPC* network = GetNetworkManager()) network->Update();
            GetShellServices().UpdateWhileWaiting(false);
            CloseLoadingDisplay();
            RequestState(kStatePlayGame);
            break;
        case kStateMovie: RequestState(kStateMainMenu); break;
        case kStateMainMenu:
            // Cleared on each menu pass, so a later static screen goes on to the level load
            // instead of coming back here.
            s_startAtFrontEnd = false;
            FrameTimer_Update();
            RenderFrontEndFrame();
            break;
        case kStateStaticScreen:
            // The flag is used once: set, it leads to state 7 and is cleared; clear, it leads to
            // state 2.
            if (s_startAtFrontEnd) {
                RequestState(kStateMainMenu);
                s_startAtFrontEnd = false;
            } else {
                RequestState(kStateLoadLevel);
            }
            break;
        case kStateLoadWaitOnInput:
            FrameTimer_Update();
            RenderFrontEndFrame();
            break;
        default: break;
    }
}
}  // namespace

StartRequest& GetStartRequest() { return s_startRequest; }

bool RequestState(int32_t id) {
    // A newer request replaces a pending one. With state 1 current and 2 pending, asking for 3
    // leaves 3 pending; asking for 1 is refused and does not cancel the pending 3.
    if (id == s_startRequest.currentState || id == s_startRequest.requestedState) return false;
    s_startRequest.requestedState = id;
    return true;
}

bool SwitchPending() {
    const int32_t requested = s_startRequest.requestedState;
    // Ids of 0 or less mean that nothing is requested; -1 is the idle value.
    if (requested <= 0 || requested == s_startRequest.currentState) return false;
    const int32_t old = s_startRequest.currentState;
    // The first switch starts from -1, so there is no state to leave.
    if (old > 0) Exit(old);
    s_startRequest.currentState = requested;
    // Cleared before Enter runs, so that a request made inside Enter stays pending for the next
    // switch instead of being wiped.
    s_startRequest.requestedState = -1;
    QEL_DPRINTF(g_dcRoot, "GameFlow: state %d -> %d\n", old, requested);
    Enter(requested, &gGT);
    return true;
}

void Run(GameTracker* tracker) {
    SwitchPending();
    // Reads the id after the switch, so a state just entered gets its first update in the same
    // pass.
    if (s_startRequest.currentState > 0) Update(s_startRequest.currentState, tracker);
}

int32_t GetCurrentStateId() { return s_startRequest.currentState > 0 ? s_startRequest.currentState : 0; }

void SetScriptsRunning(bool on) { s_scriptsRunning = on; }
bool ScriptsRunning() { return s_scriptsRunning; }
void SetLoadingSaveGame(bool on) { s_loadingSaveGame = on; }
bool LoadingSaveGame() { return s_loadingSaveGame; }
void SetStartAtFrontEnd(bool on) { s_startAtFrontEnd = on; }
void SetLeavePlayCode(int32_t code) { s_leavePlayCode = code; }
int32_t GetLeavePlayCode() { return s_leavePlayCode; }

void CreateStates() {
    g_statesCreated = true;
    g_quitRequested = false;
    // The level flow code calls back through these pointers. DestroyStates puts a default set in
    // their place, and the state ids in s_startRequest stay as they are.
    LevelFlowHooks hooks;
    hooks.requestState = &RequestStateHook;
    hooks.closeLoadingDisplay = &CloseLoadingDisplay;
    hooks.setLoadingSaveGame = &SetLoadingSaveGame;
    hooks.currentState = &GetCurrentStateId;
    SetLevelFlowHooks(hooks);
}
bool StatesCreated() { return g_statesCreated; }
void DestroyStates() {
    g_statesCreated = false;
    SetLevelFlowHooks(LevelFlowHooks{});
}
}  // namespace GameFlow

void CloseLoadingDisplay() {
    gGT.loadingDisplayMode = 0;
    if (NetworkManagerPC* network = GetNetworkManager()) {
        network->m_inGame = 1;
        // The gate lies one second ahead: closing the display at 5000 ms stores 6000.
        network->m_inGameGateTime = static_cast<uint32_t>(qel::GetTimeMilliseconds() + 1000);
    }
}

// The game flow's per-pass work: the pending switch, then the current state.
void GameFlowDispatch(GameTracker* tracker) {
    if (!g_statesCreated) return;
    GameFlow::Run(tracker);
}

void UpdateWidgets() {}

void UiMenuStateManager::Update() {
    // The id changes only here, so CurrentState keeps its old value between a request and the next
    // Update.
    if (m_pending >= 0) {
        m_current = m_pending;
        m_pending = -1;
    }
}

void UiMenuStateManager::RequestState(int32_t id) {
    // Negative ids are refused too, since -1 marks "none" in both fields.
    if (id < 0 || id > kMaxStateId || id == m_current || id == m_pending) return;
    m_pending = id;
}

UiMenuStateManager* GetUiMenuStateManager() { return g_menuStateManager.get(); }
void CreateUiMenuStateManager() {
    if (!g_menuStateManager) g_menuStateManager = std::make_unique<UiMenuStateManager>();
}
void DestroyUiMenuStateManager() { g_menuStateManager.reset(); }

namespace PopupQueue {
void Update(float) {}
}  // namespace PopupQueue

namespace {
std::unique_ptr<ErrorDisplayManager> g_errorDisplay;
bool g_menuScreenTableBuilt = false;
std::unique_ptr<DialogScreen> g_dialogConfirm;
std::unique_ptr<DialogScreen> g_dialogYesNo;
}  // namespace

ErrorDisplayManager* CreateErrorDisplayManager(int32_t saveHandle) {
    // A second call returns the existing manager and ignores its saveHandle; a new handle needs
    // DestroyErrorDisplayManager first.
    if (!g_errorDisplay) g_errorDisplay = std::make_unique<ErrorDisplayManager>(saveHandle);
    return g_errorDisplay.get();
}
ErrorDisplayManager* GetErrorDisplayManager() { return g_errorDisplay.get(); }
void DestroyErrorDisplayManager() { g_errorDisplay.reset(); }

namespace MenuScreenTable {
void Build() { g_menuScreenTableBuilt = true; }
bool IsBuilt() { return g_menuScreenTableBuilt; }
void Destroy() { g_menuScreenTableBuilt = false; }
}  // namespace MenuScreenTable

DialogScreen* GetDialogConfirm() {
    if (!g_dialogConfirm) g_dialogConfirm = std::make_unique<DialogScreen>(DialogScreen{kDialogConfirm, false});
    return g_dialogConfirm.get();
}
DialogScreen* GetDialogYesNo() {
    if (!g_dialogYesNo) g_dialogYesNo = std::make_unique<DialogScreen>(DialogScreen{kDialogYesNo, false});
    return g_dialogYesNo.get();
}

void LeaveLeaderboardsMenuState() {}
void DestroyHudMenuScreen() { ReleaseHudMenuScreen(); }
void ReleaseUiManagers() {
    ReleaseUiManagerSingletons();
    DestroyUiMenuStateManager();
    // Pointers handed out earlier dangle from here on, and a later GetDialogConfirm or
    // GetDialogYesNo would make a new dialog.
    g_dialogConfirm.reset();
    g_dialogYesNo.reset();
}

void FrameUpdateFrontEndSystems(float) {}
void RenderFrontEndFrame() {
    // No world is drawn here; units dumped before this frame can go.
    STREAM_FreeUnitResources();
}
void RefreshPlayerDevices() {}
void RefreshMenus() {}

namespace {
int32_t s_committedResults = 0;
}  // namespace

void PROGRESSION_CommitResults(int32_t) { ++s_committedResults; }
int32_t PROGRESSION_CommittedResults() { return s_committedResults; }
