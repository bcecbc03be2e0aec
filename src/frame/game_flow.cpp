#include "frame/game_flow.h"

#include <cstdio>
#include <memory>

#include "ai/game_time.h"
#include "core/debug/debug_channels.h"
#include "core/fade/fade_channel.h"
#include "core/fatal/fatal_error.h"
#include "core/shell/shell_services.h"
#include "core/tracker/frame_timer.h"
#include "core/tracker/game_tracker.h"
#include "core/util/time_util.h"
#include "frame/gameplay_frame.h"
#include "frame/level_load.h"
#include "frame/pause.h"
#include "data/fs/multi_file_system.h"
#include "data/stream/stream_unit.h"
#include "net/input_action_packet.h"
#include "net/network_manager.h"
#include "render/layer/render_layer.h"
#include "render/layer/unit_environment.h"
#include "render/layer/screen_colour.h"
#include "ui/named_object_list.h"
#include "ui/front_end_screens.h"
#include "ui/online_menu.h"
#include "ui/ui_managers.h"
#include "core/containers/keyed_record_list.h"
#include "core/options/game_options.h"
#include "data/objects/object_tracker.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "game/player/player_manager.h"
#include "input/input_devices.h"
#include "instance/record/instance.h"
#include "net/session_state.h"
#include "physics/physics_world.h"
#include "script/garbage_collector.h"
#include "script/script_manager.h"
#include "sound/sound_system.h"

namespace {
bool g_statesCreated = false;
}  // namespace

namespace GameFlow {
namespace {

constexpr float kLeaveFogNear = 37887.0f;
constexpr float kLeaveFogFar = 37888.0f;

bool InSession() {
    const NetworkManagerPC* network = GetNetworkManager();
    return network != nullptr && network->IsInOnlineSession();
}

void RequestStateHook(int32_t id) { RequestState(id); }

// The level named in the tracker: its units load while waiting frames run,
// then play starts (after the post-load wait in a session).
void UpdateLevelLoad(GameTracker* tracker) {
    GameTracker& gt = *tracker;
    FadeChannel_ResetAll();
    // Nobody is ready for the level about to load.
    if (NetworkManagerPC* network = GetNetworkManager()) network->ResetReadyStateAndRetryList();
    gt.frameTime = 0.5f;
    // The level left took its physics world with it; the new one starts empty.
    InitPhysicsWorld();
    BeginLoadingScreen(gt.levelName);
    RequestState(kStateLoadLevel);
    char name[sizeof gt.levelName];
    std::snprintf(name, sizeof name, "%s", gt.levelName);
    StreamUnit* unit = Gameloop::PrepareAndLoadLevel(name, tracker);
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
    SetLeavePlayCode(0);
    RequestState(InSession() ? kStatePostLoad : kStatePlayGame);
    SwitchPending();
}

void Enter(int32_t id, GameTracker* tracker) {
    switch (id) {
        case kStatePostLoad:
            Gameloop::GameStep(tracker);
            SetScriptsRunning(false);
            break;
        case kStateQuit: SetQuitRequest(true); break;
        case kStateMainMenu:
        case kStateFrontEndUIFlow: ResetPlayerSlotStates(true, false); break;
        default: break;
    }
}

void Exit(int32_t id) {
    if (id == kStatePostLoad) SetScriptsRunning(true);
    // The last menu state is left before the next flow state starts.
    if (id == kStateFrontEndUIFlow) {
        if (UiMenuStateManager* menus = GetUiMenuStateManager()) {
            menus->RequestClose();
            menus->Update();
        }
    }
}

void Update(int32_t id, GameTracker* tracker) {
    switch (id) {
        case kStatePlayGame:
            // A death reset the frame could not run (its checkpoint unit is
            // gone) restores the checkpoint through a level load instead.
            if (tracker->levelRequestMode == 6) {
                tracker->levelRequestMode = 0;
                SetLeavePlayCode(kLeaveCheckpointRestore);
            }
            // A level started during play (its name is already in the
            // tracker): play is left and that level loads.
            if (tracker->levelRequestMode == 4) {
                tracker->levelRequestMode = 0;
                SetLeavePlayCode(kLeaveReload);
            }
            if (GetLeavePlayCode() != kLeaveKeepPlaying && GetLeavePlayCode() != kLeaveFinished) {
                GAMEFLOW_LeavePlay(tracker);
            } else {
                Gameloop::GameStep(tracker);
            }
            break;
        case kStateLoadLevel: UpdateLevelLoad(tracker); break;
        case kStatePostLoad: {
            NetworkManagerPC* network = GetNetworkManager();
            if (network != nullptr) network->Update();
            GetShellServices().UpdateWhileWaiting(false);
            // Play starts on both machines when the host's countdown says so.
            if (network != nullptr && network->WaitsForGameplayStart() && !network->IsJoiningInProgress()) break;
            if (network != nullptr) network->SetReceivingSaveBuffers();
            CloseLoadingDisplay();
            RequestState(kStatePlayGame);
            break;
        }
        case kStateMovie: RequestState(kStateMainMenu); break;
        case kStateMainMenu:
            SetStartAtFrontEnd(false);
            FrameTimer_Update();
            RenderFrontEndFrame();
            break;
        case kStateStaticScreen:
            if (StartAtFrontEnd()) {
                RequestState(kStateMainMenu);
                SetStartAtFrontEnd(false);
            } else {
                RequestState(kStateLoadLevel);
            }
            break;
        case kStateLoadWaitOnInput:
            FrameTimer_Update();
            RenderFrontEndFrame();
            break;
        case kStateFrontEndUIFlow: {
            FrameTimer_Update();
            RenderFrontEndFrame();
            // Back in the menus no level runs: a partner's request for the save
            // data waits again until the next level has loaded.
            NetworkManagerPC* network = GetNetworkManager();
            if (network != nullptr && (network->IsInLobby() || network->IsInOnlineSession()))
                network->SetGameInProgress(false);
            INPUT_UpdateAllControllers();
            if (network != nullptr) network->Update();
            break;
        }
        default: break;
    }
}
}  // namespace

bool SwitchPending() {
    const int32_t requested = GetStartRequest().requestedState;
    if (requested <= 0 || requested == GetStartRequest().currentState) return false;
    const int32_t old = GetStartRequest().currentState;
    if (old > 0) Exit(old);
    GetStartRequest().currentState = requested;
    GetStartRequest().requestedState = -1;
    QEL_DPRINTF(g_dcRoot, "GameFlow: state %d -> %d\n", old, requested);
    Enter(requested, &gGT);
    return true;
}

void Run(GameTracker* tracker) {
    SwitchPending();
    if (GetStartRequest().currentState > 0) Update(GetStartRequest().currentState, tracker);
}

void CreateStates() {
    g_statesCreated = true;
    SetQuitRequest(false);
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
    hooks.raiseLoadScreenEvent = [] {
        if (LoadScreen* screen = GetLoadScreen()) screen->RaiseScreenEvent();
    };
    hooks.closeMenus = [] {
        if (UiMenuStateManager* menus = GetUiMenuStateManager()) menus->RequestClose();
    };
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
    GameFlow::SetRestoreMode(GameFlow::kRestoreNormal);
    if (NetworkManagerPC* network = GetNetworkManager()) {
        network->m_inGame = 1;
        network->m_inGameGateTime = static_cast<uint32_t>(qel::GetTimeMilliseconds() + 1000);
    }
}

// ---- leaving play ----

void ResetPausableOutput() {}

void GAMEFLOW_FlushFrames() {
    ClearWeightedRenderQueue();
    if (qel::GarbageCollector* collector = qel::GetGarbageCollector()) collector->CollectUntilStable();
    for (int32_t i = 0; i < 4; ++i) RenderFrontEndFrame();
}

bool GAMEFLOW_LeaveToLoadSave(int32_t code) {
    if (code < 0 || code > GameFlow::kLeaveLoadSave) return false;
    if (PauseScreen* pause = GetPauseScreen()) pause->Close();
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveLoadSave);
    GameFlow::Mode() = 0;
    return true;
}

int32_t GAMEFLOW_ResetForLevelExit(int32_t code) {
    SessionState_Reset(nullptr);
    // The next level's enemies start on a fresh clock.
    ResetEnemyClocks();
    FX_ResetAll();
    SOUND_StopAllSounds();
    ResetPausableOutput();
    // A finished game whose completion was already seen has nothing more to
    // show (the progression record is not kept yet, so 3 stays 3).
    if (code == GameFlow::kLeaveCheckpointRestore) GameFlow::SetRestoreMode(GameFlow::kRestoreCheckpoint);
    gGT.gameMode = kGameModeRunning;
    GameFlow::SetLeavePlayCode(code);
    return code;
}

void GAMEFLOW_LeavePlay(GameTracker* tracker) {
    using namespace GameFlow;
    GameTracker& gt = tracker != nullptr ? *tracker : gGT;
    if (GetLeavePlayCode() != kLeaveWaiting) {
        // Tear the level down.
        SOUND_StopAllSounds();
        SetGameOption(kOptionLevelValue, 0.0f, true);
        GAMEFLOW_ResetForLevelExit(GetLeavePlayCode());
        FadeChannel_ResetAll();
        // Black, with a black fog pushed to the far limit: nothing of the
        // level shows through the frames drawn while it goes.
        const uint8_t black[3] = {0, 0, 0};
        RENDER_SetEnvironmentColor(black);
        RENDER_SetFogOverride(black, kLeaveFogNear, kLeaveFogFar);
        if (qel::ScriptManager* scripts = GetScriptManager()) scripts->FinishAllThreads();
        SOUND_StopAllSounds();
        PadshockStopAll(0);
        INPUT_ClearAllControllers();
        STREAM_DumpLevelsAndPlayerObjects();
        gt.currentUnitId = 0;
        FX_ResetAll();
        ClearWeightedRenderQueue();
        GAMEFLOW_FlushFrames();
        DestroyLevelPhysics();
        // Reads the units started before they were dumped end here, not in the
        // next level's load.
        if (qel::FileSystem* fs = GetMultiFileSystem()) fs->Synchronize();
        // The players' state of the level left: the popups and the held frame.
        if (NamedObjectList* named = FindNamedObjectList()) named->Clear();
        gt.stateFlags &= ~kStateFlagFrameHold;
        // The level's sticky save regions go with it, except where the
        // committed game is restored right after (a checkpoint restore, a
        // loaded save): that restore reads its sticky lists from them.
        if (GetLeavePlayCode() != kLeaveCheckpointRestore && GetLeavePlayCode() != kLeaveLoadSave) {
            SAVE_ClearWorkBuffers();
        } else {
            SAVE_SetCurrentBuffer(SAVE_GetWorkingBuffer());
        }
        // The partner's input no longer drives this machine (the partner is
        // told in a session).
        InputActionPacket::SendWhenFlagCleared(false);
        gt.gameMode = kGameModeRunning;
        RequestState(kStateMainMenu);
    }
    switch (GetLeavePlayCode()) {
        case kLeaveToFrontEnd:
            GAMEFLOW_FlushFrames();
            RequestState(kStateMainMenu);
            {
                const bool returnMenu = GetReturnMenu() >= 0 && GetReturnMenu() <= UiMenuStateManager::kMaxStateId;
                if (UiMenuStateManager* menus = GetUiMenuStateManager())
                    menus->RequestState(returnMenu ? GetReturnMenu() : kMenuMain);
                if (returnMenu) SetReturnMenu(-1);
            }
            // Back in the front end the session is over; an invitation the
            // player accepted during play is joined now.
            if (NetworkManagerPC* network = GetNetworkManager()) {
                network->LeaveGame();
                if (network->PendingInviteLobby() != 0) network->AcceptInvite(network->PendingInviteLobby());
            }
            break;
        case kLeaveGameFinished:
            GAMEFLOW_FlushFrames();
            SetLeavePlayCode(kLeaveWaiting);
            break;
        case kLeaveReload:
            GAMEFLOW_FlushFrames();
            RequestState(kStateLoadLevel);
            SetRestoreMode(kRestoreNormal);
            break;
        case kLeaveCheckpointRestore: {
            GAMEFLOW_FlushFrames();
            const float kept = GetGameOption(kOptionLevelValue);
            if (kept > 0.0f) SetGameOption(kOptionLevelValueApplied, kept, true);
            SetGameOption(kOptionLevelValue, 0.0f, true);
            RequestState(kStateLoadLevel);
            SetRestoreMode(kRestoreCheckpoint);
            SAVE_RestoreGame(false, false);
            gt.levelFlags &= ~kLevelFlagDeathReset;
            SetLeavePlayCode(kLeaveKeepPlaying);
            break;
        }
        case kLeaveFinished: break;
        case kLeaveLoadSave:
            GAMEFLOW_FlushFrames();
            RequestState(kStateLoadLevel);
            SetRestoreMode(kRestoreLoadSave);
            SAVE_RestoreGame(true, false);
            break;
        case kLeaveWaiting:
            INPUT_UpdateAllControllers();
            FrameTimer_Update();
            RenderFrontEndFrame();
            break;
        default: RequestState(kStateLoadLevel); break;
    }
}

// The game flow's per-pass work: the pending switch, then the current state.
void GameFlowDispatch(GameTracker* tracker) {
    if (!g_statesCreated) return;
    GameFlow::Run(tracker);
}

