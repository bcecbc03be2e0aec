/*
 * Decides whether the player's body has room at a point on a markup item and stores the verdict in
 * the player's attachState.blocked. MARKUP_CheckAttachSpace and the shorter MARKUP_TestAttachSpace
 * pick a test from the item's flags and slope: a box check through the replaceable clearance
 * query, a wall ray, or a pair of side rays. Both save the old verdict in previousBlocked before
 * they write a new one. MARKUP_CachedSpaceTest runs similar tests for a jump candidate, but
 * returns the result and remembers it in the caller's cache instead of touching the player's
 * state.
 */
#include "game/traversal/markup_space_tests.h"
#include "game/traversal/traversal_hooks.h"

#include <cmath>
#include <cstring>

#include "ai/markup_corner.h"
#include "core/math/scalar.h"
#include "game/traversal/jump_candidates.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"
#include "physics/multibody_system.h"
#include "game/player/player_accessors.h"
#include "game/traversal/markup_services.h"

using qel::Vector3;

namespace {

constexpr float kPi = 3.14159265358979f;
const Vector3 kUp(0.0f, 0.0f, 1.0f, 0.0f);

Vector3 Row(const qel::Matrix4& m, int32_t r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2], 0.0f); }

// The record is copied out on a miss as well as on a hit, so look at the return value first. After
// a hit the callers below take the record's end as the contact point, no longer as the `to` they
// passed in.
bool Ray(const Vector3& from, const Vector3& to, const Instance* ignore, CollisionRayRecord* out = nullptr) {
    CollisionRayRecord ray;
    ray.start = from;
    ray.end = to;
    const bool hit = CollisionRayQuery(kMarkupSpaceRayFlags, ray, const_cast<Instance*>(ignore));
    if (out != nullptr) *out = ray;
    return hit;
}

// The world's clearance: a ray across the box's height and one along its
// length, each from the frame's origin; room when neither hits.
bool WorldClearance(const Instance* instance, const qel::Matrix4& frame, float radius, float extra, const char*) {
    const Vector3 o = Row(frame, 3);
    const Vector3 along = Row(frame, 0);
    // Runs from one radius to two radii above the origin, 30 to 60 for a radius of 30, so a floor
    // at the origin itself does not count as an obstacle.
    if (Ray(o + kUp * radius, o + kUp * (radius * 2.0f), instance)) return false;
    // A negative extra sends this ray against the frame's first row; zero skips it, since it would
    // have no length.
    if (extra != 0.0f && Ray(o + kUp * radius, o + kUp * radius + along * extra, instance)) return false;
    return true;
}

// Shared by all clearance checks here. The setter swaps null for WorldClearance, so the pointer
// can be called without a test.
MarkupClearanceQuery s_query = &WorldClearance;

Agent* AgentZero(const Player* player) {
    return player != nullptr && player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(0) : nullptr;
}

// The box frame at point p on segment i: side = the segment direction turned
// by -pi/2 about z, up, the direction itself; none for a segment of no length.
bool SegmentFrame(const MarkupItem* item, int32_t i, Vector3& a, Vector3& b, Vector3& dir, qel::Matrix4& frame,
                  const Vector3& p) {
    // Callers may pass their own `a` as p: it is a reference, and GetSegment fills `a` before p is
    // read, so the frame then sits at the segment's start. They do this to learn a, b and dir, and
    // call again with the real point.
    if (!MarkupItem::GetSegment(item, i, a, b) || !MarkupVector_Unit(b - a, dir)) return false;
    Vector3 side;
    qel::Vector3RotateAboutZ(side, dir, -kPi / 2.0f);
    side.w = 0.0f;
    MARKUP_SetMatrixRows(frame, side, dir, kUp, p);
    return true;
}

}  // namespace

void MARKUP_SetClearanceQuery(MarkupClearanceQuery query) { s_query = query != nullptr ? query : &WorldClearance; }

bool MARKUP_ClearanceQuery(const Instance* instance, const qel::Matrix4& frame, float radius, float extra,
                           const char* label) {
    return s_query(instance, frame, radius, extra, label);
}

// True when the body fits at position x, a segment index plus a fraction. Inside a segment one
// clearance check decides; within 0.01 of a joint it is enough that the body fits on either of the
// two segments.
bool MARKUP_SweepSegmentBox(const Instance* instance, const MarkupItem* item, float x, const Vector3& point,
                            Agent* agent) {
    (void)point;
    if (item == nullptr || item->segmentCount <= 0 || !std::isfinite(x)) return false;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    const float radius = PLAYER_DataInt16(data, kDataProbeRadius);
    const int32_t n = item->segmentCount;
    // The clamp keeps i a real segment, which lets f reach 1 at the item's end: with four
    // segments, x = 4.0 gives i = 3 and f = 1, while x = 3.0 gives i = 3 and f = 0.
    int32_t i = static_cast<int32_t>(std::floor(x));
    if (i < 0) i = 0;
    if (i >= n) i = n - 1;
    const float f = x - static_cast<float>(i);
    const bool closed = (item->flags & kMarkupFlagClosed) != 0;
    int32_t neighbour = -1;
    int32_t toward = 0;
    if (f > 0.99f) {
        // With four segments, 2.995 picks neighbour 3 and 3.0 picks neighbour 2. A closed item
        // wraps round; an open end keeps -1 and takes the single check further down.
        neighbour = i + 1 < n ? i + 1 : (closed ? 0 : -1);
        toward = 1;
    } else if (f < 0.01f) {
        neighbour = i > 0 ? i - 1 : (closed ? n - 1 : -1);
        toward = -1;
    }
    Vector3 a, b, dir;
    qel::Matrix4 frame;
    if (neighbour >= 0) {
        if (SegmentFrame(item, i, a, b, dir, frame, a)) {
            // Moves the box past the joint along this segment's own direction. If it fits there,
            // the neighbour is not looked at.
            const Vector3 p = a + (b - a) * f + dir * (kMarkupSweepNeighbourShift * static_cast<float>(toward));
            SegmentFrame(item, i, a, b, dir, frame, p);
            if (MARKUP_ClearanceQuery(instance, frame, radius, 0.0f, "segment")) return true;
        }
        // The neighbour at its own end at the joint, moved back toward i.
        if (!SegmentFrame(item, neighbour, a, b, dir, frame, a)) return false;
        const Vector3 q = toward > 0 ? a - dir * kMarkupSweepNeighbourShift : b + dir * kMarkupSweepNeighbourShift;
        SegmentFrame(item, neighbour, a, b, dir, frame, q);
        return MARKUP_ClearanceQuery(instance, frame, radius, 0.0f, "otherSegment");
    }
    if (!SegmentFrame(item, i, a, b, dir, frame, a)) return false;
    const Vector3 p = a + (b - a) * f;
    SegmentFrame(item, i, a, b, dir, frame, p);
    float extra = 0.0f;
    const float side = PLAYER_DataInt16(data, kDataSideProbeRadius);
    const float length = MarkupVector_Length(b - a);
    const int32_t code = agent != nullptr ? MarkupSegmentDirectionCode(agent) : 0;
    // The extra length is capped by the side probe radius and by 80% of what is left of the end
    // segment. With f = 0.75, a length of 200 and a side radius of 60, code 4 on the last segment
    // gives -(0.8 * 0.25 * 200) = -40. Other segments and codes keep 0.
    if (code == 4 && i == n - 1) extra = -std::fmin(side, 0.8f * (1.0f - f) * length);
    else if (code == 3 && i == 0) extra = std::fmin(side, 0.8f * f * length);
    return MARKUP_ClearanceQuery(instance, frame, radius, extra, "segment");
}

// Casts two parallel rays along the facing, one on each side of the point. What counts as support
// depends on whether the player faces across the item or along it. `flags` may be null and is
// written only in the one-sided case, so set it beforehand.
bool MARKUP_FindSideSupport(uint32_t* flags, const MarkupItem* item, const Vector3& point, Agent* agent) {
    if (agent == nullptr || agent->owner == nullptr || item == nullptr) return false;
    if (!MarkupItem_IsSlopeWithin(item, PLAYER_GetTuningFloat(kTuningHorizontalTolerance))) return false;
    const PlayerObjectData* data = agent->objectData != nullptr ? agent->objectData : PLAYER_GetObjectData(agent->owner);
    const PhysicsProxyPreset* record = data != nullptr ? data->proxyPreset.Get() : nullptr;
    if (record == nullptr) return false;
    float v[4];
    // The four distances are read as raw floats from byte 28 of the record, so this line depends
    // on its exact layout.
    std::memcpy(v, reinterpret_cast<const uint8_t*>(record) + 28, sizeof v);
    const float drop = v[0], front = v[1], sideOffset = v[2], reach = v[3];
    const Instance* instance = agent->owner;
    const Vector3 forward = PLAYER_Forward(instance);
    qel::Matrix4 r;
    qel::Matrix4BuildRotationZYX(r, instance->rotation);
    const Vector3 across = Row(r, 0);
    const Vector3 h = point - kUp * drop;
    bool support[2] = {}, hitAny[2] = {};
    for (int32_t s = 0; s < 2; ++s) {
        const Vector3 shift = across * (s == 0 ? sideOffset : -sideOffset);
        const Vector3 from = h - forward * front + shift;
        const Vector3 to = h + forward * (reach + kMarkupSideReachExtra) + shift;
        CollisionRayRecord ray;
        hitAny[s] = Ray(from, to, instance, &ray);
        // The ray goes on past `reach`, so a hit and a support differ. With front 20 and reach 50
        // it is 196.42 long: a contact 40 from its start supports, one at 120 only sets hitAny.
        support[s] = hitAny[s] && MarkupVector_Length(ray.end - from) <= reach;
    }
    Vector3 a, b, d;
    // 0.34906587 radians is 20 degrees. The absolute value treats facing with the segment and
    // against it alike; a first segment that is missing or has no length counts as turned.
    const bool turned = !MarkupItem::GetSegment(item, 0, a, b) || !MarkupVector_Unit(b - a, d) ||
                        std::fabs(qel::Vector3Dot(d, forward)) < std::cos(0.34906587f);
    if (turned) return support[0] || support[1];
    // When facing along the item, the other ray must miss over its full length, not merely exceed
    // `reach`. Support on both sides therefore gives false.
    if (support[0] && !hitAny[1]) {
        if (flags != nullptr) *flags = 5;
        return true;
    }
    if (support[1] && !hitAny[0]) {
        if (flags != nullptr) *flags = 4;
        return true;
    }
    return false;
}

// The ray spans two probe radii before and behind the point, so a wall slightly on the near side
// is found too. `frame` is left as it was when nothing is hit.
bool MARKUP_WallProbe(Agent* agent, const MarkupItem* item, const Vector3& point, qel::Matrix4& frame) {
    if (agent == nullptr || agent->owner == nullptr || item == nullptr) return false;
    const PlayerObjectData* data = PLAYER_GetObjectData(agent->owner);
    const float reach = PLAYER_DataInt16(data, kDataProbeRadius) * 2.0f;
    const Vector3 forward = PLAYER_Forward(agent->owner);
    CollisionRayRecord ray;
    if (!Ray(point - forward * reach, point + forward * reach, agent->owner, &ray)) return false;
    Vector3 n;
    // Dropping z keeps the frame upright on a leaning wall. A floor or ceiling normal has no level
    // part left, so the facing stands in for it.
    if (!MarkupVector_Unit(Vector3(-ray.normal.x, -ray.normal.y, 0.0f, 0.0f), n)) n = forward;
    Vector3 side;
    qel::Vector3Cross(side, n, kUp);
    MARKUP_SetMatrixRows(frame, n, side, kUp, ray.end);
    return true;
}

// A null or disabled item leaves both the current and the previous verdict unchanged.
void MARKUP_TestAttachSpace(Agent* agent, const MarkupItem* item, const Vector3& point, float parameter) {
    if (agent == nullptr || agent->player == nullptr || item == nullptr || !MarkupItem::IsEnabled(item)) return;
    PlayerAttachState& s = agent->player->attachState;
    s.previousBlocked = s.blocked;
    if ((item->flags & 0x40000000u) != 0) {
        s.blocked = MARKUP_SweepSegmentBox(agent->owner, item, parameter, point, agent) ? PlayerAttachState::kFree
                                                                                         : PlayerAttachState::kBlocked;
    } else if (MARKUP_IsVerticalEnough(item)) {
        qel::Matrix4 frame;
        s.blocked = MARKUP_WallProbe(agent, item, point, frame) ? PlayerAttachState::kFree : PlayerAttachState::kBlocked;
    } else {
        uint32_t flags = 0;
        // Missing side support is recorded as not tested here, whereas a failed sweep or wall
        // probe is recorded as blocked.
        s.blocked = MARKUP_FindSideSupport(&flags, item, point, agent) ? PlayerAttachState::kFree
                                                                       : PlayerAttachState::kNotTested;
    }
}

// Compares the player's height with the item's polyline point 1, preferring the current support to
// the jump target. With a spacing of 30 and that point at z = 100, the result is true below z =
// 70. Without object data the spacing is 0.
bool MARKUP_IsBelowLowest(const Agent* agent) {
    if (agent == nullptr || agent->player == nullptr || agent->owner == nullptr) return false;
    const Player* p = agent->player;
    const MarkupItem* item = p->m_support != nullptr ? p->m_support : p->m_jumpTarget.item;
    Vector3 one;
    if (item == nullptr || !MarkupItem::GetPolylinePoint(one, item, 1)) return false;
    const PlayerObjectData* data = PLAYER_GetObjectData(agent->owner);
    const float spacing = data != nullptr ? data->rungSpacing : 0.0f;
    return -spacing > agent->owner->position.z - one.z;
}

void MARKUP_SetBlockedAll(Player* player) {
    if (player != nullptr) player->attachState.blocked = PlayerAttachState::kBlocked;
}

// Takes over a wall found by MARKUP_WallProbe: marks the place free, stores the wall direction and
// turns the player. The frame's first row must point into the wall, as the yaw comes from it.
void MARKUP_AcceptGroundFrame(Agent* agent, const qel::Matrix4& frame) {
    if (agent == nullptr || agent->player == nullptr) return;
    Player* p = agent->player;
    p->attachState.blocked = PlayerAttachState::kFree;
    const Vector3 d = Row(frame, 0);
    p->attachState.frameDirection = qel::Vector4(d);
    const float yaw = qel::Vector3ToYaw(d);
    p->markupSideAngle = qel::AngleWrapTwoPi(yaw + kPi);
    const TraversalStateHooks& hooks = TRAVERSAL_GetStateHooks();
    // The turn gets the opposite yaw and the steering the yaw into the wall. Either hook may be
    // unset.
    if (hooks.beginTurn != nullptr) hooks.beginTurn(agent, yaw + kPi, true, true, false);
    if (hooks.steerToward != nullptr) hooks.steerToward(agent, yaw);
}

void MARKUP_CheckAttachSpace(Agent* agent, const MarkupItem* item, const Vector3& point, float parameter) {
    if (agent == nullptr || agent->player == nullptr || item == nullptr) return;
    Player* p = agent->player;
    PlayerAttachState& s = p->attachState;
    Vector3 d = Vector3(s.frameDirection);
    Vector3 side;
    qel::Vector3Cross(side, d, kUp);
    // Built from the direction already stored. A wall accepted further down changes frameDirection
    // after this point, so the matrix follows at the next check.
    MARKUP_SetMatrixRows(s.attachMatrix, side, d, kUp, point);
    s.previousBlocked = s.blocked;
    if ((item->flags & kMarkupSpaceTestedKinds) == 0) {
        s.blocked = PlayerAttachState::kNotTested;
        return;
    }
    // Such an item needs no ray unless the player is more than one rung spacing below point 1.
    if ((item->flags & kMarkupFlagType9) != 0 && !MARKUP_IsBelowLowest(agent)) {
        s.blocked = PlayerAttachState::kFree;
        return;
    }
    // Items with flag 0x8000 that get this far skip the geometry tests and end up blocked.
    if ((item->flags & 0x8000u) == 0) {
        const bool vertical = MARKUP_IsVerticalEnough(item);
        qel::Matrix4 frame;
        uint32_t flags = 0;
        if (vertical && MARKUP_WallProbe(agent, item, point, frame)) {
            MARKUP_AcceptGroundFrame(agent, frame);
            return;
        }
        // On a vertical item the wall probe alone decides; a miss does not fall through to the
        // side rays or the sweep.
        if (vertical) {
            MARKUP_SetBlockedAll(p);
            return;
        }
        if (MARKUP_FindSideSupport(&flags, item, point, agent)) {
            s.blocked = PlayerAttachState::kFree;
            return;
        }
        // Only sloped items get the sweep. A horizontal one without side support falls through to
        // blocked.
        if (!MARKUP_IsHorizontalEnough(item)) {
            s.blocked = MARKUP_SweepSegmentBox(agent->owner, item, parameter, point, agent)
                            ? PlayerAttachState::kFree
                            : PlayerAttachState::kBlocked;
            return;
        }
    }
    s.blocked = PlayerAttachState::kBlocked;
}

void PSCAF_P_Markup_CheckSpace(Agent* agent) {
    if (agent == nullptr || agent->player == nullptr) return;
    Player* p = agent->player;
    MARKUP_CheckAttachSpace(agent, p->m_support, Vector3(p->attachPoint), p->supportPosition);
}

// Returns the ray's own result, so true means something was hit between the two distances. The ray
// follows the instance's own up axis and tilts with it; without an instance it is vertical.
bool MARKUP_TestHeadRoom(const Vector3& point, const Instance* instance) {
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    Vector3 up = kUp;
    if (instance != nullptr) {
        qel::Matrix4 r;
        qel::Matrix4BuildRotationZYX(r, instance->rotation);
        up = Row(r, 2);
    }
    return Ray(point - up * PLAYER_DataFloat(data, kDataHeadRoomBelow),
               point + up * PLAYER_DataFloat(data, kDataHeadRoomAbove), instance);
}

bool MARKUP_TestBox(const Instance* instance, const qel::Matrix4& matrix) {
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    const float side = PLAYER_DataInt16(data, kDataBoxHalfSide);
    const float back = PLAYER_DataInt16(data, kDataBoxHalfBack);
    // A box of half sizes (side, back, height): room when its clearance holds.
    (void)back;
    // The radius never drops below 31.605: a side of 20 is raised to it, a side of 50 stays 50.
    return MARKUP_ClearanceQuery(instance, matrix, side > kMarkupBoxTestHeight ? side : kMarkupBoxTestHeight, -back,
                                 "box");
}

bool MARKUP_IsHangHeightInRange(const Agent* agent, const Vector3& target) {
    if (agent == nullptr || agent->owner == nullptr) return false;
    const PlayerObjectData* data = PLAYER_GetObjectData(agent->owner);
    const float h = target.z - agent->owner->position.z;
    // Both limits are exclusive. With 50 below and 120 above, a target from just over -50 to just
    // under 120 relative to the player passes.
    return h > -PLAYER_DataInt16(data, kDataHangBelow) && h < PLAYER_DataInt16(data, kDataHangAbove);
}

bool MARKUP_CachedSpaceTest(Instance* player, Instance* other, int32_t kind, const JumpCandidate& candidate,
                            MarkupSpaceCache& cache) {
    (void)other;
    if (kind < 0 || kind >= MarkupSpaceCache::kKinds) return true;
    // Entries are keyed by test kind alone, not by candidate, so one cache must serve one
    // candidate and be cleared before the next. A kind outside the table passes without being
    // stored.
    if (cache.entries[kind] != 0) return cache.entries[kind] == 1;
    bool pass = true;
    Player* p = nullptr;
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount() && p == nullptr; ++i)
        if (Player* q = PlayerManager::GetPlayer(i); q != nullptr && q->m_instance == player) p = q;
    // No player owning this instance leaves the agent null, which makes the side support test of
    // kind 2 fail.
    Agent* agent = AgentZero(p);
    switch (kind) {
        case 0: {
            qel::Matrix4 m;
            MARKUP_GetAttachMatrix(player, m, candidate.item, candidate.along, candidate.point, false);
            pass = MARKUP_ClearanceQuery(player, m, PLAYER_DataInt16(PLAYER_GetObjectData(player), kDataProbeRadius),
                                         0.0f, "candidate");
            break;
        }
        case 1: {
            // A place the classifier refuses anyway needs no attach frame.
            qel::Matrix4 m;
            if (std::isfinite(candidate.along))
                MARKUP_GetAttachMatrix(player, m, candidate.item, candidate.along, candidate.point, false);
            pass = MarkupCorner_Classify(agent, m, candidate.item, candidate.along) == 1;
            break;
        }
        case 2: {
            uint32_t flags = 0;
            pass = MARKUP_FindSideSupport(&flags, candidate.item, candidate.point, agent);
            break;
        }
        case 3: {
            qel::Matrix4 m;
            MARKUP_GetAttachMatrix(player, m, candidate.item, candidate.along, candidate.point, false);
            pass = MARKUP_TestBox(player, m);
            break;
        }
    }
    cache.entries[kind] = pass ? 1 : 2;
    return pass;
}
