// Packets of the co-op session. Least form: a packet is an object the network
// manager queues and delivers; the packet catalogue, batching and the wire come
// with the networking issue. Payload layouts are fixed-width byte records in
// network byte order, written and read with explicit helpers.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/quat.h"
#include "core/math/vector.h"

struct Instance;

class Packet {
public:
    virtual ~Packet() = default;
    virtual std::unique_ptr<Packet> Clone() const = 0;
    // Runs the packet's receive handler on the receiving machine.
    virtual void Receive() = 0;
};

// The damage response (33 bytes): multi-byte fields in network byte order.
struct DamageResponsePayload {
    uint16_t sourceId = 0;       // 16-bit network identifier of the attacker
    uint16_t ownerId = 0;        // of the victim
    uint8_t ownerSubPart = 0;    // 255: none
    uint8_t sourceSubPart = 0;
    int32_t amount = 0;
    int32_t resultHitPoints = 0;
    uint8_t damageType = 0;
    uint8_t kind = 0;
    float hit[3] = {0.0f, 0.0f, 0.0f};
    int16_t repeatDelay = 0;
    uint8_t impactAngle = 0;     // fraction of a turn x 255
    uint8_t extra[2] = {0, 0};

    static constexpr int32_t kSize = 33;
    void Store(uint8_t out[kSize]) const;
    static DamageResponsePayload Load(const uint8_t in[kSize]);
};

class DamageResponsePacket : public Packet {
public:
    explicit DamageResponsePacket(const DamageResponsePayload& payload);
    DamageResponsePayload Payload() const { return DamageResponsePayload::Load(m_bytes); }
    // The hit points the host decided, read in network byte order.
    int32_t ResultHitPoints() const;
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<DamageResponsePacket>(*this); }

    // Installed by the damage code: rebuilds the damage and hands it to the
    // victim's health component.
    using ReceiveHandler = void (*)(const DamageResponsePacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint8_t m_bytes[DamageResponsePayload::kSize];
};

// {16-bit network identifier, sub-part index (255 = the instance itself),
// 32-bit health}.
class HealthSetPacket : public Packet {
public:
    HealthSetPacket(uint16_t networkId, uint8_t subPart, int32_t health);
    uint16_t NetworkId() const;
    uint8_t SubPart() const { return m_bytes[2]; }
    int32_t Health() const;
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<HealthSetPacket>(*this); }

private:
    uint8_t m_bytes[7];
};

// The host's script random seed for its partner: {32-bit seed} in network
// byte order.
class RandomSeedPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 95;
    explicit RandomSeedPacket(uint32_t seed);
    uint32_t Seed() const;
    const uint8_t* Bytes() const { return m_bytes; }
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<RandomSeedPacket>(*this); }

    // Installed by the script system: seeds the shared script generator.
    using ReceiveHandler = void (*)(uint32_t seed);
    static ReceiveHandler s_receiveHandler;

private:
    uint8_t m_bytes[4];
};

// A machine's ready signal for the level being started: {value (1)}. Its
// receipt counts the sender as ready.
class LevelLoadSyncPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 51;
    explicit LevelLoadSyncPacket(uint8_t value = 1) : m_value(value) {}
    uint8_t Value() const { return m_value; }
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<LevelLoadSyncPacket>(*this); }

private:
    uint8_t m_value;
};

// The gameplay-start handshake: {kind (0-5), two 32-bit values, flag byte};
// the values in little-endian order. Kind 2 tells the host a machine has
// loaded; the host times a round trip with kinds 3 and 4 and starts both
// gameplay timers with kind 5.
class GamePlayHandshakePacket : public Packet {
public:
    static constexpr uint8_t kWireId = 103;
    static constexpr int32_t kPayloadSize = 10;
    static constexpr uint8_t kKindRequest = 0;
    static constexpr uint8_t kKindLoaded = 2;
    static constexpr uint8_t kKindTime = 3;
    static constexpr uint8_t kKindTimeAnswer = 4;
    static constexpr uint8_t kKindStart = 5;
    GamePlayHandshakePacket(uint8_t kind, uint32_t first, uint32_t second, uint8_t flag);
    // A 64-bit millisecond time in the two values (low word first).
    static std::unique_ptr<GamePlayHandshakePacket> WithTime(uint8_t kind, uint64_t time);
    uint8_t Kind() const { return m_bytes[0]; }
    uint32_t First() const;
    uint32_t Second() const;
    uint64_t Time() const { return (static_cast<uint64_t>(Second()) << 32) | First(); }
    uint8_t Flag() const { return m_bytes[9]; }
    const uint8_t* Bytes() const { return m_bytes; }
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<GamePlayHandshakePacket>(*this); }

private:
    uint8_t m_bytes[kPayloadSize];
};

// The join-in-progress transfer: the host tells a partner who joins its running
// game which characters play, then sends its save buffer in chunks.

// {character object id, 1 when it is the sender's own character}.
class CharacterPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 46;
    CharacterPacket(uint16_t objectId, bool own) : m_objectId(objectId), m_own(own ? 1 : 0) {}
    uint16_t ObjectId() const { return m_objectId; }
    bool Own() const { return m_own != 0; }
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<CharacterPacket>(*this); }

private:
    uint16_t m_objectId;
    uint8_t m_own;
};

// {level name (at most 127 characters), bytes of buffered records that follow,
// the level's unit record (three words), no-response flag}.
class BufferHeaderPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 53;
    static constexpr int32_t kNameSize = 128;
    BufferHeaderPacket(const char* levelName, uint32_t recordBytes, const float unitRecord[3], bool noResponse);
    const char* LevelName() const { return m_name; }
    uint32_t RecordBytes() const { return m_recordBytes; }
    const float* UnitRecord() const { return m_unitRecord; }
    bool NoResponse() const { return m_noResponse != 0; }
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<BufferHeaderPacket>(*this); }

    using ReceiveHandler = void (*)(const BufferHeaderPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    char m_name[kNameSize];
    uint32_t m_recordBytes;
    float m_unitRecord[3];
    uint8_t m_noResponse;
};

// One chunk of the host's save buffer: {offset from the progression record,
// the bytes, phase}. Phase 0: more follow; 1: the last chunk of the sticky
// region; 2: the last chunk of the records.
class CurrentBufferPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 54;
    static constexpr uint32_t kMaxChunk = 630;
    static constexpr uint8_t kPhaseMore = 0;
    static constexpr uint8_t kPhaseStickyDone = 1;
    static constexpr uint8_t kPhaseRecordsDone = 2;
    CurrentBufferPacket(uint32_t offset, const uint8_t* bytes, uint32_t length, uint8_t phase);
    uint32_t Offset() const { return m_offset; }
    uint32_t Length() const { return static_cast<uint32_t>(m_bytes.size()); }
    const uint8_t* Bytes() const { return m_bytes.data(); }
    uint8_t Phase() const { return m_phase; }
    // A chunk its handler cannot take yet waits on the retry list.
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<CurrentBufferPacket>(*this); }

    // False: not handled yet, try again on a later network update.
    using ReceiveHandler = bool (*)(const CurrentBufferPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint32_t m_offset;
    uint8_t m_phase;
    std::vector<uint8_t> m_bytes;
};

// The partner has taken the save buffer and wants the host's ready signal.
class SaveBufferResponsePacket : public Packet {
public:
    static constexpr uint8_t kWireId = 55;
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<SaveBufferResponsePacket>(*this); }

    // Installed by the level code: announces every local controller again to
    // the partner, which now has the instances to attach them to. Runs before
    // the sends are allowed again.
    using AnnounceHandler = void (*)();
    static AnnounceHandler s_announceControllers;
};

// The host's warp of a replicated instance: {network id, sub-part (255: the
// instance itself, else a section of its uber object), the target unit, where
// it was, where it goes, its new rotation}. The payload travels as it is; the
// receiver installed by the game code does the moving.
struct WarpPacketPayload {
    uint16_t networkId = 0;
    uint8_t subPart = 255;
    int32_t unitId = 0;
    qel::Vector3 from;
    qel::Vector3 to;
    qel::Vector3 rotation;
};
class WarpPacket : public Packet {
public:
    explicit WarpPacket(const WarpPacketPayload& payload) : m_payload(payload) {}
    const WarpPacketPayload& Payload() const { return m_payload; }
    void Receive() override {
        if (s_receiveHandler != nullptr) s_receiveHandler(*this);
    }
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<WarpPacket>(*this); }
    using ReceiveHandler = void (*)(const WarpPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    WarpPacketPayload m_payload;
};

// A warp of a player completed: the network id of its controller.
class WarpAckPacket : public Packet {
public:
    explicit WarpAckPacket(uint16_t networkId) : m_networkId(networkId) {}
    uint16_t NetworkId() const { return m_networkId; }
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<WarpAckPacket>(*this); }

private:
    uint16_t m_networkId;
};

// The pool counter of a player after its drain: {network id, value}.
class AmmoUpdatePacket : public Packet {
public:
    AmmoUpdatePacket(uint16_t networkId, int32_t value) : m_networkId(networkId), m_value(value) {}
    uint16_t NetworkId() const { return m_networkId; }
    int32_t Value() const { return m_value; }
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<AmmoUpdatePacket>(*this); }

private:
    uint16_t m_networkId;
    int32_t m_value;
};

// An instance born on the host without a controller: {network id 0, intro
// unique id, object id} in network byte order.
class InstanceCreationNoControllerPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 106;
    InstanceCreationNoControllerPacket(uint16_t networkId, uint32_t introUniqueId, uint16_t objectId);
    uint16_t NetworkId() const;
    uint32_t IntroUniqueId() const;
    uint16_t ObjectId() const;
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override {
        return std::make_unique<InstanceCreationNoControllerPacket>(*this);
    }

private:
    uint8_t m_bytes[8];
};

// A co-op partner's request to achieve an objective: {player, level, kind,
// index, part} as 32-bit words in network byte order.
class ObjectiveRequestPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 67;
    ObjectiveRequestPacket(int32_t player, int32_t level, int32_t kind, int32_t index, int32_t extra);
    int32_t Player() const { return Field(0); }
    int32_t Level() const { return Field(1); }
    int32_t Kind() const { return Field(2); }
    int32_t Index() const { return Field(3); }
    int32_t Extra() const { return Field(4); }
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<ObjectiveRequestPacket>(*this); }

    // Installed by the script system: checks the request and achieves it.
    using ReceiveHandler = void (*)(const ObjectiveRequestPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    int32_t Field(int32_t i) const;
    uint8_t m_bytes[20];
};

// The inventory changes a player's machine sends its partner. All share one
// payload of 11 bytes in network byte order: {16-bit network identifier of
// the player's instance, two 32-bit values, one byte}.
class InventoryChangePacket : public Packet {
public:
    static constexpr int32_t kSize = 11;
    InventoryChangePacket(uint16_t networkId, int32_t first, int32_t second, uint8_t flag);
    uint16_t NetworkId() const;
    int32_t First() const;
    int32_t Second() const;
    uint8_t Flag() const { return m_bytes[10]; }
    const uint8_t* Bytes() const { return m_bytes; }
    void Receive() override {}

private:
    uint8_t m_bytes[kSize];
};
static_assert(InventoryChangePacket::kSize == 2 + 4 + 4 + 1);

// {network id, artifact id, equip slot, id >= 0}.
class InvArtifactChangePacket : public InventoryChangePacket {
public:
    InvArtifactChangePacket(uint16_t networkId, int32_t id, int32_t slot)
        : InventoryChangePacket(networkId, id, slot, id >= 0 ? 1 : 0) {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<InvArtifactChangePacket>(*this); }
};
// {network id, 0, relic id, id >= 0}.
class InvRelicChangePacket : public InventoryChangePacket {
public:
    InvRelicChangePacket(uint16_t networkId, int32_t id) : InventoryChangePacket(networkId, 0, id, id >= 0 ? 1 : 0) {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<InvRelicChangePacket>(*this); }
};
// {network id, weapon slot, weapon key (-1 when removed), 1 put / 0 removed}.
class InvWeaponChangePacket : public InventoryChangePacket {
public:
    InvWeaponChangePacket(uint16_t networkId, int32_t slot, int32_t weapon, bool put)
        : InventoryChangePacket(networkId, slot, weapon, put ? 1 : 0) {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<InvWeaponChangePacket>(*this); }
};

// {16-bit network id, 32-bit entry} in network byte order: the partner's
// weapon selection.
class SetCurWeaponFromSlotPacket : public Packet {
public:
    static constexpr int32_t kSize = 6;
    SetCurWeaponFromSlotPacket(uint16_t networkId, int32_t entry);
    uint16_t NetworkId() const;
    int32_t Entry() const;
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<SetCurWeaponFromSlotPacket>(*this); }

private:
    uint8_t m_bytes[kSize];
};

// {16-bit network id, limbo type byte}: a player sent to limbo (type 8: a
// fatal fall) by the machine that controls it.
class LimboPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 66;
    static constexpr int32_t kSize = 3;
    static constexpr uint8_t kTypeFalling = 8;
    LimboPacket(uint16_t networkId, uint8_t type);
    uint16_t NetworkId() const;
    uint8_t Type() const { return m_bytes[2]; }
    // The named instance goes to limbo through the handler the player code
    // installs; a packet naming no instance here, or a type other than 8
    // (falling), is ignored with a line on "OnlineMP" and counted.
    void Receive() override;
    using ReceiveHandler = void (*)(Instance* instance, uint8_t type);
    static ReceiveHandler s_receiveHandler;
    static int32_t s_ignored;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<LimboPacket>(*this); }

private:
    uint8_t m_bytes[kSize];
};

// {16-bit network id, 16-bit effect id, event byte}: a player effect the
// partner shows too (a blocked hit).
class PlayerFXPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 111;
    static constexpr int32_t kSize = 5;
    PlayerFXPacket(uint16_t networkId, uint16_t effectId, uint8_t event);
    uint16_t NetworkId() const;
    uint16_t EffectId() const;
    uint8_t Event() const { return m_bytes[4]; }
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<PlayerFXPacket>(*this); }

private:
    uint8_t m_bytes[kSize];
};

// {16-bit network id, 32-bit event id} in network byte order: an event of
// a player that the partner's copy of it replays.
class EventPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 30;
    static constexpr int32_t kSize = 6;
    EventPacket(uint16_t networkId, int32_t eventId);
    uint16_t NetworkId() const;
    int32_t EventId() const;
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<EventPacket>(*this); }

private:
    uint8_t m_bytes[kSize];
};

// A saved instance brought back from a checkpoint or a save: {network id,
// intro unique id, a second 16-bit id of the saved record} in network byte
// order. The host builds it with both ids -1 as its new local controller's
// creation data.
class InstanceCreationCheckpointPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 22;
    InstanceCreationCheckpointPacket(uint16_t networkId, uint16_t recordId, uint32_t introUniqueId);
    uint16_t NetworkId() const;
    uint32_t IntroUniqueId() const;
    uint16_t RecordId() const;
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override {
        return std::make_unique<InstanceCreationCheckpointPacket>(*this);
    }

private:
    uint8_t m_bytes[8];
};

// The platform's achievement unlock. Least form: counted per id, with the
// achievements given to players (ACHIEVEMENT_TimesGiven).
class PCAchievements {
public:
    static void UnlockAchievement(int32_t id);
};

enum class NetworkControllerKind : uint8_t { kPlain, kAI, kSpawn };

// Creation data of a local controller: {intro unique id, object id} for an
// introduced instance; a generator's spawn adds the generator's intro, object
// and controller, its spawn-table entry and the spawn position.
struct ControllerCreationData {
    uint32_t introUniqueId = 0;
    int32_t objectId = 0;
    // The creation packet the controller was made with, when one was built
    // (a saved instance's checkpoint creation); kept with the controller.
    std::shared_ptr<const Packet> packet;
};
struct SpawnControllerCreationData {
    uint32_t generatorIntroUniqueId = 0;
    int32_t generatorObjectId = 0;
    uint16_t generatorControllerId = 0;
    uint8_t entryIndex = 0;
    float position[3] = {};
    uint32_t uniqueId = 0;
};
// A replication controller of an instance: its 16-bit network identifier.
// Least form of the local controllers the network manager makes: the kind and
// the creation data it was made with (what the partner would receive), and
// the two switches a host's warp of a player turns on (received data applied,
// state replicated).
// What a controller sends of one body (key: a composite's section index,
// else 0xFF): its position relative to the controller's base position,
// orientation x, y, z x 32767, linear velocity x 100 and angular velocity x
// 1000, all clamped to 16 bits.
struct BodyStateBlock {
    uint16_t networkId = 0;
    uint32_t hostTime = 0;
    uint8_t key = 0;
    int16_t position[3] = {};
    int16_t orientation[3] = {};
    int16_t linear[3] = {};
    int16_t angular[3] = {};
};
// The per-key record of a controller's body sends: the interval (0: never
// adapted), the last send, idleness and the last state sent.
struct BodyPacketRecord {
    uint8_t key = 0;
    uint16_t sendInterval = 200;
    uint32_t lastSend = 0;
    uint32_t idleSince = 0;
    uint8_t idle = 0;
    uint16_t idleGrace = 5000;
    bool sentOnce = false;
    BodyStateBlock state;
};

struct MarkupItem;
// What the partner's player chose to attach to (the attach packets): the
// item, the position along it, the second value sent with it and the integer
// part of the attach mode. No item: nothing received.
struct ReceivedAttach {
    MarkupItem* item = nullptr;
    float parameter = 0.0f;
    float second = 0.0f;
    uint8_t mode = 0;
};

struct NetworkController {
    static constexpr uint32_t kStateIgnoreReceived = 0x1;   // received state is not applied
    static constexpr uint32_t kStateRemoteControlled = 0x10;   // driven from the partner's machine
    static constexpr uint32_t kStateLocallyControlled = 0x20;
    uint16_t networkId = 0;
    // A remote controller's replicated movement stick; a local one's stick
    // bytes for sending (quantised: 127 above 0.999, -127 below -0.999).
    float replicatedMove[2] = {0.0f, 0.0f};
    int8_t sentMove[2] = {0, 0};
    NetworkControllerKind kind = NetworkControllerKind::kPlain;
    ControllerCreationData creation;        // kinds plain and AI made for an introduction
    SpawnControllerCreationData spawn;      // made for a generator's spawn
    uint32_t stateBits = 0;
    bool replicate = false;   // the network record's replication flag
    // Body sends, sorted by key; while anchored (until a body strays more
    // than 2.0 from the base position on an axis) positions go relative to
    // the base, after that the base position itself is sent.
    std::vector<BodyPacketRecord> bodyPackets;
    uint8_t anchorMode = 1;
    bool baseSet = false;
    qel::Vector3 basePosition;
    // The next state send is a full position (the partner's copy starts
    // again from it).
    bool fullSendNext = false;
    void ResetSend() { fullSendNext = true; }
    // A local controller sends its instance's state while `sending` is set;
    // `jumpSent` is set once the jump in progress has been sent.
    uint8_t sending = 1;
    uint8_t jumpSent = 0;

    // A local controller's aim bytes for sending and a remote one's received
    // aim values (x, y), quantised as the stick.
    int8_t sentAim[2] = {0, 0};
    float replicatedAim[2] = {0.0f, 0.0f};
    void SetMoveAxisX(float value) { sentMove[0] = Quantise(value); }
    void SetMoveAxisY(float value) { sentMove[1] = Quantise(value); }
    void SetAimAxisX(float value) { sentAim[0] = Quantise(value); }
    void SetAimAxisY(float value) { sentAim[1] = Quantise(value); }
    // 127 above 0.999, -127 below -0.999, else value x 127 truncated; a
    // value that is not a number sends 0.
    static int8_t Quantise(float value) {
        if (!(value == value)) return 0;
        if (value > 0.999f) return 127;
        if (value < -0.999f) return -127;
        return static_cast<int8_t>(static_cast<int32_t>(value * 127.0f));
    }

    // Position replication. A local controller copies what it sends; a
    // remote one keeps what it received and corrects its instance after the
    // physics step. State 2: waiting for the partner's next update (a warp).
    static constexpr int32_t kReplicationWaiting = 2;
    int32_t replicationState = 0;
    qel::Vector3 sentPosition;
    qel::Quat sentRotation;
    bool received = false;           // a position has arrived
    qel::Vector3 receivedPosition;
    qel::Vector3 receivedVelocity;   // per millisecond of game time
    bool correctionPending = false;
    uint32_t lastCorrectionTimeMs = 0;
    bool correctionTimed = false;    // lastCorrectionTimeMs holds a time
    void EnableApplyReceivedData(bool enable) {
        if (enable)
            stateBits &= ~kStateIgnoreReceived;
        else
            stateBits |= kStateIgnoreReceived;
        replicate = enable;
    }
    // The partner player's attach choice, kept on its replica's controller
    // until the attach entry takes it.
    ReceivedAttach receivedAttach;
    // A replica player's hold on a pushed or rolled object: set when its
    // detach runs, cleared when the partner's attach arrives; and the
    // partner's two animation blend values while it pushes or rolls.
    uint8_t holdFlag = 0;
    float replicatedBlend[2] = {0.0f, 0.0f};
    // The partner player's flight as its flight packet gave it, kept on the
    // replica's controller until the replica's flight takes it: where the
    // flight carries it, the flight time (frame units) and the landing
    // track's start frame.
    struct ReceivedFlight {
        uint8_t pending = 0;
        qel::Vector3 point;
        float time = 0.0f;
        int16_t startFrame = -1;
    };
    ReceivedFlight receivedFlight;
    // The analog trigger: the partner player's value as received, and what a
    // local controller was last handed to send (in the controller's axis
    // range).
    float replicatedTrigger = 0.0f;
    float sentTrigger = 0.0f;
};

// Gives an achievement to a player. Least form: counted per id for the
// online-services layer to pick up.
void ACHIEVEMENT_GiveAchievement(Instance* player, int32_t id);

// Has the partner award an achievement: {16-bit network identifier of the
// player concerned, 32-bit achievement id}, in network byte order. On
// receipt the achievement is given on that machine.
class AchievementPacket : public Packet {
public:
    AchievementPacket(uint16_t networkId, int32_t achievement);
    uint16_t NetworkId() const;
    int32_t Achievement() const;
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<AchievementPacket>(*this); }

private:
    uint8_t m_bytes[6];
};
int32_t ACHIEVEMENT_TimesGiven(int32_t id);
void ACHIEVEMENT_ResetCounts();

// {16-bit network id}: a partner revives that player. On receipt the named
// instance's player is marked as being revived through the handler the
// player code installs; a packet naming no instance here is ignored with a
// line on "OnlineMP" and counted.
class RevivalPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 71;
    static constexpr int32_t kSize = 2;
    explicit RevivalPacket(uint16_t networkId);
    uint16_t NetworkId() const;
    void Receive() override;
    using ReceiveHandler = void (*)(Instance* instance);
    static ReceiveHandler s_receiveHandler;
    static int32_t s_ignored;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<RevivalPacket>(*this); }

private:
    uint8_t m_bytes[kSize];
};
