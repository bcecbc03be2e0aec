// The family records an object definition carries: engagement, breakable,
// uber and articulated objects.
#include "datagen/object_writer_internal.h"

#include <cstddef>
#include <cstring>
#include <iterator>

namespace datagen {

namespace {

// Writes one rule into space the caller has already reserved at the offset given, so it returns
// nothing. The count stored in the record comes from the damageTypes list and replaces whatever
// rule.record held, which keeps count and array in step. A rule without a response gets no
// reference for that field.
void LayoutRule(SectionLayout& layout, uint32_t at, const ObjectDefinitionSpec::Rule& rule) {
    HitResponseRule r = rule.record;
    r.damageTypeCount = static_cast<uint32_t>(rule.damageTypes.size());
    layout.Put(at, r);
    RefArray(layout, at + offsetof(HitResponseRule, damageTypes), rule.damageTypes);
    if (rule.response) layout.Ref(at + offsetof(HitResponseRule, response), layout.AddRecord(*rule.response));
}

// Returns the offset of the first rule, or 0 when there are none; callers test for 0 to decide
// whether to add a reference. The whole run is reserved before any rule is written, because
// LayoutRule adds arrays and records of its own and these would otherwise land between the rules.
// With three rules, the records sit at first, first + sizeof(HitResponseRule) and first + 2 *
// sizeof(HitResponseRule).
uint32_t LayoutRules(SectionLayout& layout, const std::vector<ObjectDefinitionSpec::Rule>& rules) {
    if (rules.empty()) return 0;
    const uint32_t first = layout.Reserve(rules.size() * sizeof(HitResponseRule));
    for (size_t i = 0; i < rules.size(); ++i)
        LayoutRule(layout, first + static_cast<uint32_t>(i * sizeof(HitResponseRule)), rules[i]);
    return first;
}

// Shared by the breakable and articulated families. It follows the same scheme as LayoutRules: 0
// for an empty list, otherwise one unbroken run of records reserved up front, with each piece's
// descriptor, stages and filter added after that reservation.
uint32_t LayoutPieces(SectionLayout& layout, const std::vector<ObjectDefinitionSpec::Piece>& pieces) {
    if (pieces.empty()) return 0;
    const uint32_t first = layout.Reserve(pieces.size() * sizeof(PieceRecord));
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto& p = pieces[i];
        const uint32_t at = first + static_cast<uint32_t>(i * sizeof(PieceRecord));
        PieceRecord r = p.record;
        // The stage count is taken from the list, so a stageCount set in the spec's record has no
        // effect.
        r.stageCount = static_cast<uint32_t>(p.stages.size());
        layout.Put(at, r);
        if (p.descriptor) layout.Ref(at + offsetof(PieceRecord, descriptor), layout.AddRecord(*p.descriptor));
        RefArray(layout, at + offsetof(PieceRecord, stages), p.stages);
        // The optional filter is a single rule. Wrapping it in a one-element vector lets
        // LayoutRules lay it out, and since that vector is not empty the early return of 0 is not
        // taken here.
        if (p.filter) {
            const std::vector<ObjectDefinitionSpec::Rule> one = {*p.filter};
            layout.Ref(at + offsetof(PieceRecord, damageFilter), LayoutRules(layout, one));
        }
    }
    return first;
}

// Lays out a predicate that stands by itself, outside the header's predicate table, and returns
// its offset. An empty entry list still yields a record, with count 0 and no reference to entries.
uint32_t LayoutUberPredicate(SectionLayout& layout, const std::vector<UberPredicateEntry>& entries) {
    UberSectionPredicate predicate{};
    predicate.count = static_cast<uint32_t>(entries.size());
    const uint32_t at = layout.AddRecord(predicate);
    if (!entries.empty()) layout.Ref(at + offsetof(UberSectionPredicate, entries), layout.AddArray(entries));
    return at;
}

}  // namespace

// The engagement record with its burn settings, reaction lists and
// engagement properties; returns the record's offset.
uint32_t LayoutEngagement(SectionLayout& layout, const ObjectDefinitionSpec::Engagement& spec) {
    // Works on a copy, since the spec is const. The family id and tag are set here whatever the
    // spec's record carries, so a caller can't mislabel the record.
    EngagementRecord record = spec.record;
    record.familyId = kFamilyEngagement;
    record.tag = kObjectFamilyTag;
    const uint32_t at = layout.AddRecord(record);
    if (spec.burn) layout.Ref(at + offsetof(EngagementRecord, burn), layout.AddRecord(*spec.burn));
    if (spec.descriptor) layout.Ref(at + offsetof(EngagementRecord, descriptor), layout.AddRecord(*spec.descriptor));
    // States refer to transitions and transitions refer back to states, so neither run can be
    // finished first. Reserving both up front fixes every record's offset, and stateAt and
    // transitionAt can then give the target of a reference before that target has been written.
    const uint32_t states = layout.Reserve(spec.states.size() * sizeof(ReactionState));
    const uint32_t transitions = layout.Reserve(spec.transitions.size() * sizeof(ReactionTransition));
    auto stateAt = [&](size_t i) { return states + static_cast<uint32_t>(i * sizeof(ReactionState)); };
    auto transitionAt = [&](size_t i) { return transitions + static_cast<uint32_t>(i * sizeof(ReactionTransition)); };
    for (size_t i = 0; i < spec.states.size(); ++i) {
        const auto& s = spec.states[i];
        ReactionState r = s.record;
        r.kind = kReactionStateKind;
        r.materialCount = static_cast<uint32_t>(s.materials.size());
        r.transitionCount = static_cast<uint32_t>(s.transitions.size());
        layout.Put(stateAt(i), r);
        RefArray(layout, stateAt(i) + offsetof(ReactionState, materials), s.materials);
        // A state does not own its transitions: it lists indices into spec.transitions. They
        // become a separate list of 4-byte references, so several states may share one transition.
        // A state listing 2 and 0 gets two slots, at refs and refs + 4, aimed at transitionAt(2)
        // and transitionAt(0). Each index must lie within spec.transitions.
        if (!s.transitions.empty()) {
            const uint32_t refs = layout.Reserve(4 * s.transitions.size());
            layout.Ref(stateAt(i) + offsetof(ReactionState, transitions), refs);
            for (size_t k = 0; k < s.transitions.size(); ++k)
                layout.Ref(refs + 4 * static_cast<uint32_t>(k), transitionAt(static_cast<size_t>(s.transitions[k])));
        }
    }
    for (size_t i = 0; i < spec.transitions.size(); ++i) {
        const auto& t = spec.transitions[i];
        ReactionTransition r = t.record;
        r.kind = kReactionTransitionKind;
        r.damageTypeCount = static_cast<uint32_t>(t.damageTypes.size());
        layout.Put(transitionAt(i), r);
        // A negative next means the transition names no following state, and no reference is
        // added. Otherwise it is an index into spec.states.
        if (t.next >= 0) layout.Ref(transitionAt(i) + offsetof(ReactionTransition, next), stateAt(static_cast<size_t>(t.next)));
        if (t.blast) layout.Ref(transitionAt(i) + offsetof(ReactionTransition, blast), layout.AddRecord(*t.blast));
        RefArray(layout, transitionAt(i) + offsetof(ReactionTransition, damageTypes), t.damageTypes);
    }
    // Reserve is also called for empty lists, so the returned offsets alone do not tell whether
    // there is anything to refer to. The lists are checked instead.
    if (!spec.states.empty()) layout.Ref(at + offsetof(EngagementRecord, states), states);
    if (!spec.transitions.empty()) layout.Ref(at + offsetof(EngagementRecord, transitions), transitions);
    // A negative initialState leaves the record without a starting state; 0 is a valid index and
    // selects the first one.
    if (spec.initialState >= 0)
        layout.Ref(at + offsetof(EngagementRecord, initialState), stateAt(static_cast<size_t>(spec.initialState)));
    if (spec.grabJoint) layout.Ref(at + offsetof(EngagementRecord, grabJoint), layout.AddRecord(*spec.grabJoint));
    if (!spec.properties.empty()) {
        // spec.points runs parallel to spec.properties: points[i] holds the entries of
        // properties[i]. The counts go into a copy before the array is added. A property with no
        // points keeps the entryCount from the spec, and point lists beyond the last property are
        // ignored, so two properties with three point lists use just the first two.
        std::vector<EngagementProperties> properties = spec.properties;
        for (size_t i = 0; i < properties.size() && i < spec.points.size(); ++i)
            if (!spec.points[i].empty()) properties[i].entryCount = static_cast<uint32_t>(spec.points[i].size());
        const uint32_t propsAt = layout.AddArray(properties);
        layout.Ref(at + offsetof(EngagementRecord, properties), propsAt);
        // The engagement record was stored before its properties were handled, so its count is
        // patched in afterwards. Reading the stored record back, rather than writing the local one
        // again, keeps whatever the layout holds for it by now.
        EngagementRecord patched = layout.Get<EngagementRecord>(at);
        patched.propertyCount = static_cast<uint32_t>(spec.properties.size());
        layout.Put(at, patched);
        const auto propsOf = [&](size_t i) { return propsAt + static_cast<uint32_t>(i * sizeof(EngagementProperties)); };
        for (size_t i = 0; i < properties.size() && i < spec.points.size(); ++i)
            if (!spec.points[i].empty())
                layout.Ref(propsOf(i) + offsetof(EngagementProperties, entries), layout.AddArray(spec.points[i]));
        // States pick their properties by index. This has to wait until the property array has an
        // offset, which is why it is not part of the state loop above. A negative index, or one
        // past the end of the properties, leaves the state without this reference.
        for (size_t i = 0; i < spec.states.size(); ++i) {
            const int32_t k = spec.states[i].properties;
            if (k >= 0 && static_cast<size_t>(k) < properties.size())
                layout.Ref(stateAt(i) + offsetof(ReactionState, engagement), propsOf(static_cast<size_t>(k)));
        }
    }
    return at;
}

// Lays out the breakable record first and then what it refers to, and returns the record's offset.
// Rule and piece counts are known from the lists beforehand, so the record needs no later
// patching.
uint32_t LayoutBreakable(SectionLayout& layout, const ObjectDefinitionSpec::Breakable& spec) {
    BreakableObjectRecord record = spec.record;
    record.familyId = kFamilyBreakable;
    record.tag = kObjectFamilyTag;
    record.ruleCount = static_cast<uint32_t>(spec.rules.size());
    record.pieceCount = static_cast<int32_t>(spec.pieces.size());
    const uint32_t at = layout.AddRecord(record);
    if (spec.descriptor) layout.Ref(at + offsetof(BreakableObjectRecord, descriptor), layout.AddRecord(*spec.descriptor));
    // LayoutRules and LayoutPieces return 0 for an empty list, in which case the condition fails
    // and the field gets no reference.
    if (const uint32_t rules = LayoutRules(layout, spec.rules)) layout.Ref(at + offsetof(BreakableObjectRecord, rules), rules);
    if (const uint32_t pieces = LayoutPieces(layout, spec.pieces))
        layout.Ref(at + offsetof(BreakableObjectRecord, pieces), pieces);
    return at;
}

// Lays out the header, then the tables that other records name by index, then the sections with
// their states and transitions, and last the command rows, triggers and first-born list. The order
// matters: a reference needs the offset of its target, so a table must be in the layout before a
// section, action or transition can point into it. Returns the header's offset.
uint32_t LayoutUber(SectionLayout& layout, const ObjectDefinitionSpec::Uber& spec) {
    UberObjectData data{};
    data.header.familyId = kObjectFamilyUber;
    data.header.tag = kObjectFamilyTag;
    data.sectionCount = static_cast<uint32_t>(spec.sections.size());
    data.commandRowCount = static_cast<uint32_t>(spec.commandRows.size());
    data.triggerCount = static_cast<uint32_t>(spec.triggers.size());
    data.firstBornCount = static_cast<uint32_t>(spec.firstBorn.size());
    data.jointCount = static_cast<uint32_t>(spec.joints.size());
    data.jointSettingsCount = static_cast<uint32_t>(spec.jointSettings.size());
    data.jointLimitCount = static_cast<uint32_t>(spec.jointLimits.size());
    data.jointMotorCount = static_cast<uint32_t>(spec.jointMotors.size());
    data.jointWatchCount = static_cast<uint32_t>(spec.jointWatches.size());
    data.queryPredicateCount = static_cast<uint32_t>(spec.predicates.size());
    data.moveListCount = static_cast<uint32_t>(spec.moveLists.size());
    data.sectionTagCount = spec.tagCount;
    const uint32_t at = layout.AddRecord(data);
    // The joint tables and the predicate table first: actions and
    // transitions refer into them.
    using Table = ObjectDefinitionSpec::Uber::Table;
    // The specs keep nested lists next to each record, while the stored tables hold plain records.
    // Each table is therefore gathered into a flat vector with its counts filled in before it is
    // added; after that, only references are set in these records.
    std::vector<UberJointRecord> joints;
    for (const auto& joint : spec.joints) joints.push_back(joint.record);
    std::vector<UberSectionPredicate> predicates(spec.predicates.size(), UberSectionPredicate{});
    for (size_t p = 0; p < predicates.size(); ++p) predicates[p].count = static_cast<uint32_t>(spec.predicates[p].size());
    std::vector<UberSpawnRecord> spawns;
    for (const auto& spawn : spec.spawns) {
        UberSpawnRecord r = spawn.record;
        r.stepCount = static_cast<uint32_t>(spawn.steps.size());
        spawns.push_back(r);
    }
    std::vector<UberLauncherRecord> launchers;
    for (const auto& launcher : spec.launchers) {
        UberLauncherRecord r = launcher.record;
        r.entryCount = static_cast<uint32_t>(launcher.entries.size());
        launchers.push_back(r);
    }
    std::vector<ObjectAttackRecord> attacks(spec.attacks.size(), ObjectAttackRecord{});
    for (size_t a = 0; a < attacks.size(); ++a) attacks[a].volumeCount = static_cast<uint32_t>(spec.attacks[a].size());
    // The position in this array is the numeric value of Table, which recordAt uses as its index.
    // kSizes, kRefs and counts follow the same order, so a new table must be inserted at the same
    // place in all four and in the enum. The braces evaluate the AddArray calls from left to
    // right, which also fixes the order of the tables in the layout.
    const uint32_t tables[] = {
        layout.AddArray(joints),
        layout.AddArray(spec.jointSettings),
        layout.AddArray(spec.jointLimits),
        layout.AddArray(spec.jointMotors),
        layout.AddArray(spec.jointWatches),
        layout.AddArray(predicates),
        layout.AddArray(spawns),
        layout.AddArray(launchers),
        layout.AddArray(attacks),
    };
    constexpr uint32_t kSizes[] = {sizeof(UberJointRecord),      sizeof(UberJointSettings),
                                   sizeof(UberJointAxisRecord),  sizeof(UberJointAxisRecord),
                                   sizeof(UberJointWatchRecord), sizeof(UberSectionPredicate),
                                   sizeof(UberSpawnRecord),      sizeof(UberLauncherRecord),
                                   sizeof(ObjectAttackRecord)};
    // The spawn records have no reference in the header (0: none).
    constexpr uint32_t kRefs[] = {offsetof(UberObjectData, joints),       offsetof(UberObjectData, jointSettings),
                                  offsetof(UberObjectData, jointLimits),  offsetof(UberObjectData, jointMotors),
                                  offsetof(UberObjectData, jointWatches), offsetof(UberObjectData, queryPredicates),
                                  0,                                      offsetof(UberObjectData, launchers),
                                  0};
    const size_t counts[] = {spec.joints.size(),      spec.jointSettings.size(), spec.jointLimits.size(),
                             spec.jointMotors.size(), spec.jointWatches.size(),  spec.predicates.size(),
                             spec.spawns.size(),      spec.launchers.size(),     spec.attacks.size()};
    // Two conditions hold a header reference back: an empty table, and a 0 in kRefs. The attack
    // table has a 0 just as the spawn table does, so its records are reached only through
    // recordAt.
    for (size_t t = 0; t < std::size(tables); ++t)
        if (counts[t] != 0 && kRefs[t] != 0) layout.Ref(at + kRefs[t], tables[t]);
    {
        // launcherCount is not among the counts set when the header was built, so it is added to
        // the stored header here.
        UberObjectData patched = layout.Get<UberObjectData>(at);
        patched.launcherCount = static_cast<uint32_t>(spec.launchers.size());
        layout.Put(at, patched);
    }
    // Turns a table and an index into the offset of a record. Index 2 in the predicate table gives
    // that table's start plus 2 * sizeof(UberSectionPredicate). The index is used as given, so it
    // must be within the table.
    const auto recordAt = [&](Table table, uint32_t index) {
        const auto t = static_cast<size_t>(table);
        return tables[t] + index * kSizes[t];
    };
    for (size_t j = 0; j < spec.joints.size(); ++j) {
        const auto& joint = spec.joints[j];
        const uint32_t jointAt = recordAt(Table::kJoints, static_cast<uint32_t>(j));
        if (!joint.events.empty())
            layout.Ref(jointAt + offsetof(UberJointRecord, events), layout.AddArray(joint.events, 2));
        // The links are indices into the same joint table, so body1 and body2 refer to other joint
        // records. This works in either direction, since the whole table is already placed: joint
        // 0 may link to joint 3. A negative index adds no reference.
        if (joint.linkFirst >= 0)
            layout.Ref(jointAt + offsetof(UberJointRecord, body1),
                       recordAt(Table::kJoints, static_cast<uint32_t>(joint.linkFirst)));
        if (joint.linkSecond >= 0)
            layout.Ref(jointAt + offsetof(UberJointRecord, body2),
                       recordAt(Table::kJoints, static_cast<uint32_t>(joint.linkSecond)));
    }
    for (size_t k = 0; k < spec.spawns.size(); ++k)
        if (!spec.spawns[k].steps.empty())
            layout.Ref(recordAt(Table::kSpawns, static_cast<uint32_t>(k)) + offsetof(UberSpawnRecord, steps),
                       layout.AddArray(spec.spawns[k].steps));
    for (size_t k = 0; k < spec.launchers.size(); ++k)
        if (!spec.launchers[k].entries.empty())
            layout.Ref(recordAt(Table::kLaunchers, static_cast<uint32_t>(k)) + offsetof(UberLauncherRecord, entries),
                       layout.AddArray(spec.launchers[k].entries));
    for (size_t k = 0; k < spec.attacks.size(); ++k)
        if (!spec.attacks[k].empty())
            layout.Ref(recordAt(Table::kAttacks, static_cast<uint32_t>(k)) + offsetof(ObjectAttackRecord, volumes),
                       layout.AddArray(spec.attacks[k]));
    // The multipliers are cleared in a copy because no multiplier array is laid out here; a count
    // carried over from the spec would announce entries that are not in the output. Without health
    // data the header's count stays at the zero it was built with.
    if (!spec.healthData.empty()) {
        std::vector<ObjectHealthRecord> health = spec.healthData;
        for (ObjectHealthRecord& h : health) {
            h.multiplierCount = 0;
            h.multipliers = qel::Ref32<ObjectHealthMultiplier>();
        }
        layout.Ref(at + offsetof(UberObjectData, healthData), layout.AddArray(health));
        UberObjectData patched = layout.Get<UberObjectData>(at);
        patched.healthDataCount = static_cast<uint32_t>(health.size());
        layout.Put(at, patched);
    }
    for (size_t p = 0; p < spec.predicates.size(); ++p)
        if (!spec.predicates[p].empty())
            layout.Ref(recordAt(Table::kPredicates, static_cast<uint32_t>(p)) + offsetof(UberSectionPredicate, entries),
                       layout.AddArray(spec.predicates[p]));
    // The move-list and tag tables sections name by index.
    std::vector<UberMoveListRecord> moveLists(spec.moveLists.size(), UberMoveListRecord{});
    for (size_t m = 0; m < moveLists.size(); ++m) moveLists[m].count = static_cast<uint32_t>(spec.moveLists[m].size());
    const uint32_t moveListsAt = layout.AddArray(moveLists);
    if (!moveLists.empty()) layout.Ref(at + offsetof(UberObjectData, moveLists), moveListsAt);
    for (size_t m = 0; m < moveLists.size(); ++m) {
        if (spec.moveLists[m].empty()) continue;
        // Each move takes kUberMoveRecordSize bytes, of which only the first four are filled from
        // the spec and the rest stay zero. A list of three moves gives a buffer of 3 *
        // kUberMoveRecordSize bytes, with values at offsets 0, kUberMoveRecordSize and 2 *
        // kUberMoveRecordSize.
        std::vector<uint8_t> moves(spec.moveLists[m].size() * kUberMoveRecordSize, 0);
        for (size_t k = 0; k < spec.moveLists[m].size(); ++k)
            std::memcpy(&moves[k * kUberMoveRecordSize], &spec.moveLists[m][k], 4);
        layout.Ref(moveListsAt + static_cast<uint32_t>(m * sizeof(UberMoveListRecord)) + offsetof(UberMoveListRecord, moves),
                   layout.AddArray(moves, 4));
    }
    // The spec gives only a number of tags, so the table consists of that many zeroed records.
    // Sections refer to them by position.
    const uint32_t tagsAt = layout.AddArray(std::vector<UberTagRecord>(spec.tagCount, UberTagRecord{}));
    if (spec.tagCount != 0) layout.Ref(at + offsetof(UberObjectData, sectionTags), tagsAt);
    // Sections, then per section its transitions and states.
    std::vector<UberSectionRecord> sections;
    for (const auto& section : spec.sections) {
        UberSectionRecord r = section.record;
        r.stateCount = static_cast<uint32_t>(section.states.size());
        r.transitionCount = static_cast<uint32_t>(section.transitions.size());
        r.obstacleExclusionCount = static_cast<uint32_t>(section.obstacleExclusions.size());
        r.endSequenceCount = static_cast<uint32_t>(section.endSequences.size());
        sections.push_back(r);
    }
    // All section records are added as one array before any of their contents, so section i is
    // found at sectionsAt + i * sizeof(UberSectionRecord) however much nested data the sections
    // bring.
    const uint32_t sectionsAt = layout.AddArray(sections);
    if (!sections.empty()) layout.Ref(at + offsetof(UberObjectData, sections), sectionsAt);
    for (size_t i = 0; i < spec.sections.size(); ++i) {
        const auto& section = spec.sections[i];
        const uint32_t sectionAt = sectionsAt + static_cast<uint32_t>(i * sizeof(UberSectionRecord));
        if (!section.birthEvents.empty())
            layout.Ref(sectionAt + offsetof(UberSectionRecord, birthEvents), layout.AddArray(section.birthEvents, 2));
        if (!section.obstacleExclusions.empty())
            layout.Ref(sectionAt + offsetof(UberSectionRecord, obstacleExclusions),
                       layout.AddArray(section.obstacleExclusions));
        if (section.physics)
            layout.Ref(sectionAt + offsetof(UberSectionRecord, physics), layout.AddRecord(*section.physics));
        // As with the header's health data, the multipliers are dropped from the copy.
        if (section.health) {
            ObjectHealthRecord health = *section.health;
            health.multiplierCount = 0;
            health.multipliers = qel::Ref32<ObjectHealthMultiplier>();
            layout.Ref(sectionAt + offsetof(UberSectionRecord, health), layout.AddRecord(health));
        }
        // The end-sequence records go in together, and their step arrays follow. A sequence
        // without steps keeps its record with a count of 0, so the positions match the spec.
        if (!section.endSequences.empty()) {
            std::vector<UberEndSequenceRecord> ends;
            for (const auto& end : section.endSequences)
                ends.push_back(UberEndSequenceRecord{end.type, static_cast<uint32_t>(end.steps.size()), {}});
            const uint32_t endsAt = layout.AddArray(ends);
            layout.Ref(sectionAt + offsetof(UberSectionRecord, endSequences), endsAt);
            for (size_t e = 0; e < ends.size(); ++e)
                if (!section.endSequences[e].steps.empty())
                    layout.Ref(endsAt + static_cast<uint32_t>(e * sizeof(UberEndSequenceRecord)) +
                                   offsetof(UberEndSequenceRecord, steps),
                               layout.AddArray(section.endSequences[e].steps));
        }
        // Both moveList and tag are indices into the object-wide tables above, so two sections may
        // start from the same record. A negative value adds no reference.
        if (section.moveList >= 0)
            layout.Ref(sectionAt + offsetof(UberSectionRecord, initialMoveList),
                       moveListsAt + static_cast<uint32_t>(section.moveList) * sizeof(UberMoveListRecord));
        if (section.tag >= 0)
            layout.Ref(sectionAt + offsetof(UberSectionRecord, initialTag),
                       tagsAt + static_cast<uint32_t>(section.tag) * sizeof(UberTagRecord));
        if (section.grab) layout.Ref(sectionAt + offsetof(UberSectionRecord, grab), layout.AddRecord(*section.grab));
        // A section's transitions form one array that its states share. The offset is needed
        // further down even where the list is empty, so only the reference from the section is
        // conditional.
        const uint32_t transitionsAt = layout.AddArray(section.transitions);
        if (!section.transitions.empty())
            layout.Ref(sectionAt + offsetof(UberSectionRecord, transitions), transitionsAt);
        // Some transition values are references to table records. ref.record selects the
        // transition within this section and ref.word the 4-byte word counted from conditionValue:
        // record 1, word 2 lies at transitionsAt + sizeof(UberTransitionRecord) +
        // offsetof(conditionValue) + 8. The target is the record that ref.table and ref.index
        // name.
        for (const auto& ref : section.transitionRefs)
            layout.Ref(transitionsAt + ref.record * static_cast<uint32_t>(sizeof(UberTransitionRecord)) +
                           offsetof(UberTransitionRecord, conditionValue) + 4 * ref.word,
                       recordAt(ref.table, ref.index));
        std::vector<UberStateRecord> states;
        for (const auto& state : section.states) {
            UberStateRecord r = state.record;
            r.transitionCount = static_cast<uint32_t>(state.transitions.size());
            r.actionCount = static_cast<uint32_t>(state.actions.size());
            states.push_back(r);
        }
        const uint32_t statesAt = layout.AddArray(states);
        if (!states.empty()) layout.Ref(sectionAt + offsetof(UberSectionRecord, states), statesAt);
        for (size_t s = 0; s < section.states.size(); ++s) {
            const auto& state = section.states[s];
            const uint32_t stateAt = statesAt + static_cast<uint32_t>(s * sizeof(UberStateRecord));
            // State transitions are indices into this section's array, not into an object-wide
            // one. They are stored as a list of 4-byte references, in the order the state gives
            // them.
            if (!state.transitions.empty()) {
                const uint32_t list = layout.Reserve(4 * state.transitions.size());
                for (size_t t = 0; t < state.transitions.size(); ++t)
                    layout.Ref(list + static_cast<uint32_t>(4 * t),
                               transitionsAt + static_cast<uint32_t>(state.transitions[t]) *
                                                   static_cast<uint32_t>(sizeof(UberTransitionRecord)));
                layout.Ref(stateAt + offsetof(UberStateRecord, transitions), list);
            }
            // Without actions there is nothing for actionRefs to patch, so the rest of the loop
            // body is skipped.
            if (state.actions.empty()) continue;
            const uint32_t actionsAt = layout.AddArray(state.actions);
            layout.Ref(stateAt + offsetof(UberStateRecord, actions), actionsAt);
            // Works like the transition references, with words counted from params: record 0, word
            // 3 is the fourth parameter word of the state's first action, 12 bytes into params.
            for (const auto& ref : state.actionRefs)
                layout.Ref(actionsAt + ref.record * static_cast<uint32_t>(sizeof(UberActionRecord)) +
                               offsetof(UberActionRecord, params) + 4 * ref.word,
                           recordAt(ref.table, ref.index));
        }
    }
    // Empty rows keep their record with count 0 and no commands, so a row's position in the table
    // equals its index in the spec.
    std::vector<UberCommandRow> rows(spec.commandRows.size(), UberCommandRow{});
    for (size_t r = 0; r < rows.size(); ++r) rows[r].count = static_cast<uint32_t>(spec.commandRows[r].size());
    const uint32_t rowsAt = layout.AddArray(rows);
    if (!rows.empty()) layout.Ref(at + offsetof(UberObjectData, commandRows), rowsAt);
    for (size_t r = 0; r < rows.size(); ++r)
        if (!spec.commandRows[r].empty())
            layout.Ref(rowsAt + static_cast<uint32_t>(r * sizeof(UberCommandRow)) + offsetof(UberCommandRow, commands),
                       layout.AddArray(spec.commandRows[r]));
    std::vector<UberEventTrigger> triggers;
    for (const auto& trigger : spec.triggers) {
        UberEventTrigger t = trigger.record;
        t.predicateCount = static_cast<uint32_t>(trigger.predicates.size());
        triggers.push_back(t);
    }
    const uint32_t triggersAt = layout.AddArray(triggers);
    if (!triggers.empty()) layout.Ref(at + offsetof(UberObjectData, triggers), triggersAt);
    for (size_t t = 0; t < spec.triggers.size(); ++t) {
        const auto& predicates = spec.triggers[t].predicates;
        if (predicates.empty()) continue;
        // A trigger's predicates are laid out one after another, each followed by its own entries,
        // so they don't form an array that could be indexed. Their offsets are collected first,
        // and a list of 4-byte references then leads to them; two predicates give slots at list
        // and list + 4. The trigger refers to that list, not to the predicates.
        std::vector<uint32_t> records;
        for (const auto& entries : predicates) records.push_back(LayoutUberPredicate(layout, entries));
        const uint32_t list = layout.Reserve(4 * records.size());
        for (size_t p = 0; p < records.size(); ++p) layout.Ref(list + static_cast<uint32_t>(4 * p), records[p]);
        layout.Ref(triggersAt + static_cast<uint32_t>(t * sizeof(UberEventTrigger)) +
                       offsetof(UberEventTrigger, predicates),
                   list);
    }
    if (!spec.firstBorn.empty()) layout.Ref(at + offsetof(UberObjectData, firstBorn), layout.AddArray(spec.firstBorn));
    return at;
}

// Lays out the articulated record and then its descriptor, pieces, settings and properties, and
// returns the record's offset. The three counts are taken from the lists and replace those in
// spec.record, as do the family id and tag.
uint32_t LayoutArticulated(SectionLayout& layout, const ObjectDefinitionSpec::Articulated& spec) {
    ArticulatedObjectRecord record = spec.record;
    record.familyId = kFamilyArticulated;
    record.tag = kObjectFamilyTag;
    record.pieceCount = static_cast<int32_t>(spec.pieces.size());
    record.settingsCount = static_cast<int32_t>(spec.settings.size());
    record.propertyCount = static_cast<int32_t>(spec.properties.size());
    const uint32_t at = layout.AddRecord(record);
    if (spec.descriptor)
        layout.Ref(at + offsetof(ArticulatedObjectRecord, descriptor), layout.AddRecord(*spec.descriptor));
    // An object without pieces gets 0 from LayoutPieces, and so a pieceCount of 0 and no
    // reference.
    if (const uint32_t pieces = LayoutPieces(layout, spec.pieces))
        layout.Ref(at + offsetof(ArticulatedObjectRecord, pieces), pieces);
    RefArray(layout, at + offsetof(ArticulatedObjectRecord, settings), spec.settings);
    RefArray(layout, at + offsetof(ArticulatedObjectRecord, properties), spec.properties);
    return at;
}

}  // namespace datagen
