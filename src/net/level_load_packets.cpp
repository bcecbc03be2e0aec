#include "net/level_load_packets.h"

#include <cstdio>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "net/network_manager.h"
#include "net/wire_bytes.h"

LevelLoadPacket::ReceiveHandler LevelLoadPacket::s_receiveHandler = nullptr;

LevelLoadPacket::LevelLoadPacket(const char* name, bool toStateTen, bool requireImmediateAdjacent, bool carryOver,
                                 bool grantItems) {
    if (name != nullptr) std::strncpy(m_name, name, kNameSize - 1);
    m_options[0] = toStateTen ? 1 : 0;
    m_options[1] = requireImmediateAdjacent ? 1 : 0;
    m_options[2] = carryOver ? 1 : 0;
    m_options[3] = grantItems ? 1 : 0;
}

void LevelLoadPacket::Write(uint8_t out[kWireSize]) const {
    std::memset(out, 0, kWireSize);
    out[0] = kWireId;
    std::memcpy(out + 1, m_name, kNameSize);
    std::memcpy(out + 1 + kNameSize, m_options, kOptionCount);
}

std::unique_ptr<LevelLoadPacket> LevelLoadPacket::Read(const uint8_t* bytes, size_t size, std::string* error) {
    if (!net_wire::CheckFrame("LevelLoadPacket", bytes, size, kWireSize, kWireId, error)) return nullptr;
    auto packet = std::make_unique<LevelLoadPacket>(nullptr, false, false, false, false);
    // The name field is copied whole and then terminated at its last byte, so
    // a field without a terminator gives its first 127 characters.
    std::memcpy(packet->m_name, bytes + 1, kNameSize);
    packet->m_name[kNameSize - 1] = '\0';
    for (size_t i = 0; i < kOptionCount; ++i) packet->m_options[i] = bytes[1 + kNameSize + i] != 0 ? 1 : 0;
    return packet;
}

void LevelLoadPacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

void NotSendingBuffersPacket::Write(uint8_t out[kWireSize]) const {
    out[0] = kWireId;
    out[1] = 0;
}

std::unique_ptr<NotSendingBuffersPacket> NotSendingBuffersPacket::Read(const uint8_t* bytes, size_t size,
                                                                       std::string* error) {
    if (!net_wire::CheckFrame("NotSendingBuffersPacket", bytes, size, kWireSize, kWireId, error)) return nullptr;
    return std::make_unique<NotSendingBuffersPacket>();
}

void NotSendingBuffersPacket::Receive() {
    if (NetworkManagerPC* network = GetNetworkManager()) network->SetExtraDataFlag(true);
}

void PlayerDeathResetPacket::Write(uint8_t out[kWireSize]) const {
    out[0] = kWireId;
    out[1] = m_data.unused;
}

std::unique_ptr<PlayerDeathResetPacket> PlayerDeathResetPacket::Read(const uint8_t* bytes, size_t size,
                                                                     std::string* error) {
    if (!net_wire::CheckFrame("PlayerDeathResetPacket", bytes, size, kWireSize, kWireId, error)) return nullptr;
    auto packet = std::make_unique<PlayerDeathResetPacket>();
    packet->m_data.unused = bytes[1];
    return packet;
}

void PlayerDeathResetPacket::Receive() {
    // A pause menu left open would hold play while the level restarts under it.
    if (NET_IsSessionPauseMenuState(NET_CurrentMenuState())) {
        NET_CloseMenus();
        NET_SetWaitingToUnpause(false, false);
        NET_SetWaitingToUnpause(true, false);
    }
    const NetworkManagerPC* network = GetNetworkManager();
    if (network != nullptr && !network->IsHost()) gGT.levelFlags |= kLevelFlagDeathReset;
}
