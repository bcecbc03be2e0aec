// The melee chain of the main layer: MeleeWindup builds up, MeleeStart
// closes in for as long as the start animation carries the enemy over the
// navigation mesh, MeleeAttack swings (volumes, scoot or lunge, grab
// alignment) and ends in a wrestle, a finished layer or a follow-up. The
// three share one EnemyAttackData with the grab states; while any of them
// runs the block names the melee definition and the targeting keeps its
// target (retarget byte 0).
#include <cmath>
#include <cstring>

#include "ai/enemy_aim.h"
#include "ai/enemy_anim_queries.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fall_records.h"
#include "ai/nav_query.h"
#include "ai/state/enemy_attack_cue.h"
#include "ai/state/enemy_ballistic.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/state/enemy_melee_grab.h"
#include "ai/state/enemy_nav_probe.h"
#include "ai/state/enemy_ranged.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_melee_attack.h"
#include "ai/state/enemy_state_melee_start.h"
#include "ai/state/enemy_state_melee_windup.h"
#include "ai/state/enemy_state_melee_wrestle.h"
#include "anim/anim_component.h"
#include "anim/anim_processor.h"
#include "core/containers/scratch.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/random.h"
#include "core/math/scalar.h"
#include "instance/messages/instance_events.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "physics/physics_proxy.h"

namespace {

// Degrees to radians: 45 becomes about 0.785. MeleeStart needs it because startYawError is in
// degrees while instance rotations are in radians.
constexpr float kDegToRad = 0.01745329238474369f;
constexpr int32_t kAimInstance = 2;
// Below this many units the start animation is not worth playing out.
constexpr int32_t kMinStartTime = 6;
constexpr float kProbeOffAreaLimit = 31.605f;
constexpr float kProbeLinkAngle = 60.0f;
constexpr int32_t kAlignVariantFront = -70;
constexpr int32_t kAlignVariantRear = -71;
constexpr int32_t kAlignPosition = 1;
constexpr int32_t kAlignBoth = 3;
// Half a turn, stored as the grab angle when the target has its back to the enemy.
constexpr float kRearGrabAngle = -3.1415927f;

constexpr int32_t kMessageAnimEnded = 21;
constexpr int32_t kMessageContactReport = 39;
constexpr int32_t kMessageAnimQueueEmpty = 141;
constexpr int32_t kMessageFinish = 192;
constexpr int32_t kMessageChain = 199;
constexpr int32_t kMessageNoVaultOn = 203;
constexpr int32_t kMessageNoVaultOff = 208;
constexpr int32_t kMessageTryGrab = 218;
constexpr int32_t kMessageGrabAlignment = 223;
constexpr int32_t kMessageStrikeEvent = 516;
constexpr int32_t kAnimEventQueueEmpty = 141;
constexpr int32_t kQuerySlotClass = 353;

// The top record may belong to a state with other data, so its tag is compared by text before the
// cast. Every state method here has to expect null.
EnemyAttackData* AttackData(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return nullptr;
    EnemyStateDataRecord& record = block->stateMachine.TopRecord(layer);
    if (record.tag == nullptr || std::strcmp(record.tag, EnemyAttackData::kTypeName) != 0) return nullptr;
    return static_cast<EnemyAttackData*>(record.Data());
}

const EnemyAttackSwitchData* AttackPayload(const EnemyStateSwitchRequest* info) {
    return info != nullptr && info->data != nullptr && info->size >= sizeof(EnemyAttackSwitchData)
               ? static_cast<const EnemyAttackSwitchData*>(info->data)
               : nullptr;
}

// Matches by text, so states can be recognised without access to their objects. A null state or a
// null name matches nothing.
bool Named(const EnemyState* state, const char* name) {
    return state != nullptr && state->name != nullptr && std::strcmp(state->name, name) == 0;
}

// A missing definition counts as having no flags, which lets callers skip their own null test.
bool Has(const EnemyAttackDef* d, uint32_t flag) { return d != nullptr && (d->flags & flag) != 0; }

// A definition can grab exactly when it has a wrestle animation; no separate flag says so.
bool CanGrab(const EnemyAttackDef* d) { return d != nullptr && d->wrestleAnim.IsSet(); }

// Zero or negative units give the current time. The sign test must stay ahead of the cast, since
// -1 would turn into 4294967295 units.
GameTime After(int32_t units) {
    GameTime t = g_enemyTime;
    if (units > 0) t.Add(static_cast<uint32_t>(units));
    return t;
}

// The request carries no payload, so the next state's CommonEnter keeps the attack already stored
// in the shared data.
void Request(Instance* instance, const EnemyState& state) {
    ENEMY_RequestState(instance, &state, EnemyStateMachine::kReplace);
}

void RequestFinishAttack(Instance* instance) {
    ENEMY_RequestStateByName(instance, "FinishAttack", EnemyStateMachine::kReplace);
}

// Works without a definition by falling back to a parameter of 0 and a tolerance of -1, so
// MeleeStart's update can call it before testing the definition.
bool Aim(const EnemyDataBlock& block, const EnemyAttackData& data, EnemyAimInfo& info) {
    const EnemyAttackDef* d = data.definition;
    return block.targeting.GetAimInfo(info, data.aimMode, d != nullptr ? d->aimParameter : 0.0f, data.aimHeight,
                                      d != nullptr ? d->aimHeightTolerance : -1.0f, 0.0f, 0.0f);
}

// Touches only processor 0 and does nothing when the instance has no animation. MeleeAttack sets
// the bit on enter, unless the track option is given, and clears it on exit.
void SetTrackBit3(Instance* instance, bool on) {
    if (instance == nullptr || instance->anim == nullptr) return;
    AnimProcessor* processor = instance->anim->GetProcessor(0);
    if (processor == nullptr) return;
    if (on) processor->SetTrackBit3();
    else processor->ClearTrackBit3();
}

void SetAttacking(EnemyDataBlock& block, bool on) { block.combat.slotRequest.attacking = on ? 1 : 0; }

// What every melee state does on enter: the payload's attack, the block's
// melee definition, the slot's attacking byte, the pending byte and the
// retarget byte.
void CommonEnter(EnemyDataBlock& block, EnemyAttackData& data, const EnemyStateSwitchRequest* info) {
    // A payload starts a new attack and overwrites the stored one. Without it, as on the steps
    // from windup to start to swing, the stored definition, marker and slot stay in force.
    if (const EnemyAttackSwitchData* payload = AttackPayload(info)) {
        data.definition = payload->definition;
        // Only bit 0 counts: a trackOption of 3 sets the flag and 2 clears it. Both branches
        // write, because the record is reused and could still hold the choice of an earlier
        // attack.
        if (payload->trackOption & 1) data.flags |= EnemyAttackData::kFlagTrackOption;
        else data.flags &= static_cast<uint16_t>(~EnemyAttackData::kFlagTrackOption);
        data.marker = payload->marker;
        data.attackSlot = payload->attackSlot;
    }
    block.meleeDefinition = data.definition;
    block.meleeDefinitionValid = 1;
    // The attacking byte goes up only when this target lets the enemy use its slot; otherwise it
    // keeps its value.
    Instance* target = block.targeting.current.GetInstance();
    if (target != nullptr && block.combat.slotRequest.CanUse(target)) SetAttacking(block, true);
    if (Has(data.definition, kAttackSetsPending)) block.attackPending = 1;
    // Each exit in the chain writes 1 again, so every state has to repeat this on enter to hold
    // its target.
    block.targeting.retarget = 0;
}

// The roll runs from 0 to 100 and succeeds when it is below recoveryChance: with a chance of 30,
// rolls 0 to 29 succeed and 30 fails. A definition flagged to always recover draws no random
// number, and a missing one never recovers.
bool RecoveryRoll(const EnemyAttackDef* d) {
    if (d == nullptr) return false;
    return (d->flags & kAttackAlwaysRecovers) != 0 || static_cast<int32_t>(qel::Rand() % 101) < d->recoveryChance;
}

// Message 516's record to the target: the enemy and the definition's value.
struct EnemyStrikeEventData {
    Instance* enemy;
    float value;
};

// The chain's own requests that may replace the swing: its wrestle and the
// definition's follow-ups.
bool IsOwnFollowOn(const EnemyAttackDef* d, const EnemyState* requested, const EnemyStateSwitchRequest* request) {
    // The wrestle passes by name alone. MeleeAttack and Attack pass only when their payload names
    // one of this definition's own follow-ups, so an unrelated attack cannot slip through.
    if (Named(requested, "MeleeWrestle")) return true;
    const EnemyAttackSwitchData* payload = AttackPayload(request);
    if (d == nullptr || payload == nullptr || payload->definition == nullptr) return false;
    if (!Named(requested, "MeleeAttack") && !Named(requested, "Attack")) return false;
    // Follow-ups are matched by address, so an equal copy of a definition does not count. Empty
    // entries are skipped before they are resolved.
    for (const qel::Ref32<const EnemyAttackDef>& ranged : d->rangedFollowUps)
        if (!ranged.IsNull() && ranged.Get() == payload->definition) return true;
    return !d->meleeFollowUp.IsNull() && d->meleeFollowUp.Get() == payload->definition;
}

}  // namespace

// ---- MeleeWindup ----

void EnemyState_MeleeWindup::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                   const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    CommonEnter(*block, *data, switchInfo);
    const EnemyAttackDef* d = data->definition;
    if (d != nullptr && d->windupAnim.IsSet()) ENEMY_PlayAnimation(instance, d->windupAnim);
}

void EnemyState_MeleeWindup::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyAttackDef* d = data->definition;
    Instance* target = block->targeting.current.GetInstance();
    // Keeps turning the enemy after a moving target for the whole windup; a rate of zero or less
    // leaves its heading alone.
    if (target != nullptr && d != nullptr && d->windupTurnRate > 0.0f)
        ENEMY_TurnTowardPoint(instance, target->position, d->windupTurnRate, 0.0f);
    // Without a windup animation no end message can be expected from it, so the update itself has
    // to move the chain on.
    if (d == nullptr || !d->windupAnim.IsSet()) Request(instance, EnemyState_MeleeStart::s_state);
}

bool EnemyState_MeleeWindup::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    // Either message moves the chain on, yet the result is false, so it still counts as unhandled.
    if (message.id == kMessageAnimEnded || message.id == kMessageAnimQueueEmpty) {
        Request(instance, EnemyState_MeleeStart::s_state);
        return false;
    }
    return ENEMY_HandleAttackMessage(instance, layer, message, false);
}

void EnemyState_MeleeWindup::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                  const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // Runs whatever state comes next, so an attack broken off during the windup still gets its
    // cooldowns.
    if (const EnemyAttackData* data = AttackData(instance, layer)) ENEMY_ApplyAttackDataCooldowns(instance, *data);
    // The attacking byte stays up while the chain goes on and drops here only when something else
    // takes over.
    if (next != &EnemyState_MeleeAttack::s_state && next != &EnemyState_MeleeStart::s_state) SetAttacking(*block, false);
    block->targeting.retarget = 1;
}

// ---- MeleeStart ----

int32_t EnemyState_MeleeStart::StartTime(Instance* instance, const EnemyAttackDef* d) {
    // Estimates how long the start animation can run before its root motion leaves the walkable
    // mesh. Speed comes from the motion and the animation's length, the reachable distance from a
    // navigation probe, and the time from dividing the two. Every step that cannot be measured
    // falls back to startMaxTime; only a missing block or definition gives 0.
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || d == nullptr) return 0;
    const int32_t maximum = d->startMaxTime;
    // 1. The root motion in the world.
    qel::Vector3 local;
    INSTANCE_GetAnimRootMotion(local, instance, d->startAnim.id);
    qel::Matrix4 rotation;
    // Root motion is in the enemy's own space, so it is turned by the current rotation before it
    // can serve as a probe direction.
    qel::Matrix4BuildRotationZYX(rotation, instance->rotation);
    qel::Vector3 m;
    qel::Matrix4TransformVector(m, rotation, qel::Vector3(local.x, local.y, local.z, 0.0f));
    m.w = 0.0f;
    const float distance = qel::Vector3Length(m);
    // Written as a negated comparison so that NaN is caught along with zero. This also guards the
    // division by distance further down.
    if (!(distance > 0.0f)) return maximum;
    // 2. Its speed over the animation's length; a length of 0 gives none.
    int32_t frames = 0;
    int32_t frameTime = 0;
    if (!INSTANCE_GetAnimTiming(instance, d->startAnim.id, frames, frameTime)) return maximum;
    // With 30 frames and a frame time of 100 the length is 30; a root motion of 150 then gives a
    // speed of 5.
    const float length = static_cast<float>(frames) * static_cast<float>(frameTime) * 0.01f;
    if (!(length > 0.0f)) return maximum;
    const float speed = distance / length;
    if (!std::isfinite(speed) || !(speed > 0.0f)) return maximum;
    // 3. How far the mesh lets it go; without an end point there is nothing
    // to measure to.
    const qel::Vector3 direction = m * (1.0f / distance);
    NavSearchParams walkable;
    NavProbeResult probe;
    // The probe reaches as far as the animation could travel in the full time: a maximum of 60 at
    // speed 5 probes 300 ahead.
    if (!NavProbeFromPosition(probe, instance->position, direction, qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f),
                              static_cast<float>(maximum) * speed, block->navLayer.layer, walkable, kProbeOffAreaLimit,
                              kProbeLinkAngle))
        return maximum;
    // 4. The time to cover it.
    const float dx = probe.point.x - instance->position.x;
    const float dy = probe.point.y - instance->position.y;
    // Only the ground distance counts. If the probe stops 200 away at speed 5, the result is 40
    // units, which is below a maximum of 60 and is returned.
    const float units = std::sqrt(dx * dx + dy * dy) / speed;
    if (!(units < static_cast<float>(maximum))) return maximum;
    int32_t t = static_cast<int32_t>(units);
    // The fraction is dropped first, so 5.9 becomes 5 and then 0. The window then ends at the
    // enter time, and the swing follows as soon as the clock moves on.
    if (t < kMinStartTime) t = 0;
    return t < 0 ? 0 : t;
}

void EnemyState_MeleeStart::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                  const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    CommonEnter(*block, *data, switchInfo);
    data->aimMode = kAimInstance;
    const EnemyAttackDef* d = data->definition;
    if (d == nullptr) return;
    int32_t t = d->startMaxTime;
    if (d->startAnim.IsSet()) {
        ENEMY_PlayAnimation(instance, d->startAnim);
        // The mesh estimate is made only for this kind of animation and a positive limit; in other
        // cases startMaxTime is used as it stands.
        if (d->startAnim.kind == kAnimPlayRequest && t > 0) t = StartTime(instance, d);
    }
    // A negative time leaves window A untouched. The update reads that window only when
    // startMaxTime is positive, so no stale value is used.
    if (t >= 0) {
        data->windowAStart = g_enemyTime;
        data->windowAEnd = After(t);
    }
    if (Has(d, kAttackSetsJumping)) block->flags.Set(kEnemyFlagJumping);
}

void EnemyState_MeleeStart::Update(Instance* instance, int32_t layer) const {
    // The stages run in a fixed order: turn, test whether the target is in the arc, test the time
    // limit, then scoot. Each request returns at once, so one update asks for the swing at most
    // once and does not move the enemy after asking.
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyAttackDef* d = data->definition;
    // 1
    EnemyAimInfo info;
    Aim(*block, *data, info);
    Instance* target = block->targeting.current.GetInstance();
    if (d == nullptr) {
        Request(instance, EnemyState_MeleeAttack::s_state);
        return;
    }
    // 2
    if (target != nullptr) {
        const qel::Vector3 to(info.targetPosition.x - instance->position.x,
                              info.targetPosition.y - instance->position.y, 0.0f);
        // Wrapping picks the short way round: a target yaw of 3.0 against a rotation of -3.0
        // differs by 6.0, which becomes about -0.28.
        const float error = qel::AngleWrapPi(qel::Vector3ToYaw(to) - instance->rotation.z);
        if (std::fabs(error) > d->startYawError * kDegToRad && d->startTurnRate > 0.0f)
            ENEMY_TurnTowardPoint(instance, target->position, d->startTurnRate, 0.0f);
    }
    // 3
    if (!d->startAnim.IsSet() ||
        (target != nullptr &&
         IsTargetInArc(instance->position, INSTANCE_PlacementMatrix(instance), info.aimPoint, d->arc))) {
        // A target already inside the arc cuts the approach short, however much of the window is
        // left.
        Request(instance, EnemyState_MeleeAttack::s_state);
        return;
    }
    // 4
    if (d->startMaxTime > 0 && data->windowAEnd.Less(g_enemyTime)) {
        // With a startMaxTime of zero or less, time never ends this state; the animation messages
        // do so instead.
        Request(instance, EnemyState_MeleeAttack::s_state);
        return;
    }
    // 5
    if (target != nullptr && d->startScootEnabled == 1)
        ENEMY_ScootTowardPoint(instance, info.targetPosition, d->startScootSpeed, d->startScootStop);
}

bool EnemyState_MeleeStart::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (message.id == kMessageAnimEnded || message.id == kMessageAnimQueueEmpty) {
        const EnemyAttackData* data = AttackData(instance, layer);
        // With a positive limit the window decides, so an animation that ends early does not
        // trigger the swing. If the window is 60 and the animation ends at 40, the update goes on
        // closing in for the remaining 20.
        if (data != nullptr && (data->definition == nullptr || data->definition->startMaxTime <= 0))
            Request(instance, EnemyState_MeleeAttack::s_state);
        return false;
    }
    return ENEMY_HandleAttackMessage(instance, layer, message, false);
}

void EnemyState_MeleeStart::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                 const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    if (const EnemyAttackData* data = AttackData(instance, layer)) ENEMY_ApplyAttackDataCooldowns(instance, *data);
    // The swing inherits the attacking byte and the jumping flag. For any other successor they
    // must be dropped here, since MeleeAttack's exit will not run to do it.
    if (next != &EnemyState_MeleeAttack::s_state) {
        SetAttacking(*block, false);
        block->flags.Clear(kEnemyFlagJumping);
    }
    block->targeting.retarget = 1;
}

// ---- MeleeAttack ----

void EnemyState_MeleeAttack::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                   const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    CommonEnter(*block, *data, switchInfo);
    const EnemyAttackDef* d = data->definition;
    // This window is provisional: the first update restarts it when it starts the swing animation.
    data->windowBStart = g_enemyTime;
    data->windowBEnd = After(d != nullptr ? d->swingWindow : 0);
    // The record may come from an earlier attack in the chain. A leftover target-hit flag would
    // let a contact report end this swing before it has hit anything.
    data->flags &= static_cast<uint16_t>(~(EnemyAttackData::kFlagTargetHit | EnemyAttackData::kFlagAlternateCooldowns));
    data->grabAngle = 0.0f;
    data->aimMode = kAimInstance;
    // Progress goes from kRunning to kSwingStarted in the first full update, and to kFinished when
    // an end message arrives. The update acts on kFinished one step later, not in the message
    // handler.
    data->progress = EnemyAttackData::kRunning;
    data->approachTurnRate = d != nullptr ? d->approachTurnRate : 0.0f;
    data->ClearHits();
    if (d == nullptr) return;
    if (d->aimAnim.IsSet()) ENEMY_PlayAnimation(instance, d->aimAnim);
    SetTrackBit3(instance, (data->flags & EnemyAttackData::kFlagTrackOption) == 0);
    if (Has(d, kAttackSetsJumping)) block->flags.Set(kEnemyFlagJumping);
    // Messages 203 and 208 can switch this flag during the swing, and the exit clears it in any
    // case.
    if (!Has(d, kAttackKeepsBlockFlagClear)) block->flags.Set(kEnemyFlagCannotVault);
    ENEMY_PlayMeleeCue(instance, d->cueVariant);
    // Geometry is switched off only for attacks that can grab. The exit restores collision unless
    // the wrestle follows.
    if (CanGrab(d) && instance->physicsProxy != nullptr) instance->physicsProxy->DisableGeometry();
    data->flags &= static_cast<uint16_t>(~EnemyAttackData::kFlagAlignmentStarted);
    // The lunge toward the stored approach slot.
    data->lungeDeadline = g_enemyTime;
    if (d->lungeTime > 0.0f) data->lungeDeadline.Add(d->lungeTime);
    // The lunge time must be positive because the velocity is divided by it.
    if (d->lungeTime > 0.0f && d->movementMode == 2 && data->lungeDeadline.IsAfterNow()) {
        const EnemyCombat::ApproachSlot& slot = block->combat.approachSlot;
        if (slot.slotIndex >= 0) {
            // The speed covers the gap in exactly the lunge time: 6 units of distance with a
            // lungeTime of 3 gives 2 per unit of time.
            qel::Vector3 velocity = qel::Vector3DiffXYZ(slot.point, instance->position) * (1.0f / d->lungeTime);
            velocity.w = 0.0f;
            data->lungeVelocity = qel::Vector4(velocity);
            qel::Quat orientation;
            float radius = 0.0f;
            if (NAV_FindApproachSlotRecord(block->navLayer.layer, slot.slotIndex, orientation, radius)) {
                const float dx = slot.point.x - instance->position.x;
                const float dy = slot.point.y - instance->position.y;
                // Squares are compared to avoid a root: offsets 3 and 4 give 25, which is inside a
                // radius of 6 (36). Only then is the slot's facing taken over, as its orientation
                // applied to local minus Y.
                if (dx * dx + dy * dy < radius * radius)
                    data->lungeFacing = qel::Vector4(qel::QuatRotated(orientation, qel::Vector3(0.0f, -1.0f, 0.0f, 0.0f)));
            }
        }
    }
    if (Has(d, kAttackVolumesAtEnter)) ENEMY_SetAttackVolumes(instance, d, true);
    if (Has(d, kAttackSetsPending)) block->attackPending = 1;
}

void EnemyState_MeleeAttack::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // 1
    EnemyAimInfo info;
    Aim(*block, *data, info);
    // Without a valid target the swing has nothing to aim at, so it goes to FinishAttack before
    // any movement or animation.
    if (!block->targeting.current.IsValid()) {
        RequestFinishAttack(instance);
        return;
    }
    const EnemyAttackDef* d = data->definition;
    if (d == nullptr) return;
    Instance* target = block->targeting.current.GetInstance();
    // 2
    if (target != nullptr && (data->flags & EnemyAttackData::kFlagAlignmentStarted) == 0 && CanGrab(d) &&
        ENEMY_IsCurrentAnim(instance, d->shotAnim) &&
        IsTargetInArc(instance->position, INSTANCE_PlacementMatrix(instance), info.trackPointA, d->arc)) {
        // The flag set below limits this to once per swing. This path uses the front variant and
        // aligns position only; message 223 can choose the rear variant and aligns both.
        ENEMY_StartPairedAlignment(block->animDriver, instance, target, 0, kAlignVariantFront, kAlignPosition);
        data->flags |= EnemyAttackData::kFlagAlignmentStarted;
    }
    // 3
    if (data->progress == EnemyAttackData::kFinished &&
        (d->finishDuration > 0 || !ENEMY_ChainFollowUpAttack(instance, *data))) {
        // A positive finishDuration comes here without trying a follow-up. Otherwise the chain is
        // tried first, and only its failure ends the attack; after a success the update continues
        // below.
        RequestFinishAttack(instance);
        return;
    }
    // 4
    if (data->ScootActive(instance)) {
        // A scoot takes precedence, so the two kinds of movement are not added together in one
        // update.
        ENEMY_ScootTowardPoint(instance, info.targetPosition, d->scootSpeed, d->reach);
    } else if (data->LungeActive() && std::isfinite(data->lungeVelocity.x) && std::isfinite(data->lungeVelocity.y) &&
               std::isfinite(data->lungeVelocity.z)) {
        // The lunge moves in steps of velocity times interval: 2 times 0.5 shifts the enemy by 1.
        // The finite checks above keep a bad velocity from reaching the position.
        const float dt = block->stateMachine.GetUpdateInterval();
        const qel::Vector4& v = data->lungeVelocity;
        INSTANCE_OffsetPosition(instance, qel::Vector3(v.x * dt, v.y * dt, v.z * dt, 0.0f), "scoot to point");
    }
    // 5
    if (d->movementMode == 2) {
        // This mode turns to the facing stored on enter, not to the target. The other modes follow
        // the target, but only while it is beyond reach, so a close target does not keep the enemy
        // turning.
        if (data->approachTurnRate > 0.0f)
            ENEMY_TurnTowards(instance, qel::Vector3(data->lungeFacing.x, data->lungeFacing.y, data->lungeFacing.z, 0.0f),
                              data->approachTurnRate, ArcMiddleAngle(d));
    } else if (qel::Vector3Length(qel::Vector3DiffXYZ(info.targetPosition, instance->position)) > d->reach &&
               data->approachTurnRate > 0.0f) {
        ENEMY_TurnTowardPoint(instance, info.targetPosition, data->approachTurnRate, ArcMiddleAngle(d));
    }
    // 6
    if (data->progress == EnemyAttackData::kRunning) {
        // Runs once per enter, because nothing but Enter sets kRunning in this state. The swing
        // window is timed from here, when the swing animation is requested, not from the enter.
        data->progress = EnemyAttackData::kSwingStarted;
        if (d->shotAnim.IsSet()) ENEMY_PlayAnimation(instance, d->shotAnim);
        data->windowBStart = g_enemyTime;
        data->windowBEnd = After(d->swingWindow);
    }
}

bool EnemyState_MeleeAttack::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return false;
    const EnemyAttackDef* d = data->definition;
    switch (message.id) {
    case kMessageAnimEnded:
    case kMessageAnimQueueEmpty:
    case kMessageFinish:
        // With data these belong to someone else.
        if (message.data != 0) return false;
        // The grab gets the first chance after the cooldowns. If it starts, the layer is not
        // marked done and no recovery is rolled, as the wrestle carries on from here.
        data->progress = EnemyAttackData::kFinished;
        ENEMY_ApplyAttackDataCooldowns(instance, *data);
        if (ENEMY_TryStartGrab(instance, *data)) return true;
        ENEMY_MarkStateLayerDone(instance, layer);
        if (RecoveryRoll(d)) block->combat.StartRecovery(true);
        return true;
    case kMessageContactReport:
        // Contact matters only after the swing has hit. The data is tested for null before it is
        // read as a report, and the result is false either way.
        if ((data->flags & EnemyAttackData::kFlagTargetHit) != 0 && message.data != 0 &&
            ENEMY_TargetPushesBack(instance, *reinterpret_cast<const EnemyContactReport*>(message.data)))
            RequestFinishAttack(instance);
        return false;
    case kMessageChain: return ENEMY_ChainFollowUpAttack(instance, *data);
    case kMessageNoVaultOn: block->flags.Set(kEnemyFlagCannotVault); return true;
    case kMessageNoVaultOff: block->flags.Clear(kEnemyFlagCannotVault); return true;
    case kMessageTryGrab: ENEMY_TryStartGrab(instance, *data); return true;
    case kMessageGrabAlignment: {
        Instance* target = block->targeting.current.GetInstance();
        // These are the conditions for a grab alignment: a live target, a definition that can
        // grab, the swing animation playing and the target inside the arc. If one fails, nothing
        // is changed.
        if (target == nullptr || !CanGrab(d) || !ENEMY_IsCurrentAnim(instance, d->shotAnim) ||
            !IsTargetInArc(instance->position, INSTANCE_PlacementMatrix(instance), target->position, d->arc))
            return false;
        qel::Matrix4 targetRotation;
        qel::Matrix4BuildRotationZYX(targetRotation, target->rotation);
        qel::Vector3 forward;
        qel::Matrix4TransformVector(forward, targetRotation, qel::kWorldForward);
        // The target's forward is compared with the direction from target to enemy. With forward
        // (0, 1, 0), an enemy offset of (0, 5, 0) gives 5 and counts as front, while (0, -5, 0)
        // gives -5 and counts as rear. Exactly sideways gives 0 and also counts as rear.
        const bool front = qel::Vector3Dot(forward, qel::Vector3DiffXYZ(instance->position, target->position)) > 0.0f;
        ENEMY_StartPairedAlignment(block->animDriver, instance, target, 0, front ? kAlignVariantFront : kAlignVariantRear,
                                   kAlignBoth);
        // Shares the flag with the update's own alignment, which therefore will not start a second
        // one over this.
        data->flags |= EnemyAttackData::kFlagAlignmentStarted;
        data->grabAngle = front ? 0.0f : kRearGrabAngle;
        return false;
    }
    case kMessageStrikeEvent: {
        INSTANCE_TriggerAnimEvent(instance, kAnimEventQueueEmpty, 255, 0, nullptr);
        if (Instance* target = block->targeting.current.GetInstance()) {
            // The message carries only an address, so the record lives in scratch memory, not on
            // this function's stack, where it would vanish on return.
            auto* record = static_cast<EnemyStrikeEventData*>(qel::ScratchRing_Alloc(sizeof(EnemyStrikeEventData)));
            record->enemy = instance;
            record->value = d != nullptr ? d->message516Payload : 0.0f;
            INSTANCE_PostMessage(target, kMessageStrikeEvent, reinterpret_cast<uintptr_t>(record));
        }
        return false;
    }
    default: return ENEMY_HandleAttackMessage(instance, layer, message, true);
    }
}

bool EnemyState_MeleeAttack::Query(uint32_t* out, Instance* instance, int32_t layer, int32_t queryId) const {
    // Only this one query is answered. With no attack data the answer is still true, with 0 as the
    // value.
    if (queryId != kQuerySlotClass || out == nullptr) return false;
    const EnemyAttackData* data = AttackData(instance, layer);
    *out = data != nullptr && data->definition != nullptr ? static_cast<uint32_t>(data->definition->slotClass) : 0u;
    return true;
}

int32_t EnemyState_MeleeAttack::RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                                                const EnemyStateSwitchRequest* request) const {
    // During a swing -1 refuses a request, and the requested state's own priority lets it compete
    // as usual. The checks below list what may interrupt.
    const int32_t own = EnemyState::GetPriority(requested);
    const EnemyAttackData* data = AttackData(instance, layer);
    const EnemyAttackDef* d = data != nullptr ? data->definition : nullptr;
    // Attacks with this flag do not protect their swing at all: every request keeps its own
    // priority.
    if (Has(d, kAttackKeepsBlockFlagClear)) return own;
    // FinishAttack has to be in this list, because the swing's own update and contact handling
    // request it by name to end the attack.
    for (const char* name : {"Death", "LandDeath", "DeferredInstantDie", "DrownDeath", "Fade", "Fall", "Land",
                             "FinishAttack", "Vaulted"})
        if (Named(requested, name)) return own;
    // This death passes only while the enemy has linked object data; without it the request falls
    // through to the tests below.
    if (Named(requested, "RegenerateDeath") && ENEMY_GetLinkedObjectData(instance)) return own;
    // The swing's own grab and follow-ups come through here too: refusing
    // them would leave a grab told to the target that never happens.
    if (IsOwnFollowOn(d, requested, request)) return own;
    return -1;
}

void EnemyState_MeleeAttack::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                  const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    const EnemyAttackData* data = AttackData(instance, layer);
    // The data is still read from the layer here, so the exit has to run before the record is
    // removed. Cooldowns are skipped only when the next state is a hit of type 1.
    if (data != nullptr && !ENEMY_IsHitOfType1(next, switchInfo)) ENEMY_ApplyAttackDataCooldowns(instance, *data);
    block->flags.Clear(kEnemyFlagJumping);
    block->targeting.retarget = 1;
    SetTrackBit3(instance, false);
    // The wrestle needs the geometry to stay off, so collision comes back only for other
    // successors.
    if (next != &EnemyState_MeleeWrestle::s_state && instance->physicsProxy != nullptr)
        instance->physicsProxy->EnableCollision();
    SetAttacking(*block, false);
    // Volumes are switched off whether or not this attack switched them on at enter, so none stay
    // active after the swing.
    if (data != nullptr) ENEMY_SetAttackVolumes(instance, data->definition, false);
    block->flags.Clear(kEnemyFlagCannotVault);
}
