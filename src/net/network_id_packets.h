// The blocks of network ids a joining machine takes from the host: it asks for
// a number of ids and the host answers with the bounds of a block of its own
// counter, so both machines never give the same id. Fields in network byte
// order. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

// {number of ids asked for}.
class NetworkIDRequestPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 33;
    explicit NetworkIDRequestPacket(uint16_t count);
    uint16_t Count() const;
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<NetworkIDRequestPacket>(*this); }

private:
    uint8_t m_bytes[2];
};

// {first id of the block, last id of the block}.
class NetworkIDAllocationPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 34;
    NetworkIDAllocationPacket(uint16_t first, uint16_t last);
    uint16_t First() const;
    uint16_t Last() const;
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<NetworkIDAllocationPacket>(*this); }

private:
    uint8_t m_bytes[4];
};
