/*
 * Decides whether a player can stand against a wall by casting rays in an attach frame whose -y
 * side faces the wall. The attach test builds a frame from its record and passes it to the
 * clearance check, which probes that frame or, near a corner, builds one frame on each side and
 * lets the move zone settle a disagreement. The ray lengths are read from the player's object data
 * on each call, so nothing is kept between calls.
 */
#include "game/traversal/wall_hug_probes.h"

#include <cmath>
#include <cstring>

#include "game/traversal/markup_attach_helpers.h"
#include "game/traversal/markup_geometry.h"
#include "instance/markup/markup_segment_helpers.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"
#include "physics/multibody_system.h"
#include "core/debug/debug_channels.h"

namespace {

constexpr uint32_t kKindWallHug = 0x40000000u;
constexpr uint32_t kSlopeKinds = 0xE000000u;
constexpr float kCornerProbeDistance = 135.9015f;
constexpr float kCornerStep = 0.1f;
constexpr int32_t kPropertyMoveZone = 133;
constexpr int32_t kZoneBothBlocked = 49;
constexpr int32_t kCodeGrappleSide1 = 167;
constexpr int32_t kCodeGrappleSide2 = 168;

// Copies the bytes out, since a raw offset promises neither alignment nor a matching type. A null
// instance or missing object data gives zero. The caller must pair the offset with the right type
// and keep it inside the data.
template <typename T>
T ReadData(const Instance* instance, uint32_t offset) {
    T v{};
    const PlayerObjectData* data = instance != nullptr ? PLAYER_GetObjectData(instance) : nullptr;
    if (data != nullptr) std::memcpy(&v, reinterpret_cast<const uint8_t*>(data) + offset, sizeof v);
    return v;
}
float ReadS16(const Instance* instance, uint32_t offset) {
    return static_cast<float>(ReadData<int16_t>(instance, offset));
}

qel::Vector3 FramePoint(const qel::Matrix4& m, const qel::Vector3& local) {
    qel::Vector3 out;
    qel::Matrix4TransformPoint(out, m, local);
    return qel::Vector3(out.x, out.y, out.z);
}

// One wall ray in the frame from y = +back to y = -far at the probe height.
bool WallRay(const qel::Matrix4& frame, Instance* player, float far, float back) {
    CollisionRayRecord record;
    WallHugSetProbeRay(player, record, far, back);
    record.start = FramePoint(frame, record.start);
    record.end = FramePoint(frame, record.end);
    return CollisionRayQuery(kWallHugRayMask, record, player);
}

}  // namespace

void WallHugSetProbeRay(const Instance* player, CollisionRayRecord& record, float far, float near) {
    const float h = ReadS16(player, kWallHugProbeHeightOffset);
    record.start = qel::Vector3(0.0f, near, h, 0.0f);
    record.end = qel::Vector3(0.0f, -far, h, 0.0f);
}

// Both start and length are signed z offsets from the point. A miss returns length itself, a hit
// the unsigned distance from the point to the ray's end, read as the place of the hit. With a
// length of -100, a miss gives -100 and a hit 30 below gives 30, so a negative length keeps the
// two apart.
float Player::MeasureClearance(const qel::Vector3& point, float length, float start) const {
    CollisionRayRecord record;
    record.start = qel::Vector3(point.x, point.y, point.z + start);
    record.end = qel::Vector3(point.x, point.y, point.z + length);
    if (!CollisionRayQuery(kWallHugRayMask, record, m_instance)) return length;
    return std::fabs(record.end.z - point.z);
}

bool WallHugHasSupport(Agent* agent, const qel::Vector3& point) {
    const Instance* owner = agent != nullptr ? agent->owner : nullptr;
    const Player* player = owner != nullptr ? INSTANCE_GetPlayer(owner) : nullptr;
    if (player == nullptr) return false;
    const float depth = ReadS16(owner, kWallHugSupportDepthOffset);
    const float range = ReadS16(owner, kWallHugSupportRangeOffset);
    const float v = player->MeasureClearance(point, -depth, ReadS16(owner, kWallHugProbeHeightOffset));
    // A miss returns exactly -depth, so the strict lower bound rejects it. With depth 100 and
    // range 50, a hit 30 away passes and one 80 away fails.
    return -depth < v && v < range;
}

bool WallHugMoveZoneSide(const MarkupItem* item, int32_t zone, float parameter, Agent* agent) {
    return WallHugCheckClearance(item, zone, parameter, agent);
}

// The long ray must hit before a miss of the short one can mean a wall at a usable distance. With
// a reach of 80 and a minimum of 30, a wall at 50 goes on to the support test and one at 20 is
// blocked.
int32_t WallHugProbeFrame(const qel::Matrix4& frame, Agent* agent) {
    Instance* player = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr) return kWallHugNoWall;
    const float back = ReadS16(player, kWallHugProbeBackOffset);
    const float minimum = ReadData<float>(player, kWallHugWallMinimumOffset);
    if (!WallRay(frame, player, ReadS16(player, kWallHugWallReachOffset), back)) return kWallHugNoWall;
    if (WallRay(frame, player, minimum, back)) return kWallHugBlocked;
    const qel::Vector3 q = FramePoint(frame, qel::Vector3(0.0f, -minimum, 0.0f));
    return WallHugHasSupport(agent, q) ? kWallHugClear : kWallHugBlocked;
}

void WallHugCornerProbes(const MarkupItem* item, float parameter, int32_t neighbour, float& t1, float& t2,
                         qel::Vector3& p1, qel::Vector3& p2) {
    const int32_t s = static_cast<int32_t>(parameter);
    int32_t r = 0;
    // A parameter that rounds to 0 takes corner 0 whatever the neighbour is. Otherwise a neighbour
    // below the parameter selects the segment's start, else its end: 2.95 with neighbour 3 and
    // 3.05 with neighbour 2 both give corner 3, probed on segments 2 and 3.
    if (static_cast<int32_t>(parameter + 0.5f) != 0) r = static_cast<float>(neighbour) < parameter ? s : s + 1;
    float b = static_cast<float>(r) - kCornerStep;
    // Corner 0 gives -0.1, which on an item of 4 segments becomes 3.9 and so selects the last
    // segment.
    if (b < 0.0f && item != nullptr) b += static_cast<float>(item->segmentCount);
    const float a = static_cast<float>(r) + kCornerStep;
    t1 = MARKUP_GetSegmentProbePoint(item, static_cast<int32_t>(b), p1, true, kCornerProbeDistance);
    t2 = MARKUP_GetSegmentProbePoint(item, static_cast<int32_t>(a), p2, false, kCornerProbeDistance);
}

int32_t WallHugCheckClearance(Agent* agent, const qel::Matrix4& frame, const MarkupItem* item, float parameter) {
    Instance* player = agent != nullptr ? agent->owner : nullptr;
    if (item == nullptr || !MARKUP_IsNearPoint(parameter) || !MARKUP_GetPositionAlong(player, nullptr, item, parameter))
        return WallHugProbeFrame(frame, agent);
    const int32_t s = static_cast<int32_t>(parameter);
    const int32_t n = MARKUP_NextSegment(s, parameter, item);
    float t1 = 0.0f, t2 = 0.0f;
    qel::Vector3 p1, p2;
    WallHugCornerProbes(item, parameter, n, t1, t2, p1, p2);
    qel::Matrix4 m1, m2;
    MARKUP_GetAttachMatrix(player, m1, item, t1, p1, true);
    MARKUP_GetAttachMatrix(player, m2, item, t2, p2, true);
    const int32_t r1 = WallHugProbeFrame(m1, agent);
    const int32_t r2 = WallHugProbeFrame(m2, agent);
    // Equal answers need no move zone. A null agent also returns here, since both probes then
    // report no wall, so the agent can be read below.
    if (r1 == r2) return r1;
    int32_t zone = -1;
    if (const SCProperty* p = agent->GetPropertyValue(kPropertyMoveZone)) zone = SCPROPERTY_GetInt(p);
    if (zone == kZoneBothBlocked) return kWallHugBlocked;
    const bool after = WallHugMoveZoneSide(item, zone, parameter, agent);
    // Once the sides differ, no wall on the chosen side counts as blocked. With r1 clear and r2 no
    // wall, zone 51 gives clear and zone 52 blocked.
    return (after ? r2 : r1) == kWallHugClear ? kWallHugClear : kWallHugBlocked;
}

bool WallHugCanAttach(Agent* agent, const MarkupAttachRecord& record, const qel::Vector3& point) {
    const MarkupItem* item = record.item;
    if (item == nullptr || (item->flags & kKindWallHug) == 0) return false;
    qel::Matrix4 m;
    MARKUP_GetAttachMatrix(agent != nullptr ? agent->owner : nullptr, m, item, record.position, point, true);
    return WallHugCheckClearance(agent, m, item, record.position) == kWallHugClear;
}

bool MARKUP_IsVerticalOrHorizontalEnough(const MarkupItem* item) {
    if (item == nullptr || (item->flags & kSlopeKinds) == 0) return false;
    return MARKUP_IsVerticalEnough(item) || MARKUP_IsHorizontalEnough(item);
}

bool PSCCF_GrappleSide(Agent* agent, ConditionScratch*, const SCCondition* item) {
    Instance* owner = agent != nullptr ? agent->owner : nullptr;
    const Player* player = owner != nullptr ? INSTANCE_GetPlayer(owner) : nullptr;
    const int32_t code = SCCond_GetComparison(item);
    bool r = false;
    if (player != nullptr) {
        if (code == kCodeGrappleSide1) r = player->m_grappleSide == 1;
        else if (code == kCodeGrappleSide2) r = player->m_grappleSide == 2;
    }
    // Without a player the plain answer is false, so a negated condition is then true.
    return r != SCCond_IsNegated(item);
}

bool WallHugCheckClearance(const MarkupItem* item, int32_t zone, float position, Agent* agent) {
    switch (zone) {
        case 52: return true;
        case 51: return false;
        case 53: {
            // The cast is guarded because converting a float outside the int32 range is undefined;
            // such a value, or a NaN, takes segment 0. The comparison is strict, so an axis square
            // to the segment gives false.
            qel::Vector3 first, second;
            if (item == nullptr || agent == nullptr || agent->owner == nullptr ||
                !MarkupItem::GetSegment(item,
                                        position > -2147483648.0f && position < 2147483648.0f
                                            ? static_cast<int32_t>(position)
                                            : 0,
                                        first, second))
                return false;
            qel::Vector3 along(second.x - first.x, second.y - first.y, second.z - first.z);
            qel::Vector3Normalize(along);
            qel::Matrix4 m;
            qel::Matrix4BuildRotationZYX(m, agent->owner->rotation);
            const qel::Vector3 axis(-m.m[1][0], -m.m[1][1], -m.m[1][2]);
            return qel::Vector3Dot(along, axis) > 0.0f;
        }
        default:
            // A missing move zone property arrives here as -1 and so picks the side after the
            // corner.
            QEL_DPRINTF(g_dcStateControl, "%s",
                        "WallHugCheckClearance() found an invalid EnumSCCondComparison_MoveZone and may not produce "
                        "desirable behavior.");
            return true;
    }
}
