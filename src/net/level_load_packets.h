// The host tells its co-op partner which level to start, that no save
// buffers follow the start, and when both restart from the last checkpoint
// after a death. Each packet has a fixed wire form (identifier byte first); a
// received form is checked before anything is read from it. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/packets.h"

// 133 bytes: 0 identifier (28); 1-128 level name, NUL-terminated (at most 127
// characters); 129-132 the four option bytes, in the order the level start
// takes them (to state ten, immediate neighbours, carry over, grant items).
class LevelLoadPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 28;
    static constexpr size_t kWireSize = 133;
    static constexpr size_t kNameSize = 128;
    static constexpr size_t kOptionCount = 4;

    // A name longer than 127 characters is cut there; null reads as empty.
    LevelLoadPacket(const char* name, bool toStateTen, bool requireImmediateAdjacent, bool carryOver, bool grantItems);

    const char* Name() const { return m_name; }
    bool Option(size_t index) const { return index < kOptionCount && m_options[index] != 0; }
    bool ToStateTen() const { return Option(0); }
    bool RequireImmediateAdjacent() const { return Option(1); }
    bool CarryOver() const { return Option(2); }
    bool GrantItems() const { return Option(3); }

    void Write(uint8_t out[kWireSize]) const;
    // The packet a received form holds; null, with the reason in `error`, when
    // the size or the identifier is wrong. A name that fills its field without
    // a terminator is cut to 127 characters.
    static std::unique_ptr<LevelLoadPacket> Read(const uint8_t* bytes, size_t size, std::string* error);

    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<LevelLoadPacket>(*this); }

    // Installed by the level flows: starts the named level with the options.
    // Until then a receipt changes nothing.
    using ReceiveHandler = void (*)(const LevelLoadPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    char m_name[kNameSize] = {};
    uint8_t m_options[kOptionCount] = {};
};

// 2 bytes: 0 identifier (59); 1 a byte no receiver reads. Its receipt raises
// the network manager's extra-data flag: the partner waiting for the host's
// save buffers goes on without them.
class NotSendingBuffersPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 59;
    static constexpr size_t kWireSize = 2;

    void Write(uint8_t out[kWireSize]) const;
    static std::unique_ptr<NotSendingBuffersPacket> Read(const uint8_t* bytes, size_t size, std::string* error);

    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<NotSendingBuffersPacket>(*this); }
};

// The death reset's payload: one byte no receiver reads.
struct PlayerDeathResetData {
    uint8_t unused = 0;
};

// 2 bytes: 0 identifier (110); 1 the unused byte. The host sends it when it
// raises its own death-restart request, so that both machines restart from
// the checkpoint together.
class PlayerDeathResetPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 110;
    static constexpr size_t kWireSize = 2;

    const PlayerDeathResetData& Data() const { return m_data; }
    void Write(uint8_t out[kWireSize]) const;
    static std::unique_ptr<PlayerDeathResetPacket> Read(const uint8_t* bytes, size_t size, std::string* error);

    // Closes the menus when play stands paused in one of them (clearing both
    // waiting-to-unpause flags); a client then raises the death-restart
    // request. The host raised its own when it sent the packet.
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<PlayerDeathResetPacket>(*this); }

private:
    PlayerDeathResetData m_data;
};
