// The states of a search and a dodge: SearchIdle and Sidestep.
#include <cmath>
#include <cstring>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_handlers.h"
#include "ai/enemy_state_tests.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_registry.h"
#include "ai/state/enemy_state_search_idle.h"
#include "ai/state/enemy_state_sidestep.h"
#include "core/math/random.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"

namespace {

// Pi / 180. Search turn angles are drawn in whole degrees, while headings are in radians: 90
// degrees becomes about 1.5708.
constexpr float kDegreesToRadians = 0.017453292519943295f;
// Sidestep's turn rates (degrees per unit): at once when it starts, then
// steadily while it steps.
constexpr float kSidestepStartTurnRate = 360.0f;
constexpr float kSidestepTurnRate = 3.0f;
// The grounding flag of an enemy that lost its ground.
constexpr uint32_t kGroundingNoGround = 0x10;
// Message 232 asks whether the enemy is dodging; 233 answers it.
constexpr int32_t kMessageAskDodging = 232;
constexpr int32_t kMessageDodging = 233;

// Gives the data of the layer's top state, but only if its tag names the type T. When another kind
// of state is on top, or the enemy has no data block, the result is null, so callers can't read
// one state's data as another's.
template <class T>
T* DataOf(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return nullptr;
    EnemyStateDataRecord& record = block->stateMachine.TopRecord(layer);
    return record.tag != nullptr && std::strcmp(record.tag, T::kTypeName) == 0 ? static_cast<T*>(record.Data())
                                                                               : nullptr;
}

// Accepts a payload by size alone: a missing or shorter one gives null, a longer one is read as
// its leading T. The caller must ask for the type its own state takes.
template <class T>
const T* PayloadOf(const EnemyStateSwitchRequest* switchInfo) {
    return switchInfo != nullptr && switchInfo->data != nullptr && switchInfo->size >= sizeof(T)
               ? static_cast<const T*>(switchInfo->data)
               : nullptr;
}

// The direction the enemy faces, turned by extraYaw radians about the vertical axis. It comes from
// the current rotation, so the result changes as the enemy turns.
qel::Vector3 ForwardOf(const Instance* instance, float extraYaw = 0.0f) {
    qel::Vector3 forward;
    qel::Vector3FromHeading(forward, instance->rotation.z + extraYaw);
    forward.w = 0.0f;
    return forward;
}

// Tests each axis against about 0.000061 rather than the length, and ignores w. It guards the
// places where a direction is needed and two positions may coincide.
bool IsZero(const qel::Vector3& v) {
    constexpr float kEpsilon = 6.103515625e-05f;   // 2^-14
    return std::fabs(v.x) < kEpsilon && std::fabs(v.y) < kEpsilon && std::fabs(v.z) < kEpsilon;
}

uint32_t NextRandom() { return qel::GlobalRandomGenerator().Next(); }

// A null record gives a null definition, which Update turns into a turn rate of 0.
const EnemyMoveDef* SearchMoveDef(const EnemySearchIdleRecord* record) {
    return record != nullptr ? EnemyMoveDef::From(record->moveDef.Get()) : nullptr;
}

// Sets the next turn a random interval from now. Without a record the interval is 0, but Update
// also requires a record before it turns, so no turn follows from that.
void ScheduleNextTurn(EnemySearchIdleData& data) {
    const EnemySearchIdleRecord* record = data.record;
    const int32_t interval = record != nullptr
                                 ? EnemyState_SearchIdle::DrawInRange(record->turnIntervalMin, record->turnIntervalMax,
                                                                      NextRandom())
                                 : 0;
    data.nextTurn = EnemyGameTime();
    data.nextTurn.Add(static_cast<float>(interval));
}

// Only reports the end; it doesn't stop the layer as ENEMY_EndSidestep does.
void ReportEnd(Instance* instance) {
    if (EnemyDataBlock* block = ENEMY_GetData(instance)) block->behaviorContext.NotifyStateEnded(instance, true);
}

// Sidestep's facing target, from the stored payload.
qel::Vector3 SidestepFacing(const Instance* instance, const EnemySidestepSwitchData& request) {
    // Kind 0 returns the stored direction unchecked, so it may be zero and callers test for that.
    // Kind 1 looks at the target's present position, which makes the facing follow a moving
    // target. A target that is gone or at the same spot, and other kinds, fall back to the current
    // heading.
    if (request.facingKind == 0) return request.facingDirection;
    if (request.facingKind == 1) {
        if (const Instance* target = request.facingTarget.Get()) {
            qel::Vector3 to = target->position - instance->position;
            to.w = 0.0f;
            if (!IsZero(to)) return to;
        }
    }
    return ForwardOf(instance);
}

// Picks the step animation for the requested side: step3 for the first side, step7 for the other.
// The set is chosen anew on each call. Null means there is nothing to play, and Update then also
// skips its distance check.
const AnimRef* SidestepAnim(const Instance* instance, const EnemySidestepSwitchData& request) {
    const auto* sidestep = static_cast<const EnemySidestepComponent*>(request.moveDef);
    if (sidestep == nullptr || sidestep->moveDef.IsNull()) return nullptr;
    const auto* set = static_cast<const MoveAnimSet*>(ENEMY_ChooseMoveAnimSet(instance, sidestep->moveDef.Get()));
    if (set == nullptr) return nullptr;
    const AnimRef* anim = request.firstSide != 0 ? &set->step3 : &set->step7;
    return anim->IsSet() ? anim : nullptr;
}

}  // namespace

// ---- SearchIdle ----

int32_t EnemyState_SearchIdle::DrawInRange(int32_t min, int32_t max, uint32_t r) {
    // Bounds from object data: only a positive range is drawn from.
    if (!(min < max)) return max;
    // Subtracting the remainder makes max reachable and min not. With min 2, max 5 and r 7, 7 % 3
    // is 1 and the result is 4; the possible results are 3, 4 and 5.
    return max - static_cast<int32_t>(r % static_cast<uint32_t>(max - min));
}

void EnemyState_SearchIdle::ConstructData(EnemyStateDataRecord& record) const {
    // The base call comes first so that its own setup can't overwrite the times set below.
    EnemyState::ConstructData(record);
    auto* data = static_cast<EnemySearchIdleData*>(record.Data());
    data->searchStart = data->searchEnd = data->turnStart = data->nextTurn = GameTime{};
}

void EnemyState_SearchIdle::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                  const EnemyStateSwitchRequest* switchInfo) const {
    auto* data = DataOf<EnemySearchIdleData>(instance, layer);
    if (data == nullptr) return;
    const auto* payload = PayloadOf<EnemySearchIdleSwitchData>(switchInfo);
    const AnimRef* anim = nullptr;
    // Only a payload starts a new search. Without one the record, end time and facing stay as they
    // were and anim stays null, so a search resumed after a turn keeps its original end and starts
    // no animation here.
    if (payload != nullptr) {
        data->record = payload->record;
        // Stays -1 when there is no record, which makes the search untimed.
        int32_t duration = -1;
        anim = data->record != nullptr ? ENEMY_ChooseWeightedAnim(nullptr, &duration, instance, data->record->animList.Get())
                                       : nullptr;
        if (duration > 0) {
            data->timed = 1;
            data->searchStart = EnemyGameTime();
            data->searchEnd = EnemyGameTime();
            data->searchEnd.Add(static_cast<float>(duration));
        } else {
            data->timed = 0;
        }
        qel::Vector3 to = payload->point - instance->position;
        to.w = 0.0f;
        // A point at the enemy's own position gives no direction, so the current heading is used
        // instead.
        data->facing = payload->facePoint != 0 && !IsZero(to) ? to : ForwardOf(instance);
    }
    data->turnStart = EnemyGameTime();
    ScheduleNextTurn(*data);
    if (anim != nullptr && anim->IsSet()) ENEMY_PlayAnimation(instance, *anim, 0, true, nullptr, -1.0f, 1.0f, false);
}

void EnemyState_SearchIdle::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = DataOf<EnemySearchIdleData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    const GameTime now = EnemyGameTime();
    if (now.Less(data->searchEnd)) {
        const EnemyMoveDef* def = SearchMoveDef(data->record);
        // A turn is due from the exact moment of nextTurn onwards, not only after it.
        if (!now.Less(data->nextTurn) && data->record != nullptr) {
            const EnemySearchIdleRecord& record = *data->record;
            // With bounds 30 and 90 and a random number of 70, the angle is 90 - 70 % 60 = 80
            // degrees, about 1.396 radians. The second draw then picks the side: an even number
            // makes it negative.
            float angle = static_cast<float>(DrawInRange(record.turnAngleMin, record.turnAngleMax, NextRandom())) *
                          kDegreesToRadians;
            if (NextRandom() % 2 == 0) angle = -angle;
            // The angle counts from the present heading, not from the previous facing, so an
            // unfinished turn isn't added on.
            data->facing = ForwardOf(instance, angle);
            const auto* set = static_cast<const MoveAnimSet*>(ENEMY_ChooseMoveAnimSet(instance, def));
            if (set != nullptr && TurnAnimSet::IsUsable(&set->turns)) {
                EnemyAnimTurnSwitchData turn;
                turn.Init(nullptr, &set->turns, data->facing, 0, 0, 0, nullptr);
                const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(turn);
                block->stateMachine.RequestStateByName(instance, block->behaviorContext, "SearchIdleTurn", &request,
                                                       EnemyStateMachine::kReplace);
                // Leaves at once because the request may have replaced the record that data points
                // into. No new interval is set here; Enter does that when SearchIdle is entered
                // again.
                return;
            }
            data->turnStart = now;
            ScheduleNextTurn(*data);
        }
        // Runs on each update within the search time, so the enemy keeps turning towards the last
        // chosen facing between draws.
        ENEMY_TurnTowards(instance, data->facing, def != nullptr ? def->turnRate : 0.0f, 0.0f);
        return;
    }
    // An untimed search ends through HandleMessage instead.
    if (data->timed != 0) ReportEnd(instance);
}

bool EnemyState_SearchIdle::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    if (message.id != 21 && message.id != 24 && message.id != 141) return false;
    auto* data = DataOf<EnemySearchIdleData>(instance, layer);
    // The message still counts as handled when the data is missing.
    if (data == nullptr) return true;
    // In a timed search an ended animation is followed by another from the list, and the end is
    // left to Update. If the choice yields none, the enemy just goes on searching. An untimed
    // search, or one without a list, ends here.
    if (data->timed != 0 && data->record != nullptr && !data->record->animList.IsNull()) {
        if (const AnimRef* anim = ENEMY_ChooseWeightedAnim(nullptr, nullptr, instance, data->record->animList.Get()))
            if (anim->IsSet()) ENEMY_PlayAnimation(instance, *anim, 0, true, nullptr, -1.0f, 1.0f, false);
        return true;
    }
    ReportEnd(instance);
    return true;
}

// ---- Sidestep ----

bool ENEMY_HasMeleeAttacks(const Instance* instance) {
    const EnemyComponentSet* set = ENEMY_GetCurrentComponentSet(instance);
    for (const uint32_t slot : {kEnemySlotMeleeAttacks, kEnemySlotSecondMeleeAttacks}) {
        const auto* list = ENEMY_FindComponentAs<EnemyAttackList>(set, slot);
        // A slot with no list or no entry array is passed over, so the second slot is still tried.
        if (list == nullptr || list->entries.Get() == nullptr) continue;
        // Entries may be null, so the count alone proves nothing: three null entries still mean no
        // melee attacks.
        for (uint32_t i = 0; i < list->count; ++i)
            if (list->entries.Get()[i].Get() != nullptr) return true;
    }
    return false;
}

void EnemyState_Sidestep::ConstructData(EnemyStateDataRecord& record) const {
    EnemyState::ConstructData(record);
    static_cast<EnemySidestepData*>(record.Data())->request = EnemySidestepSwitchData{};
}

void EnemyState_Sidestep::ConstructSwitchData(EnemyStateSwitchBuffer& buffer,
                                              const EnemyStateSwitchRequest& request) const {
    EnemyState::ConstructSwitchData(buffer, request);
    // A requester's shorter record leaves the reset values, not zeroes.
    if (request.data == nullptr || request.size < sizeof(EnemySidestepSwitchData))
        *static_cast<EnemySidestepSwitchData*>(buffer.Data()) = EnemySidestepSwitchData{};
}

void ENEMY_EndSidestep(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // Looked up before the layer is stopped, while Sidestep's record can still be the top one. The
    // stop and the report below happen even if this is null.
    auto* data = DataOf<EnemySidestepData>(instance, layer);
    ENEMY_MarkStateLayerDone(instance, layer);
    block->stateMachine.RequestStop(instance, block->behaviorContext, layer);
    block->behaviorContext.NotifyStateEnded(instance, true);
    if (data == nullptr) return;
    // Lifts the protection that RequestPriority gives the step, so later requests are judged by
    // their own priority.
    data->request.protectedStep = 0;
    // A step that leads into a counterattack passes its attack word to the combat data. Enter has
    // already cleared counterAfter for enemies without melee attacks.
    if (data->request.counterAfter != 0) {
        block->combat.attackWord = data->request.attackWord;
        block->combat.attackState = 0;
    }
}

void EnemyState_Sidestep::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                const EnemyStateSwitchRequest* switchInfo) const {
    auto* data = DataOf<EnemySidestepData>(instance, layer);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (data == nullptr || block == nullptr) return;
    // Without a usable payload the request already stored in the data stays in force.
    if (const auto* payload = PayloadOf<EnemySidestepSwitchData>(switchInfo)) data->request = *payload;
    // Update measures the distance stepped from here.
    data->startPosition = instance->position;
    // Reduces the flag to 0 or 1 and drops the counterattack when neither melee slot holds an
    // attack.
    data->request.counterAfter = data->request.counterAfter != 0 && ENEMY_HasMeleeAttacks(instance) ? 1 : 0;
    if (const AnimRef* anim = SidestepAnim(instance, data->request)) {
        ENEMY_PlayAnimation(instance, *anim, 0, true, nullptr, -1.0f, 1.0f, false);
        if (data->request.alignment.mode != 0) block->animDriver.SetSlotAlignment(0, data->request.alignment);
    }
    const qel::Vector3 facing = SidestepFacing(instance, data->request);
    // A zero facing causes no turn here, whereas Update replaces it with the current heading.
    if (!IsZero(facing)) ENEMY_TurnTowards(instance, facing, kSidestepStartTurnRate, 0.0f);
}

void EnemyState_Sidestep::Update(Instance* instance, int32_t layer) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = DataOf<EnemySidestepData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // Checked first, so a step that loses its ground ends whatever its animation or distance.
    if ((block->grounding.flags & kGroundingNoGround) != 0) {
        ENEMY_EndSidestep(instance, layer);
        return;
    }
    const AnimRef* anim = SidestepAnim(instance, data->request);
    const auto* sidestep = static_cast<const EnemySidestepComponent*>(data->request.moveDef);
    // The distance limit applies only to animations of kind 2 or looping ones. Others run until a
    // message ends the step.
    if (anim != nullptr && sidestep != nullptr && (anim->kind == 2 || ENEMY_IsAnimLooping(instance, *anim))) {
        qel::Vector3 moved = instance->position - data->startPosition;
        // Height is left out, so a climb or drop doesn't use up the distance.
        moved.z = moved.w = 0.0f;
        const float limit = static_cast<float>(sidestep->distance);
        // Compares squares to avoid a root. With a distance of 100, a move of (60, 80) gives 10000
        // and goes on, while (61, 80) gives 10121 and ends the step.
        if (qel::Vector3LengthSquared(moved) > limit * limit) {
            ENEMY_EndSidestep(instance, layer);
            return;
        }
    }
    qel::Vector3 facing = SidestepFacing(instance, data->request);
    if (IsZero(facing)) facing = ForwardOf(instance);
    ENEMY_TurnTowards(instance, facing, kSidestepTurnRate, 0.0f);
}

bool EnemyState_Sidestep::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    switch (message.id) {
    case 21:
    case 141:
    case 283:
        ENEMY_EndSidestep(instance, layer);
        return true;
    case kMessageAskDodging: {
        // The message's data is the asking instance. If it is null no answer is sent, but the
        // message still counts as handled.
        auto* asking = reinterpret_cast<Instance*>(message.data);
        struct {
            Instance* enemy;
            uintptr_t dodging;
        } answer{instance, 1};
        if (asking != nullptr) INSTANCE_PostMessage(asking, kMessageDodging, reinterpret_cast<uintptr_t>(&answer));
        return true;
    }
    case kEnemyMessageContact:
    case kEnemyMessageWorldContact: {
        const auto* contact = reinterpret_cast<const qel::Vector3*>(message.data);
        const auto* data = DataOf<EnemySidestepData>(instance, layer);
        if (contact == nullptr || data == nullptr) return true;
        // The side axis (local +x) points to the first side.
        qel::Vector3 side = ForwardOf(instance, 1.5707963267948966f);
        if (data->request.firstSide == 0) side = qel::Vector3(-side.x, -side.y, -side.z, 0.0f);
        // Measures how far the contact vector points along the step. With side (0, 1, 0), a
        // contact of (0, -1, 0) gives -1 and ends the step, while (0, 1, 0) gives 1 and lets it go
        // on.
        const float along = contact->x * side.x + contact->y * side.y + contact->z * side.z;
        if (along < 0.0f) ENEMY_EndSidestep(instance, layer);
        return true;
    }
    default: return false;
    }
}

int32_t EnemyState_Sidestep::RequestPriority(Instance* instance, int32_t layer, const EnemyState* requested,
                                             const EnemyStateSwitchRequest* request) const {
    const int32_t own = EnemyState::GetPriority(requested);
    const auto* data = DataOf<EnemySidestepData>(instance, layer);
    // An unprotected step, or a dying enemy, puts nothing in the way: the request keeps its own
    // priority.
    if (data == nullptr || data->request.protectedStep == 0 || ENEMY_IsDying(instance)) return own;
    // Tested before the lock, so a state of this name keeps its own priority even while the lock
    // lasts.
    if (requested != nullptr && requested->name != nullptr && std::strcmp(requested->name, "Vaulted") == 0) return own;
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // Until the lock time has passed, -1 replaces the priority of other requests, including one
    // for a new sidestep.
    if (block != nullptr && block->combat.sidestepLockTime.IsAfterNow()) return -1;
    // Once the lock is over, a new sidestep must itself be protected to interrupt a protected one;
    // a missing or short payload counts as unprotected. Comparing addresses is enough because the
    // state has a single type object.
    if (requested == &EnemyState_Sidestep::s_state) {
        const auto* payload = PayloadOf<EnemySidestepSwitchData>(request);
        if (payload == nullptr || payload->protectedStep == 0) return -1;
    }
    return own;
}
