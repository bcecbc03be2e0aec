// Arbitrary enemy object data through the load check; for data the check
// accepts, everything the enemy code reads is read the way it reads it: each
// set of the array and the default set, every component along each chain
// (the health definition with its multipliers, the sense parameters the nap
// and investigate data name, the idle animation entries, the posture
// record, the puppet's movement definitions with the records they name),
// the reaction parameters and their alternative, the hit reactions with
// their entries, bone groups and bone table, the hit filter's keys,
// the attack timing, the aim table with its entries, the death data with
// its animation table and dead-body proxy, the cover-and-flank component
// with its movement definitions, cover records and move-by attacks, the
// close tuning's definition, the hit filter's flee tuning,
// the patrol tuning with its movement definitions, animation list and
// attack definitions (their volume lists and follow-ups, the moving attacks
// of every movement definition likewise), the
// look-at and behaviour movement tunings and the 3D mover settings,
// the damage ranges, hurt lists and their shapes,
// the attached shapes and the model setup list, so a count or reference the
// check lets past the section, or a chain that never ends, is found.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "../objectdef/objectdef_input.h"
#include "ai/enemy_components.h"
#include "ai/enemy_fall_records.h"
#include "ai/enemy_object_check.h"
#include "core/memory/allocator.h"

namespace {
volatile uint32_t g_sink = 0;
void Touch(const void* record, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(record);
    for (size_t i = 0; i < bytes; ++i) g_sink = g_sink + p[i];
}

// An upper-body attack and its volume lists.
void ReadMoveAttackDef(const void* bytes) {
    const auto* def = static_cast<const EnemyMoveAttackDef*>(bytes);
    if (def == nullptr) return;
    Touch(def, sizeof *def);
    Touch(def->primitives.Get(), 4 * size_t{def->primitiveCount});
    Touch(def->geometries.Get(), 4 * size_t{def->geometryCount});
}

void ReadHitRecord(const EnemyHitReactionDef* set);

// An attack, its volume lists and the follow-ups it chains into, each once.
void ReadAttackDef(const void* bytes) {
    std::vector<const EnemyAttackDef*> work{static_cast<const EnemyAttackDef*>(bytes)};
    std::unordered_set<const EnemyAttackDef*> seen;
    while (!work.empty()) {
        const EnemyAttackDef* def = work.back();
        work.pop_back();
        if (def == nullptr || !seen.insert(def).second) continue;
        Touch(def, sizeof *def);
        Touch(def->primitives.Get(), 4 * size_t{def->primitiveCount});
        Touch(def->geometries.Get(), 4 * size_t{def->geometryCount});
        if (!def->reactionRecord.IsNull()) ReadHitRecord(def->reactionRecord.Get());
        for (const auto& next : def->rangedFollowUps) work.push_back(next.Get());
        work.push_back(def->meleeFollowUp.Get());
    }
}

// A movement definition and what the locomotion states read through it.
void ReadMoveDef(const void* bytes) {
    const EnemyMoveDef* def = EnemyMoveDef::From(bytes);
    if (def == nullptr) return;
    Touch(def, sizeof *def);
    if (const MoveAnimSet* set = def->NormalAnimSet()) Touch(set, sizeof *set);
    if (const uint8_t* corner = def->cornerRecord.Get()) {
        Touch(corner, kEnemyCornerRecordBytes);
        // The corner states read its definitions' landing records.
        for (const uint32_t at : kEnemyCornerDefinitionOffsets)
            if (const uint8_t* record = reinterpret_cast<const JumpEntry*>(corner + at)->landing.Get())
                Touch(record, kJumpLandingRecordBytes);
    }
    if (const void* flyer = def->flyerRecord.Get()) Touch(flyer, kEnemyFlyerRecordBytes);
    // The jump states read the entries and their landing records.
    auto landing = [](const JumpEntry& entry) {
        if (const uint8_t* record = entry.landing.Get()) Touch(record, kJumpLandingRecordBytes);
    };
    for (const JumpEntry* entry : {&def->jumpDown, &def->jumpUp, &def->jumpLevel}) landing(*entry);
    Touch(def->JumpEntries(), sizeof(JumpEntry) * static_cast<size_t>(def->jumpEntryCount));
    for (int32_t i = 0; i < def->jumpEntryCount; ++i) landing(def->JumpEntries()[i]);
    if (const EnemyMoveAttackRecord* attacks = def->moveAttacks.Get()) {
        Touch(attacks, sizeof *attacks);
        ReadMoveAttackDef(attacks->firstRanged.Get());
        ReadMoveAttackDef(attacks->secondRanged.Get());
        ReadMoveAttackDef(attacks->melee.Get());
    }
}

// A hit reaction entry and its bone groups.
void ReadHitEntry(const EnemyHitReactionEntry& entry) {
    Touch(&entry, sizeof entry);
    Touch(entry.boneGroups.Get(), entry.boneGroupCount);
    Touch(entry.items.Get(), sizeof(EnemyHitReactionItem) * size_t{entry.itemCount});
}

// The hit reactions as the damage reaction walks them.
// The record with the records that stand in for it, as the hit states read them.
void ReadHitReactions(const EnemyHitReactionDef* set) {
    if (set == nullptr) return;
    ReadHitRecord(set);
    for (const auto& other : {set->napRecord, set->queryRecord, set->alternateRecord})
        if (!other.IsNull()) ReadHitRecord(other.Get());
}

void ReadHitRecord(const EnemyHitReactionDef* set) {
    Touch(set, sizeof *set);
    ReadHitEntry(set->defaultEntry);
    for (uint32_t i = 0; i < set->boneSpecificCount; ++i) ReadHitEntry(set->boneSpecific.Get()[i]);
    for (uint32_t i = 0; i < set->genericCount; ++i) ReadHitEntry(set->generic.Get()[i]);
    Touch(set->boneTable.Get(), set->boneTableCount);
    for (uint32_t i = 0; i < set->gravityCount && i < 4; ++i) Touch(&set->gravities[i], sizeof set->gravities[i]);
    if (const EnemyDamageModifierTable* table = set->damageModifiers.Get()) {
        Touch(table, sizeof *table);
        Touch(table->Entries(), sizeof(EnemyDamageModifierEntry) * size_t{table->entryCount});
    }
}

void ReadSet(const EnemyComponentSet* set) {
    for (uint32_t slot = kEnemyFirstSlot; slot <= kEnemyLastSlot; slot += 4) {
        const void* component = ENEMY_FindComponent(set, slot);
        if (component == nullptr) continue;
        Touch(component, 4);
        if (slot == kEnemySlotHealth) {
            const auto* health = static_cast<const EnemyHealthComponent*>(component);
            Touch(health, sizeof *health);
            if (const ObjectHealthRecord* def = health->definition.Get()) {
                Touch(def, sizeof *def);
                Touch(def->multipliers.Get(), def->multiplierCount * sizeof(ObjectHealthMultiplier));
            }
        }
        if (slot == kEnemySlotIdleAnims) {
            const auto* idle = static_cast<const EnemyIdleAnimRecord*>(component);
            Touch(idle, sizeof *idle);
            Touch(idle->list.Entries(), idle->list.count * sizeof(EnemyWeightedAnimEntry));
        }
        if (slot == kEnemySlotPosture) Touch(component, sizeof(EnemyPostureRecord));
        if (slot == kEnemySlotPatrol) {
            const auto* patrol = static_cast<const PatrolTuning*>(component);
            Touch(patrol, sizeof *patrol);
            ReadMoveDef(patrol->moveDef.Get());
            ReadAttackDef(patrol->attackKind2.Get());
            ReadAttackDef(patrol->attackKind3.Get());
            if (const EnemyWeightedAnimList* list = patrol->animList.Get()) {
                Touch(list, sizeof *list);
                Touch(list->Entries(), list->count * sizeof(EnemyWeightedAnimEntry));
            }
            for (uint32_t i = 0; i < patrol->moveEntryCount; ++i) {
                Touch(&patrol->moveEntries.Get()[i], sizeof(EnemyPatrolMoveEntry));
                ReadMoveDef(patrol->moveEntries.Get()[i].moveDef.Get());
            }
        }
        if (slot == kEnemySlotLookAt) Touch(component, sizeof(EnemyLookAtTuning));
        if (slot == kEnemySlotPursuit) Touch(component, sizeof(EnemyPursuitTuning));
        if (slot == kEnemySlotBehaviorMove) {
            const auto* tuning = static_cast<const EnemyBehaviorMoveTuning*>(component);
            Touch(tuning, sizeof *tuning);
            ReadMoveDef(tuning->circle.moveDef.Get());
            ReadMoveDef(tuning->combatMoveDef.Get());
            ReadMoveDef(tuning->nonCombatMoveDef.Get());
            ReadMoveDef(tuning->backAwayMoveDef.Get());
            ReadMoveDef(tuning->fireMoveDef.Get());
        }
        if (slot == kEnemySlotMover3D) Touch(component, kEnemyMover3DSettingsBytes);
        if (slot == kEnemySlotNapBehavior) {
            const auto* nap = static_cast<const EnemyNapComponent*>(component);
            Touch(nap, sizeof *nap);
            if (const EnemyNapStateRecord* record = nap->napState.Get()) Touch(record, sizeof *record);
        }
        if (slot == kEnemySlotThreatReaction) {
            const auto* threat = static_cast<const EnemyThreatReactionComponent*>(component);
            Touch(threat, sizeof *threat);
            Touch(threat->attackKinds.Get(), sizeof(EnemyAttackKindReaction) * size_t{threat->attackKindCount});
            if (const EnemySidestepComponent* sidestep = threat->sidestep.Get()) Touch(sidestep, sizeof *sidestep);
            for (const auto& attack : threat->diveAttacks) ReadAttackDef(attack.Get());
        }
        if (slot == kEnemySlotVault) {
            const auto* vault = static_cast<const EnemyVaultComponent*>(component);
            Touch(vault, sizeof *vault);
            Touch(vault->anims.Get(), sizeof(EnemyVaultAnimRecord) * size_t{vault->animCount});
            for (uint32_t i = 0; i < vault->entryCount; ++i) {
                const EnemyVaultEntry& entry = vault->entries.Get()[i];
                Touch(&entry, sizeof entry);
                if (const EnemyHitReactionDef* reaction = entry.hitReaction.Get()) ReadHitReactions(reaction);
            }
        }
        if (slot == kEnemySlotPlayerDeathReaction) Touch(component, sizeof(EnemyPlayerDeathTuning));
        if (slot == kEnemySlotPuppetBehavior) {
            const auto* puppet = static_cast<const EnemyPuppetComponent*>(component);
            Touch(puppet, sizeof *puppet);
            ReadMoveDef(puppet->runMoveDef.Get());
            ReadMoveDef(puppet->walkMoveDef.Get());
        }
        if (slot == kEnemySlotTargeting) Touch(component, sizeof(EnemyTargetingParams));
        if (slot == kEnemySlotReaction) {
            const auto* params = static_cast<const EnemyReactionParams*>(component);
            Touch(params, sizeof *params);
            if (const EnemyReactionParams* alternative = params->alternative.Get()) Touch(alternative, sizeof *alternative);
        }
        if (slot == kEnemySlotHitReactions) ReadHitReactions(static_cast<const EnemyHitReactionDef*>(component));
        if (slot == kEnemySlotHitFilter) {
            const auto* filter = static_cast<const EnemyHitFilter*>(component);
            Touch(filter, sizeof *filter);
            Touch(filter->keys.Get(), 4 * size_t{filter->count});
            if (const EnemyFleeTuning* flee = filter->flee.Get()) {
                Touch(flee, sizeof *flee);
                ReadMoveDef(flee->moveDef.Get());
            }
        }
        if (slot == kEnemySlotDeath) {
            const auto* death = static_cast<const EnemyDeathDataComponent*>(component);
            Touch(death, sizeof *death);
            if (death->animCount > 0)
                Touch(death->anims.Get(), static_cast<size_t>(death->animCount) * sizeof(EnemyDeathAnimEntry));
            if (const float* proxy = death->proxyData.Get()) Touch(proxy, 5 * sizeof(float));
            if (const EnemyProxyData* proxy = death->lyingProxy.Get()) Touch(proxy, sizeof *proxy);
            if (const EnemyProxyData* proxy = death->risingProxy.Get()) Touch(proxy, sizeof *proxy);
            if (death->regenerationCount > 0)
                Touch(death->regenerations.Get(),
                      static_cast<size_t>(death->regenerationCount) * sizeof(EnemyRegenerationEntry));
        }
        if (slot == kEnemySlotFall) {
            const auto* fall = static_cast<const EnemyFallComponent*>(component);
            Touch(fall, sizeof *fall);
            if (const EnemyProxyData* proxy = EnemyFallDataView(fall).FallProxy()) Touch(proxy, sizeof *proxy);
        }
        if (slot == kEnemySlotStun) {
            const auto* stun = static_cast<const EnemyStunComponent*>(component);
            Touch(stun, sizeof *stun);
            if (stun->entryCount > 0) Touch(stun->Entries(), static_cast<size_t>(stun->entryCount) * sizeof(EnemyStunEntry));
        }
        if (slot == kEnemySlotAttackTiming) Touch(component, sizeof(EnemyAttackTiming));
        if (slot == kEnemySlotCloseCombatTiming) {
            const auto* timing = static_cast<const EnemyCloseCombatTiming*>(component);
            Touch(timing, sizeof *timing);
            ReadMoveDef(timing->closeMoveDef.Get());
        }
        if (slot == kEnemySlotCoverFlank) {
            const auto* cover = static_cast<const EnemyCoverFlankComponent*>(component);
            Touch(cover, sizeof *cover);
            ReadMoveDef(cover->flank.moveDef.Get());
            ReadMoveDef(cover->cover.moveDef.Get());
            ReadMoveDef(cover->moveByMoveDef.Get());
            ReadAttackDef(cover->moveByFrontAttack.Get());
            ReadAttackDef(cover->moveByBackAttack.Get());
            if (const EnemyCoverData* data = cover->coverData.Get()) Touch(data, sizeof *data);
            if (const EnemyAtCoverData* data = cover->atCoverData.Get()) Touch(data, sizeof *data);
        }
        if (slot == kEnemySlotAimTable) {
            const auto* table = static_cast<const EnemyAimTable*>(component);
            Touch(table, sizeof *table);
            Touch(table->Entries(), table->count * sizeof(EnemyAimTableEntry));
        }
        if (slot == kEnemySlotNapBehavior || slot == kEnemySlotInvestigateBehavior)
            if (const void* params = static_cast<const qel::Ref32<void>*>(component)->Get()) Touch(params, 4);
    }
    for (const EnemyComponentSet* at = set; at != nullptr; at = at->next.Get()) {
        Touch(at, sizeof *at);
        Touch(at->damageRanges.Get(), at->damageRangeCount * sizeof(EnemyDamageRange));
        for (uint32_t i = 0; i < at->hurtCount; ++i)
            if (const EnemyAttachedShapeRecord* shape = at->hurtList.Get()[i].Get()) Touch(shape, sizeof *shape);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    objectdef_fuzz::Input input;
    if (!objectdef_fuzz::Split(data, size, input) || input.sectionSize < sizeof(EnemyObjectDataRecord)) return 0;
    const uint32_t length = input.sectionSize;
    auto* block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(length, qel::kMemTagMisc));
    std::memcpy(block, input.section, length);
    objectdef_fuzz::ApplyFixups(input, block);
    const auto* record = reinterpret_cast<const EnemyObjectDataRecord*>(block);
    std::string why;
    if (ENEMY_CheckObjectData(record, block, length, &why)) {
        for (uint32_t i = 0; i < record->setCount; ++i) ReadSet(record->sets.Get()[i].Get());
        ReadSet(record->defaultSet.Get());
        Touch(record->hurtShapes.Get(), record->hurtShapeCount * sizeof(EnemyAttachedShapeRecord));
        Touch(record->hitShapes.Get(), record->hitShapeCount * sizeof(EnemyAttachedShapeRecord));
        if (const auto* list = static_cast<const EnemyModelSetupList*>(record->modelSetupList.Get()))
            Touch(list, sizeof *list + 4 * size_t{list->count});
        if (const void* nav = record->navLayerSettings.Get()) Touch(nav, sizeof(EnemyNavSettings));
    }
    qel::GetDefaultAllocator()->Free(block);
    return 0;
}
