/*
 * Builds the packets sent when players come together and passes received ones to installed
 * handlers. Settings and controller state are read through source callbacks at the moment of
 * sending, so a later change needs another send. Settings go out from the host only, while any
 * machine with a manager can broadcast its controller state.
 */
#include "net/session_packets.h"

#include <cstring>

#include "net/network_manager.h"

SessionInfoPacket::ReceiveHandler SessionInfoPacket::s_receiveHandler = nullptr;
SettingsPacket::Source SettingsPacket::s_source;
SettingsPacket::ReceiveHandler SettingsPacket::s_receiveHandler = nullptr;
UpdateControllerStatePacket::LocalState UpdateControllerStatePacket::s_localState = nullptr;
UpdateControllerStatePacket::ReceiveHandler UpdateControllerStatePacket::s_receiveHandler = nullptr;
SaveGameLevelInfoPacket::RecordSource SaveGameLevelInfoPacket::s_record = nullptr;
SaveGameLevelInfoPacket::ReceiveHandler SaveGameLevelInfoPacket::s_receiveHandler = nullptr;
OverallScoreObjectivePacket::ObjectiveComplete OverallScoreObjectivePacket::s_complete = nullptr;
OverallScoreObjectivePacket::ReceiveHandler OverallScoreObjectivePacket::s_receiveHandler = nullptr;

bool SessionInfoPacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}

bool SettingsPacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}

void SettingsPacket::Send() {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr || !network->IsHost()) return;
    // Each getter is checked on its own, so one that is installed is used even when the other is
    // missing.
    const int32_t difficulty = s_source.difficulty != nullptr ? s_source.difficulty() : 0;
    const uint32_t tutorial = s_source.tutorial != nullptr ? s_source.tutorial() : 0;
    network->BroadcastPacket(SettingsPacket(difficulty, tutorial));
}

bool UpdateControllerStatePacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}

void UpdateControllerStatePacket::Send() {
    if (NetworkManagerPC* network = GetNetworkManager()) Resend(*network);
}

// Send comes through here too. The state is read afresh, so a newcomer gets the present value, not
// a copy of the last broadcast.
void UpdateControllerStatePacket::Resend(NetworkManager& network) {
    network.BroadcastPacket(UpdateControllerStatePacket(s_localState != nullptr ? s_localState() : 0));
}

SaveGameLevelInfoPacket::SaveGameLevelInfoPacket(uint32_t index, const uint8_t* record, uint8_t publicLobby)
    : TPacket(kWireId) {
    Record().index.Set(index);
    // A non-null record must have kRecordSize (240) readable bytes. In this class that name means
    // the level record, not the whole packet of 1 + 4 + 240 + 1 = 246 bytes.
    if (record != nullptr) std::memcpy(Record().record, record, kRecordSize);
    Record().publicLobby = publicLobby;
}

bool SaveGameLevelInfoPacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}

bool OverallScoreObjectivePacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}

uint8_t OverallScoreObjectivePacket::CurrentMask() {
    uint8_t mask = 0;
    // Objective i sets bit i: with 0 and 2 complete the mask is 1 | 4 = 5. Without a callback it
    // stays 0.
    for (int32_t i = 0; i < 3; ++i)
        if (s_complete != nullptr && s_complete(i)) mask = static_cast<uint8_t>(mask | (1u << i));
    return mask;
}
