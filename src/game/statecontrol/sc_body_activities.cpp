// Small activity slots of the player's first agent: the switch onto the jump
// target, the turn's move value, the upright body, the stored attach frame,
// the balance record's start, mirror check and reset.
#include "game/statecontrol/sc_body_activities.h"

#include <cmath>

#include "anim/anim_component.h"
#include "core/math/euler.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "game/traversal/beam_balance.h"
#include "game/gear/gear_data.h"
#include "game/gear/grapple_gear.h"
#include "game/gear/grapple_rope.h"
#include "game/player/move_stick_filter.h"
#include "game/traversal/markup_attach_entry.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_manager.h"
#include "game/player/sc_activity_reads.h"
#include "game/statecontrol/sc_combat_targeting.h"
#include "game/statecontrol/sc_grapple_probes.h"
#include "game/statecontrol/sc_in_air.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "objects/small/gear_item.h"
#include "physics/physics_proxy.h"

namespace {

constexpr int32_t kPropertyTurnValue = 52;
constexpr int32_t kPropertyKeepTilt = 62;
// A processor frame in its own time units, and a bound on the steps a far
// point can count.
constexpr float kFrameTime = 100.0f;
// Being a power of two, this bound is exact as a float, so comparing a float step count with it
// loses nothing.
constexpr int32_t kMostRopeSteps = 1 << 20;
// The turn value is given in the world's own units.
constexpr float kUnitScale = 1.0f;

// The player's property read on the first agent, else on the second.
bool PlayerFloat(const Player* player, int32_t id, float& out) {
    // When neither agent has the property, `out` is left as it was, so a caller sets its default
    // beforehand.
    bool found = false;
    float value = player->GetSCPropertyFloat(id, 0, &found);
    if (!found) value = player->GetSCPropertyFloat(id, 1, &found);
    if (found) out = value;
    return found;
}
// A property found on neither agent reads as 0, the same as one stored as 0. The tilt checks below
// therefore treat a missing property 62 as not positive.
int32_t PlayerInt(const Player* player, int32_t id) {
    bool found = false;
    int32_t value = player->GetSCPropertyInt(id, 0, &found);
    if (!found) value = player->GetSCPropertyInt(id, 1, &found);
    return found ? value : 0;
}

}  // namespace

void PSCAF_E_Markup_SwitchToJumpTarget(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || player->m_jumpTarget.item == nullptr || player->m_support == nullptr) return;
    // The blend runs while the jump target and the present attachment are both still in place. The
    // detach has to come before the attach, or it would act on the new attachment.
    PSCAF_E_Jump_DistanceBlend(agent);
    Markup_Detach(player);
    PLAYER_AttachToJumpTarget(player, qel::Vector3(), 0.0f);
}

bool PlayerToJumpTargetOffset(Player* player, qel::Vector3& out, const qel::Vector3& point) {
    out = qel::Vector3();
    if (player == nullptr || player->m_jumpTarget.item == nullptr) return false;
    // Copied by value before the attach, so the offset is measured to the target as it was on
    // entry, even if attaching changes m_jumpTarget. A target at (5, 2, 1) and a point at (3, 2,
    // 0) give (2, 0, 1).
    const qel::Vector4 target = player->m_jumpTarget.point;
    PLAYER_AttachToJumpTarget(player, qel::Vector3(), 0.0f);
    out = qel::Vector3(target.x - point.x, target.y - point.y, target.z - point.z);
    return true;
}

void PSCAF_X_Move_SetTurnValue(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    float value = 0.0f;
    PlayerFloat(player, kPropertyTurnValue, value);
    agent->motion.moveSpeed = value * kUnitScale;
    player->m_turnInPlace = 0;
}

void PSCAF_A_Body_KeepYaw(Agent* agent) {
    Instance* instance = agent->owner;
    // Reset ahead of the early returns, so the per-frame blend starts counting from 1 after each
    // entry, whichever way this slot leaves.
    agent->motion.yawBlendFrames = 0;
    if (agent->player == nullptr || instance == nullptr) return;
    // This slot and PSCAF_P_Body_BlendToYaw test the same property in opposite senses, so for a
    // given value just one of them changes the rotation.
    if (PlayerInt(agent->player, kPropertyKeepTilt) > 0) return;
    instance->rotation = qel::Vector3(0.0f, 0.0f, instance->rotation.z);
}

void PSCAF_P_Body_BlendToYaw(Agent* agent) {
    Instance* instance = agent->owner;
    if (agent->player == nullptr || instance == nullptr) return;
    if (PlayerInt(agent->player, kPropertyKeepTilt) <= 0) return;
    // The first frame eases all the way (1/1), never by 1/0.
    int32_t& n = agent->motion.yawBlendFrames;
    // `n` refers to the counter on the agent, so it carries over between frames. With n = 1 the
    // body is upright at once; a 12 degree tilt present again on the third frame is cut by a
    // third, to about 8.
    if (n < 1) n = 0;
    ++n;
    qel::Quat current, upright, blended;
    qel::QuatFromEuler(current, instance->rotation);
    // The upright end takes its z angle from the current rotation, so the blend removes tilt and
    // does not turn the player.
    qel::QuatFromEuler(upright, qel::Vector3(0.0f, 0.0f, instance->rotation.z));
    qel::QuatSlerp(blended, current, upright, 1.0f / static_cast<float>(n));
    qel::Vector3 angles;
    qel::EulerFromQuat(angles, blended);
    instance->rotation = qel::Vector3(angles.x, angles.y, angles.z);
}

void PSCAF_A_Markup_ApplyStoredFrame(Agent* agent) {
    const Player* player = agent->player;
    if (player == nullptr) return;
    PlayerApproachAlign record;
    record.rotation = player->attachState.storedRotation;
    // Only x, y and z of the stored point go into the record; its fourth component is not used.
    const qel::Vector4& p = player->attachState.storedPoint;
    record.position = qel::Vector3(p.x, p.y, p.z);
    PLAYER_PlayApproachAlign(record, agent);
}

void Rope_SetStepAnim(const qel::Vector3& point, float step, Agent* agent) {
    Player* player = agent->player;
    const Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    // With a step of 100, a distance of 350 gives n = 3, a step count of 3 and a target time of
    // 300. A distance of 250 gives n = 2 and time 200. A distance of 60 gives n = 0: the count is
    // still 2, and the root gets there over the animation.
    const float distance = qel::Vector3Length(qel::Vector3DiffXYZ(point, instance->position));
    const float steps = step > 0.0f ? std::floor(distance / step) : 0.0f;
    // The range is checked before the cast because converting a NaN, an infinity or a value beyond
    // int32_t is undefined in C++. All of these end at the cap instead.
    const int32_t n = std::isfinite(steps) && steps < kMostRopeSteps ? static_cast<int32_t>(steps) : kMostRopeSteps;
    // Stored before the processor is looked up, so the count is up to date even when there is no
    // processor to move the root.
    player->m_ropeStepCount = n >= 3 ? n : 2;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    if (n > 0)
        processor->SetTranslationTarget(point, static_cast<float>(n) * kFrameTime);
    else
        processor->SetTranslationTargetOverAnim(point);
}

namespace {

const PlayerSlotActivityTuning* SlotTuningOf(const Instance* instance) {
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    return data != nullptr ? data->slotActivityTuning.Get() : nullptr;
}

float ProxyRadius(const Instance* instance) {
    return instance != nullptr && instance->physicsProxy != nullptr ? instance->physicsProxy->currentRadius : 0.0f;
}

// The two tests differ only in the travelling state: a pull gated by FirePulls goes ahead once the
// hook is under way, while one gated by ShotInFlight waits until it has stopped flying.
bool FirePulls(uint32_t state) { return state == kGrappleFiring; }
bool ShotInFlight(uint32_t state) { return state == kGrappleFiring || state == kGrappleTravelling; }

// The pull toward what the player is linked to aims while the hook flies
// (state 2 or 3) at where the player stands, a time unit short of now.
void HoldWhereItStands(Agent* agent) {
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr || agent->owner == nullptr) return;
    processor->SetTranslationTarget(agent->owner->position, processor->GetCurrentAnimTime() - 1.0f);
}

// Where the pull toward the linked instance ends: in front of it by both
// proxies' radii on the line to the player (on it when the player stands
// exactly there).
qel::Vector3 PartnerGoal(const Instance* self, const Instance* linked) {
    // With the linked instance at the origin, the player at (10, 0, 0) and radii 1 and 2, the goal
    // is (3, 0, 0). A player already inside that distance, say at (1, 0, 0), gets the same goal
    // and is moved outward.
    qel::Vector3 away = qel::Vector3DiffXYZ(self->position, linked->position);
    if (!qel::Vector3CanNormalize(away)) return linked->position;
    qel::Vector3Normalize(away);
    return qel::Vector3SumXYZ(linked->position, qel::Vector3ScaledXYZ(away, ProxyRadius(self) + ProxyRadius(linked)));
}

}  // namespace

// A missing owner, gear entry or grapple device reads as idle, which neither gate above blocks, so
// a pull without a grapple still runs.
uint32_t Rope_PullState(const Agent* agent) {
    if (agent->owner == nullptr) return kGrappleIdle;
    const GrappleHold hold = PLAYER_GetGrappleHold(agent->owner);
    const GearData* gear = GEAR_Get(hold.item);
    const GrappleDevice* device = gear != nullptr ? gear->grappleAssist : nullptr;
    return device != nullptr ? device->state : kGrappleIdle;
}

float Rope_StepLength(const Agent* agent) {
    const Player* player = agent->player;
    const Instance* linked = player != nullptr ? player->m_linkedInstance.Get() : nullptr;
    // A linked length of 0 or less counts as not given and falls through to the player's own
    // tuning.
    if (const PlayerSlotActivityTuning* t = SlotTuningOf(linked); t != nullptr && t->ropeStepLength > 0.0f)
        return t->ropeStepLength;
    const PlayerSlotActivityTuning* own =
        agent->objectData != nullptr ? agent->objectData->slotActivityTuning.Get() : nullptr;
    // May be 0, which callers must expect: Rope_SetStepAnim then counts no steps, and
    // PSCAF_P_Rope_FollowLinked leaves the alignment alone.
    return own != nullptr ? own->ropeStepLength : 0.0f;
}

void PSCAF_A_Rope_PullToPartner(Agent* agent) {
    const Player* player = agent->player;
    const Instance* self = agent->owner;
    const Instance* linked = player != nullptr ? player->m_linkedInstance.Get() : nullptr;
    if (self == nullptr || linked == nullptr || FirePulls(Rope_PullState(agent))) return;
    Rope_SetStepAnim(PartnerGoal(self, linked), Rope_StepLength(agent), agent);
}

void PSCAF_A_Rope_PullToGrip(Agent* agent) {
    const Player* player = agent->player;
    const Instance* linked = player != nullptr ? player->m_linkedInstance.Get() : nullptr;
    if (agent->owner == nullptr || linked == nullptr || ShotInFlight(Rope_PullState(agent))) return;
    const PlayerSlotActivityTuning* t = SlotTuningOf(linked);
    // A missing or non-finite offset becomes 0, so the pull ends on the linked instance's position
    // and no NaN reaches the animation target.
    const float offset = t != nullptr && std::isfinite(t->ropeGripOffset) ? t->ropeGripOffset : 0.0f;
    const qel::Vector3 grip =
        qel::Vector3SumXYZ(linked->position, qel::Vector3ScaledXYZ(SCActivity_ForwardAxis(linked), offset));
    Rope_SetStepAnim(grip, Rope_StepLength(agent), agent);
}

void PSCAF_P_Rope_HoldTime(Agent* agent) {
    // In other states nothing is written, so the target set on entry stays in force.
    if (ShotInFlight(Rope_PullState(agent))) HoldWhereItStands(agent);
}

void PSCAF_P_Rope_FollowLinked(Agent* agent) {
    if (FirePulls(Rope_PullState(agent))) {
        HoldWhereItStands(agent);
        return;
    }
    const Player* player = agent->player;
    const Instance* self = agent->owner;
    const Instance* linked = player != nullptr ? player->m_linkedInstance.Get() : nullptr;
    AnimProcessor* processor = agent->Processor();
    if (self == nullptr || linked == nullptr || processor == nullptr) return;
    const qel::Vector3 goal = PartnerGoal(self, linked);
    const float step = Rope_StepLength(agent);
    // Written as a negated comparison so that a NaN step is refused along with zero and negative
    // ones, before the division below.
    if (!(step > 0.0f)) return;
    const float steps = std::floor(qel::Vector3Length(qel::Vector3DiffXYZ(goal, self->position)) / step);
    // Unlike Rope_SetStepAnim, a distance out of range is not capped here; the alignment keeps its
    // last goal and length.
    if (!std::isfinite(steps) || steps >= static_cast<float>(kMostRopeSteps)) return;
    const auto n = static_cast<int32_t>(steps);
    // The frames still to run of the alignment: where a partner that moved
    // asks for another count of steps, the alignment grows (or shrinks) by
    // the difference and aims anew.
    int32_t& total = agent->motion.alignFrames;
    // Total time less elapsed time, turned back into frames. With total = 5 and the clock at 200,
    // 3 frames are left. If the goal is now 5 steps away, total becomes 7 and the target time 700,
    // which is 5 frames from now.
    const float left = (static_cast<float>(total) * kFrameTime - processor->GetCurrentAnimTime()) * 0.01f;
    if (!std::isfinite(left) || std::fabs(left) >= static_cast<float>(kMostRopeSteps)) return;
    // The cast drops the fraction toward zero, so an alignment less than one frame overdue still
    // gives 0 and can be extended; from a full frame overdue it is left alone.
    const auto m = static_cast<int32_t>(left);
    if (n < 1 || m < 0 || m == n) return;
    // `total` refers to the agent's own frame count, so the next call measures what is left
    // against the adjusted length.
    total += n - m;
    processor->SetTranslationTarget(goal, static_cast<float>(total) * kFrameTime);
}

// Assigning a fresh record puts every field back to its initial value, the remembered mirror and
// stick heading included.
void Balance_Reset(BeamBalanceState& state) { state = BeamBalanceState{}; }

void BalanceSway_CheckMirror(BeamBalanceState& s, Agent* agent) {
    AnimProcessor* processor = agent != nullptr ? SCActivity_OwnerProcessor(agent, 0) : nullptr;
    if (processor == nullptr) return;
    const uint8_t mirrored = (processor->flags & kAnimProcessorUseMarkerB) != 0 ? 1 : 0;
    // The signs flip only when the mirror differs from the one last seen. Without this test a
    // mirrored processor would negate the lean on every call: 0.4 must become -0.4 once and return
    // to 0.4 when the mirror is undone.
    if (mirrored == s.mirrored) return;
    s.mirrored = mirrored;
    s.leanParam = -s.leanParam;
    s.driftRate = -s.driftRate;
    s.outputLean = -s.outputLean;
    // Types 7 and 23 get the negated lean straight away, so the pose agrees with the record. Types
    // 0 and 5 leave the processor's parameters untouched. Other types zero the lean, drift and
    // slope along with both parameters, while outputLean keeps its negated value.
    switch (processor->blendType) {
    case 7:
        processor->blendParams[0] = s.leanParam;
        break;
    case 23:
        processor->blendParams[0] = s.leanParam;
        processor->blendParams[1] = s.slopeParam;
        break;
    case 0:
    case 5:
        break;
    default:
        s.leanParam = s.driftRate = s.slopeParam = 0.0f;
        processor->blendParams[0] = processor->blendParams[1] = 0.0f;
        break;
    }
}

void BalanceSway_Start(BalanceSway& state, Agent* agent) {
    // Cleared before the agent is checked, so the record is reset even when there is no agent.
    Balance_Reset(state);
    if (agent == nullptr) return;
    // The mirror the processor starts with is the one seen last.
    if (AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0))
        state.mirrored = (processor->flags & kAnimProcessorUseMarkerB) != 0 ? 1 : 0;
    const MoveStickFilter* stick = agent->player != nullptr ? agent->player->MoveInput() : nullptr;
    if (stick != nullptr) state.lastStickHeading = stick->stickWorldHeading;
    // Runs last because it works on the record prepared above; clearing after it would discard the
    // start.
    BeamBalance::Begin(state, agent);
}

const BeamBalanceTuning* BalanceSway_TuningFor(const Agent* agent) {
    return agent != nullptr ? BeamBalance::GetTuning(agent->beamBalance, agent) : nullptr;
}

float BalanceSway_Input(const Agent* agent, bool relative) {
    return agent != nullptr ? BeamBalance::GetInputHeading(agent->beamBalance, agent, relative) : 0.0f;
}

void PSCAF_A_Balance_Start(Agent* agent) { BalanceSway_Start(agent->beamBalance, agent); }

// Fit to run repeatedly, since the check returns early while the mirror is unchanged.
void PSCAF_B_Balance_Update(Agent* agent) { BalanceSway_CheckMirror(agent->beamBalance, agent); }

void PSCAF_A_Balance_Reset(Agent* agent) { Balance_Reset(agent->beamBalance); }
