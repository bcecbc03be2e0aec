// Packets the instance script values send to the partner.
#pragma once
#include <cstdint>
#include <memory>

#include "net/animation_packet.h"
#include "net/packets.h"

// {network id, amount}: the host healed an instance.
class HealPacket : public TPacket<Packet, HealPacketData> {
public:
    static constexpr uint8_t kWireId = 70;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "HealPacket";
    HealPacket() : TPacket(kWireId) {}
    HealPacket(uint16_t networkId, int32_t amount) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().amount.Set(static_cast<uint32_t>(amount));
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    int32_t Amount() const { return static_cast<int32_t>(Record().amount.Get()); }
    bool Receive(NetworkPlayer*) override { return true; }
};

// AnimationPacket: net/animation_packet.h.
