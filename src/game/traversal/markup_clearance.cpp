/*
 * Judges whether a player has support and room at a markup target, and stores the verdict as a
 * code in the player's attach state, with measured heights and flags in the agent's clearance
 * block. The set-up entry points build a frame at the target and then run the evaluation; the
 * per-frame ones run the evaluation alone. The evaluation picks one branch from the item's flag
 * bits, a hang test or the item's slope, and that branch fires rays and probes through the shared
 * helpers. Several helpers read the stored frame, so it has to be built before they run. Later
 * writes replace earlier codes, which makes the order of the tests part of the result.
 */
#include "game/traversal/markup_clearance.h"

#include <cmath>

#include "ai/markup_corner.h"
#include "game/traversal/markup_attach_helpers.h"
#include "game/gear/grapple_rope.h"
#include "game/traversal/jump_rules.h"
#include "game/traversal/jump_search_steps.h"
#include "game/player/markup_attach_state.h"
#include "game/traversal/markup_geometry.h"
#include "game/traversal/markup_lookahead.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"
#include "physics/multibody_system.h"
#include "game/player/player_accessors.h"
#include "instance/markup/markup_segment_helpers.h"

using qel::Vector3;

namespace {

constexpr float kGroundProbeUp = 316.05f;
constexpr float kGroundProbeBack = 63.21f;
constexpr float kGroundProbeDown = 3160.5f;
constexpr int32_t kGroundAboveRuns = 2;   // findings beyond this many in a row fail
constexpr float kFacingRay = 600.0f;
constexpr float kSideRay = 800.0f;
constexpr float kAboveAttachMargin = 15.8025f;
constexpr float kPoleProbeBase = 20.0f;
constexpr int32_t kClearQueryHeldObject = 382;
constexpr int32_t kClearQueryHeldRecord = 383;
const Vector3 kClearUp(0.0f, 0.0f, 1.0f, 0.0f);

// The hit of a ray from `from` to `to`, or false.
bool ClearRay(uint32_t flags, const Vector3& from, const Vector3& to, const Instance* ignore, Vector3* hit = nullptr) {
    // A ray of no length counts as a miss and never reaches the query. This also covers a zero
    // direction from ClearUnit, which leaves start and end equal.
    if (qel::Vector3LengthSquared(to - from) == 0.0f) return false;
    CollisionRayRecord ray;
    ray.start = from;
    ray.end = to;
    if (!CollisionRayQuery(flags, ray, const_cast<Instance*>(ignore))) return false;
    // The contact point is read back from the record's end. On a miss `hit` is not written, so a
    // caller that uses it regardless must give it a value first.
    if (hit != nullptr) *hit = ray.end;
    return true;
}

Vector3 ClearV3(const qel::Vector4& v) { return Vector3(v.x, v.y, v.z, 0.0f); }

// A zero or non-finite length gives the zero vector instead of a division that would spread NaN
// into ray ends.
Vector3 ClearUnit(const Vector3& v) {
    const float l = std::sqrt(qel::Vector3LengthSquared(v));
    return l > 0.0f && std::isfinite(l) ? v * (1.0f / l) : Vector3();
}

void SetResult(Agent* agent, int32_t code) {
    if (agent->player != nullptr) agent->player->attachState.clearanceResult = code;
}

// Takes a point from the stored frame's space to the world. Callers use positive y for the front
// of the target, negative y for behind it and z for height, so the answer is only as current as
// the last MARKUP_GetAttachMatrix call.
Vector3 FramePoint(const Agent* agent, float x, float y, float z) {
    Vector3 out;
    qel::Matrix4TransformPoint(out, agent->motion.clearance.frame, Vector3(x, y, z, 0.0f));
    return out;
}

// The free height above `point`, up to `limit`: where a ray up meets the world.
// The player's point probe straight up from the point, as far as `limit`.
float FreeHeight(const Agent* agent, const Vector3& point, float limit) {
    // Written as a negated comparison so that a NaN limit is refused along with zero and negative
    // ones.
    if (!(limit > 0.0f) || agent->player == nullptr) return 0.0f;
    return agent->player->RayProbeAtPoint(point, limit, 0.0f);
}

// The integer comes back as a float, which is exact only up to 16777216 in magnitude; the sample
// count read through it is cast back to an integer.
float IntProperty(const Agent* agent, int32_t id, int32_t fallback) {
    const SCProperty* p = agent->GetPropertyValue(id);
    return p != nullptr ? static_cast<float>(SCPROPERTY_GetInt(p)) : static_cast<float>(fallback);
}

float FloatProperty(const Agent* agent, int32_t id, float fallback) {
    float v = fallback;
    return agent->ReadFloatProperty(id, &v) && std::isfinite(v) ? v : fallback;
}

// The pole classes at the frame, else the free height beside the hit.
bool Pole(const MarkupItem* item, Agent* agent, float position, bool pole, const Vector3& hit) {
    if (pole) {
        const int32_t cls = MarkupCorner_Classify(agent, agent->motion.clearance.frame, item, position);
        if (cls == 1) {
            SetResult(agent, 8);
            return true;
        }
        if (cls == 2) {
            SetResult(agent, 11);
            return false;
        }
    }
    const MarkupClearanceValues values = MarkupClearance_GetValues(agent);
    const Vector3 reference = agent->owner != nullptr ? agent->owner->position : Vector3();
    // Distance in the ground plane only; a height difference between the owner and the hit does
    // not count.
    const float d = std::sqrt((hit.x - reference.x) * (hit.x - reference.x) + (hit.y - reference.y) * (hit.y - reference.y));
    // The probe moves further back as the hit gets further from the owner: at d = 50 it stands at
    // y = -30, at d = 5 at y = 15.
    agent->motion.clearance.height = FreeHeight(agent, FramePoint(agent, 0.0f, kPoleProbeBase - d, 0.0f), values.standHeight);
    SetResult(agent, 1);
    return false;
}

// The player holds an object (query 382) whose record (query 383: a rope's)
// names no live anchor.
bool HeldRopeIsLoose(Instance* owner) {
    // The query answers are integers used as pointers, so each is tested before use. Holding
    // nothing, or an object without a record, counts as not loose.
    Instance* held = owner != nullptr ? reinterpret_cast<Instance*>(INSTANCE_Query(owner, kClearQueryHeldObject)) : nullptr;
    const auto* rope = held != nullptr ? reinterpret_cast<const GrappleRope*>(INSTANCE_Query(held, kClearQueryHeldRecord))
                                       : nullptr;
    return rope != nullptr && rope->anchor.Get() == nullptr;
}

// A non-null result also proves that `agent` is not null, and callers rely on this when they
// dereference the agent after testing only the tuning.
const PlayerClearanceTuning* ClearanceTuning(const Agent* agent) {
    return agent != nullptr && agent->objectData != nullptr ? agent->objectData->clearanceTuning.Get() : nullptr;
}

// The clearance set-up: the frame at the target, the result reset, then the
// evaluation.
void SetUpAt(Agent* agent, const MarkupItem* item, float position, const Vector3& point) {
    if (agent == nullptr || agent->player == nullptr || item == nullptr) return;
    // The frame must come before the evaluation, because the bit-14 branch reads it without
    // building it.
    MARKUP_GetAttachMatrix(agent->owner, agent->motion.clearance.frame, item, position, point, true);
    // MarkupClearance_Evaluate leaves a disabled item before its own reset, so this line is what
    // clears an old code in that case.
    SetResult(agent, 0);
    MarkupClearance_Evaluate(agent, item, point, position);
}

}  // namespace

// Fields whose tuning is absent stay at zero. MarkupClearance_Height tests the stand and crouch
// heights for being above zero so that such a default can't pass as room.
MarkupClearanceValues MarkupClearance_GetValues(const Agent* agent) {
    MarkupClearanceValues v;
    const PlayerAttachTuning* t = agent != nullptr ? PLAYER_GetAttachTuning(agent->objectData) : nullptr;
    if (t != nullptr) {
        v.reach = t->reach;
        v.hangDepth = static_cast<float>(t->hangDepth);
    }
    if (const PlayerClearanceTuning* c = ClearanceTuning(agent)) {
        v.depth = c->depth;
        v.standHeight = c->standHeight;
        v.crouchHeight = c->crouchHeight;
        v.probeHeight = c->probeHeight;
        v.ledgeHeight = c->ledgeHeight;
    }
    return v;
}

bool Markup_FreeSpaceTest(Agent* agent, const Vector3& point) {
    const PlayerClearanceTuning* c = ClearanceTuning(agent);
    // Tested before the player, so an agent without tuning passes even when it has no player.
    if (c == nullptr) return true;
    if (agent->player == nullptr) return false;
    const float v = agent->player->RayProbeAtPoint(point, c->freeProbeLength, c->freeProbeStart);
    // Both bounds are exclusive: with freeBelow 10 and freeAbove 20, the values -10 and 20 both
    // fail.
    return v > -c->freeBelow && v < c->freeAbove;
}

const MarkupValidatorData* Markup_GetValidatorData(const Agent* agent) {
    return agent != nullptr && agent->objectData != nullptr ? agent->objectData->markupValidator.Get() : nullptr;
}

bool Markup_Validate(const MarkupValidatorData* data, const MarkupItem* item, const Vector3& point, Agent* agent) {
    // Without rules to judge by there is nothing to accept.
    if (data == nullptr || item == nullptr || agent == nullptr) return false;
    JumpCandidate candidate;
    // Only `parameter` is used from the nearest-point search; the candidate keeps the point that
    // was asked about.
    Vector3 nearest = point;
    float parameter = 0.0f;
    if (!MarkupItem_NearestPoint(agent->player, item, point, nearest, parameter) || !std::isfinite(parameter))
        parameter = 0.0f;
    candidate.item = const_cast<MarkupItem*>(item);
    candidate.along = parameter < 0.0f ? 0.0f : parameter;
    // Truncation equals rounding down here because `along` is never negative: 2.75 gives segment
    // 2, and -0.3 was clamped to 0 and gives segment 0.
    candidate.segment = static_cast<int32_t>(candidate.along);
    candidate.point = point;
    candidate.point.w = 0.0f;
    JumpRuleContext context;
    context.player = agent->player;
    context.instance = agent->owner;
    return JumpRuleSet_Check(data, candidate, context, true);
}

bool Markup_SecondaryHangTest(const MarkupItem* item, const Vector3& point, Agent* agent) {
    const PlayerClearanceTuning* c = ClearanceTuning(agent);
    if (item == nullptr || c == nullptr || agent->owner == nullptr) return false;
    const qel::Matrix4 world = PLAYER_GetWorldMatrix(agent->owner);
    // Normalised so that the hang distances are not stretched by any scale in the world matrix.
    const Vector3 axis = ClearUnit(Vector3(world.m[2][0], world.m[2][1], world.m[2][2], 0.0f));
    return ClearRay(kMarkupSecondaryHangRayFlags, point - axis * c->hangBelow, point + axis * c->hangAbove,
                    agent->owner);
}

void Markup_LedgePullUpCheck(Agent* agent) {
    const Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr) return;
    const Vector3 at(player->attachPoint.x, player->attachPoint.y, player->attachPoint.z, 0.0f);
    agent->motion.clearance.pullUpFree = Markup_FreeSpaceTest(agent, at) ? 1 : 0;
}

bool MarkupClearance_Horizontal(const MarkupValidatorData* validator, const MarkupItem* item, const Vector3& point,
                                Agent* agent) {
    if (agent == nullptr) return false;
    if (Markup_Validate(validator, item, point, agent)) {
        SetResult(agent, 9);
        return true;
    }
    if (Markup_SecondaryHangTest(item, point, agent)) {
        SetResult(agent, 10);
        return true;
    }
    return false;
}

bool MarkupClearance_GroundBelowTarget(Instance* instance) {
    Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    if (player == nullptr || player->m_support == nullptr) return true;
    // A reference into the player's state, so the run of findings carries over from one evaluation
    // to the next.
    int32_t& count = player->attachState.groundAboveCount;
    const float offset = std::sqrt(qel::Vector3LengthSquared(ClearV3(player->attachVector)));
    // The ray starts 316.05 above the offset attach point and ends 2844.45 below it: from a height
    // of 1000 it runs from 1316.05 down to -1844.45.
    const Vector3 start = ClearV3(player->attachPoint) + ClearV3(player->attachDirection) * offset +
                          kClearUp * kGroundProbeUp + PLAYER_Forward(instance) * kGroundProbeBack;
    Vector3 hit;
    if (ClearRay(kMarkupClearanceGroundFlags, start, start - kClearUp * kGroundProbeDown, instance, &hit) &&
        hit.z > instance->position.z) {
        // The count is tested before it is raised. Findings one to three see 0, 1 and 2 and pass;
        // the fourth sees 3, fails and resets the count, so a fifth would pass again.
        if (count > kGroundAboveRuns) {
            count = 0;
            return false;
        }
        ++count;
        return true;
    }
    // A miss, or a hit no higher than the owner's position, breaks the run, so only findings in a
    // row add up.
    count = 0;
    return true;
}

bool MarkupClearance_GroundRay(Agent* agent, const Vector3& direction, float offset) {
    if (agent == nullptr || agent->owner == nullptr) return false;
    const float reach = FloatProperty(agent, 184, 0.0f);
    const float depth = FloatProperty(agent, 185, 0.0f);
    // A property that is absent or not finite reads as 0 and fails here, which also fails the
    // whole sweep at its first sample.
    if (!(reach > 0.0f) || !(depth > 0.0f)) return false;
    // `direction` is expected at unit length, or the distance would be scaled. With a reach of 50,
    // the third default sample has offset 63.21 and lies 113.21 out.
    const Vector3 p = agent->owner->position + direction * (reach + offset);
    return ClearRay(kMarkupClearanceRayFlags, p + kClearUp * depth, p - kClearUp * depth, agent->owner);
}

bool MarkupClearance_GroundSweep(Agent* agent, const Vector3& direction) {
    if (agent == nullptr) return false;
    const int32_t n = static_cast<int32_t>(IntProperty(agent, 126, 5));
    const float step = FloatProperty(agent, 95, 31.605f);
    // The defaults test offsets 0, 31.605, 63.21, 94.815 and 126.42, and the first miss ends the
    // sweep. A count of zero or less tests nothing and returns true.
    for (int32_t i = 0; i < n; ++i)
        if (!MarkupClearance_GroundRay(agent, direction, static_cast<float>(i) * step)) return false;
    return true;
}

bool MarkupClearance_AboveAttach(Agent* agent) {
    const Player* p = agent != nullptr ? agent->player : nullptr;
    if (p == nullptr || agent->owner == nullptr || p->m_support == nullptr || (p->m_support->flags & (1u << 30)) == 0)
        return false;
    const float depth = MarkupClearance_GetValues(agent).hangDepth;
    // With an attach height of 500 and a hang depth of 180, the owner must be higher than
    // 335.8025.
    return agent->owner->position.z > p->attachPoint.z - depth + kAboveAttachMargin;
}

// Works on the player's attached item, not on the item passed to MarkupClearance_Evaluate. A code
// is written only when the rays are free; when blocked, the stored code stays, which is 0 after
// the evaluation's reset.
int32_t MarkupClearance_Rays(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    const Instance* owner = agent != nullptr ? agent->owner : nullptr;
    if (player == nullptr || owner == nullptr || player->m_support == nullptr) return 0;
    const MarkupItem* item = player->m_support;
    const int32_t code = GetMarkupMoveDirCode(agent);
    Vector3 normal;
    MarkupItem::GetNormal(normal, item, 0);
    normal = ClearUnit(normal);
    const Vector3 from = owner->position;
    if (code == 1) {
        // The ray runs against the item's normal, from the owner's position.
        if (!ClearRay(kMarkupClearanceRayFlags, from, from - normal * kFacingRay, owner)) SetResult(agent, 7);
    } else if (code == 3 || code == 4 || code == 5) {
        const MarkupClearanceValues values = MarkupClearance_GetValues(agent);
        const Vector3 up(from.x, from.y, MarkupItem::GetTopZ(item) + values.ledgeHeight, 0.0f);
        const float side = code == 5 ? values.reach : kSideRay;
        // One hit is enough to block, and the side ray is skipped when the vertical one already
        // hit.
        const bool blocked = ClearRay(kMarkupClearanceRayFlags, from, up, owner) ||
                             ClearRay(kMarkupClearanceRayFlags, from, from - normal * side, owner);
        if (!blocked) SetResult(agent, code == 5 ? 2 : 6);
    }
    return player->attachState.clearanceResult;
}

// Tests run from the strongest refusal to the finest measure: ground, the ray from front to back,
// free space behind the target, then the height there. It needs the frame in place, and each path
// past the first guard writes a code.
void MarkupClearance_Height(Agent* agent, const MarkupItem* item, float position, bool pole) {
    if (agent == nullptr || agent->player == nullptr) return;
    if (!MarkupClearance_GroundBelowTarget(agent->owner)) {
        SetResult(agent, 12);
        return;
    }
    const MarkupClearanceValues values = MarkupClearance_GetValues(agent);
    const Vector3 front = FramePoint(agent, 0.0f, values.reach, values.probeHeight);
    const Vector3 back = FramePoint(agent, 0.0f, -values.depth, values.probeHeight);
    // Starts at the far end so that Pole has a usable point when the ray misses but the position
    // is near a whole number.
    Vector3 hit = back;
    const bool struck = ClearRay(kMarkupClearanceRayFlags, front, back, agent->owner, &hit);
    if (IsNearWholeNumber(position) && Pole(item, agent, position, pole, hit)) return;
    if (struck) {
        Pole(item, agent, position, pole, hit);
        return;
    }
    if (!Markup_FreeSpaceTest(agent, FramePoint(agent, 0.0f, -values.depth, 0.0f))) {
        SetResult(agent, 1);
        return;
    }
    // Measured halfway into the depth, while the free space test above looks at its full length.
    const float height = FreeHeight(agent, FramePoint(agent, 0.0f, -0.5f * values.depth, 0.0f), values.standHeight);
    agent->motion.clearance.height = height;
    // Standing is tried first, since a height that allows it would also pass for crouching. With
    // limits of 180 and 120, a height of 180 gives 2, 150 gives 5 and 100 gives 1.
    if (values.standHeight > 0.0f && height >= values.standHeight)
        SetResult(agent, 2);
    else if (values.crouchHeight > 0.0f && height >= values.crouchHeight)
        SetResult(agent, 5);
    else
        SetResult(agent, 1);
}

void MarkupClearance_Evaluate(Agent* agent, const MarkupItem* item, const Vector3& target, float position) {
    // These exits come before the reset, so a per-frame call with a disabled item leaves the
    // previous code standing.
    if (agent == nullptr || agent->player == nullptr || item == nullptr || !MarkupItem::IsEnabled(item)) return;
    SetResult(agent, 0);
    // The first matching branch wins, so an item with both bits 30 and 14 is handled as a pole.
    // The hang test is reached only when bits 30, 14 and 22 are all clear.
    const uint32_t f = item->flags;
    Vector3 hangDirection;
    if ((f & (1u << 30)) != 0) {
        // Built again here because the per-frame entry points arrive without set-up, and both the
        // height check and the pole classes read this frame.
        MARKUP_GetAttachMatrix(agent->owner, agent->motion.clearance.frame, item, position, target, true);
        MarkupClearance_Height(agent, item, position, true);
        // Holding a rope that is anchored nowhere, above the pole's hang:
        // the ground must carry the swing sideways (back for move code 3).
        if (HeldRopeIsLoose(agent->owner) && MarkupClearance_AboveAttach(agent)) {
            const qel::Matrix4 world = PLAYER_GetWorldMatrix(agent->owner);
            Vector3 side = ClearUnit(Vector3(world.m[0][0], world.m[0][1], world.m[0][2], 0.0f));
            if (GetMarkupMoveDirCode(agent) == 3) side = side * -1.0f;
            // `sweepResult` is written only here and in the bit-16 branch; in other cases it keeps
            // its earlier value, unlike the result code, which is reset.
            agent->motion.clearance.sweepResult = MarkupClearance_GroundSweep(agent, side) ? 1 : 0;
        }
    } else if ((f & (1u << 14)) != 0) {
        MarkupClearance_Height(agent, item, position, false);
    } else if ((f & (1u << 22)) != 0) {
        MarkupClearance_Rays(agent);
    } else if (Player_HangTest(agent->owner, hangDirection, item, target)) {
        MarkupClearance_Rays(agent);
        // Looks at the player's current attach point, not at `target`, and leaves the result code
        // from the rays alone.
        Markup_LedgePullUpCheck(agent);
    } else if ((f & (1u << 16)) != 0) {
        const Vector3 back = ClearUnit(PLAYER_Forward(agent->owner));
        agent->motion.clearance.sweepResult = MarkupClearance_GroundSweep(agent, back) ? 1 : 0;
    } else if (MARKUP_IsHorizontalEnough(item)) {
        MarkupClearance_Horizontal(Markup_GetValidatorData(agent), item, target, agent);
    }
}

void PSCAF_A_Markup_Clearance(Agent* agent) {
    Player* p = agent != nullptr ? agent->player : nullptr;
    if (p == nullptr) return;
    // The set-up call also evaluates, so a code is available before the first per-frame call.
    SetUpAt(agent, p->m_jumpTarget.item, p->m_jumpTarget.position, ClearV3(p->m_jumpTarget.point));
}

void PSCAF_P_Markup_Clearance(Agent* agent) {
    Player* p = agent != nullptr ? agent->player : nullptr;
    if (p == nullptr) return;
    // Moves the verdict along with the jump target but does not rebuild the frame for bit-14
    // items, which keep using the one from set-up.
    MarkupClearance_Evaluate(agent, p->m_jumpTarget.item, ClearV3(p->m_jumpTarget.point), p->m_jumpTarget.position);
}

void PSCAF_A_Markup_ClearanceAttached(Agent* agent) {
    Player* p = agent != nullptr ? agent->player : nullptr;
    if (p == nullptr) return;
    SetUpAt(agent, p->m_support, p->supportPosition, ClearV3(p->attachPoint));
}

void PSCAF_P_Markup_ClearanceAttached(Agent* agent) {
    Player* p = agent != nullptr ? agent->player : nullptr;
    if (p == nullptr) return;
    // A null attached item is handled by the evaluation's first guard, which leaves the earlier
    // code in place.
    MarkupClearance_Evaluate(agent, p->m_support, ClearV3(p->attachPoint), p->supportPosition);
}
