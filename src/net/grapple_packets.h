// The grapple's co-op packets: the target a player's grapple tracks, where
// its hook attached, the release of a grappled player's rope, and the
// grapple's own messages.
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

// {player's network id, attached-to controller's network id, section index
// (255: that controller's own instance), attach point A, rope point B}: the
// player's hook attached.
class GrappleAttachPacket : public TPacket<Packet, GrappleAttachData> {
public:
    static constexpr uint8_t kWireId = 15;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "GrappleAttachPacket";
    GrappleAttachPacket() : TPacket(kWireId) {}
    GrappleAttachPacket(uint16_t playerId, uint16_t targetId, uint8_t section, const float pointA[3],
                        const float pointB[3]);
    static std::unique_ptr<GrappleAttachPacket> FromBytes(const uint8_t* bytes, int32_t size) {
        return PACKET_FromBytes<GrappleAttachPacket>(bytes, size);
    }
    uint16_t PlayerId() const { return Record().playerId.Get(); }
    uint16_t TargetId() const { return Record().targetId.Get(); }
    uint8_t Section() const { return Record().section; }
    float PointA(int32_t axis) const { return axis >= 0 && axis < 3 ? Record().pointA.v[axis].Get() : 0.0f; }
    float PointB(int32_t axis) const { return axis >= 0 && axis < 3 ? Record().pointB.v[axis].Get() : 0.0f; }
    bool Receive(NetworkPlayer* player) override;
    using ReceiveHandler = void (*)(const GrappleAttachPacket& packet);
    static ReceiveHandler s_receiveHandler;
    static int32_t s_ignored;
};

// {player's network id, grapple message code, message value}: a message the
// grapple of a player this machine drives handled, for the partner's copy to
// handle too.
class GrappleMessagePacket : public TPacket<Packet, GrappleMessageData> {
public:
    static constexpr uint8_t kWireId = 17;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "GrappleMessagePacket";
    GrappleMessagePacket() : TPacket(kWireId) {}
    GrappleMessagePacket(uint16_t networkId, uint32_t code, int16_t value);
    static std::unique_ptr<GrappleMessagePacket> FromBytes(const uint8_t* bytes, int32_t size) {
        return PACKET_FromBytes<GrappleMessagePacket>(bytes, size);
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint32_t Code() const { return Record().code.Get(); }
    int16_t Value() const { return static_cast<int16_t>(Record().value.Get()); }
    bool Receive(NetworkPlayer* player) override;
    using ReceiveHandler = void (*)(const GrappleMessagePacket& packet);
    static ReceiveHandler s_receiveHandler;
    static int32_t s_ignored;
};
