// The ranged attack chain of the main layer: Attack aims, AttackTurn turns
// by animation, Fire shoots its burst, FinishAttack recovers or chains the
// follow-up, and Reload reloads. Attack, AttackTurn, Fire and FinishAttack
// share one EnemyAttackData; the exits write the attack's cooldowns except
// where the chain goes on (Attack into Fire, AttackTurn back into Attack or
// Fire) or a hit of type 1 interrupts it.
#include <cmath>
#include <cstring>

#include "ai/enemy_aim.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_messages.h"
#include "ai/enemy_senses.h"
#include "ai/state/enemy_attack_cue.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/state/enemy_ranged.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_attack.h"
#include "ai/state/enemy_state_attack_turn.h"
#include "ai/state/enemy_state_finish_attack.h"
#include "ai/state/enemy_state_fire.h"
#include "ai/state/enemy_state_reload.h"
#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"

namespace {

constexpr float kDegToRad = 0.01745329238474369f;
// Attack's gradual turn starts at this yaw error (degrees).
constexpr float kAttackMinTurnDegrees = 1.5f;
// The aim line starts this far below the aim and rises to it over the aim.
constexpr float kAimLinePitchRamp = -0.0872664600610733f;
// A lead turn's scale of the target's sideways speed over its distance.
constexpr float kLeadTurnScale = 15.707963943481445f;
// Re-aim window after an animated turn (units).
constexpr uint32_t kReaimUnits = 2;
// Fire leaves the burst word clear and sets the reaction word to this when it is 0.
constexpr int32_t kFireReaction = 3;

// Messages 21 and 141 are treated alike as the end of an animation by Attack, AttackTurn and
// Reload. AttackTurn also accepts 24.
constexpr int32_t kMessageAnimEnded = 21;
constexpr int32_t kMessageAnimLooped = 24;
constexpr int32_t kMessageContactReport = 39;
constexpr int32_t kMessageAnimQueueEmpty = 141;
constexpr int32_t kMessageFinish = 192;
constexpr int32_t kMessageAlternateCooldowns = 312;
constexpr int32_t kMessageEndFire = 377;
constexpr int32_t kMessageReloaded = 389;
constexpr int32_t kMessageAimLineOff = 440;
constexpr int32_t kMessageAimLineOn = 441;
constexpr int32_t kSenseEventShot = 193;
constexpr int32_t kShotEventValue = 3;

// The tag guards the cast, because the layer's top record can belong to a state with other data.
// Each method looks the data up again instead of keeping the pointer between calls.
EnemyAttackData* AttackData(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return nullptr;
    EnemyStateDataRecord& record = block->stateMachine.TopRecord(layer);
    if (record.tag == nullptr || std::strcmp(record.tag, EnemyAttackData::kTypeName) != 0) return nullptr;
    return static_cast<EnemyAttackData*>(record.Data());
}

// Null for a missing request, missing data or too few bytes. The size is compared, not the type
// name, so a caller that may receive different payload types has to check typeName first, as
// ENEMY_IsHitOfType1 does.
template <class T>
const T* PayloadOf(const EnemyStateSwitchRequest* info) {
    return info != nullptr && info->data != nullptr && info->size >= sizeof(T) ? static_cast<const T*>(info->data)
                                                                                : nullptr;
}

// now + units; a negative count is now.
GameTime After(int32_t units) {
    GameTime t = g_enemyTime;
    // The test matters because of the cast: a count of -1 would turn into a huge unsigned offset.
    if (units > 0) t.Add(static_cast<uint32_t>(units));
    return t;
}

// A stamp equal to now counts as reached, so a window of 0 units is over at once.
bool Reached(const GameTime& stamp) { return !stamp.IsAfterNow(); }

bool Named(const EnemyState* state, const char* name) {
    return state != nullptr && state->name != nullptr && std::strcmp(state->name, name) == 0;
}

// Looked up again at each use and possibly null; TellWeapon then posts nothing.
Instance* Weapon(const EnemyDataBlock& block) { return block.weapons[0].held.Get(); }

void TellWeapon(const EnemyDataBlock& block, int32_t message, uintptr_t data = 0) {
    if (Instance* weapon = Weapon(block)) INSTANCE_PostMessage(weapon, message, data);
}

bool HasAimLine(const EnemyAttackDef* d) { return d != nullptr && (d->flags & kAttackAimLine) != 0; }

// The block's jumping flag follows the definition's flag on enter.
void MarkJumping(EnemyDataBlock& block, const EnemyAttackDef* d) {
    if (d != nullptr && (d->flags & kAttackSetsJumping) != 0) block.flags.Set(kEnemyFlagJumping);
}

// The counterpart of MarkJumping: the exits of all four attack states call it, so a jumping flag
// set on enter does not outlast the state that set it.
void ClearAttackMarks(EnemyDataBlock& block) {
    block.flags.Clear(kEnemyFlagJumping);
    block.attackStateByte = 0;
}

// Message 192's record (a vault) names the instance vaulted over: the
// enemy it names is not finished by it.
bool NamesSelf(const Instance* instance, const EnemyMessage& message) {
    // A message without a record names nobody and gives false. Attack therefore finishes on
    // message 192 without data, while Fire tests for the data itself and ignores such a message.
    return message.data != 0 && reinterpret_cast<const EnemyVaultMessage*>(message.data)->instance == instance;
}

// The aim query of the chain: the data's aim mode and height, the
// definition's aim parameter and tolerance, no sway.
bool Aim(const EnemyDataBlock& block, const EnemyAttackData& data, EnemyAimInfo& info) {
    // Without a definition the query falls back to a parameter of 0 and a tolerance of -1. Callers
    // learn from info.valid whether there is an aim.
    const EnemyAttackDef* d = data.definition;
    return block.targeting.GetAimInfo(info, data.aimMode, d != nullptr ? d->aimParameter : 0.0f, data.aimHeight,
                                      d != nullptr ? d->aimHeightTolerance : -1.0f, 0.0f, 0.0f);
}

// The definition asks for a sensed target that passes the sense test, and
// the current target's sense fails it.
bool SenseForbids(const EnemyDataBlock& block, const EnemyAttackDef* d) {
    // A target without a sense is not forbidden here; whether there is a target at all is the
    // question ENEMY_HasCurrentTarget answers.
    if (d == nullptr || (d->flags & kAttackNeedsSensedTarget) == 0) return false;
    const EnemySense* sense = block.targeting.GetCurrentTargetSense();
    return sense != nullptr && !EnemySense::TestFlags2000And11000Or24000(sense);
}

void SetPrimaryLook(EnemyDataBlock& block, const qel::Vector3& point) { block.animDriver.headLook.targetA = point; }

}  // namespace

// ---- shared by the chain ----

bool ENEMY_HasCurrentTarget(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    const EnemyTarget& target = block->targeting.current;
    switch (target.type) {
    case EnemyTarget::kSensed: return block->targeting.GetCurrentTargetSense() != nullptr;
    case EnemyTarget::kInstance: return target.GetInstance() != nullptr;
    case EnemyTarget::kPoint: return true;
    default: return false;
    }
}

bool ENEMY_IsHitOfType1(const EnemyState* next, const EnemyStateSwitchRequest* info) {
    // The type name is compared before the payload is read, since a request for Hit carrying
    // another type would otherwise be read as hit data. The exits use the result to leave the
    // cooldowns unwritten.
    if (!Named(next, "Hit") || info == nullptr || info->typeName == nullptr ||
        std::strcmp(info->typeName, EnemyHitSwitchData::kTypeName) != 0)
        return false;
    const auto* payload = PayloadOf<EnemyHitSwitchData>(info);
    return payload != nullptr && payload->hitInfo.hitType == 1;
}

float ENEMY_LeadTurnAngle(const Instance* target, const qel::Vector3& position, float yawError) {
    // The record keeps its position and the previous update's, so only a
    // missing instance, a stopped frame or a target straight above or below
    // give no lead.
    if (target == nullptr || !(gGT.frameTime != 0.0f)) return 0.0f;
    const float ox = target->position.x - position.x;
    const float oy = target->position.y - position.y;
    // The squared distance serves both as the guard for the division below and, with the cross
    // product, to turn sideways speed into an angular rate without a square root.
    const float horizontal = ox * ox + oy * oy;
    if (horizontal == 0.0f) return 0.0f;
    const float vx = (target->position.x - target->prevPosition.x) / gGT.frameTime;
    const float vy = (target->position.y - target->prevPosition.y) / gGT.frameTime;
    // The cross product of offset and velocity is positive when the target circles
    // counter-clockwise around the position. With offset (10, 0) and velocity (0, 0.2), c is 2 and
    // the rate 2 / 100 = 0.02; scaled, that adds about 0.314, so a yaw error of 0.5 becomes about
    // 0.814.
    const float c = vy * ox - vx * oy;
    // The product is positive when both have the same sign, so a lead enlarges the error and
    // cannot shrink or reverse it.
    if (c * yawError > 0.0f) return yawError + (c / horizontal) * kLeadTurnScale;
    return yawError;
}

// ---- Attack ----

void EnemyState_Attack::Enter(Instance* instance, int32_t layer, const EnemyState* previous,
                              const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    if (const auto* payload = PayloadOf<EnemyAttackSwitchData>(switchInfo)) {
        // A payload means a new attack. Coming back from AttackTurn there is none, and the
        // definition, aim mode and slot chosen at the start remain in the shared data.
        data->definition = payload->definition;
        data->aimEnd = After(payload->definition != nullptr ? payload->definition->aimTime : 0);
        data->aimMode = payload->aimMode;
        if (payload->trackOption & 1) data->flags |= EnemyAttackData::kFlagTrackOption;
        else data->flags &= static_cast<uint16_t>(~EnemyAttackData::kFlagTrackOption);
        data->attackSlot = payload->attackSlot;
        // Fire sets this flag during an attack; clearing it here keeps one attack's choice of
        // cooldowns from reaching the next.
        data->flags &= static_cast<uint16_t>(~EnemyAttackData::kFlagAlternateCooldowns);
        // A kFinished left over from the last attack would send the first Update straight to Fire.
        data->progress = EnemyAttackData::kRunning;
        if (block->targeting.current.IsInstanceFlagged()) ENEMY_PlayAttackCue(instance);
    } else if (previous == &EnemyState_AttackTurn::s_state && Reached(data->windowAEnd)) {
        // The aim window can run out while the enemy is turning. Without this short extension the
        // first Update would move to Fire before aiming again from the new facing.
        data->windowAEnd = g_enemyTime.Plus(kReaimUnits);
    }
    const EnemyAttackDef* d = data->definition;
    if (d != nullptr && d->aimAnim.IsSet()) ENEMY_PlayAnimation(instance, d->aimAnim);
    ENEMY_LookAtAttackTarget(instance, *data);
    // The matching switch-off is in Attack's Exit, or in Fire's Exit when the chain goes on, so
    // the line stays on between the two states.
    if (HasAimLine(d)) TellWeapon(*block, kMessageAimLineOn);
    MarkJumping(*block, d);
}

void EnemyState_Attack::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // 1
    if (data->progress == EnemyAttackData::kFinished || !ENEMY_HasCurrentTarget(instance) ||
        Reached(data->windowAEnd)) {
        // Fire is also the way out here: its own first check ends the attack if the target is gone
        // or progress is finished. An elapsed window with a live target is what leads on to
        // shooting.
        ENEMY_RequestState(instance, &EnemyState_Fire::s_state, EnemyStateMachine::kReplace);
        return;
    }
    // 2
    EnemyAimInfo info;
    Aim(*block, *data, info);
    if (info.valid == 0) {
        // The fields of info are used by each step below, so an invalid aim ends the attack before
        // any of them is read.
        ENEMY_EndAttack(instance, *data);
        return;
    }
    const EnemyAttackDef* d = data->definition;
    // 3
    if (HasAimLine(d) && data->windowBStart < data->aimEnd) {
        // Runs from 1 down to 0 between windowBStart and aimEnd, so halfway through the aim the
        // pitch is about -0.044. The surrounding test keeps the span above zero for the fraction.
        const float ramp = 1.0f - GameTime::Fraction(g_enemyTime, data->windowBStart, data->aimEnd);
        const float pitch = qel::FloatClamp(ramp, 0.0f, 1.0f) * kAimLinePitchRamp;
        ENEMY_TraceAimLine(instance, info.shotPoint, info.shotInstance, d->aimLineSpread, pitch);
    }
    // 4
    SetPrimaryLook(*block, info.aimPoint);
    // Without a definition the enemy still looks at its aim but neither turns nor fires.
    if (d == nullptr) return;
    // 5
    ENEMY_FacePoint(instance, info.aimPoint, "AttackTurn", nullptr, d->turnRate, static_cast<float>(d->minAnimatedTurn),
                    kAttackMinTurnDegrees, nullptr, &d->turnAnims, 0.0f, 0.0f, false, -1.0f);
    // 6
    if (info.holdFire != 0) return;
    // Fire held back stops the update just above, after the facing step, so a held enemy keeps
    // turning toward its aim. The matrix is copied before the rotations below, so both arc tests
    // use the facing from before them.
    const qel::Matrix4 placement = INSTANCE_PlacementMatrix(instance);
    // Aim mode 1 can fire without waiting for windowBEnd, but needs a visible target and tests
    // trackPointB. The other modes wait for that window, do not test visibility here and use
    // trackPointA.
    if (data->aimMode == 1) {
        // 7
        ENEMY_TurnTowardPoint(instance, info.aimPoint, d->turnRate, 0.0f);
        if (SenseForbids(*block, d) || info.visible == 0) return;
        if (IsTargetInArc(instance->position, placement, info.trackPointB, d->arc))
            ENEMY_RequestState(instance, &EnemyState_Fire::s_state, EnemyStateMachine::kReplace);
        return;
    }
    // 8
    if (!Reached(data->windowBEnd)) return;
    ENEMY_TurnTowardPoint(instance, info.aimPoint, d->turnRate, 0.0f);
    if (SenseForbids(*block, d)) return;
    if (IsTargetInArc(instance->position, placement, info.trackPointA, d->arc))
        ENEMY_RequestState(instance, &EnemyState_Fire::s_state, EnemyStateMachine::kReplace);
}

// Marks the attack as finished and leaves the state change to the next Update, which sees the mark
// in its first check.
bool EnemyState_Attack::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    const bool finishing = message.id == kMessageAnimEnded || message.id == kMessageAnimQueueEmpty ||
                           (message.id == kMessageFinish && !NamesSelf(instance, message));
    if (!finishing) return false;
    if (EnemyAttackData* data = AttackData(instance, layer)) data->progress = EnemyAttackData::kFinished;
    return true;
}

void EnemyState_Attack::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                             const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    const EnemyAttackData* data = AttackData(instance, layer);
    // Going into Fire, both the cooldowns and the aim line are left alone because Fire's own Exit
    // deals with them; doing it here too would start the cooldowns and darken the line in the
    // middle of an attack.
    if (next != &EnemyState_Fire::s_state && data != nullptr) {
        if (!ENEMY_IsHitOfType1(next, switchInfo)) ENEMY_ApplyAttackDataCooldowns(instance, *data);
        if (HasAimLine(data->definition)) TellWeapon(*block, kMessageAimLineOff);
    }
    // Outside the data test, so the block's marks are cleared even when the layer's record is no
    // longer attack data.
    ClearAttackMarks(*block);
}

// ---- AttackTurn ----

void EnemyState_AttackTurn::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                  const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    if (const auto* turn = PayloadOf<EnemyAnimTurnSwitchData>(switchInfo)) {
        // The animated set wins when both are given. Its turn is picked from the yaw between the
        // present facing and the wanted direction.
        const TurnAnimSet* set = turn->animatedSet != nullptr ? turn->animatedSet : turn->turnSet;
        ENEMY_StartTurn(instance, set, ENEMY_YawTo(instance, turn->direction));
        // Kept in the shared data because the message that ends the turn carries no switch
        // request; HandleMessage reads it there to pick the next state.
        if (turn->flags & 1u) data->flags |= EnemyAttackData::kFlagTurnReturnsToFire;
        else data->flags &= static_cast<uint16_t>(~EnemyAttackData::kFlagTurnReturnsToFire);
    }
    ENEMY_LookAtAttackTarget(instance, *data);
    MarkJumping(*block, data->definition);
}

void EnemyState_AttackTurn::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    EnemyAimInfo info;
    Aim(*block, *data, info);
    if (info.valid != 0) SetPrimaryLook(*block, info.aimPoint);
    else block->animDriver.flags &= ~EnemyAnimDriver::kFlagLookA;
}

bool EnemyState_AttackTurn::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    // A loop counts as the end as well, so a turn animation that repeats does not carry the enemy
    // around again.
    if (message.id != kMessageAnimEnded && message.id != kMessageAnimLooped && message.id != kMessageAnimQueueEmpty)
        return false;
    const EnemyAttackData* data = AttackData(instance, layer);
    const bool toFire = data != nullptr && (data->flags & EnemyAttackData::kFlagTurnReturnsToFire) != 0;
    // Without data the chain falls back to Attack. The casts give both branches of the conditional
    // one common pointer type, which the language requires.
    ENEMY_RequestState(instance, toFire ? static_cast<const EnemyState*>(&EnemyState_Fire::s_state)
                                        : static_cast<const EnemyState*>(&EnemyState_Attack::s_state),
                       EnemyStateMachine::kReplace);
    return true;
}

void EnemyState_AttackTurn::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                 const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    const EnemyAttackData* data = AttackData(instance, layer);
    const bool chainGoesOn = next == &EnemyState_Attack::s_state || next == &EnemyState_Fire::s_state;
    // Going back to Attack or Fire continues the same attack, so cooldowns are written when some
    // other state breaks the chain, except after a hit of type 1.
    if (data != nullptr && !chainGoesOn && !ENEMY_IsHitOfType1(next, switchInfo))
        ENEMY_ApplyAttackDataCooldowns(instance, *data);
    ClearAttackMarks(*block);
}

// ---- Fire ----

void EnemyState_Fire::Enter(Instance* instance, int32_t layer, const EnemyState* previous,
                            const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyAttackDef* d = data->definition;
    if (d != nullptr && d->fireEnterAnim.IsSet()) ENEMY_PlayAnimation(instance, d->fireEnterAnim);
    const int32_t perBurst = d != nullptr ? d->shotsPerBurst : 0;
    const int32_t burstWindow = d != nullptr ? d->burstWindow : 0;
    if (previous == &EnemyState_AttackTurn::s_state) {
        // A turn in the middle of a burst must not refill it: with 5 shots per burst and 2 left, 2
        // remain. A larger leftover is cut down to the burst size.
        if (perBurst < data->shotsLeft) data->shotsLeft = perBurst;
        // The burst window restarts after a turn when windowAEnd lies beyond a full new window;
        // otherwise the stamps from before the turn stay in force.
        if (data->windowAEnd > After(burstWindow)) {
            data->windowBStart = g_enemyTime;
            data->windowBEnd = After(burstWindow);
        }
    } else {
        data->shotsLeft = perBurst;
        data->windowBStart = g_enemyTime;
        data->windowBEnd = After(burstWindow);
    }
    // Restarted on every entry, so after an animated turn the next shot waits for firstShotDelay
    // again.
    data->windowCStart = g_enemyTime;
    data->windowCEnd = After(d != nullptr ? d->firstShotDelay : 0);
    ENEMY_LookAtAttackTarget(instance, *data);
    MarkJumping(*block, d);
}

void EnemyState_Fire::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyAttackDef* d = data->definition;
    // 1
    if (!ENEMY_HasCurrentTarget(instance) || SenseForbids(*block, d) || data->progress == EnemyAttackData::kFinished) {
        // Losing the target in mid-burst drops the remaining shots.
        ENEMY_EndAttack(instance, *data);
        return;
    }
    // 2
    EnemyAimInfo info;
    Aim(*block, *data, info);
    // Stays 0 without a valid aim, so with a fireMaxYaw of 0 or more no animated turn is asked
    // for.
    float yawError = 0.0f;
    if (info.valid != 0) {
        SetPrimaryLook(*block, info.aimPoint);
        const qel::Vector3 to(info.aimPoint.x - instance->position.x, info.aimPoint.y - instance->position.y, 0.0f);
        // The wrap picks the short way round: an aim yaw of 3.0 against a facing of -3.0 differs
        // by 6.0, which becomes about -0.28.
        yawError = qel::AngleWrapPi(qel::Vector3ToYaw(to) - instance->rotation.z);
    }
    if (d == nullptr) return;
    // 3
    if (HasAimLine(d)) ENEMY_TraceAimLine(instance, info.shotPoint, info.shotInstance, d->aimLineSpread, 0.0f);
    // 4 and 5
    const bool turnSetUsable = TurnAnimSet::IsUsable(&d->turnAnims);
    bool turnByRotation = !turnSetUsable;
    // fireMaxYaw is in degrees and the error in radians; a limit of 30 compares against about
    // 0.52. Within the limit a usable turn set means no turning at all, and the enemy shoots from
    // its present facing.
    if (turnSetUsable && std::fabs(yawError) > static_cast<float>(d->fireMaxYaw) * kDegToRad) {
        const float angle = ENEMY_LeadTurnAngle(block->targeting.GetTargetInstance(), instance->position, yawError);
        if (angle != 0.0f) {
            qel::Matrix4 turn;
            // The turn request takes a world direction, not an angle, so the wanted yaw is turned
            // into a forward vector here; AttackTurn's Enter turns it back into a relative yaw.
            qel::Matrix4BuildRotationZYX(turn, qel::Vector3(0.0f, 0.0f, instance->rotation.z + angle));
            qel::Vector3 direction;
            qel::Matrix4TransformVectorCopy(direction, turn, qel::kWorldForward);
            EnemyAnimTurnSwitchData payload;
            payload.Init(nullptr, nullptr, direction, 0, 1u, 0, nullptr);
            payload.animatedSet = &d->turnAnims;
            ENEMY_RequestAnimTurnByName(instance, "AttackTurn", payload, EnemyStateMachine::kReplace);
            // No shot may follow in this update, since the enemy is about to turn. The shots still
            // left wait in the shared data.
            return;
        }
        // No lead to turn by (no moving target instance): an animated turn
        // by 0 would be asked for again at every update.
        turnByRotation = true;
    }
    if (turnByRotation) ENEMY_TurnTowardPoint(instance, info.aimPoint, d->turnRate, 0.0f);
    // 6
    if (data->shotsLeft <= 0 && Reached(data->windowBEnd)) {
        // Needs both an empty burst and an elapsed window. Each shot restarts that window, so
        // recovery begins no sooner than burstWindow units after the last shot.
        ENEMY_RequestState(instance, &EnemyState_FinishAttack::s_state, EnemyStateMachine::kReplace);
        block->burstWord = 0;
        if (block->reactionWord == 0) block->reactionWord = kFireReaction;
        return;
    }
    // 7
    if (info.holdFire != 0) {
        // Tested after the end of the burst: a completed burst still gets its recovery and
        // follow-up, while one held back earlier ends here without them.
        ENEMY_EndAttack(instance, *data);
        return;
    }
    // 8
    if (data->shotsLeft <= 0 || !Reached(data->windowCEnd)) return;
    // 9
    if (d->shotAnim.IsSet()) ENEMY_PlayAnimation(instance, d->shotAnim);
    // A fixed point as target gives no instance, and the shot then goes out without this event.
    // The event is a local passed by address, so receivers must not keep the pointer after the
    // call.
    if (Instance* target = block->targeting.GetTargetInstance()) {
        InstanceEventData event;
        event.source = instance;
        event.second = target;
        event.pointA = info.targetPosition;
        event.pointB = info.trackPointA;
        event.type = kShotEventValue;
        ENEMY_BroadcastSenseEvent(kSenseEventShot, instance, reinterpret_cast<uintptr_t>(&event));
    }
    data->windowCStart = g_enemyTime;
    // At most one shot leaves per update. With a firstShotDelay of 5, a shotInterval of 10, 3
    // shots and a burstWindow of 20, shots fall at 5, 15 and 25 units at the earliest, and
    // FinishAttack can follow from 45.
    data->windowCEnd = After(d->shotInterval);
    --data->shotsLeft;
    data->windowBStart = g_enemyTime;
    data->windowBEnd = After(d->burstWindow);
}

bool EnemyState_Fire::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    switch (message.id) {
    case kEnemyMessageAttackContact:
    case kEnemyMessageAttackVolumesOn:
    // Handled before the attack data is fetched; the shared helper does its own work with the
    // layer.
    case kEnemyMessageAttackVolumesOff: return ENEMY_HandleAttackMessage(instance, layer, message, false);
    default: break;
    }
    EnemyAttackData* data = AttackData(instance, layer);
    if (data == nullptr) return false;
    switch (message.id) {
    case kMessageFinish:
        // Without data the message is left to others.
        if (message.data == 0 || NamesSelf(instance, message)) return false;
        // The next Update sees this in its first check and ends the attack, whatever is left of
        // the burst.
        data->progress = EnemyAttackData::kFinished;
        return true;
    case kMessageAlternateCooldowns:
        // The message carries the address of a 32-bit value. Zero leaves the flag as it is and
        // does not clear it; that happens in Attack's Enter when a new attack starts.
        if (message.data != 0 && *reinterpret_cast<const uint32_t*>(message.data) != 0)
            data->flags |= EnemyAttackData::kFlagAlternateCooldowns;
        return false;
    case kMessageEndFire:
        // A definition without an end animation ignores this message and lets the burst run out by
        // its own windows.
        if (data->definition != nullptr && data->definition->endFireAnim.IsSet())
            ENEMY_RequestState(instance, &EnemyState_FinishAttack::s_state, EnemyStateMachine::kReplace);
        return false;
    default: return false;
    }
}

void EnemyState_Fire::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                           const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    if (const EnemyAttackData* data = AttackData(instance, layer)) {
        // Unlike Attack and AttackTurn, Fire writes the cooldowns even when the chain goes on into
        // AttackTurn or FinishAttack. FinishAttack relies on this and writes none itself.
        if (!ENEMY_IsHitOfType1(next, switchInfo)) ENEMY_ApplyAttackDataCooldowns(instance, *data);
        if (HasAimLine(data->definition)) TellWeapon(*block, kMessageAimLineOff);
        // The volumes can have been switched on by a message during the burst; an interruption
        // must not leave them on.
        ENEMY_SetAttackVolumes(instance, data->definition, false);
    }
    ClearAttackMarks(*block);
}

// ---- FinishAttack ----

void EnemyState_FinishAttack::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                    const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const EnemyAttackDef* d = data->definition;
    // Tried before any animation is chosen, because a chained follow-up with a finishDuration of 0
    // needs no recovery: with it the animation is skipped, while a positive duration still plays
    // it.
    const bool chained = ENEMY_ChainFollowUpAttack(instance, *data);
    const int32_t duration = d != nullptr ? d->finishDuration : 0;
    if (d != nullptr && (!chained || duration > 0)) {
        if (d->finishAnim.IsSet()) ENEMY_PlayAnimation(instance, d->finishAnim);
        else if (d->aimAnim.IsSet()) ENEMY_PlayAnimation(instance, d->aimAnim);
    }
    data->windowAStart = g_enemyTime;
    data->windowAEnd = After(duration);
    ENEMY_LookAtAttackTarget(instance, *data);
    MarkJumping(*block, d);
}

void EnemyState_FinishAttack::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    block->attackPending = 0;
    if (!Reached(data->windowAEnd)) return;
    // A second try for a follow-up that could not be chained on entry. If this one fails too, the
    // attack is over and the layer finishes.
    if (!ENEMY_ChainFollowUpAttack(instance, *data)) ENEMY_FinishStateLayer(instance, layer);
}

bool EnemyState_FinishAttack::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    // The data is tested before it is read as a contact report. A target that pushes back cuts the
    // recovery short, and the message still goes on to others.
    if (message.id == kMessageContactReport && message.data != 0 &&
        ENEMY_TargetPushesBack(instance, *reinterpret_cast<const EnemyContactReport*>(message.data)))
        ENEMY_FinishStateLayer(instance, layer);
    return false;
}

void EnemyState_FinishAttack::Exit(Instance* instance, int32_t, const EnemyState*,
                                   const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    ClearAttackMarks(*block);
    block->attackPending = 0;
}

// ---- Reload ----

namespace {

// The common end of both reload paths. Finishing the layer comes last, after the flag is cleared
// and the weapon has been told.
void CompleteReload(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    block->flags.Clear(kEnemyFlagRangedReady);
    TellWeapon(*block, kMessageReloaded);
    ENEMY_FinishStateLayer(instance, layer);
}

}  // namespace

// A reload without an animation has no message to wait for, so it completes within Enter.
void EnemyState_Reload::Enter(Instance* instance, int32_t layer, const EnemyState*,
                              const EnemyStateSwitchRequest* switchInfo) const {
    const auto* payload = PayloadOf<EnemyReloadSwitchData>(switchInfo);
    if (payload != nullptr && payload->anim != nullptr && payload->anim->IsSet()) {
        ENEMY_PlayAnimation(instance, *payload->anim);
        return;
    }
    CompleteReload(instance, layer);
}

// Completion is tied to the end of the animation: a reload interrupted before either message
// leaves the ready flag untouched and posts nothing to the weapon.
bool EnemyState_Reload::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (message.id != kMessageAnimEnded && message.id != kMessageAnimQueueEmpty) return false;
    CompleteReload(instance, layer);
    return true;
}
