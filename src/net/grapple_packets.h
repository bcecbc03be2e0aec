// The grapple's co-op packets: the target a player's grapple tracks, and the
// release of a grappled player's rope.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

// {owner's network id, target's network id (0xffff: none), section index in
// the target's object (-1: none), marker key (-1 without a network id)}.
class GrappleTargetPacket : public TPacket<Packet, GrappleTargetData> {
public:
    static constexpr uint8_t kWireId = 14;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "GrappleTargetPacket";
    GrappleTargetPacket() : TPacket(kWireId) {}
    GrappleTargetPacket(uint16_t ownerId, uint16_t targetId, int16_t section, int16_t markerKey);
    // Rebuilt from received bytes (exactly kSize, led by kWireId); null
    // otherwise, with a line.
    static std::unique_ptr<GrappleTargetPacket> FromBytes(const uint8_t* bytes, int32_t size) {
        return PACKET_FromBytes<GrappleTargetPacket>(bytes, size);
    }
    void ToBytes(uint8_t out[kSize]) const { Serialize(out); }
    uint16_t OwnerId() const { return Record().ownerId.Get(); }
    uint16_t TargetId() const { return Record().targetId.Get(); }
    int16_t Section() const { return static_cast<int16_t>(Record().section.Get()); }
    int16_t MarkerKey() const { return static_cast<int16_t>(Record().marker.Get()); }
    // Hands the packet to the installed handler (the grapple gear's), which
    // checks its sender and ids.
    bool Receive(NetworkPlayer* player) override;
    using ReceiveHandler = void (*)(const GrappleTargetPacket& packet);
    static ReceiveHandler s_receiveHandler;
    // Packets the handler refused (tests and the network trace read it).
    static int32_t s_ignored;
};

// {grappled player's network id, release value}.
class GrappleReleasePacket : public TPacket<Packet, GrappleReleaseData> {
public:
    static constexpr uint8_t kWireId = 16;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "GrappleReleasePacket";
    GrappleReleasePacket() : TPacket(kWireId) {}
    GrappleReleasePacket(uint16_t networkId, int16_t reason);
    static std::unique_ptr<GrappleReleasePacket> FromBytes(const uint8_t* bytes, int32_t size) {
        return PACKET_FromBytes<GrappleReleasePacket>(bytes, size);
    }
    void ToBytes(uint8_t out[kSize]) const { Serialize(out); }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    int16_t Reason() const { return static_cast<int16_t>(Record().value.Get()); }
    bool Receive(NetworkPlayer* player) override;
    using ReceiveHandler = void (*)(const GrappleReleasePacket& packet);
    static ReceiveHandler s_receiveHandler;
    static int32_t s_ignored;
};
