/*
 * Serialises an enemy description into a section: LayoutEnemyObjectData turns an EnemyDataSpec
 * into fixed records inside a SectionLayout and returns the offset of the root record. Records are
 * added first with their references cleared, and the links are then filled in by passing the
 * layout the offset of the reference field and the offset of its target. Attacks and component
 * sets are named by index in the spec, so their records are laid out before anything that refers
 * to them, and the index becomes an offset through a table of positions. MakeEnemyAttackDef stands
 * apart from this: it builds a definition with neutral defaults that a caller can put into a spec.
 */
#include "datagen/enemy_data_writer.h"

#include <cstddef>
#include <cstring>

namespace datagen {

namespace {

// A slot is a byte offset inside EnemyComponentSet, not an ordinal, so it is added without
// scaling. With a set at 200 and a slot of 16, the reference patched is the one at 216.
uint32_t SlotPatch(uint32_t setAt, uint32_t slot) { return setAt + slot; }

using HitReactions = EnemyComponentSetSpec::HitReactions;
using HitReactionEntry = EnemyComponentSetSpec::HitReactionEntry;

// Makes the flat form of a hit reaction entry. References are cleared because their targets have
// no offset yet; LayoutBoneGroups sets them once the record has a place.
EnemyHitReactionEntry EntryRecord(const HitReactionEntry& e) {
    EnemyHitReactionEntry entry = e.entry;
    entry.boneGroups = qel::Ref32<uint8_t>{};
    // An explicit groupCount wins over the list's size, so a spec can write a count that differs
    // from the data: three bone groups with groupCount 7 store 7, without it 3. itemCount below
    // works the same way.
    entry.boneGroupCount = e.groupCount ? *e.groupCount : static_cast<uint32_t>(e.boneGroups.size());
    entry.items = qel::Ref32<const EnemyHitReactionItem>{};
    entry.itemCount = e.itemCount ? *e.itemCount : static_cast<uint32_t>(e.items.size());
    return entry;
}

// The bone groups and items of the entry written at `entryAt`.
void LayoutBoneGroups(SectionLayout& layout, uint32_t entryAt, const HitReactionEntry& e) {
    // An empty list adds no data and leaves the reference null as EntryRecord cleared it, whatever
    // the stored count says.
    if (!e.boneGroups.empty())
        layout.Ref(entryAt + offsetof(EnemyHitReactionEntry, boneGroups), layout.AddArray(e.boneGroups));
    if (!e.items.empty()) layout.Ref(entryAt + offsetof(EnemyHitReactionEntry, items), layout.AddArray(e.items));
}

// Lays out a list of entries as one contiguous array and returns its offset. The array has to be
// complete before the bone groups and items go in, or their bytes would fall between two entries
// and break indexing by entry size.
uint32_t LayoutEntryList(SectionLayout& layout, const std::vector<HitReactionEntry>& list) {
    std::vector<EnemyHitReactionEntry> records;
    for (const HitReactionEntry& e : list) records.push_back(EntryRecord(e));
    const uint32_t at = layout.AddArray(records);
    // Entry k lies k record sizes past the array's start, so the third entry (k = 2) is patched at
    // `at` plus twice the size of EnemyHitReactionEntry.
    for (size_t k = 0; k < list.size(); ++k)
        LayoutBoneGroups(layout, at + static_cast<uint32_t>(k * sizeof(EnemyHitReactionEntry)), list[k]);
    return at;
}

// Lays out one hit reaction definition and returns its offset. It starts from the spec's header,
// replaces the counts and fields the spec states separately, adds the record, and then appends the
// lists it points to.
uint32_t LayoutHitReactions(SectionLayout& layout, const HitReactions& h) {
    EnemyHitReactionDef set = h.header;
    set.boneTable = qel::Ref32<uint8_t>{};
    set.boneSpecific = set.generic = qel::Ref32<EnemyHitReactionEntry>{};
    // Nothing later in this function links these three records, so they stay null even if the
    // header carried a value.
    set.napRecord = set.queryRecord = set.alternateRecord = qel::Ref32<const EnemyHitReactionDef>{};
    // The count restarts at zero because the loop below uses it as its write index; a count left
    // in the header would shift the gravities or drop some.
    set.gravityCount = 0;
    // The default entry is embedded in the definition rather than referenced, so it is flattened
    // here and its lists are linked later at the field's own offset inside the record.
    set.defaultEntry = EntryRecord(h.defaultEntry);
    set.boneSpecificCount = static_cast<uint32_t>(h.boneSpecific.size());
    set.genericCount = static_cast<uint32_t>(h.generic.size());
    set.ambushDistance = h.ambushDistance;
    set.ambushDuration = h.ambushDuration;
    set.boneTableCount = h.boneTableCount ? *h.boneTableCount : static_cast<uint32_t>(h.boneTable.size());
    set.ragdollTiltLimit = h.ragdollTiltLimit;
    set.ragdollBlocked = h.ragdollBlocked;
    for (const EnemyLaunchGravity& g : h.gravities) {
        // The definition takes at most four gravities. Given six, the first four are stored, the
        // count ends at 4 and the last two are ignored.
        if (set.gravityCount == 4) break;
        set.gravities[set.gravityCount++] = g;
    }
    const uint32_t at = layout.AddRecord(set);
    // Needs the definition's final offset, so it comes after AddRecord: the entry's address is the
    // definition's offset plus that of defaultEntry.
    LayoutBoneGroups(layout, at + offsetof(EnemyHitReactionDef, defaultEntry), h.defaultEntry);
    if (!h.boneSpecific.empty())
        layout.Ref(at + offsetof(EnemyHitReactionDef, boneSpecific), LayoutEntryList(layout, h.boneSpecific));
    if (!h.generic.empty()) layout.Ref(at + offsetof(EnemyHitReactionDef, generic), LayoutEntryList(layout, h.generic));
    if (!h.boneTable.empty()) layout.Ref(at + offsetof(EnemyHitReactionDef, boneTable), layout.AddArray(h.boneTable));
    if (h.damageModifiers) {
        // The modifier entries have no reference of their own: they follow the table header
        // directly. Header and entries are therefore built in one buffer and added in a single
        // call, aligned to 4, so that nothing can come between them. The count is taken from the
        // entry list and replaces the one in the spec's table.
        EnemyDamageModifierTable table = *h.damageModifiers;
        table.entryCount = static_cast<uint32_t>(h.damageModifierEntries.size());
        std::vector<uint8_t> bytes(sizeof table + h.damageModifierEntries.size() * sizeof(EnemyDamageModifierEntry));
        std::memcpy(bytes.data(), &table, sizeof table);
        if (!h.damageModifierEntries.empty())
            std::memcpy(bytes.data() + sizeof table, h.damageModifierEntries.data(),
                        h.damageModifierEntries.size() * sizeof(EnemyDamageModifierEntry));
        layout.Ref(at + offsetof(EnemyHitReactionDef, damageModifiers), layout.Add(bytes.data(), bytes.size(), 4));
    }
    return at;
}

}  // namespace

// Builds an attack definition from a kind, an arc and one damage amount and type. The record
// starts value-initialised, so the code below sets only what needs something other than the
// initial value; only the first damage element is filled.
EnemyAttackDef MakeEnemyAttackDef(int32_t kind, float amount, int32_t damageType, const AttackArc& arc) {
    EnemyAttackDef def{};
    def.kind = kind;
    def.arc = arc;
    def.slotClass = 0;
    def.slotHoldTime = -1.0f;
    def.damage[0].amount = amount;
    def.damage[0].damageType = damageType;
    def.aimHeightTolerance = -1.0f;
    // A cleared reference is not relied on to mean "no animation": each of these is set to
    // kAnimRefNone explicitly. An animation field added to EnemyAttackDef needs the same treatment
    // here or in the turn list below.
    for (AnimRef* anim : {&def.aimAnim, &def.fireEnterAnim, &def.shotAnim, &def.finishAnim, &def.endFireAnim,
                          &def.windupAnim, &def.wrestleAnim, &def.brushedOffFront, &def.brushedOffRear, &def.startAnim})
        *anim = AnimRef{0, kAnimRefNone};
    for (AnimRef* anim : {&def.turnAnims.left45, &def.turnAnims.right45, &def.turnAnims.left90, &def.turnAnims.right90,
                          &def.turnAnims.left180, &def.turnAnims.right180})
        *anim = AnimRef{0, kAnimRefNone};
    for (int32_t& alternate : def.alternateCooldowns) alternate = -1;
    // Any target speed is admitted.
    def.speedBands[0] = def.speedBands[2] = 0.0f;
    // The four values form two bands, each from element n to n + 1: 0 to 1e9 in elements 0 and 1,
    // and the same again in 2 and 3.
    def.speedBands[1] = def.speedBands[3] = 1.0e9f;
    def.hitAnimEvent = kEnemyNoAnimEvent;
    return def;
}

// Writes the whole enemy and returns the offset of its root record. The order matters: root,
// shapes, attacks, empty set records, then the contents of the sets, and last the set array and
// the default set. Each stage needs offsets produced by an earlier one. An index out of range is
// not reported; the reference it would have filled is just not written.
uint32_t LayoutEnemyObjectData(SectionLayout& layout, const EnemyDataSpec& spec) {
    EnemyObjectDataRecord record{};
    record.magic = spec.magic;
    record.query215 = spec.query215;
    record.treeKind = spec.treeKind;
    record.tacticalSearchRadius = spec.tacticalSearchRadius;
    record.variantObjectId = spec.variantObjectId;
    record.keepAnimFlag200Clear = spec.keepAnimFlag200Clear;
    record.combatStartDelay = spec.combatStartDelay;
    record.groundReachAbove = spec.groundReachAbove;
    record.groundReachBelow = spec.groundReachBelow;
    record.groundReachBelowOnObject = spec.groundReachBelowOnObject;
    record.lookAhead = spec.routeLookAhead;
    record.landingProbeUp = spec.landingProbeUp;
    record.landingProbeDown = spec.landingProbeDown;
    record.barkTableId = spec.barkTableId;
    record.onScreenBone = spec.onScreenBone;
    record.onScreenFactor = spec.onScreenFactor;
    record.fallSafetyRadius = spec.fallSafetyRadius;
    std::vector<int32_t> array = spec.array;
    // Without an explicit array the sets are listed in the order they were given: three sets make
    // {0, 1, 2}. An explicit array may reorder them, repeat one or leave some out.
    if (array.empty())
        for (size_t i = 0; i < spec.sets.size(); ++i) array.push_back(static_cast<int32_t>(i));
    // The stored count is one byte wide, so an array of up to 255 entries is counted exactly.
    // setCount, when given, replaces the count but does not change how many references are written
    // at the end.
    record.setCount = spec.setCount ? *spec.setCount : static_cast<uint8_t>(array.size());
    record.hurtShapeCount = static_cast<uint32_t>(spec.hurtShapes.size());
    record.hitShapeCount = static_cast<uint32_t>(spec.hitShapes.size());
    const uint32_t at = layout.AddRecord(record);

    if (spec.navSettings)
        layout.Ref(at + offsetof(EnemyObjectDataRecord, navLayerSettings), layout.AddRecord(*spec.navSettings));
    // The offset is kept because the hurt lists of the sets point into this array, at single
    // shapes, as well as the root pointing at its start. With no shapes the offset goes unused:
    // the root reference is skipped and no hurt list index passes its range check.
    const uint32_t hurtAt = layout.AddArray(spec.hurtShapes);
    if (!spec.hurtShapes.empty()) layout.Ref(at + offsetof(EnemyObjectDataRecord, hurtShapes), hurtAt);
    if (!spec.hitShapes.empty())
        layout.Ref(at + offsetof(EnemyObjectDataRecord, hitShapes), layout.AddArray(spec.hitShapes));

    // The attack definitions, then their lists and follow-ups.
    std::vector<uint32_t> attackAt;
    // All definitions are added before any is linked, since a follow-up may name an attack that
    // comes later in the list, or the attack itself. attackAt[k] is the offset of attack k, and
    // the rest of the function resolves attack indices through it.
    for (const EnemyAttackSpec& a : spec.attacks) {
        EnemyAttackDef def = a.definition;
        def.primitiveCount = a.primitiveCount ? *a.primitiveCount : static_cast<uint32_t>(a.primitives.size());
        def.geometryCount = a.geometryCount ? *a.geometryCount : static_cast<uint32_t>(a.geometries.size());
        // These references are cleared so that an empty list or a follow-up index out of range
        // ends up as null instead of a value copied from the spec's definition.
        def.primitives = nullptr;
        def.geometries = nullptr;
        def.rangedFollowUps[0] = def.rangedFollowUps[1] = def.meleeFollowUp = nullptr;
        attackAt.push_back(layout.AddRecord(def));
    }
    // Links the reference at `patch` to the attack with this index. A negative or too large index
    // writes nothing: with three attacks, 2 is linked while -1 and 3 leave the field as it was.
    // Callers that want null in that case must clear the field before adding the record.
    auto attackRef = [&](uint32_t patch, int32_t index) {
        if (index >= 0 && static_cast<size_t>(index) < attackAt.size())
            layout.Ref(patch, attackAt[static_cast<size_t>(index)]);
    };
    for (size_t k = 0; k < spec.attacks.size(); ++k) {
        const EnemyAttackSpec& a = spec.attacks[k];
        if (!a.primitives.empty())
            layout.Ref(attackAt[k] + offsetof(EnemyAttackDef, primitives), layout.AddArray(a.primitives));
        if (!a.geometries.empty())
            layout.Ref(attackAt[k] + offsetof(EnemyAttackDef, geometries), layout.AddArray(a.geometries));
        // The two follow-up references sit side by side at four bytes each, hence the step of 4 *
        // n. The same width is used wherever a list of references is reserved below.
        for (int n = 0; n < 2; ++n)
            attackRef(attackAt[k] + offsetof(EnemyAttackDef, rangedFollowUps) + 4 * n, a.rangedFollowUps[n]);
        attackRef(attackAt[k] + offsetof(EnemyAttackDef, meleeFollowUp), a.meleeFollowUp);
    }

    // The sets first (their next links and the array refer to them), then
    // what each names.
    std::vector<uint32_t> setAt;
    // This pass stores plain values and counts only. The records start value-initialised, so a
    // component the spec does not give leaves its slot without a target. Changing `set` after
    // AddRecord is no way to fill a slot; later links go through the offset in setAt.
    for (const EnemyComponentSetSpec& s : spec.sets) {
        EnemyComponentSet set{};
        set.key = s.key;
        set.selectFlags = s.selectFlags;
        set.healthBandMin = s.healthBandMin;
        set.healthBandMax = s.healthBandMax;
        set.damageRangeCount = static_cast<uint32_t>(s.damageRanges.size());
        set.animEvent = s.animEvent;
        set.setFlags = s.setFlags;
        set.hurtCount = static_cast<uint32_t>(s.hurtList.size());
        setAt.push_back(layout.AddRecord(set));
    }
    // A movement definition with an empty animation set, referenced from
    // `patch` (nothing without one).
    auto emptyMoveDef = [&layout](const std::optional<EnemyMoveDef>& def, uint32_t patch) {
        // Returns before anything is written, so a missing definition leaves the field at `patch`
        // as its record was added.
        if (!def) return;
        const uint32_t defAt = layout.AddRecord(*def);
        // The animation record is four leading bytes followed by a MoveAnimSet, all zero here. It
        // is linked even though it is empty, so the definition refers to a full-sized record.
        std::vector<uint8_t> animRecord(4 + sizeof(MoveAnimSet), 0);
        layout.Ref(defAt + offsetof(EnemyMoveDef, animRecord), layout.Add(animRecord.data(), animRecord.size()));
        layout.Ref(patch, defAt);
    };
    // Attaches a component to a set. Its record has to be in the layout already, since the target
    // is an offset.
    auto component = [&layout](uint32_t setOffset, uint32_t slot, uint32_t target) {
        layout.Ref(SlotPatch(setOffset, slot), target);
    };
    // A movement definition with its jump table in one piece, then the
    // table's landing records.
    // The landing record of the jump entry written at `entryAt`, when it has
    // a landing animation.
    auto landingRecord = [&layout](const EnemyComponentSetSpec::JumpEntrySpec& jump, uint32_t entryAt) {
        // One animation is enough to get a record: a jump with only the alternate landing still
        // has one. With neither set, the entry's landing reference is not touched.
        if (!jump.landing.IsSet() && !jump.landingAlternate.IsSet()) return;
        uint8_t record[kJumpLandingRecordBytes] = {};
        std::memcpy(record, &jump.landing, sizeof(AnimRef));
        // The bytes from 4 up to the alternate reference are filled with 0xFF, not zero. The
        // alternate is copied in afterwards at kJumpLandingAlternate, and what follows it keeps
        // the zeros of the initialiser.
        std::memset(record + 4, 0xFF, kJumpLandingAlternate - 4);
        std::memcpy(record + kJumpLandingAlternate, &jump.landingAlternate, sizeof(AnimRef));
        layout.Ref(entryAt + offsetof(JumpEntry, landing), layout.Add(record, sizeof record));
    };
    // Adds a movement definition and its jump table and returns the definition's offset, leaving
    // the animation record for the caller to link. The definition is taken by value because its
    // jump count is overwritten with the size of the list.
    auto moveDef = [&layout, &landingRecord](EnemyMoveDef def,
                                             const std::vector<EnemyComponentSetSpec::JumpEntrySpec>& jumps) {
        def.jumpEntryCount = static_cast<int32_t>(jumps.size());
        // The jump entries are found by position, straight after the definition, so both go into
        // one buffer and one Add. Two jumps give a block of one definition plus two entries, with
        // entry 1 at the definition's size plus one entry.
        std::vector<uint8_t> bytes(sizeof def + sizeof(JumpEntry) * jumps.size());
        std::memcpy(bytes.data(), &def, sizeof def);
        for (size_t k = 0; k < jumps.size(); ++k)
            std::memcpy(bytes.data() + sizeof def + sizeof(JumpEntry) * k, &jumps[k].entry, sizeof(JumpEntry));
        const uint32_t at = layout.Add(bytes.data(), bytes.size());
        // Landing records come after the block, because linking them needs its offset and adding
        // them earlier would not give one.
        for (size_t k = 0; k < jumps.size(); ++k)
            landingRecord(jumps[k], at + static_cast<uint32_t>(sizeof def + sizeof(JumpEntry) * k));
        return at;
    };
    // Second pass over the sets, now that each has an offset: every component is added and then
    // linked into its slot. A new component belongs in this loop, following the same pattern of
    // clearing references, adding the record, linking its parts and calling `component`.
    for (size_t i = 0; i < spec.sets.size(); ++i) {
        const EnemyComponentSetSpec& s = spec.sets[i];
        const uint32_t set = setAt[i];
        // A set may be followed by one that stands later in the list, which is why this waits for
        // the second pass. An index such as -1 leaves the link empty and ends the chain.
        if (s.next >= 0 && static_cast<size_t>(s.next) < setAt.size())
            layout.Ref(set + offsetof(EnemyComponentSet, next), setAt[static_cast<size_t>(s.next)]);
        if (!s.damageRanges.empty())
            layout.Ref(set + offsetof(EnemyComponentSet, damageRanges), layout.AddArray(s.damageRanges));
        if (!s.hurtList.empty()) {
            // The list holds references to shapes, not copies, so sets can share a shape. An index
            // out of range is not linked but keeps its place: with three shapes, the list {2, 9}
            // reserves eight bytes, links the first word to shape 2 and leaves the second alone,
            // while hurtCount is still 2.
            const uint32_t list = layout.Reserve(4 * s.hurtList.size());
            layout.Ref(set + offsetof(EnemyComponentSet, hurtList), list);
            for (size_t k = 0; k < s.hurtList.size(); ++k) {
                const int32_t shape = s.hurtList[k];
                if (shape >= 0 && static_cast<size_t>(shape) < spec.hurtShapes.size())
                    layout.Ref(list + static_cast<uint32_t>(4 * k),
                               hurtAt + static_cast<uint32_t>(shape) * sizeof(EnemyAttachedShapeRecord));
            }
        }
        if (s.weapon) component(set, kEnemySlotWeapon, layout.AddRecord(*s.weapon));
        if (s.headBone) component(set, kEnemySlotHeadBone, layout.AddRecord(*s.headBone));
        // Health takes two records, the component and the definition it refers to. The multiplier
        // count is forced to zero because no multipliers are written with the definition, so a
        // count copied from the spec would announce entries that are not there.
        if (s.health) {
            EnemyHealthComponent health{};
            health.napThreshold = s.health->napThreshold;
            health.killWhenHitAsleep = s.health->killWhenHitAsleep ? 1 : 0;
            const uint32_t healthAt = layout.AddRecord(health);
            ObjectHealthRecord definition = s.health->definition;
            definition.multiplierCount = 0;
            layout.Ref(healthAt + offsetof(EnemyHealthComponent, definition), layout.AddRecord(definition));
            component(set, kEnemySlotHealth, healthAt);
        }
        if (s.proxy) component(set, kEnemySlotPhysicsProxy, layout.AddRecord(*s.proxy));
        if (s.spawn) component(set, kEnemySlotSpawn, layout.AddRecord(*s.spawn));
        if (s.movement) component(set, kEnemySlotMovement, layout.AddRecord(*s.movement));
        if (s.death) {
            EnemyDeathDataComponent death = s.death->component;
            death.animCount = s.death->animCount ? *s.death->animCount : static_cast<int32_t>(s.death->anims.size());
            // All five references are cleared, and the blocks below restore those the spec has
            // data for. proxyData has no such block and stays null.
            death.anims = qel::Ref32<EnemyDeathAnimEntry>();
            death.proxyData = qel::Ref32<float>();
            death.lyingProxy = qel::Ref32<EnemyProxyData>();
            death.risingProxy = qel::Ref32<EnemyProxyData>();
            death.regenerations = qel::Ref32<EnemyRegenerationEntry>();
            // As with the animation count, an explicit value is stored as given and the array
            // below still has only the entries of the list.
            death.regenerationCount = s.death->regenerationCount ? *s.death->regenerationCount
                                                                 : static_cast<int32_t>(s.death->regenerations.size());
            const uint32_t deathAt = layout.AddRecord(death);
            if (!s.death->anims.empty())
                layout.Ref(deathAt + offsetof(EnemyDeathDataComponent, anims), layout.AddArray(s.death->anims));
            if (!s.death->regenerations.empty())
                layout.Ref(deathAt + offsetof(EnemyDeathDataComponent, regenerations),
                           layout.AddArray(s.death->regenerations));
            if (s.death->lyingProxy)
                layout.Ref(deathAt + offsetof(EnemyDeathDataComponent, lyingProxy), layout.AddRecord(*s.death->lyingProxy));
            if (s.death->risingProxy)
                layout.Ref(deathAt + offsetof(EnemyDeathDataComponent, risingProxy),
                           layout.AddRecord(*s.death->risingProxy));
            component(set, kEnemySlotDeath, deathAt);
        }
        // Adds an idle record with its weighted animations directly behind it, in one block, and
        // returns its offset. The caller decides where to link it: the set's own idle slot uses it
        // here and the close combat idle sets use it further down.
        auto idleRecord = [&layout](const EnemyComponentSetSpec::IdleAnims& idle) {
            EnemyIdleAnimRecord record = idle.record;
            record.list.count = idle.count ? *idle.count : static_cast<uint32_t>(idle.entries.size());
            std::vector<uint8_t> bytes(sizeof record + sizeof(EnemyWeightedAnimEntry) * idle.entries.size());
            std::memcpy(bytes.data(), &record, sizeof record);
            if (!idle.entries.empty())
                std::memcpy(bytes.data() + sizeof record, idle.entries.data(),
                            sizeof(EnemyWeightedAnimEntry) * idle.entries.size());
            return layout.Add(bytes.data(), bytes.size());
        };
        if (s.idleAnims) component(set, kEnemySlotIdleAnims, idleRecord(*s.idleAnims));
        // Fills the entries of a list header already placed at `listAt`. For an empty list it does
        // nothing, so the header's reference stays null. An attack index out of range leaves its
        // word unlinked without closing the gap, which keeps the positions in step with the
        // header's count.
        auto attackList = [&](const std::vector<int32_t>& attacks, uint32_t listAt) {
            if (attacks.empty()) return;
            const uint32_t entriesAt = layout.Reserve(4 * attacks.size());
            layout.Ref(listAt + offsetof(EnemyAttackList, entries), entriesAt);
            for (size_t k = 0; k < attacks.size(); ++k) attackRef(entriesAt + static_cast<uint32_t>(4 * k), attacks[k]);
        };
        for (const auto& [slot, attacks] : {std::pair{kEnemySlotMeleeAttacks, &s.meleeAttacks},
                                            std::pair{kEnemySlotSecondMeleeAttacks, &s.secondMeleeAttacks}}) {
            // An empty melee list means no component at all, so the slot stays empty. Ranged
            // attacks differ: they are optional in the spec, and one that is present but lists no
            // attacks still writes a header with count 0.
            if (attacks->empty()) continue;
            const uint32_t listAt = layout.AddRecord(EnemyAttackList{static_cast<uint32_t>(attacks->size()), {}});
            attackList(*attacks, listAt);
            component(set, slot, listAt);
        }
        if (s.rangedAttacks) {
            EnemyRangedAttackList list{};
            list.count = static_cast<uint32_t>(s.rangedAttacks->attacks.size());
            list.needsClearShot = s.rangedAttacks->needsClearShot;
            list.needsReactionDelay = s.rangedAttacks->needsReactionDelay;
            const uint32_t listAt = layout.AddRecord(list);
            attackList(s.rangedAttacks->attacks, listAt);
            component(set, kEnemySlotRangedAttacks, listAt);
        }
        if (s.closeCombat) {
            EnemyCloseCombatTiming timing = s.closeCombat->closeIn;
            // The separate delay replaces the one inside closeIn, so a value set there has no
            // effect.
            timing.delay = s.closeCombat->delay;
            timing.entry = qel::Ref32<const EnemyCloseCombatEntry>();
            for (auto& ref : timing.idleSets) ref = qel::Ref32<const EnemyCombatIdleSet>();
            timing.closeMoveDef = qel::Ref32<const void>();
            const uint32_t timingAt = layout.AddRecord(timing);
            emptyMoveDef(s.closeCombat->closeMoveDef, timingAt + offsetof(EnemyCloseCombatTiming, closeMoveDef));
            if (s.closeCombat->entry)
                layout.Ref(timingAt + offsetof(EnemyCloseCombatTiming, entry), layout.AddRecord(*s.closeCombat->entry));
            for (int n = 0; n < 2; ++n) {
                const auto& idleSet = s.closeCombat->idleSets[n];
                // The two idle sets are independent: leaving out the first keeps its reference
                // null and does not move the second into its place.
                if (!idleSet) continue;
                EnemyCombatIdleSet record{};
                record.tauntDistance = idleSet->tauntDistance;
                const uint32_t setAt2 = layout.AddRecord(record);
                layout.Ref(timingAt + offsetof(EnemyCloseCombatTiming, idleSets) + 4 * n, setAt2);
                // Pairs each reference field of the idle set with the optional that fills it, so
                // the four can be added and linked by one loop. An idle that is absent leaves its
                // field null.
                const std::pair<uint32_t, const std::optional<EnemyComponentSetSpec::IdleAnims>*> idles[] = {
                    {offsetof(EnemyCombatIdleSet, taunt), &idleSet->taunt},
                    {offsetof(EnemyCombatIdleSet, waitTargetSlot), &idleSet->waitTargetSlot},
                    {offsetof(EnemyCombatIdleSet, waitAttackSlot), &idleSet->waitAttackSlot},
                    {offsetof(EnemyCombatIdleSet, defaultIdle), &idleSet->defaultIdle}};
                for (const auto& [offset, idle] : idles)
                    if (*idle) layout.Ref(setAt2 + offset, idleRecord(**idle));
            }
            component(set, kEnemySlotCloseCombatTiming, timingAt);
        }
        if (s.reload) component(set, kEnemySlotReload, layout.AddRecord(*s.reload));
        if (s.posture) component(set, kEnemySlotPosture, layout.AddRecord(*s.posture));
        // A patrol is built from the tuning record outwards: the movement definition with its
        // jumps, its animation record, then the optional corners, animation list and attacks. The
        // links run from the tuning to the definition and from the definition to the animation and
        // corner records.
        if (s.patrol) {
            const uint32_t tuningAt = layout.AddRecord(s.patrol->tuning);
            const uint32_t defAt = moveDef(s.patrol->moveDef, s.patrol->jumpEntries);
            std::vector<uint8_t> animRecord(4 + sizeof(MoveAnimSet), 0);
            // The animation set goes in behind the four leading bytes, which stay zero; the buffer
            // has the same shape as the empty one in emptyMoveDef.
            std::memcpy(animRecord.data() + 4, &s.patrol->animSet, sizeof(MoveAnimSet));
            layout.Ref(defAt + offsetof(EnemyMoveDef, animRecord), layout.Add(animRecord.data(), animRecord.size()));
            layout.Ref(tuningAt + offsetof(PatrolTuning, moveDef), defAt);
            if (const auto& corners = s.patrol->corners) {
                // The corner record has a fixed size and is filled at set offsets: four jump
                // entries where kEnemyCornerDefinitionOffsets puts them, and the `jumped` data at
                // byte 392. Whatever these do not cover stays zero.
                std::vector<uint8_t> record(kEnemyCornerRecordBytes, 0);
                for (int k = 0; k < 4; ++k)
                    std::memcpy(record.data() + kEnemyCornerDefinitionOffsets[k], &corners->definitions[k].entry,
                                sizeof(JumpEntry));
                std::memcpy(record.data() + 392, &corners->jumped, sizeof corners->jumped);
                const uint32_t cornerAt = layout.Add(record.data(), record.size());
                // A corner definition is a jump entry, so its landing is linked as for the jump
                // table, here at the record's offset plus that of the corner. This has to follow
                // Add, which gives cornerAt.
                for (int k = 0; k < 4; ++k) landingRecord(corners->definitions[k], cornerAt + kEnemyCornerDefinitionOffsets[k]);
                layout.Ref(defAt + offsetof(EnemyMoveDef, cornerRecord), cornerAt);
            }
            if (!s.patrol->animList.empty()) {
                // The list header is only a count and the entries follow it directly, so both are
                // added as one block.
                EnemyWeightedAnimList list{static_cast<uint32_t>(s.patrol->animList.size())};
                std::vector<uint8_t> bytes(sizeof list + sizeof(EnemyWeightedAnimEntry) * s.patrol->animList.size());
                std::memcpy(bytes.data(), &list, sizeof list);
                std::memcpy(bytes.data() + sizeof list, s.patrol->animList.data(),
                            sizeof(EnemyWeightedAnimEntry) * s.patrol->animList.size());
                layout.Ref(tuningAt + offsetof(PatrolTuning, animList), layout.Add(bytes.data(), bytes.size()));
            }
            // The tuning is copied from the spec without clearing these two references, so an
            // index out of range leaves what the spec's tuning held.
            attackRef(tuningAt + offsetof(PatrolTuning, attackKind2), s.patrol->attackKind2);
            attackRef(tuningAt + offsetof(PatrolTuning, attackKind3), s.patrol->attackKind3);
            component(set, kEnemySlotPatrol, tuningAt);
        }
        if (s.investigate) {
            const uint32_t tuningAt = layout.AddRecord(s.investigate->tuning);
            // Built like the patrol's movement: definition and jumps in one block, then an
            // animation record with the set at byte 4, and last the link from the tuning.
            const uint32_t defAt = moveDef(s.investigate->walkDef, s.investigate->jumpEntries);
            std::vector<uint8_t> animRecord(4 + sizeof(MoveAnimSet), 0);
            std::memcpy(animRecord.data() + 4, &s.investigate->animSet, sizeof(MoveAnimSet));
            layout.Ref(defAt + offsetof(EnemyMoveDef, animRecord), layout.Add(animRecord.data(), animRecord.size()));
            layout.Ref(tuningAt + offsetof(EnemyInvestigateTuning, walkMoveDef), defAt);
            if (const auto& f = s.investigate->hitFilter) {
                // An allow list is told from its opposite by a flag of 1 or 0, and the keys are a
                // separate array. With no keys the filter is still written, with count 0 and a
                // null key reference.
                EnemyHitFilter filter{};
                filter.allowList = f->allowList ? 1 : 0;
                filter.count = static_cast<uint32_t>(f->keys.size());
                const uint32_t filterAt = layout.AddRecord(filter);
                if (!f->keys.empty()) layout.Ref(filterAt + offsetof(EnemyHitFilter, keys), layout.AddArray(f->keys));
                layout.Ref(tuningAt + offsetof(EnemyInvestigateTuning, hitFilter), filterAt);
            }
            component(set, kEnemySlotInvestigateBehavior, tuningAt);
        }
        if (s.partMask) component(set, kEnemySlotPartMask, layout.AddRecord(EnemyPartMaskComponent{*s.partMask}));
        // Writes the header of a keyed table and links it to entries already in the layout; the
        // callers add them while evaluating the last argument. tableCount belongs to the whole
        // set, so it overrides the count of all its tables at once: with tableCount 5, two spawn
        // children and three launches are both announced as 5.
        auto table = [&](uint32_t slot, size_t count, uint32_t entriesAt) {
            EnemyKeyedTable header{s.tableCount ? *s.tableCount : static_cast<uint32_t>(count), {}};
            const uint32_t headerAt = layout.AddRecord(header);
            layout.Ref(headerAt + offsetof(EnemyKeyedTable, entries), entriesAt);
            component(set, slot, headerAt);
        };
        if (!s.spawnChildren.empty())
            table(kEnemySlotSpawnChildren, s.spawnChildren.size(), layout.AddArray(s.spawnChildren));
        if (!s.launches.empty()) table(kEnemySlotLaunch, s.launches.size(), layout.AddArray(s.launches));
        if (!s.hitVolumes.empty()) {
            // The entries are reserved as one run and filled in place, because each one also gets
            // its own array of volumes. Adding an entry and its volumes in turn would break the
            // run that the table header points to.
            const uint32_t entriesAt = layout.Reserve(sizeof(EnemyHitVolumeEntry) * s.hitVolumes.size());
            for (size_t k = 0; k < s.hitVolumes.size(); ++k) {
                const EnemyComponentSetSpec::HitVolumes& v = s.hitVolumes[k];
                const uint32_t entryAt = entriesAt + static_cast<uint32_t>(k * sizeof(EnemyHitVolumeEntry));
                EnemyHitVolumeEntry entry{};
                entry.key = v.key;
                entry.attack.volumeCount = v.volumeCount ? *v.volumeCount : static_cast<uint32_t>(v.volumes.size());
                layout.Put(entryAt, entry);
                // The reference lies inside the attack record embedded in the entry, so its
                // position is the sum of the entry's offset, that of `attack` and that of
                // `volumes`.
                if (!v.volumes.empty())
                    layout.Ref(entryAt + offsetof(EnemyHitVolumeEntry, attack) + offsetof(ObjectAttackRecord, volumes),
                               layout.AddArray(v.volumes));
            }
            table(kEnemySlotHitVolumes, s.hitVolumes.size(), entriesAt);
        }
        if (s.reaction) {
            const uint32_t paramsAt = layout.AddRecord(s.reaction->params);
            if (s.reaction->alternative)
                layout.Ref(paramsAt + offsetof(EnemyReactionParams, alternative),
                           layout.AddRecord(*s.reaction->alternative));
            component(set, kEnemySlotReaction, paramsAt);
        }
        if (s.threatReaction) {
            // The references are cleared before the record is added. The attack kinds and the
            // sidestep are linked again below when given; the two dive attacks are not linked here
            // and stay null.
            EnemyThreatReactionComponent threat = s.threatReaction->component;
            threat.attackKindCount = static_cast<uint32_t>(s.threatReaction->attackKinds.size());
            threat.attackKinds = qel::Ref32<EnemyAttackKindReaction>();
            threat.sidestep = qel::Ref32<EnemySidestepComponent>();
            threat.diveAttacks[0] = threat.diveAttacks[1] = qel::Ref32<const EnemyAttackDef>();
            const uint32_t threatAt = layout.AddRecord(threat);
            if (!s.threatReaction->attackKinds.empty())
                layout.Ref(threatAt + offsetof(EnemyThreatReactionComponent, attackKinds),
                           layout.AddArray(s.threatReaction->attackKinds));
            if (s.threatReaction->sidestep)
                layout.Ref(threatAt + offsetof(EnemyThreatReactionComponent, sidestep),
                           layout.AddRecord(*s.threatReaction->sidestep));
            component(set, kEnemySlotThreatReaction, threatAt);
        }
        if (s.hitReactions) component(set, kEnemySlotHitReactions, LayoutHitReactions(layout, *s.hitReactions));
        if (s.hitFilter) {
            EnemyHitFilter filter{};
            filter.allowList = s.hitFilter->allowList ? 1 : 0;
            filter.count = static_cast<uint32_t>(s.hitFilter->keys.size());
            const uint32_t filterAt = layout.AddRecord(filter);
            if (!s.hitFilter->keys.empty())
                layout.Ref(filterAt + offsetof(EnemyHitFilter, keys), layout.AddArray(s.hitFilter->keys));
            // Fleeing hangs off the hit filter: the filter refers to the flee tuning, which refers
            // to its movement definition. It is therefore written only when the set has a filter,
            // and a fleeMoveDef without a flee tuning is not written.
            if (s.hitFilter->flee) {
                EnemyFleeTuning flee = *s.hitFilter->flee;
                flee.moveDef = qel::Ref32<const void>();
                const uint32_t fleeAt = layout.AddRecord(flee);
                layout.Ref(filterAt + offsetof(EnemyHitFilter, flee), fleeAt);
                emptyMoveDef(s.hitFilter->fleeMoveDef, fleeAt + offsetof(EnemyFleeTuning, moveDef));
            }
            component(set, kEnemySlotHitFilter, filterAt);
        }
        if (s.coverFlank) {
            const auto& c = *s.coverFlank;
            EnemyCoverFlankComponent record = c.component;
            // The flank and cover parameters are embedded in the component, so their movement
            // references are cleared through the copy. All the references cleared here remain null
            // unless the spec supplies a target.
            record.flank.moveDef = qel::Ref32<void>();
            record.cover.moveDef = qel::Ref32<void>();
            record.coverData = qel::Ref32<EnemyCoverData>();
            record.atCoverData = qel::Ref32<EnemyAtCoverData>();
            record.moveByMoveDef = qel::Ref32<const void>();
            record.moveByFrontAttack = qel::Ref32<const EnemyAttackDef>();
            record.moveByBackAttack = qel::Ref32<const EnemyAttackDef>();
            const uint32_t coverAt = layout.AddRecord(record);
            emptyMoveDef(c.moveByMoveDef, coverAt + offsetof(EnemyCoverFlankComponent, moveByMoveDef));
            attackRef(coverAt + offsetof(EnemyCoverFlankComponent, moveByFrontAttack), c.moveByFrontAttack);
            attackRef(coverAt + offsetof(EnemyCoverFlankComponent, moveByBackAttack), c.moveByBackAttack);
            // Inside this block the name hides the outer moveDef, which takes jump entries and
            // returns an offset. This one writes a definition with an empty animation set, and its
            // `patch` counts from the start of the component, whereas emptyMoveDef expects an
            // offset in the section.
            auto moveDef = [&](const std::optional<EnemyMoveDef>& def, uint32_t patch) {
                if (!def) return;
                const uint32_t defAt = layout.AddRecord(*def);
                std::vector<uint8_t> animRecord(4 + sizeof(MoveAnimSet), 0);
                layout.Ref(defAt + offsetof(EnemyMoveDef, animRecord), layout.Add(animRecord.data(), animRecord.size()));
                layout.Ref(coverAt + patch, defAt);
            };
            moveDef(c.flankMoveDef, offsetof(EnemyCoverFlankComponent, flank) + offsetof(EnemyFlankParams, moveDef));
            moveDef(c.coverMoveDef, offsetof(EnemyCoverFlankComponent, cover) + offsetof(EnemyCoverParams, moveDef));
            if (c.coverData)
                layout.Ref(coverAt + offsetof(EnemyCoverFlankComponent, coverData), layout.AddRecord(*c.coverData));
            if (c.atCoverData)
                layout.Ref(coverAt + offsetof(EnemyCoverFlankComponent, atCoverData), layout.AddRecord(*c.atCoverData));
            component(set, kEnemySlotCoverFlank, coverAt);
        }
        if (s.behaviorMove) {
            const auto& m = *s.behaviorMove;
            EnemyBehaviorMoveTuning tuning = m.tuning;
            // Five movement references are cleared, one of them inside the embedded circle
            // definition. Each is then linked only if the spec has that definition, and the
            // patches are section offsets, as emptyMoveDef requires.
            tuning.circle.moveDef = qel::Ref32<const void>();
            tuning.combatMoveDef = tuning.nonCombatMoveDef = tuning.backAwayMoveDef = qel::Ref32<const void>();
            tuning.fireMoveDef = qel::Ref32<const void>();
            const uint32_t tuningAt = layout.AddRecord(tuning);
            emptyMoveDef(m.circleDef, tuningAt + offsetof(EnemyBehaviorMoveTuning, circle) +
                                          offsetof(EnemyCircleDefinition, moveDef));
            emptyMoveDef(m.combatDef, tuningAt + offsetof(EnemyBehaviorMoveTuning, combatMoveDef));
            emptyMoveDef(m.nonCombatDef, tuningAt + offsetof(EnemyBehaviorMoveTuning, nonCombatMoveDef));
            emptyMoveDef(m.backAwayDef, tuningAt + offsetof(EnemyBehaviorMoveTuning, backAwayMoveDef));
            emptyMoveDef(m.fireDef, tuningAt + offsetof(EnemyBehaviorMoveTuning, fireMoveDef));
            component(set, kEnemySlotBehaviorMove, tuningAt);
        }
        for (const auto& [slot, bytes] : s.otherSlots) {
            // Raw bytes for slots given by offset. Empty data becomes four zero bytes, so the slot
            // still refers to something and counts as present; to leave a slot empty, leave it out
            // of otherSlots.
            const std::vector<uint8_t> data = bytes.empty() ? std::vector<uint8_t>(4, 0) : bytes;
            component(set, slot, layout.Add(data.data(), data.size()));
        }
    }
    if (!array.empty()) {
        // The root points to a list of references in the order of `array`. For {1, 0, -1} with two
        // sets, twelve bytes are reserved, the first word links to set 1, the second to set 0, and
        // the third gets no link but keeps its place.
        const uint32_t list = layout.Reserve(4 * array.size());
        layout.Ref(at + offsetof(EnemyObjectDataRecord, sets), list);
        for (size_t k = 0; k < array.size(); ++k)
            if (array[k] >= 0 && static_cast<size_t>(array[k]) < setAt.size())
                layout.Ref(list + static_cast<uint32_t>(4 * k), setAt[static_cast<size_t>(array[k])]);
    }
    // The default set is an index into the spec's sets, not into `array`, so reordering the array
    // does not change it. An index out of range leaves the reference null.
    if (spec.defaultSet >= 0 && static_cast<size_t>(spec.defaultSet) < setAt.size())
        layout.Ref(at + offsetof(EnemyObjectDataRecord, defaultSet), setAt[static_cast<size_t>(spec.defaultSet)]);
    return at;
}

}  // namespace datagen
