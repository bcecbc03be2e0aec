// The packets the network manager sends when players come together: the
// session state for a newcomer, the host's settings, the controller state,
// the player-progression records and the overall objectives. Each has a
// fixed wire form (identifier byte first); a received form is checked
// before anything is read from it. Least forms: their receive handlers come
// with the packets' own subsystems, which install them (and the sources of
// the values sent); until then a receipt changes nothing and a missing
// source sends 0. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "net/packets.h"

// 2 bytes: 0 identifier (108); 1 the rejoin flag.
class SessionInfoPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 108;
    static constexpr size_t kWireSize = 2;
    explicit SessionInfoPacket(bool rejoin) : m_rejoin(rejoin ? 1 : 0) {}
    bool Rejoin() const { return m_rejoin != 0; }
    void Write(uint8_t out[kWireSize]) const;
    static std::unique_ptr<SessionInfoPacket> Read(const uint8_t* bytes, size_t size, std::string* error);
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<SessionInfoPacket>(*this); }

    using ReceiveHandler = void (*)(const SessionInfoPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint8_t m_rejoin;
};

// 9 bytes: 0 identifier (98); 1-4 difficulty index; 5-8 tutorial setting
// (both in network byte order).
class SettingsPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 98;
    static constexpr size_t kWireSize = 9;
    SettingsPacket(int32_t difficulty, uint32_t tutorial) : m_difficulty(difficulty), m_tutorial(tutorial) {}
    int32_t Difficulty() const { return m_difficulty; }
    uint32_t Tutorial() const { return m_tutorial; }
    void Write(uint8_t out[kWireSize]) const;
    static std::unique_ptr<SettingsPacket> Read(const uint8_t* bytes, size_t size, std::string* error);
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<SettingsPacket>(*this); }
    // The host broadcasts its settings; nothing on a client.
    static void Send();

    struct Source {
        int32_t (*difficulty)() = nullptr;
        uint32_t (*tutorial)() = nullptr;
    };
    static Source s_source;
    using ReceiveHandler = void (*)(const SettingsPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    int32_t m_difficulty;
    uint32_t m_tutorial;
};

// 5 bytes: 0 identifier (48); 1-4 the controller state word (network byte order).
class UpdateControllerStatePacket : public Packet {
public:
    static constexpr uint8_t kWireId = 48;
    static constexpr size_t kWireSize = 5;
    explicit UpdateControllerStatePacket(uint32_t state) : m_state(state) {}
    uint32_t State() const { return m_state; }
    void Write(uint8_t out[kWireSize]) const;
    static std::unique_ptr<UpdateControllerStatePacket> Read(const uint8_t* bytes, size_t size, std::string* error);
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<UpdateControllerStatePacket>(*this); }

    // This machine's controller state (0 until the setup screens install it).
    using LocalState = uint32_t (*)();
    static LocalState s_localState;
    using ReceiveHandler = void (*)(const UpdateControllerStatePacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint32_t m_state;
};

// 246 bytes: 0 identifier (50); 1-4 the record index (little-endian); 5-244
// one 240-byte level record of the player-progression table; 245 the host's
// public-lobby byte.
class SaveGameLevelInfoPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 50;
    static constexpr size_t kWireSize = 246;
    static constexpr size_t kRecordSize = 240;
    static constexpr int32_t kRecordCount = 40;
    // A null record sends zeros.
    SaveGameLevelInfoPacket(uint32_t index, const uint8_t* record, uint8_t publicLobby);
    uint32_t Index() const { return m_index; }
    const uint8_t* Record() const { return m_record; }
    uint8_t PublicLobby() const { return m_public; }
    void Write(uint8_t out[kWireSize]) const;
    static std::unique_ptr<SaveGameLevelInfoPacket> Read(const uint8_t* bytes, size_t size, std::string* error);
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<SaveGameLevelInfoPacket>(*this); }

    // Level record `index` of player slot 0's progression table; null
    // without one.
    using RecordSource = const uint8_t* (*)(int32_t index);
    static RecordSource s_record;
    using ReceiveHandler = void (*)(const SaveGameLevelInfoPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint32_t m_index;
    uint8_t m_record[kRecordSize] = {};
    uint8_t m_public;
};

// 2 bytes: 0 identifier (109); 1 bits 0-2: the overall score objectives reached.
class OverallScoreObjectivePacket : public Packet {
public:
    static constexpr uint8_t kWireId = 109;
    static constexpr size_t kWireSize = 2;
    explicit OverallScoreObjectivePacket(uint8_t mask) : m_mask(static_cast<uint8_t>(mask & 0x7u)) {}
    uint8_t Mask() const { return m_mask; }
    void Write(uint8_t out[kWireSize]) const;
    static std::unique_ptr<OverallScoreObjectivePacket> Read(const uint8_t* bytes, size_t size, std::string* error);
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<OverallScoreObjectivePacket>(*this); }

    // Whether overall score objective `i` (0-2) is complete.
    using ObjectiveComplete = bool (*)(int32_t i);
    static ObjectiveComplete s_complete;
    // The mask of the objectives complete now.
    static uint8_t CurrentMask();
    using ReceiveHandler = void (*)(const OverallScoreObjectivePacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint8_t m_mask;
};
