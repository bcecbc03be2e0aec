#include "net/level_sync_packets.h"

#include <cstring>

#include "net/network_manager.h"
#include "net/wire_bytes.h"

namespace {

using net_wire::LoadBE16;
using net_wire::LoadBE32;
using net_wire::StoreBE16;
using net_wire::StoreBE32;
using net_wire::LoadFloatBE;
using net_wire::StoreFloatBE;

}  // namespace

RequestSaveDataPacket::ReceiveHandler RequestSaveDataPacket::s_receiveHandler = nullptr;
ScorePacket::ReceiveHandler ScorePacket::s_receiveHandler = nullptr;
RemoveWaitOnPlayersScreenPacket::ReceiveHandler RemoveWaitOnPlayersScreenPacket::s_receiveHandler = nullptr;

void RequestSaveDataPacket::Receive() {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return;
    // The scores are only worth sending once this machine's own level is in.
    const bool answered = network->GameInProgress() && (s_receiveHandler == nullptr || s_receiveHandler());
    if (!answered) network->RetryLater(Clone());
}

void ScorePacketPayload::Store(uint8_t out[kSize]) const {
    for (int32_t i = 0; i < 4; ++i) StoreFloatBE(out + 4 * i, position[i]);
    StoreBE16(out + 16, networkId);
    StoreBE32(out + 18, value);
    out[22] = kind;
    StoreBE32(out + 23, multiplier);
    std::memcpy(out + 27, &progress, 4);
    out[31] = 0;
}

ScorePacketPayload ScorePacketPayload::Load(const uint8_t in[kSize]) {
    ScorePacketPayload p;
    for (int32_t i = 0; i < 4; ++i) p.position[i] = LoadFloatBE(in + 4 * i);
    p.networkId = LoadBE16(in + 16);
    p.value = LoadBE32(in + 18);
    p.kind = in[22];
    p.multiplier = LoadBE32(in + 23);
    std::memcpy(&p.progress, in + 27, 4);
    return p;
}

void ScorePacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler(Payload());
}

void RemoveWaitOnPlayersScreenPacket::Receive() {
    if (s_receiveHandler != nullptr) s_receiveHandler();
}
