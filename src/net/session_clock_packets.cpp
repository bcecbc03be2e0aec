/*
 * Applies received clock, ping and claim packets. Damage and sensor claims become arbitration
 * events built from the packet, and only the host queues them; a client consumes the claim and
 * does nothing. Settled sensor triggers go through the installed handler instead.
 */
#include "net/session_clock_packets.h"

#include <memory>

#include "net/arbitration.h"
#include "net/network_manager.h"
#include "net/network_player.h"

bool ServerTimePacket::Receive(NetworkPlayer* player) {
    if (NetworkManagerPC* net = GetNetworkManager()) net->ReceiveServerTime(HostTime(), player);
    return true;
}

bool PingPlayerPacket::Receive(NetworkPlayer* player) {
    // The cast gives null for a null player or another player class; such a ping is ignored, as is
    // one from the local player.
    if (auto* pc = dynamic_cast<NetworkPlayerPC*>(player); pc != nullptr && !pc->IsLocal()) pc->Heard();
    return true;
}

DamageRequestPacket::DamageRequestPacket(const DamageResponsePayload& claim, uint32_t hostTime) : TPacket(kWireId) {
    DamageResponsePacketData fields{};
    claim.Store(fields);
    Record().damage = fields.damage;
    // The damage block copied above includes the id, so the request's own id has to be written
    // after the copy.
    Record().damage.id = kWireId;
    Record().hostTime.Set(hostTime);
    Record().direction = fields.direction;
    Record().extra[0] = fields.extra[0];
    Record().extra[1] = fields.extra[1];
}

// Reverses the constructor's copying so that the payload's own Load does the decoding. The host
// time isn't part of the result; HostTime reads it.
DamageResponsePayload DamageRequestPacket::Claim() const {
    DamageResponsePacketData fields{};
    fields.damage = Record().damage;
    fields.direction = Record().direction;
    fields.extra[0] = Record().extra[0];
    fields.extra[1] = Record().extra[1];
    return DamageResponsePayload::Load(fields);
}

bool DamageRequestPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net != nullptr && net->IsHost()) net->AddArbitrationEvent(std::make_unique<qel::ArbitrationEventDamage>(*this));
    return true;
}

SensorRequestPacket::SensorRequestPacket(uint16_t playerId, uint16_t sensorId, uint8_t trigger, uint64_t hostTime)
    : TPacket(kWireId) {
    // The byte order must match the getters: id 0x0102 goes out as bytes 02 01 here, but as 01 02
    // in the response.
    net_wire::StoreLE16(Record().playerId, playerId);
    net_wire::StoreLE16(Record().sensorId, sensorId);
    Record().trigger = trigger;
    Record().hostTime.Set(hostTime);
}

bool SensorRequestPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* net = GetNetworkManager();
    if (net != nullptr && net->IsHost()) net->AddArbitrationEvent(std::make_unique<qel::ArbitrationEventSensor>(*this));
    return true;
}

SensorResponsePacket::ReceiveHandler SensorResponsePacket::s_receiveHandler = nullptr;

SensorResponsePacket::SensorResponsePacket(uint16_t playerId, uint16_t sensorId, uint8_t trigger) : TPacket(kWireId) {
    net_wire::StoreBE16(Record().playerId, playerId);
    net_wire::StoreBE16(Record().sensorId, sensorId);
    Record().trigger = trigger;
}

bool SensorResponsePacket::Receive(NetworkPlayer*) {
    if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    return true;
}
