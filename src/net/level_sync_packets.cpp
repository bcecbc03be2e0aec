/*
 * Handles the arrival of the three packets that end a level load and converts score payloads to
 * and from their wire record. Each Receive passes control to a static handler installed from
 * elsewhere, and a handler that is still null is simply skipped. A received score is first
 * unpacked into a plain payload, so its handler never touches the record.
 */
#include "net/level_sync_packets.h"

#include <cstring>

#include "net/network_manager.h"

RequestSaveDataPacket::ReceiveHandler RequestSaveDataPacket::s_receiveHandler = nullptr;
ScorePacket::ReceiveHandler ScorePacket::s_receiveHandler = nullptr;
RemoveWaitOnPlayersScreenPacket::ReceiveHandler RemoveWaitOnPlayersScreenPacket::s_receiveHandler = nullptr;

bool RequestSaveDataPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* network = GetNetworkManager();
    // True ends the request, false leaves it waiting for another try. The handler runs only while
    // a game is in progress, because && stops at the first false.
    if (network == nullptr) return true;
    // The scores are only worth sending once this machine's own level is in.
    return network->GameInProgress() && (s_receiveHandler == nullptr || s_receiveHandler());
}

void ScorePacketPayload::Store(ScorePacketData& out) const {
    for (int32_t i = 0; i < 4; ++i) out.position.v[i].Set(position[i]);
    out.networkId.Set(networkId);
    out.value.Set(value);
    out.kind = kind;
    out.multiplier.Set(multiplier);
    // The bits are copied unchanged, and Load must mirror this exactly.
    std::memcpy(out.progress.b, &progress, 4);
    out.reserved = 0;
}

ScorePacketPayload ScorePacketPayload::Load(const ScorePacketData& in) {
    ScorePacketPayload p;
    for (int32_t i = 0; i < 4; ++i) p.position[i] = in.position.v[i].Get();
    p.networkId = in.networkId.Get();
    p.value = in.value.Get();
    p.kind = in.kind;
    p.multiplier = in.multiplier.Get();
    std::memcpy(&p.progress, in.progress.b, 4);
    return p;
}

bool ScorePacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(Payload());
    return true;
}

bool RemoveWaitOnPlayersScreenPacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler();
    return true;
}
