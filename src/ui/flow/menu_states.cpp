/*
 * Gives the menus their rules for being entered, updated and left, and makes the state object for
 * each id. GenericEnter and GenericLeave do the shared work of opening or destroying the screen,
 * telling its script and handing menu control to the pads, and the other states add their own
 * steps around them. A state steers the flow in two ways: it returns false from OnLeave to stay,
 * or it sends the manager elsewhere from within OnEnter. The game's side is reached through one
 * set of optional hooks, each tested before use.
 */
#include "ui/flow/menu_states.h"

#include "core/tracker/game_tracker.h"
#include "data/objects/level_info_bank.h"
#include "data/save/profile_ready.h"
#include "data/save/progression_record.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "game/player/player_list.h"
#include "input/input_controller.h"
#include "net/content_packs.h"
#include "net/network_manager.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/error_display.h"
#include "ui/flow/online_menu_states.h"
#include "ui/screens/script_screen.h"
#include "ui/screens/std_screens.h"
#include "ui/ui_level_resets.h"

namespace {

UiMenuGameHooks s_gameHooks;

// argc may be 1, in which case b is not passed on, but it must not exceed the two words held here.
// Without a screen the event is dropped.
void RaiseScreenEvent(int32_t menuId, uint32_t event, int32_t a, int32_t b, int32_t argc) {
    auto* screen = dynamic_cast<qel::NsUIScreen*>(MenuScreenTable::GetScreenObject(menuId));
    if (screen == nullptr) return;
    const uint32_t args[2] = {static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
    screen->RaiseEvent(event, argc, args);
}

void OpenScreenOf(int32_t menuId, int32_t oldId, int32_t newId) {
    // A screen that is already shown gets no second enter event. The objective driver relies on
    // this: it opens its target's screen itself, and the target's own enter then finds it shown.
    if (MenuScreenTable::IsShown(menuId)) return;
    MenuScreenTable::CreateWhenMissing(menuId);
    MenuScreenTable::Open(menuId);
    RaiseScreenEvent(menuId, kMenuEventEnter, oldId, newId, 2);
}

// Each used pad gets the flag; both when none is used.
void GiveUsedPads(void (*set)(int32_t, bool), bool bothWhenNone) {
    // Bit 0 is pad 0 and bit 1 is pad 1, so a value of 2 sets the flag for pad 1 alone. With no
    // pad used and bothWhenNone false nothing is set, and the pads keep what the caller gave them
    // before.
    const int32_t used = UiMenu_UsedPads();
    if (used == 0 && bothWhenNone) {
        set(0, true);
        set(1, true);
        return;
    }
    for (int32_t pad = 0; pad < 2; ++pad)
        if ((used & (1 << pad)) != 0) set(pad, true);
}

void ShowMenuError(int32_t textId) {
    if (s_gameHooks.cancelError != nullptr) s_gameHooks.cancelError(textId);
    if (s_gameHooks.showError != nullptr) s_gameHooks.showError(textId);
}

bool Online() {
    const NetworkManagerPC* network = GetNetworkManager();
    return network != nullptr && network->IsInOnlineSession();
}

// The id table's bytes.
enum : uint8_t { kNoHistory = 1, kPauseLock = 2, kAllPlayers = 4 };

// The flags are written after construction, so the table decides them and a default in the class
// does not last.
template <class T>
std::unique_ptr<UiMenuStateBase> Make(int32_t id, uint8_t flags) {
    auto state = std::make_unique<T>(id);
    state->noHistory = (flags & kNoHistory) != 0 ? 1 : 0;
    state->pauseLock = (flags & kPauseLock) != 0 ? 1 : 0;
    state->allPlayers = (flags & kAllPlayers) != 0 ? 1 : 0;
    return state;
}

// In-game menus are left out of the back history and carry the pause lock: 1 | 2 = 3.
constexpr uint8_t kInGame = kNoHistory | kPauseLock;

// What the main menu hands the user manager's pad assignment: 1 for the
// one-player entries, 2 for the two-player ones, 0 for the others.
int32_t MainMenuCategory(int32_t newId) {
    switch (newId) {
    case 3: case 5: case 7: case 9: case 12: case 13: case 19: case 48: case 49: case 52: case 53: return 1;
    case 4: case 8: case 50: return 2;
    default: return 0;
    }
}

void AssignPads(int32_t category, int32_t menuId) {
    // Without a user manager the pads stay as they are.
    if (UserManagerPC* users = GetUserManager()) users->AssignPads(category, menuId);
}

// An objective screen (34-41) is the one the current unit's level calls for
// when the level's current objective is an entry of the current level set's
// objective table, its objective flag is clear and the entry names the class
// of that menu's screen. Without a level every objective screen fits.
bool ObjectiveScreenFits(int32_t menuId) {
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
    if (unit == nullptr || unit->level == nullptr) return true;
    const LevelObjectiveState objective = LevelRecord_Objective(unit->level, unit->levelSize);
    const LevelObjectiveScreenEntry* entry = ContentPack_GetObjectiveScreen(objective.index);
    return entry != nullptr && objective.flag == 0 && entry->screenClassId == MenuScreenTable::GetScriptTypeId(menuId);
}

}  // namespace


// Player slots whose pad index is neither 0 nor 1 add nothing, and two slots on the same pad count
// once.
int32_t UiMenu_UsedPads() {
    int32_t used = 0;
    for (int32_t slot = 0; slot < 4; ++slot) {
        const int32_t pad = NET_PlayerPadIndex(slot);
        if (pad == 0 || pad == 1) used |= 1 << pad;
    }
    return used;
}
int32_t UiMenu_SecondControllerText() { return ErrorDisplay_OnlineTexts().secondController; }
int32_t UiMenu_NotLoggedOnText() { return ErrorDisplay_OnlineTexts().notLoggedOn; }
// Replaces the whole set, so a hook left null here is switched off even if it was set before.
void UiMenu_SetGameHooks(const UiMenuGameHooks& hooks) { s_gameHooks = hooks; }
const UiMenuGameHooks& UiMenu_GameHooks() { return s_gameHooks; }

// ---- the generic state ----

bool UiMenuStateGeneric::GenericEnter(int32_t oldId, int32_t newId) {
    // Only the upper bound is tested: a negative id passes. The screen opened is the one of this
    // object's menuId, not of newId.
    if (newId > kUiMenuMaxId) return false;
    OpenScreenOf(menuId, oldId, newId);
    // Control is taken from everyone first, so a pad that had it in the last menu does not keep
    // it. Then pad 0 alone gets it, or every used pad in a menu for all players.
    SetPlayersMenuControl(false);
    if (allPlayers == 0)
        SetPlayerMenuControl(0, true);
    else
        GiveUsedPads(&SetPlayerMenuControl, true);
    return true;
}

bool UiMenuStateGeneric::GenericLeave(int32_t oldId, int32_t newId) {
    if (oldId > kUiMenuMaxId) return false;
    // The script hears of the leave while its screen still exists, so this has to come before the
    // close and the destruction.
    if (MenuScreenTable::GetScreenObject(menuId) != nullptr) RaiseScreenEvent(menuId, kMenuEventLeave, oldId, newId, 2);
    MenuScreenTable::Close(menuId);
    MenuScreenTable::DestroyScreen(menuId);
    // Pad 0 is left with control, so some pad can still act between this menu and the next.
    SetPlayersMenuControl(false);
    SetPlayerMenuControl(0, true);
    return true;
}

bool UiMenuStateGeneric::OnEnter(int32_t oldId, int32_t newId) { return GenericEnter(oldId, newId); }
bool UiMenuStateGeneric::OnLeave(int32_t oldId, int32_t newId) { return GenericLeave(oldId, newId); }

// Builds the screen anew without enter or leave events and without touching the pads' control, so
// the script sees a fresh screen and the menu flow sees no change.
void UiMenuStateGeneric::Reload() {
    MenuScreenTable::Close(menuId);
    MenuScreenTable::DestroyScreen(menuId);
    if (MenuScreenTable::IsShown(menuId)) return;
    MenuScreenTable::CreateWhenMissing(menuId);
    MenuScreenTable::Open(menuId);
}

// ---- the states with rules of their own ----

bool UiMenuStatePressStart::OnEnter(int32_t oldId, int32_t newId) {
    if (!GenericEnter(oldId, newId)) return false;
    flag = 0;
    if (UserManagerPC* users = GetUserManager()) users->SetPadEntryFlags(1);
    if (s_gameHooks.playMovie != nullptr) s_gameHooks.playMovie("intro");
    // Comes after the enter event that GenericEnter raised, and carries one argument.
    RaiseScreenEvent(menuId, kMenuEventPressStart, 0, 0, 1);
    return true;
}

bool UiMenuStateCredits::OnEnter(int32_t oldId, int32_t newId) {
    if (!GenericEnter(oldId, newId)) return false;
    if (s_gameHooks.creditsEntered != nullptr) s_gameHooks.creditsEntered();
    return true;
}

bool UiMenuStatePressStart::OnLeave(int32_t oldId, int32_t newId) {
    if (oldId > kUiMenuMaxId) return false;
    // Going to menu 24 leaves the pads unassigned. Any other way out assigns them for one player,
    // with no menu named.
    if (newId != 24) AssignPads(1, -1);
    if (s_gameHooks.stopMovie != nullptr) s_gameHooks.stopMovie();
    return GenericLeave(oldId, newId);
}

bool UiMenuStateMainMenu::OnEnter(int32_t oldId, int32_t newId) {
    if (!GenericEnter(oldId, newId)) return false;
    SAVE_SetProfileReady(1);
    if (UserManagerPC* users = GetUserManager()) users->SetPadSelection(0);
    // Widens what GenericEnter has just set: all players get menu control, but input stays with
    // pad 0 until Update opens it to the others.
    SetPlayersMenuControl(true);
    SetPlayersMenuInput(false);
    SetPlayerMenuInput(0, true);
    if (PlayerManager* players = PlayerManager::Get()) players->menuByte = 1;
    // Forgets the last objective screen, so the next entry into the objective driver starts from
    // its fallback.
    if (UiMenuStateManager* menus = GetUiMenuStateManager())
        if (auto* driver = dynamic_cast<UiMenuStateObjectiveDriver*>(menus->GetState(kUiMenuObjectives)))
            driver->targetId = -1;
    if (NetworkManagerPC* network = GetNetworkManager()) network->m_inGame = 1;
    return true;
}

void UiMenuStateMainMenu::Update() {
    flag = 0;
    // Runs on each update, so input taken from the players while this menu is current comes back
    // on the next one.
    if (GetNetworkManager() != nullptr) SetPlayersMenuInput(true);
}

bool UiMenuStateMainMenu::OnLeave(int32_t oldId, int32_t newId) {
    if (oldId > kUiMenuMaxId) return false;
    // The two-player entry needs a second controller. The refusal comes before any pad is
    // assigned, so staying here changes nothing but the error shown.
    if (newId == 4 && !INPUT_IsControllerActive(1)) {
        ShowMenuError(UiMenu_SecondControllerText());
        return false;
    }
    if (newId == 48) {
        // One mounted pack out of the five is enough to go on to menu 48. With none, the store
        // page opens instead and the main menu stays. Either way the pads keep their assignment,
        // since both paths return before it.
        for (int32_t pack = 1; pack <= 5; ++pack)
            if (s_gameHooks.contentPackMounted != nullptr && s_gameHooks.contentPackMounted(pack)) return true;
        if (s_gameHooks.openStorePage != nullptr) s_gameHooks.openStorePage();
        return false;
    }
    const int32_t category = MainMenuCategory(newId);
    if (category != 0 && newId != 24 && newId != 46) AssignPads(category, newId);
    // Input is taken from all and given back to the used pads. If none is in use, nobody has it
    // afterwards.
    SetPlayersMenuInput(false);
    GiveUsedPads(&SetPlayerMenuInput, false);
    if (UserManagerPC* users = GetUserManager()) users->SetPadSelection(1);
    return GenericLeave(oldId, newId);
}

bool UiMenuStateProfileLogin::OnEnter(int32_t oldId, int32_t newId) {
    if (!IsUiMenuId(newId)) return true;
    GenericEnter(oldId, newId);
    word = 0;
    bytes[0] = bytes[1] = 0;
    // Without the hook one player is assumed.
    bytes[2] = static_cast<uint8_t>(s_gameHooks.sessionPlayerCount != nullptr ? s_gameHooks.sessionPlayerCount() : 1);
    bytes[3] = 0;
    // 255 means that no controller has been chosen, and Update does not accept result 1 while it
    // stands.
    controller = 255;
    return true;
}

// `word` is the step of the login. A result moves steps 1, 2 and 3 to 5, which goes back one menu
// in the same update, while 4 goes back two. Step 6 follows both and is not acted on here, so the
// menu goes back only once.
void UiMenuStateProfileLogin::Update() {
    const uint8_t result = bytes[3];
    if ((result == 1 && controller != 255) || result == 2) {
        if (word == 1 || word == 3) word = 5;
        if (word == 2) {
            SAVE_SetProfileReady(1);
            word = 5;
        }
    }
    UiMenuStateManager* menus = GetUiMenuStateManager();
    if (menus == nullptr) return;
    if (word == 4) {
        // The first call makes the menu before this one pending, and the second sees that pending
        // id and steps past it. With 2, 5, 6 in the history on menu 6, the first leads to 5 and
        // the second to 2.
        menus->Back();
        menus->Back();
        word = 6;
    } else if (word == 5) {
        menus->Back();
        word = 6;
    }
}

bool UiMenuStateCharacterSelect1P::OnEnter(int32_t oldId, int32_t newId) {
    // Without the hook the count is 0, the loop does not run and no level counts as unlocked.
    const int32_t count = s_gameHooks.levelCount != nullptr ? s_gameHooks.levelCount() : 0;
    bool unlocked = false;
    for (int32_t index = 2; index < count && !unlocked; ++index)
        unlocked = s_gameHooks.levelUnlocked != nullptr && s_gameHooks.levelUnlocked(index);
    // Coming from menu 7 or 46 opens this menu even with nothing unlocked. Without the test for 7,
    // the redirect below would send the user straight back there.
    if (unlocked || oldId == 7 || oldId == 46) {
        GenericEnter(oldId, newId);
        return true;
    }
    UiMenuStateManager* menus = GetUiMenuStateManager();
    if (menus == nullptr) return true;
    // Back takes this menu out of the history, the request puts the level menu in its place, and
    // Update switches at once instead of a frame later. With 2, 3 in the history the result is 2,
    // 7, so going back from menu 7 leads to 2 and not here.
    menus->Back();
    menus->RequestState(NET_SelectedContentPack() != 0 ? 49 : 7);
    menus->Update();
    return true;
}

bool UiMenuStateLevelSelect::OnEnter(int32_t oldId, int32_t newId) {
    GenericEnter(oldId, newId);
    UiMenuStateManager* menus = GetUiMenuStateManager();
    // The manager stores the previous id before it calls OnEnter, so this already names the menu
    // the user came from. Returning from 45 counts as having seen it, which stops the redirect
    // below from looping.
    if (menus != nullptr && menus->PreviousState() == 45) PROGRESSION_SetLevelSelectSeen(1);
    if (PROGRESSION_GetLevelSelectSeen() != 0 || menus == nullptr) return true;
    // The same exchange as in the character select: menu 45 takes this one's place in the history
    // and is entered at once.
    menus->Back();
    menus->RequestState(45);
    menus->Update();
    return true;
}

bool UiMenuStateObjectiveDriver::OnEnter(int32_t oldId, int32_t) {
    // Menu 30 serves an online session and 29 the rest. The fallback applies when no target was
    // set, or when an objective screen does not suit the current level.
    const int32_t fallback = Online() ? 30 : 29;
    if (targetId == -1) targetId = static_cast<int16_t>(fallback);
    if (targetId >= 34 && targetId <= 41 && !ObjectiveScreenFits(targetId)) targetId = static_cast<int16_t>(fallback);
    if (targetId > kUiMenuMaxId) return false;
    // The target's screen opens now, while its state is only requested and follows with the
    // manager's next switch. The enter event therefore comes from here, with the target as its new
    // id.
    OpenScreenOf(targetId, oldId, targetId);
    if (UiMenuStateManager* menus = GetUiMenuStateManager()) menus->RequestState(targetId);
    return true;
}

bool UiMenuStatePause::OnLeave(int32_t oldId, int32_t newId) {
    if (!IsUiMenuId(oldId)) return false;
    return GenericLeave(oldId, newId);
}

bool UiMenuStateInventory::OnLeave(int32_t oldId, int32_t newId) {
    if (oldId > kUiMenuMaxId) return false;
    // The changes are committed before the screen closes and its objects go.
    if (s_gameHooks.commitAndSave != nullptr) s_gameHooks.commitAndSave();
    return GenericLeave(oldId, newId);
}

bool UiMenuStateMultiplayerMenu::OnLeave(int32_t oldId, int32_t newId) {
    if (oldId > kUiMenuMaxId) return false;
    if (newId == 4) AssignPads(2, newId);
    if (newId >= 20 && newId <= 22) AssignPads(1, newId);
    // The online entries 20 to 22 need a logged-on network. Having no network manager at all
    // counts as not logged on.
    if (newId >= 20 && newId <= 22) {
        const NetworkManagerPC* network = GetNetworkManager();
        if (network == nullptr || !network->IsLoggedOn()) {
            ShowMenuError(UiMenu_NotLoggedOnText());
            return false;
        }
    }
    if (newId == 4 && !INPUT_IsControllerActive(1)) {
        ShowMenuError(UiMenu_SecondControllerText());
        return false;
    }
    // Unlike the main menu, this one leaves input alone when no pad is in use, so the players keep
    // what they have.
    if (UiMenu_UsedPads() != 0) {
        SetPlayersMenuInput(false);
        GiveUsedPads(&SetPlayerMenuInput, false);
    }
    if (UserManagerPC* users = GetUserManager()) users->SetPadSelection(1);
    return GenericLeave(oldId, newId);
}

bool UiMenuStateDlcPackSelect::OnEnter(int32_t oldId, int32_t newId) {
    flag = 0;
    return GenericEnter(oldId, newId);
}
bool UiMenuStateDlcPackSelect::OnLeave(int32_t oldId, int32_t newId) {
    if (!IsUiMenuId(oldId)) return false;
    return GenericLeave(oldId, newId);
}

bool UiMenuStateMountDlcPacks::OnEnter(int32_t oldId, int32_t newId) {
    flag = 1;
    if (!GenericEnter(oldId, newId)) return false;
    if (oldId == 48)
        if (UiMenuStateManager* menus = GetUiMenuStateManager()) {
            // Clearing comes first so that the main menu's request takes slot 0, which leaves Back
            // nothing to return to. The request stays pending until the next switch, because this
            // menu is already current.
            menus->ClearHistory();
            menus->RequestState(kUiMenuMain);
        }
    return true;
}
bool UiMenuStateMountDlcPacks::OnLeave(int32_t oldId, int32_t newId) {
    if (!IsUiMenuId(oldId)) return false;
    return GenericLeave(oldId, newId);
}

// The one place where an id gets its class and flags. For ids without a class the manager puts a
// plain base state in, so a null result here does not leave a hole in its table.
std::unique_ptr<UiMenuStateBase> UiMenuState_Make(int32_t id) {
    switch (id) {
        case 0: return Make<UiMenuStateGeneric>(id, 0);
        case 1: return Make<UiMenuStatePressStart>(id, 0);
        case 2: return Make<UiMenuStateMainMenu>(id, 0);
        case 3: return Make<UiMenuStateCharacterSelect1P>(id, 0);
        case 4: return Make<UiMenuStateGeneric>(id, kAllPlayers);
        case 5: return Make<UiMenuStateOnline>(id, 0);
        case 6: return Make<UiMenuStateProfileLogin>(id, 0);
        case 7:
        case 8: return Make<UiMenuStateLevelSelect>(id, 0);
        case 9: return Make<UiMenuStateOnline>(id, 0);
        case 10: return Make<UiMenuStateGenericInGame>(id, kInGame);
        case 11: return Make<UiMenuStateOnlineInGame>(id, kInGame);
        case 12: return Make<UiMenuStateLeaderboards>(id, 0);
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18: return Make<UiMenuStateGeneric>(id, 0);
        case 19: return Make<UiMenuStateMultiplayerMenu>(id, 0);
        case 20:
        case 21:
        case 22: return Make<UiMenuStateOnline>(id, 0);
        case 23: return Make<UiMenuStateOnlineInGame>(id, kInGame);
        // Without a history entry, going back from a later menu passes over 24.
        case 24: return Make<UiMenuStateGeneric>(id, kNoHistory);
        // The pause menus carry the lock but are recorded in the history, unlike the in-game menus
        // around them.
        case 25: return Make<UiMenuStatePause>(id, kPauseLock);
        case 26: return Make<UiMenuStateOnlinePause>(id, kPauseLock);
        case 27: return Make<UiMenuStateGenericInGame>(id, kInGame);
        // The driver only passes on to another menu. Were it in the history, going back to it
        // would send the user forward again.
        case 28: return Make<UiMenuStateObjectiveDriver>(id, kInGame);
        case 29: return Make<UiMenuStateGenericInGame>(id, kInGame);
        case 30: return Make<UiMenuStateOnlineInGame>(id, kInGame);
        case 31: return Make<UiMenuStateInventory>(id, kInGame);
        // All three flags are set, 1 | 2 | 4 = 7: the same inventory state as 31, but every used
        // pad gets control.
        case 32: return Make<UiMenuStateInventory>(id, kInGame | kAllPlayers);
        // From 33 to 41 the odd ids are the online screens and the even ids the offline ones.
        case 33:
        case 35:
        case 37:
        case 39:
        case 41: return Make<UiMenuStateOnlineInGame>(id, kInGame);
        case 34:
        case 36:
        case 38:
        case 40: return Make<UiMenuStateGenericInGame>(id, kInGame);
        case 45:
        case 46: return Make<UiMenuStateGeneric>(id, 0);
        case 47: return Make<UiMenuStateCredits>(id, kInGame);
        case 48: return Make<UiMenuStateDlcPackSelect>(id, 0);
        case 49:
        case 50: return Make<UiMenuStateLevelSelect>(id, 0);
        case 51: return Make<UiMenuStateOnline>(id, 0);
        case 52: return Make<UiMenuStateSyncOnline>(id, 0);
        case 53: return Make<UiMenuStateMountDlcPacks>(id, 0);
        default: return nullptr;   // 42-44 have no class; other ids name no menu
    }
}
