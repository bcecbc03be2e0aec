// Packets the instance script values send to the partner.
#pragma once
#include <cstdint>
#include <memory>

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

// {network id, animation request record (as the animation code keeps it),
// packed byte, object id (-1: none)}: an instance played an animation. The
// object id travels as 16 signed bits.
class AnimationPacket : public TPacket<Packet, AnimationPacketData> {
public:
    static constexpr uint8_t kWireId = 10;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "AnimationPacket";
    AnimationPacket() : TPacket(kWireId) {}
    AnimationPacket(uint16_t networkId, uint32_t request, uint8_t packed, int32_t objectId) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().request.Set(request);
        Record().packed = packed;
        Record().objectId.Set(static_cast<uint16_t>(objectId));
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint32_t Request() const { return Record().request.Get(); }
    uint8_t Packed() const { return Record().packed; }
    int32_t ObjectId() const { return static_cast<int16_t>(Record().objectId.Get()); }
    bool Receive(NetworkPlayer*) override { return true; }
};
