// The grab and wrestle states: MeleeWrestle holds the target while both play
// their paired animations; MeleeWrestleBrushedOff plays the enemy being
// shaken off. Both keep the attack's EnemyAttackData and the grab angle the
// swing stored.
#include "ai/state/enemy_melee_grab.h"

#include <cmath>
#include <cstring>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_marker_lists.h"
#include "ai/enemy_requests.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_melee_wrestle.h"
#include "ai/state/enemy_state_melee_wrestle_brushed_off.h"
#include "ai/state/enemy_state_reactions.h"
#include "core/containers/scratch.h"
#include "core/math/matrix.h"
#include "core/math/random.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "physics/physics_proxy.h"

namespace {

constexpr int32_t kMessageAnimEnded = 21;
constexpr int32_t kMessageAnimLooped = 24;
constexpr int32_t kMessageAnimQueueEmpty = 141;
constexpr int32_t kMessageProxyBack = 154;
constexpr int32_t kMessageWrestleOver = 210;
constexpr int32_t kMessageBrushedOff = 235;
constexpr int32_t kMessageLetGo = 242;
constexpr int32_t kQueryInWrestle = 368;
// Goes into the wrestle payload's aimMode.
constexpr int32_t kAimInstance = 2;
// Splits front from rear: a grab angle strictly between minus and plus this value counts as a grab
// from the front.
constexpr float kHalfPi = 1.5707963705062866f;
// The length given to the horizontal fall vector in ENEMY_BackOffFromGrab, whatever the tilt.
constexpr float kBackOffSpeed = 31.605f;
constexpr float kBackOffGravity = 3.0f;

// Takes the top record of the layer and compares its type tag as a string before the cast, so a
// record of another state's type gives null instead of being misread. Callers must test for null.
EnemyAttackData* AttackData(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return nullptr;
    EnemyStateDataRecord& record = block->stateMachine.TopRecord(layer);
    if (record.tag == nullptr || std::strcmp(record.tag, EnemyAttackData::kTypeName) != 0) return nullptr;
    return static_cast<EnemyAttackData*>(record.Data());
}

// An attack counts as a grab through its wrestle animation; a null definition cannot grab.
bool CanGrab(const EnemyAttackDef* d) { return d != nullptr && d->wrestleAnim.IsSet(); }

// The wrestle partner is not stored in the attack data. It is looked up again from the current
// target whenever it is needed, and a shared root then tells whether the enemy hangs under it.
Instance* FirstTargetInstance(const EnemyDataBlock& block) { return block.targeting.current.GetInstance(); }

// Undoes the DisableGeometry of MeleeWrestle's Enter. One wrestle can reach this more than once,
// for example at message 154 and again at Exit.
void RestoreProxy(Instance* instance) {
    if (instance->physicsProxy != nullptr) instance->physicsProxy->EnableCollision();
}

// The progress of one side of the paired alignment, by its weight pair.
float Progress(const EnemyAnimController::PairedAlignment& paired, const float (&weights)[2]) {
    // A scale and an offset on the shared progress: weights {2, -1} turn a progress of 1.0 into
    // 1.0, inside the grab bounds, but 0.9 into 0.8, outside them.
    return weights[0] * paired.progress + weights[1];
}

// Both comparisons fail for a NaN, so a broken progress value refuses the grab.
bool InsideGrabBounds(float p) { return p > kGrabProgressMin && p < kGrabProgressMax; }

// Query 367: whether the partner takes a grab at the marker.
bool PartnerAccepts(Instance* partner, int16_t marker, const EnemyAttackDef* d) {
    // The query record sits on the stack and is valid just for the duration of the call; without a
    // definition the grab parameter is 0.
    EnemyMarkerQuery query{marker, d != nullptr ? d->grabParameter : static_cast<uint8_t>(0)};
    return INSTANCE_QueryWithData(partner, kEnemyQueryAcceptsGrab, reinterpret_cast<uintptr_t>(&query)) != 0;
}

// The partner bound to the controller and told with message 234.
void BindPartner(Instance* instance, EnemyDataBlock& block, Instance* partner, const EnemyAttackData& data) {
    block.animDriver.SetGrabPartner(partner, data.marker);
    // The message carries a bare pointer, so the record is taken from the scratch ring rather than
    // from this function's stack.
    auto* record = static_cast<EnemyGrabMessage*>(qel::ScratchRing_Alloc(sizeof(EnemyGrabMessage)));
    *record = EnemyGrabMessage{};
    record->enemy = instance;
    record->grabAngle = data.grabAngle;
    // Without a combat move component the grab values stay at the zeros set above, and the message
    // is still sent.
    if (const auto* move = ENEMY_FindComponentAs<EnemyCombatMoveComponent>(ENEMY_GetCurrentComponentSet(instance),
                                                                           kEnemySlotCombatMove)) {
        record->values[0] = move->grab.values[0];
        record->values[1] = move->grab.values[1];
        record->shortValue = move->grab.shortValue;
    }
    record->marker = data.marker;
    INSTANCE_PostMessage(partner, kEnemyMessageGrabStarted, reinterpret_cast<uintptr_t>(record));
}

void StartRecoveryAfter(EnemyDataBlock& block, const EnemyAttackDef* d) {
    if (d == nullptr) return;
    // The flag is tested first, so an attack that always recovers draws no random number. The draw
    // is 0 to 100: a chance of 30 passes for 0 to 29, and a chance of 0 never passes.
    if ((d->flags & kAttackAlwaysRecovers) != 0 || static_cast<int32_t>(qel::Rand() % 101) < d->recoveryChance)
        block.combat.StartRecovery(true);
}

}  // namespace

// ---- the grab ----

bool ENEMY_TryStartGrab(Instance* instance, EnemyAttackData& data) {
    // The steps before the request change nothing on either side, so a failed test simply leaves
    // the swing to go on. The partner is bound after the request is taken; otherwise it would be
    // told of a grab that never starts.
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || !CanGrab(data.definition)) return false;
    // 1
    Instance* target = FirstTargetInstance(*block);
    // A shared root means the two are already attached to each other, so there is no new grab to
    // start.
    if (target == nullptr || INSTANCE_HaveSameRoot(instance, target)) return false;
    // 2
    const EnemyAnimController::PairedAlignment& paired = block->animDriver.paired;
    // Position and rotation have their own weights on the same progress, and one of them out of
    // bounds is enough to refuse.
    if (!InsideGrabBounds(Progress(paired, paired.positionWeights)) ||
        !InsideGrabBounds(Progress(paired, paired.rotationWeights)))
        return false;
    // 3
    if (!PartnerAccepts(target, data.marker, data.definition)) return false;
    // 4
    if (!ENEMY_RequestWrestle(instance, data, data.marker)) return false;
    // 5
    BindPartner(instance, *block, target, data);
    return true;
}

bool ENEMY_RequestWrestle(Instance* instance, const EnemyAttackData& data, int16_t marker) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return false;
    Instance* partner = FirstTargetInstance(*block);
    // Repeats the caller's tests, because this function can also be called by itself.
    if (partner == nullptr || INSTANCE_HaveSameRoot(instance, partner) || !CanGrab(data.definition)) return false;
    // Written as a negated "less than", so a distance of exactly the reach, or a NaN, is refused
    // as well.
    if (!(qel::Vector3Length(qel::Vector3DiffXYZ(partner->position, instance->position)) < kWrestleReach))
        return false;
    // The grab angle is not part of the payload. It has to survive in the layer's attack data,
    // from where BindPartner and the brushed-off state read it.
    EnemyAttackSwitchData payload;
    payload.definition = data.definition;
    payload.aimMode = kAimInstance;
    payload.marker = marker;
    payload.trackOption = 1;
    // With 0, Enter leaves the enemy where the swing brought it instead of moving it onto the
    // marker.
    payload.snapToMarker = 0;
    payload.attackSlot = data.attackSlot;
    return ENEMY_RequestAttackByName(instance, "MeleeWrestle", payload, EnemyStateMachine::kReplace);
}

// The partner is released while the attack data is still in use, and the layer is finished last. A
// release repeated by Exit finds no shared root after the detach and sends no second message.
void ENEMY_EndWrestle(Instance* instance, EnemyAttackData& data, int32_t layer) {
    RestoreProxy(instance);
    ENEMY_ReleaseGrabPartner(instance, data);
    ENEMY_FinishStateLayer(instance, layer);
}

void ENEMY_ReleaseGrabPartner(Instance* instance, EnemyAttackData&) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    Instance* partner = FirstTargetInstance(*block);
    // This test keeps a target that refused the grab, or was already let go, from receiving
    // message 209.
    if (partner != nullptr && INSTANCE_HaveSameRoot(instance, partner)) {
        // Detached before the message is posted, so the partner hears of the release when the
        // enemy no longer hangs under it.
        INSTANCE_Detach(&instance->attachment);
        auto* record = static_cast<EnemyGrabReleaseMessage*>(qel::ScratchRing_Alloc(sizeof(EnemyGrabReleaseMessage)));
        record->enemy = instance;
        INSTANCE_PostMessage(partner, kEnemyMessageGrabReleased, reinterpret_cast<uintptr_t>(record));
    }
    block->combat.slotRequest.attacking = 0;
}

void ENEMY_BackOffFromGrab(Instance* instance, bool keepVariant) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    qel::Matrix4 rotation;
    // The enemy's own up axis in world space; its horizontal part points the way the enemy leans
    // and is zero when it stands upright.
    qel::Matrix4BuildRotationZYX(rotation, instance->rotation);
    qel::Vector3 up;
    qel::Matrix4TransformVector(up, rotation, qel::kWorldUp);
    qel::Vector3 away(up.x, up.y, 0.0f, 0.0f);
    const float length = qel::Vector3Length(away);
    // Guards the division. A lean of 30 degrees gives a length of 0.5 and a factor of 63.21, so
    // the result is again 31.605 long.
    if (length > 0.0f) {
        away = away * (kBackOffSpeed / length);
        // The behaviour context is told that the state ended before the fall is requested.
        block->behaviorContext.NotifyStateEnded(instance, true);
        ENEMY_RequestFall(instance, away, keepVariant ? 0 : 1, 0, kBackOffGravity, nullptr);
    }
    block->combat.slotRequest.attacking = 0;
}

// ---- MeleeWrestle ----

void EnemyState_MeleeWrestle::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                    const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return;
    bool snap = false;
    // A request without a payload, or with one that is too short, keeps the definition, marker and
    // slot already in the layer's data.
    if (switchInfo != nullptr && switchInfo->data != nullptr && switchInfo->size >= sizeof(EnemyAttackSwitchData)) {
        const auto* payload = static_cast<const EnemyAttackSwitchData*>(switchInfo->data);
        data->definition = payload->definition;
        if (payload->trackOption & 1) data->flags |= EnemyAttackData::kFlagTrackOption;
        else data->flags &= static_cast<uint16_t>(~EnemyAttackData::kFlagTrackOption);
        data->marker = payload->marker;
        data->attackSlot = payload->attackSlot;
        snap = payload->snapToMarker != 0;
    }
    const EnemyAttackDef* d = data->definition;
    if (d != nullptr && d->wrestleAnim.IsSet())
        ENEMY_PlayAnimation(instance, d->wrestleAnim, 0, true, nullptr, 1.0f, 1.0f, false);
    Instance* partner = FirstTargetInstance(*block);
    // Marks the slot as attacking while the wrestle lasts; ENEMY_ReleaseGrabPartner clears it
    // again.
    if (partner != nullptr && block->combat.slotRequest.CanUse(partner)) block->combat.slotRequest.attacking = 1;
    // Done before the early returns below, so geometry is off even when no partner gets bound;
    // Exit turns collision back on.
    if (instance->physicsProxy != nullptr) instance->physicsProxy->DisableGeometry();
    // The attack data can carry flags from before; a refusal left set would make the first Update
    // back off at once.
    data->flags &= static_cast<uint16_t>(~EnemyAttackData::kFlagGrabRefused);
    if (partner == nullptr || INSTANCE_HaveSameRoot(instance, partner)) return;
    // A partner without the marker is held where it stands.
    qel::Matrix4 markerMatrix;
    // The marker's place is the translation row of its matrix; the partner's own position stands
    // in when the marker is not found.
    qel::Vector3 point = partner->position;
    if (INSTANCE_GetBoneOrMarkerMatrix(markerMatrix, partner, data->marker))
        point = qel::Vector3(markerMatrix.m[3][0], markerMatrix.m[3][1], markerMatrix.m[3][2], 0.0f);
    // The snap comes before the reach test, which reads the enemy's position afresh.
    if (snap) INSTANCE_StorePosition(instance, point, "wrestle attach");
    // A partner out of reach is neither asked nor marked as refusing: the animation plays on
    // without a bound partner.
    if (!(qel::Vector3Length(qel::Vector3DiffXYZ(point, instance->position)) < kWrestleMarkerReach)) return;
    // A refusal is just noted here; the back-off, which may request another state, is left to
    // Update.
    if (PartnerAccepts(partner, data->marker, d)) BindPartner(instance, *block, partner, *data);
    else data->flags |= EnemyAttackData::kFlagGrabRefused;
}

void EnemyState_MeleeWrestle::Update(Instance* instance, int32_t layer) const {
    const EnemyAttackData* data = AttackData(instance, layer);
    // The flag is not cleared here. A leaning enemy requests a fall, while an upright one stays in
    // the state, with its attacking byte cleared at every update, until a message ends it.
    if (data != nullptr && (data->flags & EnemyAttackData::kFlagGrabRefused) != 0)
        ENEMY_BackOffFromGrab(instance, false);
}

bool EnemyState_MeleeWrestle::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return false;
    switch (message.id) {
    case kMessageAnimEnded:
    // The end of the animation ends the wrestle but returns false, unlike message 210, which does
    // the same and counts as handled.
    case kMessageAnimQueueEmpty: ENEMY_EndWrestle(instance, *data, layer); return false;
    case kMessageAnimLooped: data->flags &= static_cast<uint16_t>(~EnemyAttackData::kFlagTargetHit); return false;
    case kMessageWrestleOver: ENEMY_EndWrestle(instance, *data, layer); return true;
    case kMessageBrushedOff:
        // With grabHold set, the wrestle ends here with its cooldowns and no shake-off animation;
        // with 0, the brushed-off state takes over and plays one.
        if (block->grabHold != 0) {
            if (const EnemyAttackDef* d = data->definition)
                ENEMY_ApplyAttackCooldowns(instance, data->attackSlot, true, d->cooldowns[0], d->alternateCooldowns[0],
                                           d->cooldowns[1], d->alternateCooldowns[1], d->cooldowns[2],
                                           d->alternateCooldowns[2]);
            ENEMY_FinishStateLayer(instance, layer);
            block->flags.Clear(kEnemyFlagNoCoverTactics);
            block->combat.slotRequest.attacking = 0;
        } else {
            ENEMY_RequestState(instance, &EnemyState_MeleeWrestleBrushedOff::s_state, EnemyStateMachine::kReplace);
        }
        return true;
    default: return false;
    }
}

// Both wrestle states answer this query with 1, so the answer does not change when one hands over
// to the other. Without an output pointer it goes unanswered.
bool EnemyState_MeleeWrestle::Query(uint32_t* out, Instance*, int32_t, int32_t queryId) const {
    if (queryId != kQueryInWrestle || out == nullptr) return false;
    *out = 1;
    return true;
}

void EnemyState_MeleeWrestle::Exit(Instance* instance, int32_t layer, const EnemyState* next,
                                   const EnemyStateSwitchRequest*) const {
    // The brushed-off state inherits the grab: the partner stays attached and the proxy stays off
    // until that state's messages or its Exit undo them.
    if (next == &EnemyState_MeleeWrestleBrushedOff::s_state) return;
    RestoreProxy(instance);
    if (EnemyAttackData* data = AttackData(instance, layer)) ENEMY_ReleaseGrabPartner(instance, *data);
}

// ---- MeleeWrestleBrushedOff ----

void EnemyState_MeleeWrestleBrushedOff::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                              const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr || data->definition == nullptr) return;
    const EnemyAttackDef& d = *data->definition;
    // An angle of 0 picks the front animation; -pi has a magnitude of about 3.14 and picks the
    // rear one, as does exactly half pi.
    const AnimRef& anim = std::fabs(data->grabAngle) < kHalfPi ? d.brushedOffFront : d.brushedOffRear;
    if (anim.IsSet()) ENEMY_PlayAnimation(instance, anim, 0, true, FirstTargetInstance(*block), 1.0f, 1.0f, false);
}

bool EnemyState_MeleeWrestleBrushedOff::HandleMessage(Instance* instance, int32_t layer,
                                                      const EnemyMessage& message) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    EnemyAttackData* data = AttackData(instance, layer);
    if (block == nullptr || data == nullptr) return false;
    switch (message.id) {
    case kMessageAnimEnded:
    case kMessageAnimLooped:
    case kMessageAnimQueueEmpty:
        ENEMY_FinishStateLayer(instance, layer);
        StartRecoveryAfter(*block, data->definition);
        break;
    // Messages 154 and 242 restore the proxy and release the partner separately, while the
    // animation may still be playing.
    case kMessageProxyBack: RestoreProxy(instance); break;
    case kMessageLetGo: ENEMY_ReleaseGrabPartner(instance, *data); break;
    default: break;
    }
    return false;
}

bool EnemyState_MeleeWrestleBrushedOff::Query(uint32_t* out, Instance*, int32_t, int32_t queryId) const {
    if (queryId != kQueryInWrestle || out == nullptr) return false;
    *out = 1;
    return true;
}

void EnemyState_MeleeWrestleBrushedOff::Exit(Instance* instance, int32_t layer, const EnemyState*,
                                             const EnemyStateSwitchRequest*) const {
    // Repeats both clean-up steps for a state that is left before messages 154 and 242 have come.
    RestoreProxy(instance);
    if (EnemyAttackData* data = AttackData(instance, layer)) ENEMY_ReleaseGrabPartner(instance, *data);
}
