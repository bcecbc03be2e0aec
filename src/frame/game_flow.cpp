#include "frame/game_flow.h"

#include <cstdio>
#include <memory>

#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/fade/fade_channel.h"
#include "core/fatal/fatal_error.h"
#include "core/shell/shell_services.h"
#include "core/tracker/frame_timer.h"
#include "core/tracker/game_tracker.h"
#include "core/util/time_util.h"
#include "data/fs/multi_file_system.h"
#include "data/objects/global_banks.h"
#include "data/objects/object_tracker.h"
#include "data/objects/stream_objects.h"
#include "data/save/progression_record.h"
#include "data/stream/stream_unit.h"
#include "frame/gameplay_frame.h"
#include "game/player/inventory.h"
#include "game/player/inventory_packets.h"
#include "game/player/player_manager.h"
#include "frame/level_load.h"
#include "frame/level_load_net.h"
#include "frame/pause.h"
#include "frame/unlockable_movies.h"
#include "input/input_devices.h"
#include "net/network_manager.h"
#include "net/packets.h"
#include "physics/physics_world.h"
#include "render/layer/particle_system.h"
#include "sound/sound_system.h"
#include "ui/front_end_screens.h"
#include "ui/named_object_list.h"
#include "ui/online_menu.h"
#include "ui/text/screen_text.h"
#include "ui/ui_managers.h"

namespace GameFlow {
namespace {

std::unique_ptr<StateBase> s_states[kMaxStateId + 1];
bool s_created = false;
GameTracker* s_tracker = &gGT;

GameTracker& Tracker() { return s_tracker != nullptr ? *s_tracker : gGT; }

NetworkManagerPC* Network() { return GetNetworkManager(); }

bool InSession() {
    const NetworkManagerPC* network = Network();
    return network != nullptr && network->IsInOnlineSession();
}

bool InLobbyOrSession() {
    const NetworkManagerPC* network = Network();
    return network != nullptr && (network->IsInLobby() || network->IsInOnlineSession());
}

// The attract list: one movie, played in turn.
constexpr const char* kAttractMovies[] = {"intro"};
int32_t s_attractIndex = 0;

// ---- the twelve states ----

class StatePlayGame final : public StateBase {
public:
    void Enter(int32_t, int32_t) override {
        m_word = 0;
        // A session lost while the level loaded is reported now, never during
        // the load.
        NetworkManagerPC* network = Network();
        // The servers went while the level loaded and the user is no longer
        // logged on: the session is over. Still logged on (code 1), play goes
        // on and the error watch counts the long disconnection.
        if (network != nullptr && network->OnlineStatusCode() == 2) {
            if (network->HasPartner()) network->RemoveRemotePlayer(0);
            network->LeaveGame();
            network->ErrorManager().ShowConnectionLost(*network);
        }
        if (network == nullptr || network->DeferredSessionLoss() == 0) return;
        if (network->HasPartner()) network->RemoveRemotePlayer(0);
        network->LeaveGame();
        if (ErrorDisplayManager* errors = GetErrorDisplayManager())
            errors->ShowSessionLost(network->DeferredSessionLoss());
    }
    void Update() override {
        GameTracker& gt = Tracker();
        // A death reset the frame could not run (its checkpoint unit is gone)
        // restores the checkpoint through a level load instead.
        if (gt.levelRequestMode == 6) {
            gt.levelRequestMode = 0;
            SetLeavePlayCode(kLeaveCheckpointRestore);
        }
        // A level started during play (its name is already in the tracker):
        // play is left and that level loads.
        if (gt.levelRequestMode == 4) {
            gt.levelRequestMode = 0;
            SetLeavePlayCode(kLeaveReload);
        }
        if (GetLeavePlayCode() != kLeaveKeepPlaying && GetLeavePlayCode() != kLeaveFinished) {
            GAMEFLOW_LeavePlay(&gt);
            return;
        }
        ScreenText_Printf(" ");
        // The game step (GAMELOOP_Step): input, the gameplay frame, the file
        // system, the render layer's frame.
        Gameloop::GameStep(&gt);
    }

    int32_t m_word = 0;
};

class StateLoadLevel final : public StateBase {
public:
    void Enter(int32_t, int32_t) override {
        if (NetworkManagerPC* network = Network()) network->SetDeferredSessionLoss(0);
        if (ErrorDisplayManager* errors = GetErrorDisplayManager()) {
            errors->DismissDialog();
            errors->ClearQueue();
        }
    }
    void Update() override { GAMEFLOW_UpdateLevelLoad(&Tracker()); }
    void Exit(int32_t, int32_t) override {
        ResetPausableOutput();
        m_word = 0;
    }

    int32_t m_word = 0;
};

class StatePostLoad final : public StateBase {
public:
    void Enter(int32_t, int32_t) override {
        NetworkManagerPC* network = Network();
        const bool session = InSession();
        // A machine alone in its session has nobody to start with: it would
        // wait for a start that never comes.
        if (session && network->HasPartner() && (network->IsHost() || !network->StartReceivedForLevel()))
            network->SetGameplayTimerWait();
        // The partner sees what each local player holds.
        PLAYER_SendAllEquipment();
        Gameloop::GameStep(&Tracker());
        m_byte = 0;
        // "Already waiting for a partner" is a countdown still running: the
        // players' ready wait leaves its screen flag up until this state is
        // left, and a host that read that flag would never start the play it
        // waits for.
        if (session && !network->IsJoiningInProgress() && network->IsGameplayTimerDone() && network->IsHost())
            network->SendToAllPlayers(
                GamePlayHandshakePacket::WithTime(GamePlayHandshakePacket::kKindTime, qel::GetTimeMilliseconds()));
        SetScriptsRunning(false);
    }
    void Update() override {
        NetworkManagerPC* network = Network();
        if (network != nullptr) network->Update();
        GetShellServices().UpdateWhileWaiting(false);
        // Play starts on both machines when the host's countdown says so.
        if (network != nullptr && network->WaitsForGameplayStart() && !network->IsJoiningInProgress()) return;
        if (network != nullptr) network->SetReceivingSaveBuffers();
        LoadScreenNotify();
        // With the script units' loading-closed event, as every other close.
        LevelFlow_CloseLoadingDisplay();
        RequestState(kStatePlayGame);
    }
    void Exit(int32_t, int32_t) override {
        if (NetworkManagerPC* network = Network()) network->ClearGameplayTimerWait();
        NET_SetWaitingForPlayers(false);
        EnsureHudMenuScreen();
        SetScriptsRunning(true);
        m_byte = 0;
    }

    uint8_t m_byte = 0;
};

class StateMovie final : public StateBase {
public:
    void Update() override { RequestState(kStateMainMenu); }
};

class StateSamplerDemo final : public StateBase {};

class StateAttract final : public StateBase {
public:
    void Enter(int32_t, int32_t) override { UI_CloseModalDialogs(); }
    void Update() override {
        constexpr int32_t kCount = static_cast<int32_t>(sizeof kAttractMovies / sizeof kAttractMovies[0]);
        MOVIE_Play(kAttractMovies[s_attractIndex], 0);
        s_attractIndex = (s_attractIndex + 1) % kCount;
        RenderFrontEndFrame();
        GAMEFLOW_SetRequest(2);
        RequestState(kStateFrontEndUIFlow);
    }
    void Exit(int32_t, int32_t) override { UI_CloseModalDialogs(); }
};

class StateMainMenu final : public StateBase {
public:
    void Enter(int32_t, int32_t) override { ResetPlayerSlotStates(true, false); }
    void Update() override {
        GameTracker& gt = Tracker();
        std::snprintf(gt.levelName, sizeof gt.levelName, "%s", DefaultLevelName());
        SetStartAtFrontEnd(false);
        FrameTimer_Update();
        INPUT_UpdateAllControllers();
        if (NetworkManagerPC* network = Network()) network->Update();
        if (gt.pendingMovie[0] != '\0') {
            MOVIE_Play(gt.pendingMovie, 0);
            gt.pendingMovie[0] = '\0';
        }
        MOVIE_PlayQueued();
        RenderFrontEndFrame();
    }
};

class StateStaticScreen final : public StateBase {
public:
    void Update() override {
        if (GetGlobalObjectReloadMarker() >= 0) {
            GetParticleSystem().Reset();
            STREAM_RequestObjectByName("particle");
            STREAM_RequestObjectByName("watervolume");
            for (int32_t id : GetGlobalPreloadList()) STREAM_RequestObjectEntry(id);
            SetGlobalObjectReloadMarker(-1);
        }
        if (StartAtFrontEnd()) {
            RequestState(kStateMainMenu);
            SetStartAtFrontEnd(false);
        } else {
            RequestState(kStateLoadLevel);
        }
    }
};

class StateQuit final : public StateBase {
public:
    void Enter(int32_t, int32_t) override { SetQuitRequest(true); }
};

class StateLoadWaitOnInput final : public StateBase {
public:
    void Update() override {
        FrameTimer_Update();
        INPUT_UpdateAllControllers();
        RenderFrontEndFrame();
    }
};

class StateFrontEndUIFlow final : public StateBase {
public:
    void Enter(int32_t, int32_t) override { ResetPlayerSlotStates(true, false); }
    void Update() override {
        FrameTimer_Update();
        RenderFrontEndFrame();
        // Back in the menus no level runs: a partner's request for the save
        // data waits again until the next level has loaded.
        NetworkManagerPC* network = Network();
        if (InLobbyOrSession()) network->SetGameInProgress(false);
        INPUT_UpdateAllControllers();
        if (network != nullptr) network->Update();
    }
    // The last menu state's leave handler runs before the next flow state
    // starts.
    void Exit(int32_t, int32_t) override {
        UiMenuStateManager* menus = GetUiMenuStateManager();
        if (menus == nullptr) return;
        menus->ClearHistory();
        menus->RequestClose();
        menus->Update();
    }
};

class StateLevelCompletion final : public StateBase {};

void RequestStateHook(int32_t id) { RequestState(id); }

void InstallHooks() {
    LevelFlowHooks hooks;
    hooks.requestState = &RequestStateHook;
    hooks.closeLoadingDisplay = &CloseLoadingDisplay;
    hooks.setLoadingSaveGame = &SetLoadingSaveGame;
    hooks.loadingSaveGame = &LoadingSaveGame;
    hooks.currentState = &GetCurrentStateId;
    hooks.clearNamedObjects = [] { GetNamedObjectList().Clear(); };
    hooks.notifyLoadScreen = [] {
        if (LoadScreen* screen = GetLoadScreen()) screen->Notify();
    };
    hooks.raiseLoadScreenEvent = &UI_RaiseLoadScreenEvent;
    hooks.closeMenus = [] {
        if (UiMenuStateManager* menus = GetUiMenuStateManager()) menus->RequestClose();
    };
    SetLevelFlowHooks(hooks);
    // The pause check pauses through the flow. A current menu state holds the
    // pause (the pause menu resumes play by closing), and one with the
    // pause-lock byte pauses play silently while it is current.
    PauseMenuHooks pause;
    pause.pauseGameFlow = &GAMEFLOW_PauseGame;
    pause.menuStateCurrent = [] {
        const UiMenuStateManager* menus = GetUiMenuStateManager();
        return menus != nullptr && menus->CurrentState() != kUiMenuNone;
    };
    pause.menuStateWantsPause = [] {
        const UiMenuStateManager* menus = GetUiMenuStateManager();
        const UiMenuStateBase* state = menus != nullptr ? menus->GetState(menus->CurrentState()) : nullptr;
        return state != nullptr && state->pauseLock != 0;
    };
    SetPauseMenuHooks(pause);
}

}  // namespace

StateBase* GetState(int32_t id) { return IsStateId(id) ? s_states[id].get() : nullptr; }

bool SwitchPending() {
    StartRequest& request = GetStartRequest();
    const int32_t requested = request.requestedState;
    if (!IsStateId(requested) || requested == request.currentState) return false;
    const int32_t old = request.currentState > 0 ? request.currentState : 0;
    if (StateBase* leaving = GetState(old)) leaving->Exit(old, requested);
    request.previousState = old;
    request.currentState = requested;
    request.requestedState = -1;
    QEL_DPRINTF(g_dcRoot, "GameFlow: state %d -> %d\n", old, requested);
    qel::TracePrint("flow", "%u %d %d", gMainLoopPass, old, requested);
    if (StateBase* entered = GetState(requested)) entered->Enter(old, requested);
    return true;
}

void Run(GameTracker* tracker) {
    s_tracker = tracker != nullptr ? tracker : &gGT;
    SwitchPending();
    if (StateBase* current = GetState(GetStartRequest().currentState)) current->Update();
}

void CreateStates() {
    s_states[0].reset();
    s_states[kStatePlayGame] = std::make_unique<StatePlayGame>();
    s_states[kStateLoadLevel] = std::make_unique<StateLoadLevel>();
    s_states[kStatePostLoad] = std::make_unique<StatePostLoad>();
    s_states[kStateMovie] = std::make_unique<StateMovie>();
    s_states[kStateSamplerDemo] = std::make_unique<StateSamplerDemo>();
    s_states[kStateAttract] = std::make_unique<StateAttract>();
    s_states[kStateMainMenu] = std::make_unique<StateMainMenu>();
    s_states[kStateStaticScreen] = std::make_unique<StateStaticScreen>();
    s_states[kStateQuit] = std::make_unique<StateQuit>();
    s_states[kStateLoadWaitOnInput] = std::make_unique<StateLoadWaitOnInput>();
    s_states[kStateFrontEndUIFlow] = std::make_unique<StateFrontEndUIFlow>();
    s_states[kStateLevelCompletion] = std::make_unique<StateLevelCompletion>();
    StartRequest& request = GetStartRequest();
    request.currentState = -1;
    request.requestedState = -1;
    request.previousState = 0;
    SetQuitRequest(false);
    SetNewGameIntro(false);
    s_attractIndex = 0;
    s_created = true;
    InstallHooks();
}
bool StatesCreated() { return s_created; }
void DestroyStates() {
    s_created = false;
    SetLevelFlowHooks(LevelFlowHooks{});
    SetPauseMenuHooks(PauseMenuHooks{});
    for (std::unique_ptr<StateBase>& state : s_states) state.reset();
}
}  // namespace GameFlow

// ---- the level load ----

void GAMEFLOW_UpdateLevelLoad(GameTracker* tracker) {
    using namespace GameFlow;
    GameTracker& gt = tracker != nullptr ? *tracker : gGT;
    // The game's end sends it back to the front end (through the ending
    // movie's state).
    if ((PROGRESSION_GetStatus() & kProgressionFrontEndReturn) != 0) {
        RequestState(kStateMovie);
        SetGlobalObjectReloadMarker(6);
        SetStartAtFrontEnd(true);
        return;
    }
    FadeChannel_ResetAll();
    gt.stateFlags &= ~kStateFlagDeferredAdjacencyLoad;
    // Nobody is ready for the level about to load.
    if (NetworkManagerPC* network = GetNetworkManager()) {
        network->m_inGame = 0;
        network->ResetReadyStateAndRetryList();
    }
    gt.levelFlags &= ~kLevelFlagRestoredFromSave;
    gt.frameTime = 0.5f;
    gt.gameplayFrameCounter = 0;
    // The level left took its physics world with it; the new one starts empty.
    DestroyLevelPhysics();
    InitPhysicsWorld();
    STREAM_Init();
    gt.levelLoadPending = 0;
    // The loading display (StartLoadingDisplay) for the level named.
    BeginLoadingScreen(gt.levelName);
    if (WaitForInput()) {
        RequestState(kStateLoadWaitOnInput);
        return;
    }
    RequestState(kStateLoadLevel);
    char name[sizeof gt.levelName];
    std::snprintf(name, sizeof name, "%s", gt.levelName);
    LEVEL_SessionLoadBegin();
    if (!GetShellServices().IsRunning()) return;
    StreamUnit* unit = Gameloop::PrepareAndLoadLevel(name, &gt);
    if (!GetShellServices().IsRunning()) return;
    if (unit == nullptr) {
        // Waiting on a unit that never loads would hang the game; a level
        // without its main unit cannot be played.
        char path[512];
        STREAM_MakeResPath(path, sizeof path, name);
        FatalError("Can't load level %s: %s is missing or damaged", name, path);
    }
    LEVEL_SessionRequestCharacters(unit);
    Gameloop::CompleteLevelLoadAndInit(name, &gt);
    if (!GetShellServices().IsRunning()) return;
    if (ErrorDisplayManager* errors = GetErrorDisplayManager()) errors->SetHoldOffTime(1.0f);
    SetLeavePlayCode(kLeaveKeepPlaying);
    RequestState(InSession() ? kStatePostLoad : kStatePlayGame);
    SwitchPending();
    if (qel::FileSystem* fs = GetMultiFileSystem()) fs->Synchronize();
    if (InLobbyOrSession()) GetNetworkManager()->SetGameInProgress(true);
}

void CloseLoadingDisplay() {
    if (LoadScreen* screen = GetLoadScreen()) screen->Close();
    gGT.loadingDisplayMode = 0;
    GameFlow::SetRestoreMode(GameFlow::kRestoreNormal);
    if (HudMenuScreen* hud = EnsureHudMenuScreen()) {
        hud->pendingMessages[0] = 0;
        hud->pendingMessages[1] = 0;
    }
    if (NetworkManagerPC* network = GetNetworkManager()) {
        network->m_inGame = 1;
        network->m_inGameGateTime = static_cast<uint32_t>(qel::GetTimeMilliseconds() + 1000);
    }
    if (PlayerManager* players = PlayerManager::Get()) players->playersNotPlaced = 0;
}

// The game flow's per-pass work: the pending switch, then the current state.
void GameFlowDispatch(GameTracker* tracker) {
    if (!GameFlow::StatesCreated()) return;
    GameFlow::Run(tracker);
}
