// The packet kinds the game's subsystems send one another over the session,
// each on its catalogue record (packet_records.h), with the receive hooks the
// subsystems install. Until a hook is installed a receipt changes nothing.
// The packet base, the catalogue and the transport are packet_base.h,
// packet_catalogue.h and the network manager.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/quat.h"
#include "core/math/vector.h"
#include "net/packet_base.h"
#include "net/achievements.h"
#include "net/packet_records.h"

struct Instance;
class Player;

// The damage response's fields as the damage code fills them.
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

    void Store(DamageResponsePacketData& out) const;
    static DamageResponsePayload Load(const DamageResponsePacketData& in);
};

// The host's settled damage (64), applied by every machine.
class DamageResponsePacket : public TPacket<Packet, DamageResponsePacketData> {
public:
    static constexpr uint8_t kWireId = 64;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "DamageResponsePacket";
    DamageResponsePacket() : TPacket(kWireId) {}
    explicit DamageResponsePacket(const DamageResponsePayload& payload) : TPacket(kWireId) { payload.Store(Record()); }
    DamageResponsePayload Payload() const { return DamageResponsePayload::Load(Record()); }
    // The hit points the host decided.
    int32_t ResultHitPoints() const { return static_cast<int32_t>(Record().damage.remaining.Get()); }
    // Waits while the target's controller, its part (255: the object itself)
    // or that part's health component is missing here; the attacker (of its
    // part) may be missing.
    bool Receive(NetworkPlayer* player) override;

    // Installed by the damage code: rebuilds the damage and hands it to the
    // target's health component.
    using ReceiveHandler = void (*)(const DamageResponsePacket& packet, Instance* target, Instance* attacker);
    static ReceiveHandler s_receiveHandler;
};

// {network id, sub-part (255: the instance itself), health}.
class HealthSetPacket : public TPacket<Packet, HealthSetPacketData> {
public:
    static constexpr uint8_t kWireId = 84;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "HealthSetPacket";
    HealthSetPacket() : TPacket(kWireId) {}
    HealthSetPacket(uint16_t networkId, uint8_t subPart, int32_t health);
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint8_t SubPart() const { return Record().part; }
    int32_t Health() const { return static_cast<int32_t>(Record().health.Get()); }
    // Waits while no instance has the id and part here; one with a health
    // component takes the value (notified).
    bool Receive(NetworkPlayer* player) override;
    // Installed by the damage code.
    using ReceiveHandler = void (*)(Instance* instance, int32_t health);
    static ReceiveHandler s_receiveHandler;
};

// The host's script random seed for its partner.
class RandomSeedPacket : public TPacket<Packet, RandomSeedData> {
public:
    static constexpr uint8_t kWireId = 95;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "RandomSeedPacket";
    RandomSeedPacket() : TPacket(kWireId) {}
    explicit RandomSeedPacket(uint32_t seed) : TPacket(kWireId) { Record().seed.Set(seed); }
    uint32_t Seed() const { return Record().seed.Get(); }
    bool Receive(NetworkPlayer* player) override;

    // Installed by the script system: seeds the shared script generator.
    using ReceiveHandler = void (*)(uint32_t seed);
    static ReceiveHandler s_receiveHandler;
};

// A machine's ready signal for the level being started: {value (1)}. Its
// receipt counts the sender as ready.
class LevelLoadSyncPacket : public TPacket<Packet, LevelLoadSyncData> {
public:
    static constexpr uint8_t kWireId = 51;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "LevelLoadSyncPacket";
    explicit LevelLoadSyncPacket(uint8_t value = 1) : TPacket(kWireId) { Record().value = value; }
    uint8_t Value() const { return Record().value; }
    bool Receive(NetworkPlayer* player) override;
};

// The gameplay-start handshake: {kind (0-5), two 32-bit values, flag byte};
// the values little-endian. Kind 2 tells the host a machine has loaded; the
// host times a round trip with kinds 3 and 4 and starts both gameplay timers
// with kind 5.
class GamePlayHandshakePacket : public TPacket<Packet, GamePlayHandshakePacketData> {
public:
    static constexpr uint8_t kWireId = 103;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "GamePlayHandshakePacket";
    static constexpr uint8_t kKindRequest = 0;
    static constexpr uint8_t kKindLoaded = 2;
    static constexpr uint8_t kKindTime = 3;
    static constexpr uint8_t kKindTimeAnswer = 4;
    static constexpr uint8_t kKindStart = 5;
    GamePlayHandshakePacket() : TPacket(kWireId) {}
    GamePlayHandshakePacket(uint8_t kind, uint32_t first, uint32_t second, uint8_t flag);
    // A 64-bit millisecond time in the two values (low word first).
    static GamePlayHandshakePacket WithTime(uint8_t kind, uint64_t time);
    uint8_t Kind() const { return Record().kind; }
    uint32_t First() const { return Record().first.Get(); }
    uint32_t Second() const { return Record().second.Get(); }
    uint64_t Time() const { return (static_cast<uint64_t>(Second()) << 32) | First(); }
    uint8_t Flag() const { return Record().flag; }
    bool Receive(NetworkPlayer* player) override;
};

// The join-in-progress transfer: the host tells a partner who joins its running
// game which characters play, then sends its save buffer in chunks.

// {character object id, 1 when it is the sender's own character}.
class CharacterPacket : public TPacket<Packet, CharacterData> {
public:
    static constexpr uint8_t kWireId = 46;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "CharacterPacket";
    CharacterPacket() : TPacket(kWireId) {}
    CharacterPacket(uint16_t objectId, bool own) : TPacket(kWireId) {
        Record().objectId.Set(objectId);
        Record().own = own ? 1 : 0;
    }
    uint16_t ObjectId() const { return Record().objectId.Get(); }
    bool Own() const { return Record().own != 0; }
    bool Receive(NetworkPlayer* player) override;
    // Tells the partner the character this machine's player plays.
    static void SendLocalCharacter(uint16_t objectId);

    using ReceiveHandler = void (*)(const CharacterPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// {level name (at most 127 characters), bytes of buffered records that follow,
// the level's unit record (three words), no-response flag}.
class BufferHeaderPacket : public TPacket<Packet, BufferHeaderPacketData> {
public:
    static constexpr uint8_t kWireId = 53;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "BufferHeaderPacket";
    static constexpr int32_t kNameSize = 128;
    BufferHeaderPacket() : TPacket(kWireId) {}
    BufferHeaderPacket(const char* levelName, uint32_t recordBytes, const float unitRecord[3], bool noResponse);
    // Always terminated: a received name that fills its field is cut to 127.
    const char* LevelName() const { return Record().name; }
    uint32_t RecordBytes() const { return Record().recordBytes.Get(); }
    float UnitRecord(int32_t i) const { return i >= 0 && i < 3 ? Record().unitRecord.v[i].Get() : 0.0f; }
    bool NoResponse() const { return Record().noResponse != 0; }
    int32_t Deserialize(const uint8_t* buffer) override;
    bool Receive(NetworkPlayer* player) override;

    using ReceiveHandler = void (*)(const BufferHeaderPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// One chunk of a save buffer: {offset, length n, phase, the n bytes}; 10 + n
// bytes on the wire. Phase 0: more follow; 1: the last chunk of the sticky
// region; 2: the last chunk of the records. The shared form of the two kinds.
template <uint8_t WireId>
class SaveBufferChunkPacket : public TPacket<Packet, SaveBufferChunkData> {
public:
    static constexpr uint8_t kWireId = WireId;
    static constexpr int32_t kSize = SaveBufferChunkData::kHeadSize;   // the head; the chunk follows
    static constexpr uint32_t kMaxChunk = SaveBufferChunkData::kMaxChunk;
    static constexpr uint8_t kPhaseMore = 0;
    static constexpr uint8_t kPhaseStickyDone = 1;
    static constexpr uint8_t kPhaseRecordsDone = 2;
    SaveBufferChunkPacket() : TPacket(kWireId) {}
    // A chunk longer than kMaxChunk is cut there.
    SaveBufferChunkPacket(uint32_t offset, const uint8_t* bytes, uint32_t length, uint8_t phase) : TPacket(kWireId) {
        const uint32_t n = bytes != nullptr ? (length < kMaxChunk ? length : kMaxChunk) : 0;
        Record().offset.Set(offset);
        Record().length.Set(n);
        Record().phase = phase;
        if (n > 0) std::memcpy(Record().chunk, bytes, n);
    }
    uint32_t Offset() const { return Record().offset.Get(); }
    uint32_t Length() const { return Record().length.Get(); }
    const uint8_t* Bytes() const { return Record().chunk; }
    uint8_t Phase() const { return Record().phase; }
    int32_t GetSize() const override { return static_cast<int32_t>(SaveBufferChunkData::kHeadSize + Length()); }
    int32_t Serialize(uint8_t* buffer) const override {
        const int32_t size = GetSize();
        std::memcpy(buffer, &Record(), static_cast<size_t>(size));
        return size;
    }
    // The transport has checked the length against kMaxChunk and the message.
    int32_t Deserialize(const uint8_t* buffer) override {
        std::memcpy(&Record(), buffer, SaveBufferChunkData::kHeadSize);
        const uint32_t n = Length() < kMaxChunk ? Length() : kMaxChunk;
        Record().length.Set(n);
        std::memcpy(Record().chunk, buffer + SaveBufferChunkData::kHeadSize, n);
        return GetSize();
    }
};

// A chunk of the host's saved save buffer for the partner's receive buffer.
class CurrentBufferPacket : public SaveBufferChunkPacket<54> {
public:
    static constexpr const char* kName = "CurrentBufferPacket";
    using SaveBufferChunkPacket::SaveBufferChunkPacket;
    // A chunk its handler cannot take yet waits on the retry list.
    bool Receive(NetworkPlayer* player) override;

    // False: not handled yet, try again on a later network update.
    using ReceiveHandler = bool (*)(const CurrentBufferPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// A chunk of the committed save buffer, written into the receiver's at the
// same offset (counted from the progression record). Nothing here sends it.
class SaveBufferPacket : public SaveBufferChunkPacket<52> {
public:
    static constexpr const char* kName = "SaveBufferPacket";
    using SaveBufferChunkPacket::SaveBufferChunkPacket;
    // A last chunk its handler cannot take yet waits on the retry list.
    bool Receive(NetworkPlayer* player) override;

    // False: not handled yet, try again on a later network update.
    using ReceiveHandler = bool (*)(const SaveBufferPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// The partner has introduced its instances. Nothing here sends it.
class InstancesIntroducedPacket : public TPacket<Packet, InstancesIntroducedPacketData> {
public:
    static constexpr uint8_t kWireId = 56;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "InstancesIntroducedPacket";
    InstancesIntroducedPacket() : TPacket(kWireId) {}
    bool Receive(NetworkPlayer* player) override;
};

// The partner has taken every save buffer: state sends stop until the host
// allows them again. Nothing here sends it.
class FinishedReceivingSaveBuffersPacket : public TPacket<Packet, FinishedReceivingSaveBuffersPacketData> {
public:
    static constexpr uint8_t kWireId = 58;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "FinishedReceivingSaveBuffersPacket";
    FinishedReceivingSaveBuffersPacket() : TPacket(kWireId) {}
    bool Receive(NetworkPlayer* player) override;
};

// The partner has taken the save buffer and wants the host's ready signal.
class SaveBufferResponsePacket : public TPacket<Packet, SaveBufferResponsePacketData> {
public:
    static constexpr uint8_t kWireId = 55;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "SaveBufferResponsePacket";
    SaveBufferResponsePacket() : TPacket(kWireId) {}
    bool Receive(NetworkPlayer* player) override;

    // Installed by the level code: announces every local controller again to
    // the partner, which now has the instances to attach them to. Runs before
    // the sends are allowed again.
    using AnnounceHandler = void (*)();
    static AnnounceHandler s_announceControllers;
};

// The host's warp of a replicated instance: {network id, sub-part (255: the
// instance itself, else a section of its uber object), the target unit (its
// low byte travels), where it was, where it goes, its new rotation}. The
// receiver installed by the game code does the moving.
struct WarpPacketPayload {
    uint16_t networkId = 0;
    uint8_t subPart = 255;
    int32_t unitId = 0;
    qel::Vector3 from;
    qel::Vector3 to;
    qel::Vector3 rotation;
};
class WarpPacket : public TPacket<Packet, WarpPacketData> {
public:
    static constexpr uint8_t kWireId = 36;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "WarpPacket";
    WarpPacket() : TPacket(kWireId) {}
    explicit WarpPacket(const WarpPacketPayload& payload);
    WarpPacketPayload Payload() const;
    // Waits while no controller has the id or the section it names does not
    // exist. A unit id of 0, or a unit not loaded here, is consumed with
    // nothing moved; a position or rotation that is not a number is refused.
    // Otherwise a player character goes to `from` and walks its warp to
    // `to` (the hook), any other instance goes to `to`; then the unit, the
    // rotation and the screen transition.
    bool Receive(NetworkPlayer* player) override;
    struct Hooks {
        // True when the instance is a player character it warped.
        bool (*playerWarp)(Instance* instance, const qel::Vector3& from, const qel::Vector3& to) = nullptr;
        // The render layer's screen transition (1, 0, 45, 120).
        void (*screenTransition)() = nullptr;
    };
    static Hooks s_hooks;
};

// A warp of a player completed: the network id of its controller.
class WarpAckPacket : public TPacket<Packet, WarpAckPacketData> {
public:
    static constexpr uint8_t kWireId = 37;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "WarpAckPacket";
    WarpAckPacket() : TPacket(kWireId) {}
    explicit WarpAckPacket(uint16_t networkId) : TPacket(kWireId) { Record().networkId.Set(networkId); }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    // The player's warp is over on the partner: this machine's controller of
    // it sends again, or its replica waits for the next position; waits
    // while no controller has the id.
    bool Receive(NetworkPlayer* player) override;
};

// The pool counter of a player after its drain: {network id, value}.
class AmmoUpdatePacket : public TPacket<Packet, AmmoUpdatePacketData> {
public:
    static constexpr uint8_t kWireId = 90;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "AmmoUpdatePacket";
    AmmoUpdatePacket() : TPacket(kWireId) {}
    AmmoUpdatePacket(uint16_t networkId, int32_t value) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().value.Set(static_cast<uint32_t>(value));
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    int32_t Value() const { return static_cast<int32_t>(Record().value.Get()); }
    // Handed to the inventory code (net/gear_packets.h tells the family).
    bool Receive(NetworkPlayer*) override {
        if (s_receiveHandler != nullptr) s_receiveHandler(*this);
        return true;
    }
    static inline void (*s_receiveHandler)(const AmmoUpdatePacket& packet) = nullptr;
};

// ---- creation ----------------------------------------------------------------------

// The base of the creation kinds (20): {network id of the new controller,
// object id}. Sent alone for a player character's controller.
class CreationPacket : public TPacket<Packet, CreationData> {
public:
    static constexpr uint8_t kWireId = 20;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "CreationPacket";
    CreationPacket() : TPacket(kWireId) {}
    CreationPacket(uint16_t networkId, int32_t objectId) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().objectId.Set(static_cast<uint32_t>(objectId));
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    void SetNetworkId(uint16_t id) { Record().networkId.Set(id); }
    int32_t ObjectId() const { return static_cast<int32_t>(Record().objectId.Get()); }
    // The partner's player character: every live instance of the object
    // that this machine does not drive gets a remote controller under the id
    // (the host then places the partner's copy with a WarpPacket); none yet
    // (the character is not born here): the packet waits.
    bool Receive(NetworkPlayer* player) override;
};

// An introduced instance's controller (21): the creation fields and the intro
// unique id.
class InstanceCreationPacket : public TPacket<CreationPacket, InstanceCreationData> {
public:
    static constexpr uint8_t kWireId = 21;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "InstanceCreationPacket";
    InstanceCreationPacket() : TPacket(kWireId) {}
    InstanceCreationPacket(uint16_t networkId, int32_t objectId, uint32_t introUniqueId) : TPacket(kWireId) {
        Record().base.networkId.Set(networkId);
        Record().base.objectId.Set(static_cast<uint32_t>(objectId));
        Record().introUniqueId.Set(introUniqueId);
    }
    uint32_t IntroUniqueId() const { return Record().introUniqueId.Get(); }
    // Introduces the intro of that unique id unless its instance lives, and
    // follows it with a remote controller; waits while the intro is not in a
    // loaded unit or cannot be introduced yet.
    bool Receive(NetworkPlayer* player) override;
};

// An instance born on the host without a controller (106): the instance
// creation fields (network id 0) and a flag byte nobody reads.
class InstanceCreationNoControllerPacket
    : public TPacket<InstanceCreationPacket, InstanceCreationNoControllerData> {
public:
    static constexpr uint8_t kWireId = 106;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "InstanceCreationNoControllerPacket";
    InstanceCreationNoControllerPacket() : TPacket(kWireId) {}
    InstanceCreationNoControllerPacket(uint16_t networkId, uint32_t introUniqueId, uint16_t objectId);
    uint16_t ObjectId() const { return static_cast<uint16_t>(CreationPacket::ObjectId()); }
    // The introduction of kind 21 without a controller; a living instance is
    // left alone.
    bool Receive(NetworkPlayer* player) override;
};

// A saved instance brought back from a checkpoint or a save (22): {network
// id, intro unique id, a second 16-bit id of the saved record}. The host
// builds it with both ids -1 as its new local controller's creation data.
class InstanceCreationCheckpointPacket : public TPacket<CreationPacket, InstanceCreationCheckpointData> {
public:
    static constexpr uint8_t kWireId = 22;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "InstanceCreationCheckpointPacket";
    InstanceCreationCheckpointPacket() : TPacket(kWireId) {}
    InstanceCreationCheckpointPacket(uint16_t networkId, uint16_t recordId, uint32_t introUniqueId);
    uint32_t IntroUniqueId() const { return Record().base.objectId.Get(); }
    uint16_t RecordId() const { return Record().recordId.Get(); }
    // The living instance of the intro follows the partner (a local
    // controller it had goes); waits while it does not live.
    bool Receive(NetworkPlayer* player) override;
};

// A co-op partner's request to achieve an objective: {player, level, kind,
// index, part}.
class ObjectiveRequestPacket : public TPacket<Packet, ObjectiveRequestPacketData> {
public:
    static constexpr uint8_t kWireId = 67;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "ObjectiveRequestPacket";
    ObjectiveRequestPacket() : TPacket(kWireId) {}
    ObjectiveRequestPacket(int32_t player, int32_t level, int32_t kind, int32_t index, int32_t extra);
    int32_t Player() const { return static_cast<int32_t>(Record().player.Get()); }
    int32_t Level() const { return Field(0); }
    int32_t Kind() const { return Field(1); }
    int32_t Index() const { return Field(2); }
    int32_t Extra() const { return Field(3); }
    bool Receive(NetworkPlayer* player) override;

    // Installed by the script system: checks the request and achieves it.
    using ReceiveHandler = void (*)(const ObjectiveRequestPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    int32_t Field(int32_t i) const { return static_cast<int32_t>(Record().record[i].Get()); }
};

// The inventory changes a player's machine sends its partner (76, 86, 87):
// {network id of the player's instance, slot, item, flag}.
template <uint8_t WireId>
class InventoryChangePacket : public TPacket<Packet, InventoryChangeData> {
public:
    static constexpr uint8_t kWireId = WireId;
    static constexpr int32_t kSize = kRecordSize;
    InventoryChangePacket() : TPacket<Packet, InventoryChangeData>(kWireId) {}
    InventoryChangePacket(uint16_t networkId, int32_t first, int32_t second, uint8_t flag)
        : TPacket<Packet, InventoryChangeData>(kWireId) {
        this->Record().networkId.Set(networkId);
        this->Record().slot.Set(static_cast<uint32_t>(first));
        this->Record().item.Set(static_cast<uint32_t>(second));
        this->Record().flag = flag;
    }
    uint16_t NetworkId() const { return this->Record().networkId.Get(); }
    int32_t First() const { return static_cast<int32_t>(this->Record().slot.Get()); }
    int32_t Second() const { return static_cast<int32_t>(this->Record().item.Get()); }
    uint8_t Flag() const { return this->Record().flag; }
    // Handed to the inventory code, which checks the slot and item.
    bool Receive(NetworkPlayer*) override {
        if (s_receiveHandler != nullptr) s_receiveHandler(*this);
        return true;
    }
    static inline void (*s_receiveHandler)(const InventoryChangePacket& packet) = nullptr;
};

// {network id, artifact slot, artifact id, slot >= 0}.
class InvArtifactChangePacket : public InventoryChangePacket<86> {
public:
    static constexpr const char* kName = "InvArtifactChangePacket";
    InvArtifactChangePacket() = default;
    InvArtifactChangePacket(uint16_t networkId, int32_t id, int32_t slot)
        : InventoryChangePacket(networkId, slot, id, slot >= 0 ? 1 : 0) {}
    // Equips and tells the partner; defined with the player's inventory
    // (game/player/inventory_packets.cpp), which nothing here calls.
    static void SendEquip(Player* player, int32_t slot, int32_t id);
};
// {network id, 0, relic id, id >= 0}.
class InvRelicChangePacket : public InventoryChangePacket<87> {
public:
    static constexpr const char* kName = "InvRelicChangePacket";
    InvRelicChangePacket() = default;
    InvRelicChangePacket(uint16_t networkId, int32_t id) : InventoryChangePacket(networkId, 0, id, id >= 0 ? 1 : 0) {}
    // As the artifact's (defined with the player's inventory).
    static void SendEquip(Player* player, int32_t id);
};
// {network id, weapon slot, weapon key (-1 when removed), 1 put / 0 removed}.
class InvWeaponChangePacket : public InventoryChangePacket<76> {
public:
    static constexpr const char* kName = "InvWeaponChangePacket";
    InvWeaponChangePacket() = default;
    InvWeaponChangePacket(uint16_t networkId, int32_t slot, int32_t weapon, bool put)
        : InventoryChangePacket(networkId, slot, weapon, put ? 1 : 0) {}
    // Puts or removes player i's weapon and tells the partner (defined with
    // the player's inventory).
    static void SendPut(int32_t player, int32_t slot, int32_t weapon, bool forced);
    static void SendRemove(int32_t player, int32_t slot);
};

// {network id, entry}: the partner's weapon selection.
class SetCurWeaponFromSlotPacket : public TPacket<Packet, SetCurWeaponFromSlotPacketData> {
public:
    static constexpr uint8_t kWireId = 88;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "SetCurWeaponFromSlotPacket";
    SetCurWeaponFromSlotPacket() : TPacket(kWireId) {}
    SetCurWeaponFromSlotPacket(uint16_t networkId, int32_t entry) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().value.Set(static_cast<uint32_t>(entry));
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    int32_t Entry() const { return static_cast<int32_t>(Record().value.Get()); }
    bool Receive(NetworkPlayer*) override {
        if (s_receiveHandler != nullptr) s_receiveHandler(*this);
        return true;
    }
    static inline void (*s_receiveHandler)(const SetCurWeaponFromSlotPacket& packet) = nullptr;
};

// {network id, limbo type byte}: a player sent to limbo by the machine that
// controls it (0 none, 8 a fatal fall, 9 fire, 11 poison, others from the
// player state control).
class LimboPacket : public TPacket<Packet, LimboPacketData> {
public:
    static constexpr uint8_t kWireId = 66;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "LimboPacket";
    static constexpr uint8_t kTypeNone = 0;
    static constexpr uint8_t kTypeFalling = 8;
    static constexpr uint8_t kTypeFire = 9;
    static constexpr uint8_t kTypePoison = 11;
    LimboPacket() : TPacket(kWireId) {}
    LimboPacket(uint16_t networkId, uint8_t type) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().type = type;
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint8_t Type() const { return Record().type; }
    // The named instance goes to limbo through the handler the player code
    // installs; a packet naming no instance here is ignored with a line on
    // "OnlineMP" and counted.
    bool Receive(NetworkPlayer* player) override;
    using ReceiveHandler = void (*)(Instance* instance, uint8_t type);
    static ReceiveHandler s_receiveHandler;
    static int32_t s_ignored;
};

// {event flag bits, event key byte, network id}: a player effect the partner
// shows too (a blocked hit). The constructor takes them as the effect code
// keeps them: the player, the effect id (the flag bits) and the event (the
// key byte).
class PlayerFXPacket : public TPacket<Packet, PlayerFXPacketData> {
public:
    static constexpr uint8_t kWireId = 111;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "PlayerFXPacket";
    PlayerFXPacket() : TPacket(kWireId) {}
    PlayerFXPacket(uint16_t networkId, uint16_t effectId, uint8_t event) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().flags.Set(effectId);
        Record().key = event;
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint16_t EffectId() const { return Record().flags.Get(); }
    uint8_t Event() const { return Record().key; }
    // The player under the id shows the effect through the hook; any other
    // id changes nothing.
    bool Receive(NetworkPlayer* player) override;
    static inline void (*s_receiveHandler)(Instance* player, uint8_t event, uint16_t flags) = nullptr;
};

// {network id, event id}: an event of a player that the partner's copy of it
// replays.
class EventPacket : public TPacket<Packet, EventData> {
public:
    static constexpr uint8_t kWireId = 30;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "EventPacket";
    EventPacket() : TPacket(kWireId) {}
    EventPacket(uint16_t networkId, int32_t eventId) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().eventId.Set(static_cast<uint32_t>(eventId));
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    int32_t EventId() const { return static_cast<int32_t>(Record().eventId.Get()); }
    // The mirrored player under the id takes the event (its controller must
    // be a player's remote one); any other id drops the packet.
    bool Receive(NetworkPlayer*) override;
    // Installed by the player code: posts the event to the player's events.
    static void (*s_playerEvent)(Instance* player, int32_t eventId);
};

// Has the partner award an achievement: {network id of the player concerned,
// achievement id}. On receipt the achievement is given on that machine to
// the player the id names; an id naming no player gives nothing.
class AchievementPacket : public TPacket<Packet, AchievementPacketData> {
public:
    static constexpr uint8_t kWireId = 97;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "AchievementPacket";
    AchievementPacket() : TPacket(kWireId) {}
    AchievementPacket(uint16_t networkId, int32_t achievement) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().achievement.Set(static_cast<uint32_t>(achievement));
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    int32_t Achievement() const { return static_cast<int32_t>(Record().achievement.Get()); }
    bool Receive(NetworkPlayer* player) override;
};

// {network id}: a partner revives that player. On receipt the named
// instance's player is marked as being revived through the handler the
// player code installs; a packet naming no instance here is ignored with a
// line on "OnlineMP" and counted.
class RevivalPacket : public TPacket<Packet, RevivalPacketData> {
public:
    static constexpr uint8_t kWireId = 71;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "RevivalPacket";
    RevivalPacket() : TPacket(kWireId) {}
    explicit RevivalPacket(uint16_t networkId) : TPacket(kWireId) { Record().networkId.Set(networkId); }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    bool Receive(NetworkPlayer* player) override;
    using ReceiveHandler = void (*)(Instance* instance);
    static ReceiveHandler s_receiveHandler;
    static int32_t s_ignored;
};

enum class NetworkControllerKind : uint8_t { kPlain, kAI, kSpawn, kPlayer };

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
    // The body stream's send sequence lives with the record of the section.
    SequenceNumber sequence;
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

class NetworkPlayer;
struct Instance;

// The replication controller of a shared instance: a local one where this
// machine owns the instance (it sends the instance's state and carries the
// packet that re-creates it on the partner), a remote one where it mirrors
// the partner's. The network manager keeps them in its two tables of 500
// buckets (id modulo 500), chained through `next`; a chain goes on only
// through controllers carrying that table's flag. What each kind sends or
// follows lives on its own class below.
class InstanceNetworkController {
public:
    // The flag byte.
    static constexpr uint32_t kFlagRemote = 0x01;
    static constexpr uint32_t kFlagLocal = 0x02;
    static constexpr uint32_t kFlagCharacterRemote = 0x04;
    static constexpr uint32_t kFlagCharacterLocal = 0x08;
    static constexpr uint32_t kFlagPlayerRemote = 0x10;
    static constexpr uint32_t kFlagPlayerLocal = 0x20;   // a player's, with input forwarding
    static constexpr uint32_t kFlagEnemyRemote = 0x40;
    static constexpr uint32_t kFlagEnemyLocal = 0x80;
    // The names the player code tests them by.
    static constexpr uint32_t kStateRemoteControlled = kFlagPlayerRemote;   // driven from the partner's machine
    static constexpr uint32_t kStateLocallyControlled = kFlagPlayerLocal;

    InstanceNetworkController() = default;
    virtual ~InstanceNetworkController() = default;
    InstanceNetworkController(const InstanceNetworkController&) = delete;
    InstanceNetworkController& operator=(const InstanceNetworkController&) = delete;
    virtual void SetNetworkId(uint16_t id) { networkId = id; }
    bool IsLocal() const { return (flags & kFlagLocal) != 0; }
    bool IsRemote() const { return (flags & kFlagRemote) != 0; }
    // Section 255 is the controller's own instance; any other must be a
    // section its instance's uber-object composite has.
    bool HasSection(uint8_t section) const;

    NetworkPlayer* owner = nullptr;
    InstanceNetworkController* next = nullptr;
    Instance* instance = nullptr;
    uint16_t networkId = 0;
    // The sequence numbers of the controller's unreliable stream: a local
    // controller advances its send number at each send; a remote one keeps
    // the last number it accepted, and whether it accepted one yet.
    SequenceNumber sendSequence;
    SequenceNumber receivedSequence;
    bool receivedSeen = false;
    NetworkControllerKind kind = NetworkControllerKind::kPlain;
    ControllerCreationData creation;        // kinds plain and AI made for an introduction
    SpawnControllerCreationData spawn;      // made for a generator's spawn
    // The flag byte (kFlag...); a table's chain goes on only through
    // controllers carrying its flag.
    uint8_t flags = 0;
    // Received state is not applied while set (EnableApplyReceivedData).
    bool ignoreReceived = false;
    bool replicate = false;   // the network record's replication flag
    void EnableApplyReceivedData(bool enable) {
        ignoreReceived = !enable;
        replicate = enable;
    }

protected:
    // The controller as `T` when it carries `flag` and is one (null else).
    template <class T>
    static T* As(InstanceNetworkController* controller, uint32_t flag) {
        if (controller == nullptr || (controller->flags & flag) == 0) return nullptr;
        return dynamic_cast<T*>(controller);
    }
};

// ---- local controllers -------------------------------------------------------------

// A controller of an instance this machine owns. Its update counts its send
// countdown down by the game clock's step and sends on each interval (80 ms;
// the base sends nothing: a physics object's bodies go with the physics
// synchronisation). The creation packet is the controller's and takes its id.
class InstanceLocalController : public InstanceNetworkController {
public:
    InstanceLocalController() {
        flags = kFlagLocal;
        ++s_live;
    }
    ~InstanceLocalController() override { --s_live; }
    InstanceLocalController(const InstanceLocalController&) = delete;
    InstanceLocalController& operator=(const InstanceLocalController&) = delete;
    // The controller when it is a local one, else null.
    static InstanceLocalController* Cast(InstanceNetworkController* controller) {
        return As<InstanceLocalController>(controller, kFlagLocal);
    }
    // Writes the id into the creation packet too (big-endian, after the kind).
    void SetNetworkId(uint16_t id) override;
    // The next state send is a full position (the partner's copy starts
    // again from it): the anchor is forgotten.
    virtual void ResetSend() {
        fullSendNext = true;
        anchorState = 0;
    }
    virtual int32_t GetSendInterval() const { return 80; }
    virtual void SendState() {}
    virtual void Update(uint32_t elapsedMs);
    // The packet that makes the partner create this instance (null: none).
    std::unique_ptr<Packet> creationPacket;
    // Live local controllers of the process.
    static int32_t LiveCount() { return s_live; }

    uint32_t anchorState = 0;   // 1: positions go relative to the anchor
    float anchorPosition[4] = {};
    int64_t sendCountdown = 0;
    bool fullSendNext = false;
    // A physics object's body sends, one record per section, sorted by key.
    std::vector<BodyPacketRecord> bodyPackets;

    // Within this distance of the anchor on every axis a position travels as
    // an offset.
    static constexpr float kAnchorBox = 29490.3f;

private:
    static int32_t s_live;
};

// A character's: sends nothing while disabled.
class CharacterLocalController : public InstanceLocalController {
public:
    CharacterLocalController() { flags |= kFlagCharacterLocal; }
    uint8_t enabled = 1;
};

// A player character's: its state every 100 ms as an offset from the anchor
// (or the anchor position itself outside the anchor box), its aim every
// 60 ms or more, from the copies of the position and rotation the player's
// frame update keeps (`sentPosition`, `sentRotation`). It reads the game
// clock (gGT's milliseconds), not the step it is given.
class PlayerLocalController : public CharacterLocalController {
public:
    PlayerLocalController() { flags |= kFlagPlayerLocal; }
    // The controller when it forwards a player's input (flag 0x20), else null.
    static PlayerLocalController* Cast(InstanceNetworkController* controller) {
        return As<PlayerLocalController>(controller, kFlagPlayerLocal);
    }
    // The instance's controller when it is one of these.
    static PlayerLocalController* Of(const Instance* instance);
    int32_t GetSendInterval() const override { return sendIntervalMs; }
    void SendState() override;
    void Update(uint32_t elapsedMs) override;
    void ResetSend() override;
    // The two blend values of the instance's base animation processor
    // (installed by the animation side; none: 0).
    static void (*s_blendValues)(const Instance* instance, float out[2]);

    uint16_t timeStamp = 0;   // bit 0 epoch, bits 1-15 milliseconds modulo 32,768
    uint32_t lastStateSend = 0;
    uint32_t lastAimSend = 0;
    int8_t lastSentAim[2] = {0, 0};
    int32_t sendIntervalMs = 100;
    // The time stamp's count advanced by `elapsed` (the epoch toggles when it wraps).
    static uint16_t AdvanceTimeStamp(uint16_t stamp, uint32_t elapsed);
    // The heading byte of an orientation: its facing (0, -1, 0) turned, the
    // yaw (atan2(-y, -x) - pi/2) in [0, 2 pi) as 255ths of a turn.
    static uint8_t HeadingByte(const qel::Quat& orientation);

    // The player's frame copies of what is sent: position and orientation
    // (InstanceNetworkController_RecordPosition/_RecordRotation).
    qel::Vector3 sentPosition;
    qel::Quat sentRotation;
    // The stick, aim and trigger as the player code hands them over: stick
    // and aim quantised (127 above 0.999, -127 below -0.999), the trigger in
    // the controller's axis range.
    int8_t sentMove[2] = {0, 0};
    int8_t sentAim[2] = {0, 0};
    float sentTrigger = 0.0f;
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
    // The state is sent while `sending` is set; `jumpSent` is set once the
    // jump in progress has been sent.
    uint8_t sending = 1;
    uint8_t jumpSent = 0;
    // The aiming stream's send sequence.
    SequenceNumber aimSendSequence;
};

// An enemy's: position and heading every 200 ms, nothing while its instance
// carries flag 0x20000000 (its countdown still restarts).
class AILocalController : public CharacterLocalController {
public:
    AILocalController() { flags |= kFlagEnemyLocal; }
    int32_t GetSendInterval() const override { return 200; }
    void SendState() override;
    static constexpr uint32_t kInstanceFlagNoSend = 0x20000000u;
};

// A generator's spawn.
class SpawnLocalController : public AILocalController {};

// ---- remote controllers ------------------------------------------------------------

// A controller that follows the partner's instance, its anchor and targets
// starting at the instance's position.
class InstanceRemoteController : public InstanceNetworkController {
public:
    explicit InstanceRemoteController(const Instance* of = nullptr);
    ~InstanceRemoteController() override { --s_live; }
    InstanceRemoteController(const InstanceRemoteController&) = delete;
    InstanceRemoteController& operator=(const InstanceRemoteController&) = delete;
    static int32_t LiveCount() { return s_live; }
    // The controller when it is a remote one, else null.
    static InstanceRemoteController* Cast(InstanceNetworkController* controller) {
        return As<InstanceRemoteController>(controller, kFlagRemote);
    }

    uint8_t ackPending = 1;
    float anchor[4] = {};
    float target[4] = {};
    float previousTarget[4] = {};
    // The body streams of a physics object it accepted, one per section
    // (255: the controller's own instance).
    struct SectionSequence {
        uint8_t section = 0;
        SequenceNumber received;
        bool seen = false;
    };
    std::vector<SectionSequence> bodySequences;
    // Each section's body correction: how far off it may be, since when it
    // has been further (0: it is not), and how long that may last before the
    // body is put where the owner's is.
    struct BodyCorrection {
        uint8_t section = 0;
        float threshold = 300.0f;
        uint32_t since = 0;
        uint32_t delay = 1000;
    };
    std::vector<BodyCorrection> bodyCorrections;

private:
    static int32_t s_live;
};

class CharacterRemoteController : public InstanceRemoteController {
public:
    explicit CharacterRemoteController(const Instance* of = nullptr) : InstanceRemoteController(of) {
        flags |= kFlagCharacterRemote;
    }
};

class PlayerRemoteController : public CharacterRemoteController {
public:
    explicit PlayerRemoteController(const Instance* of = nullptr) : CharacterRemoteController(of) {
        flags |= kFlagPlayerRemote;
    }
    // The controller when it follows the partner's player (flag 0x10), else null.
    static PlayerRemoteController* Cast(InstanceNetworkController* controller) {
        return As<PlayerRemoteController>(controller, kFlagPlayerRemote);
    }
    // The instance's controller when it is one of these.
    static PlayerRemoteController* Of(const Instance* instance);

    // Position replication: what was received, corrected toward after the
    // physics step. State 2: waiting for the partner's next update (a warp,
    // and at creation).
    static constexpr int32_t kReplicationWaiting = 2;
    int32_t replicationState = kReplicationWaiting;
    bool received = false;           // a position has arrived
    qel::Vector3 receivedPosition;
    qel::Vector3 receivedVelocity;   // per millisecond of game time
    bool correctionPending = false;
    uint32_t lastCorrectionTimeMs = 0;
    bool correctionTimed = false;    // lastCorrectionTimeMs holds a time
    // The partner's stick, aim (x, y) and analog trigger as received.
    float replicatedMove[2] = {0.0f, 0.0f};
    float replicatedAim[2] = {0.0f, 0.0f};
    float replicatedTrigger = 0.0f;
    // The aiming stream's last accepted sequence.
    SequenceNumber aimReceivedSequence;
    bool aimReceivedSeen = false;
    // The partner player's attach choice, kept until the attach entry takes it.
    ReceivedAttach receivedAttach;
    // The hold on a pushed or rolled object: set when the replica's detach
    // runs, cleared when the partner's attach arrives; and the partner's two
    // animation blend values while it pushes or rolls.
    uint8_t holdFlag = 0;
    float replicatedBlend[2] = {0.0f, 0.0f};
    // The partner player's flight as its flight packet gave it, kept until
    // the replica's flight takes it: where the flight carries it, the flight
    // time (frame units) and the landing track's start frame.
    struct ReceivedFlight {
        uint8_t pending = 0;
        qel::Vector3 point;
        float time = 0.0f;
        int16_t startFrame = -1;
    };
    ReceivedFlight receivedFlight;
    // The last time stamp taken and the milliseconds the stamps advanced by
    // since the target velocity was last worked out.
    uint16_t lastTimeStamp = 0;
    uint32_t accumulatedMs = 0;
    // The facing the partner's player has, (0, 0, yaw); taken at once while
    // the flag is set.
    qel::Vector3 targetOrientation;
    uint8_t turnAtOnce = 1;
    // The in-air target the partner's player aimed its jump at, and the
    // move's value, kept until the player's state control takes them.
    uint8_t inAirPending = 0;
    qel::Vector3 inAirTarget;
    float inAirValue = 0.0f;
};

// An enemy's: each position packet starts a move from where the instance is.
// The enemy code smooths the copy toward the states it receives (its methods
// below live with the enemies, src/ai/enemy_remote_controller.cpp): a new
// state turns and moves the copy at the speeds the difference and its age
// give, or puts it there at once when it is far off (more than 150 degrees,
// 1638.35 units) or fresh (under 30 ms); between states the copy goes on
// along them for at most 500 ms.
class AIRemoteController : public CharacterRemoteController {
public:
    // The controller's state bit that marks it as one of these.
    static constexpr uint32_t kStateAIRemote = kFlagEnemyRemote;
    static constexpr int32_t kModeNewState = 1;
    static constexpr int32_t kModeExtrapolate = 2;
    static constexpr float kSnapTurn = 2.61799f;          // 150 degrees
    static constexpr float kSnapDistance = 1638.35f;
    static constexpr uint32_t kFreshMs = 30;
    static constexpr uint32_t kExtrapolateLimitMs = 500;

    explicit AIRemoteController(const Instance* of = nullptr) : CharacterRemoteController(of) {
        flags |= kFlagEnemyRemote;
    }
    void OnNewTarget();
    uint8_t newTarget = 0;
    float startYaw = 0.0f;
    qel::Vector3 startPosition;

    // The instance's controller when it is one of these, else null.
    static AIRemoteController* Of(const Instance* instance);
    // The controller when its flag word marks it as one of these, else null.
    static AIRemoteController* Cast(InstanceNetworkController* controller);
    // Once per frame after the physics step (the enemy's post-move handler):
    // the time since the last update, then, while active, the new state and
    // in extrapolation the heading and the position.
    void Update();
    // A new state (mode 1): heading and position taken over or given their
    // speeds; mode 2 follows.
    void ApplyState();
    void ExtrapolateHeading(uint32_t dtMs);
    // The proxy follows with its collision off and its body offset kept.
    void ExtrapolatePosition(uint32_t dtMs);
    // The copy holds where it stands: the smoothing state starts again from
    // the instance's position unless it held already.
    void Snap();
    // A flying jump whose due stamp the enemy clock has reached snaps.
    void SnapWhenDue();
    // The partner's jumps: a launch at `velocity` (the due stamp kept), or a
    // flight to `target` with the apex height over it and the gravity (a
    // ballistic solve; an apex of 0 or less falls in place for 60 frames).
    // Values that are not finite, or a gravity of 0 for the solve, are
    // ignored: the copy stays as it is.
    void OnJumpPacketC(const qel::Vector3& velocity);
    void OnJumpPacketAI(const qel::Vector3& target, float apexHeight, float gravity);

    int32_t mode = 0;
    uint8_t active = 0;
    uint8_t hold = 1;                   // 1 held on the replicated position, 0 flying a jump
    uint32_t lastUpdateMs = 0;
    qel::Vector3 stateReceivedPosition;
    uint8_t receivedHeading = 0;        // 0-255 over a full turn, 0 at -pi
    uint32_t receivedTimeMs = 0;
    float angularSpeed = 0.0f;          // radians per millisecond
    qel::Vector3 blendPosition;
    qel::Vector3 blendVelocity;         // units per second
    // When the flying jump ends: an enemy-clock stamp {fraction, whole}.
    uint32_t dueFraction = 0;
    uint32_t dueWhole = 0;
    float keptGravity = 0.0f;           // the last JumpPacketAI's, for the replicated state change
    uint32_t lastStateMs = 0;           // when the last position packet arrived
};

