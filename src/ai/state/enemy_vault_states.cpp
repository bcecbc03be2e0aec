// The states another character's move puts an enemy in: Vaulted and
// GrappledTugged.
#include <cmath>
#include <cstring>

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_fall_records.h"
#include "ai/enemy_messages.h"
#include "ai/enemy_attack_announcement.h"
#include "ai/state/enemy_ballistic.h"
#include "ai/state/enemy_combat_helpers.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/state/enemy_regenerate.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_state_grappled_tugged.h"
#include "ai/state/enemy_state_machine.h"
#include "ai/state/enemy_state_reactions.h"
#include "ai/state/enemy_state_vaulted.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "game/combat/health_component.h"
#include "game/player/player_melee.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"

namespace {

// Drives two reactions that another character forces on an enemy. Vaulted stores the vaulter, the
// pose and the keyed entry in the layer's data, plays the reaction aligned to the pose and waits
// for messages, most of which end in VAULT_Finish; its Exit then breaks attachments, deals the
// entry's damage and tells the current target. GrappledTugged works out from which side the enemy
// is pulled, turns it, plays the matching record's animation and pins the grapple end to a bone
// until Exit lets it go. Both hand their results on through the layer's data, which must be of the
// state's own type for any method to act.
constexpr float kPi = 3.14159265358979f;
// Messages: the enemy tells itself it is vaulted (200); the vaulter is told
// the vault was broken by a hit (63); the current target learns the vault's
// key at its end (517). The grapple end is told it holds (315 with 1) and
// lets go (315 without data).
constexpr int32_t kMessageVaulted = 200;
constexpr int32_t kMessageVaultBroken = 63;
constexpr int32_t kMessageVaultEnded = 517;
constexpr int32_t kMessageVaulterDamage = 518;
constexpr int32_t kMessageGrappleHold = 315;
constexpr int32_t kQueryVaultPoint = 346;
constexpr int32_t kVaulterDamageType = 12;
constexpr int32_t kDefaultVaultDamageType = 1;
constexpr uint8_t kVaultReactionKey = 255;
constexpr int32_t kVaultReactionKind = 49;
constexpr int32_t kVaultKindHit = 3;

// Gives null when the top record of the layer carries another type's tag, so a handler that runs
// while a different state owns the record does not read foreign data.
template <class T>
T* LayerData(Instance* instance, int32_t layer) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return nullptr;
    EnemyStateDataRecord& record = block->stateMachine.TopRecord(layer);
    return record.tag != nullptr && std::strcmp(record.tag, T::kTypeName) == 0 ? static_cast<T*>(record.Data())
                                                                               : nullptr;
}

template <class T>
const T* Payload(const EnemyStateSwitchRequest* switchInfo) {
    return switchInfo != nullptr && switchInfo->data != nullptr && switchInfo->size >= sizeof(T)
               ? static_cast<const T*>(switchInfo->data)
               : nullptr;
}

const EnemyVaultComponent* VaultComponent(const Instance* instance) {
    return static_cast<const EnemyVaultComponent*>(GetVaultComponent(instance));
}

void ReleaseWithSuccess(Instance* instance, int32_t layer) {
    ENEMY_MarkStateLayerDone(instance, layer);
    ENEMY_ReportStateResult(instance, true);
}

// An instance without a health component counts as alive as long as its killed flag is clear. Null
// is not alive, which lets callers pass the result of an expired handle directly.
bool Alive(const Instance* instance) {
    return instance != nullptr && (instance->flags & kInstanceFlagKilled) == 0 &&
           (instance->health == nullptr || instance->health->m_health > 0);
}

// Despite the name the height is kept; only the fourth component is set to zero. Directions made
// with it still slope up or down between the two characters.
qel::Vector3 Flat(const qel::Vector3& v) { return qel::Vector3(v.x, v.y, v.z, 0.0f); }

}  // namespace

// ---- helpers ----

const AnimRef* VAULT_FindAnim(const Instance* instance, const uint8_t* description, int32_t slotKind, bool useOwn,
                              int32_t key) {
    const AnimRef* anim = nullptr;
    // A non-zero key decides alone: if no record has it, the result is null and the description is
    // not tried. The loop does not stop at a match, so a later record with the same key replaces
    // an earlier one, even when the later one is unset and the result becomes null.
    if (key != 0) {
        // The table was checked against its object when the data loaded.
        const EnemyVaultComponent* vault = VaultComponent(instance);
        const EnemyVaultAnimRecord* records = vault != nullptr ? vault->anims.Get() : nullptr;
        for (uint32_t i = 0; records != nullptr && i < vault->animCount; ++i)
            if (records[i].key == key) anim = &records[i].anim;
    } else if (description != nullptr) {
        uint32_t offset = 20;
        if (useOwn) offset = 44;
        else if (slotKind == 1) offset = 32;
        else if (slotKind == 2) offset = 24;
        else if (slotKind == 3) offset = 28;
        anim = reinterpret_cast<const AnimRef*>(description + offset);
    }
    // An unset reference is turned into null so that callers need one test. Vaulted's Update
    // depends on this, as it releases an enemy that has no animation to wait for.
    return anim != nullptr && anim->IsSet() ? anim : nullptr;
}

const EnemyVaultEntry* VAULT_FindEntry(const Instance* instance, int32_t key) {
    const EnemyVaultComponent* vault = VaultComponent(instance);
    const EnemyVaultEntry* entries = vault != nullptr ? vault->entries.Get() : nullptr;
    // Zero is searched for like any other key, unlike in VAULT_FindAnim. With duplicate keys the
    // first entry counts here, while Exit deals the damage of all entries that match.
    for (uint32_t i = 0; entries != nullptr && i < vault->entryCount; ++i)
        if (entries[i].key == key) return &entries[i];
    return nullptr;
}

void ANIM_SetAlignTarget(EnemyAnimDriver& controller, int32_t slot, const qel::Vector3& position, float time) {
    EnemyAnimDriver::Alignment record;
    record.mode = 2;
    record.position = position;
    record.time = time;
    record.active = 0;
    controller.SetSlotAlignment(slot, record);
}

void VAULT_PlayAndAlign(EnemyVaultedData& data, Instance* instance, bool fullPose) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // Without an animation the pose is ignored too, and the enemy stays where it is until Update
    // releases the layer.
    if (block == nullptr || data.anim == nullptr) return;
    ENEMY_PlayAnimation(instance, *data.anim);
    // A time of zero or less, such as the default of -1, places the enemy at once. A positive time
    // leaves the movement to the driver, which blends over that span, so the position must not be
    // stored here as well or the blend would have nothing left to cover.
    if (data.alignTime > 0.0f) {
        if (fullPose) block->animDriver.SetAlignTarget(0, data.rotation, data.position, data.alignTime);
        else ANIM_SetAlignTarget(block->animDriver, 0, data.position, data.alignTime);
        return;
    }
    INSTANCE_StorePosition(instance, data.position, "vaulted");
    if (fullPose) {
        // The pose comes as a quaternion but the instance keeps its rotation as angles, hence the
        // way through a matrix. A position-only placement leaves the heading untouched.
        qel::Matrix4 turn;
        qel::Matrix4FromQuat(turn, data.rotation);
        qel::EulerFromMatrix4XYZ(instance->rotation, turn);
    }
}

void VAULT_Finish(Instance* instance, int32_t layer, EnemyVaultedData& data) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // Points from the enemy to the vaulter and is not normalised. Without a vaulter it is the
    // default vector, which the death check and the push below then receive.
    const qel::Vector3 dir = data.vaulter != nullptr ? Flat(data.vaulter->position - instance->position) : qel::Vector3();
    const int32_t damageType = data.hasMoveRecord != 0 ? data.moveRecord.value : kDefaultVaultDamageType;
    Instance* source = data.hasMoveRecord != 0 ? data.moveRecord.source : nullptr;
    ENEMY_ProcessDeath(instance, dir, 0, damageType, 0, 0, 0, source);
    // The mark keeps Update from releasing the layer a second time and makes message 285 pass by
    // as unhandled. It is set before the branch so that it holds for both endings.
    data.finished = 1;
    // The kind is taken from the entry, so a hit kind normally comes with one; the null test
    // protects the reads of the entry below. Every other kind simply releases the layer.
    if (data.kind != kVaultKindHit || data.entry == nullptr) {
        ReleaseWithSuccess(instance, layer);
        return;
    }
    EnemyHitSwitchData payload;
    payload.attacker = instance;
    payload.reactionRecord = data.entry->hitReaction.Get();
    HitInfo& hit = payload.hitInfo;
    hit.storedPoint = instance->position;
    hit.useStoredPoint = 1;
    // Reverses the direction so that the enemy is pushed away from the vaulter: a vaulter 2 units
    // along +x gives a direction of (2, 0, 0) and a push of (-2, 0, 0). Push time and distance are
    // zero, so the hit carries a direction without a push length of its own.
    hit.pushDirection = qel::Vector3(-dir.x, -dir.y, -dir.z, 0.0f);
    hit.hasPushDirection = 1;
    hit.source.Set(data.vaulter);
    hit.pushTime = 0;
    hit.pushDistance = 0;
    hit.hitType = data.entry->hitType;
    hit.reactionKey = kVaultReactionKey;
    hit.filterKey = kVaultReactionKind;
    hit.record.amount = data.entry->damageTaken;
    hit.record.damageKind = kVaultReactionKind;
    const EnemyStateSwitchRequest request = EnemyStateSwitchRequestFor(payload);
    block->stateMachine.RequestStateByName(instance, block->behaviorContext, "Hit", &request,
                                           EnemyStateMachine::kReplace);
}

// ---- Vaulted ----

void EnemyState_Vaulted::ConstructData(EnemyStateDataRecord& record) const {
    // The base method has to run first, since the record's data is fetched right after it. The NaN
    // rotation and the negative time mark the pose as not given until Enter copies the request
    // over them.
    EnemyState::ConstructData(record);
    auto* data = static_cast<EnemyVaultedData*>(record.Data());
    data->rotation = qel::Quat(EnemyVaultedSwitchData::kNaN, EnemyVaultedSwitchData::kNaN,
                               EnemyVaultedSwitchData::kNaN, 0.0f);
    data->position = EnemyVaultedSwitchData::Unset();
    data->alignTime = -1.0f;
}

void EnemyState_Vaulted::ConstructSwitchData(EnemyStateSwitchBuffer& buffer,
                                             const EnemyStateSwitchRequest& request) const {
    EnemyState::ConstructSwitchData(buffer, request);
    // The payload is filled with defaults first, so a missing or too short request leaves a
    // complete default payload. A request of at least the full size is then copied over it whole.
    auto* payload = static_cast<EnemyVaultedSwitchData*>(buffer.Data());
    *payload = EnemyVaultedSwitchData{};
    if (request.data != nullptr && request.size >= sizeof(EnemyVaultedSwitchData))
        std::memcpy(static_cast<void*>(payload), request.data, sizeof(EnemyVaultedSwitchData));
}

void EnemyState_Vaulted::Enter(Instance* instance, int32_t layer, const EnemyState*,
                               const EnemyStateSwitchRequest* switchInfo) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyVaultedData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // The old values go before anything is read from the request, because a second vault can find
    // the data of the one before. A leftover finished mark would stop Update from releasing an
    // enemy without an animation.
    data->anim = nullptr;
    data->vaulter = nullptr;
    data->key = 0;
    data->finished = 0;
    // The enemy keeps full speed while the world slows; a vault during the
    // window does not restart it.
    if (!block->flags.Test(kEnemyFlagTimeScaleExempt)) {
        block->flags.Set(kEnemyFlagTimeScaleExempt);
        block->slowMotionStamp = gGT.gameplayTimeMs;
    }
    // Works on a copy, with defaults when no payload came, so the code below needs no null tests
    // on the request itself. The state is then entered without a vaulter, and without an animation
    // if none is found for the default key and description.
    const EnemyVaultedSwitchData request = Payload<EnemyVaultedSwitchData>(switchInfo) != nullptr
                                               ? *Payload<EnemyVaultedSwitchData>(switchInfo)
                                               : EnemyVaultedSwitchData{};
    // The move record takes precedence: when there is one, the vaulter is its second instance and
    // the request's own vaulter field is ignored. The record is copied by value because
    // VAULT_Finish reads it much later, when the request is gone.
    if (request.moveRecord != nullptr) {
        data->hasMoveRecord = 1;
        data->moveRecord = *request.moveRecord;
        data->vaulter = data->moveRecord.second;
    } else {
        data->hasMoveRecord = 0;
        data->vaulter = request.vaulter;
    }
    data->position = request.position;
    data->rotation = request.rotation;
    data->alignTime = request.alignTime;
    data->key = request.key;
    data->description = request.description;
    data->anim = VAULT_FindAnim(instance, request.description, request.slotKind, request.useOwnAnim != 0, request.key);
    data->entry = VAULT_FindEntry(instance, request.key);
    // Kind 0 stands for a key without an entry. It matches none of the special kinds, so such a
    // vault ends with the animation and a plain release.
    data->kind = data->entry != nullptr ? data->entry->kind : 0;
    // The first four bytes of the description choose the alignment: non-zero takes the whole pose,
    // zero or no description the position only. They are copied out because a byte pointer does
    // not promise the alignment of a word.
    uint32_t firstWord = 0;
    if (request.description != nullptr) std::memcpy(&firstWord, request.description, sizeof firstWord);
    VAULT_PlayAndAlign(*data, instance, firstWord != 0);
    // Sent last, when the data, the entry and the animation are in place, so that a handler which
    // looks at the state finds it complete.
    INSTANCE_PostMessage(instance, kMessageVaulted, 0);
}

void EnemyState_Vaulted::Update(Instance* instance, int32_t layer) const {
    const auto* data = LayerData<EnemyVaultedData>(instance, layer);
    // Without an animation no end-of-animation message can be expected, so the state would hold
    // the layer for good. The finished mark keeps this from following an ending that VAULT_Finish
    // has already made.
    if (data != nullptr && data->finished == 0 && data->anim == nullptr) ReleaseWithSuccess(instance, layer);
}

bool EnemyState_Vaulted::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    auto* data = LayerData<EnemyVaultedData>(instance, layer);
    if (data == nullptr) return false;
    switch (message.id) {
    case 21:
    case 141:
        // Kind 5 does not end with its animation: the message is taken but ignored, and message 64
        // is what finishes it. Non-zero data is ignored in the same way for all kinds.
        if (message.data != 0 || data->kind == 5) return true;
        VAULT_Finish(instance, layer, *data);
        return true;
    case 24:
        if (message.data != 0) return false;
        // Kinds 4 and 5 outlast this message while the others end on it. It is reported as
        // unhandled either way, so further handlers still see it.
        if (data->kind != 4 && data->kind != 5) VAULT_Finish(instance, layer, *data);
        return false;
    case 64: VAULT_Finish(instance, layer, *data); return true;
    case 192: {
        // A new pose: the paired move's request, as the message callback reads it.
        const auto* request = reinterpret_cast<const PairedMoveData*>(message.data);
        // A null request, one of kind 0, or one that yields no vault record leaves the present
        // pose and animation running. The message still counts as handled.
        const EnemyVaultMessage* pose =
            request != nullptr && request->kind != 0 ? ENEMY_VaultRecordFromPairedMove(instance, *request) : nullptr;
        if (pose == nullptr) return true;
        data->position = pose->second;
        data->rotation = qel::Quat(pose->first.x, pose->first.y, pose->first.z, pose->first.w);
        data->alignTime = pose->amount;
        // The new animation is looked up by key alone. With a key of zero there is no description
        // to fall back on, so the animation becomes null and the next Update releases the layer.
        data->anim = VAULT_FindAnim(instance, nullptr, 0, false, pose->word2);
        data->entry = VAULT_FindEntry(instance, pose->word2);
        data->kind = data->entry != nullptr ? data->entry->kind : 0;
        VAULT_PlayAndAlign(*data, instance, true);
        return true;
    }
    case 285:
        if (data->finished != 0) return false;
        // Only kinds 2 and 4 can be broken off by this message; the others swallow it and play on.
        // When the vault does break, it is finished first, the vaulter is told afterwards, and the
        // message goes on as unhandled so that it can still have its normal effect.
        if (data->kind != 4 && data->kind != 2) return true;
        VAULT_Finish(instance, layer, *data);
        if (data->vaulter != nullptr) INSTANCE_PostMessage(data->vaulter, kMessageVaultBroken, 0);
        return false;
    case kMessageVaulterDamage:
        if (data->vaulter != nullptr && data->entry != nullptr)
            ENEMY_DealDamage(instance, data->vaulter, data->entry->vaulterDamage, kVaulterDamageType, 0.0f,
                             qel::Vector3(), 0.0f, false);
        return true;
    default: return false;
    }
}

bool EnemyState_Vaulted::Query(uint32_t* out, Instance* instance, int32_t, int32_t queryId) const {
    if (queryId != kQueryVaultPoint) return false;
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    qel::Matrix4 at;
    // The point is tried with index -1 first and with the bone of weapon 0 second. If both fail,
    // the query counts as unanswered and neither the answer buffer nor the result is written.
    if (!INSTANCE_GetBoneOrMarkerMatrix(at, instance, -1) &&
        (block == nullptr || !INSTANCE_GetBoneOrMarkerMatrix(at, instance, block->weapons[0].bone)))
        return false;
    // The position is the fourth row of the matrix and goes into the shared query buffer. The
    // result word merely says that an answer is there, so the asker has to read the buffer before
    // another query reuses it.
    if (auto* answer = reinterpret_cast<qel::Vector3*>(INSTANCE_GetQueryData()))
        *answer = qel::Vector3(at.m[3][0], at.m[3][1], at.m[3][2], 0.0f);
    if (out != nullptr) *out = 1;
    return true;
}

void EnemyState_Vaulted::Exit(Instance* instance, int32_t layer, const EnemyState*,
                              const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyVaultedData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // Ends the exemption from slow motion together with the state, even when its time has not run
    // out. A later vault then finds the flag clear and starts a new window with its own stamp.
    block->flags.Clear(kEnemyFlagTimeScaleExempt);
    Instance* vaulter = data->vaulter;
    if (vaulter != nullptr) {
        // The two characters may be attached in either direction, so both are checked. A link to
        // some third instance is left alone.
        if (instance->attachment.parentInstance == vaulter) INSTANCE_Detach(&instance->attachment);
        if (vaulter->attachment.parentInstance == instance) INSTANCE_Detach(&vaulter->attachment);
    }
    Instance* target = block->targeting.CurrentTarget();
    const EnemyVaultComponent* vault = VaultComponent(instance);
    const EnemyVaultEntry* entries = vault != nullptr ? vault->entries.Get() : nullptr;
    // Health is tested again on each round because the damage of one entry can change the instance
    // before the next. The loop does not stop at the first match, so entries that share the key
    // add up: damages of 10 and 5 take 15.
    for (uint32_t i = 0; entries != nullptr && instance->health != nullptr && i < vault->entryCount; ++i) {
        if (entries[i].key != data->key) continue;
        qel::DamageInfo damage;
        damage.amount = static_cast<int32_t>(entries[i].damageTaken);
        damage.source = target;
        instance->health->TakeDamage(damage, nullptr);
        if (ENEMY_GetData(instance) != block) return;   // the damage took the enemy away
    }
    // A target that is dead or gone is not told. This comes after the damage, so an enemy removed
    // by it sends no message either.
    if (target != nullptr && Alive(target)) {
        struct {
            Instance* enemy;
            int32_t key;
        } ended{instance, data->key};
        INSTANCE_PostMessage(target, kMessageVaultEnded, reinterpret_cast<uintptr_t>(&ended));
    }
}

// ---- GrappledTugged ----

int32_t TUG_PullSector(float side, float front) {
    // The larger component decides and its sign picks the side: side 0.9 with front 0.3 gives 3,
    // side -0.9 gives 7, and front -0.9 with side 0.3 gives 5. A tie goes to the front axis, so a
    // zero direction, as without a puller, gives 1.
    if (std::fabs(front) < std::fabs(side)) return side > 0.0f ? 3 : 7;
    return front >= 0.0f ? 1 : 5;
}

// Serves both the start and the end of the tug. On entry the record's animation is not current yet
// and is played; when its end message arrives while it is still current, the layer is released. If
// something else has replaced it by then, it is played again first. Without a record the state
// ends on entry.
void TUG_PlayOrFinish(Instance* instance, int32_t layer, EnemyGrappledTuggedData& data) {
    const EnemyTugRecord* record = data.record;
    if (record != nullptr && record->anim.IsSet() && !ENEMY_IsCurrentAnim(instance, record->anim)) {
        ENEMY_PlayAnimation(instance, record->anim);
        return;
    }
    ENEMY_MarkStateLayerDone(instance, layer);
    // The end counts as a success only on layer 1; on any other layer the same end is reported as
    // a failure.
    ENEMY_ReportStateResult(instance, layer == 1);
}

void EnemyState_GrappledTugged::Enter(Instance* instance, int32_t layer, const EnemyState*,
                                      const EnemyStateSwitchRequest* switchInfo) const {
    auto* data = LayerData<EnemyGrappledTuggedData>(instance, layer);
    const auto* payload = Payload<EnemyGrappledTuggedSwitchData>(switchInfo);
    if (data == nullptr) return;
    Instance* puller = payload != nullptr ? payload->puller : nullptr;
    const qel::Vector3 dir = puller != nullptr ? Flat(puller->position - instance->position) : qel::Vector3();
    qel::Matrix4 rotation;
    qel::Matrix4BuildRotationZYX(rotation, instance->rotation);
    qel::Vector3 forward, right;
    qel::Matrix4TransformVector(forward, rotation, qel::kWorldForward);
    qel::Matrix4TransformVector(right, rotation, qel::Vector3(1.0f, 0.0f, 0.0f, 0.0f));
    const float front = forward.x * dir.x + forward.y * dir.y + forward.z * dir.z;
    const float side = right.x * dir.x + right.y * dir.y + right.z * dir.z;
    // The sector has to be found before the enemy is turned below, since it depends on the old
    // heading. The direction need not be normalised, because only the signs and relative sizes of
    // the two products matter.
    data->sector = TUG_PullSector(side, front);
    const EnemyFallComponent* fall = ENEMY_GetFallData(instance);
    data->record = nullptr;
    if (fall != nullptr) {
        const EnemyFallDataView view(fall);
        // Sectors 1 and 5 share one record, so front and back pulls play the same animation and
        // differ in the half turn below and in the knock-down direction.
        data->record = view.Tug(data->sector == 3   ? EnemyFallDataView::kTugRight
                                : data->sector == 7 ? EnemyFallDataView::kTugLeft
                                                    : EnemyFallDataView::kTugFrontBack);
    }
    // The handle is emptied first so that a tug without a grapple end does not hold the one from
    // an earlier tug.
    data->grappleEnd = qel::InstanceHandle{};
    if (payload != nullptr && payload->grappleEnd != nullptr) data->grappleEnd.Set(payload->grappleEnd);
    if (Instance* end = data->grappleEnd.Get()) INSTANCE_PostMessage(end, kMessageGrappleHold, 1);
    if (puller != nullptr) {
        const qel::Vector3 away = Flat(instance->position - puller->position);
        // The heading is set outright from the line that leads away from the puller, with half a
        // turn added for sector 5: a yaw of 0.5 stays 0.5 or becomes about 3.64. Without a puller
        // the enemy keeps its heading.
        instance->rotation.z = qel::Vector3ToYaw(away) + (data->sector == 5 ? kPi : 0.0f);
    }
    TUG_PlayOrFinish(instance, layer, *data);
}

void EnemyState_GrappledTugged::Update(Instance* instance, int32_t layer) const {
    const auto* data = LayerData<EnemyGrappledTuggedData>(instance, layer);
    // A negative bone number means that the grapple end is not pinned. Otherwise it is moved to
    // the bone on each Update as long as it is alive and the bone can be found, and its fourth
    // component is kept.
    if (data == nullptr || data->record == nullptr || data->record->bone < 0) return;
    Instance* end = data->grappleEnd.Get();
    qel::Matrix4 bone;
    if (Alive(end) && INSTANCE_GetBoneOrMarkerMatrix(bone, instance, data->record->bone))
        end->position = qel::Vector3(bone.m[3][0], bone.m[3][1], bone.m[3][2], end->position.w);
}

bool EnemyState_GrappledTugged::HandleMessage(Instance* instance, int32_t layer, const EnemyMessage& message) const {
    auto* data = LayerData<EnemyGrappledTuggedData>(instance, layer);
    if (data == nullptr) return false;
    switch (message.id) {
    case 21:
    case 141: TUG_PlayOrFinish(instance, layer, *data); return true;
    case 354: return true;
    case 232: {
        // Asked whether it dodges: a tugged enemy does not.
        auto* asking = reinterpret_cast<Instance*>(message.data);
        EnemyDodgeNotice notice{asking, instance, 0};
        // The notice goes back to the instance that asked, with a last field of 0 as the refusal.
        // Without an asker there is nobody to answer, but the message still counts as handled.
        if (asking != nullptr) INSTANCE_PostMessage(asking, 233, reinterpret_cast<uintptr_t>(&notice));
        return true;
    }
    // Turns the tug into a knock-down with the speed and angle of the record. Direction 1 is used
    // for a pull from behind and 0 for the other sectors; without a record the message is taken
    // and nothing happens.
    case 283:
        if (data->record != nullptr)
            ENEMY_KnockDown(instance, data->sector == 5 ? 1 : 0, static_cast<float>(data->record->knockDownSpeed),
                            static_cast<float>(data->record->knockDownAngle), nullptr);
        return true;
    default: return false;
    }
}

void EnemyState_GrappledTugged::Exit(Instance* instance, int32_t layer, const EnemyState*,
                                     const EnemyStateSwitchRequest*) const {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    auto* data = LayerData<EnemyGrappledTuggedData>(instance, layer);
    if (block == nullptr || data == nullptr) return;
    // Undoes the hold that Enter announced, so each grapple end that was told it holds is told to
    // let go unless it has died. The handle is cleared in either case.
    if (Instance* end = data->grappleEnd.Get(); Alive(end)) INSTANCE_PostMessage(end, kMessageGrappleHold, 0);
    data->grappleEnd = qel::InstanceHandle{};
    if (const EnemyFallComponent* fall = ENEMY_GetFallData(instance)) {
        const EnemyFallDataView view(fall);
        // The key is used only when its flag word is set, so a key word of zero can still be a
        // real choice and is not mistaken for none.
        if (view.Word(EnemyFallDataView::kTugSetFlag) != 0)
            block->selector.SelectByKey(instance, static_cast<int32_t>(view.Word(EnemyFallDataView::kTugSetKey)),
                                        false);
    }
}
