// The packets that make the partner attach remote controllers to its copies
// of this machine's instances, and put an uber object's sections in the
// states they are in here. Multi-byte fields in network byte order. Main
// thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "net/packets.h"

// A player character's controller: {network id, object id (32-bit)}.
class CreationPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 20;
    static constexpr int32_t kPayloadSize = 6;
    CreationPacket(uint16_t networkId, int32_t objectId);
    uint16_t NetworkId() const;
    int32_t ObjectId() const;
    const uint8_t* Bytes() const { return m_bytes; }
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<CreationPacket>(*this); }

private:
    uint8_t m_bytes[kPayloadSize];
};

// Any other instance's controller: {network id, intro unique id (32-bit)}.
class CreateRemoteControllerPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 57;
    static constexpr int32_t kPayloadSize = 6;
    CreateRemoteControllerPacket(uint16_t networkId, uint32_t introUniqueId);
    uint16_t NetworkId() const;
    uint32_t IntroUniqueId() const;
    const uint8_t* Bytes() const { return m_bytes; }
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<CreateRemoteControllerPacket>(*this); }

private:
    uint8_t m_bytes[kPayloadSize];
};

// A section of an uber object enters a state: {network id of the composite,
// section index, state (signed), action flag (0 or 1)}.
class UberObjectEnterStatePacket : public Packet {
public:
    static constexpr uint8_t kWireId = 81;
    static constexpr int32_t kPayloadSize = 5;
    UberObjectEnterStatePacket(uint16_t networkId, uint8_t section, int8_t state, bool actionFlag);
    uint16_t NetworkId() const;
    uint8_t Section() const { return m_bytes[2]; }
    int8_t State() const { return static_cast<int8_t>(m_bytes[3]); }
    bool ActionFlag() const { return m_bytes[4] != 0; }
    const uint8_t* Bytes() const { return m_bytes; }
    // An unhandled packet (no such section yet, or one that took a
    // transition this frame) waits on the retry list.
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<UberObjectEnterStatePacket>(*this); }
    // Installed by the uber object code: true when handled.
    using ReceiveHandler = bool (*)(const UberObjectEnterStatePacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint8_t m_bytes[kPayloadSize];
};

// A section of an uber object follows a transition: {network id, section
// index (0xFF = the controller's own instance), the transition's index in
// the state's list (signed), the state (signed)}.
class UberObjectFollowTransitionPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 80;
    static constexpr int32_t kPayloadSize = 5;
    UberObjectFollowTransitionPacket(uint16_t networkId, uint8_t section, int8_t transition, int8_t state);
    uint16_t NetworkId() const;
    uint8_t Section() const { return m_bytes[2]; }
    int8_t Transition() const { return static_cast<int8_t>(m_bytes[3]); }
    int8_t State() const { return static_cast<int8_t>(m_bytes[4]); }
    const uint8_t* Bytes() const { return m_bytes; }
    // Handled, dropped, or (a transition already came this frame) kept on
    // the retry list.
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<UberObjectFollowTransitionPacket>(*this); }
    // Installed by the uber object code: false keeps the packet for later.
    using ReceiveHandler = bool (*)(const UberObjectFollowTransitionPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint8_t m_bytes[kPayloadSize];
};

// An object a section spawned on the host: the new object's network id (its
// creation header), then {section controller network id, section index
// (0xFF = the controller's own instance), state, position of the spawn
// action among the state's spawn actions, the spawned intro unique id}.
class InstanceUberSpawnPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 24;
    static constexpr int32_t kPayloadSize = 17;
    InstanceUberSpawnPacket(uint16_t networkId, uint16_t parentId, uint8_t section, uint32_t state,
                            uint32_t actionPosition, uint32_t introUniqueId);
    uint16_t NetworkId() const;
    void SetNetworkId(uint16_t id);
    uint16_t ParentId() const;
    uint8_t Section() const { return m_bytes[4]; }
    uint32_t State() const;
    uint32_t ActionPosition() const;
    uint32_t IntroUniqueId() const;
    const uint8_t* Bytes() const { return m_bytes; }
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<InstanceUberSpawnPacket>(*this); }
    // Installed by the uber object code.
    using ReceiveHandler = void (*)(const InstanceUberSpawnPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint8_t m_bytes[kPayloadSize];
};

// A spear-kind projectile a launcher fired: {projectile controller id, holder
// controller id, 1, projectile object id, origin bone reference, aim point
// x, y, z, speed}.
class SpearPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 72;
    static constexpr int32_t kPayloadSize = 27;
    SpearPacket(uint16_t projectileId, uint16_t holderId, uint16_t objectId, int32_t originBone,
                const float aim[3], float speed);
    uint16_t ProjectileId() const;
    uint16_t HolderId() const;
    uint16_t ObjectId() const;
    int32_t OriginBone() const;
    float Aim(int32_t axis) const;
    float Speed() const;
    const uint8_t* Bytes() const { return m_bytes; }
    // The partner's projectile follows from its own controller: nothing here.
    void Receive() override {}
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<SpearPacket>(*this); }

private:
    uint8_t m_bytes[kPayloadSize];
};

// An animated section's position: {network id, section index (0xFF = the
// controller's own instance), x, y, z}.
class AnimatedObjectSyncPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 104;
    static constexpr int32_t kPayloadSize = 15;
    AnimatedObjectSyncPacket(uint16_t networkId, uint8_t section, const float position[3]);
    uint16_t NetworkId() const;
    uint8_t Section() const { return m_bytes[2]; }
    float Position(int32_t axis) const;
    const uint8_t* Bytes() const { return m_bytes; }
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<AnimatedObjectSyncPacket>(*this); }
    using ReceiveHandler = void (*)(const AnimatedObjectSyncPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint8_t m_bytes[kPayloadSize];
};

// An uber object's joint anchor, sent by the machine that owns the composite
// when a joint is placed in its section's frame: {network id, the joint
// record's index in the object's joint table, anchor x, y, z}, little-endian
// (as the joint tables are).
class JointAnchorUpdatePacket : public Packet {
public:
    static constexpr uint8_t kWireId = 112;
    static constexpr int32_t kPayloadSize = 15;
    JointAnchorUpdatePacket(uint16_t networkId, uint8_t joint, const float anchor[3]);
    uint16_t NetworkId() const;
    uint8_t JointIndex() const { return m_bytes[2]; }
    float Anchor(int32_t i) const;
    const uint8_t* Bytes() const { return m_bytes; }
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<JointAnchorUpdatePacket>(*this); }
    // Installed by the uber object code.
    using ReceiveHandler = void (*)(const JointAnchorUpdatePacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint8_t m_bytes[kPayloadSize];
};

// A projectile's push on an uber section, sent by the host so the partner
// applies it too: {network id, section index (0xFF: the controller's own
// instance), point, impulse, force, torque (x, y, z each), the push's kind},
// network byte order.
class ApplyExternalForcesPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 113;
    static constexpr int32_t kPayloadSize = 55;
    ApplyExternalForcesPacket(uint16_t networkId, uint8_t section, const float vectors[4][3], int32_t kind);
    explicit ApplyExternalForcesPacket(const uint8_t bytes[kPayloadSize]);
    uint16_t NetworkId() const;
    uint8_t Section() const { return m_bytes[2]; }
    // Vector v (0 point, 1 impulse, 2 force, 3 torque), axis a.
    float Value(int32_t v, int32_t a) const;
    int32_t Kind() const;
    const uint8_t* Bytes() const { return m_bytes; }
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<ApplyExternalForcesPacket>(*this); }
    // Installed by the uber object code.
    using ReceiveHandler = void (*)(const ApplyExternalForcesPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint8_t m_bytes[kPayloadSize] = {};
};

// A body's state from its controller (unreliable): the body-state block,
// network byte order (31 bytes).
class BodyPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 114;
    static constexpr int32_t kPayloadSize = 31;
    explicit BodyPacket(const BodyStateBlock& block);
    BodyStateBlock Block() const;
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<BodyPacket>(*this); }
    // Installed by the uber object code.
    using ReceiveHandler = void (*)(const BodyPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint8_t m_bytes[kPayloadSize] = {};
};

// A controller no longer anchored sends its base position instead:
// {network id, x, y, z}, network byte order.
class BaseAnchorPosPacket : public Packet {
public:
    static constexpr uint8_t kWireId = 115;
    static constexpr int32_t kPayloadSize = 14;
    BaseAnchorPosPacket(uint16_t networkId, const float position[3]);
    uint16_t NetworkId() const;
    float Position(int32_t axis) const;
    void Receive() override;
    std::unique_ptr<Packet> Clone() const override { return std::make_unique<BaseAnchorPosPacket>(*this); }
    // Installed by the uber object code.
    using ReceiveHandler = void (*)(const BaseAnchorPosPacket& packet);
    static ReceiveHandler s_receiveHandler;

private:
    uint8_t m_bytes[kPayloadSize] = {};
};
