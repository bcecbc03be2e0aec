#include "ui/flow/menu_states.h"

namespace {

OnlineScreenEventHook s_onlineHook = nullptr;

// The id table's bytes.
enum : uint8_t { kNoHistory = 1, kPauseLock = 2, kAllPlayers = 4 };

template <class T>
std::unique_ptr<UiMenuStateBase> Make(int32_t id, uint8_t flags) {
    auto state = std::make_unique<T>(id);
    state->noHistory = (flags & kNoHistory) != 0 ? 1 : 0;
    state->pauseLock = (flags & kPauseLock) != 0 ? 1 : 0;
    state->allPlayers = (flags & kAllPlayers) != 0 ? 1 : 0;
    return state;
}

constexpr uint8_t kInGame = kNoHistory | kPauseLock;

}  // namespace

void UI_SetOnlineScreenEventHook(OnlineScreenEventHook hook) { s_onlineHook = hook; }

void UiMenuStateOnline::RaiseScreenEvent(int32_t event, uint32_t word) const {
    if (screen == nullptr || s_onlineHook == nullptr || event < 0 || event > 11) return;
    const bool withWord = event == 0 || event == 8;
    s_onlineHook(screen, event, withWord ? 1 : 0, withWord ? &word : nullptr);
}

void UiMenuStateOnlineInGame::RaiseScreenEvent8(uint32_t word) const {
    if (screen == nullptr || s_onlineHook == nullptr) return;
    s_onlineHook(screen, 8, 1, &word);
}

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
        case 24: return Make<UiMenuStateGeneric>(id, kNoHistory);
        case 25: return Make<UiMenuStatePause>(id, kPauseLock);
        case 26: return Make<UiMenuStateOnlinePause>(id, kPauseLock);
        case 27: return Make<UiMenuStateGenericInGame>(id, kInGame);
        case 28: return Make<UiMenuStateObjectiveDriver>(id, kInGame);
        case 29: return Make<UiMenuStateGenericInGame>(id, kInGame);
        case 30: return Make<UiMenuStateOnlineInGame>(id, kInGame);
        case 31: return Make<UiMenuStateInventory>(id, kInGame);
        case 32: return Make<UiMenuStateInventory>(id, kInGame | kAllPlayers);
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
