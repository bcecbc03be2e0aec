// The catalogue's kinds whose receive handlers come with their families'
// subsystems (creation, combat, inventory, objects, voice): each is
// its record on its base, read and sized like every kind. A received
// reliable one is consumed; a received unreliable one only advances its
// controller's sequence bookkeeping. Main thread only.
#pragma once
#include <cstdint>
#include <type_traits>

#include "net/combat_packets.h"
#include "net/cinematic_skip_packet.h"
#include "net/controller_announce_packets.h"
#include "net/creation_packets.h"
#include "net/gear_packets.h"
#include "net/grapple_packets.h"
#include "net/jump_packets.h"
#include "net/object_packets.h"
#include "net/packets.h"
#include "net/position_packets.h"
#include "net/screen_packets.h"
#include "net/sensor_packets.h"

// A kind of `Base` with record `Data` and identifier `WireId`.
template <uint8_t WireId, class Base, class Data>
class TLeastKind : public TPacket<Base, Data> {
public:
    static constexpr uint8_t kWireId = WireId;
    static constexpr int32_t kSize = TPacket<Base, Data>::kRecordSize;
    TLeastKind() : TPacket<Base, Data>(WireId) {}
    bool Receive(NetworkPlayer*) override {
        if constexpr (std::is_base_of_v<BasicUnreliablePacket, Base>) {
            if (this->IsNewer()) this->StoreSequence();
        }
        return true;
    }
};

// ---- positions and aiming ------------------------------------------------------------
// Kinds 2-8: net/position_packets.h.

// A player's aim input (unreliable): {header, aim x, aim y (fraction bytes)}.
// Its stream is the player controller's aiming pair, not the position pair.
class AimingPacket : public TPacket<BasicUnreliablePacket, AimingData> {
public:
    static constexpr uint8_t kWireId = 62;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "AimingPacket";
    AimingPacket() : TPacket(kWireId) {}
    AimingPacket(uint16_t networkId, int8_t aimX, int8_t aimY) : TPacket(kWireId) {
        SetHeader(networkId, 0);
        Record().aimX = aimX;
        Record().aimY = aimY;
    }
    void BeforeSend() override;
    bool IsNewer() const override;
    void StoreSequence() override;
    // The mirrored player's aim queries return the decoded bytes.
    void Apply(NetworkPlayer* player) override;
};

// ---- movement targets and the grapple: net/jump_packets.h, net/grapple_packets.h -------

// ---- creation and removal: net/creation_packets.h ------------------------------------

// ---- levels and the session ----------------------------------------------------------
// A level ended (29): {the level play time in milliseconds (LE64)}. The
// first one notes the end (a host that reached its own end answers with its
// play time); once the level counts as complete the level-end step runs,
// until then the packet waits.
class LevelEndPacket : public TPacket<Packet, LevelEndData> {
public:
    static constexpr uint8_t kWireId = 29;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "LevelEndPacket";
    LevelEndPacket() : TPacket(kWireId) {}
    explicit LevelEndPacket(uint64_t playTimeMs) : TPacket(kWireId) { Record().playTime.Set(playTimeMs); }
    uint64_t PlayTimeMs() const { return Record().playTime.Get(); }
    bool Receive(NetworkPlayer* player) override;
    // Installed by the level flows: whether the level counts as complete (the
    // level-complete flag, or the level-info entry's completion byte, or no
    // entry), and the level-end step (results screen, pause request
    // cleared). None: complete, nothing.
    static bool (*s_levelComplete)();
    static void (*s_levelEndStep)();
};
// A level-stream signal the partner's instance fired (35): {network id (BE),
// signal id (BE)}. The instance takes the signal of its unit's level; an
// unknown id drops the packet, a signal its unit does not hold (yet) waits.
class StreamLevelSignalPacket : public TPacket<Packet, StreamLevelSignalPacketData> {
public:
    static constexpr uint8_t kWireId = 35;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "StreamLevelSignalPacket";
    StreamLevelSignalPacket() : TPacket(kWireId) {}
    StreamLevelSignalPacket(uint16_t networkId, int32_t signalId) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().signalId.Set(static_cast<uint32_t>(signalId));
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    int32_t SignalId() const { return static_cast<int32_t>(Record().signalId.Get()); }
    bool Receive(NetworkPlayer* player) override;
};
// The front end's level choice (47): {selected level (LE, its low 16 bits
// used), selection byte, selection value (LE)}. Kept by the network manager;
// the online menu hears of the partner's.
class LevelSelectionPacket : public TPacket<Packet, LevelSelectionData> {
public:
    static constexpr uint8_t kWireId = 47;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "LevelSelectionPacket";
    LevelSelectionPacket() : TPacket(kWireId) {}
    LevelSelectionPacket(int32_t level, uint8_t selection, int32_t value) : TPacket(kWireId) {
        Record().level.Set(static_cast<uint32_t>(level));
        Record().selection = selection;
        Record().value.Set(static_cast<uint32_t>(value));
    }
    int32_t Level() const { return static_cast<int32_t>(Record().level.Get()); }
    uint8_t Selection() const { return Record().selection; }
    int32_t Value() const { return static_cast<int32_t>(Record().value.Get()); }
    // Stores the choice; the host tells the partner.
    static void Send(int32_t level, uint8_t selection, int32_t value);
    bool Receive(NetworkPlayer* player) override;
};

// ---- save-buffer transfer: net/packets.h ---------------------------------------------

// ---- combat, health and sensors: net/combat_packets.h ----------------------------------

// ---- spears and inventory --------------------------------------------------------------
// Kinds 72-75, 89 and 91: net/gear_packets.h.

// ---- objects, cinematics and voice -----------------------------------------------------
// ObjectEngagePacket (77) and ObjectDetachPacket (79): net/object_packets.h.
// CinematicSkipPacket (83): net/cinematic_skip_packet.h.

// A frame of compressed voice (unreliable, without the unreliable header):
// {the voice bytes, of which the first count are used; count}.
class VoiceChatPacket : public TPacket<Packet, VoiceChatData> {
public:
    static constexpr uint8_t kWireId = 113;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "VoiceChatPacket";
    VoiceChatPacket() : TPacket(kWireId) {}
    bool IsReliable() const override { return false; }
    // The frame goes to the voice playback (net/voice_chat.h); always handled.
    bool Receive(NetworkPlayer*) override;
};

// ---- screens, pauses and player set-up: net/screen_packets.h ---------------------------
