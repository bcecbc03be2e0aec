// The continuously changing state of a replicated character: its position as
// an anchor or as a small offset from the anchor both machines agreed on, a
// player's stick, blend values and heading with a time stamp, an enemy's
// heading; and the agreement itself (the anchor acknowledgement). The
// encodings every kind of this family shares live here too. Main thread only.
#pragma once
#include <cstdint>

#include "net/controller_announce_packets.h"
#include "net/packets.h"

// ---- encodings -------------------------------------------------------------------------

// A value in [-1, 1] as a signed byte: 127 above 0.999, -127 below -0.999,
// else value x 127 truncated; a value that is not a number sends 0.
int8_t NET_FractionByte(float value);
// 127 and -127 are exactly 1 and -1, anything else b / 127.
float NET_FractionFromByte(int8_t b);
// The blend values: value x 127 truncated, no limits; received as b / 127.
int8_t NET_PlainFractionByte(float value);
float NET_PlainFractionFromByte(int8_t b);
// An offset from the anchor: the difference truncated toward zero, held
// within 16 bits (the anchor box keeps it far inside).
int16_t NET_OffsetOf(float difference);
// An enemy's heading: (yaw + pi) / (2 pi) x 255 truncated.
uint8_t NET_EnemyHeadingByte(float yawRadians);
// A player's heading byte back in radians: b x (360 / 255) x (pi / 180).
float NET_HeadingRadians(uint8_t b);
// Whether a player time stamp `received` is newer than `stored`, and the
// milliseconds it lies after it: with the same epoch bit when its count is
// larger (their difference); with the other epoch bit when its count is
// smaller ((difference + 32,768) modulo 32,768).
bool NET_TimeStampNewer(uint16_t received, uint16_t stored, uint32_t* elapsedMs);

// The remote controller of `networkId` when it carries `flag` (0: any); null
// otherwise.
InstanceNetworkController* NET_RemoteControllerWith(uint16_t networkId, uint32_t flag);

// ---- kinds -----------------------------------------------------------------------------

// An offset position (3): {header, x, y, z offsets}. Sent by nothing; the
// base of the character offset kinds.
class BaseOffsetPosPacket : public TPacket<BasicUnreliablePacket, BaseOffsetPosData> {
public:
    static constexpr uint8_t kWireId = 3;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "BaseOffsetPosPacket";
    BaseOffsetPosPacket() : TPacket(kWireId) {}
    int16_t Offset(int32_t axis) const {
        return axis >= 0 && axis < 3 ? static_cast<int16_t>(BaseRecord().offset[axis].Get()) : 0;
    }
    void SetOffsets(const float anchor[4], const qel::Vector3& position);

protected:
    // The mirroring side of an offset kind: the previous target takes the old
    // one, the target becomes anchor + offsets, and the next anchor packet is
    // acknowledged again. The controller of the packet, or null.
    InstanceRemoteController* TakeOffsets(uint32_t flag) const;
    const BaseOffsetPosData& BaseRecord() const { return *reinterpret_cast<const BaseOffsetPosData*>(Bytes()); }
    BaseOffsetPosData& BaseRecord() { return *reinterpret_cast<BaseOffsetPosData*>(WireRecord()); }
};

// The owner's agreement to an anchor (4, reliable): {network id, the anchor
// the partner adopted}. The local controller of the id is anchored there.
class BaseAnchorAckPacket : public TPacket<Packet, BaseAnchorAckData> {
public:
    static constexpr uint8_t kWireId = 4;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "BaseAnchorAckPacket";
    BaseAnchorAckPacket() : TPacket(kWireId) {}
    BaseAnchorAckPacket(uint16_t networkId, const float position[3]);
    uint16_t NetworkId() const { return Record().networkId.Get(); }
    float Position(int32_t axis) const { return axis >= 0 && axis < 3 ? Record().position.v[axis].Get() : 0.0f; }
    // A position that is not finite anchors nothing.
    bool Receive(NetworkPlayer* player) override;
};

// A player's full position and motion (5).
class PlayerAnchorPosPacket : public TPacket<BaseAnchorPosPacket, PlayerAnchorPosData> {
public:
    static constexpr uint8_t kWireId = 5;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "PlayerAnchorPosPacket";
    PlayerAnchorPosPacket() : TPacket(kWireId) {}
    void Apply(NetworkPlayer* player) override;
};

// A player's offset from its anchor and its motion (6).
class PlayerOffsetPosPacket : public TPacket<BaseOffsetPosPacket, PlayerOffsetPosData> {
public:
    static constexpr uint8_t kWireId = 6;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "PlayerOffsetPosPacket";
    PlayerOffsetPosPacket() : TPacket(kWireId) {}
    void Apply(NetworkPlayer* player) override;
};

// An enemy's full position and heading (7).
class AIAnchorPosPacket : public TPacket<BaseAnchorPosPacket, AIAnchorPosData> {
public:
    static constexpr uint8_t kWireId = 7;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "AIAnchorPosPacket";
    AIAnchorPosPacket() : TPacket(kWireId) {}
    void Apply(NetworkPlayer* player) override;
};

// An enemy's offset from its anchor and its heading (8).
class AIOffsetPosPacket : public TPacket<BaseOffsetPosPacket, AIOffsetPosData> {
public:
    static constexpr uint8_t kWireId = 8;
    static constexpr int32_t kSize = kRecordSize;
    static constexpr const char* kName = "AIOffsetPosPacket";
    AIOffsetPosPacket() : TPacket(kWireId) {}
    void Apply(NetworkPlayer* player) override;
};

// The player's motion fields of kinds 5 and 6 on the mirroring side, after
// the position step; `always`: kind 5 applies them whatever the stamp.
void NET_ApplyPlayerMotion(PlayerRemoteController* controller, const PlayerMotionFields& motion, bool always);
