// The jump packets a player's machine sends its partner while a jump flies.
#pragma once
#include <cstdint>
#include <memory>

#include "core/math/vector.h"
#include "net/packets.h"

struct Instance;
class Player;

// The mid-jump velocity of a player: {velocity x, y, z in world axes, 16-bit
// network id of the player's controller}, in network byte order. Sent once a
// jump, when the jump's steering lets go of its vertical boost.
class JumpPacketMid : public Packet {
public:
    static constexpr uint8_t kWireId = 102;
    static constexpr int32_t kSize = 14;
    JumpPacketMid(const qel::Vector3& velocity, uint16_t networkId);
    // When the instance's local controller sends transitions (flag 0x20) and
    // has not sent this jump yet: its stored velocity turned into world axes
    // goes to every remote player and the controller is marked sent (the
    // landing start clears the mark). False when nothing was sent.
    static bool Send(Player* player, Instance* instance);
    qel::Vector3 Velocity() const;
    uint16_t NetworkId() const;
    const uint8_t* Bytes() const { return m_bytes; }
    // Rebuilt from received bytes (exactly kSize); null otherwise.
    static std::unique_ptr<JumpPacketMid> FromBytes(const uint8_t* bytes, int32_t size);
    // The replica the packet is for, when the packet can be applied: its
    // velocity is finite and its id names an instance this machine knows.
    // Null otherwise: the packet is ignored.
    Instance* AcceptedInstance() const;
    // Hands an accepted packet to the handler; others are dropped.
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<JumpPacketMid>(*this); }

    // Installed by the player code: gives the replica the jump's velocity.
    using ReceiveHandler = void (*)(Instance* instance, const qel::Vector3& velocity);
    static ReceiveHandler s_receiveHandler;
    // Packets received and dropped (tests and the network trace read it).
    static int32_t s_ignored;

private:
    JumpPacketMid() = default;
    uint8_t m_bytes[kSize] = {};
};
