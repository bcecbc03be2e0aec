// The packets that keep thrown spears and the players' gear equal on both
// machines: a spear lives on both under one network id, and its stick,
// explosion and fade follow it; the equipment request asks the partner to
// resend what its players hold. The inventory change kinds themselves are in
// net/packets.h. Every handler acts through the hook its owner installs and
// is consumed, but the equipment request, which waits for the level. Main
// thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "net/packets.h"

// A spear thrown on the sender's machine: {the launch record's first vector
// (raw), launch position, launch direction (the velocity it leaves at),
// thrower's and spear's network ids, inventory list 1, projectile object id,
// birth parameter, launch factor, 12 reserved bytes}.
class SpearPacket : public TPacket<Packet, SpearPacketData> {
public:
    static constexpr uint8_t kWireId = 72;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "SpearPacket";
    static constexpr int32_t kWeaponList = 1;
    SpearPacket() : TPacket(kWireId) {}
    // An object family's launcher: the aim point as the launch vector, the
    // origin bone as the birth parameter, the speed as the factor.
    SpearPacket(uint16_t spearId, uint16_t throwerId, uint16_t objectId, int32_t originBone, const float aim[3],
                float speed);
    // A weapon's throw.
    SpearPacket(uint16_t spearId, uint16_t throwerId, int32_t objectId, int32_t birthParameter,
                const qel::Vector4& launchVector, const qel::Vector4& position, const qel::Vector4& direction,
                float factor);
    uint16_t SpearId() const { return Record().spearId.Get(); }
    uint16_t ThrowerId() const { return Record().throwerId.Get(); }
    int32_t InventoryList() const { return static_cast<int32_t>(Record().inventoryList.Get()); }
    int32_t ObjectId() const { return static_cast<int32_t>(Record().objectId.Get()); }
    int32_t BirthParameter() const { return static_cast<int32_t>(Record().birthParameter.Get()); }
    float Factor() const { return Record().factor.Get(); }
    qel::Vector4 LaunchVector() const;
    qel::Vector4 Position() const;
    qel::Vector4 Direction() const;
    // Hands the packet to the projectile code; never waits.
    bool Receive(NetworkPlayer* player) override;
    using ReceiveHandler = void (*)(const SpearPacket& packet, NetworkPlayer* sender);
    static ReceiveHandler s_receiveHandler;
};

// The partner's spear stuck: {spear's id, the struck instance's id (0xFFFF:
// none with a controller), 12 reserved bytes, where it stuck}.
class SpearAttachPacket : public TPacket<Packet, SpearAttachPacketData> {
public:
    static constexpr uint8_t kWireId = 73;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "SpearAttachPacket";
    SpearAttachPacket() : TPacket(kWireId) {}
    SpearAttachPacket(uint16_t spearId, uint16_t stuckInId, const qel::Vector4& position);
    uint16_t SpearId() const { return Record().spearId.Get(); }
    uint16_t StuckInId() const { return Record().stuckInId.Get(); }
    qel::Vector4 Position() const;
    // The spear under the id takes the report; an unknown id drops it.
    bool Receive(NetworkPlayer* player) override;
    using ReceiveHandler = void (*)(Instance* spear, uint16_t stuckInId, const qel::Vector4& position);
    static ReceiveHandler s_receiveHandler;
};

// The instance of the controller under the id (local or remote); null when
// none has it.
Instance* NET_FindSpear(uint16_t spearId);

// A spear switched by its own simulation: {its network id}. The receiver
// switches its copy with the from-network argument, so nothing comes back.
template <uint8_t WireId>
class SpearSwitchPacket : public TPacket<Packet, SpearIdData> {
public:
    static constexpr uint8_t kWireId = WireId;
    static constexpr int32_t kSize = TPacket<Packet, SpearIdData>::kRecordSize;
    SpearSwitchPacket() : TPacket<Packet, SpearIdData>(kWireId) {}
    explicit SpearSwitchPacket(uint16_t spearId) : TPacket<Packet, SpearIdData>(kWireId) {
        this->Record().spearId.Set(spearId);
    }
    uint16_t SpearId() const { return this->Record().spearId.Get(); }
    bool Receive(NetworkPlayer*) override {
        if (Instance* spear = NET_FindSpear(SpearId()); spear != nullptr && s_receiveHandler != nullptr)
            s_receiveHandler(spear);
        return true;
    }
    using ReceiveHandler = void (*)(Instance* spear);
    static inline ReceiveHandler s_receiveHandler = nullptr;
};
class SpearExplodePacket : public SpearSwitchPacket<74> {
public:
    static constexpr const char* kName = "SpearExplodePacket";
    using SpearSwitchPacket::SpearSwitchPacket;
};
class SpearFadePacket : public SpearSwitchPacket<75> {
public:
    static constexpr const char* kName = "SpearFadePacket";
    using SpearSwitchPacket::SpearSwitchPacket;
};

// Asks the partner to resend its players' equipment: {one byte nobody reads}.
// It waits until this machine's game is in progress; then every local
// player's equipment goes out, and a host asks its partner back once.
class RequestEquipDataPacket : public TPacket<Packet, RequestEquipDataPacketData> {
public:
    static constexpr uint8_t kWireId = 89;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "RequestEquipDataPacket";
    RequestEquipDataPacket() : TPacket(kWireId) {}
    bool Receive(NetworkPlayer* player) override;
    // Installed by the player code: every player whose instance has a local
    // controller sends its equipment.
    using SendHandler = void (*)();
    static SendHandler s_sendEquipment;
};

// One owned item of a player: {network id, kind (0 artifact, 1 weapon, 2
// relic), the item's number within its kind}.
class AddToInventoryPacket : public TPacket<Packet, AddToInventoryPacketData> {
public:
    static constexpr uint8_t kWireId = 91;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "AddToInventoryPacket";
    static constexpr int32_t kKindArtifact = 0;
    static constexpr int32_t kKindWeapon = 1;
    static constexpr int32_t kKindRelic = 2;
    AddToInventoryPacket() : TPacket(kWireId) {}
    AddToInventoryPacket(uint16_t networkId, int32_t kind, int32_t item) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().kind.Set(static_cast<uint32_t>(kind));
        Record().item.Set(static_cast<uint32_t>(item));
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    int32_t Kind() const { return static_cast<int32_t>(Record().kind.Get()); }
    int32_t Item() const { return static_cast<int32_t>(Record().item.Get()); }
    bool Receive(NetworkPlayer*) override {
        if (s_receiveHandler != nullptr) s_receiveHandler(*this);
        return true;
    }
    using ReceiveHandler = void (*)(const AddToInventoryPacket& packet);
    static ReceiveHandler s_receiveHandler;
};
