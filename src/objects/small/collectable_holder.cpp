/*
 * Runs a breakable holder that loses health in visible stages, can be opened and closed, and can
 * damage its surroundings when it breaks. HOLDER_Init hangs a record on the instance, and the
 * message, frame and query code works from that record together with the object data.
 * HOLDER_StateFunction changes health and state when a message arrives, while HOLDER_Process later
 * turns a health change into a stage and an animation. A break passes through kHolderBreaking,
 * becomes kHolderBroken when message 21 reports the animation's end, and is then settled or taken
 * out of play by HOLDER_Process. Query 23 and message 35 carry state and health through a save.
 */
#include "objects/small/collectable_holder.h"

#include <cmath>
#include <cstring>
#include <new>
#include <strings.h>

#include "anim/anim_component.h"
#include "core/containers/scratch.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_tracker.h"
#include "game/combat/damage.h"
#include "game/combat/radial_damage.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/birth/instance_birth.h"
#include "instance/messages/instance_events.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "objects/family/object_anim.h"
#include "objects/family/object_data_ref.h"
#include "objects/family/object_family.h"
#include "objects/family/object_state.h"
#include "objects/family/state_object.h"
#include "physics/body.h"
#include "render/backend/model.h"

namespace {
namespace holderfam {

constexpr uint32_t kInstanceFrozen = 0x80000000u;
// Contains kInstanceFrozen as well as 0x200, so PutOutOfPlay satisfies both halves of the test in
// query 98.
constexpr uint32_t kOutOfPlayFirst = 0x80000200u;
constexpr uint32_t kOutOfPlaySecond = 0x200000u;
constexpr uint32_t kSecondWordCleared = 0x40000000u;
constexpr uint32_t kSecondWordFlag55 = 0x2000000u;
constexpr int32_t kEventHit = 7;
constexpr int32_t kEventBreak = 8;
constexpr int32_t kDamageTypeHolder = 7;
constexpr int32_t kMsgAnimEnded = 21;
constexpr int32_t kMsgWobble = 179;
constexpr int32_t kMsgBreak = 44;
constexpr int32_t kMsgOpen = 303;
constexpr int32_t kMsgDamage = 285;
constexpr int32_t kMsgBroken = 311;
constexpr uint32_t kBrokenClassMask = 32;
constexpr int32_t kQueryKey = 188;
constexpr int16_t kFamilyCollector = 28;
constexpr int16_t kFamily21 = 21;
constexpr int16_t kFamilyProjectile = 7;
constexpr uint8_t kSubKindAlwaysOn = 9;
constexpr uint8_t kSubKindSwitched = 8;
constexpr char kHolderName[] = "collectableholder";

bool TearingDown(const Instance* instance) { return (instance->flags & kInstanceFlagTearingDown) != 0; }

// Null when the object data is too short for HolderObjectData. The callers give up on null, so a
// malformed object never gets a record in HOLDER_Init.
const HolderObjectData* DataOf(const Instance* instance) {
    const auto* data = static_cast<const HolderObjectData*>(instance->objectData);
    return OBJDATA_Contains(instance, data, sizeof(HolderObjectData)) ? data : nullptr;
}

// Stage `index` when it lies inside the object's stages; null otherwise
// (also "the last stage" of a holder without stages, index -1).
const HolderStage* StageAt(const Instance* instance, int32_t index) {
    const HolderObjectData* data = DataOf(instance);
    if (data == nullptr || index < 0 || index >= data->stageCount) return nullptr;
    const HolderStage* stages = OBJDATA_Ref(instance, data->stages, data->stageCount);
    return stages != nullptr ? stages + index : nullptr;
}

// The member pointer picks which of the stage's animations to play. A null stage plays nothing, so
// the result of StageAt can be passed in unchecked.
void PlayOnce(Instance* instance, const HolderStage* stage, uint8_t HolderStage::*anim) {
    if (stage != nullptr) INSTANCE_PlayObjectAnimOnce(instance, stage->*anim);
}

// The last stage that health can reach. With kHolderKeepBroken the final stage is kept for the
// broken look, so 5 stages give 3 instead of 4. Without stages the result is negative, which
// StageAt turns into null.
int32_t LastStage(const HolderObjectData& data) {
    return static_cast<int32_t>(data.stageCount) - ((data.holderFlags & kHolderKeepBroken) ? 2 : 1);
}

// Collision primitives of the current model switched on or off for the
// holder's open and broken looks.
void SwitchPrimitives(Instance* instance, bool on) {
    // The primitives belong to the model now selected, so callers that change the model do so
    // before this call. Calling it first would switch the primitives of the old model.
    const ObjectDefinition* def = INSTANCE_GetDefinition(instance);
    if (def == nullptr || instance->modelState == nullptr || instance->modelIndex >= def->modelCount) return;
    InstanceModelState& list = instance->modelState[instance->modelIndex];
    for (int32_t p = 0; p < list.primitiveCount; ++p) {
        InstancePrimitive& e = list.primitives[p];
        const uint16_t sub = GetPrimitiveSubId(&e);
        const bool sphere = e.type == kPrimitiveSphere;
        // These spheres lose both bits whatever `on` says. Boxes of any sub id, and spheres and
        // capsules with sub id 8, follow `on` in the class bit but lose the mask bit either way.
        // Other primitives are left alone.
        if (sphere && sub == kSubKindAlwaysOn) {
            e.collisionClass &= static_cast<uint8_t>(~1u);
            e.collisionMask &= static_cast<uint8_t>(~2u);
        } else if ((sphere && sub == kSubKindSwitched) || e.type == kPrimitiveBox ||
                   (e.type == kPrimitiveCapsule && sub == kSubKindSwitched)) {
            if (on)
                e.collisionClass |= 1u;
            else
                e.collisionClass &= static_cast<uint8_t>(~1u);
            e.collisionMask &= static_cast<uint8_t>(~2u);
        }
    }
}

// 255 in the object data means the holder keeps the model it has.
void SelectModel(Instance* instance, uint8_t model) {
    if (model != 255) INSTANCE_SetModel(instance, model);
}

// The `listed` mark makes this safe to repeat: the break path and the teardown may both come here,
// and only the first call removes the entry.
void Unlist(Instance* instance, HolderRecord* record) {
    if (!record->listed) return;
    PHYSOBJ_ProximityRemove(instance);
    record->listed = false;
}

void PutOutOfPlay(Instance* instance) {
    instance->flags2 |= kOutOfPlaySecond;
    instance->flags |= kOutOfPlayFirst;
}

// Animation set-up as at birth: at least one track, section 0 limited to
// the model's frames, the end callback.
void SetUpAnimation(Instance* instance) {
    INSTANCE_InitAnimTracks(instance, 1);
    if (instance->anim == nullptr) return;
    const int32_t segments = instance->model != nullptr ? instance->model->segmentCount : 1;
    // The range is inclusive from 0, so 12 segments give 0 to 11. A missing model counts as one
    // segment and gives 0 to 0.
    INSTANCE_SetAnimTrackFrameRange(instance, 0, 0, segments > 1 ? segments - 1 : 0);
    INSTANCE_SetAnimTrackCallback(instance, 0, &PHYSOBJ_AnimEndCallback, 0);
}

// Health from the object data, or from the stage count when every hit counts.
void FillHealth(const HolderObjectData& data, HolderRecord* record) {
    record->maxHealth = data.maxHealth;
    record->health = record->shownHealth = record->maxHealth;
    if (data.holderFlags & kHolderCountHits) {
        // One point per hit. The stage kept for the broken look does not cost a hit, so 4 stages
        // with kHolderKeepBroken give a maximum of 3.
        record->maxHealth = static_cast<float>(data.stageCount - ((data.holderFlags & kHolderKeepBroken) ? 1 : 0));
        // HOLDER_ApplyHit breaks only when health is below the hit. Starting at 2.99, two hits
        // leave 0.99 and the third breaks; starting at 3 the third would leave exactly 0 and a
        // fourth would be needed. The fraction also makes each hit move one stage on.
        record->health = record->shownHealth = record->maxHealth - 0.01f;
    }
}

int32_t StageFromHealth(const HolderObjectData& data, const HolderRecord& record) {
    return HOLDER_StageFor(data.stageCount, record.health, record.maxHealth, (data.holderFlags & kHolderKeepBroken) != 0);
}

// Compares health with the value seen last frame, so several hits between two frames give one
// reaction. The animation comes from the stage being left, not the one entered, and a large change
// may skip stages.
void EvaluateStage(Instance* instance, const HolderObjectData& data, HolderRecord* record) {
    const HolderStage* current = StageAt(instance, record->stage);
    if (record->health > record->shownHealth) {
        const int32_t stage = StageFromHealth(data, *record);
        // Healing only ever lowers the stage and damage only raises it; a change too small to
        // cross a stage border leaves it as it is.
        if (stage < record->stage) {
            PlayOnce(instance, current, &HolderStage::heal);
            record->stage = static_cast<uint8_t>(stage);
        }
    } else if (record->health < record->shownHealth) {
        INSTANCE_TriggerAnimEvent(instance, kEventHit, 0, 0, nullptr);
        const int32_t stage = StageFromHealth(data, *record);
        if (stage > record->stage) {
            PlayOnce(instance, current, &HolderStage::enterByDamage);
            record->stage = static_cast<uint8_t>(stage);
        } else {
            PlayOnce(instance, current, &HolderStage::hit);
        }
    }
    // Only whole points are remembered. After 2.99 is stored as 2, a counted hit to 1.99 is still
    // below it and is noticed, while the unchanged 2.99 falls into the healing branch and finds no
    // lower stage.
    record->shownHealth = std::trunc(record->health);
}

// A hit that was taken needs nothing here, because EvaluateStage sees the lower health on a later
// frame. A repeated one is dropped silently.
void HandleHitResult(Instance* instance, HolderRecord* record, int32_t result) {
    if (result == kHolderHitBreaks) {
        HOLDER_Break(instance, false);
    } else if (result == kHolderHitRefused) {
        PlayOnce(instance, StageAt(instance, record->stage), &HolderStage::rejected);
    }
}

// Brings a broken holder back to its first stage with full health. The regeneration clock restarts
// here so that the time spent broken is not healed in one step, and the model is chosen before its
// primitives are switched on.
void Reset(Instance* instance, const HolderObjectData& data, HolderRecord* record) {
    SelectModel(instance, data.openModel);
    record->state = kHolderActive;
    FillHealth(data, record);
    record->stage = 0;
    record->lastRegenTime = gGT.gameTimeMs;
    record->requiredKey = 0;
    SetUpAnimation(instance);
    PlayOnce(instance, StageAt(instance, 0), &HolderStage::settled);
    SwitchPrimitives(instance, true);
}

// The 8-byte save block of query 23 and message 35.
struct HolderSaveBlock {
    // HOLDER_Query writes 0 for a holder that is still opening, closing or breaking, so Restore
    // brings it back as active.
    uint32_t kind;   // 0 active or others, 1 broken, 2 closed
    float health;
};
// Message 35 copies this block byte for byte, so the size and order of its fields are a save
// format.
static_assert(sizeof(HolderSaveBlock) == 8);

// Expects HOLDER_Init to have run, since the stage is worked out from the saved health against the
// maximum set there.
void Restore(Instance* instance, const HolderObjectData& data, HolderRecord* record, const HolderSaveBlock& saved) {
    record->health = saved.health;
    SelectModel(instance, data.openModel);
    if (saved.kind == 1) {
        record->state = kHolderBroken;
        if (data.holderFlags & kHolderKeepBroken) {
            record->health = 0.0f;
            PlayOnce(instance, StageAt(instance, LastStage(data)), &HolderStage::settled);
            SwitchPrimitives(instance, false);
        } else {
            PutOutOfPlay(instance);
        }
        return;
    }
    // Set for a closed holder too, because opening it later plays the settled animation of this
    // stage.
    record->stage = static_cast<uint8_t>(StageFromHealth(data, *record));
    if (saved.kind == 2) {
        record->state = kHolderClosed;
        SelectModel(instance, data.closedModel);
        SwitchPrimitives(instance, true);
    } else {
        PlayOnce(instance, StageAt(instance, record->stage), &HolderStage::settled);
        record->state = kHolderActive;
    }
}

// Sends damage back to the one who caused the hit, with the holder itself as source. Nothing is
// sent when the hit named no source.
void Retaliate(Instance* instance, const HolderObjectData& data, Instance* target) {
    if (target == nullptr) return;
    const int32_t words[3] = {data.retaliationValue2, data.retaliationValue3, 0};
    DamageMessageData* back = DamageMessageData_Create(nullptr, nullptr, nullptr, instance, instance, kDamageTypeHolder,
                                                       nullptr, words, data.retaliationAmount, nullptr, nullptr);
    INSTANCE_PostMessage(target, kMsgDamage, reinterpret_cast<uintptr_t>(back));
}

// Splits hits by the marker word that message 310 writes. A plain hit must come from a qualifying
// attacker; a marked one skips that test and is answered through Retaliate.
void Damage(Instance* instance, const HolderObjectData& data, HolderRecord* record, const DamageMessageData* damage) {
    if (auto* body = static_cast<Body*>(instance->rigidBody)) body->Wake();
    const bool countHits = (data.holderFlags & kHolderCountHits) != 0;
    if (damage->moreWords[kDamageMarkerWord] != kDamageMarkerChained) {
        HandleHitResult(instance, record, HOLDER_ApplyHit(instance, damage, false, countHits));
        return;
    }
    // A chained hit is taken, and answered, once while its bit is still
    // moving up through the top of the hit flags.
    if (!(record->hitFlags & 0xC0000000u)) {
        Instance* source = damage->source;
        HandleHitResult(instance, record, HOLDER_ApplyHit(instance, damage, true, countHits));
        Retaliate(instance, data, source);
    }
    // Marked even when the hit was held off above. HOLDER_Process moves the top byte up one bit
    // per frame, so a mark at bit 24 would reach bit 30 after six frames and be gone after eight.
    record->hitFlags |= kHolderHitRetaliated;
}

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace holderfam
}  // namespace

// The one way to the record. Family and state mark are both checked before the cast, since
// familyData is untyped and could otherwise be read as the wrong type.
HolderRecord* HOLDER_Get(const Instance* instance) {
    if (instance == nullptr || !INSTANCE_HasFamily(instance, kFamilyHolder) || !(instance->familyMarks & kFamilyMarkState))
        return nullptr;
    return static_cast<HolderRecord*>(instance->familyData);
}

// Active here means not frozen; a closed or broken holder still counts. Callers that need the
// state kHolderActive test it as well.
bool HOLDER_IsActive(const Instance* instance) {
    const HolderRecord* record = HOLDER_Get(instance);
    return record != nullptr && !(record->flags & kObjStateFrozen);
}

// Maps the share of health left to a stage, 0 being unhurt. With 4 stages and 50 of 100 health,
// 0.5 * 4 gives 2 and the stage is 4 - 2 - 1 = 1. With `oneFewer` the share is spread over 3
// stages, so health 0 gives stage 2 and the last one is never returned.
int32_t HOLDER_StageFor(int32_t stageCount, float health, float maxHealth, bool oneFewer) {
    // No maximum: nothing to measure the health against.
    if (stageCount <= 0 || !(maxHealth > 0.0f)) return 0;
    const float share = health / maxHealth;
    int32_t stage;
    if (oneFewer && stageCount > 1)
        stage = stageCount - static_cast<int32_t>(share * static_cast<float>(stageCount - 1)) - 2;
    else
        stage = stageCount - static_cast<int32_t>(share * static_cast<float>(stageCount)) - 1;
    // Full health comes out as -1 (4 - 4 - 1), so it is raised to the first stage.
    return stage < 0 ? 0 : stage;
}

// Holders and family 28 qualify whatever the mask says, even 0. For others one matching bit is
// enough, and a hit without a source never qualifies.
bool HOLDER_AttackerQualifies(Instance* attacker, int32_t attackerMask) {
    using namespace holderfam;
    if (attacker == nullptr) return false;
    if (INSTANCE_HasFamily(attacker, kFamilyHolder) || INSTANCE_HasFamily(attacker, kFamilyCollector)) return true;
    if ((attackerMask & kHolderAttackerPlayers) && INSTANCE_GetPlayer(attacker) != nullptr) return true;
    if ((attackerMask & kHolderAttackerFamily21) && INSTANCE_HasFamily(attacker, kFamily21)) return true;
    if ((attackerMask & kHolderAttackerProjectiles) && INSTANCE_HasFamily(attacker, kFamilyProjectile)) return true;
    if ((attackerMask & kHolderAttackerClassMask) && (INSTANCE_Query(attacker, 1) & 0x300u)) return true;
    return false;
}

// Changes health and the hit notes but plays nothing; the result tells HandleHitResult what to do.
// Missing data is reported as a repeated hit, which has no effect.
int32_t HOLDER_ApplyHit(Instance* instance, const DamageMessageData* damage, bool chained, bool countHits) {
    using namespace holderfam;
    HolderRecord* record = HOLDER_Get(instance);
    const HolderObjectData* data = record != nullptr ? DataOf(instance) : nullptr;
    if (data == nullptr || damage == nullptr) return kHolderHitRepeated;
    const int32_t id = damage->moreWords[kDamageEventIdWord];
    if (id != -1 && id == record->lastHitId) return kHolderHitRepeated;
    // Stored before the attacker is judged, so a refused attack that arrives again with the same
    // id counts as repeated and does not play the rejected animation twice. An id of -1 is never
    // treated as a repeat.
    record->lastHitId = id;
    if (!chained && !HOLDER_AttackerQualifies(damage->source, data->attackerMask)) {
        record->hitFlags |= kHolderHitRejected;
        return kHolderHitRefused;
    }
    record->hitFlags |= kHolderHitAccepted;
    record->lastHitTime = gGT.gameplayFrameCounter;
    record->lastHitType = damage->value;
    record->lastHitCode2 = damage->bytes[0];
    const float amount = countHits ? 1.0f : damage->amount;
    // A hit equal to the health left takes it to 0 without breaking; 5 against 5 is taken, 5.1
    // against 5 breaks.
    if (record->health < amount) {
        record->health = 0.0f;
        return kHolderHitBreaks;
    }
    record->health -= amount;
    return kHolderHitTaken;
}

// Hits call this with `useStageAnim` false and get the last stage's animation; messages 44 and 305
// ask for the current stage's own break animation first.
void HOLDER_Break(Instance* instance, bool useStageAnim) {
    using namespace holderfam;
    HolderRecord* record = HOLDER_Get(instance);
    const HolderObjectData* data = record != nullptr ? DataOf(instance) : nullptr;
    if (data == nullptr) return;
    record->hitFlags |= kHolderHitBroken;
    // Set before the blast and the broadcast go out: message 285 is ignored outside kHolderActive,
    // so damage that finds its way back cannot hit this holder again.
    record->state = kHolderBreaking;
    INSTANCE_TriggerAnimEvent(instance, kEventBreak, 0, 0, nullptr);
    ApplyRadialDamageAndImpulse(instance, data->breakDamage, data->breakRadius, 0, data->breakImpulse, nullptr, nullptr,
                                kDamageTypeHolder, 0.0f, 0.0f, nullptr);
    INSTANCE_BroadcastMessage(nullptr, kBrokenClassMask, kMsgBroken, Address(instance));
    const HolderStage* current = StageAt(instance, record->stage);
    if (useStageAnim && current != nullptr && current->breakAnim != kObjectAnimNone)
        INSTANCE_PlayObjectAnimOnce(instance, current->breakAnim);
    else
        PlayOnce(instance, StageAt(instance, LastStage(*data)), &HolderStage::enterByDamage);
    SwitchPrimitives(instance, false);
}

void HOLDER_Init(Instance* instance, GameTracker*) {
    using namespace holderfam;
    if (instance == nullptr) return;
    if (TearingDown(instance)) {
        // The setup gives the record back.
        if (HolderRecord* record = HOLDER_Get(instance)) Unlist(instance, record);
        return;
    }
    // A second call leaves the existing record, its health and its state untouched.
    if (instance->familyData != nullptr) return;
    const HolderObjectData* data = DataOf(instance);
    if (data == nullptr) return;
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(HolderRecord), qel::kMemTagMisc);
    if (block == nullptr) return;
    std::memset(block, 0, sizeof(HolderRecord));
    auto* record = ::new (block) HolderRecord{};
    SelectModel(instance, data->openModel);
    INSTANCE_EnsureExtraBlock(instance);
    // HOLDER_Get answers only when the record and the state mark are in place, so both are set
    // before the state function is installed.
    instance->familyData = record;
    instance->familyMarks |= kFamilyMarkState | kFamilyMarkOwned;
    record->flags = kObjStateFlagsAtBirth;
    ObjState::ChangeState(instance, &HOLDER_StateFunction, 0);
    record->state = kHolderActive;
    FillHealth(*data, record);
    record->lastRegenTime = gGT.gameTimeMs;
    SetUpAnimation(instance);
    PlayOnce(instance, StageAt(instance, 0), &HolderStage::settled);
    SwitchPrimitives(instance, true);
    // Only a holder that does damage when it breaks joins the proximity list. A negative result
    // means it was not added, so Unlist will not try to remove it.
    if (data->breakDamage != 0) record->listed = PHYSOBJ_ProximityAdd(instance, 0) >= 0;
}

void HOLDER_Process(Instance* instance) {
    using namespace holderfam;
    HolderRecord* record = HOLDER_Get(instance);
    const HolderObjectData* data = record != nullptr ? DataOf(instance) : nullptr;
    // Frozen and closed holders stop here, so they neither heal, animate nor let their hit flags
    // age.
    if (data == nullptr || (record->flags & kObjStateFrozen) || record->state == kHolderClosed) return;
    ObjState::TickTimers(instance, gGT.frameTime);
    if (data->regenPerSecond > 0 && record->health < record->maxHealth) {
        const float since = static_cast<float>(gGT.gameTimeMs - record->lastRegenTime);
        // Milliseconds become seconds: 20 ms at 5 points per second adds 0.1, and the result is
        // capped at the maximum.
        record->health += since * 0.001f * static_cast<float>(data->regenPerSecond);
        if (record->health > record->maxHealth) record->health = record->maxHealth;
    }
    // Stamped even at full health; otherwise the first hit would be healed at once for all the
    // time since the last healing.
    record->lastRegenTime = gGT.gameTimeMs;
    if (record->state == kHolderActive) {
        EvaluateStage(instance, *data, record);
    } else if (record->state == kHolderBroken) {
        // A kept holder moves on to kHolderSettled, so this runs once. One that is not kept stays
        // kHolderBroken, and the repeated calls only set bits that are already set.
        if (data->holderFlags & kHolderKeepBroken) {
            PlayOnce(instance, StageAt(instance, data->stageCount - 1), &HolderStage::settled);
            record->state = kHolderSettled;
        } else {
            PutOutOfPlay(instance);
        }
        instance->flags2 &= ~kSecondWordCleared;
        Unlist(instance, record);
    }
    // Drops the low 24 bits, so the results of a hit last until the next processed frame. The top
    // byte moves up one bit and bit 31 falls off.
    record->hitFlags = (record->hitFlags & 0xFF000000u) << 1;
    INSTANCE_UpdateAnimation(instance);
    // Checked after the animation update, so an end noted during that update is reported in the
    // same frame.
    if (record->flags & kObjStateAnimEnded) {
        INSTANCE_PostMessage(instance, kMsgAnimEnded, 0);
        record->flags &= ~kObjStateAnimEnded;
    }
    if (record->state == kHolderWobbling) INSTANCE_PostMessage(instance, kMsgWobble, 0);
}

uintptr_t HOLDER_StateFunction(Instance* instance, ObjStateMessage* message) {
    using namespace holderfam;
    HolderRecord* record = HOLDER_Get(instance);
    const HolderObjectData* data = record != nullptr ? DataOf(instance) : nullptr;
    if (data == nullptr || message == nullptr) return reinterpret_cast<uintptr_t>(message);
    const bool active = !(record->flags & kObjStateFrozen);
    const HolderStage* current = StageAt(instance, record->stage);
    switch (message->id) {
    case kObjStateMessageEnter:
    case kObjStateMessageLeave: return 0;
    case kMsgAnimEnded:
        // Each timed state ends here: a finished hit returns to the settled look, breaking becomes
        // broken, opening becomes active and closing becomes closed.
        if (record->state == kHolderActive) {
            PlayOnce(instance, current, &HolderStage::settled);
        } else if (record->state == kHolderBreaking) {
            record->hitFlags |= kHolderHitBreakEnded;
            record->state = kHolderBroken;
        } else if (record->state == kHolderOpening) {
            PlayOnce(instance, current, &HolderStage::settled);
            record->state = kHolderActive;
        } else if (record->state == kHolderClosing) {
            // The closed model is put on only now because the closing animation plays on the model
            // shown before.
            SelectModel(instance, data->closedModel);
            SwitchPrimitives(instance, true);
            record->state = kHolderClosed;
        }
        return 0;
    case 35: {
        const auto* saved = reinterpret_cast<const InstanceScriptData*>(message->data);
        if (saved == nullptr || saved->data == nullptr || saved->size < static_cast<int32_t>(sizeof(HolderSaveBlock)))
            return 0;
        HolderSaveBlock block;
        // Copied out because the saved bytes carry no promise of alignment for a HolderSaveBlock.
        std::memcpy(&block, saved->data, sizeof block);
        Restore(instance, *data, record, block);
        return 0;
    }
    case kMsgBreak:
        if (active && record->state != kHolderClosed) HOLDER_Break(instance, true);
        return 0;
    case 148:
    case 332: return 0;
    case kMsgWobble: {
        if (record->state != kHolderWobbling || (data->holderFlags & kHolderNoWobble)) return 0;
        const float t = static_cast<float>(gGT.gameTimeMs - record->wobbleStart) * 0.001f;
        const float g = data->wobbleAmplitude * std::sin(data->wobbleFrequency * t);
        const float a = t * data->wobbleSpin * 57.2957763671875f;
        // Worked out from the base and the time passed, not from the last position, so errors do
        // not add up. Height stays at the base.
        instance->position = qel::Vector3(record->wobbleBase.x + std::cos(a) * g, record->wobbleBase.y + std::sin(a) * g,
                                          record->wobbleBase.z);
        return 0;
    }
    case kMsgDamage: {
        const auto* damage = reinterpret_cast<const DamageMessageData*>(message->data);
        if (active && record->state == kHolderActive && damage != nullptr) Damage(instance, *data, record, damage);
        return 0;
    }
    case 300: {
        auto* sender = reinterpret_cast<Instance*>(message->data);
        // A required key of 0 means that no sender can open the holder this way. Whether it is
        // closed and not frozen is checked by message 303.
        if (record->requiredKey != 0 && sender != nullptr && INSTANCE_Query(sender, kQueryKey) == record->requiredKey)
            INSTANCE_PostMessage(instance, kMsgOpen, 0);
        return 0;
    }
    case kMsgOpen:
        if (!active || record->state != kHolderClosed) return 0;
        SelectModel(instance, data->openModel);
        SwitchPrimitives(instance, true);
        record->state = kHolderOpening;
        INSTANCE_PlayObjectAnimOnce(instance, data->openAnim);
        return 0;
    case 304:
        if (!active || record->state == kHolderClosed) return 0;
        record->state = kHolderClosing;
        INSTANCE_PlayObjectAnimOnce(instance, data->closeAnim);
        return 0;
    case 305: {
        // 0 leaves the health alone; a negative value such as -1 breaks the holder.
        if (message->data == 0) return 0;
        record->health = static_cast<float>(static_cast<int32_t>(message->data));
        if (record->health <= 0.0f) HOLDER_Break(instance, true);
        return 0;
    }
    case 306:
        // Opens without the opening animation or kHolderOpening, unlike message 303. Message 307
        // is the matching way to close at once.
        if (!active || record->state != kHolderClosed) return 0;
        SelectModel(instance, data->openModel);
        SwitchPrimitives(instance, true);
        PlayOnce(instance, current, &HolderStage::settled);
        record->state = kHolderActive;
        return 0;
    case 307:
        SelectModel(instance, data->closedModel);
        SwitchPrimitives(instance, true);
        record->state = kHolderClosed;
        return 0;
    case 309:
        if (record->state == kHolderBroken || record->state == kHolderSettled) Reset(instance, *data, record);
        return 0;
    case 310: {
        const auto* damage = reinterpret_cast<const DamageMessageData*>(message->data);
        const char* name = instance->object != nullptr ? instance->object->name : nullptr;
        // Compares the first 17 letters without regard to case, so an object name with a suffix,
        // such as "CollectableHolder2", is left out as well.
        if (name != nullptr && strncasecmp(name, kHolderName, sizeof kHolderName - 1) == 0) return 0;
        if (!active || record->state == kHolderClosed) return 0;
        if (data->redirectFlags & kHolderRedirectChained) {
            INSTANCE_PostMessage(instance, kMsgBreak, 0);
            return 0;
        }
        if (damage == nullptr) return 0;
        // The message is copied so that the sender's data stays unchanged for its other readers.
        // The copy keeps the source and event id, so a repeat is still recognised and Retaliate
        // has a target.
        auto* copy = static_cast<DamageMessageData*>(qel::ScratchRing_Alloc((sizeof(DamageMessageData) + 15) & ~size_t{15}));
        std::memcpy(static_cast<void*>(copy), damage, sizeof *copy);
        copy->moreWords[kDamageMarkerWord] = kDamageMarkerChained;
        copy->amount = data->chainAmount;
        INSTANCE_PostMessage(instance, kMsgDamage, Address(copy));
        return 0;
    }
    case 333:
    case 334:
        // Keeps the shift to bits 0 to 6. The data is unsigned, so a negative number arrives as a
        // huge one and is ignored.
        if (message->data <= 6) {
            const uint32_t bit = 1u << message->data;
            if (message->id == 333)
                instance->flags3 &= ~bit;
            else
                instance->flags3 |= bit;
        }
        return 0;
    case 11:
    case 22:
    case 25:
    case 47:
    case 49: return OBJSTATE_HandleSharedMessages(instance, message);
    case 55:
        instance->flags2 |= kSecondWordFlag55;
        return INSTANCE_HandleFlagMessages(instance, message);
    case 56:
        instance->flags2 &= ~kSecondWordFlag55;
        return INSTANCE_HandleFlagMessages(instance, message);
    default: return INSTANCE_HandleFlagMessages(instance, message);
    }
}

uintptr_t HOLDER_Query(Instance* instance, int32_t query) {
    using namespace holderfam;
    const HolderRecord* record = HOLDER_Get(instance);
    const HolderObjectData* data = record != nullptr ? DataOf(instance) : nullptr;
    if (data == nullptr) return STATEOBJ_Query(instance, query);
    const int16_t state = record->state;
    const bool broken = state == kHolderBreaking || state == kHolderBroken || state == kHolderSettled;
    switch (query) {
    case 1: return 32;
    case 23: {
        // Same layout as message 35 reads back: an InstanceScriptData that points to the 8-byte
        // block, both taken from the scratch ring.
        auto* block = static_cast<HolderSaveBlock*>(qel::ScratchRing_Alloc(sizeof(HolderSaveBlock)));
        block->kind = state == kHolderBroken || state == kHolderSettled ? 1 : state == kHolderClosed ? 2 : 0;
        block->health = record->health;
        auto* answer = static_cast<InstanceScriptData*>(qel::ScratchRing_Alloc(sizeof(InstanceScriptData)));
        answer->size = sizeof(HolderSaveBlock);
        answer->data = reinterpret_cast<const uint8_t*>(block);
        return Address(answer);
    }
    case 25: return (record->flags & kObjStateFrozen) == 0 ? 1 : 0;
    case 26: return (record->flags & kObjStateFrozen) != 0 ? 1 : 0;
    case 30:
    case 332: return record->health > 0.0f ? 1 : 0;
    case 45:
        return state == kHolderClosing || state == kHolderOpening || state == kHolderWobbling || state == kHolderBreaking
                   ? 1
                   : 0;
    case 78: {
        const float one = 1.0f;
        uint32_t bits;
        // Answers with the bit pattern of 1.0f (0x3F800000), not the integer 1, so the caller must
        // read the result as a float.
        std::memcpy(&bits, &one, sizeof bits);
        return bits;
    }
    case 95: return 1;
    case 98:
        return ((instance->flags & 0x200u) && (instance->flags2 & kOutOfPlaySecond)) || (instance->flags & kInstanceFrozen)
                   ? 1
                   : 0;
    // The mask is signed, so the test below zero asks for its top bit.
    case 119: return HOLDER_IsActive(instance) && state == kHolderActive && data->attackerMask < 0 ? 1 : 0;
    case 120: return data->retaliationAmount;
    case 121: return data->retaliationValue2;
    case 122: return data->retaliationValue3;
    case 128:
    case 129:
    case 130:
    // Gives the bit itself, not 0 or 1: query 130 answers 4 when bit 2 is set.
    case 131: return record->hitFlags & (1u << (query - 128));
    // Cut to a whole number, so 2.99 reads as 2 and a health of 0.99 reads as 0 although the
    // holder is not broken.
    case 132: return static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(record->health)));
    case 190: return broken ? 0 : 1;
    case 193: return state != 0 ? 1 : 0;
    case 194: return state == 0 ? 1 : 0;
    case 204: return broken ? 1 : 0;
    case 205: return data->queryByte;
    case 221: {
        auto* v = static_cast<float*>(qel::ScratchRing_Alloc(4 * sizeof(float)));
        v[0] = v[1] = v[3] = 0.0f;
        v[2] = 160.0f;
        return Address(v);
    }
    // lastHitTime holds a frame count, not milliseconds, so this is true only during the frame of
    // an accepted hit.
    case 246: return record->lastHitTime == gGT.gameplayFrameCounter ? 1 : 0;
    case 247: return static_cast<uintptr_t>(static_cast<intptr_t>(record->lastHitType));
    case 248: return static_cast<uintptr_t>(static_cast<intptr_t>(record->lastHitCode1));
    case 249: return static_cast<uintptr_t>(static_cast<intptr_t>(record->lastHitCode2));
    case 333: {
        auto* out = reinterpret_cast<float*>(INSTANCE_GetQueryData());
        if (out == nullptr) return 0;
        out[0] = 632.1f;
        out[1] = 158.025f;
        out[2] = 800.0f;
        out[3] = 632.1f;
        return 1;
    }
    default: return STATEOBJ_Query(instance, query);
    }
}
