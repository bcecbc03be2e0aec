// The conditions that guard the engagement and push-pull states: whether the
// grip must let go, whether the contact moves, the engaged object's family
// and kind, the held object's answers, and the acting conditions that post a
// message when a transition evaluates them.
#include "game/statecontrol/sc_engagement_conditions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/debug/debug_channels.h"
#include "core/math/quat.h"
#include "game/player/inventory.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_point_lists.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_push_pull.h"
#include "game/statecontrol/sc_push_pull_shared.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_process.h"
#include "instance/messages/instance_query.h"
#include "physics/body.h"
#include "physics/joint.h"

using qel::Vector3;

namespace {

constexpr float kTiltRadiansPerDegree = 3.14159265f / 180.0f;
constexpr int32_t kQueryHeldAnswer = 175;
constexpr int32_t kMessageHeldObject = 343;
constexpr int32_t kMessageGearSlot12 = 412;
constexpr int32_t kGearSlot12 = 12;
// Horizontal speed only, and the test is strict: exactly 1.0 does not count as moving.
constexpr float kContactMovingSpeed = 1.0f;
constexpr uint32_t kTargetUnusable = 0x80000;
// For 5, 6 and 7 the same number serves twice: as the kind passed to GetCurrentTarget and as the
// point list index in EngagementListPicks. Renumbering one of them changes both lookups.
constexpr int32_t kTargetAttack = 0, kTargetMelee = 5, kTargetKind6 = 6, kTargetKind7 = 7;
constexpr int32_t kQueryTargetHeight = 214;
constexpr int32_t kQueryMeleePickable = 355;
constexpr int32_t kComponentAttachment79 = 79;
constexpr int32_t kComponentAttachment5 = 5;
constexpr int32_t kMessageRequestLockOn = 477;
// The second flag word is the upper half of the 64-bit set: its 0x20 is
// bit 37 (the same bit the reload watch sets with the same message) and its
// 0x10000000 bit 60; the state word's 0x400 is bit 10.
constexpr int32_t kFlagLockOnRequested = 32 + 5;
constexpr int32_t kFlagTargetingRequested = 32 + 28;
constexpr int32_t kFlagMeleePick = 10;
// Height band 0 to 3 is stored and compared as case 210 to 213.
constexpr int32_t kBandFirstCase = 210;

// The false goes straight back to the caller without the negate bit, so a condition with an
// unknown case fails whether or not it is negated.
bool Unhandled(const char* name, int32_t comparison) {
    char text[160];
    std::snprintf(text, sizeof text, "--- %s unhandled condition (%d) ---\n", name, comparison);
    QEL_DPRINTF(g_dcSCCondition, "%s", text);
    return false;
}

// Cases 0 and 1 test the value false and true; then the negate bit.
bool BoolCase(const char* name, bool value, const SCCondition* item) {
    const int32_t comparison = SCCond_GetComparison(item);
    if (comparison != 0 && comparison != 1) return Unhandled(name, comparison);
    // The negate bit flips the finished answer. A false value with case 0 gives true, and the same
    // condition negated gives false.
    return (value == (comparison == 1)) != SCCond_IsNegated(item);
}

// The grip's contact point in world space and its velocity; false without
// a joint to an object body.
bool ContactMotion(const Player* player, Vector3& point, Vector3& velocity) {
    const PushPullAttachment& a = player->m_pushPull;
    // The joint goes with the proxy body; neither is read once its world is gone.
    const Body* body = a.joint != nullptr && PushPull_LiveBody(a.body) != nullptr ? a.joint->GetSecondBody() : nullptr;
    if (body == nullptr) return false;
    // The contact point is kept in the object body's own space, so it travels with the object. On
    // a false return, point and velocity are left as the caller passed them.
    point = body->LocalToWorldPoint(Vector3(a.localContactPoint));
    velocity = body->GetPointVelocity(point);
    return true;
}

Instance* Held(const Agent* agent) { return agent->player != nullptr ? agent->player->held.Get() : nullptr; }

// Property `id` as a bool: this agent's value, else the other agent's;
// false when neither has one.
bool EitherAgentBool(const Agent* agent, int32_t id) {
    // A value on this agent wins even when it is false. The other agents are asked only when this
    // one has no such property at all, and the first of them that has it decides.
    const SCProperty* p = agent->GetPropertyValue(id);
    if (p == nullptr && agent->player != nullptr && agent->player->m_stateControl != nullptr)
        for (const Agent* other : agent->player->m_stateControl->agents)
            if (other != nullptr && other != agent && p == nullptr) p = other->GetPropertyValue(id);
    return p != nullptr && SCPROPERTY_GetBool(p);
}

}  // namespace

// The tilt part takes whichever of the object's six axis directions points most nearly upward and
// measures how far it leans along the player's facing and to the side. Each lean is the sine of an
// angle, so it is compared with the sine of a tuning limit in degrees: a side limit of 30 gives
// 0.5. A missing player, tuning, owner or contact answers false.
bool PushPull_MustDetachValue(Agent* agent) {
    const Player* player = agent->player;
    const PlayerPushPullTuning* t = PushPull_Tuning(agent);
    Instance* me = agent->owner;
    if (player == nullptr || t == nullptr || me == nullptr) return false;
    Vector3 point, v;
    if (!ContactMotion(player, point, v)) return false;
    if (qel::Vector3LengthXY(v) > t->detachHorizontalSpeed || v.z > t->detachVerticalSpeed) return false;
    // Joint and second body are used without a null test from here on, because ContactMotion
    // returns true only when both exist.
    const Joint* joint = player->m_pushPull.joint;
    Vector3 anchor1, anchor2;
    joint->GetAnchorWorld1(anchor1);
    joint->GetAnchorWorld2(anchor2);
    if (qel::Vector3Distance(anchor1, anchor2) > t->detachAnchorDistance) return false;
    // The object's axis nearest the player's up, pointing the same way.
    const qel::Quat& q = joint->GetSecondBody()->GetOrientation();
    const Vector3 basis[3] = {qel::kWorldAxisX, Vector3(0.0f, 1.0f, 0.0f), qel::kWorldUp};
    Vector3 up;
    // Starting below zero makes the first axis win even if it is exactly level, so up is set
    // whatever the orientation. The strict comparison below keeps the earlier axis on a tie.
    float best = -1.0f;
    for (const Vector3& b : basis) {
        Vector3 axis;
        qel::QuatRotateVector(q, axis, b);
        const float d = qel::Vector3Dot(axis, qel::kWorldUp);
        if (std::fabs(d) > best) {
            best = std::fabs(d);
            // Flipping a downward axis makes an object standing on any face read as upright.
            // Turned over by 180 degrees, its z axis gives d = -1 and becomes (0, 0, 1), a tilt of
            // zero. Since the nearest axis is used, the measured tilt cannot exceed about 54.7
            // degrees, so tuning limits between 55 and 90 degrees are out of reach.
            up = d < 0.0f ? axis * -1.0f : axis;
        }
    }
    const Vector3 forward = PushPull_Facing(me);
    // The facing turned a quarter turn in the horizontal plane; facing (1, 0, 0) gives side (0, 1,
    // 0).
    const Vector3 side(-forward.y, forward.x, 0.0f);
    // The sign is dropped here because left and right share one limit, while f keeps its sign to
    // choose between the back and forward limits.
    const float s = std::fabs(qel::Vector3Dot(up, side));
    const float f = qel::Vector3Dot(up, forward);
    // The side limit is tested first and is enough alone; the lean along the facing matters only
    // when the side lean is within its limit.
    if (s > std::sin(t->detachTiltSide * kTiltRadiansPerDegree)) return true;
    // Negative f means the top leans back toward the player. With a back limit of 20 degrees,
    // whose sine is about 0.342, f = -0.4 answers true and f = -0.3 false.
    if (f <= 0.0f) return std::fabs(f) > std::sin(t->detachTiltBack * kTiltRadiansPerDegree);
    return f > std::sin(t->detachTiltForward * kTiltRadiansPerDegree);
}

// For a replica the answer is false before the case and the negate bit are looked at, so the
// negated form fails there too.
bool PlayerSC_PushPull::MustDetach(Agent* agent, ConditionScratch*, const SCCondition* item) {
    // The partner's machine decides for its own player.
    if (PushPull_IsReplica(agent->owner)) return false;
    return BoolCase("PlayerSC_PushPull::MustDetach", PushPull_MustDetachValue(agent), item);
}

// Without a joint to an object body the contact counts as not moving, which satisfies case 0. A
// replica or an agent without a player fails in every case, negated or not.
bool PSCCF_PushPull_ContactMoving(Agent* agent, ConditionScratch*, const SCCondition* item) {
    if (PushPull_IsReplica(agent->owner) || agent->player == nullptr) return false;
    Vector3 point, v;
    // Vertical speed is ignored: (0.6, 0.9, -5) has a horizontal length of about 1.08 and is
    // moving, while (0, 0, -5) is not.
    const bool moving = ContactMotion(agent->player, point, v) && qel::Vector3LengthXY(v) > kContactMovingSpeed;
    return BoolCase("PSCCF_PushPull_ContactMoving", moving, item);
}

// Class 0 stands both for no engaged object and for an object of a family not listed, so callers
// cannot tell the two apart.
int32_t PSCCF_EngagedFamilyClass(Agent* agent) {
    const Instance* engaged = agent->player != nullptr ? agent->player->engagedObject : nullptr;
    if (engaged == nullptr) return 0;
    switch (INSTANCE_GetFamilyId(engaged)) {
        case 6: return 1;
        case 50: return 2;
        case 79: return 3;
        default: return 0;
    }
}

bool PSCCF_EngagedFamily(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t value = SCCond_Measured(agent, scratch, &PSCCF_EngagedFamilyClass);
    const int32_t comparison = SCCond_GetComparison(item);
    // Cases 196 to 199 stand for classes 0 to 3: an engaged object of family 50 has class 2 and
    // meets case 198. A case outside the range is false even when negated.
    if (comparison < 196 || comparison > 199) return false;
    return (value == comparison - 196) != SCCond_IsNegated(item);
}

bool PSCCF_EngagementKind(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const Player* player = agent->player;
    const Instance* engaged = player != nullptr ? player->engagedObject : nullptr;
    const PlayerEngagement* engagement = player != nullptr ? player->m_engagement : nullptr;
    int32_t kind = 0;
    if (engaged != nullptr && engagement != nullptr) {
        // The flag says only that some player holds the object. When this player's engagement
        // holds a different object or none, the holder is someone else and the kind reads as 0,
        // the same as with no engagement.
        const bool heldByOther = (engaged->flags & kObjectFlagHeldByPlayer) != 0 && engagement->heldObject.Get() != engaged;
        kind = heldByOther ? 0 : engagement->recordKind;
    }
    return SCCondTest_CompareInt(agent, scratch, item, kind, 0);
}

bool PSCCF_HeldObjectQuery175(Agent* agent, ConditionScratch*, const SCCondition* item) {
    Instance* held = Held(agent);
    // An empty hand is an ordinary false value here, so case 0 is met by it just as by a held
    // object that answers 0.
    return BoolCase("PSCCF_HeldObjectQuery175", held != nullptr && INSTANCE_Query(held, kQueryHeldAnswer) != 0, item);
}

bool PlayerSC_Property326(Agent* agent, const SCCondition*) { return EitherAgentBool(agent, 326); }
bool PlayerSC_Property329(Agent* agent, const SCCondition*) { return EitherAgentBool(agent, 329); }

// The check handed over returns a plain bool and ignores the item, so the case and the negate bit
// are left to SCCondTest_DeferStatusCheck. The other PSCCF_Status conditions here work the same
// way.
bool PSCCF_StatusProperty326(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PlayerSC_Property326);
}
bool PSCCF_StatusProperty329(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PlayerSC_Property329);
}

// A condition with a side effect: the message is posted at each evaluation, with no cached result
// to hold back a repeat. It returns true with or without a held object and ignores the case and
// the negate bit, so it cannot block a transition itself.
bool PSCCF_PostHeldObject343(Agent* agent, ConditionScratch*, const SCCondition*) {
    if (Instance* held = Held(agent)) INSTANCE_PostMessage(held, kMessageHeldObject, 0);
    return true;
}

bool PSCCF_PostGear12Message(Agent* agent, ConditionScratch*, const SCCondition*) {
    const Inventory* inventory = agent->player != nullptr ? agent->player->m_inventory : nullptr;
    if (inventory == nullptr) return true;
    const ItemList& list = inventory->lists[kGearSlot12];
    // Only the first entry of the list gets the message. An empty list, or a first entry whose
    // handle no longer resolves, posts nothing and the condition still passes.
    if (list.entries.Count() > 0)
        if (Instance* first = list.entries[0].first.Get()) INSTANCE_PostMessage(first, kMessageGearSlot12, 0);
    return true;
}

// The flag is read once and then served from the scratch while SCCond_Cached accepts it. The item
// is unused, so a negate bit on this condition has no effect.
bool PSCCF_ActionFlag8(Agent* agent, ConditionScratch* scratch, const SCCondition*) {
    if (!SCCond_Cached(agent, scratch))
        SCCond_Store(agent, scratch,
                     agent->player != nullptr && (agent->player->actionFlags & Player::kActionGravity) != 0 ? 1 : 0);
    return scratch->value != 0;
}

bool SCCondFunction_ReloadDone(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // The value tested is the motion's state change byte; any nonzero byte counts as entered.
    if (!SCCond_Cached(agent, scratch)) SCCond_Store(agent, scratch, agent->motion.stateChangeByte != 0 ? 1 : 0);
    const bool entered = scratch->value != 0;
    const int32_t comparison = SCCond_GetComparison(item);
    bool result = false;
    switch (comparison) {
        case 0: result = !entered; break;
        case 1: result = entered; break;
        // Case 2 is false for either value, so only its negated form can pass. Cases 1 and 3 give
        // the same answer.
        case 2: result = false; break;
        case 3: result = entered; break;
        default: return Unhandled("SCCondFunction_ReloadDone", comparison);
    }
    return result != SCCond_IsNegated(item);
}

// One byte shared by all players, not one per agent; PSCCF_SetTargetingFlag sets it to 1.
uint8_t g_playerTargetingRequested = 0;

namespace {

PlayerTargeting* EngagementTargeting(const Agent* agent) {
    return agent->player != nullptr ? agent->player->m_targeting : nullptr;
}

// Whether point list `list` of the player has `target` as its choice.
bool EngagementListPicks(const Agent* agent, int32_t list, const Instance* target) {
    PlayerPointLists* lists = agent->player != nullptr ? agent->player->m_pointLists : nullptr;
    const qel::InstanceHandle* chosen = lists != nullptr ? lists->ChosenTarget(list) : nullptr;
    // The target is tested for null first, otherwise no target and a list whose handle resolves to
    // nothing would compare equal and count as a pick.
    return target != nullptr && chosen != nullptr && chosen->Get() == target;
}

}  // namespace

// Null counts as unusable, so callers can pass a lookup's result straight in and dereference the
// target after a true answer.
bool PSCCF_TargetUsable(const Instance* target) { return target != nullptr && (target->flags & kTargetUnusable) == 0; }

Instance* PSCCF_TargetOfKind(Agent* agent, int32_t kind) {
    PlayerTargeting* targeting = EngagementTargeting(agent);
    return targeting != nullptr ? targeting->GetCurrentTarget(kind) : nullptr;
}

// Returns 210 plus the index of the first height limit the target lies below, 213 when it is below
// none of the three, and -1 without a usable target, owner or object data. With limits 100, 140
// and 200, a target of height 150 standing 20 lower than the player has h = 130 and gives 211. A
// height equal to a limit falls into the next band, and the limits must ascend for every band to
// be reachable.
int32_t PSCCF_MeleeTargetHeightBand(Agent* agent) {
    Instance* target = PSCCF_TargetOfKind(agent, kTargetMelee);
    const PlayerObjectData* data = agent->objectData;
    // The agent's own object data is preferred; the owner's is looked up only when the agent
    // carries none.
    if (data == nullptr && agent->owner != nullptr) data = PLAYER_GetObjectData(agent->owner);
    if (!PSCCF_TargetUsable(target) || data == nullptr || agent->owner == nullptr) return -1;
    // The query's answer is taken as a whole unsigned number, cut to 32 bits before the
    // conversion, not as the bit pattern of a float.
    const float height = static_cast<float>(static_cast<uint32_t>(INSTANCE_Query(target, kQueryTargetHeight)));
    const float h = height + (target->position.z - agent->owner->position.z);
    int32_t band = 0;
    while (band < 3 && !(h < data->meleeHeightBands[band])) ++band;
    return kBandFirstCase + band;
}

bool PSCCF_CheckMeleeTargetHeight(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (!SCCond_Cached(agent, scratch)) {
        // No usable target: false at once, whatever the case or the negate
        // bit, and nothing kept for this stamp.
        const int32_t band = PSCCF_MeleeTargetHeightBand(agent);
        if (band < 0) return false;
        // The stored value is already in case numbers, 210 to 213, so it is compared with the
        // item's case directly below.
        SCCond_Store(agent, scratch, band);
    }
    const int32_t comparison = SCCond_GetComparison(item);
    // Tested after the band is stored, so an unknown case still leaves a valid measurement for
    // other conditions that share the scratch.
    if (comparison < kBandFirstCase || comparison > kBandFirstCase + 3)
        return Unhandled("PSCCF_CheckMeleeTargetHeight", comparison);
    return (scratch->value == comparison) != SCCond_IsNegated(item);
}

// Passes whatever happens, so it serves as an action within a transition's conditions. The case
// and the negate bit are not read.
bool PSCCF_RequestLockOn(Agent* agent, ConditionScratch*, const SCCondition*) {
    PlayerTargeting* targeting = EngagementTargeting(agent);
    if (targeting == nullptr) return true;
    // One request until something else clears the bit.
    if (!targeting->TestFlag(kFlagLockOnRequested)) {
        if (agent->owner != nullptr) INSTANCE_PostMessage(agent->owner, kMessageRequestLockOn, 0);
        // The bit is set even when there is no owner to post to, so that request is not repeated
        // later either.
        targeting->SetFlag(kFlagLockOnRequested);
    }
    // Outside the flag test on purpose of order: the aim point is refreshed at each evaluation,
    // also when the request was posted earlier.
    targeting->UpdateAimPoint(true);
    return true;
}

// Has no guard against repeats: each evaluation sets the flag and the shared byte again and calls
// StartAiming. Without targeting nothing is touched, and the condition passes all the same.
bool PSCCF_SetTargetingFlag(Agent* agent, ConditionScratch*, const SCCondition*) {
    PlayerTargeting* targeting = EngagementTargeting(agent);
    if (targeting == nullptr) return true;
    targeting->SetFlag(kFlagTargetingRequested);
    g_playerTargetingRequested = 1;
    targeting->StartAiming();
    return true;
}

bool PlayerSC_EngagedTargetMarked(Agent* agent, const SCCondition*) {
    PlayerTargeting* targeting = EngagementTargeting(agent);
    if (targeting == nullptr) return false;
    // In a combat move only the engaged target counts; otherwise the kind-6
    // target must also be the one list 6 has chosen.
    const Instance* target = nullptr;
    if (targeting->IsInCombatMove()) {
        target = targeting->engagedTarget.Get();
    } else {
        target = PSCCF_TargetOfKind(agent, kTargetKind6);
        if (!EngagementListPicks(agent, kTargetKind6, target)) return false;
    }
    // Having component 79 is the whole mark; its contents are not looked at.
    return target != nullptr && INSTANCE_GetComponentFromMap(target, kComponentAttachment79) != nullptr;
}

// The current target of kind 7 must be usable and also be the choice of point list 7. Either one
// alone is not enough.
bool PSCCF_PickedTargetIsTarget7(Agent* agent, const SCCondition*) {
    const Instance* target = PSCCF_TargetOfKind(agent, kTargetKind7);
    return PSCCF_TargetUsable(target) && EngagementListPicks(agent, kTargetKind7, target);
}

bool PlayerSC_EngagedMeleeTarget(Agent* agent, const SCCondition*) {
    PlayerTargeting* targeting = EngagementTargeting(agent);
    // Flag 10 must already be on; while it is off the target is not queried at all.
    if (targeting == nullptr || !targeting->TestFlag(kFlagMeleePick)) return false;
    Instance* target = PSCCF_TargetOfKind(agent, kTargetMelee);
    // The target decides with the asking agent in hand.
    return PSCCF_TargetUsable(target) &&
           INSTANCE_QueryWithData(target, kQueryMeleePickable, reinterpret_cast<uintptr_t>(agent)) != 0 &&
           EngagementListPicks(agent, kTargetMelee, target);
}

// Unlike the kind 5, 6 and 7 checks, this one does not consult a point list: a usable current
// target is enough.
bool PSCCF_HasAttackTarget(Agent* agent, const SCCondition*) {
    return PSCCF_TargetUsable(PSCCF_TargetOfKind(agent, kTargetAttack));
}

bool PlayerSC_EngagementSlot6Held(Agent* agent, const SCCondition*) {
    PlayerTargeting* targeting = EngagementTargeting(agent);
    // This is the targeting's own held object, not the player's held handle that Held reads. It is
    // matched against the choice of list 6.
    const Instance* held = targeting != nullptr ? targeting->heldObject.Get() : nullptr;
    return PSCCF_TargetUsable(held) && EngagementListPicks(agent, kTargetKind6, held);
}

bool PSCCF_StatusTarget6Attachment(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PlayerSC_EngagedTargetMarked);
}
bool PSCCF_StatusPickedTarget7(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PSCCF_PickedTargetIsTarget7);
}
bool PSCCF_StatusMeleeTargetPickable(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PlayerSC_EngagedMeleeTarget);
}
bool PSCCF_StatusAttackTarget(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PSCCF_HasAttackTarget);
}
bool PSCCF_StatusHeldTargetPick6(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &PlayerSC_EngagementSlot6Held);
}

bool PlayerSC_Property328(Agent* agent, const SCCondition*) { return EitherAgentBool(agent, 328); }

bool PSCCF_BallRoll_Attached(Agent* agent, ConditionScratch*, const SCCondition* item) {
    // Property 328's status is read as it stands now (the status test's "on"
    // case), so this condition keeps no history of its own.
    const Instance* held = Held(agent);
    // The tests run from cheap to dependent: the held object must exist before its component map
    // is searched, and property 328 may come from any of the player's agents.
    const bool attached = held != nullptr && PlayerSC_Property328(agent, item) &&
                          INSTANCE_GetComponentFromMap(held, kComponentAttachment5) != nullptr;
    // If any of the three parts fails, the value is false and case 0 passes, so an empty hand
    // counts as not attached.
    return BoolCase("PSCCF_BallRoll_Attached", attached, item);
}
