// The upper-body attacks of layer 1, beside a locomotion state of the main
// layer: MoveAttack turns the torso onto the target, MoveFire shoots or
// throws, MoveMeleeAttack swings, FinishMoveAttack lets the upper body
// settle. They share one EnemyMoveAttackData; their animations play on slot
// 1 of the animation driver.
#include <cmath>
#include <cstring>

#include "ai/enemy_data_block.h"
#include "ai/enemy_messages.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_anim_queries.h"
#include "ai/state/enemy_ballistic.h"
#include "ai/state/enemy_attack_family.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/state/enemy_ranged.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_finish_move_attack.h"
#include "ai/state/enemy_state_move_attack.h"
#include "ai/state/enemy_state_move_fire.h"
#include "ai/state/enemy_state_move_melee_attack.h"
#include "ai/state/enemy_upper_body.h"
#include "instance/messages/instance_events.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "objects/family/object_launch.h"

namespace {

// Runs an attack on the upper layer as a chain of state requests. MoveAttack aims until the target
// enters the start arc, MoveFire then shoots or throws at an interval until a time window closes,
// and FinishMoveAttack waits out a settle time and stops the layer; MoveMeleeAttack goes straight
// from its swing to FinishMoveAttack. MoveAttack and MoveMeleeAttack take the definition from the
// payload on entry, while MoveFire and FinishMoveAttack use what already stands in the layer's
// record. Message handlers mostly set marks in that record, which the next Update turns into a
// request. The jumping flag and the cooldowns are settled in the Exit methods, depending on which
// state comes next.
constexpr float kDegToRad = 0.01745329238474369f;
constexpr int32_t kUpperLayer = 1;
constexpr int32_t kMessageAnimEnded = 21;
constexpr int32_t kMessageAnimQueueEmpty = 141;
constexpr int32_t kMessageFinish = 192;
constexpr int32_t kMessageAlternate = 215;
constexpr int32_t kMessageLaunch = 412;
constexpr int32_t kQueryHeld = 51;
constexpr int32_t kQueryAimOffset = 222;
constexpr int32_t kSenseEventShot = 193;
constexpr int32_t kShotEventValue = 3;
// The thrown object's launch kind that takes its speed from the distance.
constexpr int32_t kLaunchKindByDistance = 2;

// The tag is compared by content before the cast, so a record that belongs to another kind of
// state gives null instead of being misread. Callers take null as nothing to do.
EnemyMoveAttackData* MoveData(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return nullptr;
    EnemyStateDataRecord& record = block->stateMachine.TopRecord(layer);
    if (record.tag == nullptr || std::strcmp(record.tag, EnemyMoveAttackData::kTypeName) != 0) return nullptr;
    return static_cast<EnemyMoveAttackData*>(record.Data());
}

// A payload shorter than the struct counts as none, because reading it would run past its end; a
// longer one is accepted. Without a payload the Enter methods leave the record's definition and
// slot as they stood.
const EnemyMoveAttackSwitchData* PayloadOf(const EnemyStateSwitchRequest* info) {
    return info != nullptr && info->data != nullptr && info->size >= sizeof(EnemyMoveAttackSwitchData)
               ? static_cast<const EnemyMoveAttackSwitchData*>(info->data)
               : nullptr;
}

// Zero or negative units give the present time, so such a window is already over when it is first
// tested. The test before the cast matters: -1 as an unsigned value would put the stamp billions
// of units ahead.
GameTime After(int32_t units) {
    GameTime t = g_enemyTime;
    if (units > 0) t.Add(static_cast<uint32_t>(units));
    return t;
}

bool Reached(const GameTime& stamp) { return !stamp.IsAfterNow(); }

bool MainRuns(const Instance* instance, const char* name) { return ENEMY_IsInStateOnLayer(instance, 0, name); }
bool MainWalks(const Instance* instance) {
    return MainRuns(instance, "MoveToPosition") || MainRuns(instance, "StepToPosition");
}

// Message 192's record (a vault) names the instance vaulted over: the
// enemy it names is not finished by it.
bool NamesSelf(const Instance* instance, const EnemyMessage& message) {
    return message.data != 0 && reinterpret_cast<const EnemyVaultMessage*>(message.data)->instance == instance;
}

// A request of the upper-body layer, with the data's payload or without.
void RequestUpper(Instance* instance, const EnemyState* state, const EnemyMoveAttackData* data) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // The payload carries the definition and the slot but not the alternate and throw options.
    // MoveFire reads those two from the layer's record, so they must stay intact there after
    // MoveAttack has stored them.
    if (data != nullptr) {
        EnemyMoveAttackSwitchData payload;
        payload.definition = data->definition;
        payload.attackSlot = data->attackSlot;
        ENEMY_RequestMoveAttack(instance, kUpperLayer, state, payload, EnemyStateMachine::kReplace);
        return;
    }
    block->stateMachine.RequestStateSwitch(instance, block->behaviorContext, kUpperLayer, state, nullptr,
                                           EnemyStateMachine::kReplace);
}

// The first target is a sensed target with a valid sense, an instance
// target whose instance lives, or a fixed point.
bool TargetPresent(const Instance* instance) { return ENEMY_HasCurrentTarget(instance); }

void SetUpperLook(EnemyDataBlock& block, Instance* instance, bool secondaryToTarget) {
    EnemyAnimDriver& driver = block.animDriver;
    driver.flags |= EnemyAnimDriver::kFlagLook6;
    // The second look flag is raised together with a fresh target position. Without a target the
    // flag is not raised here, so the driver is not sent to a point left from an earlier attack.
    if (secondaryToTarget && TargetPresent(instance)) {
        driver.flags |= EnemyAnimDriver::kFlagLookB;
        driver.headLook.targetB = block.targeting.GetTargetPosition();
    }
}

// The yaw offset is cleared along with the flags because the Updates of MoveAttack and MoveFire
// write it while they aim. Left in place, it would turn the next user of the second look point by
// this attack's angle.
void ClearUpperLook(EnemyDataBlock& block) {
    block.animDriver.flags &= ~(EnemyAnimDriver::kFlagLook6 | EnemyAnimDriver::kFlagLookB);
    block.animDriver.headLook.yawOffsetB = 0.0f;
}

// The look-at target step: the target point (aim mode 0) raised by the
// vector the target answers query 222 with, as the secondary look point.
bool LookAtTarget(EnemyDataBlock& block, Instance* instance, qel::Vector3& point) {
    // False means that there is no point to aim at, and the look target then stays as it was.
    // MoveAttack ends on it, while MoveFire treats it as a target outside the arc and lets its
    // longer window run.
    if (!block.targeting.GetTargetPoint(point, 0)) return false;
    if (Instance* target = block.targeting.current.GetInstance()) {
        const float query[2] = {1.0f, block.aimValue};
        const uintptr_t answer = INSTANCE_QueryWithData(target, kQueryAimOffset, reinterpret_cast<uintptr_t>(query));
        if (answer != 0) {
            const auto* v = reinterpret_cast<const float*>(answer);
            // One NaN or infinite component would spoil both the look target and the arc test made
            // with this point. The whole offset is dropped in that case and the unraised target
            // point is used.
            if (std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]))
                point = qel::Vector3(point.x + v[0], point.y + v[1], point.z + v[2]);
        }
    }
    ENEMY_SetLookTarget(instance, point, true);
    return true;
}

// Forbids only when the definition asks for a sensed target and the current sense fails the flag
// test. A target without a sense, such as a fixed point, passes, since a null sense is not a
// refusal.
bool SenseForbids(const EnemyDataBlock& block, const EnemyMoveAttackDef* d) {
    if (d == nullptr || (d->flags & kMoveAttackNeedsSensedTarget) == 0) return false;
    const EnemySense* sense = block.targeting.GetCurrentTargetSense();
    return sense != nullptr && !EnemySense::TestFlags2000And11000Or24000(sense);
}

bool InArc(const Instance* instance, const qel::Vector3& point, const AttackArc& arc) {
    return IsTargetInArc(instance->position, INSTANCE_PlacementMatrix(instance), point, arc);
}

// Sets the flag on entry; clearing it is left to the end of the chain. The Exit methods here keep
// it while FinishMoveAttack follows, MoveAttack also keeps it towards MoveFire, and
// FinishMoveAttack clears it whatever comes next. A new state in the chain has to keep to this, or
// the flag outlives the attack or drops in the middle of it.
void MarkJumping(EnemyDataBlock& block, const EnemyMoveAttackDef* d) {
    if (d != nullptr && (d->flags & kMoveAttackSetsJumping) != 0) block.flags.Set(kEnemyFlagJumping);
}

bool IsFinishState(const EnemyState* state) { return state == &EnemyState_FinishMoveAttack::s_state; }

// MoveMeleeAttack's strike on the target instance.
void Strike(Instance* instance, EnemyDataBlock& block, const EnemyMoveAttackDef& d, Instance* target) {
    const qel::Vector3 push(d.pushVector[0], d.pushVector[1], d.pushVector[2]);
    // The definition's amount is multiplied by the current target's damage scale: an amount of 20
    // at a scale of 0.5 is passed on as 10. The scale belongs to the current target, so the struck
    // instance should be that same target, as both callers ensure.
    ENEMY_DealDamage(instance, target, block.targeting.current.GetDamageScale() * d.damageAmount, d.damageType,
                     d.headingOffset, push, d.holdSeconds, (d.flags & kMoveAttackKills) != 0);
}

// The launch kind of the thrown object's own enemy data. No object record
// of ours carries one yet, so every throw takes the definition's speed.
int32_t ThrownLaunchKind(const Instance*) { return 0; }

}  // namespace

// ---- shared ----

float DistanceLerp(const qel::Vector3& from, const qel::Vector3& to, float nearValue, float farValue,
                   float nearDistance, float farDistance) {
    const float dx = to.x - from.x, dy = to.y - from.y;
    const float h = std::sqrt(dx * dx + dy * dy);
    // Testing the near end first also protects the division below: with equal distances one of the
    // two returns is taken. Between them, near 5, far 15 and a horizontal distance of 10 give t =
    // 0.5, so values 20 and 30 blend to 25. Height plays no part.
    if (nearDistance >= h) return nearValue;
    if (h >= farDistance) return farValue;
    const float t = (h - nearDistance) / (farDistance - nearDistance);
    return (1.0f - t) * nearValue + t * farValue;
}

void ENEMY_ThrowHeldObject(Instance* instance, Instance* target, float speed, float launchValueA,
                           int32_t launchValueB, const qel::Vector3& aimPoint, float leadDistance, float nearSpeed,
                           float farSpeed, float nearDistance, float farDistance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // The thrown object is the one held as weapon 1, whatever weapon index the definition names;
    // that index is used for shots. An empty hand, or an object that answers the held query with
    // zero, ends the throw without a message.
    Instance* object = block->weapons[1].held.Get();
    if (object == nullptr || INSTANCE_Query(object, kQueryHeld) == 0) return;
    LaunchData launch;
    launch.speed = ThrownLaunchKind(object) == kLaunchKindByDistance
                       ? DistanceLerp(object->position, aimPoint, nearSpeed, farSpeed, nearDistance, farDistance)
                       : speed;
    launch.targetPoint = aimPoint;
    launch.thrower.Set(instance);
    if (target != nullptr) launch.target.Set(target);
    launch.hasTargetPoint = 0;
    launch.keepUpright = 1;
    // The lead is measured along the line from the enemy, not from the held object, to the aim
    // point. With an aim point at (3, 4, 0) from the enemy and a lead of 2, the length is 5 and
    // the offset grows by (1.2, 1.6, 0). A negative lead shortens the throw, and an aim point on
    // the enemy itself adds nothing, which avoids a division by zero.
    if (leadDistance != 0.0f) {
        qel::Vector3 d(aimPoint.x - instance->position.x, aimPoint.y - instance->position.y,
                       aimPoint.z - instance->position.z);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (length > 0.0f) {
            launch.aimOffset = qel::Vector3(launch.aimOffset.x + d.x / length * leadDistance,
                                            launch.aimOffset.y + d.y / length * leadDistance,
                                            launch.aimOffset.z + d.z / length * leadDistance);
        }
    }
    launch.factor = launchValueA;
    launch.spare4 = launchValueB;
    launch.arcTime = -1.0f;
    // The reload notice (389) that follows for a weapon whose data has flag
    // 1 is not sent: our weapon component carries no flag word.
    INSTANCE_PostMessage(object, kMessageLaunch, reinterpret_cast<uintptr_t>(&launch));
}

// ---- MoveAttack ----

bool EnemyState_MoveAttack::CanRunOnLayer(Instance* instance, int32_t layer) const {
    // Aiming is allowed from Idle too, but MoveFire accepts only the two walking states. An enemy
    // that stands still can therefore turn its torso here without meeting the condition for the
    // shot.
    return layer == kUpperLayer && (MainWalks(instance) || MainRuns(instance, "Idle"));
}

void EnemyState_MoveAttack::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                  const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyMoveAttackData* data = MoveData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    if (const auto* payload = PayloadOf(switchInfo)) {
        data->definition = payload->definition;
        data->attackSlot = payload->attackSlot;
        data->alternateOption = payload->alternateOption;
        data->throwOption = payload->throwOption;
    }
    // The marks are reset because the record can still hold those of an earlier attack. A leftover
    // finished mark would make the first Update ask for FinishMoveAttack.
    data->alternateCooldowns = 0;
    data->finished = 0;
    SetUpperLook(*block, instance, true);
    MarkJumping(*block, data->definition);
}

// Aims first and tests afterwards, so the torso keeps turning while the target is outside the
// start arc or its sense forbids the attack. In those cases no shot is requested and the state
// simply goes on until the target qualifies, is lost, or a message sets the finished mark.
void EnemyState_MoveAttack::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyMoveAttackData* data = MoveData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyMoveAttackDef* d = data->definition;
    // 1: a later request of this update may replace this one.
    if (data->finished != 0 || !TargetPresent(instance))
        RequestUpper(instance, &EnemyState_FinishMoveAttack::s_state, data);
    // 2 and 3
    qel::Vector3 point;
    if (d == nullptr || !LookAtTarget(*block, instance, point)) {
        RequestUpper(instance, &EnemyState_FinishMoveAttack::s_state, data);
        return;
    }
    // The definition holds the offset in degrees and the driver takes radians, so 90 becomes about
    // 1.571. It is written on each aiming pass because the alternate option picks between two
    // angles.
    block->animDriver.headLook.yawOffsetB = (data->alternateOption != 0 ? d->alternateYawOffset : d->yawOffset) * kDegToRad;
    // 4 and 5
    if (!InArc(instance, point, d->startArc) || SenseForbids(*block, d)) return;
    // 6
    RequestUpper(instance, &EnemyState_MoveFire::s_state, data);
}

// Only the mark is set here; the next Update makes the request. A vault message that names this
// enemy is returned as unhandled, so that it stays available to whatever else reacts to being
// vaulted over.
bool EnemyState_MoveAttack::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    const bool finishing = message.id == kMessageAnimEnded || message.id == kMessageAnimQueueEmpty ||
                           (message.id == kMessageFinish && !NamesSelf(instance, message));
    if (!finishing) return false;
    if (EnemyMoveAttackData* data = MoveData(instance, layer)) data->finished = 1;
    return true;
}

void EnemyState_MoveAttack::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                 const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    const EnemyMoveAttackData* data = MoveData(instance, layer);
    // On the way to MoveFire the attack is still running, so neither the cooldowns nor the jumping
    // flag are touched; MoveFire's own Exit deals with both. Applying the cooldowns here as well
    // would start them before the first shot.
    if (next != &EnemyState_MoveFire::s_state) {
        // An attack cut short by MoveHit is not charged a cooldown. A null next state, when the
        // layer just stops, is charged like an ordinary end.
        if (data != nullptr && !(next != nullptr && std::strcmp(next->name, "MoveHit") == 0))
            ENEMY_ApplyMoveAttackDataCooldowns(instance, *data);
        if (!IsFinishState(next)) block->flags.Clear(kEnemyFlagJumping);
    }
    ClearUpperLook(*block);
}

// ---- MoveFire ----

bool EnemyState_MoveFire::CanRunOnLayer(Instance* instance, int32_t layer) const {
    return layer == kUpperLayer && MainWalks(instance);
}

void EnemyState_MoveFire::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyMoveAttackData* data = MoveData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // The slot from the payload is overwritten, so the cooldown that Exit sets goes to slot 1
    // whichever slot MoveAttack was started with.
    data->attackSlot = 1;
    const EnemyMoveAttackDef* d = data->definition;
    if (d != nullptr) {
        const AnimRef& anim = data->alternateOption != 0 ? d->alternateAnim : d->fireAnim;
        if (anim.IsSet()) ENEMY_PlayAnimation(instance, anim, kUpperLayer, true, nullptr, -1.0f, 1.0f, false);
    }
    // Window A limits the whole burst, window B limits it while the target is in the fire arc, and
    // window C spaces the shots. Window C ends at the present moment, so the first Update that
    // does not stop may already fire.
    data->windowAStart = data->windowBStart = data->windowCStart = g_enemyTime;
    data->windowAEnd = After(d != nullptr ? d->fireDuration : 0);
    data->windowBEnd = After(d != nullptr ? d->inArcTime : 0);
    data->windowCEnd = g_enemyTime;
    SetUpperLook(*block, instance, true);
}

// A finished mark asks for FinishMoveAttack but does not leave the method, so a shot that is due
// in the same pass is still made. A forbidding sense does leave at once, before aiming and firing.
void EnemyState_MoveFire::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyMoveAttackData* data = MoveData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyMoveAttackDef* d = data->definition;
    // 1
    if (data->finished != 0) RequestUpper(instance, &EnemyState_FinishMoveAttack::s_state, nullptr);
    // 2
    if (SenseForbids(*block, d)) {
        RequestUpper(instance, &EnemyState_FinishMoveAttack::s_state, nullptr);
        return;
    }
    if (d == nullptr) return;
    // 3
    const bool alternate = data->alternateOption != 0 && d->alternateAnim.IsSet();
    block->animDriver.headLook.yawOffsetB = (alternate ? d->alternateYawOffset : d->yawOffset) * kDegToRad;
    // 4
    const EnemySense* sense = block->targeting.GetCurrentTargetSense();
    qel::Vector3 point, throwPoint;
    bool stop;
    bool inArc = false;
    if (sense != nullptr && LookAtTarget(*block, instance, point)) {
        // The throw goes to the horizontal place of the look point but takes its height from the
        // sensed position. The raise that the target's answer adds to the look point thus lifts
        // the gaze and the arc test, not the throw.
        throwPoint = qel::Vector3(point.x, point.y, sense->targetPosition.z);
        inArc = InArc(instance, point, d->fireArc);
    }
    // A friend in the line of fire stops the burst at once, before either timer is asked.
    // Otherwise the arc picks the window: with a fire duration of 3000 and an in-arc time of 1000,
    // a target inside the arc at 1200 ends the burst, while one outside it lets the burst run on
    // to 3000. Without a sense the arc counts as missed.
    if (sense != nullptr && (sense->flags & kSenseFriendlyInLine) != 0) stop = true;
    else if (inArc) stop = Reached(data->windowBEnd);
    else stop = Reached(data->windowAEnd);
    // 5
    if (stop) {
        RequestUpper(instance, &EnemyState_FinishMoveAttack::s_state, nullptr);
        for (int32_t i = 0; i < 3; ++i) block->animDriver.SetSlotValue(kUpperLayer, i, 0.0f);
        return;
    }
    // 6
    if (!Reached(data->windowCEnd)) return;
    // The target may be null. A throw still goes out then, with its target handle left unset,
    // whereas the shot below needs both a target and a held weapon.
    Instance* target = sense != nullptr ? sense->Target() : nullptr;
    if (data->throwOption != 0) {
        ENEMY_ThrowHeldObject(instance, target, static_cast<float>(d->throwSpeed), d->damageAmount, d->damageType,
                              throwPoint, d->throwLead, d->throwSpeedNear, d->throwSpeedFar, d->throwNear,
                              d->throwFar);
    } else {
        const int32_t index = d->weaponIndex;
        // The range test comes first because the index is data from the definition and the weapon
        // array is read with it. An index outside 0 to 2 counts as unarmed, so no shot event is
        // sent.
        const bool armed = index >= 0 && index < 3 && block->weapons[index].held.Get() != nullptr;
        if (armed && target != nullptr) {
            InstanceEventData event;
            event.source = instance;
            event.second = target;
            event.pointA = point;
            event.pointB = point;
            event.type = kShotEventValue;
            ENEMY_BroadcastSenseEvent(kSenseEventShot, instance, reinterpret_cast<uintptr_t>(&event));
        }
    }
    // The interval restarts even when nothing was fired, so an unarmed enemy tries again one
    // interval later, not on each Update. It counts from the present, without catching up: with an
    // interval of 200, a shot due at 1200 but made at 1230 puts the next one at 1430.
    data->windowCStart = g_enemyTime;
    data->windowCEnd = After(d->shotInterval);
}

// The ends of animations are not handled here, so the burst is bounded by its windows and not by
// the length of the clip. Message 215 with data 1 only selects the alternate cooldowns for Exit
// and stays unhandled for others.
bool EnemyState_MoveFire::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    EnemyMoveAttackData* data = MoveData(instance, layer);
    if (data == nullptr) return false;
    if (message.id == kMessageFinish) {
        data->finished = 1;
        return true;
    }
    if (message.id == kMessageAlternate && message.data == 1) data->alternateCooldowns = 1;
    return false;
}

void EnemyState_MoveFire::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                               const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    const EnemyMoveAttackData* data = MoveData(instance, layer);
    if (data != nullptr && data->definition != nullptr && !(next != nullptr && std::strcmp(next->name, "MoveHit") == 0)) {
        const EnemyMoveAttackDef& d = *data->definition;
        const bool alternate = data->alternateCooldowns != 0;
        // The two values fall back separately, with -1 in the alternate set meaning that none is
        // given. Cooldowns of 3000 and 5000 with alternates of 1000 and -1 give 1000 and 5000 once
        // the alternate mark is set.
        const int32_t first = alternate && d.alternateCooldowns[0] != -1 ? d.alternateCooldowns[0] : d.cooldowns[0];
        const int32_t second = alternate && d.alternateCooldowns[2] != -1 ? d.alternateCooldowns[2] : d.cooldowns[2];
        block->combat.SetAttackCooldown(data->attackSlot, g_enemyTime, static_cast<float>(first),
                                        static_cast<float>(second));
    }
    if (!IsFinishState(next)) block->flags.Clear(kEnemyFlagJumping);
    ClearUpperLook(*block);
    block->animDriver.ReleaseUpperBody();
}

// ---- FinishMoveAttack ----

bool EnemyState_FinishMoveAttack::CanRunOnLayer(Instance* instance, int32_t layer) const {
    return layer == kUpperLayer && (MainWalks(instance) || MainRuns(instance, "FlyerMove"));
}

void EnemyState_FinishMoveAttack::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                        const EnemyStateSwitchRequest*) const {
    EnemyMoveAttackData* data = MoveData(instance, layer);
    if (data == nullptr) return;
    // Window A is reused as the settle time, which overwrites the burst limit from MoveFire. A
    // missing definition gives a window that is already over, so the next Update stops the layer.
    data->windowAStart = g_enemyTime;
    data->windowAEnd = After(data->definition != nullptr ? data->definition->finishDuration : 0);
}

void EnemyState_FinishMoveAttack::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyMoveAttackData* data = MoveData(instance, layer);
    if (block == nullptr || data == nullptr || !Reached(data->windowAEnd)) return;
    ENEMY_MarkStateLayerDone(instance, layer);
    block->stateMachine.RequestStop(instance, block->behaviorContext, layer);
}

void EnemyState_FinishMoveAttack::Exit(Instance* instance, int32_t, const EnemyState* next,
                                       const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // The flag is cleared without asking for the next state, because the states before this one
    // left it set for this Exit. The upper body is released only when nothing follows, so a new
    // attack on the layer keeps its hold on it.
    block->flags.Clear(kEnemyFlagJumping);
    if (next == nullptr) block->animDriver.ReleaseUpperBody();
}

// ---- MoveMeleeAttack ----

bool EnemyState_MoveMeleeAttack::CanRunOnLayer(Instance* instance, int32_t layer) const {
    if (layer != kUpperLayer) return false;
    if (MainWalks(instance) || MainRuns(instance, "FlyerMove")) return true;
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // Lets a swing that is already running go on while the main layer has no state. It does not
    // let a new swing start in that gap, since this state must already be current on the upper
    // layer.
    return block != nullptr && block->stateMachine.current[0] == nullptr &&
           block->stateMachine.current[kUpperLayer] == &EnemyState_MoveMeleeAttack::s_state;
}

bool EnemyState_MoveMeleeAttack::AllowsLayerChange(Instance* instance, int32_t layer) const {
    if (layer != kUpperLayer) return false;
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && (block->stateMachine.current[0] == nullptr || CanRunOnLayer(instance, kUpperLayer));
}

void EnemyState_MoveMeleeAttack::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                       const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyMoveAttackData* data = MoveData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    if (const auto* payload = PayloadOf(switchInfo)) {
        data->definition = payload->definition;
        data->attackSlot = payload->attackSlot;
    }
    // This strike time is provisional: the animation is started by Update, which then restarts the
    // window. The strike delay therefore counts from the start of the clip.
    data->windowBStart = g_enemyTime;
    data->windowBEnd = After(data->definition != nullptr ? data->definition->inArcTime : 0);
    data->hitDone = 0;
    data->alternateCooldowns = 0;
    data->finished = 0;
    block->animDriver.flags |= EnemyAnimDriver::kFlagLook6;
    MarkJumping(*block, data->definition);
}

void EnemyState_MoveMeleeAttack::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyMoveAttackData* data = MoveData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyMoveAttackDef* d = data->definition;
    // 1
    if (!TargetPresent(instance) || d == nullptr) {
        RequestUpper(instance, &EnemyState_FinishMoveAttack::s_state, nullptr);
        return;
    }
    // 2
    if (Reached(data->windowBEnd) && data->hitDone == 0 && !ENEMY_AnimHasVolumeEvents(instance, d)) {
        // The mark is set before the arc is tested, so the attack gets one timed strike and a miss
        // uses it up. Animations with volume events skip this path and strike through the contact
        // message instead.
        data->hitDone = 1;
        data->alternateCooldowns = 1;
        Instance* target = block->targeting.GetTargetInstance();
        if (target != nullptr && InArc(instance, block->targeting.GetTargetPosition(), d->fireArc))
            Strike(instance, *block, *d, target);
    }
    // 3
    if (data->finished != 0 || Reached(data->windowAEnd)) {
        RequestUpper(instance, &EnemyState_FinishMoveAttack::s_state, nullptr);
        return;
    }
    // 4
    if (block->targeting.FirstTargetValid() && !ENEMY_IsAnimPlayingInSlot(instance, d->fireAnim, kUpperLayer) &&
        d->fireAnim.IsSet()) {
        // Starts the clip whenever it is not playing in the slot, not just the first time. The hit
        // mark is not reset, so a replay inside the same attack cannot strike again.
        ENEMY_PlayAnimation(instance, d->fireAnim, kUpperLayer, true, nullptr, -1.0f, 1.0f, false);
        data->windowBStart = g_enemyTime;
        data->windowBEnd = After(d->inArcTime);
    }
}

bool EnemyState_MoveMeleeAttack::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (message.id == kEnemyMessageAttackVolumesOn || message.id == kEnemyMessageAttackVolumesOff)
        return ENEMY_HandleMoveAttackMessage(instance, layer, message);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyMoveAttackData* data = MoveData(instance, layer);
    if (block == nullptr || data == nullptr) return false;
    const EnemyMoveAttackDef* d = data->definition;
    if (message.id == kEnemyMessageAttackContact) {
        Instance* touched = reinterpret_cast<Instance*>(message.data);
        Instance* target = block->targeting.GetTargetInstance();
        // Touching anything but the current target has no effect. The hit mark is shared with the
        // timed strike in Update, so an attack lands through one of the two paths and not through
        // both, and repeated contacts during one swing do no further damage.
        if (d != nullptr && data->hitDone == 0 && touched != nullptr && touched == target) {
            data->hitDone = 1;
            data->alternateCooldowns = 1;
            if (d->hitAnimEvent != kEnemyNoAnimEvent) INSTANCE_TriggerAnimEvent(instance, d->hitAnimEvent, 255, 0, nullptr);
            Strike(instance, *block, *d, target);
        }
        return false;
    }
    const bool finishing = message.id == kMessageAnimEnded || message.id == kMessageAnimQueueEmpty ||
                           (message.id == kMessageFinish && !NamesSelf(instance, message));
    if (!finishing) return false;
    data->finished = 1;
    // The cooldowns are applied as soon as the swing ends, not just in Exit. They hold even when a
    // hit of type 1 then takes over the layer, a case in which Exit does not apply them.
    ENEMY_ApplyMoveAttackDataCooldowns(instance, *data);
    ENEMY_MarkStateLayerDone(instance, layer);
    return true;
}

void EnemyState_MoveMeleeAttack::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                      const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    const EnemyMoveAttackData* data = MoveData(instance, layer);
    if (data != nullptr && !ENEMY_IsHitOfType1(next, switchInfo)) ENEMY_ApplyMoveAttackDataCooldowns(instance, *data);
    if (next == nullptr) block->animDriver.ReleaseUpperBody();
    block->animDriver.flags &= ~EnemyAnimDriver::kFlagLook6;
    if (!IsFinishState(next)) block->flags.Clear(kEnemyFlagJumping);
}
