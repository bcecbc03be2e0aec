// Leaving play, the game's completion, the level-exit reset, the frames that
// flush the level out, leaving gameplay for the front end and pausing.
#include <cstdint>
#include <cstring>
#include <memory>

#include "ai/game_time.h"
#include "core/fade/fade_channel.h"
#include "core/memory/heap.h"
#include "core/memory/heap_allocator.h"
#include "core/options/game_options.h"
#include "core/tracker/frame_timer.h"
#include "core/tracker/game_flow_state.h"
#include "core/tracker/game_tracker.h"
#include "data/fs/multi_file_system.h"
#include "data/save/progression_record.h"
#include "data/save/save_buffer.h"
#include "data/save/save_game.h"
#include "data/stream/script_unit_manager.h"
#include "frame/game_flow.h"
#include "frame/level_load.h"
#include "frame/navigation_codes.h"
#include "frame/pause.h"
#include "game/player/player_list.h"
#include "game/player/player_manager.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "input/input_devices.h"
#include "input/input_freeze.h"
#include "input/padshock.h"
#include "instance/birth/object_spawn_service.h"
#include "instance/record/checkpoint_debug_draw.h"
#include "net/input_action_packet.h"
#include "net/network_manager.h"
#include "net/pause_screen_packet.h"
#include "net/session_state.h"
#include "physics/physics_world.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/render_layer.h"
#include "render/layer/screen_colour.h"
#include "render/layer/unit_environment.h"
#include "script/garbage_collector.h"
#include "script/script_manager.h"
#include "sound/music.h"
#include "sound/sound_system.h"
#include "ui/front_end_screens.h"
#include "ui/named_object_list.h"
#include "ui/ui_managers.h"

namespace {

constexpr float kLeaveFogNear = 37887.0f;
constexpr float kLeaveFogFar = 37888.0f;
// The options completing the game moves and publishes.
constexpr int32_t kOptionCompletedFrom[2] = {35, 81};
constexpr int32_t kOptionCompletedTo[2] = {37, 82};
constexpr int32_t kOptionFirstLevelWord = 84;
constexpr int32_t kLevelWordOptions = 19;

bool InSession() {
    const NetworkManagerPC* network = GetNetworkManager();
    return network != nullptr && network->IsInOnlineSession();
}

// The load screen goes with what it holds up: the device's loading byte and
// the UI's pause block.
void LoadScreenClose() {
    if (LoadScreen* screen = GetLoadScreen()) screen->Destroy();
    qel::GetRenderDevice().SetLoading(false);
    SetPauseBlocked(false);
}

// The two per-frame input lists the menus and the HUD read, both built from
// the first player's actions: the menu input events and the navigation codes.
void ClearFrameMenuInput() {
    GetMenuInputQueue().Reset();
    MENU_ClearNavigationCodes();
}

// Action 21 comes back for every player that had it held off.
void ReenableHeldOffActions() {
    constexpr uint32_t kHeldOffAction = 21;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        Player* player = PlayerManager::GetPlayer(i);
        if (player == nullptr || player->m_action21Disabled == 0) continue;
        player->m_action21Disabled = 0;
        InputController* controller = player->GetInputController();
        if (controller != nullptr && controller->actionMap != nullptr)
            controller->actionMap->SetActionEnabled(kHeldOffAction, true);
    }
}

}  // namespace

// ---- leaving play ----

void ResetPausableOutput() {
    SOUND_SetPausableGroupsPaused(false);
    // The pads' running effects end here: none carries on into what follows.
    for (RumbleRecord& record : gRumble)
        for (PadshockSlot& slot : record.slots)
            if (slot.active && slot.started) PadshockClearSlot(slot);
}

void GAMEFLOW_FlushFrames() {
    ClearWeightedRenderQueue();
    if (qel::GarbageCollector* collector = qel::GetGarbageCollector()) collector->CollectUntilStable();
    qelRenderLayer::GetInstance()->ShrinkFrameArrays();
    for (int32_t i = 0; i < 4; ++i) RenderFrontEndFrame();
    // What the level held is free now: whole pages at the heap's top go back.
    if (auto* heap = dynamic_cast<qel::GameHeapAllocator*>(qel::GetDefaultAllocator()))
        if (qel::Heap* raw = heap->GetHeap()) raw->Trim(0);
}

bool GAMEFLOW_LeaveToLoadSave(int32_t code) {
    if (code < 0 || code > GameFlow::kLeaveLoadSave) return false;
    if (PauseScreen* pause = GetPauseScreen()) {
        pause->Close();
        pause->Destroy();
    }
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveLoadSave);
    GameFlow::Mode() = 0;
    return true;
}

int32_t GAMEFLOW_ResetForLevelExit(int32_t code) {
    SessionState_Reset(nullptr);
    // The next level's enemies start on a fresh clock.
    ResetEnemyClocks();
    LoadScreenClose();
    UI_ResetDialogScreens();
    InputActionPacket::SendWhenFlagCleared(false);
    FX_ResetAll();
    qel::DPCheckptsHolder::Get();
    qel::DP_Checkpts::DestroyGlobal();
    SOUND_StopAllSounds();
    qel::MultiplexStream::StopAllNotBusy();
    ResetPausableOutput();
    // A finished game whose ending was seen has nothing more to show.
    if (code == GameFlow::kLeaveGameFinished && PROGRESSION_GetIntroSeen() != 0 &&
        (PROGRESSION_GetStatus() & kProgressionGameCompleted) != 0)
        code = GameFlow::kLeaveFinished;
    if (code == GameFlow::kLeaveCheckpointRestore) GameFlow::SetRestoreMode(GameFlow::kRestoreCheckpoint);
    gGT.gameMode = kGameModeRunning;
    gGT.levelLoadPending = 1;
    GameFlow::SetLeavePlayCode(code);
    MUSIC_Request(0, "", 60, 60, false);
    return code;
}

int32_t GAMEFLOW_CompletionPercentage(const CompletionInputs& in) {
    uint32_t collected = in.collected;
    if (!in.currentLevelCompleted) collected += in.currentLevelCount;
    if (collected > in.totalItems) collected = in.totalItems;
    const float items = in.totalItems != 0 ? static_cast<float>(collected) / static_cast<float>(in.totalItems) : 0.0f;
    // Without a level that counts there is no level part (not a division by 0).
    const float levels = in.countedLevels > 0
                             ? static_cast<float>(in.completedCountedLevels) / static_cast<float>(in.countedLevels)
                             : 0.0f;
    if (items == 1.0f && levels == 1.0f) return 100;
    return static_cast<int32_t>(100.0f * ((1.0f - in.weight) * items + in.weight * levels));
}

namespace {

// The level list's counted levels are its entries from 1 on, entry 2 aside,
// whose counts-for-completion bit is set; those of entries 1 to 17 with their
// completed byte set are completed.
CompletionInputs CompletionFromProgression() {
    const CompletionLevelList& list = PROGRESSION_GetLevelList();
    const int32_t count = list.count < 0 ? 0 : (list.count > kLevelListCapacity ? kLevelListCapacity : list.count);
    CompletionInputs in;
    in.collected = PROGRESSION_GetCollectedItems();
    in.totalItems = list.totalItems;
    in.weight = list.weight;
    for (int32_t i = 1; i < count; ++i) {
        const CompletionLevelEntry& entry = list.entries[i];
        if (i == 2 || (entry.flags & kLevelListCountsForCompletion) == 0) continue;
        ++in.countedLevels;
        if (i <= 17 && entry.progress[kLevelProgressCompleted] != 0) ++in.completedCountedLevels;
    }
    const int32_t current = PROGRESSION_GetCurrentLevel();
    if (current >= 0 && current < count) {
        in.currentLevelCompleted = list.entries[current].progress[kLevelProgressCompleted] != 0;
        in.currentLevelCount = LevelList_OwnItems(list.entries[current]);
    }
    return in;
}

}  // namespace

void GAMEFLOW_CompleteGame() {
    for (int32_t k = 0; k < 2; ++k) SetGameOption(kOptionCompletedTo[k], GetGameOption(kOptionCompletedFrom[k]), true);
    PROGRESSION_SetStatus(PROGRESSION_GetStatus() | kProgressionGameCompleted);
    CompletionLevelList& list = PROGRESSION_GetLevelList();
    const int32_t count = list.count < 0 ? 0 : (list.count > kLevelListCapacity ? kLevelListCapacity : list.count);
    for (int32_t i = 0; i < count; ++i) list.entries[i].progress[kLevelProgressUnlocked] = 1;
    const int32_t current = PROGRESSION_GetCurrentLevel();
    if (current >= 0 && current < count) list.entries[current].progress[kLevelProgressUnlocked] = 1;
    const int32_t percent = GAMEFLOW_CompletionPercentage(CompletionFromProgression());
    PROGRESSION_SetCompletion(static_cast<uint8_t>(percent < 0 ? 0 : (percent > 100 ? 100 : percent)));
    PROGRESSION_SetStatus(PROGRESSION_GetStatus() | kProgressionCompletionRecorded);
    for (int32_t i = 0; i < kLevelWordOptions; ++i) {
        const uint32_t word = i < count ? LevelList_EntryWord(list.entries[i]) : 0;
        SetGameOption(kOptionFirstLevelWord + i, static_cast<float>(word), true);
    }
    PROGRESSION_SetEndOfLevel(0);
    // The completed game is what a save or a restore reads from now on.
    uint8_t* working = SAVE_GetWorkingBuffer();
    uint8_t* committed = SAVE_GetCommittedBuffer();
    if (working != nullptr && committed != nullptr) std::memcpy(committed, working, kSaveBufferSize);
}

void GAMEFLOW_LeavePlay(GameTracker* tracker) {
    using namespace GameFlow;
    GameTracker& gt = tracker != nullptr ? *tracker : gGT;
    // The level's value as play left it: the teardown zeroes the option before
    // a checkpoint restore would keep it.
    const float levelValue = GetGameOption(kOptionLevelValue);
    if (GetLeavePlayCode() != kLeaveWaiting) {
        // Tear the level down. Scripts that stopped the sound for their exit
        // already did the first stop.
        if (ScriptFlagB() == 0) SOUND_StopAllSounds();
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
        PadshockStopAll(false);
        INPUT_ClearAllControllers();
        ObjectSpawnService::Get().KillHeld();
        STREAM_DumpLevelsAndPlayerObjects();
        gt.currentUnitId = 0;
        FX_ResetAll();
        ClearWeightedRenderQueue();
        GAMEFLOW_FlushFrames();
        DestroyLevelPhysics();
        // Reads the units started before they were dumped end here, not in the
        // next level's load.
        if (qel::FileSystem* fs = GetMultiFileSystem()) fs->Synchronize();
        // The players' state of the level left: the popups, the menus' input
        // of the last frame, the held frame and an action held off.
        if (NamedObjectList* named = FindNamedObjectList()) named->Clear();
        ClearFrameMenuInput();
        gt.stateFlags &= ~kStateFlagFrameHold;
        ReenableHeldOffActions();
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
        case kLeaveToFrontEnd: {
            GAMEFLOW_FlushFrames();
            if (GAMEFLOW_GetRequest() != 2) GAMEFLOW_SetRequest(3);
            RequestState(kStateMainMenu);
            const int32_t returnMenu = GetReturnMenu();
            const bool valid = IsUiMenuId(returnMenu);
            if (UiMenuStateManager* menus = GetUiMenuStateManager()) menus->RequestState(valid ? returnMenu : kMenuMain);
            if (valid) SetReturnMenu(-1);
            // Back in the front end the session is over; an invitation the
            // player accepted during play is joined now.
            if (NetworkManagerPC* network = GetNetworkManager()) {
                network->LeaveGame();
                if (network->PendingInviteLobby() != 0) network->AcceptInvite(network->PendingInviteLobby());
            }
            break;
        }
        case kLeaveGameFinished:
            GAMEFLOW_FlushFrames();
            if (PROGRESSION_GetCurrentLevel() > 0) GAMEFLOW_CompleteGame();
            SetLeavePlayCode(kLeaveWaiting);
            break;
        case kLeaveReload:
            GAMEFLOW_FlushFrames();
            RequestState(kStateLoadLevel);
            SetRestoreMode(kRestoreNormal);
            break;
        case kLeaveCheckpointRestore:
            GAMEFLOW_FlushFrames();
            if (levelValue > 0.0f) SetGameOption(kOptionLevelValueApplied, levelValue, true);
            SetGameOption(kOptionLevelValue, 0.0f, true);
            RequestState(kStateLoadLevel);
            SetRestoreMode(kRestoreCheckpoint);
            SAVE_RestoreGame(false, false);
            gt.levelFlags &= ~kLevelFlagDeathReset;
            SetLeavePlayCode(kLeaveKeepPlaying);
            break;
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

void GAMEFLOW_LeaveGameplay() {
    if (UiMenuStateManager* menus = GetUiMenuStateManager()) {
        menus->ClearHistory();
        menus->RequestClose();
    }
    if (HudMenuScreen* hud = GetHudMenuScreen()) {
        hud->messageShown = 0;
        hud->pending = 0;
    }
    MOVIE_RequestStop();
    UI_DestroyHudMenuScreenObject();
    if (PauseScreen* pause = GetPauseScreen()) {
        pause->Close();
        pause->Destroy();
    }
    if (NamedObjectList* named = FindNamedObjectList()) named->Clear();
    gGT.levelFlags &= ~kLevelFlagDeathReset;
    GameFlow::SetLeavePlayCode(GameFlow::kLeaveToFrontEnd);
    if (gGT.gameMode == kGameModePausedMenu) gGT.stateFlags |= kStateFlagLeaveGameplay;
}

// ---- pausing ----

void GAMEFLOW_PauseGame(bool noMenu) {
    if (gGT.gameMode == kGameModePausedMenu || IsPauseDisabledByUI()) return;
    NetworkManagerPC* network = GetNetworkManager();
    const bool online = InSession();
    gGT.levelFlags &= ~kLevelFlagFrameFreeze;
    gGT.gameMode = kGameModePausedMenu;
    PauseServices::PauseRenderTime();
    // A movie that plays (or pauses the game when it is cut off) ends, and the
    // variant menus a movie may ask for.
    if (MOVIE_IsPlaying() || GameFlow::MovieInterruptsPause()) {
        MOVIE_RequestStop();
        VQScriptUnitManager::RaiseMovieStopped();
        GameFlow::SetMovieInterruptsPause(false);
        if (GameFlow::PauseAfterMovie()) SetPauseMenuVariantFlag(1);
    }
    PauseServices::PauseHudMessages();
    gGT.stateFlags |= kStateFlagPaused;
    UiMenuStateManager* menus = GetUiMenuStateManager();
    // The menu the pause found, before its own request switches it.
    const int32_t menuBefore = menus != nullptr ? menus->CurrentState() : kUiMenuNone;
    const bool variant = GetPauseMenuVariantFlag() != 0;
    if (!noMenu && !IsPauseBlocked()) {
        if (variant) {
            if (menus != nullptr && menuBefore != kUiMenuInGame && menuBefore != kUiMenuOnlineInGame)
                menus->RequestState(online ? kUiMenuOnlineInGame : kUiMenuInGame);
        } else if (menus != nullptr && menuBefore != kUiMenuPause && menuBefore != kUiMenuOnlinePause) {
            menus->RequestState(online ? kUiMenuOnlinePause : kUiMenuPause);
        }
        LoadScreenClose();
    }
    // The partner pauses too.
    if (online && !variant && menuBefore != kUiMenuPause && menuBefore != kUiMenuOnlinePause) {
        network->BroadcastPacket(PauseScreenPacket(PauseScreenPacket::kPause, 0));
        network->FlushSendBuffers();
        network->Update();
    }
    INPUT_SetFrozen(true);
    INPUT_ClearPressedEdges();
    PadshockPause();
    PauseServices::PauseGameTimers();
    if (qel::ScriptManager* scripts = GetScriptManager()) scripts->PauseThreads();
}
