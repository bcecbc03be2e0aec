#include "ui/game_data_natives.h"

#include <cstring>
#include <string>

#include "core/shell/shell_services.h"
#include "core/tracker/game_flow_state.h"
#include "core/tracker/game_tracker.h"
#include "input/input_mode.h"
#include "net/content_packs.h"
#include "net/input_action_packet.h"
#include "net/network_manager.h"
#include "sound/sound_system.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/game_data_levels.h"
#include "ui/game_data_options.h"
#include "ui/game_data_save_texts.h"
#include "ui/screens/std_screens.h"
#include "ui/ui_native_types.h"

namespace {

int32_t s_scriptValue = -1;

bool Online() {
    const NetworkManagerPC* network = GetNetworkManager();
    return network != nullptr && network->IsInOnlineSession();
}
int32_t CoopLobbyState() { return Online() ? 30 : 29; }
int32_t PlayerCountState() {
    const UiMenuGameHooks& hooks = UiMenu_GameHooks();
    const int32_t players = hooks.sessionPlayerCount != nullptr ? hooks.sessionPlayerCount() : 1;
    if (players == 1) return 31;
    return Online() ? 33 : 32;
}

int32_t CurrentMenu() {
    const UiMenuStateManager* menus = GetUiMenuStateManager();
    return menus != nullptr ? menus->CurrentState() : -1;
}

// The objective driver keeps the target; then it is requested as native 24.
void StoreAndRequest(int32_t target) {
    if (!IsUiMenuId(target)) return;
    UiMenuStateManager* menus = GetUiMenuStateManager();
    if (menus == nullptr) return;
    if (auto* driver = dynamic_cast<UiMenuStateObjectiveDriver*>(menus->GetState(kUiMenuObjectives)))
        driver->targetId = static_cast<int16_t>(target);
    menus->RequestState(target);
}

void ReleasePauseScreen() {
    if (qel::ScriptPauseScreen* pause = qel::GetScriptPauseScreen()) {
        pause->Close();
        pause->ReleaseObject();
    }
}

}  // namespace

int32_t& GameData_ScriptValue() { return s_scriptValue; }
int32_t GameData_GameMode() { return NET_SelectedContentPack(); }

void GameData_RequestMovie(const char* name, bool flag) {
    if (name == nullptr) return;
    // The name is outside data: it is cut before the suffix goes on, leaving
    // room for the suffix, so the queue's buffer always holds the whole
    // request with its suffix.
    const int32_t mode = GameData_GameMode();
    const char* suffix = mode == 4 ? "_vx" : mode == 5 ? "_zq" : "";
    std::string request(name, strnlen(name, 255 - std::strlen(suffix)));
    request += suffix;
    GameFlow::SetPauseAfterMovie(request.find("scene3") != std::string::npos);
    GetShellServices().RequestMovie(request.c_str(), flag ? 1 : 0);
}

bool GameData_IsOnlineMenuState(int32_t id) {
    for (int32_t online : {5, 9, 11, 20, 21, 22, 23, 26, 30, 33, 35, 37, 39, 41, 51})
        if (id == online) return true;
    return false;
}
bool GameData_IsOnlineGameMenuState(int32_t id) {
    for (int32_t online : {23, 26, 30, 33, 35, 37, 39, 41})
        if (id == online) return true;
    return false;
}

bool GameData_RequestMenuState(int32_t id, bool record) {
    // Ids come from scripts: outside 0-53 they name no state.
    if (!IsUiMenuId(id)) return false;
    UiMenuStateManager* menus = GetUiMenuStateManager();
    if (menus == nullptr) return false;
    menus->RequestStateEx(id, record);
    return true;
}

int32_t GameData_LevelMenuState(int32_t fallback) {
    // The current level's own menu screen is chosen by the key words of the
    // level entries' screens; without a level entry the fallback holds.
    if (fallback == 0) return 54;
    return fallback > 0 ? CoopLobbyState() : PlayerCountState();
}

void GameData_RequestCoopMenuState(int32_t direction) {
    const int32_t c = CurrentMenu();
    const int32_t lobby = CoopLobbyState();
    const int32_t players = PlayerCountState();
    int32_t target = c;
    if (direction == 0) {
        target = lobby;
    } else if (direction < 0) {
        if (c == 29 || c == 30) target = GameData_LevelMenuState(direction);
        else if (c >= 31 && c <= 33) target = lobby;
        else if (c >= 34 && c <= 41) target = players;
    } else {
        if (c == 29 || c == 30) target = players;
        else if (c >= 31 && c <= 33) target = GameData_LevelMenuState(direction);
        else if (c >= 34 && c <= 41) target = lobby;
    }
    if (target == kUiMenuObjectives || !IsUiMenuId(target)) return;
    StoreAndRequest(target);
}

int32_t GameData_RequestFrontEndFromPause() {
    const int32_t code = GAMEFLOW_GetRequest();
    if (code != 2 && code != 3) return code;
    GAMEFLOW_SetRequest(6);
    ReleasePauseScreen();
    GameFlow::RequestState(GameFlow::kStateFrontEndUIFlow);
    return GameFlow::kStateFrontEndUIFlow;
}

void GameData_RequestQuit() {
    for (qel::ScriptStdScreen* screen :
         {static_cast<qel::ScriptStdScreen*>(qel::GetScriptLoadScreen()),
          static_cast<qel::ScriptStdScreen*>(qel::GetScriptPauseScreen()),
          static_cast<qel::ScriptStdScreen*>(qel::GetScriptInfoScreen()),
          static_cast<qel::ScriptStdScreen*>(qel::GetScriptEndLevelScreen()),
          static_cast<qel::ScriptStdScreen*>(qel::GetScriptOptionsScreen())})
        if (screen != nullptr) screen->ReleaseObject();
    for (int32_t id = 0; id < kUiMenuCount; ++id)
        if (qel::ScriptStdScreen* holder = MenuScreenTable::Holder(id)) holder->ReleaseObject();
    MOVIE_RequestStop();
    GameFlow::RequestState(GameFlow::kStateQuit);
}

void NotifyPartnerLevelChanged() {
    // The online states hear the partner through their own screen events;
    // the states' partner operations come with the online menu states.
}
void NotifyPartnerCharacterChanged() {}

// ---- the table ----

namespace ui_game_data_natives {

using namespace qel;

bool False() { return false; }
bool True() { return true; }
void Nothing() {}
void IgnoreInt(int32_t) {}
void IgnoreBool(bool) {}
int32_t Zero() { return 0; }
const char* Empty() { return ""; }
void StringToFalse(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultB(result, false); }
// The unused index 30 leaves its result slot as it was; so do the rows
// the game flow binds (leaving play, pausing, starting levels) until it has.
void NotYetBound(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

bool OnlineMenuCurrent() { return GameData_IsOnlineMenuState(CurrentMenu()); }
bool OnlineGameMenuCurrent() { return GameData_IsOnlineGameMenuState(CurrentMenu()); }
void SetA(bool on) { GameFlow::ScriptFlagA() = on ? 1 : 0; }
bool GetA() { return GameFlow::ScriptFlagA() != 0; }
void SetB(bool on) {
    GameFlow::ScriptFlagB() = on ? 1 : 0;
    if (on) GameFlow::ScriptFlagBOneShot() = 1;
}
bool GetB() { return GameFlow::ScriptFlagB() != 0; }
void SetC(bool on) { GameFlow::ScriptFlagC() = on ? 1 : 0; }
bool GetC() { return GameFlow::ScriptFlagC() != 0; }
bool GetD() { return GameFlow::ScriptFlagD() != 0; }
void SetE(bool on) { GameFlow::ScriptFlagE() = on ? 1 : 0; }
bool GetE() { return GameFlow::ScriptFlagE() != 0; }
bool Paused() { return GameFlow::Mode() == GameFlow::kModePaused; }
void SetFlow(int32_t code) { GAMEFLOW_SetRequest(code); }
int32_t GetFlow() { return GAMEFLOW_GetRequest(); }
void RequestMenu(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultB(result, GameData_RequestMenuState(ArgI(argc, args, 0), true));
}
void RequestMenuNoHistory(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultB(result, GameData_RequestMenuState(ArgI(argc, args, 0), false));
}
bool Back() {
    UiMenuStateManager* menus = GetUiMenuStateManager();
    if (menus == nullptr) return false;
    menus->Back();
    return true;
}
bool HasPrevious() {
    const UiMenuStateManager* menus = GetUiMenuStateManager();
    return menus != nullptr && menus->PreviousState() != -1;
}
void CloseAll() {
    if (UiMenuStateManager* menus = GetUiMenuStateManager()) {
        menus->ClearHistory();
        menus->RequestClose();
    }
}
UiMenuStateBase* CurrentState() {
    const UiMenuStateManager* menus = GetUiMenuStateManager();
    return menus != nullptr ? menus->GetState(menus->CurrentState()) : nullptr;
}
void SetParam(int32_t value) {
    if (UiMenuStateBase* state = CurrentState()) state->parameter = value;
}
int32_t GetParam() {
    const UiMenuStateBase* state = CurrentState();
    return state != nullptr ? state->parameter : -1;
}
void CoopMenu(int32_t direction) { GameData_RequestCoopMenuState(direction); }
void SetRemoteInput(bool on) { InputActionPacket::SendWhenFlagCleared(on); }
bool GetRemoteInput() { return IsRemoteInputShared(); }
int32_t MainMenuFlow() {
    GameFlow::RequestState(GameFlow::kStateMainMenu);
    return GameFlow::kStateMainMenu;
}
void Movie(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    GameData_RequestMovie(ArgStr(argc, args, 0), ArgB(argc, args, 1));
}
void StopMovie() { MOVIE_RequestStop(); }
int32_t FrontEndFromPause() { return GameData_RequestFrontEndFromPause(); }
void SetUserFlag(int32_t value) {
    if (UserManagerPC* users = GetUserManager()) users->SetFlag(static_cast<uint8_t>(value));
}
void SetValue(int32_t value) { s_scriptValue = value; }
int32_t GetValue() { return s_scriptValue; }
bool InFrontEnd() {
    const int32_t state = GameFlow::GetCurrentStateId();
    return state == GameFlow::kStateMainMenu || state == GameFlow::kStateFrontEndUIFlow;
}
bool Attract() { return GameFlow::GetCurrentStateId() == GameFlow::kStateAttract; }
void Quit() { GameData_RequestQuit(); }
float TimeScale() { return static_cast<float>(gGT.timeScale); }
float FrameTime() { return gGT.frameTime; }
void SetBlocked(bool on) { SetPauseBlocked(on); }
bool Blocked() { return IsPauseBlocked(); }
// The session's callbacks act in the network frame step itself: no session
// event waits to be handled between frames.
bool NetworkEventPending() { return false; }
bool PauseAfterMovie() { return GameFlow::PauseAfterMovie(); }
void CharacterSelect() { StoreAndRequest(PlayerCountState()); }
void LevelMenu() {
    const int32_t target = GameData_LevelMenuState(0);
    if (target != 54) StoreAndRequest(target);
}
void CoopLobby() { StoreAndRequest(CoopLobbyState()); }

const NativeRowList& Rows() {
    static const NativeRowList rows = [] {
        ImmediateNative table[kGameDataNativeCount];
        for (ImmediateNative& n : table) n = NotYetBound;
        auto put = [&](std::initializer_list<int32_t> rows, ImmediateNative native) {
            for (int32_t row : rows) table[row] = native;
        };
        put({0, 1, 8, 9, 10, 98, 162, 173}, UiGetBool<False>);
        put({7, 167}, UiGetBool<True>);
        put({11}, UiGetBool<OnlineMenuCurrent>);
        put({12}, UiGetBool<OnlineGameMenuCurrent>);
        put({15}, UiSetBool<SetA>);
        put({16}, UiGetBool<GetA>);
        put({17}, StringToFalse);
        put({18, 46, 110, 112}, UiGetInt<Zero>);
        put({19}, UiGetBool<False>);   // no cinematic object plays outside its own stream
        put({20}, UiGetBool<Paused>);
        put({21}, UiGetText<Empty>);
        put({22}, UiSetInt<SetFlow>);
        put({23}, UiGetInt<GetFlow>);
        put({24}, RequestMenu);
        put({25}, UiGetBool<Back>);
        put({26}, UiGetBool<HasPrevious>);
        put({27}, UiRun<CloseAll>);
        put({28}, UiSetInt<SetParam>);
        put({29}, UiGetInt<GetParam>);
        put({31}, UiSetInt<CoopMenu>);
        put({32}, UiSetBool<SetRemoteInput>);
        put({33}, UiGetBool<GetRemoteInput>);
        put({34}, UiGetInt<MainMenuFlow>);
        put({35}, UiSetBool<SetB>);
        put({36}, UiGetBool<GetB>);
        put({37}, UiSetBool<SetC>);
        put({38}, UiGetBool<GetC>);
        put({39}, Movie);
        put({40}, UiRun<StopMovie>);
        put({41, 42, 43, 146, 156}, UiRun<Nothing>);
        put({44}, UiGetInt<FrontEndFromPause>);
        put({45}, UiSetInt<SetUserFlag>);
        put({52, 97, 109, 111, 143, 144}, UiSetInt<IgnoreInt>);
        put({145}, UiSetBool<IgnoreBool>);
        put({64}, UiSetInt<SetValue>);
        put({65}, UiGetInt<GetValue>);
        put({68}, UiGetBool<InFrontEnd>);
        put({69}, UiGetBool<Attract>);
        put({77}, UiRun<Quit>);
        put({80}, UiGetBool<GetD>);
        put({141}, UiGetFloat<TimeScale>);
        put({147}, UiSetBool<SetBlocked>);
        put({148}, UiGetBool<Blocked>);
        put({149}, UiSetBool<SetE>);
        put({150}, UiGetBool<GetE>);
        put({168}, UiGetFloat<FrameTime>);
        put({180}, RequestMenuNoHistory);
        put({181}, UiGetBool<NetworkEventPending>);
        put({186}, UiGetBool<PauseAfterMovie>);
        put({187}, UiRun<CharacterSelect>);
        put({188}, UiRun<LevelMenu>);
        put({189}, UiRun<CoopLobby>);
        return UiRowsOf(table);
    }();
    return rows;
}

}  // namespace ui_game_data_natives

void UI_RegisterGameDataClass() {
    qel::UI_RegisterWordValueClass("NtUIGameData", &ui_game_data_natives::Rows);
    UI_AddGameDataOptionRows();
    UI_AddGameDataLevelRows();
    UI_AddGameDataSaveTextRows();
}
