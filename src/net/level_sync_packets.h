// The packets that close a level load in a session: a joining machine asks
// the host for its save data (the host answers with each player's score
// total) and, once its level is open, tells the host to take down its
// waiting-for-players screen. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

// {one byte nobody reads}. The host answers once its own level has loaded;
// until then the request waits in the retry list.
class RequestSaveDataPacket : public TPacket<Packet, RequestSaveDataPacketData> {
public:
    static constexpr uint8_t kWireId = 85;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "RequestSaveDataPacket";
    RequestSaveDataPacket() : TPacket(kWireId) {}
    bool Receive(NetworkPlayer* player) override;

    // Installed by the player code: sends the players' score totals; false
    // when a player has no controller yet (the request then waits).
    using ReceiveHandler = bool (*)();
    static ReceiveHandler s_receiveHandler;
};

// A player's score change: {position x, y, z, w; the player's network id;
// value; kind; multiplier; the sender's multiplier progress; a reserved
// byte}. The progress float travels as its raw bytes.
struct ScorePacketPayload {
    float position[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint16_t networkId = 0;
    uint32_t value = 0;
    uint8_t kind = 0;
    uint32_t multiplier = 0;
    float progress = 0.0f;

    static constexpr uint8_t kKindEnemyKill = 0;
    static constexpr uint8_t kKindReward = 1;
    static constexpr uint8_t kKindTotal = 2;
    void Store(ScorePacketData& out) const;
    static ScorePacketPayload Load(const ScorePacketData& in);
};

class ScorePacket : public TPacket<Packet, ScorePacketData> {
public:
    static constexpr uint8_t kWireId = 82;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "ScorePacket";
    ScorePacket() : TPacket(kWireId) {}
    explicit ScorePacket(const ScorePacketPayload& payload) : TPacket(kWireId) { payload.Store(Record()); }
    ScorePacketPayload Payload() const { return ScorePacketPayload::Load(Record()); }
    bool Receive(NetworkPlayer* player) override;

    // Installed by the player code: applies the change to the player the
    // network id names.
    using ReceiveHandler = void (*)(const ScorePacketPayload& payload);
    static ReceiveHandler s_receiveHandler;
};

// {one byte nobody reads}: the joining machine has opened its level.
class RemoveWaitOnPlayersScreenPacket : public TPacket<Packet, RemoveWaitOnPlayersScreenPacketData> {
public:
    static constexpr uint8_t kWireId = 96;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "RemoveWaitOnPlayersScreenPacket";
    RemoveWaitOnPlayersScreenPacket() : TPacket(kWireId) {}
    bool Receive(NetworkPlayer* player) override;

    // Installed by the menus: the current online menu screen hears that the
    // wait for the players is over. Until then the receipt changes nothing.
    using ReceiveHandler = void (*)();
    static ReceiveHandler s_receiveHandler;
};
