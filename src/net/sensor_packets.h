// The player sensor's enable packet (92, reliable): {sensor's network id
// (BE16), enable byte}. The machine whose controller is local for the
// sensor's anchor instance sends it when a script switches the sensor; the
// partner applies it through the handler the sensor code installs.
#pragma once
#include <cstdint>

#include "net/packets.h"

class SensorEnablePacket : public TPacket<Packet, SensorEnablePacketData> {
public:
    static constexpr uint8_t kWireId = 92;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "SensorEnablePacket";
    SensorEnablePacket() : TPacket(kWireId) {}
    SensorEnablePacket(uint16_t networkId, bool enable) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().enable = enable ? 1 : 0;
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    bool Enable() const { return Record().enable != 0; }
    // Hands the packet's id and value to the installed handler.
    bool Receive(NetworkPlayer* player) override;
    // Broadcasts {id, enable} to the remote players; false outside a session.
    static bool Send(uint16_t networkId, bool enable);

    using ReceiveHandler = void (*)(uint16_t networkId, bool enable);
    static ReceiveHandler s_receiveHandler;
    // Packets sent since start (tests read it).
    static int32_t s_sent;
};
