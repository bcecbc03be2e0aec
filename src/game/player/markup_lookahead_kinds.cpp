// The lookahead's dispatcher (activity 46) and the lookaheads of the item
// kinds it chooses between.
#include <cmath>
#include <cstring>

#include "game/player/markup_attach_state.h"
#include "game/player/markup_lookahead.h"
#include "game/player/markup_traversal_steps.h"
#include "game/player/markup_traversal.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/sc_condition_services.h"
#include "game/player/sc_markup_conditions.h"
#include "game/player/state_control.h"
#include "instance/instance.h"
#include "instance/markup_item.h"
#include "instance/player_tuning.h"
#include "physics/multibody_system.h"

using qel::Vector3;

// The tuning block is read by casting at a raw byte offset, so nothing else ties it to the object
// data's layout. This pins it between reserved880 and dodgeAimValue, and a block that outgrows the
// gap fails to build instead of overlapping named fields.
static_assert(offsetof(PlayerObjectData, reserved880) <= kPlayerLookaheadTuningOffset &&
              kPlayerLookaheadTuningOffset + sizeof(PlayerLookaheadTuning) <= offsetof(PlayerObjectData, dodgeAimValue));

namespace {

constexpr float kLadderMarginWidening = 0.31640562415122986f;
constexpr float kVerticalProbeAhead = 15.8025f;
constexpr float kEndPointExtra = 31.605f;
constexpr int32_t kPropertyLedgeKind = 231;
constexpr int32_t kPropertyPoleMode = 131;
const Vector3 kKindUp(0.0f, 0.0f, 1.0f, 0.0f);

// Stands in for an agent without object data, so Tuning can return a reference and its callers
// need no null test.
const PlayerLookaheadTuning kNoTuning{};

const PlayerLookaheadTuning& Tuning(const Agent* agent) {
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
    // Callers detect a hit by comparing the result with the length they passed, so a clear path
    // has to give back that exact value. A length of 0 casts nothing and therefore reads as clear.
    if (length == 0.0f || !std::isfinite(length)) return length;
    CollisionRayRecord ray;
    ray.start = from;
    // A negative length puts the end behind the start, which is how the climb-down probes reach
    // downward along the up vector.
    ray.end = from + direction * length;
    if (!CollisionRayQuery(kMarkupMoveRayFlags, ray, const_cast<Instance*>(ignore))) return length;
    // After a hit ray.end is the point reached. The sign of the length is put back on the
    // distance, so a probe of -50 stopped 20 below the start returns -20.
    const float d = std::sqrt(qel::Vector3LengthSquared(ray.end - from));
    return length < 0.0f ? -d : d;
}

Vector3 LookRow(const qel::Matrix4& m, int32_t r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2], 0.0f); }

// The instance's world matrix: bone 0 when it has bones, else its place and yaw.
qel::Matrix4 WorldOf(const Instance* instance) {
    // Row 1 of the fallback points backward, against the facing, and row 0 lies to the side. A
    // forward of (0, -1) gives row 0 = (1, 0, 0) and row 1 = (0, 1, 0), an unrotated matrix. Code
    // that wants the way ahead has to negate row 1.
    qel::Matrix4 m;
    qel::Matrix4SetIdentity(m);
    if (instance == nullptr) return m;
    if (instance->boneMatrices != nullptr && INSTANCE_GetBoneCount(instance) > 0) return instance->boneMatrices[0];
    Vector3 forward;
    qel::Vector3FromHeading(forward, instance->rotation.z);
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

// Tuning accepts a null agent but this does not, so callers check it first. A markup modifier of 0
// selects the first span of the pair; another value, or no player, selects the second.
uint32_t PathWithTuning(Agent* agent) {
    const PlayerLookaheadTuning& t = Tuning(agent);
    const bool first = agent->player != nullptr && agent->player->attachState.markupModifier == 0;
    return MarkupLookahead_Path(agent, t.bendReach[0], t.bendReach[1], t.turnReach[0], t.turnReach[1], first,
                                t.span[0], t.span[1], t.endDistance, LimitsOf(t));
}

}  // namespace

// The result points into the object data itself, so it is valid only as long as that data is.
const PlayerLookaheadTuning* PLAYER_GetLookaheadTuning(const void* objectData) {
    return objectData != nullptr ? reinterpret_cast<const PlayerLookaheadTuning*>(
                                       static_cast<const uint8_t*>(objectData) + kPlayerLookaheadTuningOffset)
                                 : nullptr;
}

// The beam, hang and ledge lookaheads walk the path with the data's spans;
// the pole, bit-22 and bit-14 items' own probes come with their traversal
// and report nothing until then.
uint32_t MarkupLookahead_Beam(Agent* agent) { return PathWithTuning(agent); }
uint32_t MarkupLookahead_Hang(Agent* agent) { return PathWithTuning(agent); }
uint32_t MarkupLookahead_Ledge(Agent* agent) { return PathWithTuning(agent); }
uint32_t MarkupLookahead_Pole(Agent*) { return 0; }
uint32_t MarkupLookahead_Bit22(Agent*, int32_t) { return 0; }
uint32_t MarkupLookahead_Bit14(Agent*) { return 0; }

// Bit 4 says the instance already stands at or past the end it moves toward, 2 that a climb up is
// blocked and 1 that a climb down is. The end test and the probe are independent, so one result
// can carry both an end bit and a blocked bit.
uint32_t MarkupLookahead_Vertical(Agent* agent, int32_t code) {
    if (code != 5 && code != 6) return 0;
    Player* player = agent != nullptr ? agent->player : nullptr;
    const Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr || player->m_support == nullptr) return 0;
    const MarkupItem* item = player->m_support;
    const PlayerMarkupTuning* kind = PLAYER_GetMarkupTuning(instance, item);
    // The margins draw both ends inward. With a lowest end of 100 and a start margin of 20, moving
    // down reports the end from z 120 on.
    const float low = MarkupItem_LowestEnd(item) + (kind != nullptr ? kind->startMargin : 0.0f);
    const float high = MarkupItem::GetTopZ(item) - (kind != nullptr ? kind->endMargin : 0.0f);
    const PlayerLookaheadTuning& t = Tuning(agent);
    uint32_t r = 0;
    float length = 0.0f;
    if (code == 5) {
        if (instance->position.z >= high) r = 4;
        length = t.climbUpProbe;
    } else {
        if (instance->position.z <= low) r = 4;
        length = -t.climbDownProbe;
    }
    // A tuned probe length of 0 turns the probe off but still reports the end bit.
    if (length == 0.0f) return r;
    const qel::Matrix4 world = WorldOf(instance);
    const Vector3 from = LookRow(world, 3) + LookRow(world, 1) * kVerticalProbeAhead;
    if (ProbeAlong(instance, from, kKindUp, length) != length) r |= code == 5 ? 0x2u : 0x1u;
    return r;
}

// Works as the vertical lookahead does, with the same bits, but compares the attach point's height
// instead of the instance's, pulls both ends in by a further fixed margin, and records where the
// climb ends when the probe is stopped.
uint32_t MarkupLookahead_Ladder(Agent* agent, int32_t code) {
    if (code != 5 && code != 6) return 0;
    Player* player = agent != nullptr ? agent->player : nullptr;
    const Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr || player->m_support == nullptr) return 0;
    const MarkupItem* item = player->m_support;
    const PlayerMarkupTuning* kind = PLAYER_GetMarkupTuning(instance, item);
    const float low = MarkupItem_LowestEnd(item) + (kind != nullptr ? kind->startMargin : 0.0f) + kLadderMarginWidening;
    const float high = MarkupItem::GetTopZ(item) - (kind != nullptr ? kind->endMargin : 0.0f) - kLadderMarginWidening;
    const PlayerLookaheadTuning& t = Tuning(agent);
    const float z = player->attachPoint.z;
    uint32_t r = 0;
    // Of the three values the first is the reach, which takes the sign of the move, the second the
    // side offset and the third an amount added to the signed reach.
    const float* values = code == 5 ? t.ladderUp : t.ladderDown;
    if (code == 5 ? z >= high : z <= low) r = 4;
    const float d = code == 5 ? values[0] : -values[0];
    // Only the reach is tested here, so a reach of 0 switches the probe off whatever the third
    // value holds.
    if (d == 0.0f) return r;
    const qel::Matrix4 world = WorldOf(instance);
    // The side offset moves the probe off the ladder's centre line.
    const Vector3 from = LookRow(world, 3) + LookRow(world, 0) * values[1];
    // The third value is added as it stands, after the sign is applied: a reach of 100 and a third
    // value of 10 give 110 going up and -90 going down.
    const float length = values[2] + d;
    if (ProbeAlong(instance, from, kKindUp, length) != length) {
        r |= code == 5 ? 0x2u : 0x1u;
        MarkupLookahead_EndPoint(agent, code);
    }
    return r;
}

// Going down, the end is where a level ray cast backward from above the instance's position meets
// the world. Going up, it is the higher end of the item's first segment. Other codes store
// nothing.
void MarkupLookahead_EndPoint(Agent* agent, int32_t code) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    const Instance* instance = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || instance == nullptr) return;
    if (code == 6) {
        const PlayerLookaheadTuning& t = Tuning(agent);
        const qel::Matrix4 world = WorldOf(instance);
        const Vector3 back = LookRow(world, 1);
        const Vector3 from = instance->position + kKindUp * t.endPointHeight;
        CollisionRayRecord ray;
        ray.start = from;
        ray.end = from + back * (t.endPointLength + kEndPointExtra);
        // A ray that meets nothing leaves the end point of an earlier lookahead in place.
        if (CollisionRayQuery(kMarkupMoveRayFlags, ray, const_cast<Instance*>(instance)))
            player->attachState.lookaheadEndPoint = qel::Vector4(ray.end.x, ray.end.y, ray.end.z, 0.0f);
    } else if (code == 5 && player->m_support != nullptr) {
        Vector3 a, b;
        if (MarkupItem::GetSegment(player->m_support, 0, a, b)) {
            // When both ends are equally high the second one is taken.
            const Vector3& top = a.z > b.z ? a : b;
            player->attachState.lookaheadEndPoint = qel::Vector4(top.x, top.y, top.z, 0.0f);
        }
    }
}

// Gathers the bits of the stop probe and of the one lookahead that fits the item, then stores them
// together. Without a support it returns before the store, so the previous bits survive unless the
// caller cleared them.
void PSCAF_P_Markup_Lookahead(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr || player->m_support == nullptr) return;
    const MarkupItem* item = player->m_support;
    const int32_t code = GetMarkupMoveDirCode(agent);
    const uint32_t f = item->flags;
    const PlayerLookaheadTuning& t = Tuning(agent);

    // The stop probe ahead of the markup frame.
    const qel::Matrix4& frame = agent->motion.clearance.frame;
    const Vector3 ahead = LookRow(frame, 1) * -1.0f;
    const Vector3 from = LookRow(frame, 3) + ahead * t.stopProbeOffset;
    // This is the same bit a blocked climb up sets, so a reader of the result cannot tell the two
    // apart. A stop probe length of 0 leaves it clear.
    uint32_t r = ProbeAlong(agent->owner, from, ahead, t.stopProbeLength) != t.stopProbeLength ? 0x2u : 0u;

    const SCProperty* pole = agent->GetPropertyValue(kPropertyPoleMode);
    const int32_t poleMode = pole != nullptr ? SCPROPERTY_GetInt(pole) : 0;
    if (code != 0) {
        // The order of these tests decides for items that carry several of the flags: bit 30 wins
        // over everything below it, and the ladder and vertical cases are reached only by items
        // that are not horizontal enough.
        if ((f & (1u << 30)) != 0) {
            if (poleMode == 99 && MarkupReachTest(agent, item, player->supportPosition))
                r |= MarkupLookahead_Pole(agent);
            else
                r |= MarkupLookahead_Beam(agent);
        } else if ((f & (1u << 24)) != 0 || MARKUP_IsHorizontalEnough(item)) {
            // Only the value 18 selects the ledge lookahead here; a missing property falls to the
            // hang.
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
    // This stands outside the chain and the move code test, so a bit-14 item adds its bits to
    // those of its other kind, even with no direction asked for.
    if ((f & (1u << 14)) != 0) r |= MarkupLookahead_Bit14(agent);
    MarkupLookaheadState& look = agent->motion.lookahead;
    // The other bits of the word are kept; only the lookahead's own are replaced.
    look.result = (look.result & ~kMarkupLookaheadBits) | r;
}

// Clearing first matters because the pass below can return without storing, which would leave bits
// from an earlier run standing.
void PSCAF_A_Markup_Lookahead(Agent* agent) {
    if (agent == nullptr) return;
    agent->motion.lookahead.result &= ~kMarkupLookaheadBits;
    PSCAF_P_Markup_Lookahead(agent);
}

void PSCAF_X_Markup_Lookahead(Agent* agent) {
    if (agent != nullptr) agent->motion.lookahead.result &= ~kMarkupLookaheadBits;
}

// The step runs first so that the lookahead works from the support and position the step leaves
// behind.
void PSCAF_P_Markup_Traversal(Agent* agent) {
    MarkupTraversal_Step(agent);
    PSCAF_P_Markup_Lookahead(agent);
}
