/*
 * Connects the menus and the script natives to the game flow. One installer fills three hook
 * tables (dialogs, menus, menu pause) with functions and small lambdas, and a second registers two
 * lists of script natives. Most of these check their arguments and pass the call on to Gameloop,
 * GAMEFLOW or GameData functions. Pause and level end hold state of their own, in function-local
 * statics handed out by reference, and also work through the flags in gGT.
 */
#include "frame/ui_flow_hooks.h"

#include <string>

#include "core/fade/fade_channel.h"
#include "core/tracker/game_tracker.h"
#include "data/fs/archive_mount.h"
#include "data/save/progression_record.h"
#include "data/save/save_buffer.h"
#include "frame/game_flow.h"
#include "frame/level_load.h"
#include "frame/pause.h"
#include "game/player/player_list.h"
#include "game/progress/progression_commit.h"
#include "input/input_controller.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"
#include "sound/sound_system.h"
#include "ui/dialogs.h"
#include "ui/error_display.h"
#include "ui/game_data_levels.h"
#include "ui/game_values_natives.h"
#include "ui/save_menu_natives.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/online_menu.h"
#include "ui/flow/menu_states.h"
#include "ui/screens/std_screens.h"
#include "ui/ui_managers.h"
#include "ui/ui_native_types.h"

namespace {

// Null is tested before the first character is read; either a null or an empty name leaves the
// current level running.
void StartNamedLevel(const char* name, bool newGame, bool waitForInput) {
    if (name == nullptr || name[0] == '\0') return;
    Gameloop::StartLevel(name, waitForInput, false, !newGame, false);
}

void RestartCurrentLevel() {
    if (gGT.levelName[0] == '\0') return;
    // A copy, so the name passed on does not point into gGT.levelName, which may change while the
    // level starts.
    const std::string name = gGT.levelName;
    Gameloop::StartLevel(name.c_str(), false, false, true, false);
}

// The range tests come first and short-circuit, so an index such as -1 or list.count never reaches
// entries and simply counts as locked.
bool LevelUnlocked(int32_t index) {
    const CompletionLevelList& list = PROGRESSION_GetLevelList();
    return index >= 0 && index < list.count && list.entries[index].progress[kLevelProgressUnlocked] != 0;
}
int32_t LevelCount() { return PROGRESSION_GetLevelList().count; }

// Without an error display the request is dropped silently. ShowError takes the text id second,
// CancelError takes it first.
void ShowMenuError(int32_t textId) {
    if (ErrorDisplayManager* errors = GetErrorDisplayManager()) errors->ShowError(-1, textId, nullptr, 0);
}
void CancelMenuError(int32_t textId) {
    if (ErrorDisplayManager* errors = GetErrorDisplayManager()) errors->CancelError(textId, -1);
}

// The results are committed first so that the save that follows can include them.
void CommitAndSave() {
    PROGRESSION_CommitResults(true);
    SAVE_SaveAllProfiles();
}

}  // namespace

constexpr int32_t kCreditsMenuId = 47;

// Sends the credits screen to the session, from the host only; offline or on a client it does
// nothing, so the menu hook can call it unconditionally.
void FRAME_TellPartnerOfCredits() {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr || !network->IsInOnlineSession() || !network->IsHost()) return;
    ChangeScreenPacket packet;
    packet.Record().state.Set(static_cast<uint32_t>(kCreditsMenuId));
    // With echo 0 a client's TakeScreenChange follows the screen without broadcasting a packet
    // back.
    packet.Record().echo = 0;
    network->BroadcastPacket(packet);
}

void FRAME_InstallUiFlowHooks() {
    DialogFlowHooks dialogs;
    dialogs.leaveGameplay = &GAMEFLOW_LeaveGameplay;
    dialogs.startLevel = &StartNamedLevel;
    dialogs.restartLevel = &RestartCurrentLevel;
    dialogs.resumeRenderTime = [] { SetRenderPaused(0); };
    dialogs.updateInputControllers = [] { INPUT_UpdateAllControllers(); };
    dialogs.broadcastOptionChanged = &BroadcastOptionChanged;
    // The load menu's restore of the committed game (the slot itself was
    // chosen before the question).
    dialogs.loadSavedGame = [](int32_t) { LoadMenu_RequestRestore(0, 0, 0); };
    // The slot states are reset even when there is no network manager to leave through.
    dialogs.leaveOnlineGame = [] {
        if (NetworkManagerPC* network = GetNetworkManager()) network->LeaveGame();
        ResetPlayerSlotStates(true, true);
    };
    Dialogs_SetFlowHooks(dialogs);

    UiMenuGameHooks menus;
    menus.levelUnlocked = &LevelUnlocked;
    menus.levelCount = &LevelCount;
    menus.showError = &ShowMenuError;
    menus.cancelError = &CancelMenuError;
    menus.commitAndSave = &CommitAndSave;
    menus.playMovie = [](const char* name) { MOVIE_Play(name, 0); };
    menus.stopMovie = &MOVIE_RequestStop;
    menus.contentPackMounted = [](int32_t pack) { return IsArchiveLayerMounted(pack); };
    menus.sessionPlayerCount = &PlayerManager::GetSessionPlayerCount;
    menus.creditsEntered = &FRAME_TellPartnerOfCredits;
    UiMenu_SetGameHooks(menus);

    MenuManagerPauseHooks pause;
    pause.pauseTest = &PauseTest;
    pause.pauseGame = &GAMEFLOW_PauseGame;
    SetMenuManagerPauseHooks(pause);
}

// ---- the game-data natives that drive the game flow and the pause ----

namespace frame_game_data_natives {

using namespace qel;

void SetPauseDisabled(bool on) { SetPauseDisabledByUI(on); }
bool IsPauseDisabled() { return IsPauseDisabledByUI(); }
void LeaveGameplay() { GAMEFLOW_LeaveGameplay(); }
void LeaveToLoadSave(int32_t code) { GAMEFLOW_LeaveToLoadSave(code); }
void LeaveGameplayToMenu(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // A call without a menu id does nothing at all: gameplay is not left either.
    if (argc < 1) return;
    const int32_t id = ArgI(argc, args, 0);
    // Gameplay is left before the id is checked, so a bad id changes only the menu that follows,
    // not whether the level ends.
    GAMEFLOW_LeaveGameplay();
    // A menu id from a script outside 0-53 opens none: the main menu follows.
    GameFlow::SetReturnMenu(IsUiMenuId(id) ? id : -1);
}
void RequestPause(bool on) { GameData_RequestPause(on); }
void SetPauseLockoutFrames(int32_t frames) { Pause_SetCooldown(frames); }

void StartLevel(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    GameData_StartLevel(ArgStr(argc, args, 0), ArgB(argc, args, 1), ArgB(argc, args, 2), ArgB(argc, args, 3));
}
// An index for which GameData_LevelName gives null or an empty name starts nothing, because
// GameData_StartLevel tests the name.
void StartLevelByProgressionIndex(int32_t index) { GameData_StartLevel(GameData_LevelName(index), false, false, true); }
// Runs the load within the call, unlike the StartLevel natives, and reports true when it returned
// something other than null.
bool ReloadCurrentLevel() { return Gameloop::PrepareAndLoadLevel(gGT.levelName, &gGT) != nullptr; }
void LoadPendingLevel() { GameData_LoadPendingLevel(); }

// Each row ties a native's number to its function. Scripts reach the natives by these numbers, so
// a changed number redirects existing calls. The list is built on the first call and reused
// afterwards.
const NativeRowList& Rows() {
    static const NativeRowList rows = {
        {13, RegisterNativeFunction(UiSetBool<SetPauseDisabled>)},
        {14, RegisterNativeFunction(UiGetBool<IsPauseDisabled>)},
        {70, RegisterNativeFunction(UiRun<LeaveGameplay>)},
        {71, RegisterNativeFunction(UiSetInt<LeaveToLoadSave>)},
        {72, RegisterNativeFunction(LeaveGameplayToMenu)},
        {47, RegisterNativeFunction(StartLevel)},
        {48, RegisterNativeFunction(UiSetInt<StartLevelByProgressionIndex>)},
        {54, RegisterNativeFunction(UiGetBool<ReloadCurrentLevel>)},
        {55, RegisterNativeFunction(UiRun<LoadPendingLevel>)},
        {172, RegisterNativeFunction(UiSetBool<RequestPause>)},
        {190, RegisterNativeFunction(UiSetInt<SetPauseLockoutFrames>)},
    };
    return rows;
}

}  // namespace frame_game_data_natives

void GameData_StartLevel(const char* name, bool wait, bool b, bool newGame) {
    // A name from a script: null or empty names no level to start.
    if (name == nullptr || name[0] == '\0') return;
    Gameloop::StartLevel(name, wait, b, newGame, true);
}

void GameData_LoadPendingLevel() {
    // Cleared before the update below, so that update already sees that no input is to be waited
    // for.
    GameFlow::SetWaitForInput(false);
    GAMEFLOW_UpdateLevelLoad(&gGT);
}

// Returned by reference: callers read and write the same byte. It starts at 0, and
// GameData_RequestPause sets and clears it.
uint8_t& GameData_PausedByScript() {
    static uint8_t byte = 0;
    return byte;
}

// Acts only on a change. Asking for a pause while paused returns before the byte is set, so a
// pause that began elsewhere is not marked as the script's; asking to resume while not paused
// leaves the flags alone.
void GameData_RequestPause(bool on) {
    const bool paused = GameFlow::Mode() == GameFlow::kModePaused;
    if (on) {
        if (paused) return;
        gGT.stateFlags |= kStateFlagUiHold;
        // Refused while the interface forbids pausing.
        Gameloop::PauseGameplay();
        if (qel::ScriptHUDMenu* hud = qel::GetScriptHUDMenu()) hud->messageShown = hud->pending;
        GameData_PausedByScript() = 1;
        return;
    }
    if (!paused) return;
    // Play does not resume inside this call: the hold is lifted and a flag left behind, so the
    // mode can still read paused just after it returns.
    gGT.stateFlags &= ~kStateFlagUiHold;
    // Bit 30: the pause check resumes play at its next pass.
    gGT.stateFlags |= kStateFlagLeaveGameplay;
    GameData_PausedByScript() = 0;
}

EndLevelState& GameData_EndLevelState() {
    static EndLevelState state;
    return state;
}

// Ends the level in one of two ways. In an online session it works through a packet and returns
// early, without the fade or the pause; otherwise it records the end, starts the fade, hides the
// HUD message and pauses.
void StdScreen_EndLevel() {
    EndLevelState& end = GameData_EndLevelState();
    NetworkManagerPC* network = GetNetworkManager();
    if (network != nullptr && network->IsInOnlineSession()) {
        // The partner hears the end once.
        if (end.ending != 1) network->BroadcastPacket(LevelEndPacket(0));
        end.onlineSent = 1;
        return;
    }
    // The game time is noted before the pause below, so it is the moment the level ended.
    end.gameTimeMs = gGT.gameTimeMs;
    end.word = 0;
    end.ending = 1;
    FadeChannel_Start(1, 100, 0, 1);
    if (qel::ScriptHUDMenu* hud = qel::GetScriptHUDMenu()) hud->messageShown = 0;
    // The pause then opens the in-game menus rather than the pause menu.
    SetPauseMenuVariantFlag(1);
    GAMEFLOW_PauseGame(false);
}

namespace frame_std_screen_natives {
void EndLevel(qel::ScriptObject*, int32_t, const uint32_t*, qel::Ref32<void>) { StdScreen_EndLevel(); }
const qel::NativeRowList& Rows() {
    static const qel::NativeRowList rows = {{17, qel::RegisterNativeFunction(EndLevel)}};
    return rows;
}
}  // namespace frame_std_screen_natives

// Hands over the two Rows functions rather than their lists; a list comes into being when its
// function is first called.
void FRAME_RegisterGameDataNatives() {
    qel::AddNativeRows("NtUIGameData", &frame_game_data_natives::Rows);
    qel::AddNativeRows("NtStdScreenMgr", &frame_std_screen_natives::Rows);
}
