// The combat kinds the host settles or an owner reports: deaths, land mines
// and enemy target changes, each on its catalogue record (the damage,
// health, heal, limbo and revival kinds are in net/packets.h and
// net/value_packets.h). Integers in network byte order. Main thread only.
#pragma once
#include <cstdint>

#include "net/packets.h"

// The damage record's direction byte as an angle: b / 255 of a turn, wrapped
// into -pi..pi.
float NET_DamageDirectionAngle(uint8_t direction);

// A death the host settled (65): the damage response's record.
class DeathPacket : public TPacket<Packet, DamageResponsePacketData> {
public:
    static constexpr uint8_t kWireId = 65;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "DeathPacket";
    DeathPacket() : TPacket(kWireId) {}
    explicit DeathPacket(const DamageResponsePayload& payload) : TPacket(kWireId) { payload.Store(Record()); }
    DamageResponsePayload Payload() const { return DamageResponsePayload::Load(Record()); }
    // The target (its part) runs its health component's network death with
    // the attacker of the attacker id; a missing target consumes the packet.
    bool Receive(NetworkPlayer* player) override;
    // Installed by the combat code.
    using ReceiveHandler = void (*)(const DeathPacket& packet, Instance* target, Instance* attacker);
    static ReceiveHandler s_receiveHandler;
};

// A player's land-mine state (61): {player's network id, three state bytes}.
class LandMinePacket : public TPacket<Packet, LandMineData> {
public:
    static constexpr uint8_t kWireId = 61;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "LandMinePacket";
    LandMinePacket() : TPacket(kWireId) {}
    LandMinePacket(uint16_t networkId, uint8_t first, uint8_t second, uint8_t third) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().state[0] = first;
        Record().state[1] = second;
        Record().state[2] = third;
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint8_t State(int32_t i) const { return i >= 0 && i < 3 ? Record().state[i] : 0; }
    // Only the mirrored player (a player-remote controller) takes the bytes.
    bool Receive(NetworkPlayer* player) override;
    // Installed by the player code.
    using ReceiveHandler = void (*)(Instance* player, const uint8_t state[3]);
    static ReceiveHandler s_receiveHandler;
};

// An enemy's new target (99): {enemy's network id, target's network id
// (0xFFFF: none)}.
class AITargetChangedPacket : public TPacket<Packet, AITargetChangedData> {
public:
    static constexpr uint8_t kWireId = 99;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "AITargetChangedPacket";
    static constexpr uint16_t kNoTarget = 0xFFFF;
    AITargetChangedPacket() : TPacket(kWireId) {}
    AITargetChangedPacket(uint16_t enemyId, uint16_t targetId) : TPacket(kWireId) {
        Record().enemyId.Set(enemyId);
        Record().targetId.Set(targetId);
    }
    uint16_t EnemyId() const { return Record().enemyId.Get(); }
    uint16_t TargetId() const { return Record().targetId.Get(); }
    // Waits while the enemy has no controller here; the target is the
    // instance of the target id's controller (none for 0xFFFF or an id
    // unknown here).
    bool Receive(NetworkPlayer* player) override;
    // Installed by the enemy code: applies the target as a network update.
    using ReceiveHandler = void (*)(Instance* enemy, Instance* target);
    static ReceiveHandler s_receiveHandler;
};
