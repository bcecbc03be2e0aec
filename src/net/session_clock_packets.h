// The packets of the session clock and the host's arbitration: the host's
// clock once a second, a client's keep-alive, the ping, and the damage and
// sensor claims the host settles with its responses. Main thread only.
#pragma once
#include <cstdint>

#include "net/packets.h"

// {the host's session clock in milliseconds}: sent by the host once a second;
// a client takes the host clock's offset from it.
class ServerTimePacket : public TPacket<Packet, ServerTimeData> {
public:
    static constexpr uint8_t kWireId = 32;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "ServerTimePacket";
    ServerTimePacket() : TPacket(kWireId) {}
    explicit ServerTimePacket(uint64_t hostTime) : TPacket(kWireId) { Record().hostTime.Set(hostTime); }
    uint64_t HostTime() const { return Record().hostTime.Get(); }
    bool Receive(NetworkPlayer* player) override;
};

// A client's proof of life, once a second; its arrival has refreshed the
// sender's last-heard tick already.
class KeepAlivePacket : public TPacket<Packet, KeepAliveData> {
public:
    static constexpr uint8_t kWireId = 107;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "KeepAlivePacket";
    KeepAlivePacket() : TPacket(kWireId) {}
    bool Receive(NetworkPlayer*) override { return true; }
};

// The ping to a partner nothing else is sent to: 32 bytes nobody reads.
class PingPlayerPacket : public TPacket<Packet, PingPacket> {
public:
    static constexpr uint8_t kWireId = 114;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "PingPlayerPacket";
    PingPlayerPacket() : TPacket(kWireId) {}
    // Refreshes the sender's last-heard tick.
    bool Receive(NetworkPlayer* player) override;
};

// A claim of damage sent to the host, stamped with the host clock; the host
// collects it for arbitration.
class DamageRequestPacket : public TPacket<Packet, DamagePacketData> {
public:
    static constexpr uint8_t kWireId = 63;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "DamageRequestPacket";
    DamageRequestPacket() : TPacket(kWireId) {}
    // The response's fields, the claim's host-clock time and its direction
    // and two further bytes.
    DamageRequestPacket(const DamageResponsePayload& claim, uint32_t hostTime);
    DamageResponsePayload Claim() const;
    uint32_t HostTime() const { return Record().hostTime.Get(); }
    // On the host: becomes a damage event of the arbitration list.
    bool Receive(NetworkPlayer* player) override;
};

// A player entering or leaving a player sensor, claimed to the host: {the
// player's controller id, the sensor's controller id (both little-endian), the
// trigger code, the host-clock time}.
class SensorRequestPacket : public TPacket<Packet, SensorPacketData> {
public:
    static constexpr uint8_t kWireId = 68;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "SensorRequestPacket";
    SensorRequestPacket() : TPacket(kWireId) {}
    SensorRequestPacket(uint16_t playerId, uint16_t sensorId, uint8_t trigger, uint64_t hostTime);
    uint16_t PlayerId() const { return net_wire::LoadLE16(Record().playerId); }
    uint16_t SensorId() const { return net_wire::LoadLE16(Record().sensorId); }
    uint8_t Trigger() const { return Record().trigger; }
    uint64_t HostTime() const { return Record().hostTime.Get(); }
    // On the host: becomes a sensor event of the arbitration list.
    bool Receive(NetworkPlayer* player) override;
};

// The host's settled sensor trigger, applied by every machine: the ids
// big-endian.
class SensorResponsePacket : public TPacket<Packet, SensorPacketData> {
public:
    static constexpr uint8_t kWireId = 69;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "SensorResponsePacket";
    SensorResponsePacket() : TPacket(kWireId) {}
    SensorResponsePacket(uint16_t playerId, uint16_t sensorId, uint8_t trigger);
    uint16_t PlayerId() const { return net_wire::LoadBE16(Record().playerId); }
    uint16_t SensorId() const { return net_wire::LoadBE16(Record().sensorId); }
    uint8_t Trigger() const { return Record().trigger; }
    bool Receive(NetworkPlayer* player) override;

    // Installed by the sensor code: fires the sensors of that id for the player.
    using ReceiveHandler = void (*)(const SensorResponsePacket& packet);
    static ReceiveHandler s_receiveHandler;
};
