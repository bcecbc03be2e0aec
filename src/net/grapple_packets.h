// The grapple's co-op packets: the target a player's grapple tracks, and the
// release of a grappled player's rope.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

// {owner's network id, target's network id (0xffff: none), section index in
// the target's object (-1: none), marker key (-1 without a network id)}.
class GrappleTargetPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 14;
    static constexpr int32_t kSize = 9;   // on the wire: the id byte, then the four values little-endian
    GrappleTargetPacket(uint16_t ownerId, uint16_t targetId, int16_t section, int16_t markerKey);
    // Rebuilt from received bytes (exactly kSize, led by kWireId); null
    // otherwise, with a line.
    static std::unique_ptr<GrappleTargetPacket> FromBytes(const uint8_t* bytes, int32_t size);
    void ToBytes(uint8_t out[kSize]) const;
    uint16_t OwnerId() const;
    uint16_t TargetId() const;
    int16_t Section() const;
    int16_t MarkerKey() const;
    // Hands the packet to the installed handler (the grapple gear's), which
    // checks its sender and ids.
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<GrappleTargetPacket>(*this); }
    using ReceiveHandler = void (*)(const GrappleTargetPacket& packet);
    static ReceiveHandler s_receiveHandler;
    // Packets the handler refused (tests and the network trace read it).
    static int32_t s_ignored;

private:
    uint8_t m_bytes[8];
};

// {grappled player's network id, release value}.
class GrappleReleasePacket : public Packet {
public:
    static constexpr uint8_t kWireId = 16;
    static constexpr int32_t kSize = 5;   // the id byte, then the two values little-endian
    GrappleReleasePacket(uint16_t networkId, int16_t reason);
    static std::unique_ptr<GrappleReleasePacket> FromBytes(const uint8_t* bytes, int32_t size);
    void ToBytes(uint8_t out[kSize]) const;
    uint16_t NetworkId() const;
    int16_t Reason() const;
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<GrappleReleasePacket>(*this); }
    using ReceiveHandler = void (*)(const GrappleReleasePacket& packet);
    static ReceiveHandler s_receiveHandler;
    static int32_t s_ignored;

private:
    uint8_t m_bytes[4];
};
