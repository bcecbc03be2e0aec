/*
 * Finds an enemy's data components and decides which component set is current. Readers start at
 * the current set in the enemy's data block and follow its next links until a set names the wanted
 * slot. The selector picks a set by key, by damage or by score and hands it to Apply, which
 * carries out the change. At birth ReadEnemyObjectData takes a variant from the shared groups and
 * then forces the first selection; before that the selector holds no set and the slot lookups give
 * null. Each use taken with Acquire needs a Release with the same id and index, or its group stays
 * occupied.
 */
#include "ai/enemy_components.h"

#include <cstring>

#include "ai/enemy_data_block.h"
#include "core/math/random.h"
#include "data/objects/object_tracker.h"
#include "data/stream/stream_unit.h"
#include "game/combat/health_component.h"
#include "instance/record/family_data.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"

namespace {

// Null both for an instance without an enemy data block and for one whose selector has no set. The
// chain walk takes null as an empty chain, so the accessors need no check of their own.
const EnemyComponentSet* CurrentSet(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? block->selector.current : nullptr;
}

// Reads a field of the per-instance intro record without leaving its unit's
// data.
template <class T>
bool IntroField(const Instance* instance, uint32_t offset, T* out) {
    // The byte count runs from the record's start to the end of the field, so a u32 at 104 needs
    // 108 bytes. A record that is too short fails here and leaves out untouched, which lets a
    // caller put a default in it first.
    const uint8_t* record = ENEMY_GetIntroRecord(instance, offset + sizeof(T));
    if (record == nullptr) return false;
    // Copied bytewise, since the record is plain bytes and promises no alignment for the field.
    std::memcpy(out, record + offset, sizeof(T));
    return true;
}

// The variants of a loaded variant object: its family data's list, read only
// inside the object's section.
struct VariantList {
    // Points into the loaded object's section and is no copy, so it holds while that object stays
    // loaded.
    const qel::Ref32<void>* variants = nullptr;
    int32_t count = 0;
};
// Pointers into the object's section are tested against its bounds before they are read. A failed
// test gives the empty list, so a count above 0 tells the caller that entries can be read for the
// indices Acquire hands out.
VariantList LoadedVariants(int32_t objectId) {
    VariantList out;
    const ObjectTrackerEntry* entry = INSTANCE_GetLoadedObject(objectId);
    if (entry == nullptr || entry->objectData == nullptr || entry->dataSize < sizeof(ObjectDefinition)) return out;
    const auto* begin = static_cast<const uint8_t*>(entry->objectData);
    const uint8_t* end = begin + entry->dataSize;
    const auto* def = static_cast<const ObjectDefinition*>(entry->objectData);
    const auto* record = reinterpret_cast<const EnemyVariantObjectRecord*>(def->familyData.Get());
    const auto* at = reinterpret_cast<const uint8_t*>(record);
    // The order of the tests matters: once at is known to lie between begin and end, end - at
    // cannot be negative and turn into a huge size_t.
    if (at == nullptr || at < begin || at > end || static_cast<size_t>(end - at) < sizeof(EnemyVariantObjectRecord))
        return out;
    if (record->variantCount <= 0) return out;
    // The first 16 list entries are enough to check, because Acquire never returns an index of 16
    // or more. With 20 variants, used is 16 and 64 bytes of the list must lie inside the section.
    const int32_t used = record->variantCount < EnemyVariantGroups::kCounters ? record->variantCount
                                                                              : EnemyVariantGroups::kCounters;
    const auto* list = reinterpret_cast<const uint8_t*>(record->variants.Get());
    if (list == nullptr || list < begin || list > end || static_cast<size_t>(end - list) < sizeof(uint32_t) * used)
        return out;
    out.variants = record->variants.Get();
    // The full count is passed on and can exceed the entries checked above. Index the list with
    // what Acquire returns; do not loop up to count.
    out.count = record->variantCount;
    return out;
}

// An object id of 0 marks a free group, which is why Acquire and Release turn away ids below 1
// before they search.
EnemyVariantGroups::Group s_groups[EnemyVariantGroups::kGroups];

}  // namespace

// ---- the chain ----

const EnemyComponentSet* ENEMY_FindSetWithComponent(const EnemyComponentSet* set, uint32_t slot) {
    // A slot must be a multiple of 4 from the first slot to the last; anything else gives null and
    // never reaches Slot.
    if (slot < kEnemyFirstSlot || slot > kEnemyLastSlot || (slot & 3) != 0) return nullptr;
    // The step limit ends the walk even if the links form a loop. A component 1024 or more links
    // away counts as absent.
    for (int32_t step = 0; set != nullptr && step < kEnemyMaxChain; ++step, set = set->next.Get())
        if (set->Slot(slot) != nullptr) return set;
    return nullptr;
}

// The nearest set that names the slot wins, so an earlier set overrides the same component of a
// later one.
const void* ENEMY_FindComponent(const EnemyComponentSet* set, uint32_t slot) {
    const EnemyComponentSet* holder = ENEMY_FindSetWithComponent(set, slot);
    return holder != nullptr ? holder->Slot(slot) : nullptr;
}

const EnemyObjectDataRecord* ENEMY_GetObjectDataRecord(const Instance* instance) {
    if (instance == nullptr || instance->objectData == nullptr) return nullptr;
    // The class is tested before the magic, as the object data of another class need not be laid
    // out as this record.
    if ((INSTANCE_GetObjectClassFlags(instance) & kObjectClassEnemy) == 0) return nullptr;
    const auto* record = static_cast<const EnemyObjectDataRecord*>(instance->objectData);
    return record->magic == kEnemyObjectDataMagic ? record : nullptr;
}

const uint8_t* ENEMY_GetIntroRecord(const Instance* instance, uint32_t bytes) {
    if (instance == nullptr || instance->overrides == nullptr) return nullptr;
    const auto* record = static_cast<const uint8_t*>(instance->overrides);
    // Callers pass the end of the furthest field they will read; the pointer is checked for that
    // many bytes and no more.
    return STREAM_LevelBytesFrom(record) >= bytes ? record : nullptr;
}

const EnemyComponentSet* ENEMY_GetCurrentComponentSet(const Instance* instance) { return CurrentSet(instance); }

// ---- accessors ----

const EnemyWeaponComponent* GetWeaponComponent(const Instance* instance) {
    // The lookup ends in an unchecked cast, so here and in the accessors below the slot constant
    // and the record type must belong together.
    return ENEMY_FindComponentAs<EnemyWeaponComponent>(CurrentSet(instance), kEnemySlotWeapon);
}
const EnemyHeadBoneComponent* GetHeadBoneComponent(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyHeadBoneComponent>(CurrentSet(instance), kEnemySlotHeadBone);
}
const EnemyHealthComponent* GetHealthDataComponent(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyHealthComponent>(CurrentSet(instance), kEnemySlotHealth);
}
const void* GetCombatMoveComponent(const Instance* instance) {
    return ENEMY_FindComponent(CurrentSet(instance), kEnemySlotCombatMove);
}
const EnemyPhysicsProxyComponent* GetPhysicsProxyComponent(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyPhysicsProxyComponent>(CurrentSet(instance), kEnemySlotPhysicsProxy);
}
const EnemySpawnComponent* GetSpawnComponent(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemySpawnComponent>(CurrentSet(instance), kEnemySlotSpawn);
}
const EnemyMovementComponent* GetMovementComponent(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyMovementComponent>(CurrentSet(instance), kEnemySlotMovement);
}
namespace {

// Gives -1 for an instance without an enemy data block, which keeps it apart from an enemy whose
// flag is 0.
int32_t EnemyChainPayloadFlag(const Instance* instance) {
    if (ENEMY_GetData(instance) == nullptr) return -1;
    const EnemyMovementComponent* movement = GetMovementComponent(instance);
    return movement != nullptr ? movement->surfaceAligned : 0;
}

}  // namespace

void ENEMY_InstallChainPayloadFlag() { INSTANCE_SetChainPayloadFlagHook(&EnemyChainPayloadFlag); }

const void* GetVaultComponent(const Instance* instance) {
    return ENEMY_FindComponent(CurrentSet(instance), kEnemySlotVault);
}

const EnemyIdleAnimRecord* GetIdleAnimComponent(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyIdleAnimRecord>(CurrentSet(instance), kEnemySlotIdleAnims);
}

const EnemyPostureRecord* GetPostureComponent(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyPostureRecord>(CurrentSet(instance), kEnemySlotPosture);
}

const EnemyNapComponent* GetNapComponent(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyNapComponent>(CurrentSet(instance), kEnemySlotNapBehavior);
}

const EnemyPuppetComponent* GetPuppetComponent(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyPuppetComponent>(CurrentSet(instance), kEnemySlotPuppetBehavior);
}

const EnemyTargetingParams* GetTargetingParams(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyTargetingParams>(CurrentSet(instance), kEnemySlotTargeting);
}

const void* GetQueryComponent(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // While the override is active its reference is the answer even when it is null. The chain is
    // asked when the flag is off or there is no override record.
    if (block != nullptr && block->overrideActive && block->overrideRecord != nullptr) {
        qel::Ref32<void> ref;
        std::memcpy(&ref, block->overrideRecord + kEnemyOverrideQueryOffset, sizeof ref);
        return ref.Get();
    }
    return ENEMY_FindComponent(CurrentSet(instance), kEnemySlotQuery);
}

// ---- the selector ----

bool EnemyComponentSelector::HealthInBand(const Instance* instance, float minimum, float maximum) {
    const qel::HealthComponent* health = instance != nullptr ? instance->health : nullptr;
    // A maximum of 0 or less would spoil the division below, so it counts as out of the band.
    if (health == nullptr || health->m_maximum <= 0) return false;
    // The limits themselves tell whether a band means a fraction or plain health. With 30 health
    // of 120, a band of 0.2 to 0.5 tests 0.25 and a band of 20 to 50 tests 30; both pass. A band
    // of 0 to 50 is plain health, because its maximum is above 1.5.
    const bool fraction = minimum < 1.5f && maximum <= 1.5f;
    const float value = fraction ? static_cast<float>(health->m_health) / static_cast<float>(health->m_maximum)
                                 : static_cast<float>(health->m_health);
    return minimum <= value && value <= maximum;
}

// The selector's fields change after the calls that announce the set, so whatever those calls run
// still finds the old current set. A null set skips the announcements, leaves currentKey as it was
// and leaves the enemy without components.
void EnemyComponentSelector::Apply(Instance* instance, const EnemyComponentSet* set) {
    // Choosing the current set again must not replay its animation event or clear the target. The
    // permit survives this return as well.
    if (set == current) return;
    if (set != nullptr) {
        EnemyDataBlock* block = ENEMY_GetData(instance);
        if ((set->setFlags & kEnemySetClearsTarget) && block != nullptr) block->targeting.ClearTarget();
        if (const auto* mask = static_cast<const EnemyPartMaskComponent*>(set->Slot(kEnemySlotPartMask)))
            INSTANCE_ApplyPartMask(instance, mask->mask);
        if (set->animEvent != kEnemyNoAnimEvent) INSTANCE_TriggerAnimEvent(instance, set->animEvent, 255, 0, nullptr);
        ENEMY_CallComponentSetEvent(instance, set->key);
        currentKey = static_cast<int32_t>(set->key);
    }
    current = set;
    // A permit lasts until the next change of set; SelectForDamage has to set it again after this
    // call.
    advancePermit = 0;
}

void EnemyComponentSelector::SelectByKey(Instance* instance, int32_t key, bool force) {
    if (key == currentKey && !force) return;
    // Apply overwrites this with the chosen set's own key when the set changes. If the default set
    // stands in for a missing key, currentKey ends as the default's key, or stays the requested
    // one when the default was current already.
    currentKey = key;
    const EnemyComponentSet* chosen = nullptr;
    if (const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance)) {
        const qel::Ref32<EnemyComponentSet>* sets = data->sets.Get();
        for (uint32_t i = 0; sets != nullptr && i < data->setCount && chosen == nullptr; ++i) {
            const EnemyComponentSet* set = sets[i].Get();
            // A negative selection word or the not-by-key flag takes a set out of this search. The
            // default set is used without these tests.
            if (set == nullptr || set->selectFlags < 0 || (set->selectFlags & kEnemySetNotByKey)) continue;
            if (set->key == static_cast<uint32_t>(key)) chosen = set;
        }
        if (chosen == nullptr) chosen = data->defaultSet.Get();
    }
    Apply(instance, chosen);
    EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return;
    // Cleared before the roll, so a drop granted under an earlier set does not carry over when the
    // new chain has no weapon component or the roll fails.
    block->flags.Clear(kEnemyFlagDropsWeapon);
    if (const auto* weapon = ENEMY_FindComponentAs<EnemyWeaponComponent>(current, kEnemySlotWeapon)) {
        const uint32_t roll = qel::GlobalRandomGenerator().Next() % 100u;
        // The roll runs from 0 to 99: a chance of 30 passes for 0 to 29, a chance of 0 never
        // passes and one of 100 always does.
        if (static_cast<int32_t>(roll) < weapon->dropChance) block->flags.Set(kEnemyFlagDropsWeapon);
    }
    // Comes after Apply, when the new set is in place for the senses to read.
    block->senses.ReselectSenseParams();
}

void EnemyComponentSelector::SelectForDamage(Instance* instance, uint32_t damageType, float amount) {
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    const qel::Ref32<EnemyComponentSet>* sets = data != nullptr ? data->sets.Get() : nullptr;
    if (sets == nullptr) return;
    const EnemyComponentSet* best = nullptr;
    // Starting at 1 keeps a set without conditions, which scores 1, from winning. Damage that
    // meets no set's conditions leaves the current set alone.
    int32_t bestScore = 1;
    for (uint32_t i = 0; i < data->setCount; ++i) {
        const EnemyComponentSet* set = sets[i].Get();
        if (set == nullptr || set->selectFlags < 0) continue;
        // A health band and a damage condition both met give 3, one of them alone gives 2, and a
        // failed one gives 0. An amount of 40 meets a range of 25 to 60 of the same damage type;
        // both ends count.
        int32_t score = 1;
        if (set->setFlags & kEnemySetNeedsHealthBand)
            score = HealthInBand(instance, set->healthBandMin, set->healthBandMax) ? 2 : 0;
        if (score > 0 && (set->setFlags & kEnemySetNeedsDamage)) {
            // A permit still held from an earlier damage selection meets the condition whatever
            // the type and amount of this hit.
            bool passes = advancePermit != 0;
            const EnemyDamageRange* ranges = set->damageRanges.Get();
            for (uint32_t r = 0; !passes && ranges != nullptr && r < set->damageRangeCount; ++r)
                passes = ranges[r].damageType == damageType && ranges[r].minimum <= amount && amount <= ranges[r].maximum;
            score = passes ? score + 1 : 0;
        }
        if (score > bestScore) {
            best = set;
            bestScore = score;
        }
    }
    if (best == nullptr) return;
    Apply(instance, best);
    // Must follow Apply, which clears the permit on a change of set. Without it SelectByScore
    // would rate a set that needs damage at 0 and could drop it on its next run.
    advancePermit = 1;
}

void EnemyComponentSelector::SelectByScore(Instance* instance) {
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    if (data == nullptr) return;
    const qel::Ref32<EnemyComponentSet>* sets = data->sets.Get();
    const EnemyComponentSet* best = nullptr;
    // Starting at 0 lets the current set tie with a score of 0 and keep its place while no other
    // set scores. A set scoring 1 or more replaces it, before or after it in the array.
    int32_t bestScore = 0;
    for (uint32_t i = 0; sets != nullptr && i < data->setCount; ++i) {
        const EnemyComponentSet* set = sets[i].Get();
        if (set == nullptr) continue;
        const bool exclusive = (set->setFlags & kEnemySetExclusive) != 0;
        int32_t score = 0;
        if (set->selectFlags >= 0 && !(exclusive && set->key != static_cast<uint32_t>(currentKey))) {
            // An exclusive set with the current key reaches 3 inside its health band and beats a
            // plain set at 1; outside the band it falls to 0.
            score = exclusive ? 2 : 1;
            if (set->setFlags & kEnemySetNeedsHealthBand)
                score = HealthInBand(instance, set->healthBandMin, set->healthBandMax) ? score + 1 : 0;
            if (score > 0 && (set->setFlags & kEnemySetNeedsDamage)) score = advancePermit != 0 ? score + 1 : 0;
        }
        // A set scoring 0 can only be the current one here.
        if (score > bestScore || (score == bestScore && set == current)) {
            best = set;
            bestScore = score;
        }
    }
    // When the best set is already current, Apply returns at once, so a call that changes nothing
    // has no side effects.
    Apply(instance, best != nullptr ? best : data->defaultSet.Get());
}

// ---- variant groups ----

int32_t EnemyVariantGroups::Acquire(int32_t objectId, int32_t count) {
    if (objectId < 1 || count < 1) return -1;
    // A group keeps 16 counters: a variant object naming more spreads the
    // enemies over its first 16.
    if (count > kCounters) count = kCounters;
    for (Group& group : s_groups) {
        if (group.objectId != objectId) continue;
        // The count stored when the group was created decides here, not the one passed in.
        const int32_t n = group.count < kCounters ? group.count : kCounters;
        int32_t pick = 0;
        // The strict comparison keeps the earliest of equals: uses of 2, 1, 1 pick index 1.
        for (int32_t i = 1; i < n; ++i)
            if (group.uses[i] < group.uses[pick]) pick = i;
        ++group.uses[pick];
        return pick;
    }
    // Reached when no group holds the id, so one id never occupies two groups.
    for (Group& group : s_groups) {
        if (group.objectId != 0) continue;
        group = Group{};
        group.objectId = objectId;
        group.count = count;
        group.uses[0] = 1;
        return 0;
    }
    return -1;
}

void EnemyVariantGroups::Release(int32_t objectId, int32_t index) {
    if (objectId <= 0 || index < 0 || index >= kCounters) return;
    for (Group& group : s_groups) {
        if (group.objectId != objectId) continue;
        // Stops at 0, so a surplus Release cannot push a counter negative and make that variant
        // look least used.
        if (group.uses[index] > 0) --group.uses[index];
        const int32_t n = group.count < kCounters ? group.count : kCounters;
        bool unused = true;
        for (int32_t i = 0; i < n && unused; ++i) unused = group.uses[i] == 0;
        // Emptying the group sets its id to 0 and lets another object take it. With uses of 0, 1,
        // 0, releasing index 1 frees the group.
        if (unused) group = Group{};
        return;
    }
}

// An index out of range gives a shared empty group, so callers can read the result without a
// check.
const EnemyVariantGroups::Group& EnemyVariantGroups::At(int32_t group) {
    static const Group kNone{};
    return group >= 0 && group < kGroups ? s_groups[group] : kNone;
}

void EnemyVariantGroups::Clear() {
    // Enemies keep the id and index stored in their data blocks; this forgets the counts alone.
    for (Group& group : s_groups) group = Group{};
}

// ---- birth ----

void ReadEnemyObjectData(EnemyComponentSelector& selector, Instance* instance) {
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    if (data == nullptr) return;
    EnemyDataBlock* block = ENEMY_GetData(instance);
    // 1. The model setup list's entries belong to the instance model, which
    // applies none yet; the list itself is checked at load.
    // 2. The variant object (the intro may name another) and the start key.
    int32_t objectId = data->variantObjectId;
    uint16_t introObject = 0;
    // An intro id of 0, or a record shorter than 134 bytes, leaves the object data's own variant
    // object in charge.
    if (IntroField(instance, kEnemyIntroVariantObject, &introObject) && introObject != 0) objectId = introObject;
    // Stays 0 when the intro has no key. 0 is also the selector's initial currentKey, so the
    // selection below must be forced, or a start key of 0 would return early and leave the enemy
    // without a set.
    uint32_t startKey = 0;
    IntroField(instance, kEnemyIntroKey, &startKey);
    // 3. A loaded variant object with variants gives the enemy one.
    if (objectId > 0 && block != nullptr) {
        const VariantList variants = LoadedVariants(objectId);
        if (variants.count > 0) {
            const int32_t index = EnemyVariantGroups::Acquire(objectId, variants.count);
            // With all four groups held by other ids Acquire gives -1, and the enemy goes on
            // without a variant.
            if (index >= 0) {
                // The id and index are kept together because Release needs both to give this use
                // back.
                block->variant.objectId = objectId;
                block->variant.index = index;
                block->variant.variants = variants.variants;
                block->variant.entry = variants.variants[index].Get();
            }
        }
    }
    // 4.
    selector.SelectByKey(instance, static_cast<int32_t>(startKey), true);
    // 5.
    if (block != nullptr) {
        block->combat.SetStartStamp(GameTime{0, GameTime::kClockStartWhole}, static_cast<float>(data->combatStartDelay));
    }
}

void ENEMY_CallComponentSetEvent(Instance*, uint32_t) {}
