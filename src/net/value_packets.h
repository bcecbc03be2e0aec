// Packets the instance script values send to the partner. Payloads are fixed
// byte records in network byte order.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

// {16-bit network identifier, 32-bit amount}: the host healed an instance.
class HealPacket : public Packet {
public:
    HealPacket(uint16_t networkId, int32_t amount);
    uint16_t NetworkId() const;
    int32_t Amount() const;
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<HealPacket>(*this); }

private:
    uint8_t m_bytes[6];
};

// {16-bit network identifier, 32-bit animation request value, packed byte,
// 32-bit object identifier (-1: none)}: an instance played an animation.
class AnimationPacket : public Packet {
public:
    AnimationPacket(uint16_t networkId, uint32_t request, uint8_t packed, int32_t objectId);
    uint16_t NetworkId() const;
    uint32_t Request() const;
    uint8_t Packed() const { return m_bytes[6]; }
    int32_t ObjectId() const;
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<AnimationPacket>(*this); }

private:
    uint8_t m_bytes[11];
};
