#include "net/session_packets.h"

#include <cstring>

#include "net/network_manager.h"
#include "net/wire_bytes.h"


SessionInfoPacket::ReceiveHandler SessionInfoPacket::s_receiveHandler = nullptr;
SettingsPacket::Source SettingsPacket::s_source;
SettingsPacket::ReceiveHandler SettingsPacket::s_receiveHandler = nullptr;
UpdateControllerStatePacket::LocalState UpdateControllerStatePacket::s_localState = nullptr;
UpdateControllerStatePacket::ReceiveHandler UpdateControllerStatePacket::s_receiveHandler = nullptr;
SaveGameLevelInfoPacket::RecordSource SaveGameLevelInfoPacket::s_record = nullptr;
SaveGameLevelInfoPacket::ReceiveHandler SaveGameLevelInfoPacket::s_receiveHandler = nullptr;
OverallScoreObjectivePacket::ObjectiveComplete OverallScoreObjectivePacket::s_complete = nullptr;
OverallScoreObjectivePacket::ReceiveHandler OverallScoreObjectivePacket::s_receiveHandler = nullptr;

void SessionInfoPacket::Write(uint8_t out[kWireSize]) const {
    out[0] = kWireId;
    out[1] = m_rejoin;
}

std::unique_ptr<SessionInfoPacket> SessionInfoPacket::Read(const uint8_t* bytes, size_t size, std::string* error) {
    if (!net_wire::CheckFrame("SessionInfoPacket", bytes, size, kWireSize, kWireId, error)) return nullptr;
    return std::make_unique<SessionInfoPacket>(bytes[1] != 0);
}

void SessionInfoPacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

void SettingsPacket::Write(uint8_t out[kWireSize]) const {
    out[0] = kWireId;
    net_wire::StoreBE32(out + 1, static_cast<uint32_t>(m_difficulty));
    net_wire::StoreBE32(out + 5, m_tutorial);
}

std::unique_ptr<SettingsPacket> SettingsPacket::Read(const uint8_t* bytes, size_t size, std::string* error) {
    if (!net_wire::CheckFrame("SettingsPacket", bytes, size, kWireSize, kWireId, error)) return nullptr;
    return std::make_unique<SettingsPacket>(static_cast<int32_t>(net_wire::LoadBE32(bytes + 1)),
                                            net_wire::LoadBE32(bytes + 5));
}

void SettingsPacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

void SettingsPacket::Send() {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr || !network->IsHost()) return;
    const int32_t difficulty = s_source.difficulty != nullptr ? s_source.difficulty() : 0;
    const uint32_t tutorial = s_source.tutorial != nullptr ? s_source.tutorial() : 0;
    network->BroadcastPacket(std::make_unique<SettingsPacket>(difficulty, tutorial));
}

void UpdateControllerStatePacket::Write(uint8_t out[kWireSize]) const {
    out[0] = kWireId;
    net_wire::StoreBE32(out + 1, m_state);
}

std::unique_ptr<UpdateControllerStatePacket> UpdateControllerStatePacket::Read(const uint8_t* bytes, size_t size,
                                                                               std::string* error) {
    if (!net_wire::CheckFrame("UpdateControllerStatePacket", bytes, size, kWireSize, kWireId, error)) return nullptr;
    return std::make_unique<UpdateControllerStatePacket>(net_wire::LoadBE32(bytes + 1));
}

void UpdateControllerStatePacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

SaveGameLevelInfoPacket::SaveGameLevelInfoPacket(uint32_t index, const uint8_t* record, uint8_t publicLobby)
    : m_index(index), m_public(publicLobby) {
    if (record != nullptr) std::memcpy(m_record, record, kRecordSize);
}

void SaveGameLevelInfoPacket::Write(uint8_t out[kWireSize]) const {
    out[0] = kWireId;
    net_wire::StoreLE32(out + 1, m_index);
    std::memcpy(out + 5, m_record, kRecordSize);
    out[5 + kRecordSize] = m_public;
}

std::unique_ptr<SaveGameLevelInfoPacket> SaveGameLevelInfoPacket::Read(const uint8_t* bytes, size_t size,
                                                                       std::string* error) {
    if (!net_wire::CheckFrame("SaveGameLevelInfoPacket", bytes, size, kWireSize, kWireId, error)) return nullptr;
    return std::make_unique<SaveGameLevelInfoPacket>(net_wire::LoadLE32(bytes + 1), bytes + 5, bytes[5 + kRecordSize]);
}

void SaveGameLevelInfoPacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

void OverallScoreObjectivePacket::Write(uint8_t out[kWireSize]) const {
    out[0] = kWireId;
    out[1] = m_mask;
}

std::unique_ptr<OverallScoreObjectivePacket> OverallScoreObjectivePacket::Read(const uint8_t* bytes, size_t size,
                                                                               std::string* error) {
    if (!net_wire::CheckFrame("OverallScoreObjectivePacket", bytes, size, kWireSize, kWireId, error)) return nullptr;
    return std::make_unique<OverallScoreObjectivePacket>(bytes[1]);
}

void OverallScoreObjectivePacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
}

uint8_t OverallScoreObjectivePacket::CurrentMask() {
    uint8_t mask = 0;
    for (int32_t i = 0; i < 3; ++i)
        if (s_complete != nullptr && s_complete(i)) mask = static_cast<uint8_t>(mask | (1u << i));
    return mask;
}
