/*
 * Carries out script calls that steer menus, game flow, movies, pausing and the session, and
 * registers the native class they belong to. Menu natives work out a target id from the current
 * state, the player count and whether a session is online, then pass it to the menu-state manager;
 * flow natives set codes and flags or request a state of the game flow. Rows gives each native its
 * row number and covers the other rows with a function that does nothing. UI_RegisterGameDataClass
 * registers that table first and then adds the rows for options, levels and save texts. The two
 * Notify functions work apart from the scripts and tell an online menu state about changes on the
 * partner's side.
 */
#include "ui/game_data_natives.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "core/shell/shell_services.h"
#include "core/tracker/game_flow_state.h"
#include "core/tracker/game_tracker.h"
#include "input/input_mode.h"
#include "net/content_packs.h"
#include "net/input_action_packet.h"
#include "net/network_manager.h"
#include "script/script_type.h"
#include "sound/sound_system.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/flow/online_menu_states.h"
#include "ui/game_data_levels.h"
#include "ui/game_data_options.h"
#include "ui/game_data_save_texts.h"
#include "ui/screens/std_screens.h"
#include "ui/ui_native_types.h"

namespace {

// Kept between calls for the scripts and for native code, which reaches it by reference through
// GameData_ScriptValue. It is -1 until something is stored.
int32_t s_scriptValue = -1;

// A missing network manager counts as offline, so callers need no test of their own.
bool Online() {
    const NetworkManagerPC* network = GetNetworkManager();
    return network != nullptr && network->IsInOnlineSession();
}
// The id returned for a session, 30, is in the online lists below and 29 is not. If these ids
// change, the lists must change with them.
int32_t CoopLobbyState() { return Online() ? 30 : 29; }
int32_t PlayerCountState() {
    const UiMenuGameHooks& hooks = UiMenu_GameHooks();
    // Without the hook one player is assumed, which leads to state 31.
    const int32_t players = hooks.sessionPlayerCount != nullptr ? hooks.sessionPlayerCount() : 1;
    // A count of one gives 31 whether or not a session is online. Any other count gives 33 online
    // and 32 offline.
    if (players == 1) return 31;
    return Online() ? 33 : 32;
}

int32_t CurrentMenu() {
    const UiMenuStateManager* menus = GetUiMenuStateManager();
    // The -1 for a missing manager is neither in the online lists nor a menu id, so the callers
    // can use the result unchecked.
    return menus != nullptr ? menus->CurrentState() : -1;
}

// The objective driver keeps the target; then it is requested as native 24.
void StoreAndRequest(int32_t target) {
    if (!IsUiMenuId(target)) return;
    UiMenuStateManager* menus = GetUiMenuStateManager();
    if (menus == nullptr) return;
    // The cast gives null when the objectives state is missing or of another type; the target is
    // then requested without being stored. Narrowing to int16_t loses nothing, because IsUiMenuId
    // has already limited the target to 0-53.
    if (auto* driver = dynamic_cast<UiMenuStateObjectiveDriver*>(menus->GetState(kUiMenuObjectives)))
        driver->targetId = static_cast<int16_t>(target);
    menus->RequestState(target);
}

void ReleasePauseScreen() {
    // The screen is closed while its script object still exists, and the object is released after
    // that; the order matters.
    if (qel::ScriptPauseScreen* pause = qel::GetScriptPauseScreen()) {
        pause->Close();
        pause->ReleaseObject();
    }
}

}  // namespace

int32_t& GameData_ScriptValue() { return s_scriptValue; }
// Reads the selected content pack, while the GetGameMode native of the level rows reads the
// current one.
int32_t GameData_GameMode() { return NET_SelectedContentPack(); }

void GameData_RequestMovie(const char* name, bool flag) {
    if (name == nullptr) return;
    // The name is outside data: it is cut before the suffix goes on, leaving
    // room for the suffix, so the queue's buffer always holds the whole
    // request with its suffix.
    const int32_t mode = GameData_GameMode();
    // Only modes 4 and 5 add a suffix, and it takes three characters. In mode 4 a name of 300
    // characters is cut to 252, which makes 255 with the suffix; in other modes up to 255
    // characters of the name remain.
    const char* suffix = mode == 4 ? "_vx" : mode == 5 ? "_zq" : "";
    std::string request(name, strnlen(name, 255 - std::strlen(suffix)));
    request += suffix;
    // Set on every request, so a movie without "scene3" in its name clears what an earlier one
    // left. The match respects case and may lie anywhere in the request.
    GameFlow::SetPauseAfterMovie(request.find("scene3") != std::string::npos);
    GetShellServices().RequestMovie(request.c_str(), flag ? 1 : 0);
}

bool GameData_IsOnlineMenuState(int32_t id) {
    // States for play over a network, each listed by id. An id outside the list, including the -1
    // for "no menu", gives false.
    for (int32_t online : {5, 9, 11, 20, 21, 22, 23, 26, 30, 33, 35, 37, 39, 41, 51})
        if (id == online) return true;
    return false;
}
bool GameData_IsOnlineGameMenuState(int32_t id) {
    // A subset of the list above: 5, 9, 11, 20, 21, 22 and 51 are online states but not online
    // game states.
    for (int32_t online : {23, 26, 30, 33, 35, 37, 39, 41})
        if (id == online) return true;
    return false;
}

bool GameData_RequestMenuState(int32_t id, bool record) {
    // Ids come from scripts: outside 0-53 they name no state.
    if (!IsUiMenuId(id)) return false;
    UiMenuStateManager* menus = GetUiMenuStateManager();
    if (menus == nullptr) return false;
    // `record` is passed on and decides whether the move enters the menu history. The true
    // returned below means that the request was handed over, not that the menu has changed.
    menus->RequestStateEx(id, record);
    return true;
}

namespace {
const char* MenuScreenClassName(int32_t id) {
    // A menu without a holder, or a holder without a script type, gives null, and
    // GameData_FindLevelMenu passes over such ids.
    const qel::ScriptStdScreen* holder = MenuScreenTable::Holder(id);
    const qel::ScriptType* type = holder != nullptr ? holder->GetScriptType() : nullptr;
    return type != nullptr ? type->GetName() : nullptr;
}
}  // namespace

int32_t GameData_FindLevelMenu(const char* key, bool online, const char* (*screenClassName)(int32_t menuId)) {
    // The empty key has to be refused here: an empty search word is found at the start of any
    // non-empty name, so some unrelated menu would win. The class-name lookup is passed in, which
    // keeps the search independent of the screen table.
    if (key == nullptr || key[0] == '\0' || screenClassName == nullptr) return -1;
    const std::string_view word(key);
    const auto same = [](char a, char b) {
        // Case is ignored. The casts keep negative char values away from tolower, for which they
        // are undefined.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    int32_t winner = -1;
    for (int32_t id = 0; id < kUiMenuCount; ++id) {
        // Online and offline menus can carry the same key word, so only those matching the wanted
        // kind are compared.
        if (GameData_IsOnlineMenuState(id) != online) continue;
        const char* name = screenClassName(id);
        if (name == nullptr) continue;
        const std::string_view text(name);
        // The key may stand anywhere in the class name. The loop goes on after a hit, so the
        // highest id wins: matches at 12 and 17 give 17.
        if (std::search(text.begin(), text.end(), word.begin(), word.end(), same) != text.end()) winner = id;
    }
    return winner;
}

int32_t GameData_LevelMenuState(int32_t fallback) {
    // The current level's own menu, by the key word of its level entry.
    const int32_t own = GameData_FindLevelMenu(GameData_CurrentLevelMenuKey(), Online(), &MenuScreenClassName);
    if (own != -1) return own;
    // 54 lies just past the valid ids 0-53 and means that the level has no menu of its own.
    // GameData_RequestLevelMenuState's counterpart among the natives tests for it.
    if (fallback == 0) return 54;
    // The sign says which way the caller is moving: positive falls back to the lobby, negative to
    // the state for the player count. Each is the next stop after the missing level menu.
    return fallback > 0 ? CoopLobbyState() : PlayerCountState();
}

void GameData_RequestCoopMenuState(int32_t direction) {
    // Three groups form a ring: lobby 29-30, player states 31-33 and level menus 34-41. A positive
    // direction goes lobby, players, level menu, lobby; a negative one goes the other way; 0 goes
    // straight to the lobby. From 29 offline with one player, a positive step leads to 31.
    const int32_t c = CurrentMenu();
    const int32_t lobby = CoopLobbyState();
    const int32_t players = PlayerCountState();
    // A state outside the three groups keeps its own id as the target, so a non-zero direction
    // requests the current state again.
    int32_t target = c;
    if (direction == 0) {
        target = lobby;
    } else if (direction < 0) {
        // When the level has no menu, the fallback skips that stop: a negative step from the lobby
        // then lands on the player state, and a positive step from there returns to the lobby.
        if (c == 29 || c == 30) target = GameData_LevelMenuState(direction);
        else if (c >= 31 && c <= 33) target = lobby;
        else if (c >= 34 && c <= 41) target = players;
    } else {
        if (c == 29 || c == 30) target = players;
        else if (c >= 31 && c <= 33) target = GameData_LevelMenuState(direction);
        else if (c >= 34 && c <= 41) target = lobby;
    }
    // The objectives state holds the stored target, so it must not become that target itself. The
    // -1 of a missing manager also ends here.
    if (target == kUiMenuObjectives || !IsUiMenuId(target)) return;
    StoreAndRequest(target);
}

int32_t GameData_RequestFrontEndFromPause() {
    const int32_t code = GAMEFLOW_GetRequest();
    // Any other code is returned unchanged and nothing happens. The result is therefore either
    // that code or the id of the requested flow state.
    if (code != 2 && code != 3) return code;
    // The code is replaced first, so a second call finds 6 and returns it without releasing the
    // pause screen or requesting the state again.
    GAMEFLOW_SetRequest(6);
    ReleasePauseScreen();
    GameFlow::RequestState(GameFlow::kStateFrontEndUIFlow);
    return GameFlow::kStateFrontEndUIFlow;
}

void GameData_RequestQuit() {
    // The casts give the five pointers one common type, which the braced list needs for the loop.
    // Screens that were not made are null and are skipped.
    for (qel::ScriptStdScreen* screen :
         {static_cast<qel::ScriptStdScreen*>(qel::GetScriptLoadScreen()),
          static_cast<qel::ScriptStdScreen*>(qel::GetScriptPauseScreen()),
          static_cast<qel::ScriptStdScreen*>(qel::GetScriptInfoScreen()),
          static_cast<qel::ScriptStdScreen*>(qel::GetScriptEndLevelScreen()),
          static_cast<qel::ScriptStdScreen*>(qel::GetScriptOptionsScreen())})
        if (screen != nullptr) screen->ReleaseObject();
    // The menu screens sit in a table of their own and need a separate pass. The quit state is
    // requested only after these objects have been released and the movie stop has been asked for.
    for (int32_t id = 0; id < kUiMenuCount; ++id)
        if (qel::ScriptStdScreen* holder = MenuScreenTable::Holder(id)) holder->ReleaseObject();
    MOVIE_RequestStop();
    GameFlow::RequestState(GameFlow::kStateQuit);
}

namespace {
// The current menu state when it is one of the online states, and no lobby
// or session runs (inside one the states hear the partner themselves).
UiOnlineMenuNotices* OnlineStateToNotify() {
    const NetworkManagerPC* network = GetNetworkManager();
    // A lobby counts as well as a running session; in both cases null ends the notice without a
    // call.
    if (network != nullptr && (network->IsInLobby() || network->IsInOnlineSession())) return nullptr;
    const UiMenuStateManager* menus = GetUiMenuStateManager();
    if (menus == nullptr || !GameData_IsOnlineMenuState(menus->CurrentState())) return nullptr;
    // A cross-cast to the notices interface: it gives null when the current state does not
    // implement it, and the notice is then dropped.
    return dynamic_cast<UiOnlineMenuNotices*>(menus->GetState(menus->CurrentState()));
}
}  // namespace

void NotifyPartnerLevelChanged() {
    // The state is looked up anew for each notice, so no pointer is kept across a menu change.
    if (UiOnlineMenuNotices* state = OnlineStateToNotify()) state->OnPartnerLevelChanged();
}
void NotifyPartnerCharacterChanged() {
    if (UiOnlineMenuNotices* state = OnlineStateToNotify()) state->OnPartnerCharacterChanged();
}

// ---- the table ----

namespace ui_game_data_natives {

using namespace qel;

// The natives carry their table names.
bool StubFalseEmpty() { return false; }
// Unlike NotYetBound, these constant natives give the script a definite answer.
bool AlwaysFalse() { return false; }
bool AlwaysTrue() { return true; }
void NoOperation() {}
void StubIgnoreInt(int32_t) {}
void StubIgnoreBool(bool) {}
int32_t StubZeroInt() { return 0; }
int32_t StubNull() { return 0; }
const char* StubEmptyString() { return ""; }
// Takes whatever arguments come, reads none of them and writes false.
void StubStringToFalse(ScriptObject*, int32_t, const uint32_t*, Ref32<void> result) { ResultB(result, false); }
// The unused index 30 leaves its result slot as it was; so do the rows
// the game flow binds (leaving play, pausing, starting levels) until it has.
void NotYetBound(ScriptObject*, int32_t, const uint32_t*, Ref32<void>) {}

bool IsOnlineMenuStateCurrent() { return GameData_IsOnlineMenuState(CurrentMenu()); }
bool IsOnlineGameMenuStateCurrent() { return GameData_IsOnlineGameMenuState(CurrentMenu()); }
void SetScriptFlagA(bool on) { GameFlow::ScriptFlagA() = on ? 1 : 0; }
bool GetScriptFlagA() { return GameFlow::ScriptFlagA() != 0; }
bool IsCinematicPlaying() { return Cinematic_IsPlaying(gGT.currentCinematic); }
void SetScriptFlagB(bool on) {
    // Turning the flag on also sets the one-shot flag; turning it off leaves the one-shot as it
    // was.
    GameFlow::ScriptFlagB() = on ? 1 : 0;
    if (on) GameFlow::ScriptFlagBOneShot() = 1;
}
bool GetScriptFlagB() { return GameFlow::ScriptFlagB() != 0; }
void SetScriptFlagC(bool on) { GameFlow::ScriptFlagC() = on ? 1 : 0; }
bool GetScriptFlagC() { return GameFlow::ScriptFlagC() != 0; }
// Scripts can read this flag but have no native here to set it.
bool GetScriptFlagD() { return GameFlow::ScriptFlagD() != 0; }
void SetScriptFlagE(bool on) { GameFlow::ScriptFlagE() = on ? 1 : 0; }
bool GetScriptFlagE() { return GameFlow::ScriptFlagE() != 0; }
bool IsGamePaused() { return GameFlow::Mode() == GameFlow::kModePaused; }
void SetFlowRequest(int32_t code) { GAMEFLOW_SetRequest(code); }
int32_t GetFlowRequest() { return GAMEFLOW_GetRequest(); }
void RequestMenuState(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // Without an argument the result slot stays unwritten. The true passed on records the move in
    // the menu history.
    if (argc > 0) ResultB(result, GameData_RequestMenuState(ArgI(argc, args, 0), true));
}
void RequestMenuStateNoHistory(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultB(result, GameData_RequestMenuState(ArgI(argc, args, 0), false));
}
bool MenuBack() {
    UiMenuStateManager* menus = GetUiMenuStateManager();
    if (menus == nullptr) return false;
    // The result below says only that a manager exists. A script that must know whether there is a
    // state to return to asks HasPreviousMenuState first.
    menus->Back();
    return true;
}
bool HasPreviousMenuState() {
    const UiMenuStateManager* menus = GetUiMenuStateManager();
    return menus != nullptr && menus->PreviousState() != -1;
}
void CloseAllMenus() {
    if (UiMenuStateManager* menus = GetUiMenuStateManager()) {
        // The history goes first, so no earlier state remains to go back to once the menus close.
        menus->ClearHistory();
        menus->RequestClose();
    }
}
UiMenuStateBase* CurrentState() {
    const UiMenuStateManager* menus = GetUiMenuStateManager();
    // Null stands for a missing manager or no current state, and both parameter natives test for
    // it.
    return menus != nullptr ? menus->GetState(menus->CurrentState()) : nullptr;
}
void SetMenuStateParam(int32_t value) {
    // The value goes to the state that is current at the time of the call; without one it is lost.
    if (UiMenuStateBase* state = CurrentState()) state->parameter = value;
}
int32_t GetMenuStateParam() {
    const UiMenuStateBase* state = CurrentState();
    return state != nullptr ? state->parameter : -1;
}
void RequestCoopMenuState(int32_t direction) { GameData_RequestCoopMenuState(direction); }
void SetRemoteInputShared(bool on) { InputActionPacket::SendWhenFlagCleared(on); }
// The leading :: is needed: without it the function would call itself without end. The same holds
// for SetPauseBlocked and IsPauseBlocked below.
bool IsRemoteInputShared() { return ::IsRemoteInputShared(); }
int32_t RequestMainMenuFlow() {
    GameFlow::RequestState(GameFlow::kStateMainMenu);
    return GameFlow::kStateMainMenu;
}
void RequestMovie(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    // A missing name is not tested here because GameData_RequestMovie returns on null.
    GameData_RequestMovie(ArgStr(argc, args, 0), ArgB(argc, args, 1));
}
void StopMovie() { MOVIE_RequestStop(); }
void PauseMovie() { MOVIE_SetPaused(true); }
void ResumeMovie() { MOVIE_SetPaused(false); }
int32_t RequestFrontEndFromPause() { return GameData_RequestFrontEndFromPause(); }
void SetUserManagerFlag(int32_t value) {
    // Only the low eight bits are kept, so 256 arrives as 0.
    if (UserManagerPC* users = GetUserManager()) users->SetFlag(static_cast<uint8_t>(value));
}
void SetScriptValue(int32_t value) { s_scriptValue = value; }
int32_t GetScriptValue() { return s_scriptValue; }
bool IsInFrontEnd() {
    // Read once, so both comparisons look at the same state.
    const int32_t state = GameFlow::GetCurrentStateId();
    return state == GameFlow::kStateMainMenu || state == GameFlow::kStateFrontEndUIFlow;
}
bool IsAttractMode() { return GameFlow::GetCurrentStateId() == GameFlow::kStateAttract; }
void RequestQuit() { GameData_RequestQuit(); }
float GetTimeScale() { return static_cast<float>(gGT.timeScale); }
float GetFrameTime() { return gGT.frameTime; }
void SetPauseBlocked(bool on) { ::SetPauseBlocked(on); }
bool IsPauseBlocked() { return ::IsPauseBlocked(); }
// The session's callbacks act inside the network frame step itself, so no
// session event is ever left waiting between frames.
bool IsNetworkEventPending() {
    const NetworkManagerPC* network = GetNetworkManager();
    return network != nullptr && network->PendingSessionEvents() != 0;
}
bool IsPauseAfterMovie() { return GameFlow::PauseAfterMovie(); }
void RequestCharacterSelect() { StoreAndRequest(PlayerCountState()); }
void RequestLevelMenuState() {
    const int32_t target = GameData_LevelMenuState(0);
    // 54 is the "no own menu" answer, so the current menu stays as it is.
    if (target != 54) StoreAndRequest(target);
}
void RequestCoopLobbyMenuState() { StoreAndRequest(CoopLobbyState()); }

const NativeRowList& Rows() {
    static const NativeRowList rows = [] {
        ImmediateNative table[kGameDataNativeCount];
        // The array starts out uninitialised, so it must be filled before the first put. A row
        // left over then does nothing when called, where it would otherwise hold a wild pointer.
        for (ImmediateNative& n : table) n = NotYetBound;
        // Takes a list of rows so that one stub can serve several. The row numbers are not checked
        // and must stay below kGameDataNativeCount.
        auto put = [&](std::initializer_list<int32_t> rows, ImmediateNative native) {
            for (int32_t row : rows) table[row] = native;
        };
        put({0}, UiGetBool<StubFalseEmpty>);
        put({1, 8, 9, 10, 98, 162, 173}, UiGetBool<AlwaysFalse>);
        put({7, 167}, UiGetBool<AlwaysTrue>);
        put({11}, UiGetBool<IsOnlineMenuStateCurrent>);
        put({12}, UiGetBool<IsOnlineGameMenuStateCurrent>);
        put({15}, UiSetBool<SetScriptFlagA>);
        put({16}, UiGetBool<GetScriptFlagA>);
        put({17}, StubStringToFalse);
        put({18}, UiGetInt<StubNull>);
        put({46, 110, 112}, UiGetInt<StubZeroInt>);
        put({19}, UiGetBool<IsCinematicPlaying>);
        put({20}, UiGetBool<IsGamePaused>);
        put({21}, UiGetText<StubEmptyString>);
        put({22}, UiSetInt<SetFlowRequest>);
        put({23}, UiGetInt<GetFlowRequest>);
        put({24}, RequestMenuState);
        put({25}, UiGetBool<MenuBack>);
        put({26}, UiGetBool<HasPreviousMenuState>);
        put({27}, UiRun<CloseAllMenus>);
        put({28}, UiSetInt<SetMenuStateParam>);
        put({29}, UiGetInt<GetMenuStateParam>);
        put({31}, UiSetInt<RequestCoopMenuState>);
        put({32}, UiSetBool<SetRemoteInputShared>);
        put({33}, UiGetBool<IsRemoteInputShared>);
        put({34}, UiGetInt<RequestMainMenuFlow>);
        put({35}, UiSetBool<SetScriptFlagB>);
        put({36}, UiGetBool<GetScriptFlagB>);
        put({37}, UiSetBool<SetScriptFlagC>);
        put({38}, UiGetBool<GetScriptFlagC>);
        put({39}, RequestMovie);
        put({40}, UiRun<StopMovie>);
        put({41}, UiRun<PauseMovie>);
        put({42}, UiRun<ResumeMovie>);
        put({43, 146, 156}, UiRun<NoOperation>);
        put({44}, UiGetInt<RequestFrontEndFromPause>);
        put({45}, UiSetInt<SetUserManagerFlag>);
        put({52, 97, 109, 111, 143, 144}, UiSetInt<StubIgnoreInt>);
        put({145}, UiSetBool<StubIgnoreBool>);
        put({64}, UiSetInt<SetScriptValue>);
        put({65}, UiGetInt<GetScriptValue>);
        put({68}, UiGetBool<IsInFrontEnd>);
        put({69}, UiGetBool<IsAttractMode>);
        put({77}, UiRun<RequestQuit>);
        put({80}, UiGetBool<GetScriptFlagD>);
        put({141}, UiGetFloat<GetTimeScale>);
        put({147}, UiSetBool<SetPauseBlocked>);
        put({148}, UiGetBool<IsPauseBlocked>);
        put({149}, UiSetBool<SetScriptFlagE>);
        put({150}, UiGetBool<GetScriptFlagE>);
        put({168}, UiGetFloat<GetFrameTime>);
        put({180}, RequestMenuStateNoHistory);
        put({181}, UiGetBool<IsNetworkEventPending>);
        put({186}, UiGetBool<IsPauseAfterMovie>);
        put({187}, UiRun<RequestCharacterSelect>);
        put({188}, UiRun<RequestLevelMenuState>);
        put({189}, UiRun<RequestCoopLobbyMenuState>);
        return UiRowsOf(table);
    }();
    return rows;
}

}  // namespace ui_game_data_natives

void UI_RegisterGameDataClass() {
    // Comes before the three calls that add rows, since they extend a class by its name. Rows such
    // as 49 to 51 hold only the placeholder in this table and have their natives in the level
    // rows.
    qel::UI_RegisterWordValueClass("NtUIGameData", &ui_game_data_natives::Rows);
    UI_AddGameDataOptionRows();
    UI_AddGameDataLevelRows();
    UI_AddGameDataSaveTextRows();
}
