// The host tells its co-op partner which level to start, that no save
// buffers follow the start, and when both restart from the last checkpoint
// after a death. A received form is checked before anything is read from it.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/packets.h"

// 133 bytes: 0 identifier (28); 1-128 level name, NUL-terminated (at most 127
// characters); 129-132 the four option bytes, in the order the level start
// takes them (to state ten, immediate neighbours, carry over, grant items).
class LevelLoadPacket : public TPacket<Packet, LevelLoadData> {
public:
    static constexpr uint8_t kWireId = 28;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr size_t kWireSize = kRecordSize;
    static constexpr const char* kName = "LevelLoadPacket";
    static constexpr size_t kNameSize = 128;
    static constexpr size_t kOptionCount = 4;

    LevelLoadPacket() : TPacket(kWireId) {}
    // A name longer than 127 characters is cut there; null reads as empty.
    LevelLoadPacket(const char* name, bool toStateTen, bool requireImmediateAdjacent, bool carryOver, bool grantItems);

    const char* Name() const { return Record().name; }
    bool Option(size_t index) const { return index < kOptionCount && Record().options[index] != 0; }
    bool ToStateTen() const { return Option(0); }
    bool RequireImmediateAdjacent() const { return Option(1); }
    bool CarryOver() const { return Option(2); }
    bool GrantItems() const { return Option(3); }

    void Write(uint8_t out[kWireSize]) const { Serialize(out); }
    // A name that fills its field without a terminator is cut to 127
    // characters; an option byte other than 0 reads as 1.
    int32_t Deserialize(const uint8_t* buffer) override;
    // The packet a received form holds; null, with the reason in `error`, when
    // the size or the identifier is wrong.
    static std::unique_ptr<LevelLoadPacket> Read(const uint8_t* bytes, size_t size, std::string* error) {
        return PACKET_Read<LevelLoadPacket>(bytes, size, error);
    }

    bool Receive(NetworkPlayer* player) override;

    // Installed by the level flows: starts the named level with the options.
    // Until then a receipt changes nothing.
    using ReceiveHandler = void (*)(const LevelLoadPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// 2 bytes: 0 identifier (59); 1 a byte no receiver reads. Its receipt raises
// the network manager's extra-data flag: the partner waiting for the host's
// save buffers goes on without them.
class NotSendingBuffersPacket : public TPacket<Packet, NotSendingBuffersPacketData> {
public:
    static constexpr uint8_t kWireId = 59;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr size_t kWireSize = kRecordSize;
    static constexpr const char* kName = "NotSendingBuffersPacket";
    NotSendingBuffersPacket() : TPacket(kWireId) {}

    void Write(uint8_t out[kWireSize]) const { Serialize(out); }
    static std::unique_ptr<NotSendingBuffersPacket> Read(const uint8_t* bytes, size_t size, std::string* error) {
        return PACKET_Read<NotSendingBuffersPacket>(bytes, size, error);
    }
    bool Receive(NetworkPlayer* player) override;
};

// 2 bytes: 0 identifier (110); 1 a byte no receiver reads. The host sends it
// when it raises its own death-restart request, so that both machines restart
// from the checkpoint together.
class PlayerDeathResetPacket : public TPacket<Packet, PlayerDeathResetData> {
public:
    static constexpr uint8_t kWireId = 110;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr size_t kWireSize = kRecordSize;
    static constexpr const char* kName = "PlayerDeathResetPacket";
    PlayerDeathResetPacket() : TPacket(kWireId) {}

    const PlayerDeathResetData& Data() const { return Record(); }
    void Write(uint8_t out[kWireSize]) const { Serialize(out); }
    static std::unique_ptr<PlayerDeathResetPacket> Read(const uint8_t* bytes, size_t size, std::string* error) {
        return PACKET_Read<PlayerDeathResetPacket>(bytes, size, error);
    }

    // Closes the menus when play stands paused in one of them (clearing both
    // waiting-to-unpause flags); a client then raises the death-restart
    // request. The host raised its own when it sent the packet.
    bool Receive(NetworkPlayer* player) override;
};
