// The kinds that keep the two machines' front ends in step: the objective and
// tutorial pop-ups, the mode-start pause, the partner's wait to resume, menu
// screen changes, readiness, costumes and movie skips. Each kind's handling
// reaches the menus and the game flow, which sit above this folder: they
// install it (`s_receiveHandler`); without one a received packet is consumed
// and nothing happens. Main thread only.
#pragma once
#include <cstdint>

#include "net/packets.h"

// {pop-up state (0 = close), host-echo flag}: a client asks the host, which
// echoes it to everyone with the flag set.
class ObjectivePopupPacket : public TPacket<Packet, ObjectivePopupData> {
public:
    static constexpr uint8_t kWireId = 39;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "ObjectivePopupPacket";
    ObjectivePopupPacket() : TPacket(kWireId) {}
    ObjectivePopupPacket(uint8_t state, uint8_t hostEcho) : TPacket(kWireId) {
        Record().state = state;
        Record().hostEcho = hostEcho;
    }
    uint8_t State() const { return Record().state; }
    uint8_t HostEcho() const { return Record().hostEcho; }
    bool Receive(NetworkPlayer* player) override;
    // A client sends the state to the host (nothing on the host or alone).
    static void SendState0();
    static void SendState1();

    using ReceiveHandler = void (*)(const ObjectivePopupPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// {pop-up state (0, 1 or 2), host-echo flag}: as the objective pop-up.
class TutorialPopupPacket : public TPacket<Packet, TutorialPopupData> {
public:
    static constexpr uint8_t kWireId = 40;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "TutorialPopupPacket";
    TutorialPopupPacket() : TPacket(kWireId) {}
    TutorialPopupPacket(uint8_t state, uint8_t hostEcho) : TPacket(kWireId) {
        Record().state = state;
        Record().hostEcho = hostEcho;
    }
    uint8_t State() const { return Record().state; }
    uint8_t HostEcho() const { return Record().hostEcho; }
    bool Receive(NetworkPlayer* player) override;
    static void SendState0();
    static void SendState1();
    static void SendState2();

    using ReceiveHandler = void (*)(const TutorialPopupPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// Asks for the online pause menu. Nothing here sends it.
class ModeStartPausePacket : public TPacket<Packet, ModeStartPauseData> {
public:
    static constexpr uint8_t kWireId = 42;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "ModeStartPausePacket";
    ModeStartPausePacket() : TPacket(kWireId) {}
    bool Receive(NetworkPlayer* player) override;

    using ReceiveHandler = void (*)(const ModeStartPausePacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// {1}: the sender waits to resume.
class WaitingUnpausePacket : public TPacket<Packet, WaitingUnpauseData> {
public:
    static constexpr uint8_t kWireId = 43;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "WaitingUnpausePacket";
    WaitingUnpausePacket() : TPacket(kWireId) { Record().value = 1; }
    bool Receive(NetworkPlayer* player) override;
    // Tells the partner this machine waits to resume.
    static void SendReady();

    using ReceiveHandler = void (*)(const WaitingUnpausePacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// {menu state id (-1 = back), echo flag}.
class ChangeScreenPacket : public TPacket<Packet, ChangeScreenData> {
public:
    static constexpr uint8_t kWireId = 44;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "ChangeScreenPacket";
    static constexpr int32_t kBack = -1;
    ChangeScreenPacket() : TPacket(kWireId) {}
    ChangeScreenPacket(int32_t menuState, bool echo) : TPacket(kWireId) {
        Record().state.Set(static_cast<uint32_t>(menuState));
        Record().echo = echo ? 1 : 0;
    }
    int32_t MenuState() const { return static_cast<int32_t>(Record().state.Get()); }
    bool Echo() const { return Record().echo != 0; }
    bool Receive(NetworkPlayer* player) override;

    using ReceiveHandler = void (*)(const ChangeScreenPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// {ready value}.
class PlayerReadyPacket : public TPacket<Packet, PlayerReadyData> {
public:
    static constexpr uint8_t kWireId = 45;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "PlayerReadyPacket";
    PlayerReadyPacket() : TPacket(kWireId) {}
    explicit PlayerReadyPacket(uint8_t ready) : TPacket(kWireId) { Record().value = ready; }
    uint8_t Ready() const { return Record().value; }
    bool Receive(NetworkPlayer* player) override;
    // Tells the partner this machine's ready value.
    static void Send(uint8_t ready);

    using ReceiveHandler = void (*)(const PlayerReadyPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// {costume index}.
class UpdateCostumeIndexPacket : public TPacket<Packet, UpdateCostumeIndexData> {
public:
    static constexpr uint8_t kWireId = 49;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "UpdateCostumeIndexPacket";
    UpdateCostumeIndexPacket() : TPacket(kWireId) {}
    explicit UpdateCostumeIndexPacket(int32_t index) : TPacket(kWireId) {
        Record().value.Set(static_cast<uint32_t>(index));
    }
    int32_t Index() const { return static_cast<int32_t>(Record().value.Get()); }
    bool Receive(NetworkPlayer* player) override;
    static void Send(int32_t index);

    using ReceiveHandler = void (*)(const UpdateCostumeIndexPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// The local player skipped the movie both machines show.
class MovieSkipPacket : public TPacket<Packet, MovieSkipPacketData> {
public:
    static constexpr uint8_t kWireId = 94;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "MovieSkipPacket";
    MovieSkipPacket() : TPacket(kWireId) {}
    bool Receive(NetworkPlayer* player) override;

    using ReceiveHandler = void (*)(const MovieSkipPacket& packet);
    static ReceiveHandler s_receiveHandler;
};
