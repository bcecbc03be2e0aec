// The jump packets a player's machine sends its partner while a jump flies.
#pragma once
#include <cstdint>
#include <memory>

#include "core/math/vector.h"
#include "net/packets.h"

struct Instance;
class Player;

// The mid-jump velocity of a player: {velocity x, y, z in world axes, network
// id of the player's controller}. Sent once a jump, when the jump's steering
// lets go of its vertical boost.
class JumpPacketMid : public TPacket<Packet, JumpDataMid> {
public:
    static constexpr uint8_t kWireId = 102;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "JumpPacketMid";
    JumpPacketMid() : TPacket(kWireId) {}
    JumpPacketMid(const qel::Vector3& velocity, uint16_t networkId);
    // When the instance's local controller sends transitions (flag 0x20) and
    // has not sent this jump yet: its stored velocity turned into world axes
    // goes to every remote player and the controller is marked sent (the
    // landing start clears the mark). False when nothing was sent.
    static bool Send(Player* player, Instance* instance);
    qel::Vector3 Velocity() const;
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    // Rebuilt from received bytes (exactly kSize, led by kWireId); null otherwise.
    static std::unique_ptr<JumpPacketMid> FromBytes(const uint8_t* bytes, int32_t size) {
        return PACKET_FromBytes<JumpPacketMid>(bytes, size);
    }
    // The replica the packet is for, when the packet can be applied: its
    // velocity is finite and its id names an instance this machine knows.
    // Null otherwise: the packet is ignored.
    Instance* AcceptedInstance() const;
    // Hands an accepted packet to the handler; others are dropped.
    bool Receive(NetworkPlayer* player) override;

    // Installed by the player code: gives the replica the jump's velocity.
    using ReceiveHandler = void (*)(Instance* instance, const qel::Vector3& velocity);
    static ReceiveHandler s_receiveHandler;
    // Packets received and dropped (tests and the network trace read it).
    static int32_t s_ignored;
};

// The attach markup of a player, named through its owner: {16-bit network id
// of the owner's controller (or its parent's), section index of the owner in
// the parent's composite (255: the instance itself), 16-bit index of the item
// among the owner's markup items, float parameter, float second parameter,
// byte attach mode}.
class JumpPacketA : public TPacket<Packet, JumpDataA> {
public:
    static constexpr uint8_t kWireId = 11;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "JumpPacketA";
    static constexpr uint8_t kNoSection = 255;
    JumpPacketA() : TPacket(kWireId) {}
    JumpPacketA(uint16_t ownerId, uint8_t section, uint16_t itemIndex, float parameter, float second, uint8_t mode);
    uint16_t OwnerId() const { return Record().networkId.Get(); }
    uint8_t Section() const { return Record().section; }
    uint16_t ItemIndex() const { return Record().index.Get(); }
    float Parameter() const { return Record().first.Get(); }
    float Second() const { return Record().second.Get(); }
    uint8_t Mode() const { return Record().mode; }
    // Rebuilt from received bytes (exactly kSize, led by kWireId); null otherwise.
    static std::unique_ptr<JumpPacketA> FromBytes(const uint8_t* bytes, int32_t size) {
        return PACKET_FromBytes<JumpPacketA>(bytes, size);
    }
    // The item the packet names, with its values: null (and a line on the
    // network channel) for an unknown owner, a section the owner's composite
    // does not have, an item index past the owner's list, or values that are
    // not finite. Never indexes past a list.
    bool Resolve(ReceivedAttach& out) const;
    // Hands a resolved packet to the handler; others are dropped and counted.
    bool Receive(NetworkPlayer* player) override;

    // The instance of section `section` of the composite whose controller has
    // `networkId` (installed by the object code; null: sections are unknown).
    using SectionResolver = Instance* (*)(uint16_t networkId, uint8_t section);
    static SectionResolver s_sectionResolver;
    // Installed by the player code: keeps the data for the partner's player.
    using ReceiveHandler = void (*)(const ReceivedAttach& data);
    static ReceiveHandler s_receiveHandler;
    static int32_t s_ignored;
};

// The attach markup of a player named by its markup id (items without an
// owner): {16-bit markup id, float parameter, float second parameter, byte
// attach mode}.
class JumpPacketB : public TPacket<Packet, JumpDataB> {
public:
    static constexpr uint8_t kWireId = 12;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "JumpPacketB";
    JumpPacketB() : TPacket(kWireId) {}
    JumpPacketB(uint16_t markupId, float parameter, float second, uint8_t mode);
    uint16_t MarkupId() const { return Record().markupId.Get(); }
    float Parameter() const { return Record().first.Get(); }
    float Second() const { return Record().second.Get(); }
    uint8_t Mode() const { return Record().mode; }
    static std::unique_ptr<JumpPacketB> FromBytes(const uint8_t* bytes, int32_t size) {
        return PACKET_FromBytes<JumpPacketB>(bytes, size);
    }
    // The item of that markup id in the game's markup manager; false (with a
    // line) for an unknown id or values that are not finite.
    bool Resolve(ReceivedAttach& out) const;
    bool Receive(NetworkPlayer* player) override;

    static int32_t s_ignored;
};

// An in-air target a character aims its jump at: {target x, y, z, one value
// of the move, network id of the jumping character's controller (LE)}. Sent
// by the player code once a flight when it sets its in-air target.
class JumpPacketC : public TPacket<Packet, JumpDataC> {
public:
    static constexpr uint8_t kWireId = 13;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "JumpPacketC";
    JumpPacketC() : TPacket(kWireId) {}
    JumpPacketC(const qel::Vector3& target, float value, uint16_t networkId);
    qel::Vector3 Target() const;
    float Value() const { return Record().value.Get(); }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    static std::unique_ptr<JumpPacketC> FromBytes(const uint8_t* bytes, int32_t size) {
        return PACKET_FromBytes<JumpPacketC>(bytes, size);
    }
    // A mirrored player's remote controller keeps the target and the value
    // for its state control; a mirrored enemy aims its jump at the target
    // (the installed handler). Consumed in every case; values that are not
    // finite, or an id that names no mirror, change nothing.
    bool Receive(NetworkPlayer* player) override;
    using EnemyHandler = void (*)(Instance* instance, const qel::Vector3& target);
    static EnemyHandler s_enemyHandler;
    static int32_t s_ignored;
};

// A player's flight toward its jump target, for the partner's replica of it:
// {16-bit network id of the player's controller, the point the flight
// carries it to (x, y, z floats), the flight time (float, frame units), the
// landing track's 16-bit start frame}, in network byte order. Sent once a
// flight, by the machine that drives the player. The one kind past the
// catalogue's table.
class JumpPacketFlight : public TPacket<Packet, JumpDataFlight> {
public:
    static constexpr uint8_t kWireId = 116;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "JumpPacketFlight";
    JumpPacketFlight() : TPacket(kWireId) {}
    // Longest flight accepted (frame units): a minute of frames.
    static constexpr float kMaxTime = 3600.0f;
    JumpPacketFlight(uint16_t networkId, const qel::Vector3& point, float time, int16_t startFrame);
    uint16_t NetworkId() const;
    qel::Vector3 Point() const;
    float Time() const;
    int16_t StartFrame() const;
    // Rebuilt from received bytes (exactly kSize, led by kWireId); null otherwise.
    static std::unique_ptr<JumpPacketFlight> FromBytes(const uint8_t* bytes, int32_t size) {
        return PACKET_FromBytes<JumpPacketFlight>(bytes, size);
    }
    // The replica's controller the packet is for: the id names a known
    // instance driven from the partner's machine (a remote controller, no
    // local one sending for it), the point is finite and the time lies in
    // [0, kMaxTime]. Null, with a line on the network channel, otherwise.
    PlayerRemoteController* AcceptedController() const;
    // Keeps an accepted flight on the replica's controller (pending until
    // the replica's flight takes it); others are dropped and counted.
    bool Receive(NetworkPlayer* player) override;

    static int32_t s_ignored;
};

// An enemy's fall starting on the machine that drives it, for the partner's
// replica: {16-bit network id of the enemy's controller (little-endian), the
// point it flies to (x, y, z), the apex height over it (0: a fall in place)
// and the gravity}, floats in network byte order. Reliable.
class JumpPacketAI : public TPacket<Packet, JumpDataAI> {
public:
    static constexpr uint8_t kWireId = 100;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "JumpPacketAI";
    JumpPacketAI() : TPacket(kWireId) {}
    JumpPacketAI(uint16_t networkId, const qel::Vector3& target, float apexHeight, float gravity);
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    qel::Vector3 Target() const;
    float ApexHeight() const { return Record().first.Get(); }
    float Gravity() const { return Record().second.Get(); }
    // Rebuilt from received bytes (exactly kSize, led by kWireId); null otherwise.
    static std::unique_ptr<JumpPacketAI> FromBytes(const uint8_t* bytes, int32_t size) {
        return PACKET_FromBytes<JumpPacketAI>(bytes, size);
    }
    // Every float is finite (the replica's flight divides by and steps with them).
    bool IsFinite() const;
    // A packet whose floats are not finite is dropped with a line on the
    // "Enemy" channel and counted; one whose controller is not known yet
    // with the enemy-remote flag waits on the retry list (false); else the
    // handler takes it.
    bool Receive(NetworkPlayer* player) override;

    // Installed by the enemy code: the replica's network jump.
    using ReceiveHandler = void (*)(Instance* instance, const qel::Vector3& target, float apexHeight, float gravity);
    static ReceiveHandler s_receiveHandler;
    // Installed by the enemy code: says on its channel that a packet was
    // dropped (without it the network channel says it).
    using DropReporter = void (*)(uint16_t networkId, const char* reason);
    static DropReporter s_dropReporter;
    static int32_t s_ignored;
};
