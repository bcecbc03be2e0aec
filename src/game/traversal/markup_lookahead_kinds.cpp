// The lookahead's dispatcher (activity 46) and the lookaheads of the item
// kinds it chooses between.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/player/markup_attach_state.h"
#include "game/traversal/markup_clearance.h"
#include "game/traversal/markup_lookahead.h"
#include "game/traversal/markup_traversal_steps.h"
#include "game/traversal/markup_traversal.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"
#include "physics/multibody_system.h"
#include "game/player/player_markup_tuning.h"
#include "ai/markup_corner.h"
#include "game/traversal/markup_attach_helpers.h"

using qel::Vector3;

// The tuning block is reached by a raw offset into the object data, so this keeps it between the
// start of the reserved range and the next named field. Growing the block or moving either field
// fails the build instead of overlapping other data.
static_assert(offsetof(PlayerObjectData, reserved920) <= kPlayerLookaheadTuningOffset &&
              kPlayerLookaheadTuningOffset + sizeof(PlayerLookaheadTuning) <= offsetof(PlayerObjectData, dodgeAimValue));

namespace {

// Added to the margin at both ends of a ladder, so the end bits are raised slightly before the
// tuned margin is reached.
constexpr float kLadderMarginWidening = 0.31640562415122986f;
constexpr float kVerticalProbeAhead = 15.8025f;
constexpr float kEndPointExtra = 31.605f;
constexpr int32_t kPropertyLedgeKind = 231;
constexpr int32_t kPropertyPoleMode = 131;
const Vector3 kKindUp(0.0f, 0.0f, 1.0f, 0.0f);

// Stands in when there is no object data. Its zero spans and probe lengths make the walks and most
// probes return without casting a ray.
const PlayerLookaheadTuning kNoTuning{};

const PlayerLookaheadTuning& Tuning(const Agent* agent) {
    // The result refers straight into the object data and must not be kept beyond its life. It is
    // never null, so callers read it unchecked.
    const PlayerLookaheadTuning* t = agent != nullptr ? PLAYER_GetLookaheadTuning(agent->objectData) : nullptr;
    return t != nullptr ? *t : kNoTuning;
}

MarkupLookaheadLimits LimitsOf(const PlayerLookaheadTuning& t) {
    MarkupLookaheadLimits l;
    l.bendLimit = t.bendLimit;
    l.reachScale = t.reachScale;
    l.cornerMargin = t.cornerMargin;
    l.probeHeight = t.probeHeight;
    return l;
}

// The distance a ray from `from` along `direction` (unit) goes before the
// world stops it, up to `length`.
float ProbeAlong(const Instance* ignore, const Vector3& from, const Vector3& direction, float length) {
    // Callers detect a hit by comparing the result with the length they passed in, so a free ray
    // must return that very value. A zero length therefore reads as free.
    if (length == 0.0f || !std::isfinite(length)) return length;
    CollisionRayRecord ray;
    ray.start = from;
    ray.end = from + direction * length;
    if (!CollisionRayQuery(kMarkupMoveRayFlags, ray, const_cast<Instance*>(ignore))) return length;
    // After a hit the ray's end is read as the point where it stopped. The sign of the length is
    // put back so that downward probes compare correctly: a probe of -50 stopped after 30 returns
    // -30.
    const float d = std::sqrt(qel::Vector3LengthSquared(ray.end - from));
    return length < 0.0f ? -d : d;
}

Vector3 LookRow(const qel::Matrix4& m, int32_t r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2], 0.0f); }

bool FirstOfPairs(const Agent* agent) {
    // A modifier of 0 selects the first value of each tuning pair. A missing player selects the
    // second.
    return agent->player != nullptr && agent->player->attachState.markupModifier == 0;
}

uint32_t PathWithTuning(Agent* agent) {
    // The bend reaches go first and the turn reaches second, matching the a/b and c/d order that
    // the path lookahead reads; swapping them would exchange the limits of the two kinds of bend.
    const PlayerLookaheadTuning& t = Tuning(agent);
    return MarkupLookahead_Path(agent, t.bendReach[0], t.bendReach[1], t.turnReach[0], t.turnReach[1],
                                FirstOfPairs(agent), t.span[0], t.span[1], t.endDistance, LimitsOf(t));
}

// How far the item runs on from the player's attach point the way `sign`
// goes (+1 toward increasing position): the rest of the segment it is on and
// every segment after it to the open end, each counted once on a closed
// item; with the unit direction of that way on the player's segment. False
// on a segment that cannot be read or has no length.
bool RunAlongItem(const Player* player, int32_t sign, Vector3* direction, float* left) {
    const MarkupItem* item = player->m_support;
    const int32_t count = item != nullptr ? item->segmentCount : 0;
    if (count <= 0 || !std::isfinite(player->supportPosition)) return false;
    // Clamping puts a cursor at the far end on the last segment: position 3.0 on an item of three
    // segments gives segment 2.
    const int32_t n = std::clamp(static_cast<int32_t>(player->supportPosition), 0, count - 1);
    Vector3 a, b;
    if (!MarkupItem::GetSegment(item, n, a, b)) return false;
    const Vector3 v = b - a;
    const float length = std::sqrt(qel::Vector3LengthSquared(v));
    if (!(length > 1.0e-6f) || !std::isfinite(length)) return false;
    const Vector3 at(player->attachPoint.x, player->attachPoint.y, player->attachPoint.z, 0.0f);
    // The fraction comes from the attach point, not from the cursor's own fraction. The vector is
    // not unit, so the parameter is already a share of the segment, and clamping keeps a point
    // beyond either end on it.
    const float t = std::clamp(ParamAlongVector(v, a, at), 0.0f, 1.0f);
    // On segments of 100 and 50 with t = 0.25 on the first, the way forward is 75 + 50 = 125 and
    // the way back is 25.
    float rest = (sign > 0 ? 1.0f - t : t) * length;
    int32_t segment = n;
    for (int32_t k = 1; k < count; ++k) {
        segment = Markup_SegmentStep(item, segment, sign);
        // Stops at an open end or on coming back to the starting segment, whose remaining part is
        // not added a second time.
        if (segment < 0 || segment == n) break;
        if (MarkupItem::GetSegment(item, segment, a, b)) rest += std::sqrt(qel::Vector3LengthSquared(b - a));
    }
    *direction = v * (static_cast<float>(sign) / length);
    *left = rest;
    // The outputs are written only on this path, so they keep the caller's values when the
    // function returns false.
    return true;
}

// The look one way along the attached item: bit 2 (the distance left
// stored) when its end lies within the end distance, bit 0 (the distance to
// the hit stored) when the probe from the raised feet meets the world
// within the span. Writes the lookahead distance even when no bit is set.
uint32_t LookAlong(Agent* agent, int32_t sign) {
    Player* player = agent->player;
    Vector3 direction;
    float left = 0.0f;
    if (player == nullptr || agent->owner == nullptr || !RunAlongItem(player, sign, &direction, &left)) return 0;
    const PlayerLookaheadTuning& t = Tuning(agent);
    MarkupLookaheadState& look = agent->motion.lookahead;
    // Reaching the end exactly at the end distance counts as within it.
    uint32_t r = left <= t.endDistance ? 0x4u : 0u;
    look.distance = left;
    const float span = t.span[FirstOfPairs(agent) ? 0 : 1];
    const float reached = ProbeAlong(agent->owner, agent->owner->position + kKindUp * t.probeHeight, direction, span);
    if (reached != span) {
        r |= 0x1u;
        // A hit replaces the distance to the item's end even when the end bit is set too, so with
        // both bits the stored value belongs to the obstacle.
        look.distance = reached;
    }
    return r;
}

// The way along the item a move code goes: 4 on and 3 back by position, 5
// up and 6 down by the player's segment; 0 for any other code (and for up
// or down a level segment).
int32_t SignOfCode(const Player* player, int32_t code) {
    if (code == 4) return 1;
    if (code == 3) return -1;
    if (code != 5 && code != 6) return 0;
    const MarkupItem* item = player->m_support;
    Vector3 a, b;
    if (item == nullptr || item->segmentCount <= 0 ||
        !MarkupItem::GetSegment(item, std::clamp(static_cast<int32_t>(player->supportPosition), 0, item->segmentCount - 1),
                                a, b) ||
        b.z == a.z)
        return 0;
    // Up and down depend on how the segment was laid out. On one rising from z 0 to 100, code 5
    // gives +1 and code 6 gives -1; on a falling one the signs swap.
    const int32_t up = b.z > a.z ? 1 : -1;
    return code == 5 ? up : -up;
}

}  // namespace

qel::Matrix4 PLAYER_GetWorldMatrix(const Instance* instance) {
    qel::Matrix4 m;
    qel::Matrix4SetIdentity(m);
    if (instance == nullptr) return m;
    // An animated instance answers with its first bone, so its rows may tilt with the pose; the
    // matrix built below from yaw alone stays upright.
    if (instance->boneMatrices != nullptr && INSTANCE_GetBoneCount(instance) > 0) return instance->boneMatrices[0];
    Vector3 forward;
    qel::Vector3FromHeading(forward, instance->rotation.z);
    // Row 1 points backward and row 0 lies at right angles to it in the ground plane. For a
    // forward of (0, 1) they are (0, -1) and (-1, 0), and their cross product is the up row left
    // by the identity.
    m.m[1][0] = -forward.x;
    m.m[1][1] = -forward.y;
    m.m[1][2] = 0.0f;
    m.m[0][0] = -forward.y;
    m.m[0][1] = forward.x;
    m.m[0][2] = 0.0f;
    m.m[3][0] = instance->position.x;
    m.m[3][1] = instance->position.y;
    m.m[3][2] = instance->position.z;
    return m;
}

const PlayerLookaheadTuning* PLAYER_GetLookaheadTuning(const void* objectData) {
    return objectData != nullptr ? reinterpret_cast<const PlayerLookaheadTuning*>(
                                       static_cast<const uint8_t*>(objectData) + kPlayerLookaheadTuningOffset)
                                 : nullptr;
}

// These three give the same result for the same agent, so choosing between them changes nothing
// but the name called. The agent must not be null, as its player is read unchecked.
uint32_t MarkupLookahead_Beam(Agent* agent) { return PathWithTuning(agent); }
uint32_t MarkupLookahead_Hang(Agent* agent) { return PathWithTuning(agent); }
uint32_t MarkupLookahead_Ledge(Agent* agent) { return PathWithTuning(agent); }

uint32_t MarkupLookahead_Pole(Agent* agent) {
    if (agent == nullptr || agent->player == nullptr) return 0;
    // Codes 5 and 6 are turned into a way along the item by its slope, so a level pole gives 0 for
    // them and no look is made.
    const int32_t sign = SignOfCode(agent->player, GetMarkupMoveDirCode(agent));
    return sign != 0 ? LookAlong(agent, sign) : 0;
}

uint32_t MarkupLookahead_Bit22(Agent* agent, int32_t code) {
    if (agent == nullptr || agent->player == nullptr) return 0;
    if (code == 5 || code == 6) return MarkupLookahead_Vertical(agent, code);
    return code == 3 || code == 4 ? LookAlong(agent, code == 4 ? 1 : -1) : 0;
}

uint32_t MarkupLookahead_Bit14(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr || agent->owner == nullptr) return 0;
    const int32_t code = GetMarkupMoveDirCode(agent);
    const int32_t sign = code == 3 ? -1 : 1;
    // Run for every code because it also stores the lookahead distance. Its bits are dropped at
    // the end unless the move goes along the item.
    const uint32_t r = LookAlong(agent, sign);
    // The other way: how far it is free behind the move.
    Vector3 direction;
    float left = 0.0f;
    // Only the direction is wanted here; the length left is not used. If the item cannot be read,
    // the side distance keeps its earlier value.
    if (RunAlongItem(player, -sign, &direction, &left)) {
        const PlayerLookaheadTuning& t = Tuning(agent);
        const float span = t.span[FirstOfPairs(agent) ? 0 : 1];
        agent->motion.lookahead.sideDistance =
            ProbeAlong(agent->owner, agent->owner->position + kKindUp * t.probeHeight, direction, span);
    }
    return code == 3 || code == 4 ? r : 0;
}

uint32_t MarkupLookahead_Vertical(Agent* agent, int32_t code) {
    if (code != 5 && code != 6) return 0;
    Player* player = agent != nullptr ? agent->player : nullptr;
    const Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr || player->m_support == nullptr) return 0;
    const MarkupItem* item = player->m_support;
    const PlayerMarkupTuning* kind = PLAYER_GetMarkupTuning(instance, item);
    // The margins narrow the climbable height from both ends and count as 0 without a tuning for
    // the item. With a top at 500 and a top margin of 50, code 5 reports the end from z 450 up.
    const float low = MarkupItem_LowestEnd(item) + (kind != nullptr ? kind->bottomMargin : 0.0f);
    const float high = MarkupItem::GetTopZ(item) - (kind != nullptr ? kind->topMargin : 0.0f);
    const PlayerLookaheadTuning& t = Tuning(agent);
    uint32_t r = 0;
    float length = 0.0f;
    if (code == 5) {
        if (instance->position.z >= high) r = 4;
        length = t.climbUpProbe;
    } else {
        if (instance->position.z <= low) r = 4;
        // Negative so that the same up vector probes downward.
        length = -t.climbDownProbe;
    }
    if (length == 0.0f) return r;
    const qel::Matrix4 world = PLAYER_GetWorldMatrix(instance);
    // The start is moved along row 1, which is the backward row when the matrix is built from yaw.
    const Vector3 from = LookRow(world, 3) + LookRow(world, 1) * kVerticalProbeAhead;
    if (ProbeAlong(instance, from, kKindUp, length) != length) {
        r |= code == 5 ? 0x2u : 0x1u;
        Markup_LedgePullUpCheck(agent);
    }
    return r;
}

uint32_t MarkupLookahead_Ladder(Agent* agent, int32_t code) {
    if (code != 5 && code != 6) return 0;
    Player* player = agent != nullptr ? agent->player : nullptr;
    const Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr || player->m_support == nullptr) return 0;
    const MarkupItem* item = player->m_support;
    const PlayerMarkupTuning* kind = PLAYER_GetMarkupTuning(instance, item);
    const float low = MarkupItem_LowestEnd(item) + (kind != nullptr ? kind->bottomMargin : 0.0f) + kLadderMarginWidening;
    const float high = MarkupItem::GetTopZ(item) - (kind != nullptr ? kind->topMargin : 0.0f) - kLadderMarginWidening;
    const PlayerLookaheadTuning& t = Tuning(agent);
    // The ladder's ends are judged by the attach point's height, where the vertical lookahead uses
    // the instance's own.
    const float z = player->attachPoint.z;
    uint32_t r = 0;
    const float* values = code == 5 ? t.ladderUp : t.ladderDown;
    if (code == 5 ? z >= high : z <= low) r = 4;
    const float d = code == 5 ? values[0] : -values[0];
    if (d == 0.0f) return r;
    const qel::Matrix4 world = PLAYER_GetWorldMatrix(instance);
    // The side offset moves the probe off the ladder's centre line.
    const Vector3 from = LookRow(world, 3) + LookRow(world, 0) * values[1];
    // The base length is added with its own sign in both directions, so it lengthens the upward
    // probe and shortens the downward one. A base of 20 and a probe of 50 give 70 up and -30 down.
    const float length = values[2] + d;
    if (ProbeAlong(instance, from, kKindUp, length) != length) {
        r |= code == 5 ? 0x2u : 0x1u;
        // The end point is refreshed only when the probe is cut short; otherwise the one already
        // stored stays.
        MarkupLookahead_EndPoint(agent, code);
    }
    return r;
}

void MarkupLookahead_EndPoint(Agent* agent, int32_t code) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    const Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr) return;
    if (code == 6) {
        const PlayerLookaheadTuning& t = Tuning(agent);
        const qel::Matrix4 world = PLAYER_GetWorldMatrix(instance);
        const Vector3 back = LookRow(world, 1);
        const Vector3 from = instance->position + kKindUp * t.endPointHeight;
        CollisionRayRecord ray;
        ray.start = from;
        ray.end = from + back * (t.endPointLength + kEndPointExtra);
        // On a miss the earlier end point is kept.
        if (CollisionRayQuery(kMarkupMoveRayFlags, ray, const_cast<Instance*>(instance)))
            player->attachState.lookaheadEndPoint = qel::Vector4(ray.end.x, ray.end.y, ray.end.z, 0.0f);
    } else if (code == 5 && player->m_support != nullptr) {
        Vector3 a, b;
        if (MarkupItem::GetSegment(player->m_support, 0, a, b)) {
            // Either end of the segment may be the higher, as items can be laid out in both
            // directions; at equal heights the second point is taken.
            const Vector3& top = a.z > b.z ? a : b;
            player->attachState.lookaheadEndPoint = qel::Vector4(top.x, top.y, top.z, 0.0f);
        }
    }
}

void PSCAF_P_Markup_Lookahead(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr || player->m_support == nullptr) return;
    const MarkupItem* item = player->m_support;
    const int32_t code = GetMarkupMoveDirCode(agent);
    const uint32_t f = item->flags;
    const PlayerLookaheadTuning& t = Tuning(agent);

    // The stop probe ahead of the markup frame.
    const qel::Matrix4& frame = agent->motion.clearance.frame;
    // Row 1 is negated to turn the frame's backward row into the way ahead.
    const Vector3 ahead = LookRow(frame, 1) * -1.0f;
    const Vector3 from = LookRow(frame, 3) + ahead * t.stopProbeOffset;
    uint32_t r = ProbeAlong(agent->owner, from, ahead, t.stopProbeLength) != t.stopProbeLength ? 0x2u : 0u;

    const SCProperty* pole = agent->GetPropertyValue(kPropertyPoleMode);
    const int32_t poleMode = pole != nullptr ? SCPROPERTY_GetInt(pole) : 0;
    // Without a move code the item's kind is not examined, and the result holds only the stop
    // probe and whatever a bit-14 item adds.
    if (code != 0) {
        const Vector3 at(player->attachPoint.x, player->attachPoint.y, player->attachPoint.z, 0.0f);
        // The order of these tests decides the kind for an item that meets several of them: the
        // first match wins. Moving a branch can change how such an item is looked along.
        if ((f & (1u << 30)) != 0 || Markup_Validate(Markup_GetValidatorData(agent), item, at, agent)) {
            // The pole look needs both the mode value 99 and a reachable place on the item; if
            // either is missing the item is walked as a beam.
            if (poleMode == 99 && MarkupReachTest(agent, item, player->supportPosition))
                r |= MarkupLookahead_Pole(agent);
            else
                r |= MarkupLookahead_Beam(agent);
        } else if ((f & (1u << 24)) != 0 || MARKUP_IsHorizontalEnough(item)) {
            const SCProperty* ledge = agent->GetPropertyValue(kPropertyLedgeKind);
            if (ledge != nullptr && SCPROPERTY_GetInt(ledge) == 18)
                r |= MarkupLookahead_Ledge(agent);
            else
                r |= MarkupLookahead_Hang(agent);
        } else if ((f & (1u << 16)) != 0) {
            r |= MarkupLookahead_Ledge(agent);
        } else if ((f & (1u << 22)) != 0) {
            r |= MarkupLookahead_Bit22(agent, code);
        } else if ((f & (1u << 15)) != 0 || MarkupItem::GetMarkupType(item) == 22) {
            r |= MarkupLookahead_Ladder(agent, code);
        } else if (MARKUP_IsVerticalEnough(item)) {
            r |= MarkupLookahead_Vertical(agent, code);
        }
    }
    // Runs after the kind's own lookahead and also without a move code. Where it can read the
    // item, the distance it stores replaces the one stored above.
    if ((f & (1u << 14)) != 0) r |= MarkupLookahead_Bit14(agent);
    MarkupLookaheadState& look = agent->motion.lookahead;
    // Only the lookahead's bits are replaced; other bits of the result word survive.
    look.result = (look.result & ~kMarkupLookaheadBits) | r;
}

void PSCAF_A_Markup_Lookahead(Agent* agent) {
    if (agent == nullptr) return;
    // The pass returns early when the player has no support, so bits from an earlier run would
    // remain without this clearing.
    agent->motion.lookahead.result &= ~kMarkupLookaheadBits;
    PSCAF_P_Markup_Lookahead(agent);
}

void PSCAF_X_Markup_Lookahead(Agent* agent) {
    if (agent != nullptr) agent->motion.lookahead.result &= ~kMarkupLookaheadBits;
}

void PSCAF_P_Markup_Traversal(Agent* agent) {
    // The step must come first, as the lookahead reads the support, position and attach point.
    MarkupTraversal_Step(agent);
    PSCAF_P_Markup_Lookahead(agent);
}

bool MarkupReachTest(Agent* agent, const MarkupItem* item, float position) {
    if (item == nullptr || agent == nullptr || !MarkupItem::IsEnabled(item) || (item->flags & (1u << 30)) == 0)
        return false;
    // The segment position lies in, trunc(position), must be one of the item's.
    if (!std::isfinite(position) || !(position > -1.0f) || !(position < static_cast<float>(item->segmentCount)))
        return false;
    Vector3 a, b;
    if (!MarkupItem::GetSegment(item, static_cast<int32_t>(position), a, b)) return false;
    // Position 2.25 is a quarter of the way along segment 2, and the attach matrix is asked for at
    // that point.
    const float t = position - std::trunc(position);
    const Vector3 point = a + (b - a) * t;
    qel::Matrix4 attach;
    MARKUP_GetAttachMatrix(agent->owner, attach, item, position, point, true);
    return MarkupCorner_Classify(agent, attach, item, position) == 1;
}
