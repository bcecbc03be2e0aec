#include "frame/session_screen_handlers.h"

#include "core/debug/debug_channels.h"
#include "game/player/player_progress.h"
#include "game/player/player_support.h"
#include "net/network_manager.h"
#include "net/network_player.h"
#include "net/packet_kinds.h"
#include "net/packets.h"
#include "net/screen_packets.h"
#include "net/session_packets.h"
#include "sound/sound_system.h"
#include "ui/flow/menu_state_manager.h"
#include "ui/game_data_natives.h"
#include "ui/online_menu.h"

namespace {

// A client whose own controller state is 1 does not follow the host's
// screens; an echo request goes back once with the flag set.
void TakeScreenChange(const ChangeScreenPacket& packet) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return;
    if (!network->IsHost()) {
        if (UI_GetLocalSlotValues().controllerState == 1) return;
        if (packet.Echo()) network->BroadcastPacket(ChangeScreenPacket(packet.MenuState(), true));
    }
    UiMenuStateManager* menus = GetUiMenuStateManager();
    if (menus == nullptr) return;
    const int32_t id = packet.MenuState();
    if (id == ChangeScreenPacket::kBack) {
        menus->Back();
        return;
    }
    // The id is the partner's: only a menu state there is.
    if (id < 0 || id > UiMenuStateManager::kMaxStateId) {
        QEL_DPRINTF(g_dcOnlineMP, "ChangeScreenPacket: no menu state %d\n", static_cast<int>(id));
        return;
    }
    menus->RequestState(id & 0xFFFF);
}

void TakeReady(const PlayerReadyPacket& packet) {
    UI_GetPartnerSlotValues().ready = packet.Ready();
    NetworkManagerPC* network = GetNetworkManager();
    if (network != nullptr && network->IsHost())
        network->BroadcastPacket(
            LevelSelectionPacket(network->SelectedLevel(), network->LevelSelectionByte(), network->LevelSelectionValue()));
}

// Flag 1: the sender's own character, which this machine's remote player
// plays; 0: the character of this machine's own player.
void TakeCharacter(const CharacterPacket& packet) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return;
    NetworkPlayer* player = packet.Own() ? network->GetRemotePlayer(0) : network->GetLocalPlayer(0);
    if (player == nullptr) return;
    player->SetCharacterID(packet.ObjectId());
    if (NetworkPlayer* local = network->GetLocalPlayer(0)) SetPlayerPadIndex(local->GetCharacterSlot(), 0);
    NotifyPartnerCharacterChanged();
}

void TakeCostume(const UpdateCostumeIndexPacket& packet) {
    UI_GetPartnerSlotValues().costumeIndex = packet.Index();
    NotifyPartnerCharacterChanged();
}

void TakeControllerState(const UpdateControllerStatePacket& packet) {
    const NetworkManagerPC* network = GetNetworkManager();
    if (network != nullptr && !network->IsHost() && !UI_ActiveScreenHoldsControllerStateLock())
        UI_SetControllerStateChanged(true);
    UI_GetPartnerSlotValues().controllerState = static_cast<int32_t>(packet.State());
    NotifyPartnerCharacterChanged();
}

// The host's overall score objectives: bit i reached, else not. Every
// member announces its own on joining, so the host leaves a client's word
// alone: two machines that each took the other's would swap them.
void TakeOverallScoreObjectives(const OverallScoreObjectivePacket& packet) {
    const NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr || network->IsHost()) return;
    for (int32_t i = 0; i < PlayerProgressData::kOverallScoreObjectives; ++i)
        PlayerProgressData::SetOverallScoreObjective(i, (packet.Mask() >> i & 1u) != 0);
}

// The host echoes a client's pop-up state to everyone and acts on the echo
// it hears back, never twice.
template <class Kind>
bool EchoedOnHost(const Kind& packet) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr || !network->IsHost()) return true;
    network->BroadcastPacket(Kind(packet.State(), 1));
    return packet.HostEcho() == 0;
}

}  // namespace

void NET_InstallSessionScreenHandlers() {
    ChangeScreenPacket::s_receiveHandler = &TakeScreenChange;
    PlayerReadyPacket::s_receiveHandler = &TakeReady;
    CharacterPacket::s_receiveHandler = &TakeCharacter;
    UpdateCostumeIndexPacket::s_receiveHandler = &TakeCostume;
    UpdateControllerStatePacket::s_receiveHandler = &TakeControllerState;
    UpdateControllerStatePacket::s_localState = [] {
        return static_cast<uint32_t>(UI_GetLocalSlotValues().controllerState);
    };
    OverallScoreObjectivePacket::s_receiveHandler = &TakeOverallScoreObjectives;
    OverallScoreObjectivePacket::s_complete = &PlayerProgressData::TestOverallScoreObjective;
    MovieSkipPacket::s_receiveHandler = [](const MovieSkipPacket&) { MOVIE_RequestStop(); };
    ObjectivePopupPacket::s_receiveHandler = [](const ObjectivePopupPacket& packet) {
        if (!EchoedOnHost(packet)) return;
        UI_TakeObjectivePopupState(packet.State());
    };
    TutorialPopupPacket::s_receiveHandler = [](const TutorialPopupPacket& packet) {
        if (!EchoedOnHost(packet)) return;
        UI_TakeTutorialPopupState(packet.State());
    };
}
