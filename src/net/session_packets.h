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

class NetworkManager;

// 2 bytes: 0 identifier (108); 1 the rejoin flag.
class SessionInfoPacket : public TPacket<Packet, SessionInfoData> {
public:
    static constexpr uint8_t kWireId = 108;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr size_t kWireSize = kRecordSize;
    static constexpr const char* kName = "SessionInfoPacket";
    SessionInfoPacket() : TPacket(kWireId) {}
    explicit SessionInfoPacket(bool rejoin) : TPacket(kWireId) { Record().value = rejoin ? 1 : 0; }
    bool Rejoin() const { return Record().value != 0; }
    void Write(uint8_t out[kWireSize]) const { Serialize(out); }
    static std::unique_ptr<SessionInfoPacket> Read(const uint8_t* bytes, size_t size, std::string* error) {
        return PACKET_Read<SessionInfoPacket>(bytes, size, error);
    }
    bool Receive(NetworkPlayer* player) override;

    using ReceiveHandler = void (*)(const SessionInfoPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// 9 bytes: 0 identifier (98); 1-4 difficulty index; 5-8 tutorial setting
// (both in network byte order).
class SettingsPacket : public TPacket<Packet, SettingsData> {
public:
    static constexpr uint8_t kWireId = 98;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr size_t kWireSize = kRecordSize;
    static constexpr const char* kName = "SettingsPacket";
    SettingsPacket() : TPacket(kWireId) {}
    SettingsPacket(int32_t difficulty, uint32_t tutorial) : TPacket(kWireId) {
        Record().difficulty.Set(static_cast<uint32_t>(difficulty));
        Record().tutorial.Set(tutorial);
    }
    int32_t Difficulty() const { return static_cast<int32_t>(Record().difficulty.Get()); }
    uint32_t Tutorial() const { return Record().tutorial.Get(); }
    void Write(uint8_t out[kWireSize]) const { Serialize(out); }
    static std::unique_ptr<SettingsPacket> Read(const uint8_t* bytes, size_t size, std::string* error) {
        return PACKET_Read<SettingsPacket>(bytes, size, error);
    }
    bool Receive(NetworkPlayer* player) override;
    // The host broadcasts its settings; nothing on a client.
    static void Send();

    struct Source {
        int32_t (*difficulty)() = nullptr;
        uint32_t (*tutorial)() = nullptr;
    };
    static Source s_source;
    using ReceiveHandler = void (*)(const SettingsPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// 5 bytes: 0 identifier (48); 1-4 the controller state word.
class UpdateControllerStatePacket : public TPacket<Packet, UpdateControllerStateData> {
public:
    static constexpr uint8_t kWireId = 48;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr size_t kWireSize = kRecordSize;
    static constexpr const char* kName = "UpdateControllerStatePacket";
    UpdateControllerStatePacket() : TPacket(kWireId) {}
    explicit UpdateControllerStatePacket(uint32_t state) : TPacket(kWireId) { Record().value.Set(state); }
    uint32_t State() const { return Record().value.Get(); }
    void Write(uint8_t out[kWireSize]) const { Serialize(out); }
    static std::unique_ptr<UpdateControllerStatePacket> Read(const uint8_t* bytes, size_t size, std::string* error) {
        return PACKET_Read<UpdateControllerStatePacket>(bytes, size, error);
    }
    bool Receive(NetworkPlayer* player) override;

    // Broadcasts this machine's controller state (the set-up screens'
    // changes; nothing without a network manager); Resend broadcasts it again
    // through `network` for a player who just arrived.
    static void Send();
    static void Resend(NetworkManager& network);

    // This machine's controller state (0 until the setup screens install it).
    using LocalState = uint32_t (*)();
    static LocalState s_localState;
    using ReceiveHandler = void (*)(const UpdateControllerStatePacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// 246 bytes: 0 identifier (50); 1-4 the record index; 5-244 one 240-byte
// level record of the player-progression table; 245 the host's public-lobby
// byte.
class SaveGameLevelInfoPacket : public TPacket<Packet, SaveGameLevelInfoData> {
public:
    static constexpr uint8_t kWireId = 50;
    static constexpr int32_t kSize = static_cast<int32_t>(sizeof(SaveGameLevelInfoData));
    static constexpr size_t kWireSize = sizeof(SaveGameLevelInfoData);
    static constexpr const char* kName = "SaveGameLevelInfoPacket";
    // The level record's size (the packet's record is the whole wire form).
    static constexpr size_t kRecordSize = sizeof(SaveGameLevelInfoData::record);
    static constexpr int32_t kRecordCount = 40;
    SaveGameLevelInfoPacket() : TPacket(kWireId) {}
    // A null record sends zeros.
    SaveGameLevelInfoPacket(uint32_t index, const uint8_t* record, uint8_t publicLobby);
    uint32_t Index() const { return Record().index.Get(); }
    const uint8_t* LevelRecord() const { return Record().record; }
    uint8_t PublicLobby() const { return Record().publicLobby; }
    void Write(uint8_t out[kWireSize]) const { Serialize(out); }
    static std::unique_ptr<SaveGameLevelInfoPacket> Read(const uint8_t* bytes, size_t size, std::string* error) {
        return PACKET_Read<SaveGameLevelInfoPacket>(bytes, size, error);
    }
    bool Receive(NetworkPlayer* player) override;

    // Level record `index` of player slot 0's progression table; null
    // without one.
    using RecordSource = const uint8_t* (*)(int32_t index);
    static RecordSource s_record;
    using ReceiveHandler = void (*)(const SaveGameLevelInfoPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// 2 bytes: 0 identifier (109); 1 bits 0-2: the overall score objectives reached.
class OverallScoreObjectivePacket : public TPacket<Packet, OverallScoreObjectiveData> {
public:
    static constexpr uint8_t kWireId = 109;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr size_t kWireSize = kRecordSize;
    static constexpr const char* kName = "OverallScoreObjectivePacket";
    OverallScoreObjectivePacket() : TPacket(kWireId) {}
    explicit OverallScoreObjectivePacket(uint8_t mask) : TPacket(kWireId) {
        Record().value = static_cast<uint8_t>(mask & 0x7u);
    }
    uint8_t Mask() const { return static_cast<uint8_t>(Record().value & 0x7u); }
    void Write(uint8_t out[kWireSize]) const { Serialize(out); }
    static std::unique_ptr<OverallScoreObjectivePacket> Read(const uint8_t* bytes, size_t size, std::string* error) {
        return PACKET_Read<OverallScoreObjectivePacket>(bytes, size, error);
    }
    bool Receive(NetworkPlayer* player) override;

    // Whether overall score objective `i` (0-2) is complete.
    using ObjectiveComplete = bool (*)(int32_t i);
    static ObjectiveComplete s_complete;
    // The mask of the objectives complete now.
    static uint8_t CurrentMask();
    using ReceiveHandler = void (*)(const OverallScoreObjectivePacket& packet);
    static ReceiveHandler s_receiveHandler;
};
