// The blocks of network ids a joining machine takes from the host: it asks for
// a number of ids and the host answers with the bounds of a block of its own
// counter, so both machines never give the same id. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

// {number of ids asked for}.
class NetworkIDRequestPacket : public TPacket<Packet, NetworkIDRequestData> {
public:
    static constexpr uint8_t kWireId = 33;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "NetworkIDRequestPacket";
    NetworkIDRequestPacket() : TPacket(kWireId) {}
    explicit NetworkIDRequestPacket(uint16_t count) : TPacket(kWireId) { Record().count.Set(count); }
    uint16_t Count() const { return Record().count.Get(); }
    bool Receive(NetworkPlayer* player) override;
};

// {first id of the block, last id of the block}.
class NetworkIDAllocationPacket : public TPacket<Packet, NetworkIDAllocationData> {
public:
    static constexpr uint8_t kWireId = 34;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "NetworkIDAllocationPacket";
    NetworkIDAllocationPacket() : TPacket(kWireId) {}
    NetworkIDAllocationPacket(uint16_t first, uint16_t last) : TPacket(kWireId) {
        Record().first.Set(first);
        Record().last.Set(last);
    }
    uint16_t First() const { return Record().first.Get(); }
    uint16_t Last() const { return Record().last.Get(); }
    bool Receive(NetworkPlayer* player) override;
};
