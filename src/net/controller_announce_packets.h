// The packets that make the partner attach remote controllers to its copies
// of this machine's instances, put an uber object's sections in the states
// they are in here, and carry what its bodies, joints and spawns do. Each on
// its catalogue record. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "net/gear_packets.h"
#include "net/packets.h"

// Any other instance's controller: {network id, intro unique id}.
class CreateRemoteControllerPacket : public TPacket<Packet, CreateRemoteControllerPacketData> {
public:
    static constexpr uint8_t kWireId = 57;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "CreateRemoteControllerPacket";
    CreateRemoteControllerPacket() : TPacket(kWireId) {}
    CreateRemoteControllerPacket(uint16_t networkId, uint32_t introUniqueId) : TPacket(kWireId) {
        Record().networkId.Set(networkId);
        Record().introUniqueId.Set(introUniqueId);
    }
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint32_t IntroUniqueId() const { return Record().introUniqueId.Get(); }
    // Every live instance of the intro without a remote controller gets one;
    // none lives yet: the packet waits.
    bool Receive(NetworkPlayer* player) override;
};

// A section of an uber object enters a state: {network id of the composite,
// section index, state (signed), action flag (0 or 1)}.
class UberObjectEnterStatePacket : public TPacket<Packet, UberObjectEnterStatePacketData> {
public:
    static constexpr uint8_t kWireId = 81;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "UberObjectEnterStatePacket";
    UberObjectEnterStatePacket() : TPacket(kWireId) {}
    UberObjectEnterStatePacket(uint16_t networkId, uint8_t section, int8_t state, bool actionFlag);
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint8_t Section() const { return Record().section; }
    int8_t State() const { return Record().state; }
    bool ActionFlag() const { return Record().action != 0; }
    // An unhandled packet (no such section yet, or one that took a
    // transition this frame) waits on the retry list.
    bool Receive(NetworkPlayer* player) override;
    // Installed by the uber object code: true when handled.
    using ReceiveHandler = bool (*)(const UberObjectEnterStatePacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// A section of an uber object follows a transition: {network id, section
// index (0xFF = the controller's own instance), the transition's index in
// the state's list (signed), the state (signed)}.
class UberObjectFollowTransitionPacket : public TPacket<Packet, UberObjectFollowTransitionPacketData> {
public:
    static constexpr uint8_t kWireId = 80;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "UberObjectFollowTransitionPacket";
    UberObjectFollowTransitionPacket() : TPacket(kWireId) {}
    UberObjectFollowTransitionPacket(uint16_t networkId, uint8_t section, int8_t transition, int8_t state);
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint8_t Section() const { return Record().section; }
    int8_t Transition() const { return Record().transition; }
    int8_t State() const { return Record().state; }
    // Handled, dropped, or (a transition already came this frame) kept on
    // the retry list.
    bool Receive(NetworkPlayer* player) override;
    // Installed by the uber object code: false keeps the packet for later.
    using ReceiveHandler = bool (*)(const UberObjectFollowTransitionPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// An object a section spawned on the host: the new object's network id (its
// creation fields, the object id unset), then {section controller network id,
// section index (0xFF = the controller's own instance), state, position of the
// spawn action among the state's spawn actions, and as the spawn parameter the
// spawned intro unique id}.
class InstanceUberSpawnPacket : public TPacket<CreationPacket, InstanceUberSpawnData> {
public:
    static constexpr uint8_t kWireId = 24;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "InstanceUberSpawnPacket";
    InstanceUberSpawnPacket() : TPacket(kWireId) {}
    InstanceUberSpawnPacket(uint16_t networkId, uint16_t parentId, uint8_t section, uint32_t state,
                            uint32_t actionPosition, uint32_t introUniqueId);
    uint16_t ParentId() const { return Record().uberId.Get(); }
    uint8_t Section() const { return Record().section; }
    uint32_t State() const { return Record().stateIndex.Get(); }
    uint32_t ActionPosition() const { return Record().entryIndex.Get(); }
    uint32_t IntroUniqueId() const { return Record().parameter.Get(); }
    bool Receive(NetworkPlayer* player) override;
    // Installed by the uber object code.
    using ReceiveHandler = void (*)(const InstanceUberSpawnPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// An animated section's position: {network id, section index (0xFF = the
// controller's own instance), x, y, z}.
class AnimatedObjectSyncPacket : public TPacket<Packet, AnimatedObjectSyncData> {
public:
    static constexpr uint8_t kWireId = 104;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "AnimatedObjectSyncPacket";
    AnimatedObjectSyncPacket() : TPacket(kWireId) {}
    AnimatedObjectSyncPacket(uint16_t networkId, uint8_t section, const float position[3]);
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint8_t Section() const { return Record().section; }
    float Position(int32_t axis) const { return axis >= 0 && axis < 3 ? Record().position.v[axis].Get() : 0.0f; }
    bool Receive(NetworkPlayer* player) override;
    using ReceiveHandler = void (*)(const AnimatedObjectSyncPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// An uber object's joint anchor, sent by the machine that owns the composite
// when a joint is placed in its section's frame: {network id, the joint
// record's index in the object's joint table, anchor x, y, z}.
class JointAnchorUpdatePacket : public TPacket<Packet, JointAnchorUpdatePacketData> {
public:
    static constexpr uint8_t kWireId = 112;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "JointAnchorUpdatePacket";
    JointAnchorUpdatePacket() : TPacket(kWireId) {}
    JointAnchorUpdatePacket(uint16_t networkId, uint8_t joint, const float anchor[3]);
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint8_t JointIndex() const { return Record().joint; }
    float Anchor(int32_t i) const { return i >= 0 && i < 3 ? Record().anchor.v[i].Get() : 0.0f; }
    bool Receive(NetworkPlayer* player) override;
    // Installed by the uber object code.
    using ReceiveHandler = void (*)(const JointAnchorUpdatePacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// A projectile's push on an uber section, sent by the host so the partner
// applies it too: {network id, section index (0xFF: the controller's own
// instance), the push's kind and which vector travels, that vector, the
// application point relative to the section instance}. Of impulse, force and
// torque one travels: the impulse when it is not zero, else the torque when
// the force is zero, else the force. The point goes as whole units, cut
// toward zero and held within 16 bits.
class ApplyExternalForcesPacket : public TPacket<Packet, ApplyExternalForcesPacketData> {
public:
    static constexpr uint8_t kWireId = 19;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "ApplyExternalForcesPacket";
    static constexpr uint8_t kVectorForce = 0;
    static constexpr uint8_t kVectorImpulse = 1;
    static constexpr uint8_t kVectorTorque = 2;
    ApplyExternalForcesPacket() : TPacket(kWireId) {}
    // `vectors`: point, impulse, force, torque; `origin`: the section
    // instance's position the point is taken from.
    ApplyExternalForcesPacket(uint16_t networkId, uint8_t section, const float vectors[4][3], int32_t kind,
                              const float origin[3]);
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    uint8_t Section() const { return Record().section; }
    // Vector v (0 the point relative to the section instance, 1 impulse, 2
    // force, 3 torque), axis a; the two vectors that did not travel are 0.
    float Value(int32_t v, int32_t a) const;
    int32_t Kind() const { return Record().type & 0x0F; }
    bool Receive(NetworkPlayer* player) override;
    // Installed by the uber object code.
    using ReceiveHandler = void (*)(const ApplyExternalForcesPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// A body's state from its controller (unreliable): the body-state block on
// the unreliable header, its host time cut to 16 bits.
class BodyPacket : public TPacket<BasicUnreliablePacket, BodyData> {
public:
    static constexpr uint8_t kWireId = 18;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "BodyPacket";
    BodyPacket() : TPacket(kWireId) {}
    explicit BodyPacket(const BodyStateBlock& block);
    BodyStateBlock Block() const;
    uint8_t Section() const { return Record().section; }
    // The body stream's sequence is the controller's body record's for the
    // section; a remote controller keeps one received number per section.
    void BeforeSend() override;
    bool IsNewer() const override;
    void StoreSequence() override;
    void Apply(NetworkPlayer* player) override;
    // Installed by the uber object code.
    using ReceiveHandler = void (*)(const BodyPacket& packet);
    static ReceiveHandler s_receiveHandler;
};

// A position in full (unreliable): {header, x, y, z}. A physics object's
// controller without an agreed anchor sends its body's; the base of the
// character anchor kinds (net/position_packets.h).
class BaseAnchorPosPacket : public TPacket<BasicUnreliablePacket, BaseAnchorPosData> {
public:
    static constexpr uint8_t kWireId = 2;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "BaseAnchorPosPacket";
    BaseAnchorPosPacket() : TPacket(kWireId) {}
    BaseAnchorPosPacket(uint16_t networkId, const float position[3]);
    float Position(int32_t axis) const { return axis >= 0 && axis < 3 ? Record().position.v[axis].Get() : 0.0f; }
    // The anchor handshake of the mirroring side (any remote controller).
    void Apply(NetworkPlayer* player) override;

protected:
    // The previous target takes the old one and the target becomes the
    // position; a controller waiting to acknowledge adopts it as its anchor
    // and tells the owner (BaseAnchorAckPacket). The controller of the id
    // when it carries `flag` (0: any) and the position is finite, else null.
    InstanceRemoteController* TakeAnchor(uint32_t flag) const;
};
