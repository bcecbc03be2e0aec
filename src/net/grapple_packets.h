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
    GrappleTargetPacket(uint16_t ownerId, uint16_t targetId, int16_t section, int16_t markerKey);
    uint16_t OwnerId() const;
    uint16_t TargetId() const;
    int16_t Section() const;
    int16_t MarkerKey() const;
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<GrappleTargetPacket>(*this); }

private:
    uint8_t m_bytes[8];
};

// {grappled player's network id, release value}.
class GrappleReleasePacket : public Packet {
public:
    static constexpr uint8_t kWireId = 16;
    GrappleReleasePacket(uint16_t networkId, int16_t reason);
    uint16_t NetworkId() const;
    int16_t Reason() const;
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<GrappleReleasePacket>(*this); }

private:
    uint8_t m_bytes[4];
};
