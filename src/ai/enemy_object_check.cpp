/*
 * Checks that the records an enemy object reaches by offset lie inside the object's bytes.
 * ENEMY_CheckDefinition picks out enemy definitions and passes their data to
 * ENEMY_CheckObjectData, which builds one Checker for the whole object. Record walks the component
 * set chains, Set goes through the slots of a set, and Nested follows the records a component
 * leads to, down to movement, attack and hit reaction definitions. A record's own bytes are
 * checked before its fields are read, since its counts and offsets steer the next step. The first
 * failure ends the check, with its reason in why.
 */
#include "ai/enemy_object_check.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ai/enemy_fall_records.h"
#include "data/objects/object_definition.h"
#include "data/res/section_span.h"

namespace {

// Returns false so that a check can record its reason and leave in one statement. A null why drops
// the text but not the result.
bool Fail(std::string* why, const std::string& reason) {
    if (why != nullptr) *why = reason;
    return false;
}

// The bytes the code reads of a component, by slot: the records whose layout
// is known here; any other component must hold at least its first word.
uint32_t ComponentBytes(uint32_t slot) {
    // The result is the least size a component must have; Set asks for it before Nested reads any
    // field. Entries that follow a record, or records it names, are not counted here but checked
    // in Nested.
    switch (slot) {
    case kEnemySlotWeapon: return sizeof(EnemyWeaponComponent);
    case kEnemySlotHeadBone: return sizeof(EnemyHeadBoneComponent);
    case kEnemySlotHealth: return sizeof(EnemyHealthComponent);
    case kEnemySlotPhysicsProxy: return sizeof(EnemyPhysicsProxyComponent);
    case kEnemySlotSpawn: return sizeof(EnemySpawnComponent);
    case kEnemySlotMovement: return sizeof(EnemyMovementComponent);
    case kEnemySlotMeter: return sizeof(EnemyMeterParams);
    case kEnemySlotIdleAnims: return sizeof(EnemyIdleAnimRecord);
    case kEnemySlotNapBehavior: return sizeof(EnemyNapComponent);
    case kEnemySlotInvestigateBehavior: return sizeof(EnemyInvestigateTuning);
    case kEnemySlotSearch: return sizeof(EnemySearchTuning);
    case kEnemySlotPuppetBehavior: return sizeof(EnemyPuppetComponent);
    case kEnemySlotTargeting: return sizeof(EnemyTargetingParams);
    case kEnemySlotTactic: return sizeof(EnemyTacticComponent);
    case kEnemySlotPosture: return sizeof(EnemyPostureRecord);
    case kEnemySlotPatrol: return sizeof(PatrolTuning);
    case kEnemySlotLookAt: return sizeof(EnemyLookAtTuning);
    case kEnemySlotBehaviorMove: return sizeof(EnemyBehaviorMoveTuning);
    case kEnemySlotPlayerDeathReaction: return sizeof(EnemyPlayerDeathTuning);
    case kEnemySlotPursuit: return sizeof(EnemyPursuitTuning);
    case kEnemySlotMover3D: return kEnemyMover3DSettingsBytes;
    case kEnemySlotFall: return sizeof(EnemyFallComponent);
    case kEnemySlotHighPoint: return sizeof(EnemyHighPointComponent);
    // Modes 0 to 2 have slots of their own; the parameters of modes 3 and 4 hang off the nap and
    // investigate components and are checked in Nested.
    case kEnemySlotSenseMode0:
    case kEnemySlotSenseMode1:
    case kEnemySlotSenseMode2: return sizeof(SenseParams);
    case kEnemySlotSenseCategories: return sizeof(SenseCategoryLists);
    case kEnemySlotForgetDelay: return sizeof(EnemyForgetComponent);
    case kEnemySlotQuery: return sizeof(EnemyQueryComponent);
    case kEnemySlotCombatMove: return sizeof(EnemyCombatMoveComponent);
    case kEnemySlotThreatReaction: return sizeof(EnemyThreatReactionComponent);
    case kEnemySlotSidestep: return sizeof(EnemySidestepComponent);
    case kEnemySlotReactionTable: return sizeof(EnemyReactionComponent);
    case kEnemySlotVault: return sizeof(EnemyVaultComponent);
    case kEnemySlotSpawnChildren:
    case kEnemySlotHitVolumes:
    case kEnemySlotLaunch: return sizeof(EnemyKeyedTable);
    case kEnemySlotReaction: return sizeof(EnemyReactionParams);
    case kEnemySlotHitReactions: return sizeof(EnemyHitReactionDef);
    case kEnemySlotHitFilter: return sizeof(EnemyHitFilter);
    case kEnemySlotAttackTiming: return sizeof(EnemyAttackTiming);
    case kEnemySlotAimTable: return sizeof(EnemyAimTable);
    case kEnemySlotMeleeAttacks:
    case kEnemySlotSecondMeleeAttacks: return sizeof(EnemyAttackList);
    case kEnemySlotRangedAttacks: return sizeof(EnemyRangedAttackList);
    case kEnemySlotCloseCombatTiming: return sizeof(EnemyCloseCombatTiming);
    case kEnemySlotReload: return sizeof(AnimRef);
    case kEnemySlotSenseData: return sizeof(EnemySenseDataComponent);
    case kEnemySlotDeath: return sizeof(EnemyDeathDataComponent);
    case kEnemySlotCoverFlank: return sizeof(EnemyCoverFlankComponent);
    case kEnemySlotStun: return sizeof(EnemyStunComponent);
    default: return 4;
    }
}

// One instance serves one object. Its containers remember which sets and attack definitions were
// met, so a shared one is checked once and a cycle cannot keep the check running. A failure leaves
// half-finished marks behind, so an instance that has failed is of no further use.
class Checker {
public:
    Checker(const void* begin, uint32_t size, std::string* why) : m_span(begin, size), m_why(why) {}

    // Uses just the reference's offset and does not follow it, so a bad offset can be tested
    // without a read through it. Count and stride are 64-bit, so a 32-bit count arrives here
    // unchanged.
    template <class T>
    bool Holds(qel::Ref32<T> ref, uint64_t count, uint64_t stride) const {
        return m_span.Holds(ref.Offset(), count, stride, 4);
    }

    // Checks the record itself, then what it names, then the component sets. The order matters:
    // each count or reference below is read from bytes an earlier check has covered.
    bool Record(const EnemyObjectDataRecord* data) {
        if (!m_span.Holds(qel::ArenaOffsetOf(data), 1, sizeof(EnemyObjectDataRecord), 4))
            return Fail(m_why, "record outside the object");
        if (!data->modelSetupList.IsNull()) {
            if (!Holds(data->modelSetupList, 1, sizeof(EnemyModelSetupList)))
                return Fail(m_why, "model setup list outside the object");
            // The list head is inside by now, so its count may be read; the 4-byte entries start
            // right behind it. A count of 3 asks for 12 bytes there.
            const auto* list = static_cast<const EnemyModelSetupList*>(data->modelSetupList.Get());
            if (!m_span.Holds(data->modelSetupList.Offset() + sizeof(EnemyModelSetupList), list->count, 4, 4))
                return Fail(m_why, "model setup entries outside the object");
        }
        if (!data->navLayerSettings.IsNull() && !Holds(data->navLayerSettings, 1, sizeof(EnemyNavSettings)))
            return Fail(m_why, "navigation layer settings outside the object");
        if (!Holds(data->hurtShapes, data->hurtShapeCount, sizeof(EnemyAttachedShapeRecord)))
            return Fail(m_why, "hurt shapes outside the object");
        if (!Holds(data->hitShapes, data->hitShapeCount, sizeof(EnemyAttachedShapeRecord)))
            return Fail(m_why, "hit shapes outside the object");
        // The array of references must be inside before the loop reads its elements.
        if (!Holds(data->sets, data->setCount, 4)) return Fail(m_why, "component set array outside the object");
        for (uint32_t i = 0; i < data->setCount; ++i)
            if (!Chain(data->sets.Get()[i])) return false;
        // A null default set is an empty walk and passes. If the default set was already reached
        // through the array, its mark ends the walk at once.
        return Chain(data->defaultSet);
    }

private:
    // Walks the chain from `first`, checking each set not seen yet; a set met
    // again on the same walk is a loop that would never end a reader's walk.
    bool Chain(qel::Ref32<EnemyComponentSet> first) {
        std::vector<uint32_t> walk;
        for (qel::Ref32<EnemyComponentSet> at = first; !at.IsNull();) {
            // Example: with A to B to C checked, a later chain D to B checks D, finds B done and
            // stops. In a chain A to B to A the second A is still marked as on the walk, which is
            // the loop.
            auto [it, fresh] = m_state.emplace(at.Offset(), kOnWalk);
            if (!fresh) {
                if (it->second == kOnWalk) return Fail(m_why, "component set chain loops");
                break;   // checked already, with everything after it
            }
            walk.push_back(at.Offset());
            // Set must pass before next is read, because next lies in the set's own bytes.
            if (!Set(at)) return false;
            at = at->next;
        }
        // Marked done at the end of the walk, because done means that the set and the rest of its
        // chain have passed. A failing walk returns earlier and keeps its marks, which nothing
        // reads again as the check ends there.
        for (uint32_t offset : walk) m_state[offset] = kDone;
        return true;
    }

    // Checks a set's own bytes, its two lists and then each filled slot with the records behind
    // it. It leaves next to Chain.
    bool Set(qel::Ref32<EnemyComponentSet> ref) {
        if (!Holds(ref, 1, sizeof(EnemyComponentSet))) return Fail(m_why, "component set outside the object");
        const EnemyComponentSet& set = *ref;
        if (!Holds(set.damageRanges, set.damageRangeCount, sizeof(EnemyDamageRange)))
            return Fail(m_why, "damage ranges outside the object");
        if (!Holds(set.hurtList, set.hurtCount, 4)) return Fail(m_why, "hurt list outside the object");
        // The hurt list holds references, not shapes, so each entry needs a check of its own; null
        // entries are passed over.
        for (uint32_t i = 0; i < set.hurtCount; ++i) {
            const qel::Ref32<EnemyAttachedShapeRecord> shape = set.hurtList.Get()[i];
            if (!shape.IsNull() && !Holds(shape, 1, sizeof(EnemyAttachedShapeRecord)))
                return Fail(m_why, "hurt list entry outside the object");
        }
        for (uint32_t k = 0; k < kEnemySlotCount; ++k) {
            const qel::Ref32<void> component = set.slots[k];
            if (component.IsNull()) continue;
            // Slot ids step by 4 while the array index steps by 1: index 0 is kEnemyFirstSlot,
            // index 3 is kEnemyFirstSlot + 12. ComponentBytes and Nested expect the id.
            const uint32_t slot = kEnemyFirstSlot + 4 * k;
            // Size first, contents second: Nested casts the component to its slot's type and reads
            // fields at once.
            if (!Holds(component, 1, ComponentBytes(slot))) return Fail(m_why, "component outside the object");
            if (!Nested(slot, component.Get())) return false;
        }
        return true;
    }

    // The records a component leads to.
    bool Nested(uint32_t slot, const void* component) {
        // The tests stand alone, not as an else chain, because the nap and investigate slots each
        // match two of them. A slot that matches none passes on its size alone.
        if (slot == kEnemySlotIdleAnims) {
            // The weighted entries follow the record.
            const auto* idle = static_cast<const EnemyIdleAnimRecord*>(component);
            // No reference leads to these entries: they start at the record's offset plus its
            // size, so that sum is checked with the count from the record.
            if (!m_span.Holds(qel::ArenaOffsetOf(idle) + sizeof(EnemyIdleAnimRecord), idle->list.count,
                              sizeof(EnemyWeightedAnimEntry), 4))
                return Fail(m_why, "idle animation entries outside the object");
        }
        if (slot == kEnemySlotHealth) {
            const auto* health = static_cast<const EnemyHealthComponent*>(component);
            if (health->definition.IsNull()) return true;
            if (!Holds(health->definition, 1, sizeof(ObjectHealthRecord)))
                return Fail(m_why, "health definition outside the object");
            const ObjectHealthRecord& record = *health->definition;
            if (!Holds(record.multipliers, record.multiplierCount, sizeof(ObjectHealthMultiplier)))
                return Fail(m_why, "health multipliers outside the object");
        }
        if (slot == kEnemySlotNapBehavior || slot == kEnemySlotInvestigateBehavior) {
            // Their first word names the sense parameters of modes 3 and 4.
            const auto* params = static_cast<const qel::Ref32<void>*>(component);
            if (!params->IsNull() && !Holds(*params, 1, sizeof(SenseParams)))
                return Fail(m_why, "sense parameters outside the object");
        }
        if (slot == kEnemySlotReaction) {
            // Only the one alternative is read; its own alternative is not.
            const auto* params = static_cast<const EnemyReactionParams*>(component);
            if (!params->alternative.IsNull() && !Holds(params->alternative, 1, sizeof(EnemyReactionParams)))
                return Fail(m_why, "alternative reaction parameters outside the object");
        }
        // Goes through HitReactions, so the nap, query and alternate records are covered as well.
        if (slot == kEnemySlotHitReactions && !HitReactions(*static_cast<const EnemyHitReactionDef*>(component)))
            return false;
        if (slot == kEnemySlotThreatReaction) {
            const auto* threat = static_cast<const EnemyThreatReactionComponent*>(component);
            if (!Holds(threat->attackKinds, threat->attackKindCount, sizeof(EnemyAttackKindReaction)))
                return Fail(m_why, "threat reaction attack kinds outside the object");
            if (!threat->sidestep.IsNull() && !Holds(threat->sidestep, 1, sizeof(EnemySidestepComponent)))
                return Fail(m_why, "threat reaction sidestep outside the object");
            // MoveDef takes an untyped reference, so the typed one is rebuilt from its offset; a
            // null one stays null and passes.
            if (!threat->sidestep.IsNull() && !MoveDef(qel::Ref32<void>::FromOffset(threat->sidestep->moveDef.Offset())))
                return false;
            // Unused entries have offset 0, which AttackDef accepts as none.
            for (const auto& attack : threat->diveAttacks)
                if (!AttackDef(attack.Offset())) return false;
        }
        if (slot == kEnemySlotNapBehavior) {
            const auto* nap = static_cast<const EnemyNapComponent*>(component);
            if (!nap->napState.IsNull() && !Holds(nap->napState, 1, sizeof(EnemyNapStateRecord)))
                return Fail(m_why, "nap state record outside the object");
        }
        if (slot == kEnemySlotVault) {
            // Vaults look their entries and animations up by key: every
            // entry must lie inside, with the hit reaction it names.
            const auto* vault = static_cast<const EnemyVaultComponent*>(component);
            if (!Holds(vault->entries, vault->entryCount, sizeof(EnemyVaultEntry)))
                return Fail(m_why, "vault entries outside the object");
            if (!Holds(vault->anims, vault->animCount, sizeof(EnemyVaultAnimRecord)))
                return Fail(m_why, "vault animation records outside the object");
            for (uint32_t i = 0; i < vault->entryCount; ++i) {
                const auto& reaction = vault->entries.Get()[i].hitReaction;
                if (reaction.IsNull()) continue;
                if (!Holds(reaction, 1, sizeof(EnemyHitReactionDef)))
                    return Fail(m_why, "vault hit reaction outside the object");
                if (!HitReactions(*reaction)) return false;
            }
        }
        if (slot == kEnemySlotDeath) {
            // A negative count reads nothing; a null table with a count is refused.
            const auto* death = static_cast<const EnemyDeathDataComponent*>(component);
            // The count is signed and is cast to 64 bits for the span, so the sign is tested
            // first: -1 would turn into a huge count.
            if (death->animCount > 0 &&
                (death->anims.IsNull() ||
                 !Holds(death->anims, static_cast<uint64_t>(death->animCount), sizeof(EnemyDeathAnimEntry))))
                return Fail(m_why, "death animation table outside the object");
            if (!death->proxyData.IsNull() && !Holds(death->proxyData, 5, sizeof(float)))
                return Fail(m_why, "dead body proxy data outside the object");
            if (!death->lyingProxy.IsNull() && !Holds(death->lyingProxy, 1, sizeof(EnemyProxyData)))
                return Fail(m_why, "lying proxy data outside the object");
            if (!death->risingProxy.IsNull() && !Holds(death->risingProxy, 1, sizeof(EnemyProxyData)))
                return Fail(m_why, "rising proxy data outside the object");
            if (death->regenerationCount > 0 &&
                (death->regenerations.IsNull() ||
                 !Holds(death->regenerations, static_cast<uint64_t>(death->regenerationCount),
                        sizeof(EnemyRegenerationEntry))))
                return Fail(m_why, "regeneration entries outside the object");
        }
        if (slot == kEnemySlotFall) {
            // The fall data is read through a view that gives a raw offset, with 0 for none; it is
            // turned back into a reference for the check.
            const uint32_t proxy = EnemyFallDataView(static_cast<const EnemyFallComponent*>(component)).FallProxyOffset();
            if (proxy != 0 && !Holds(qel::Ref32<EnemyProxyData>::FromOffset(proxy), 1, sizeof(EnemyProxyData)))
                return Fail(m_why, "falling proxy data outside the object");
        }
        if (slot == kEnemySlotStun) {
            // The entries follow the fixed part.
            const auto* stun = static_cast<const EnemyStunComponent*>(component);
            // A count of 0 or less asks for nothing, and the test also keeps the cast to unsigned
            // from seeing a negative value.
            if (stun->entryCount > 0 && !m_span.Holds(qel::ArenaOffsetOf(component) + sizeof(EnemyStunComponent),
                                                      static_cast<uint32_t>(stun->entryCount), sizeof(EnemyStunEntry), 4))
                return Fail(m_why, "stun entries outside the object");
        }
        if (slot == kEnemySlotCoverFlank) {
            // Its two movement definitions (0 and 84) and its cover records.
            const auto* cover = static_cast<const EnemyCoverFlankComponent*>(component);
            if (!MoveDef(cover->flank.moveDef) || !MoveDef(cover->cover.moveDef)) return false;
            // The offsets are passed on without a null test, because MoveDef and AttackDef both
            // accept null as none.
            if (!MoveDef(qel::Ref32<void>::FromOffset(cover->moveByMoveDef.Offset())) ||
                !AttackDef(cover->moveByFrontAttack.Offset()) || !AttackDef(cover->moveByBackAttack.Offset()))
                return false;
            if (!cover->coverData.IsNull() && !Holds(cover->coverData, 1, sizeof(EnemyCoverData)))
                return Fail(m_why, "cover data outside the object");
            if (!cover->atCoverData.IsNull() && !Holds(cover->atCoverData, 1, sizeof(EnemyAtCoverData)))
                return Fail(m_why, "at-cover data outside the object");
        }
        if (slot == kEnemySlotHitFilter) {
            const auto* filter = static_cast<const EnemyHitFilter*>(component);
            if (!Holds(filter->keys, filter->count, 4)) return Fail(m_why, "hit filter keys outside the object");
            // The filter record was sized by Set, so its keys and flee tuning are what is left; a
            // filter that a tuning names goes through HitFilter, which checks the record as well.
            if (!FleeTuning(filter->flee)) return false;
        }
        if (slot == kEnemySlotPuppetBehavior) {
            const auto* puppet = static_cast<const EnemyPuppetComponent*>(component);
            if (!MoveDef(puppet->runMoveDef) || !MoveDef(puppet->walkMoveDef)) return false;
        }
        if (slot == kEnemySlotPatrol) {
            const auto* patrol = static_cast<const PatrolTuning*>(component);
            if (!MoveDef(qel::Ref32<void>::FromOffset(patrol->moveDef.Offset()))) return false;
            if (!patrol->animList.IsNull()) {
                if (!Holds(patrol->animList, 1, sizeof(EnemyWeightedAnimList)))
                    return Fail(m_why, "patrol animation list outside the object");
                // The list's count lies in its head, checked just above. The entries follow the
                // head directly, as in the idle animation slot.
                if (!m_span.Holds(patrol->animList.Offset() + sizeof(EnemyWeightedAnimList), patrol->animList->count,
                                  sizeof(EnemyWeightedAnimEntry), 4))
                    return Fail(m_why, "patrol animation entries outside the object");
            }
            if (!Holds(patrol->moveEntries, patrol->moveEntryCount, sizeof(EnemyPatrolMoveEntry)))
                return Fail(m_why, "patrol movement entries outside the object");
            for (uint32_t i = 0; i < patrol->moveEntryCount; ++i)
                if (!MoveDef(qel::Ref32<void>::FromOffset(patrol->moveEntries.Get()[i].moveDef.Offset()))) return false;
            if (!AttackDef(patrol->attackKind2.Offset()) || !AttackDef(patrol->attackKind3.Offset())) return false;
        }
        if (slot == kEnemySlotSidestep &&
            !MoveDef(qel::Ref32<void>::FromOffset(static_cast<const EnemySidestepComponent*>(component)->moveDef.Offset())))
            return false;
        if (slot == kEnemySlotInvestigateBehavior) {
            const auto* tuning = static_cast<const EnemyInvestigateTuning*>(component);
            if (!MoveDef(qel::Ref32<void>::FromOffset(tuning->firstMoveDef.Offset())) ||
                !MoveDef(qel::Ref32<void>::FromOffset(tuning->walkMoveDef.Offset())) || !HitFilter(tuning->hitFilter))
                return false;
        }
        if (slot == kEnemySlotSearch) {
            const auto* tuning = static_cast<const EnemySearchTuning*>(component);
            if (!MoveDef(qel::Ref32<void>::FromOffset(tuning->moveDef.Offset())) || !HitFilter(tuning->hitFilter))
                return false;
            if (!tuning->idle.IsNull()) {
                if (!Holds(tuning->idle, 1, sizeof(EnemySearchIdleRecord)))
                    return Fail(m_why, "search record outside the object");
                const EnemySearchIdleRecord& idle = *tuning->idle;
                if (!MoveDef(qel::Ref32<void>::FromOffset(idle.moveDef.Offset()))) return false;
                if (!idle.animList.IsNull()) {
                    if (!Holds(idle.animList, 1, sizeof(EnemyWeightedAnimList)))
                        return Fail(m_why, "search animation list outside the object");
                    if (!m_span.Holds(idle.animList.Offset() + sizeof(EnemyWeightedAnimList), idle.animList->count,
                                      sizeof(EnemyWeightedAnimEntry), 4))
                        return Fail(m_why, "search animation entries outside the object");
                }
            }
        }
        if (slot == kEnemySlotBehaviorMove) {
            const auto* tuning = static_cast<const EnemyBehaviorMoveTuning*>(component);
            if (!MoveDef(qel::Ref32<void>::FromOffset(tuning->circle.moveDef.Offset()))) return false;
            for (const qel::Ref32<const void>* def :
                 {&tuning->combatMoveDef, &tuning->nonCombatMoveDef, &tuning->backAwayMoveDef, &tuning->fireMoveDef})
                if (!MoveDef(qel::Ref32<void>::FromOffset(def->Offset()))) return false;
        }
        if (slot == kEnemySlotSenseCategories) {
            // List B's entries follow the fixed part.
            const auto* lists = static_cast<const SenseCategoryLists*>(component);
            if (!m_span.Holds(qel::ArenaOffsetOf(component) + sizeof(SenseCategoryLists), lists->countB,
                              sizeof(SenseCategoryEntry), 4))
                return Fail(m_why, "sense category list B outside the object");
        }
        if (slot == kEnemySlotAimTable) {
            const auto* table = static_cast<const EnemyAimTable*>(component);
            if (!m_span.Holds(qel::ArenaOffsetOf(component) + sizeof(EnemyAimTable), table->count,
                              sizeof(EnemyAimTableEntry), 4))
                return Fail(m_why, "aim table entries outside the object");
        }
        if (slot == kEnemySlotMeleeAttacks || slot == kEnemySlotSecondMeleeAttacks || slot == kEnemySlotRangedAttacks) {
            // Both list records start {count, entries}.
            const auto* list = static_cast<const EnemyAttackList*>(component);
            // The entries are 4-byte references to attack definitions, so the array is checked
            // first and each target after it.
            if (!Holds(list->entries, list->count, 4)) return Fail(m_why, "attack list entries outside the object");
            for (uint32_t i = 0; i < list->count; ++i)
                if (!AttackDef(list->entries.Get()[i].Offset())) return false;
        }
        if (slot == kEnemySlotCloseCombatTiming) {
            const auto* timing = static_cast<const EnemyCloseCombatTiming*>(component);
            if (!timing->entry.IsNull() && !Holds(timing->entry, 1, sizeof(EnemyCloseCombatEntry)))
                return Fail(m_why, "close-combat entry timing outside the object");
            if (!MoveDef(qel::Ref32<void>::FromOffset(timing->closeMoveDef.Offset()))) return false;
            // Three levels deep: the idle set, the idle records it names, and the weighted entries
            // behind each record. Null at the first two levels skips to the next one.
            for (const qel::Ref32<const EnemyCombatIdleSet>& ref : timing->idleSets) {
                if (ref.IsNull()) continue;
                if (!Holds(ref, 1, sizeof(EnemyCombatIdleSet))) return Fail(m_why, "combat idle set outside the object");
                for (const qel::Ref32<const EnemyIdleAnimRecord>* idle :
                     {&ref->taunt, &ref->waitTargetSlot, &ref->waitAttackSlot, &ref->defaultIdle}) {
                    if (idle->IsNull()) continue;
                    // The or matters: list.count is read just when the record itself is inside.
                    if (!Holds(*idle, 1, sizeof(EnemyIdleAnimRecord)) ||
                        !m_span.Holds(idle->Offset() + sizeof(EnemyIdleAnimRecord), (*idle)->list.count,
                                      sizeof(EnemyWeightedAnimEntry), 4))
                        return Fail(m_why, "combat idle record outside the object");
                }
            }
        }
        if (slot == kEnemySlotReactionTable) {
            const auto* table = static_cast<const EnemyReactionComponent*>(component);
            // With a count of 0 the entries reference is not looked at, whatever it holds.
            if (table->count != 0 && !Holds(table->entries, table->count, sizeof(EnemyReactionEntry)))
                return Fail(m_why, "reaction entries outside the object");
        }
        return true;
    }

    // Checks the two arrays of one entry; callers make sure that the entry's own bytes are inside.
    // Bone groups take one byte each, items a whole record.
    bool HitReactionEntry(const EnemyHitReactionEntry& entry) const {
        if (!Holds(entry.boneGroups, entry.boneGroupCount, 1))
            return Fail(m_why, "hit reaction bone groups outside the object");
        if (!Holds(entry.items, entry.itemCount, sizeof(EnemyHitReactionItem)))
            return Fail(m_why, "hit reaction items outside the object");
        return true;
    }

    // The record and the nap, query and alternate records that stand in for
    // it (those are read as they are, never followed further).
    bool HitReactions(const EnemyHitReactionDef& set) const {
        if (!HitReactionRecord(set)) return false;
        for (const qel::Ref32<const EnemyHitReactionDef>& other : {set.napRecord, set.queryRecord, set.alternateRecord}) {
            if (other.IsNull()) continue;
            if (!Holds(other, 1, sizeof(EnemyHitReactionDef)))
                return Fail(m_why, "hit reaction record outside the object");
            if (!HitReactionRecord(*other.Get())) return false;
        }
        return true;
    }

    bool HitReactionRecord(const EnemyHitReactionDef& set) const {
        if (!HitReactionEntry(set.defaultEntry)) return false;
        // Both arrays are checked before either loop runs, since the loops read the entries'
        // counts and references.
        if (!Holds(set.boneSpecific, set.boneSpecificCount, sizeof(EnemyHitReactionEntry)) ||
            !Holds(set.generic, set.genericCount, sizeof(EnemyHitReactionEntry)))
            return Fail(m_why, "hit reaction entries outside the object");
        for (uint32_t i = 0; i < set.boneSpecificCount; ++i)
            if (!HitReactionEntry(set.boneSpecific.Get()[i])) return false;
        for (uint32_t i = 0; i < set.genericCount; ++i)
            if (!HitReactionEntry(set.generic.Get()[i])) return false;
        if (!Holds(set.boneTable, set.boneTableCount, 1)) return Fail(m_why, "hit reaction bone table outside the object");
        // A limit on the count itself, with no offset involved: 4 passes, 5 is refused.
        if (set.gravityCount > 4) return Fail(m_why, "more than four launch gravities");
        // The table's head and its entries are tested in one condition; the or keeps entryCount
        // from being read when the head is outside.
        if (!set.damageModifiers.IsNull()) {
            // The entries follow the table.
            if (!Holds(set.damageModifiers, 1, sizeof(EnemyDamageModifierTable)) ||
                !m_span.Holds(set.damageModifiers.Offset() + sizeof(EnemyDamageModifierTable),
                              set.damageModifiers.Get()->entryCount, sizeof(EnemyDamageModifierEntry), 4))
                return Fail(m_why, "damage modifier table outside the object");
        }
        return true;
    }

    // A hit filter a tuning names (null: none) with its keys.
    bool HitFilter(qel::Ref32<const EnemyHitFilter> ref) const {
        if (ref.IsNull()) return true;
        if (!Holds(ref, 1, sizeof(EnemyHitFilter))) return Fail(m_why, "hit filter outside the object");
        if (!Holds(ref->keys, ref->count, 4)) return Fail(m_why, "hit filter keys outside the object");
        return FleeTuning(ref->flee);
    }
    // Leads on to one movement definition. Null counts as none, so callers pass the reference as
    // they find it.
    bool FleeTuning(qel::Ref32<const EnemyFleeTuning> ref) const {
        if (ref.IsNull()) return true;
        if (!Holds(ref, 1, sizeof(EnemyFleeTuning))) return Fail(m_why, "flee tuning outside the object");
        return MoveDef(qel::Ref32<void>::FromOffset(ref->moveDef.Offset()));
    }
    // The entry must be inside; what it may name is one landing record of fixed size. Used for
    // jump entries and for corner definitions alike.
    bool JumpLanding(const JumpEntry& entry) const {
        if (!entry.landing.IsNull() && !Holds(entry.landing, 1, kJumpLandingRecordBytes))
            return Fail(m_why, "jump landing record outside the object");
        return true;
    }
    // A movement definition and the records it names: the locomotion states
    // follow each of them.
    bool MoveDef(qel::Ref32<void> ref) const {
        if (ref.IsNull()) return true;
        if (!Holds(ref, 1, sizeof(EnemyMoveDef))) return Fail(m_why, "movement definition outside the object");
        const EnemyMoveDef& def = *static_cast<const EnemyMoveDef*>(ref.Get());
        // The record is four bytes longer than the animation set, so those are added to the size.
        if (!def.animRecord.IsNull() && !Holds(def.animRecord, 1, 4 + sizeof(MoveAnimSet)))
            return Fail(m_why, "movement animation set outside the object");
        // The four definitions read below lie within this record, so its size is checked before
        // kEnemyCornerDefinitionOffsets is used on it.
        if (!def.cornerRecord.IsNull() && !Holds(def.cornerRecord, 1, kEnemyCornerRecordBytes))
            return Fail(m_why, "movement corner record outside the object");
        // Its four corner definitions are laid out as jump entries; their
        // landing records are followed as the jumps' are.
        if (!def.cornerRecord.IsNull())
            for (const uint32_t at : kEnemyCornerDefinitionOffsets)
                if (!JumpLanding(*reinterpret_cast<const JumpEntry*>(def.cornerRecord.Get() + at))) return false;
        if (!def.flyerRecord.IsNull() && !Holds(def.flyerRecord, 1, kEnemyFlyerRecordBytes))
            return Fail(m_why, "movement flyer record outside the object");
        // The jump entries' table follows the definition.
        const uint64_t tableAt = static_cast<uint64_t>(ref.Offset()) + sizeof(EnemyMoveDef);
        // tableAt is a 64-bit sum, so an offset near the top of the 32-bit range cannot wrap to a
        // small one: 0xFFFFFFF8 plus 16 would become 8, while here it exceeds UINT32_MAX and is
        // refused. The sign test comes first because a negative count would turn huge in the cast.
        if (def.jumpEntryCount < 0 || tableAt > UINT32_MAX ||
            !m_span.Holds(static_cast<uint32_t>(tableAt), static_cast<uint64_t>(def.jumpEntryCount), sizeof(JumpEntry), 4))
            return Fail(m_why, "jump entries outside the object");
        for (const JumpEntry* entry : {&def.jumpDown, &def.jumpUp, &def.jumpLevel})
            if (!JumpLanding(*entry)) return false;
        for (int32_t i = 0; i < def.jumpEntryCount; ++i)
            if (!JumpLanding(def.JumpEntries()[i])) return false;
        if (!def.moveAttacks.IsNull()) {
            if (!Holds(def.moveAttacks, 1, sizeof(EnemyMoveAttackRecord)))
                return Fail(m_why, "moving-attack record outside the object");
            // Moving attacks have their own definition type and their own set of visited offsets,
            // apart from those of AttackDef.
            const EnemyMoveAttackRecord& attacks = *def.moveAttacks;
            if (!MoveAttackDef(attacks.firstRanged.Offset()) || !MoveAttackDef(attacks.secondRanged.Offset()) ||
                !MoveAttackDef(attacks.melee.Offset()))
                return false;
        }
        return true;
    }

    // The identifier list of an attack's volumes.
    bool VolumeList(uint32_t count, uint32_t listOffset) const {
        // A count without a list gets its own reason, ahead of the span test. With a count of 0
        // this test lets offset 0 through.
        if (count != 0 && listOffset == 0) return Fail(m_why, "attack volume list missing");
        if (!m_span.Holds(listOffset, count, 4, 4)) return Fail(m_why, "attack volume list outside the object");
        return true;
    }

    // An attack definition (0: none), its volume lists and every follow-up it
    // leads to, each a whole attack definition inside the object.
    bool AttackDef(uint32_t first) const {
        // A work list in place of recursion, so a long line of follow-ups does not use up the call
        // stack. It may hold the same offset several times; the set of visited ones sorts that
        // out.
        std::vector<uint32_t> work{first};
        while (!work.empty()) {
            const uint32_t at = work.back();
            work.pop_back();
            // Marked before it is checked, so a definition whose follow-up leads back to it is
            // taken once. Example: 100 names 200 and 200 names 100; the second 100 is dropped and
            // the list runs empty.
            if (at == 0 || !m_attacks.insert(at).second) continue;
            if (!m_span.Holds(at, 1, sizeof(EnemyAttackDef), 4)) return Fail(m_why, "attack definition outside the object");
            const EnemyAttackDef& def = *qel::Ref32<const EnemyAttackDef>::FromOffset(at);
            if (!VolumeList(def.primitiveCount, def.primitives.Offset()) ||
                !VolumeList(def.geometryCount, def.geometries.Offset()))
                return false;
            if (!def.reactionRecord.IsNull()) {
                if (!Holds(def.reactionRecord, 1, sizeof(EnemyHitReactionDef)))
                    return Fail(m_why, "hit reaction record outside the object");
                if (!HitReactionRecord(*def.reactionRecord.Get())) return false;
            }
            // Zero offsets are pushed too and dropped when they are taken off the list.
            for (const qel::Ref32<const EnemyAttackDef>& next : def.rangedFollowUps) work.push_back(next.Offset());
            work.push_back(def.meleeFollowUp.Offset());
        }
        return true;
    }

    // Needs no work list, as nothing checked here leads to another attack definition. An offset
    // met before returns true: had it failed, the check would have ended then.
    bool MoveAttackDef(uint32_t at) const {
        if (at == 0 || !m_moveAttacks.insert(at).second) return true;
        if (!m_span.Holds(at, 1, sizeof(EnemyMoveAttackDef), 4))
            return Fail(m_why, "upper-body attack definition outside the object");
        const EnemyMoveAttackDef& def = *qel::Ref32<const EnemyMoveAttackDef>::FromOffset(at);
        return VolumeList(def.primitiveCount, def.primitives.Offset()) &&
               VolumeList(def.geometryCount, def.geometries.Offset());
    }

    static constexpr uint8_t kOnWalk = 1;
    static constexpr uint8_t kDone = 2;
    SectionSpan m_span;
    std::string* m_why;
    std::unordered_map<uint32_t, uint8_t> m_state;
    // Attack definitions checked already (a follow-up may lead back).
    mutable std::unordered_set<uint32_t> m_attacks;
    // Kept apart from m_attacks since the definitions are of another type. Mutable because the
    // const checks record their visits here.
    mutable std::unordered_set<uint32_t> m_moveAttacks;
};

}  // namespace

// Builds a fresh Checker per call, so nothing is remembered between objects. data should point
// into the size bytes at begin; if it does not, Record refuses it first.
bool ENEMY_CheckObjectData(const EnemyObjectDataRecord* data, const void* begin, uint32_t size, std::string* why) {
    if (data == nullptr) return Fail(why, "no enemy data");
    Checker checker(begin, size, why);
    return checker.Record(data);
}

// Passes definitions that are no concern of this check: no block, another class, no family data or
// a different magic. def itself must not be null, as it is read without a test.
bool ENEMY_CheckDefinition(const ObjectDefinition* def, uint32_t size, std::string* why) {
    const ObjectDefinitionBlock* block = def->block.Get();
    if (block == nullptr || (block->flags & kObjectClassEnemy) == 0 || def->familyData.IsNull()) return true;
    // The definition check has seen the family header's 8 bytes inside.
    const auto* data = reinterpret_cast<const EnemyObjectDataRecord*>(def->familyData.Get());
    if (data->magic != kEnemyObjectDataMagic) return true;
    // A local string, so that the prefix can be put in front; the caller sees, for example, enemy
    // data: hurt shapes outside the object. On success why is left as it was.
    std::string reason;
    // The span starts at the definition, not at the enemy data: offsets may lead anywhere in the
    // whole object of size bytes.
    if (ENEMY_CheckObjectData(data, def, size, &reason)) return true;
    return Fail(why, "enemy data: " + reason);
}

// The signature has to match what the setter takes, so ENEMY_CheckDefinition's parameters cannot
// change alone.
void ENEMY_InstallObjectDataCheck() { ObjectDefinition_SetClassDataCheck(&ENEMY_CheckDefinition); }
