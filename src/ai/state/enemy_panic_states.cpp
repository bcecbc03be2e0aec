// The panic states: PanicIdle, PanicBackup, PanicDive and
// PanicRemoveAttachedGrenade.
#include <cmath>
#include <cstring>

#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_object_data.h"
#include "ai/enemy_reactions.h"
#include "ai/state/enemy_ballistic.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_panic_backup.h"
#include "ai/state/enemy_state_panic_dive.h"
#include "ai/state/enemy_state_panic_idle.h"
#include "ai/state/enemy_state_panic_remove_attached_grenade.h"
#include "core/math/random.h"
#include "core/math/scalar.h"
#include "instance/record/instance.h"

namespace {

uint32_t NextRandom() { return qel::GlobalRandomGenerator().Next(); }

// A draw of `random % range` from a range field: 0 or less counts as 1.
int32_t Draw(int32_t range) {
    const uint32_t r = range > 0 ? static_cast<uint32_t>(range) : 1u;
    return static_cast<int32_t>(NextRandom() % r);
}

// A stamp that many units from now. The count is not clamped here, so callers pass a draw plus the
// record's minimum.
GameTime Later(int32_t units) {
    GameTime t = EnemyGameTime();
    t.Add(static_cast<float>(units));
    return t;
}

// The layer's top record may hold another state's data, so its tag is compared before the cast.
// Null means there is no panic data to work on, and the state methods below then return early or
// fall back to a default.
EnemyPanicData* PanicData(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return nullptr;
    EnemyStateDataRecord& record = block->stateMachine.TopRecord(layer);
    return record.tag != nullptr && std::strcmp(record.tag, EnemyPanicData::kTypeName) == 0
               ? static_cast<EnemyPanicData*>(record.Data())
               : nullptr;
}

// Null for a request without data or with fewer bytes than the struct. The enter methods then keep
// the record and stamps the layer's data already holds.
const EnemyPanicSwitchData* PanicPayload(const EnemyStateSwitchRequest* switchInfo) {
    return switchInfo != nullptr && switchInfo->data != nullptr && switchInfo->size >= sizeof(EnemyPanicSwitchData)
               ? static_cast<const EnemyPanicSwitchData*>(switchInfo->data)
               : nullptr;
}

// The panic's record, flee yaw, span and animation delay from a payload.
void StartPanic(EnemyPanicData& data, const EnemyPanicSwitchData& payload) {
    data.record = payload.record;
    data.fleeYaw = payload.fleeYaw;
    const EnemyThreatReactionComponent* record = data.record;
    const GameTime now = EnemyGameTime();
    data.panicStart = now;
    // A duration range of 40 with a minimum of 60 gives a span of 60 to 99 units, since the draw
    // leaves out the range itself. Without a record the end is now, so the next update finds the
    // panic over.
    data.panicEnd = record != nullptr ? Later(Draw(record->panicDurationRange) + record->panicDurationMin) : now;
    // Gives 0 to 5 units; with 0 the animation can start at the first check of animDelayEnd.
    const int32_t delay = Draw(6);
    data.animDelayStart = now;
    data.animDelayEnd = Later(delay);
}

// Counts the interval from this call, not from the time the last turn was due. Without a record
// the next turn is due at once.
void ScheduleTurn(EnemyPanicData& data) {
    data.turnStart = EnemyGameTime();
    const EnemyThreatReactionComponent* record = data.record;
    data.nextTurn = record != nullptr ? Later(Draw(record->turnIntervalRange) + record->turnIntervalMin)
                                      : EnemyGameTime();
}

// An unset reference is skipped, which leaves the animation already running in place.
void Play(Instance* instance, const AnimRef& anim) {
    if (anim.IsSet()) ENEMY_PlayAnimation(instance, anim, 0, true, nullptr, -1.0f, 1.0f, false);
}

// A stamp equal to now counts as reached, so a span of 0 units is over as soon as it is tested.
bool Reached(const GameTime& t) { return !EnemyGameTime().Less(t); }

// The dive bucket's animation, get-up bit and attack (buckets 1 and 5 have
// none).
AnimRef DiveAnim(const EnemyThreatReactionComponent& record, int32_t bucket) {
    // Eight dive buckets fold into four choices: 1 and 5 have their own, 2 to 4 share one and 6 to
    // 8 another. Bucket 7 and bucket 8 thus play the same dive, and a bucket outside 1 to 8 yields
    // kAnimRefNone.
    const EnemyDiveChoice* choice = nullptr;
    if (bucket == 1) choice = &record.dives[kEnemyDiveBucket1];
    else if (bucket >= 2 && bucket <= 4) choice = &record.dives[kEnemyDiveBucket3];
    else if (bucket == 5) choice = &record.dives[kEnemyDiveBucket5];
    else if (bucket >= 6 && bucket <= 8) choice = &record.dives[kEnemyDiveBucket7];
    if (choice == nullptr) return AnimRef{0, kAnimRefNone};
    return AnimRef{static_cast<uint16_t>(choice->kind), static_cast<uint16_t>(choice->entry)};
}

// Follows the same grouping as the dive animations. An unknown bucket gives 0, which masks every
// flag away and so reads as a dive without a get-up.
uint32_t GetupBit(int32_t bucket) {
    if (bucket == 1) return kEnemyPanicGetupBucket1;
    if (bucket == 5) return kEnemyPanicGetupBucket5;
    if (bucket >= 2 && bucket <= 4) return kEnemyPanicGetupBuckets2To4;
    if (bucket >= 6 && bucket <= 8) return kEnemyPanicGetupBuckets6To8;
    return 0;
}

const EnemyAttackDef* DiveAttack(const EnemyThreatReactionComponent& record, int32_t bucket) {
    if (bucket >= 2 && bucket <= 4) return record.diveAttacks[0].Get();
    if (bucket >= 6 && bucket <= 8) return record.diveAttacks[1].Get();
    return nullptr;
}

bool Named(const EnemyState* state, const char* name) {
    return state != nullptr && state->name != nullptr && std::strcmp(state->name, name) == 0;
}

}  // namespace

// ---- PanicIdle ----

void EnemyState_PanicIdle::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                 const EnemyStateSwitchRequest* switchInfo) const {
    EnemyPanicData* data = PanicData(instance, layer);
    if (data == nullptr) return;
    // Back from a panic turn there is no payload: the panic keeps its span
    // and the animation starts at once.
    if (const EnemyPanicSwitchData* payload = PanicPayload(switchInfo)) {
        StartPanic(*data, *payload);
    } else {
        data->animDelayStart = data->animDelayEnd = EnemyGameTime();
    }
    // Runs on both paths, so an enemy coming back from a panic turn waits a fresh interval instead
    // of finding the old turn time still due.
    ScheduleTurn(*data);
    // Later random steps add to this yaw, so they start from the way the enemy really faces on
    // entry.
    data->yaw = instance->rotation.z;
    data->animStarted = 0;
}

// animStarted works as a latch: it is set before the record is looked at, so the start is tried
// once per entry even when there is no record to take an animation from.
void EnemyState_PanicIdle::PreUpdate(Instance* instance, int32_t layer) const {
    EnemyPanicData* data = PanicData(instance, layer);
    if (data == nullptr || data->animStarted != 0 || !Reached(data->animDelayEnd)) return;
    data->animStarted = 1;
    if (data->record != nullptr) Play(instance, data->record->panicIdleAnim);
}

void EnemyState_PanicIdle::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyPanicData* data = PanicData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // Tested before the turn, so a panic whose span has run out does not begin another turn.
    if (Reached(data->panicEnd)) {
        ENEMY_MarkStateLayerDone(instance, layer);
        return;
    }
    if (!Reached(data->nextTurn)) return;
    const EnemyThreatReactionComponent* record = data->record;
    const int32_t range = record != nullptr && record->turnYawRange > 0 ? record->turnYawRange : 1;
    // A turnYawRange of 30 draws 0 to 59 and subtracts 30, giving steps of -30 to 29. A range of 0
    // or less counts as 1 and gives -1 or 0; this also keeps the modulo from dividing by zero.
    const int32_t step = static_cast<int32_t>(NextRandom() % static_cast<uint32_t>(2 * range)) - range;
    data->yaw = qel::AngleWrapTwoPi(data->yaw + static_cast<float>(step));
    if (record != nullptr && TurnAnimSet::IsUsable(&record->panicTurns)) {
        // The turn faces the new yaw.
        qel::Vector3 facing;
        qel::Vector3FromHeading(facing, data->yaw);
        facing.w = 0.0f;
        EnemyAnimTurnSwitchData turn;
        turn.Init(&record->panicTurns, nullptr, facing, 0, 0, 0, nullptr);
        const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(turn);
        block->stateMachine.RequestStateByName(instance, block->behaviorContext, "PanicTurn", &request,
                                               EnemyStateMachine::kReplace);
        // nextTurn is left due on purpose of the flow: Enter schedules a new one when the panic
        // resumes. If the request is not granted, the next update draws another step and asks
        // again.
        return;
    }
    // Reached when no turn animation set is usable. Without a new time here, each later update
    // would draw another yaw.
    ScheduleTurn(*data);
}

// ---- PanicBackup ----

void EnemyState_PanicBackup::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                   const EnemyStateSwitchRequest* switchInfo) const {
    EnemyPanicData* data = PanicData(instance, layer);
    if (data == nullptr) return;
    if (const EnemyPanicSwitchData* payload = PanicPayload(switchInfo)) StartPanic(*data, *payload);
    data->animStarted = 0;
    data->yaw = instance->rotation.z;
}

// The start is tested before the end, so when both stamps have passed in one update the animation
// is still requested and the layer is then marked done.
void EnemyState_PanicBackup::Update(Instance* instance, int32_t layer) const {
    EnemyPanicData* data = PanicData(instance, layer);
    if (data == nullptr) return;
    if (data->animStarted == 0 && Reached(data->animDelayEnd)) {
        data->animStarted = 1;
        if (data->record != nullptr) Play(instance, data->record->backupAnim);
    }
    if (Reached(data->panicEnd)) ENEMY_MarkStateLayerDone(instance, layer);
}

// Swaps the animation and nothing else: the state stays PanicBackup, and its span still ends at
// panicEnd.
bool EnemyState_PanicBackup::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    // Blocked or touched: it cowers instead of backing on.
    if (message.id != 283 && message.id != 286 && message.id != 287) return false;
    const EnemyPanicData* data = PanicData(instance, layer);
    if (data != nullptr && data->record != nullptr) Play(instance, data->record->panicIdleAnim);
    return true;
}

// ---- PanicDive ----

void EnemyState_PanicDive::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                 const EnemyStateSwitchRequest* switchInfo) const {
    // The dive does not call StartPanic because it has no timed span: it takes the record and the
    // bucket, and its end comes from messages in HandleMessage.
    EnemyPanicData* data = PanicData(instance, layer);
    if (data == nullptr) return;
    if (const EnemyPanicSwitchData* payload = PanicPayload(switchInfo)) {
        data->record = payload->record;
        data->bucket = payload->bucket;
    }
    // RequestPriority reads this, so a value left from an earlier dive would shut out airborne
    // states during the new one.
    data->knockDownRequested = 0;
    if (data->record != nullptr && data->bucket >= 1 && data->bucket <= 8) {
        Play(instance, DiveAnim(*data->record, data->bucket));
        // From here until the landing, RequestPriority holds off most requests. A missing record
        // or a bucket outside 1 to 8 skips both the animation and this mark.
        data->animStarted = 1;
    }
}

bool EnemyState_PanicDive::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyPanicData* data = PanicData(instance, layer);
    if (block == nullptr || data == nullptr) return false;
    const uint32_t flags = data->record != nullptr ? data->record->panicFlags : 0u;
    const bool getsUp = (flags & GetupBit(data->bucket)) != 0;
    switch (message.id) {
    case 21:
    case 141: {
        // Must come before the requests below. Once it is 0, RequestPriority answers with the
        // requested state's own priority, so the Getup or Attack is not measured against the
        // dive's short list.
        data->animStarted = 0;
        if (getsUp) {
            EnemyGetupSwitchData getup;
            getup.variant = 0;
            getup.fromLanding = 1;
            ENEMY_RequestGetup(instance, layer, "Getup", getup, EnemyStateMachine::kReplace);
            return true;
        }
        // Marked done before the attack is considered, so the dive ends even without an attack or
        // a valid target. Bucket 3 takes diveAttacks[0], bucket 7 takes diveAttacks[1], and
        // buckets 1 and 5 simply end.
        ENEMY_MarkStateLayerDone(instance, layer);
        const EnemyAttackDef* attack = data->record != nullptr ? DiveAttack(*data->record, data->bucket) : nullptr;
        if (attack != nullptr && block->targeting.FirstTargetValid()) {
            EnemyAttackSwitchData payload;
            payload.definition = attack;
            const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
            block->stateMachine.RequestStateByName(instance, block->behaviorContext, "Attack", &request,
                                                   EnemyStateMachine::kReplace);
        }
        return true;
    }
    case 283:
        // A dive without a get-up ends here. Otherwise the enemy is knocked down, and the stored
        // result makes RequestPriority refuse airborne states after a successful knock-down.
        // Either way the message is reported as not handled.
        if (!getsUp) ENEMY_MarkStateLayerDone(instance, layer);
        else data->knockDownRequested = ENEMY_KnockDown(instance, 0, -1.0f, 0.0f, nullptr) ? 1 : 0;
        return false;
    default: return false;
    }
}

// Runs whichever state comes next, so the block's panic record does not outlive the dive even when
// a death interrupts it.
void EnemyState_PanicDive::Exit(Instance* instance, int32_t, const EnemyState*, const EnemyStateSwitchRequest*) const {
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) ClearPanicRecord(block->panic);
}

// While the dive plays, a request keeps its own priority if it is one of the five named states, or
// an airborne state with no knock-down recorded; others get -1. Before the animation starts and
// after the landing, the requested state's own priority applies throughout.
int32_t EnemyState_PanicDive::RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                                              const EnemyStateSwitchRequest*) const {
    const int32_t own = requested != nullptr ? requested->priority : 0;
    const EnemyPanicData* data = PanicData(instance, layer);
    if (data == nullptr || data->animStarted == 0) return own;
    for (const char* name : {"Death", "LandDeath", "DeferredInstantDie", "DrownDeath", "Fade"})
        if (Named(requested, name)) return own;
    if (IsAirborneState(requested) && data->knockDownRequested == 0) return own;
    return -1;
}

// ---- PanicRemoveAttachedGrenade ----

void EnemyState_PanicRemoveAttachedGrenade::Enter(Instance* instance, int32_t, const EnemyState*,
                                                  const EnemyStateSwitchRequest*) const {
    // The record comes from the instance's component, not from the switch request, so this state
    // can be entered without a payload.
    if (const auto* record = static_cast<const EnemyThreatReactionComponent*>(GetThreatReactionComponent(instance)))
        Play(instance, record->grenadeRemoveAnim);
}

bool EnemyState_PanicRemoveAttachedGrenade::HandleMessage(Instance* instance, int32_t,
                                                          const EnemyMessage& message) const {
    if (message.id != 21 && message.id != 141) return false;
    // The end is reported to the behavior context instead of marking the layer done as the other
    // panic states do.
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->behaviorContext.NotifyStateEnded(instance, true);
    return true;
}
