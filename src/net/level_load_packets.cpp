#include "net/level_load_packets.h"

#include <cstdio>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "net/network_manager.h"

LevelLoadPacket::ReceiveHandler LevelLoadPacket::s_receiveHandler = nullptr;

LevelLoadPacket::LevelLoadPacket(const char* name, bool toStateTen, bool requireImmediateAdjacent, bool carryOver,
                                 bool grantItems)
    : TPacket(kWireId) {
    if (name != nullptr) std::strncpy(Record().name, name, kNameSize - 1);
    Record().options[0] = toStateTen ? 1 : 0;
    Record().options[1] = requireImmediateAdjacent ? 1 : 0;
    Record().options[2] = carryOver ? 1 : 0;
    Record().options[3] = grantItems ? 1 : 0;
}

int32_t LevelLoadPacket::Deserialize(const uint8_t* buffer) {
    const int32_t read = TPacket::Deserialize(buffer);
    // The name field is taken whole and then terminated at its last byte, so
    // a field without a terminator gives its first 127 characters.
    Record().name[kNameSize - 1] = '\0';
    for (uint8_t& option : Record().options) option = option != 0 ? 1 : 0;
    return read;
}

bool LevelLoadPacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}

bool NotSendingBuffersPacket::Receive(NetworkPlayer*) {
    if (NetworkManagerPC* network = GetNetworkManager()) network->SetExtraDataFlag(true);
    return true;
}

bool PlayerDeathResetPacket::Receive(NetworkPlayer*) {
    // A pause menu left open would hold play while the level restarts under it.
    if (NET_IsSessionPauseMenuState(NET_CurrentMenuState())) {
        NET_CloseMenus();
        NET_SetWaitingToUnpause(false, false);
        NET_SetWaitingToUnpause(true, false);
    }
    const NetworkManagerPC* network = GetNetworkManager();
    if (network != nullptr && !network->IsHost()) gGT.levelFlags |= kLevelFlagDeathReset;
    return true;
}
