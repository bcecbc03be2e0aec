/*
 * Turns a place on a markup item, given as segment index plus fraction, into attach matrices,
 * headings and offset points for a player. Most routines here only compute, but three change the
 * player: placing on an item writes the attach matrix and moves the instance, the heading helper
 * stores its result in the jump target, and a successful ledge test fills the ledge record. That
 * record feeds heading type 19, so the ledge test has to succeed before that type gives a current
 * answer. Distances come from the object data's attach tuning, and its absence leads to a plain
 * fallback such as the unchanged point.
 */
#include "game/traversal/markup_attach_helpers.h"

#include <cmath>
#include <cstring>

#include "camera/camera_view.h"
#include "core/math/scalar.h"
#include "game/player/markup_attach_points.h"
#include "game/traversal/markup_geometry.h"
#include "game/traversal/markup_space_tests.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"
#include "physics/multibody_system.h"
#include "game/player/player_accessors.h"
#include "game/player/player_markup_tuning.h"

using qel::Vector3;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = 1.57079632679490f;
constexpr float kDegrees = 0.01745329238474369f;
constexpr uint32_t kLedgeProbeFlags = 0x2C19E7;
// Scales the tuning's speed limits to velocity units: a limit of 2 allows a vertical speed of
// 11.44886.
constexpr float kLedgeSpeedUnit = 5.72443f;

Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, 0.0f, 0.0f); }
// Rounds down, so -0.25 gives -1, which is no valid segment. Non-finite and huge values give 0
// because converting them to int32_t would be undefined.
int32_t Floor(float x) { return std::isfinite(x) && x > -2.0e9f && x < 2.0e9f ? static_cast<int32_t>(std::floor(x)) : 0; }
float Heading(const Vector3& v) { return qel::Vector3ToYaw(v); }
// |a - b| as an angle in [0, pi].
float Apart(float a, float b) { return std::fabs(qel::AngleDifference(a, b)); }

const PlayerObjectData* DataOf(const Player* player) {
    return player != nullptr ? PLAYER_GetObjectData(player->m_instance) : nullptr;
}

}  // namespace

// The fourth column is set here, 0 for the three axes and 1 for the origin, so the w values of the
// inputs never reach the matrix.
void MARKUP_SetMatrixRows(qel::Matrix4& out, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& p) {
    const Vector3* rows[4] = {&a, &b, &c, &p};
    for (int32_t r = 0; r < 4; ++r) {
        out.m[r][0] = rows[r]->x;
        out.m[r][1] = rows[r]->y;
        out.m[r][2] = rows[r]->z;
        out.m[r][3] = r == 3 ? 1.0f : 0.0f;
    }
}

void MARKUP_GetAttachMatrix(const Instance* instance, qel::Matrix4& out, const MarkupItem* item, float position,
                            const Vector3& origin, bool useSegment) {
    const Vector3 up(0.0f, 0.0f, 1.0f, 0.0f);
    Vector3 d;
    const int32_t k = Floor(position);
    Vector3 a, b;
    if (item != nullptr && MarkupItem::GetSegment(item, k, a, b)) {
        // First end minus second, so the forward row runs against the segment: ends (0,0,0) and
        // (2,0,0) give forward (-1,0,0) and side (0,1,0).
        d = a - b;
        int32_t next = -1;
        if (!useSegment && MARKUP_GetPositionAlong(instance, &next, item, position) && next >= 0) {
            Vector3 c, e, u0, u1;
            // Both directions are made unit before they are summed, so a long segment does not
            // outweigh a short one at a joint. If either has no length, d keeps the first
            // segment's direction. Two opposite directions cancel, and the facing fallback below
            // takes over.
            if (MarkupItem::GetSegment(item, next, c, e) && MarkupVector_Unit(d, u0) && MarkupVector_Unit(c - e, u1)) d = u0 + u1;
        }
    }
    Vector3 f;
    // A vertical (or empty) segment leaves nothing to face along: the
    // instance's own facing stands in.
    if (!MarkupVector_Unit(Flat(d), f)) f = PLAYER_Forward(instance);
    Vector3 s;
    qel::Vector3Cross(s, f, up);
    s.w = 0.0f;
    MARKUP_SetMatrixRows(out, f, s, up, origin);
}

// The head room test returns true when the space is blocked, hence the negation. A null agent is
// refused.
bool PlayerSC_PlacementAccepts(const Agent* agent, const Vector3& point) {
    return agent != nullptr && !MARKUP_TestHeadRoom(point, agent->owner);
}

// Every return of 0 comes before the first write, so a failed placement leaves the player and the
// instance as they were.
int32_t PlayerSC_PlaceOnMarkup(MarkupItem* item, float position, Agent* agent) {
    if (item == nullptr || !MarkupItem::IsEnabled(item) || agent == nullptr || agent->player == nullptr) return 0;
    Player* player = agent->player;
    Vector3 p;
    if (!Markup_GetAttachPoint(item, position, p)) return 0;
    qel::Matrix4& m = player->attachState.attachMatrix;
    // Flag 0x40000000 skips the head room test and goes straight to the item's own matrix.
    // Otherwise that matrix needs a clear head. The floored position makes the joint lookup work
    // from the segment's start, so 2.7 is looked up as 2.0.
    if ((item->flags & 0x40000000u) != 0 || PlayerSC_PlacementAccepts(agent, p)) {
        MARKUP_GetAttachMatrix(agent->owner, m, item, static_cast<float>(Floor(position)), p, false);
    } else if ((item->flags & 0x4000u) != 0) {
        m = MarkupItem::GetWorldMatrix(item);
        // Moves the origin half of row 1 along: a row 1 of (0,0,2) raises it by 1.
        for (int32_t c = 0; c < 3; ++c) m.m[3][c] += m.m[1][c] * 0.5f;
    } else {
        const Vector3 up(0.0f, 0.0f, 1.0f, 0.0f);
        // With no head room and no 0x4000 flag, the frame is built from the support vectors and
        // attach point the player already holds, not from the item.
        MARKUP_SetMatrixRows(m, Vector3(player->supportSide), Vector3(player->supportNormal), up,
                             Vector3(player->attachPoint));
    }
    player->attachState.pendingPlacement = 0;
    // The final placement: the instance stands at the point.
    if (agent->owner != nullptr) agent->owner->position = Vector3(p.x, p.y, p.z, agent->owner->position.w);
    player->supportPosition = position;
    ++player->attachState.placements;
    return 1;
}

namespace {

float StickHeading(const Player* p) {
    return p->m_stateControl != nullptr ? p->m_stateControl->moveStick.stickWorldHeading : 0.0f;
}
bool HasStick(const Player* p) { return p->m_stateControl != nullptr && p->m_stateControl->moveStick.magnitude != 0.0f; }
float FacingHeading(const Player* p) { return p->m_instance != nullptr ? p->m_instance->rotation.z : 0.0f; }
// Picks a direction along the support when the stick is within 45 degrees of it, else the one
// facing against the normal. With the normal's heading at 0, a stick at 1.2 is 0.37 from a quarter
// turn and gives pi/2, while a stick at 0.2 gives pi. The result is not wrapped; both callers do
// that.
float Type11(const Player* p) {
    const float n = Heading(Vector3(p->supportNormal));
    const float h = StickHeading(p);
    if (Apart(h, n + kHalfPi) <= kPi / 4.0f) return n + kHalfPi;
    if (Apart(h, n - kHalfPi) <= kPi / 4.0f) return n - kHalfPi;
    return n + kPi;
}

}  // namespace

// Works from the player's jump target, whatever record is passed in, and writes the heading back
// there. Calling it is therefore not a pure query.
float PlayerSC_AttachHeadingHelper(Player* player, MarkupAttachRecord* record) {
    if (player == nullptr) return 0.0f;
    MarkupAttachRecord& first = player->m_jumpTarget;
    const float f = FacingHeading(player), h = StickHeading(player);
    float r;
    switch (first.kind) {
        // These kinds carry their own heading, which is returned as stored, neither recomputed nor
        // wrapped.
        case 3: case 22: case 38: case 39: case 40: case 41: case 105: return first.heading;
        case 7: case 14: r = f + kHalfPi; break;
        case 8: case 15: r = f - kHalfPi; break;
        case 10: case 28: case 29: case 30: case 31: case 52: case 53: case 54: case 104: r = f; break;
        case 16: r = HasStick(player) ? h : f + kPi; break;
        case 4: case 9: case 12: r = f + kPi; break;
        case 21: r = Type11(player); break;
        case 6: case 37: r = h; break;
        default: {
            const Agent* a0 = player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(0) : nullptr;
            // The stick steers only while agent 0 is active; with no state control, no agent or an
            // idle one the player keeps its facing.
            r = a0 != nullptr && a0->IsActive() ? h : f;
        }
    }
    // A heading equal to the facing is left exactly as the instance holds it, even outside [0,
    // 2pi).
    if (r != f) r = qel::AngleWrapTwoPi(r);
    first.heading = r;
    (void)record;
    return r;
}

float PlayerSC_AttachHeading(Player* player, MarkupAttachRecord* record, int32_t type, float snapA, float snapB,
                             float snapC) {
    if (player == nullptr) return 0.0f;
    const float f = FacingHeading(player), h = StickHeading(player);
    const bool support = player->m_support != nullptr;
    // Without a support this is the facing, so type 14 needs no check of its own. Types 15 to 17
    // do check, since they would otherwise turn away from the facing.
    const float s = support ? Heading(Vector3(player->supportSide)) : f;
    float r;
    switch (type) {
        case 1: r = f; break;
        case 2: r = f + kHalfPi; break;
        case 3: r = f - kHalfPi; break;
        case 4: r = f + kPi; break;
        case 5: r = h; break;
        case 6: r = h + kHalfPi; break;
        case 7: r = h - kHalfPi; break;
        case 8: r = h + kPi; break;
        case 9: r = HasStick(player) ? h : f + kPi; break;
        case 10: r = HasStick(player) ? h : f; break;
        case 11: r = Type11(player); break;
        case 12: r = record != nullptr ? record->heading : f; break;
        case 13: r = record != nullptr && record->item != nullptr ? f : h; break;
        case 14: r = s; break;
        case 15: r = support ? s + kHalfPi : f; break;
        case 16: r = support ? s + kPi : f; break;
        case 17: r = support ? s - kHalfPi : f; break;
        case 18: r = 0.0f; break;
        case 19: {
            Vector3 n = Flat(Vector3(player->attachState.ledge.normal));
            // A normal pointing straight up flattens to zero length and has no heading, so the
            // facing is used. Normalising in place works because the whole vector is built before
            // the output is written.
            MarkupVector_Unit(n, n);
            r = MarkupVector_Length(n) > 0.0f ? Heading(n) : f;
            break;
        }
        case 20: {
            const qel::Matrix4 c = CAMERA_GetPlayerCameraTransform(player);
            r = Heading(Vector3(c.m[2][0], c.m[2][1], 0.0f, 0.0f));
            break;
        }
        // Types outside 1 to 20, 0 included, take the jump target's rule and so also update its
        // stored heading.
        default: r = PlayerSC_AttachHeadingHelper(player, record);
    }
    // The snaps run in order, each on the heading the previous one left. With a facing of 0 and
    // snapA of 30, a heading of 0.4 (about 23 degrees) becomes 0.
    if (snapA > 0.0f && Apart(r, f) <= snapA * kDegrees) r = f;
    if (snapB > 0.0f) {
        if (Apart(r, f + kHalfPi) <= snapB * kDegrees)
            r = f + kHalfPi;
        else if (std::fabs(qel::AngleDifference(f + kHalfPi, r)) >= kPi - snapB * kDegrees)
            r = f - kHalfPi;
    }
    if (snapC > 0.0f && Apart(r, f + kPi) <= snapC * kDegrees) r = f + kPi;
    return qel::AngleWrapTwoPi(r);
}

void PlayerSC_LedgeProbeSegment(const Instance* instance, float reach, const Vector3& from, Vector3& start,
                                Vector3& end) {
    start = from;
    end = from + PLAYER_Forward(instance) * reach;
}

bool PlayerSC_SurfaceKindAccepts(int32_t kind) {
    return kind == CollisionRayRecord::kHitStaticFace || kind == CollisionRayRecord::kHitBox;
}

// For a unit normal this accepts faces tilted less than 60 degrees from level.
bool PlayerSC_LedgeSurfaceTest(const Vector3& normal) { return normal.z > 0.5f; }

// Measures horizontal distance only, so a hit far above or below still counts as within reach.
bool PlayerSC_LedgeReach(const Player* player, const Vector3& hit) {
    const PlayerAttachTuning* t = PLAYER_GetAttachTuning(DataOf(player));
    if (t == nullptr || player->m_instance == nullptr) return false;
    return MarkupVector_Length(Flat(hit - player->m_instance->position)) <= t->reach;
}

// Probes forward at two heights. The first may miss or meet an upward face, but a steep one means
// blocked; the second must hit an accepted surface. The ledge record is written only on result 2,
// so after 0 or 1 it still holds the previous ledge.
int32_t PlayerSC_LedgeTest(const Player* player) {
    const PlayerObjectData* data = DataOf(player);
    const PlayerAttachTuning* t = PLAYER_GetAttachTuning(data);
    if (t == nullptr) return 0;
    Instance* instance = player->m_instance;
    const PlayerMarkupTuning* entry = PLAYER_GetMarkupTuning(instance, player->m_support);
    uint32_t entryFlags = 0;
    // The flag word is the first four bytes of reserved0, copied out to avoid an aliased or
    // misaligned read. Bit 0x10 rules out a ledge on the current support.
    if (entry != nullptr) std::memcpy(&entryFlags, entry->reserved0, sizeof entryFlags);
    if ((entryFlags & 0x10u) != 0) return 0;
    Vector3 start, end;
    PlayerSC_LedgeProbeSegment(instance, t->ledgeReach, instance->position, start, end);
    CollisionRayRecord first;
    first.start = start + Vector3(0.0f, 0.0f, t->probeHeights[0], 0.0f);
    first.end = end + Vector3(0.0f, 0.0f, t->probeHeights[0], 0.0f);
    if (CollisionRayQuery(kLedgeProbeFlags, first, instance)) {
        if (!PlayerSC_SurfaceKindAccepts(first.hitKind)) return 0;
        if (!PlayerSC_LedgeSurfaceTest(first.normal)) return 1;
    }
    CollisionRayRecord second;
    second.start = start + Vector3(0.0f, 0.0f, t->probeHeights[1], 0.0f);
    second.end = end + Vector3(0.0f, 0.0f, t->probeHeights[1], 0.0f);
    // Saved before the query because second.end is read afterwards as the hit point, while the
    // record also keeps the full probe end.
    const Vector3 raisedEnd = second.end;
    if (!CollisionRayQuery(kLedgeProbeFlags, second, instance) || !PlayerSC_SurfaceKindAccepts(second.hitKind))
        return 0;
    const float c = instance->motion[kInstanceMotionVelocity + 2];
    // Limits {1, 0.5} allow vertical speeds from -5.72443 to 2.862215. The negated comparisons
    // make a NaN speed count as blocked.
    if (!(c >= -kLedgeSpeedUnit * t->speedLimits[0]) || !(c <= kLedgeSpeedUnit * t->speedLimits[1])) return 1;
    if (!PlayerSC_LedgeSurfaceTest(second.normal) || MARKUP_TestHeadRoom(second.end, instance) ||
        !PlayerSC_LedgeReach(player, second.end))
        return 1;
    PlayerAttachState::Ledge& s = player->attachState.ledge;
    s.point = qel::Vector4(second.end);
    s.normal = qel::Vector4(second.normal);
    s.probeEnd = qel::Vector4(raisedEnd);
    s.surface = second.primitive;
    return 2;
}

Vector3 MARKUP_FacingAt(const Player* player, const MarkupItem* item, float position) {
    Vector3 facing;
    Vector3 p;
    // Without an attach point the instance's position stands in as the reference for the facing.
    if (!Markup_GetAttachPoint(item, position, p) && player != nullptr && player->m_instance != nullptr)
        p = player->m_instance->position;
    MARKUP_GetFacingDirection(facing, player, item, Floor(position), p);
    return facing;
}

// Reads the jump target, not the current support. When the attach point cannot be found, direction
// has already been written but orientation has not.
bool PlayerSC_AttachPointOffset(qel::Matrix4& orientation, Vector3& direction, const Player* player, Vector3& point) {
    if (player == nullptr || player->m_jumpTarget.item == nullptr) return false;
    const MarkupItem* item = player->m_jumpTarget.item;
    const float position = player->m_jumpTarget.position;
    direction = MARKUP_FacingAt(player, item, position);
    const Vector3 back(-direction.x, -direction.y, -direction.z, 0.0f);
    const Vector3 axis(0.0f, -1.0f, 0.0f, 0.0f);
    Vector3 side;
    qel::Vector3Cross(side, axis, back);
    if (!Markup_GetAttachPoint(item, position, point)) return false;
    MARKUP_SetMatrixRows(orientation, side, back, axis, point);
    return true;
}

// Also returns 0 when the error cannot be computed, so 0 alone does not prove a match. Despite its
// name heightScale is added: target 3, heightScale 0.5, bone 2 and heightOffset 1.25 give 0.25.
float PlayerSC_AttachHeightError(const Player* player) {
    const PlayerAttachTuning* t = PLAYER_GetAttachTuning(DataOf(player));
    qel::Matrix4 orientation;
    Vector3 direction, point;
    if (t == nullptr || player->m_instance == nullptr || !PlayerSC_AttachPointOffset(orientation, direction, player, point))
        return 0.0f;
    const Instance* instance = player->m_instance;
    const PlayerObjectData* data = DataOf(player);
    float bone = instance->position.z;
    if (instance->boneMatrices != nullptr && data != nullptr && data->attachBone >= 0 &&
        data->attachBone < INSTANCE_GetBoneCount(instance))
        bone = instance->boneMatrices[data->attachBone].m[3][2];
    return std::fabs(point.z + t->heightScale - bone - t->heightOffset);
}

// Only the horizontal heading of direction matters, not its length. With reach 0.5 and dropValue
// 1.8, point (0,0,3) and direction (2,0,5) give (0.5,0,1.2). A vertical direction leaves just the
// drop.
Vector3 PlayerSC_OffsetDown(const Player* player, const Vector3& point, const Vector3& direction) {
    const PlayerAttachTuning* t = PLAYER_GetAttachTuning(DataOf(player));
    if (t == nullptr) return point;
    Vector3 d;
    if (!MarkupVector_Unit(Flat(direction), d)) d = Vector3();
    return point + Vector3(d.x * t->reach, d.y * t->reach, -t->dropValue, 0.0f);
}

Vector3 PlayerSC_OffsetFromMarkupStart(const Player* player, const Vector3& point, const MarkupItem* item) {
    const PlayerAttachTuning* t = PLAYER_GetAttachTuning(DataOf(player));
    Vector3 start;
    if (t == nullptr || !MarkupItem::GetPolylinePoint(start, item, 0)) return point;
    Vector3 d;
    // The point is pulled back towards the start and lowered: start (0,0,0), point (4,0,2) and
    // offsets {0.5, 1} give (3.5,0,1). A point directly above or below the start is only lowered.
    if (!MarkupVector_Unit(Flat(point - start), d)) d = Vector3();
    return point + Vector3(-d.x * t->startOffsets[0], -d.y * t->startOffsets[0], -t->startOffsets[1], 0.0f);
}

Vector3 PlayerSC_OffsetAlong(const Player* player, const Vector3& point, const Vector3& direction) {
    const PlayerAttachTuning* t = PLAYER_GetAttachTuning(DataOf(player));
    if (t == nullptr) return point;
    // Unlike the other offsets, direction is neither flattened nor normalised, so its length
    // scales the distance.
    return point + Vector3(direction.x * t->alongDistance, direction.y * t->alongDistance,
                           direction.z * t->alongDistance + t->alongRaise, 0.0f);
}

// Takes the dot product with each axis row and ignores the translation. This undoes the matrix's
// rotation only while the rows are unit and perpendicular.
void PlayerSC_WorldToLocalDirection(const qel::Matrix4& m, const Vector3& from, Vector3& out) {
    out = Vector3(from.x * m.m[0][0] + from.y * m.m[0][1] + from.z * m.m[0][2],
                  from.x * m.m[1][0] + from.y * m.m[1][1] + from.z * m.m[1][2],
                  from.x * m.m[2][0] + from.y * m.m[2][1] + from.z * m.m[2][2], 0.0f);
}

bool PlayerSC_MarkupStartBelowHead(const Instance* instance, const MarkupItem* item) {
    Vector3 p;
    if (instance == nullptr || !MarkupItem::GetPolylinePoint(p, item, 0)) return false;
    const PlayerAttachTuning* t = PLAYER_GetAttachTuning(PLAYER_GetObjectData(instance));
    // Without tuning the start is compared with the instance's own height.
    return p.z < instance->position.z + (t != nullptr ? t->headOffset : 0);
}

bool PlayerSC_FirstFreePoint(const MarkupLinkedPoint* points, int32_t count, Vector3& out) {
    if (points == nullptr || count <= 0) return false;
    for (int32_t i = 0; i < count; ++i)
        if (points[i].link == -1) {
            out = Vector3(points[i].point);
            return true;
        }
    out = Vector3(points[0].point);
    return true;
}

bool PlayerSC_ComputeAttachPoint(const Player* player, const MarkupItem* item, float position, int32_t,
                                 Vector3& out, float scale) {
    if (item == nullptr || item->segmentCount <= 0 || !std::isfinite(position)) return false;
    // The position is clamped, then the index capped, so the far end stays reachable: with 3
    // segments, position 3.0 becomes segment 2 with fraction 1.
    int32_t segment = static_cast<int32_t>(std::floor(qel::FloatClamp(position, 0.0f, static_cast<float>(item->segmentCount))));
    if (segment > item->segmentCount - 1) segment = item->segmentCount - 1;
    Vector3 a, b;
    if (!MarkupItem::GetSegment(item, segment, a, b)) return false;
    const float f = qel::FloatClamp(position - static_cast<float>(segment), 0.0f, 1.0f);
    const Vector3 point = a + (b - a) * f;
    Vector3 facing;
    MARKUP_GetFacingDirection(facing, player, item, segment, point);
    int32_t next = -1;
    if (player != nullptr && MARKUP_GetPositionAlong(player->m_instance, &next, item, position) && next >= 0 &&
        next < item->segmentCount) {
        Vector3 other;
        MARKUP_GetFacingDirection(other, player, item, next, point);
        Vector3 sum;
        // At a corner the two facings are blended; if they cancel out, the segment's own facing is
        // kept.
        if (MarkupVector_Unit(facing + other, sum)) facing = sum;
    }
    // The offset normalises its direction, so only the sign of scale has an effect: 2 acts like 1,
    // -1 flips the horizontal part, 0 leaves the drop alone.
    out = PlayerSC_OffsetDown(player, point, facing * scale);
    return true;
}

bool PlayerSC_AttachPointKind13(const Player* player, const MarkupItem* item, float position, Vector3& out) {
    return PlayerSC_ComputeAttachPoint(player, item, position, 13, out, -1.0f);
}

bool PlayerSC_MarkupAnchorPoint(const MarkupItem* item, Vector3& out) {
    return item != nullptr && MarkupItem::GetPolylinePoint(out, item, 0);
}

bool PlayerSC_MarkupTrimmedEnds(const MarkupItem* item, Vector3& start, Vector3& end) {
    Vector3 a, b;
    // An item of n segments has n + 1 points, so index segmentCount is the last one.
    if (!PlayerSC_MarkupAnchorPoint(item, a) || !MarkupItem::GetPolylinePoint(b, item, item->segmentCount)) return false;
    start = a;
    end = b;
    // Compares a squared length, so ends closer than about 0.032 are returned untrimmed. Ends
    // (0,0,0) and (10,0,0) with trims 0.5 and 1 become x = 0.5 and x = 9.
    if (qel::Vector3LengthSquared(b - a) > 0.001f) {
        Vector3 d;
        if (MarkupVector_Unit(b - a, d)) {
            start = a + d * item->extra[0];
            end = b - d * item->extra[1];
        }
    }
    return true;
}

bool MarkupItem_IsSlopeWithin(const MarkupItem* item, float degrees) {
    Vector3 a, b;
    if (item == nullptr || item->segmentCount <= 0 || !MarkupItem::GetSegment(item, 0, a, b)) return false;
    const float flat = MarkupVector_Length(Flat(b - a));
    const float dz = std::fabs(b.z - a.z);
    if (flat == 0.0f && dz == 0.0f) return false;
    // Rising and falling count alike, and a vertical segment is 90 degrees. A rise of 1 over 2 is
    // about 26.6 degrees, which passes a limit of 30 and fails 25.
    return std::atan2(dz, flat) <= degrees * kDegrees;
}
