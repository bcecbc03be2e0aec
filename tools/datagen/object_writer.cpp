#include "datagen/object_writer.h"

#include "data/objects/object_keyed_table.h"

#include <cstddef>
#include <cstring>
#include <iterator>

#include "anim/anim_node_factory.h"
#include "anim/event_list_format.h"
#include "datagen/animation_writer.h"
#include "datagen/level_writer.h"
#include "anim/expr_evaluator.h"
#include "instance/record/instance.h"
#include "instance/record/instance_matrices.h"
#include "render/layer/demo_render_items.h"
#include "render/layer/dynamic_light.h"
#include "render/layer/fx_emitter.h"

namespace datagen {

namespace {

// Appends an array and references it from the slot at `patch`; nothing for an
// empty array (the slot stays 0).
template <class T>
void RefArray(SectionLayout& layout, uint32_t patch, const std::vector<T>& items, uint32_t align = 4) {
    if (items.empty()) return;
    layout.Ref(patch, layout.AddArray(items, align));
}

// A strand's cloth bones and each entry's arrays, referenced from `patch`.
void LayoutStrandBones(SectionLayout& layout, uint32_t patch, const ClothStrandBonesSpec& spec) {
    ClothStrandBones bones = spec.record;
    bones.entryCount = static_cast<uint16_t>(spec.entries.size());
    const uint32_t at = layout.AddRecord(bones);
    layout.Ref(patch, at);
    std::vector<ClothBoneEntryRecord> entries;
    for (const ClothBoneEntrySpec& e : spec.entries) {
        ClothBoneEntryRecord record = e.record;
        record.tripleCount = static_cast<uint16_t>(e.triples.size());
        record.pairCount = static_cast<uint16_t>(e.pairs.size());
        entries.push_back(record);
    }
    if (entries.empty()) return;
    const uint32_t first = layout.AddArray(entries);
    layout.Ref(at + offsetof(ClothStrandBones, entries), first);
    for (size_t i = 0; i < spec.entries.size(); ++i) {
        const uint32_t e = first + static_cast<uint32_t>(i * sizeof(ClothBoneEntryRecord));
        RefArray(layout, e + offsetof(ClothBoneEntryRecord, triples), spec.entries[i].triples);
        RefArray(layout, e + offsetof(ClothBoneEntryRecord, pairs), spec.entries[i].pairs, 2);
        RefArray(layout, e + offsetof(ClothBoneEntryRecord, fit), spec.entries[i].fit);
    }
}

// The engagement record with its burn settings, reaction lists and
// engagement properties; returns the record's offset.
uint32_t LayoutEngagement(SectionLayout& layout, const ObjectDefinitionSpec::Engagement& spec) {
    EngagementRecord record = spec.record;
    record.familyId = kFamilyEngagement;
    record.tag = kObjectFamilyTag;
    const uint32_t at = layout.AddRecord(record);
    if (spec.burn) layout.Ref(at + offsetof(EngagementRecord, burn), layout.AddRecord(*spec.burn));
    if (spec.descriptor) layout.Ref(at + offsetof(EngagementRecord, descriptor), layout.AddRecord(*spec.descriptor));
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
        if (t.next >= 0) layout.Ref(transitionAt(i) + offsetof(ReactionTransition, next), stateAt(static_cast<size_t>(t.next)));
        if (t.blast) layout.Ref(transitionAt(i) + offsetof(ReactionTransition, blast), layout.AddRecord(*t.blast));
        RefArray(layout, transitionAt(i) + offsetof(ReactionTransition, damageTypes), t.damageTypes);
    }
    if (!spec.states.empty()) layout.Ref(at + offsetof(EngagementRecord, states), states);
    if (!spec.transitions.empty()) layout.Ref(at + offsetof(EngagementRecord, transitions), transitions);
    if (spec.initialState >= 0)
        layout.Ref(at + offsetof(EngagementRecord, initialState), stateAt(static_cast<size_t>(spec.initialState)));
    if (spec.grabJoint) layout.Ref(at + offsetof(EngagementRecord, grabJoint), layout.AddRecord(*spec.grabJoint));
    if (!spec.properties.empty()) {
        std::vector<EngagementProperties> properties = spec.properties;
        for (size_t i = 0; i < properties.size() && i < spec.points.size(); ++i)
            if (!spec.points[i].empty()) properties[i].entryCount = static_cast<uint32_t>(spec.points[i].size());
        const uint32_t propsAt = layout.AddArray(properties);
        layout.Ref(at + offsetof(EngagementRecord, properties), propsAt);
        EngagementRecord patched = layout.Get<EngagementRecord>(at);
        patched.propertyCount = static_cast<uint32_t>(spec.properties.size());
        layout.Put(at, patched);
        const auto propsOf = [&](size_t i) { return propsAt + static_cast<uint32_t>(i * sizeof(EngagementProperties)); };
        for (size_t i = 0; i < properties.size() && i < spec.points.size(); ++i)
            if (!spec.points[i].empty())
                layout.Ref(propsOf(i) + offsetof(EngagementProperties, entries), layout.AddArray(spec.points[i]));
        for (size_t i = 0; i < spec.states.size(); ++i) {
            const int32_t k = spec.states[i].properties;
            if (k >= 0 && static_cast<size_t>(k) < properties.size())
                layout.Ref(stateAt(i) + offsetof(ReactionState, engagement), propsOf(static_cast<size_t>(k)));
        }
    }
    return at;
}

void LayoutRule(SectionLayout& layout, uint32_t at, const ObjectDefinitionSpec::Rule& rule) {
    HitResponseRule r = rule.record;
    r.damageTypeCount = static_cast<uint32_t>(rule.damageTypes.size());
    layout.Put(at, r);
    RefArray(layout, at + offsetof(HitResponseRule, damageTypes), rule.damageTypes);
    if (rule.response) layout.Ref(at + offsetof(HitResponseRule, response), layout.AddRecord(*rule.response));
}

uint32_t LayoutRules(SectionLayout& layout, const std::vector<ObjectDefinitionSpec::Rule>& rules) {
    if (rules.empty()) return 0;
    const uint32_t first = layout.Reserve(rules.size() * sizeof(HitResponseRule));
    for (size_t i = 0; i < rules.size(); ++i)
        LayoutRule(layout, first + static_cast<uint32_t>(i * sizeof(HitResponseRule)), rules[i]);
    return first;
}

uint32_t LayoutPieces(SectionLayout& layout, const std::vector<ObjectDefinitionSpec::Piece>& pieces) {
    if (pieces.empty()) return 0;
    const uint32_t first = layout.Reserve(pieces.size() * sizeof(PieceRecord));
    for (size_t i = 0; i < pieces.size(); ++i) {
        const auto& p = pieces[i];
        const uint32_t at = first + static_cast<uint32_t>(i * sizeof(PieceRecord));
        PieceRecord r = p.record;
        r.stageCount = static_cast<uint32_t>(p.stages.size());
        layout.Put(at, r);
        if (p.descriptor) layout.Ref(at + offsetof(PieceRecord, descriptor), layout.AddRecord(*p.descriptor));
        RefArray(layout, at + offsetof(PieceRecord, stages), p.stages);
        if (p.filter) {
            const std::vector<ObjectDefinitionSpec::Rule> one = {*p.filter};
            layout.Ref(at + offsetof(PieceRecord, damageFilter), LayoutRules(layout, one));
        }
    }
    return first;
}

uint32_t LayoutBreakable(SectionLayout& layout, const ObjectDefinitionSpec::Breakable& spec) {
    BreakableObjectRecord record = spec.record;
    record.familyId = kFamilyBreakable;
    record.tag = kObjectFamilyTag;
    record.ruleCount = static_cast<uint32_t>(spec.rules.size());
    record.pieceCount = static_cast<int32_t>(spec.pieces.size());
    const uint32_t at = layout.AddRecord(record);
    if (spec.descriptor) layout.Ref(at + offsetof(BreakableObjectRecord, descriptor), layout.AddRecord(*spec.descriptor));
    if (const uint32_t rules = LayoutRules(layout, spec.rules)) layout.Ref(at + offsetof(BreakableObjectRecord, rules), rules);
    if (const uint32_t pieces = LayoutPieces(layout, spec.pieces))
        layout.Ref(at + offsetof(BreakableObjectRecord, pieces), pieces);
    return at;
}

uint32_t LayoutUberPredicate(SectionLayout& layout, const std::vector<UberPredicateEntry>& entries) {
    UberSectionPredicate predicate{};
    predicate.count = static_cast<uint32_t>(entries.size());
    const uint32_t at = layout.AddRecord(predicate);
    if (!entries.empty()) layout.Ref(at + offsetof(UberSectionPredicate, entries), layout.AddArray(entries));
    return at;
}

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
    for (size_t t = 0; t < std::size(tables); ++t)
        if (counts[t] != 0 && kRefs[t] != 0) layout.Ref(at + kRefs[t], tables[t]);
    {
        UberObjectData patched = layout.Get<UberObjectData>(at);
        patched.launcherCount = static_cast<uint32_t>(spec.launchers.size());
        layout.Put(at, patched);
    }
    const auto recordAt = [&](Table table, uint32_t index) {
        const auto t = static_cast<size_t>(table);
        return tables[t] + index * kSizes[t];
    };
    for (size_t j = 0; j < spec.joints.size(); ++j) {
        const auto& joint = spec.joints[j];
        const uint32_t jointAt = recordAt(Table::kJoints, static_cast<uint32_t>(j));
        if (!joint.events.empty())
            layout.Ref(jointAt + offsetof(UberJointRecord, events), layout.AddArray(joint.events, 2));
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
        std::vector<uint8_t> moves(spec.moveLists[m].size() * kUberMoveRecordSize, 0);
        for (size_t k = 0; k < spec.moveLists[m].size(); ++k)
            std::memcpy(&moves[k * kUberMoveRecordSize], &spec.moveLists[m][k], 4);
        layout.Ref(moveListsAt + static_cast<uint32_t>(m * sizeof(UberMoveListRecord)) + offsetof(UberMoveListRecord, moves),
                   layout.AddArray(moves, 4));
    }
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
        if (section.health) {
            ObjectHealthRecord health = *section.health;
            health.multiplierCount = 0;
            health.multipliers = qel::Ref32<ObjectHealthMultiplier>();
            layout.Ref(sectionAt + offsetof(UberSectionRecord, health), layout.AddRecord(health));
        }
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
        if (section.moveList >= 0)
            layout.Ref(sectionAt + offsetof(UberSectionRecord, initialMoveList),
                       moveListsAt + static_cast<uint32_t>(section.moveList) * sizeof(UberMoveListRecord));
        if (section.tag >= 0)
            layout.Ref(sectionAt + offsetof(UberSectionRecord, initialTag),
                       tagsAt + static_cast<uint32_t>(section.tag) * sizeof(UberTagRecord));
        if (section.grab) layout.Ref(sectionAt + offsetof(UberSectionRecord, grab), layout.AddRecord(*section.grab));
        const uint32_t transitionsAt = layout.AddArray(section.transitions);
        if (!section.transitions.empty())
            layout.Ref(sectionAt + offsetof(UberSectionRecord, transitions), transitionsAt);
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
            if (!state.transitions.empty()) {
                const uint32_t list = layout.Reserve(4 * state.transitions.size());
                for (size_t t = 0; t < state.transitions.size(); ++t)
                    layout.Ref(list + static_cast<uint32_t>(4 * t),
                               transitionsAt + static_cast<uint32_t>(state.transitions[t]) *
                                                   static_cast<uint32_t>(sizeof(UberTransitionRecord)));
                layout.Ref(stateAt + offsetof(UberStateRecord, transitions), list);
            }
            if (state.actions.empty()) continue;
            const uint32_t actionsAt = layout.AddArray(state.actions);
            layout.Ref(stateAt + offsetof(UberStateRecord, actions), actionsAt);
            for (const auto& ref : state.actionRefs)
                layout.Ref(actionsAt + ref.record * static_cast<uint32_t>(sizeof(UberActionRecord)) +
                               offsetof(UberActionRecord, params) + 4 * ref.word,
                           recordAt(ref.table, ref.index));
        }
    }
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
    if (const uint32_t pieces = LayoutPieces(layout, spec.pieces))
        layout.Ref(at + offsetof(ArticulatedObjectRecord, pieces), pieces);
    RefArray(layout, at + offsetof(ArticulatedObjectRecord, settings), spec.settings);
    RefArray(layout, at + offsetof(ArticulatedObjectRecord, properties), spec.properties);
    return at;
}

void LayoutPoseSamples(SectionLayout& layout, uint32_t patch, const std::vector<PoseSampleSpec>& samples) {
    if (samples.empty()) return;
    std::vector<PoseSampleDescriptor> descriptors;
    for (const PoseSampleSpec& p : samples) {
        PoseSampleDescriptor d = p.descriptor;
        d.featureCount = static_cast<int32_t>(p.features.size());
        descriptors.push_back(d);
    }
    const uint32_t first = layout.AddArray(descriptors);
    layout.Ref(patch, first);
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint32_t d = first + static_cast<uint32_t>(i * sizeof(PoseSampleDescriptor));
        RefArray(layout, d + offsetof(PoseSampleDescriptor, features), samples[i].features);
        RefArray(layout, d + offsetof(PoseSampleDescriptor, coefficients), samples[i].coefficients);
    }
}

void LayoutCloth(SectionLayout& layout, uint32_t patch, const ClothSetupSpec& spec) {
    ClothSetupData data{};
    data.defaultConfiguration = spec.defaultConfiguration;
    data.configurationCount = static_cast<uint32_t>(spec.configurations.size());
    data.groupCount = static_cast<uint32_t>(spec.groups.size());
    data.collisionSetCount = static_cast<uint32_t>(spec.collisionSets.size());
    const uint32_t at = layout.AddRecord(data);
    layout.Ref(patch, at);
    if (!spec.configurations.empty()) {
        std::vector<ClothConfiguration> configs(spec.configurations.size());
        for (size_t i = 0; i < configs.size(); ++i) configs[i].groupCount = static_cast<uint32_t>(spec.configurations[i].size());
        const uint32_t first = layout.AddArray(configs);
        layout.Ref(at + offsetof(ClothSetupData, configurations), first);
        for (size_t i = 0; i < configs.size(); ++i)
            RefArray(layout, first + static_cast<uint32_t>(i * sizeof(ClothConfiguration) + offsetof(ClothConfiguration, groups)),
                     spec.configurations[i], 2);
    }
    if (!spec.groups.empty()) {
        std::vector<ClothGroup> groups;
        for (const ClothGroupSpec& g : spec.groups) {
            ClothGroup group = g.group;
            group.strandCount = static_cast<uint32_t>(g.strands.size());
            groups.push_back(group);
        }
        const uint32_t first = layout.AddArray(groups);
        layout.Ref(at + offsetof(ClothSetupData, groups), first);
        for (size_t i = 0; i < groups.size(); ++i)
            RefArray(layout, first + static_cast<uint32_t>(i * sizeof(ClothGroup) + offsetof(ClothGroup, strands)),
                     spec.groups[i].strands, 2);
    }
    if (!spec.collisionSets.empty()) {
        std::vector<ClothCollisionSet> sets(spec.collisionSets.size());
        for (size_t i = 0; i < sets.size(); ++i) sets[i].count = static_cast<uint32_t>(spec.collisionSets[i].size());
        const uint32_t first = layout.AddArray(sets);
        layout.Ref(at + offsetof(ClothSetupData, collisionSets), first);
        for (size_t i = 0; i < sets.size(); ++i)
            RefArray(layout, first + static_cast<uint32_t>(i * sizeof(ClothCollisionSet) + offsetof(ClothCollisionSet, colliders)),
                     spec.collisionSets[i]);
    }
}

// The model record: its header, then the bone, strand and markup tables its
// flags name, one after the other.
void LayoutAnimProcessor(SectionLayout& layout, uint32_t patch, const ObjectDefinitionSpec& spec) {
    ObjectAnimProcessorBlock block{};
    block.requestCount = static_cast<uint16_t>(spec.animRequests.size());
    block.rangeListCount = static_cast<uint16_t>(spec.rangeLists.size());
    block.birthProgram = spec.birthProgram;
    block.namedSlotCount = static_cast<uint32_t>(spec.namedSlots.size());
    const uint32_t blockAt = layout.AddRecord(block);
    layout.Ref(patch, blockAt);
    RefArray(layout, blockAt + offsetof(ObjectAnimProcessorBlock, namedSlots), spec.namedSlots, 2);
    if (!spec.animRequests.empty()) {
        const uint32_t table = layout.Reserve(sizeof(AnimRequest) * spec.animRequests.size());
        layout.Ref(blockAt + offsetof(ObjectAnimProcessorBlock, requests), table);
        for (size_t i = 0; i < spec.animRequests.size(); ++i) {
            const auto& r = spec.animRequests[i];
            AnimRequest record;
            std::memcpy(static_cast<void*>(&record), &r.record, sizeof record);
            record.listA = nullptr;
            record.listACount = 0;
            record.listB = nullptr;
            record.listBCount = static_cast<uint32_t>(r.entries.size());
            record.flags = static_cast<uint8_t>(record.flags & ~kAnimRequestOwnsList);
            const uint32_t at = table + static_cast<uint32_t>(i * sizeof(AnimRequest));
            layout.Put(at, record);
            RefArray(layout, at + offsetof(AnimRequest, listB), r.entries);
        }
    }
    if (!spec.animPrograms.empty()) {
        const uint32_t table = layout.Reserve(4 + sizeof(AnimProgramEntry) * spec.animPrograms.size());
        layout.Put(table, static_cast<uint32_t>(spec.animPrograms.size()));
        layout.Ref(blockAt + offsetof(ObjectAnimProcessorBlock, programs), table);
        for (size_t i = 0; i < spec.animPrograms.size(); ++i) {
            const auto& program = spec.animPrograms[i];
            AnimProgramHeader header{};
            header.codeWords = static_cast<uint32_t>(program.code.size());
            const uint32_t headerAt = layout.AddRecord(header);
            layout.Ref(table + 4 + static_cast<uint32_t>(i * sizeof(AnimProgramEntry)), headerAt);
            const std::vector<uint32_t> entries(program.entries, program.entries + 3);
            layout.Ref(headerAt + offsetof(AnimProgramHeader, entries), layout.AddArray(entries));
            layout.Ref(headerAt + offsetof(AnimProgramHeader, code), layout.AddArray(program.code));
        }
    }
    if (!spec.rangeLists.empty()) {
        const uint32_t table = layout.Reserve(4 * spec.rangeLists.size());
        layout.Ref(blockAt + offsetof(ObjectAnimProcessorBlock, rangeLists), table);
        for (size_t i = 0; i < spec.rangeLists.size(); ++i) {
            std::vector<AnimBoneRange> list = spec.rangeLists[i];
            list.push_back(AnimBoneRange{0.0f, kAnimBoneRangeEnd, 0});
            layout.Ref(table + 4 * static_cast<uint32_t>(i), layout.AddArray(list, 4));
        }
    }
}

// A shape-node tree (children as node indexes plus one) and the reference at
// `patch` to its root.
void LayoutShapeTree(SectionLayout& layout, uint32_t patch, const std::vector<ShapeNodeRecord>& given) {
    std::vector<ShapeNodeRecord> nodes = given;
    for (ShapeNodeRecord& n : nodes) n.left = n.right = nullptr;
    const uint32_t tree = layout.AddArray(nodes);
    layout.Ref(patch, tree);
    for (size_t k = 0; k < nodes.size(); ++k) {
        const uint32_t node = tree + static_cast<uint32_t>(k * sizeof(ShapeNodeRecord));
        if (const uint32_t l = given[k].left.Offset())
            layout.Ref(node + offsetof(ShapeNodeRecord, left), tree + (l - 1) * sizeof(ShapeNodeRecord));
        if (const uint32_t r = given[k].right.Offset())
            layout.Ref(node + offsetof(ShapeNodeRecord, right), tree + (r - 1) * sizeof(ShapeNodeRecord));
    }
}

uint32_t LayoutModel(SectionLayout& layout, const ObjectModelSpec& m) {
    uint32_t flags = m.flags;
    if (!m.markers.empty() || !m.spheres.empty() || !m.boxes.empty() || !m.capsules.empty() || !m.meshes.empty())
        flags |= kObjectModelFlagBones;
    if (!m.strands.empty()) flags |= kObjectModelFlagClothStrands;
    if (!m.markup.empty()) flags |= kObjectModelFlagMarkup;
    if (!m.segments.empty()) flags |= kObjectModelFlagSegments;
    if (!m.primitives.empty()) flags |= kObjectModelFlagPrimitives;
    if (!m.jointMarkers.empty()) flags |= kObjectModelFlagJointMarkers;
    if (!m.blendMatrices.empty()) flags |= kObjectModelFlagBlendMatrices;
    if (m.renderModelId != 0 || !m.renderBones.empty()) flags |= kObjectModelFlagRender;
    if (!m.textureFrames.empty()) flags |= kObjectModelFlagTextureFrames;
    if (!m.targetPoints.empty()) flags |= kObjectModelFlagTargetPoints;
    if (!m.vertices.empty()) flags |= kObjectModelFlagVertexData;
    if (!m.springEntries.empty()) flags |= kObjectModelFlagSpringEntries;
    const ObjectModelHeader header{m.version, flags, m.segmentCount, m.animCount};
    size_t size = sizeof(ObjectModelHeader);
    if (flags & kObjectModelFlagBones) size += sizeof(ObjectModelBoneTable);
    if (flags & kObjectModelFlagClothStrands) size += sizeof(ObjectModelStrandTable);
    if (flags & kObjectModelFlagMarkup) size += sizeof(ObjectModelMarkupTable);
    if (flags & kObjectModelFlagSegments) size += sizeof(ObjectModelSegmentTable);
    if (flags & kObjectModelFlagPrimitives) size += sizeof(ObjectModelPrimitiveList);
    if (flags & kObjectModelFlagJointMarkers) size += sizeof(ObjectModelJointMarkerTable);
    if (flags & kObjectModelFlagBlendMatrices) size += sizeof(ObjectModelBlendTable);
    if (flags & kObjectModelFlagRender) size += sizeof(ObjectModelRenderTable);
    if (flags & kObjectModelFlagTextureFrames) size += sizeof(ObjectModelTextureFrames);
    if (flags & kObjectModelFlagTargetPoints) size += sizeof(ObjectModelTargetPoints);
    if (flags & kObjectModelFlagVertexData) size += sizeof(ObjectModelVertexData);
    if (flags & kObjectModelFlagSpringEntries) size += sizeof(ObjectModelSpringEntries);
    const uint32_t at = layout.Reserve(size);
    layout.Put(at, header);
    uint32_t next = at + sizeof(ObjectModelHeader);
    if (flags & kObjectModelFlagBones) {
        layout.Put(next, uint32_t{1});
        ObjectModelBone bone{};
        bone.markerCount = static_cast<uint8_t>(m.markers.size());
        bone.sphereCount = static_cast<uint8_t>(m.spheres.size());
        bone.boxCount = static_cast<uint8_t>(m.boxes.size());
        bone.capsuleCount = static_cast<uint8_t>(m.capsules.size());
        bone.meshCount = static_cast<uint8_t>(m.meshes.size());
        const uint32_t boneAt = layout.AddRecord(bone);
        layout.Ref(next + offsetof(ObjectModelBoneTable, bones), boneAt);
        RefArray(layout, boneAt + offsetof(ObjectModelBone, markers), m.markers);
        RefArray(layout, boneAt + offsetof(ObjectModelBone, boxes), m.boxes);
        RefArray(layout, boneAt + offsetof(ObjectModelBone, capsules), m.capsules);
        if (!m.meshes.empty()) {
            const uint32_t meshesAt = layout.AddArray(m.meshes);
            layout.Ref(boneAt + offsetof(ObjectModelBone, meshes), meshesAt);
            for (size_t i = 0; i < m.meshShapes.size() && i < m.meshes.size(); ++i)
                if (!m.meshShapes[i].empty())
                    LayoutShapeTree(layout, meshesAt + static_cast<uint32_t>(i * sizeof(ObjectBoneMeshRecord)) +
                                                offsetof(ObjectBoneMeshRecord, root),
                                    m.meshShapes[i]);
        }
        if (!m.spheres.empty()) {
            std::vector<uint8_t> spheres;
            for (std::vector<uint8_t> sphere : m.spheres) {
                sphere.resize(kObjectSphereSize);
                spheres.insert(spheres.end(), sphere.begin(), sphere.end());
            }
            layout.Ref(boneAt + offsetof(ObjectModelBone, spheres), layout.AddArray(spheres));
        }
        next += sizeof(ObjectModelBoneTable);
    }
    if (flags & kObjectModelFlagClothStrands) {
        layout.Put(next, static_cast<uint32_t>(m.strands.size()));
        std::vector<ClothStrandDescriptor> strands(m.strands.size());
        for (size_t i = 0; i < strands.size(); ++i) {
            strands[i].particleCount = static_cast<uint16_t>(m.strands[i].particles.size());
            strands[i].constraintCount = static_cast<uint16_t>(m.strands[i].constraints.size() / 2);
            strands[i].levelCount = m.strands[i].levelCount;
        }
        const uint32_t first = layout.AddArray(strands);
        layout.Ref(next + offsetof(ObjectModelStrandTable, strands), first);
        for (size_t i = 0; i < strands.size(); ++i) {
            const uint32_t d = first + static_cast<uint32_t>(i * sizeof(ClothStrandDescriptor));
            RefArray(layout, d + offsetof(ClothStrandDescriptor, particles), m.strands[i].particles);
            RefArray(layout, d + offsetof(ClothStrandDescriptor, constraints), m.strands[i].constraints, 2);
            if (m.strands[i].bones) LayoutStrandBones(layout, d + offsetof(ClothStrandDescriptor, bones), *m.strands[i].bones);
        }
        next += sizeof(ObjectModelStrandTable);
    }
    if (flags & kObjectModelFlagMarkup) {
        layout.Put(next, static_cast<uint32_t>(m.markup.size()));
        std::vector<MarkupRecord> records;
        for (const ObjectModelSpec::Markup& mk : m.markup) {
            records.push_back(mk.record);
            records.back().polyline = nullptr;
        }
        const uint32_t first = layout.AddArray(records);
        layout.Ref(next + offsetof(ObjectModelMarkupTable, records), first);
        for (size_t i = 0; i < m.markup.size(); ++i) {
            const std::vector<qel::Vector3>& points = m.markup[i].points;
            if (points.empty()) continue;
            std::vector<float> words(4 + 4 * points.size(), 0.0f);
            const auto count = static_cast<int32_t>(points.size());
            std::memcpy(words.data(), &count, sizeof count);
            for (size_t k = 0; k < points.size(); ++k) {
                words[4 + 4 * k] = points[k].x;
                words[5 + 4 * k] = points[k].y;
                words[6 + 4 * k] = points[k].z;
            }
            layout.Ref(first + static_cast<uint32_t>(i * sizeof(MarkupRecord) + offsetof(MarkupRecord, polyline)),
                       layout.AddArray(words));
        }
        next += sizeof(ObjectModelMarkupTable);
    }
    if (flags & kObjectModelFlagSegments) {
        layout.Put(next, static_cast<uint32_t>(m.segments.size()));
        RefArray(layout, next + offsetof(ObjectModelSegmentTable, segments), m.segments);
        next += sizeof(ObjectModelSegmentTable);
    }
    if (flags & kObjectModelFlagPrimitives) {
        layout.Put(next + offsetof(ObjectModelPrimitiveList, count), static_cast<int32_t>(m.primitives.size()));
        std::vector<ObjectPrimitiveEntry> entries(m.primitives.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i].kind = m.primitives[i].kind;
            entries[i].segment = m.primitives[i].segment;
            entries[i].reserved = m.primitives[i].flags;
        }
        const uint32_t first = layout.AddArray(entries);
        layout.Ref(next + offsetof(ObjectModelPrimitiveList, entries), first);
        for (size_t i = 0; i < entries.size(); ++i) {
            const ObjectModelSpec::Primitive& p = m.primitives[i];
            if (p.record.empty()) continue;
            const uint32_t record = layout.AddArray(p.record);
            layout.Ref(first + static_cast<uint32_t>(i * sizeof(ObjectPrimitiveEntry) + offsetof(ObjectPrimitiveEntry, record)),
                       record);
            if (p.nodes.empty()) continue;
            LayoutShapeTree(layout, record + offsetof(ObjectShapePrimitive, shape), p.nodes);
        }
        next += sizeof(ObjectModelPrimitiveList);
    }
    if (flags & kObjectModelFlagJointMarkers) {
        layout.Put(next, static_cast<uint32_t>(m.jointMarkers.size()));
        RefArray(layout, next + offsetof(ObjectModelJointMarkerTable, markers), m.jointMarkers);
        next += sizeof(ObjectModelJointMarkerTable);
    }
    if (flags & kObjectModelFlagBlendMatrices) {
        layout.Put(next, static_cast<uint32_t>(m.blendMatrices.size()));
        RefArray(layout, next + offsetof(ObjectModelBlendTable, entries), m.blendMatrices);
        next += sizeof(ObjectModelBlendTable);
    }
    if (flags & kObjectModelFlagRender) {
        ObjectModelRenderTable table{};
        table.renderModelId = m.renderModelId;
        table.boundingRadius = m.boundingRadius;
        table.boneCount = static_cast<uint32_t>(m.renderBones.size());
        layout.Put(next, table);
        std::vector<ObjectRenderBone> bones;
        for (const ObjectModelSpec::RenderBone& b : m.renderBones) bones.push_back(b.record);
        if (!bones.empty()) {
            const uint32_t bonesAt = layout.AddArray(bones, 4);
            layout.Ref(next + offsetof(ObjectModelRenderTable, bones), bonesAt);
            for (size_t i = 0; i < m.renderBones.size(); ++i) {
                const uint32_t* c = m.renderBones[i].geometryCounts;
                if ((c[0] | c[1] | c[2] | c[3] | c[4]) == 0) continue;
                ObjectBoneGeometry geometry{};
                for (int k = 0; k < 5; ++k) geometry.words[2 * k] = c[k];
                const uint32_t geometryAt = layout.AddRecord(geometry);
                layout.Ref(bonesAt + static_cast<uint32_t>(i * sizeof(ObjectRenderBone)) +
                               offsetof(ObjectRenderBone, geometry),
                           geometryAt);
            }
        }
        next += sizeof(ObjectModelRenderTable);
    }
    if (flags & kObjectModelFlagTextureFrames) {
        layout.Put(next, static_cast<uint32_t>(m.textureFrames.size()));
        RefArray(layout, next + offsetof(ObjectModelTextureFrames, ids), m.textureFrames);
        next += sizeof(ObjectModelTextureFrames);
    }
    if (flags & kObjectModelFlagTargetPoints) {
        layout.Put(next, static_cast<uint32_t>(m.targetPoints.size()));
        RefArray(layout, next + offsetof(ObjectModelTargetPoints, points), m.targetPoints);
        next += sizeof(ObjectModelTargetPoints);
    }
    if (flags & kObjectModelFlagVertexData) {
        ObjectModelVertexData data{};
        data.vertexCount = static_cast<uint32_t>(m.vertices.size());
        data.triangleCount = static_cast<uint32_t>(m.triangles.size());
        for (int k = 0; k < 3; ++k) data.scale[k] = m.vertexScale[k];
        data.trianglesPerFrame = m.trianglesPerFrame;
        layout.Put(next, data);
        RefArray(layout, next + offsetof(ObjectModelVertexData, vertices), m.vertices, 2);
        RefArray(layout, next + offsetof(ObjectModelVertexData, triangles), m.triangles, 2);
        next += sizeof(ObjectModelVertexData);
    }
    if (flags & kObjectModelFlagSpringEntries) {
        layout.Put(next, static_cast<uint32_t>(m.springEntries.size()));
        RefArray(layout, next + offsetof(ObjectModelSpringEntries, entries), m.springEntries);
        next += sizeof(ObjectModelSpringEntries);
    }
    return at;
}

void LayoutBoneChains(SectionLayout& layout, uint32_t patch, const BoneChainSpec& spec) {
    BoneChainData data{};
    data.chainCount = static_cast<uint32_t>(spec.chains.size());
    data.linkCount = static_cast<uint32_t>(spec.links.size());
    data.defaults[0] = spec.defaults[0];
    data.defaults[1] = spec.defaults[1];
    data.defaultRow = spec.defaultRow;
    data.rowCount = static_cast<uint32_t>(spec.rows.size());
    const uint32_t at = layout.AddRecord(data);
    layout.Ref(patch, at);
    RefArray(layout, at + offsetof(BoneChainData, chains), spec.chains);
    RefArray(layout, at + offsetof(BoneChainData, links), spec.links, 2);
    RefArray(layout, at + offsetof(BoneChainData, rows), spec.rows);
}

void LayoutBoneSprings(SectionLayout& layout, uint32_t patch, const BoneSpringSpec& spec) {
    BoneSpringData data{};
    data.groupCount = static_cast<uint32_t>(spec.groups.size());
    data.scratchSize = spec.scratchSize;
    data.chainCount = static_cast<uint32_t>(spec.chains.size());
    const uint32_t at = layout.AddRecord(data);
    layout.Ref(patch, at);
    if (!spec.groups.empty()) {
        std::vector<BoneSpringGroup> groups(spec.groups.size());
        for (size_t i = 0; i < groups.size(); ++i) groups[i].chainCount = static_cast<uint32_t>(spec.groups[i].size());
        const uint32_t first = layout.AddArray(groups);
        layout.Ref(at + offsetof(BoneSpringData, groups), first);
        for (size_t i = 0; i < groups.size(); ++i)
            RefArray(layout,
                     first + static_cast<uint32_t>(i * sizeof(BoneSpringGroup) + offsetof(BoneSpringGroup, chains)),
                     spec.groups[i]);
    }
    if (!spec.chains.empty()) {
        std::vector<BoneSpringChain> chains(spec.chains.size());
        for (size_t i = 0; i < chains.size(); ++i) chains[i].linkCount = static_cast<uint32_t>(spec.chains[i].size());
        const uint32_t first = layout.AddArray(chains);
        layout.Ref(at + offsetof(BoneSpringData, chains), first);
        for (size_t i = 0; i < chains.size(); ++i)
            RefArray(layout,
                     first + static_cast<uint32_t>(i * sizeof(BoneSpringChain) + offsetof(BoneSpringChain, links)),
                     spec.chains[i]);
    }
}

void LayoutLimbIK(SectionLayout& layout, uint32_t patch, const LimbIKSpec& spec) {
    LimbIKData data = spec.record;
    data.turnSpeed = nullptr;
    data.limbs = nullptr;
    data.limitTables = nullptr;
    data.exclusionSets = nullptr;
    data.limbCount = static_cast<int32_t>(spec.limbs.size());
    data.limitTableCount = static_cast<int32_t>(spec.limitTables.size());
    data.exclusionSetCount = static_cast<int32_t>(spec.exclusionSets.size());
    const uint32_t at = layout.AddRecord(data);
    layout.Ref(patch, at);
    if (spec.turnSpeed > 0.0f) layout.Ref(at + offsetof(LimbIKData, turnSpeed), layout.AddRecord(spec.turnSpeed));
    if (!spec.limbs.empty()) {
        std::vector<LimbIKDefinition> limbs;
        for (const LimbIKSpec::Limb& l : spec.limbs) {
            LimbIKDefinition d = l.record;
            d.entries = nullptr;
            d.entryCount = static_cast<int32_t>(l.entries.size());
            limbs.push_back(d);
        }
        const uint32_t first = layout.AddArray(limbs);
        layout.Ref(at + offsetof(LimbIKData, limbs), first);
        for (size_t i = 0; i < limbs.size(); ++i)
            RefArray(layout, first + static_cast<uint32_t>(i * sizeof(LimbIKDefinition)), spec.limbs[i].entries);
    }
    if (!spec.limitTables.empty()) {
        std::vector<JointLimitTable> tables(spec.limitTables.size());
        for (size_t i = 0; i < tables.size(); ++i) tables[i].count = static_cast<int32_t>(spec.limitTables[i].size());
        const uint32_t first = layout.AddArray(tables);
        layout.Ref(at + offsetof(LimbIKData, limitTables), first);
        for (size_t i = 0; i < tables.size(); ++i)
            RefArray(layout, first + static_cast<uint32_t>(i * sizeof(JointLimitTable)), spec.limitTables[i]);
    }
    if (!spec.exclusionSets.empty()) {
        std::vector<LimbExclusionSet> sets(spec.exclusionSets.size());
        for (size_t i = 0; i < sets.size(); ++i) sets[i].count = static_cast<int32_t>(spec.exclusionSets[i].size());
        const uint32_t first = layout.AddArray(sets);
        layout.Ref(at + offsetof(LimbIKData, exclusionSets), first);
        for (size_t i = 0; i < sets.size(); ++i)
            RefArray(layout, first + static_cast<uint32_t>(i * sizeof(LimbExclusionSet)), spec.exclusionSets[i]);
    }
}

void LayoutLimbLocks(SectionLayout& layout, uint32_t patch, const std::vector<LimbLockSpec>& spec) {
    LimbLockBlock block{};
    block.definitionCount = static_cast<uint32_t>(spec.size());
    const uint32_t at = layout.AddRecord(block);
    layout.Ref(patch, at);
    std::vector<LimbLockDefinition> definitions;
    for (const LimbLockSpec& l : spec) {
        LimbLockDefinition d = l.record;
        d.blendOutLimbs = nullptr;
        d.triggers = nullptr;
        d.blendOutLimbCount = static_cast<uint16_t>(l.blendOutLimbs.size());
        d.triggerCount = static_cast<uint16_t>(l.triggers.size());
        definitions.push_back(d);
    }
    if (definitions.empty()) return;
    const uint32_t first = layout.AddArray(definitions);
    layout.Ref(at + offsetof(LimbLockBlock, definitions), first);
    for (size_t i = 0; i < definitions.size(); ++i) {
        const uint32_t d = first + static_cast<uint32_t>(i * sizeof(LimbLockDefinition));
        RefArray(layout, d + offsetof(LimbLockDefinition, blendOutLimbs), spec[i].blendOutLimbs);
        RefArray(layout, d + offsetof(LimbLockDefinition, triggers), spec[i].triggers);
    }
}

void LayoutRagdolls(SectionLayout& layout, uint32_t patch, const std::vector<ObjectDefinitionSpec::Ragdoll>& spec) {
    std::vector<RagdollDescription> records;
    for (const ObjectDefinitionSpec::Ragdoll& r : spec) {
        RagdollDescription d = r.record;
        d.bones = nullptr;
        d.boneCount = static_cast<int32_t>(r.bones.size());
        records.push_back(d);
    }
    const uint32_t first = layout.AddArray(records);
    layout.Ref(patch, first);
    for (size_t i = 0; i < spec.size(); ++i)
        RefArray(layout, first + static_cast<uint32_t>(i * sizeof(RagdollDescription) + offsetof(RagdollDescription, bones)),
                 spec[i].bones);
}

void LayoutEffectTables(SectionLayout& layout, uint32_t patch, const ObjectDefinitionSpec::EffectTables& spec) {
    FxEffectTableBlock block{};
    block.mapCount = static_cast<uint16_t>(spec.map.size());
    block.emitterCount = static_cast<uint16_t>(spec.emitters.size());
    block.fieldCount = static_cast<uint16_t>(spec.fields.size() / kFxFieldRowSize);
    const uint32_t at = layout.AddRecord(block);
    layout.Ref(patch, at);
    RefArray(layout, at + offsetof(FxEffectTableBlock, map), spec.map);
    uint32_t emitters = 0;
    if (!spec.emitters.empty()) {
        emitters = layout.AddArray(spec.emitters, 4);
        layout.Ref(at + offsetof(FxEffectTableBlock, emitters), emitters);
    }
    RefArray(layout, at + offsetof(FxEffectTableBlock, fields), spec.fields);
    const size_t slots[8] = {offsetof(FxEffectTableBlock, trails), offsetof(FxEffectTableBlock, glows),
                             offsetof(FxEffectTableBlock, beams),  offsetof(FxEffectTableBlock, rings),
                             offsetof(FxEffectTableBlock, pulses), offsetof(FxEffectTableBlock, lights),
                             offsetof(FxEffectTableBlock, fades),  offsetof(FxEffectTableBlock, spreads)};
    uint32_t starts[8] = {};
    for (int k = 0; k < 8; ++k) {
        if (spec.rowTables[k].empty()) continue;
        starts[k] = layout.AddArray(spec.rowTables[k]);
        layout.Ref(at + static_cast<uint32_t>(slots[k]), starts[k]);
    }
    for (const ObjectDefinitionSpec::EffectTables::RowList& list : spec.rowLists) {
        if (list.table < 0 || list.table >= 8 || spec.rowTables[list.table].empty() || list.bytes.empty()) continue;
        layout.Ref(starts[list.table] + list.at, layout.AddArray(list.bytes));
    }
    for (const ObjectDefinitionSpec::EffectTables::RowList& list : spec.emitterLists) {
        if (spec.emitters.empty() || list.bytes.empty()) continue;
        if (uint64_t{list.at} + 4 > spec.emitters.size() * sizeof(FxEmitterRow)) continue;
        layout.Ref(emitters + list.at, layout.AddArray(list.bytes));
    }
}

}  // namespace

void LayoutObjectDefinition(SectionLayout& layout, const ObjectDefinitionSpec& spec) {
    const uint32_t base = layout.Reserve(sizeof(ObjectDefinition));
    ObjectDefinition def{};
    def.modelCount = static_cast<int16_t>(spec.modelSlots.size());
    def.animCount = spec.animCount;
    def.remapCount = static_cast<uint32_t>(spec.remaps.size());
    def.sharedRefCount = static_cast<uint32_t>(spec.sharedRefs.size());
    def.scaleValues[0] = spec.scaleValues[0];
    def.scaleValues[1] = spec.scaleValues[1];
    for (int i = 0; i < 3; ++i) def.options[i] = spec.options[i];
    def.value16 = spec.value16;
    def.value32 = spec.value32;
    def.slot = spec.slot;
    def.secondResourceCount = static_cast<uint32_t>(spec.secondResources.size());
    def.pairCount = static_cast<uint32_t>(spec.pairs.size());
    def.pointSetCount = static_cast<uint32_t>(spec.pointSets.size());
    def.idRecord46Count = static_cast<uint32_t>(spec.idRecords46.size());
    def.idListCount = static_cast<uint32_t>(spec.idLists.size());
    for (size_t t = 0; t < spec.idTables.size() && t < kObjectFixedIdTables; ++t) {
        def.idTables[t].count = static_cast<uint16_t>(spec.idTables[t].ids.size());
        def.idTables[t].stride = spec.idTables[t].stride;
        def.idTables[t].idOffset = spec.idTables[t].idOffset;
    }
    layout.Put(base, def);
    auto at = [base](size_t member) { return base + static_cast<uint32_t>(member); };

    if (spec.withBlock) {
        ObjectDefinitionBlock block{};
        block.flags = spec.flags;
        block.flags2 = spec.flags2;
        block.scale[0] = block.scale[1] = block.scale[2] = 1.0f;
        block.defaultAnim = spec.defaultAnim;
        block.animFlags = spec.animFlags;
        block.defaultFade = 1.0f;
        block.poseSampleCount = static_cast<uint32_t>(spec.poseSamples.size());
        block.soundCount = static_cast<uint32_t>(spec.sounds.size());
        block.flagByte = spec.flagByte;
        block.nearLodDistance = spec.nearLodDistance;
        block.farLodDistance = spec.farLodDistance;
        block.nearLodModel = spec.nearLodModel;
        block.farLodModel = spec.farLodModel;
        block.lightingMarkerKey = spec.lightingMarkerKey;
        block.lightingOption = spec.lightingOption;
        block.boundsPadding = spec.boundsPadding;
        block.sphereSwitch = spec.sphereSwitch;
        block.hasGraph = spec.animGraph ? 1u : 0u;
        block.extraGraphCount = static_cast<uint32_t>(spec.extraGraphs.size());
        block.ragdollCount = static_cast<uint32_t>(spec.ragdolls.size());
        const uint32_t blockAt = layout.AddRecord(block);
        RefArray(layout, blockAt + offsetof(ObjectDefinitionBlock, sounds), spec.sounds);
        if (!spec.particleChains.empty()) {
            const uint32_t descriptors = layout.AddArray(spec.particleChains, 4);
            const uint32_t list = layout.Reserve(4 * (spec.particleChains.size() + 1));
            layout.Ref(blockAt + offsetof(ObjectDefinitionBlock, particleChains), list);
            for (size_t c = 0; c < spec.particleChains.size(); ++c)
                layout.Ref(list + 4 * static_cast<uint32_t>(c),
                           descriptors + static_cast<uint32_t>(c * sizeof(ParticleChainDescriptor)));
        }
        layout.Ref(at(offsetof(ObjectDefinition, block)), blockAt);
        LayoutPoseSamples(layout, blockAt + offsetof(ObjectDefinitionBlock, poseSamples), spec.poseSamples);
        if (spec.cloth) LayoutCloth(layout, blockAt + offsetof(ObjectDefinitionBlock, cloth), *spec.cloth);
        if (spec.boneChains)
            LayoutBoneChains(layout, blockAt + offsetof(ObjectDefinitionBlock, boneChains), *spec.boneChains);
        if (spec.boneSprings)
            LayoutBoneSprings(layout, blockAt + offsetof(ObjectDefinitionBlock, boneSprings), *spec.boneSprings);
        if (spec.limbIK) LayoutLimbIK(layout, blockAt + offsetof(ObjectDefinitionBlock, ikData), *spec.limbIK);
        if (!spec.limbLocks.empty())
            LayoutLimbLocks(layout, blockAt + offsetof(ObjectDefinitionBlock, limbLocks), spec.limbLocks);
        if (!spec.ragdolls.empty())
            LayoutRagdolls(layout, blockAt + offsetof(ObjectDefinitionBlock, ragdolls), spec.ragdolls);
        if (spec.animGraph)
            layout.Ref(blockAt + offsetof(ObjectDefinitionBlock, animGraph), LayoutAnimStateGraph(layout, *spec.animGraph));
        if (!spec.extraGraphs.empty()) {
            const uint32_t table = layout.Reserve(4 * spec.extraGraphs.size());
            layout.Ref(blockAt + offsetof(ObjectDefinitionBlock, extraGraphs), table);
            for (size_t g = 0; g < spec.extraGraphs.size(); ++g)
                layout.Ref(table + 4 * static_cast<uint32_t>(g), LayoutAnimStateGraph(layout, *spec.extraGraphs[g]));
        }
        if (!spec.animRequests.empty() || !spec.rangeLists.empty() || !spec.animPrograms.empty() ||
            !spec.namedSlots.empty())
            LayoutAnimProcessor(layout, blockAt + offsetof(ObjectDefinitionBlock, animProcessor), spec);
        if (spec.effects) LayoutEffectTables(layout, blockAt + offsetof(ObjectDefinitionBlock, effects), *spec.effects);
        if (!spec.keyedEntries.empty()) {
            ObjectKeyedTable table{};
            table.count = static_cast<uint32_t>(spec.keyedEntries.size());
            const uint32_t tableAt = layout.AddRecord(table);
            layout.Ref(blockAt + offsetof(ObjectDefinitionBlock, keyedTable), tableAt);
            const uint32_t entries = layout.Reserve(sizeof(ObjectKeyedEntry) * spec.keyedEntries.size());
            layout.Ref(tableAt + offsetof(ObjectKeyedTable, entries), entries);
            for (size_t i = 0; i < spec.keyedEntries.size(); ++i) {
                const uint32_t at = entries + static_cast<uint32_t>(i * sizeof(ObjectKeyedEntry));
                layout.Put(at + offsetof(ObjectKeyedEntry, key), spec.keyedEntries[i].key);
                RefArray(layout, at + offsetof(ObjectKeyedEntry, pointer), spec.keyedEntries[i].bytes);
            }
        }
        if (spec.health) {
            ObjectHealthRecord record{};
            record.initial = spec.health->initial;
            record.maximum = spec.health->maximum;
            record.multiplierCount = static_cast<uint32_t>(spec.health->multipliers.size());
            const uint32_t recordAt = layout.AddRecord(record);
            layout.Ref(blockAt + offsetof(ObjectDefinitionBlock, health), recordAt);
            RefArray(layout, recordAt + offsetof(ObjectHealthRecord, multipliers), spec.health->multipliers);
        }
    }
    if (spec.ambience) {
        AmbienceFamilyData data{};
        data.header.familyId = kObjectFamilyAmbience;
        data.header.tag = kObjectFamilyTag;
        data.settings = *spec.ambience;
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), layout.AddRecord(data));
    } else if (spec.rigid) {
        RigidObjectRecord record{};
        record.familyId = kFamilyRigidObject;
        record.tag = kObjectFamilyTag;
        record.mass = spec.rigid->mass;
        record.obstacle = spec.rigid->obstacle;
        const uint32_t recordAt = layout.AddRecord(record);
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), recordAt);
        if (spec.rigid->descriptor)
            layout.Ref(recordAt + offsetof(RigidObjectRecord, descriptor), layout.AddRecord(*spec.rigid->descriptor));
    } else if (spec.vehicle) {
        VehicleObjectRecord record = spec.vehicle->record;
        record.familyId = kFamilyVehicle;
        record.tag = kObjectFamilyTag;
        record.materialCount = static_cast<uint32_t>(spec.vehicle->materials.size());
        const uint32_t recordAt = layout.AddRecord(record);
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), recordAt);
        if (spec.vehicle->descriptor)
            layout.Ref(recordAt + offsetof(VehicleObjectRecord, descriptor), layout.AddRecord(*spec.vehicle->descriptor));
        if (spec.vehicle->tuning)
            layout.Ref(recordAt + offsetof(VehicleObjectRecord, tuning), layout.AddRecord(*spec.vehicle->tuning));
        for (size_t w = 0; w < spec.vehicle->wheels.size() && w < kVehicleWheelSlots; ++w)
            if (spec.vehicle->wheels[w])
                layout.Ref(recordAt + offsetof(VehicleObjectRecord, wheels) + 4 * static_cast<uint32_t>(w),
                           layout.AddRecord(*spec.vehicle->wheels[w]));
        RefArray(layout, recordAt + offsetof(VehicleObjectRecord, materials), spec.vehicle->materials);
    } else if (spec.breakable) {
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), LayoutBreakable(layout, *spec.breakable));
    } else if (spec.articulated) {
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), LayoutArticulated(layout, *spec.articulated));
    } else if (spec.uber) {
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), LayoutUber(layout, *spec.uber));
    } else if (spec.engagement) {
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), LayoutEngagement(layout, *spec.engagement));
    } else if (spec.carry) {
        CarryObjectRecord record = spec.carry->record;
        record.header.familyId = kFamilyCarryable;
        record.header.tag = kObjectFamilyTag;
        const uint32_t recordAt = layout.AddRecord(record);
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), recordAt);
        if (spec.carry->descriptor)
            layout.Ref(recordAt + offsetof(CarryObjectRecord, descriptor), layout.AddRecord(*spec.carry->descriptor));
        if (spec.carry->burn)
            layout.Ref(recordAt + offsetof(CarryObjectRecord, burn), layout.AddRecord(*spec.carry->burn));
        if (spec.carry->proxyPreset)
            layout.Ref(recordAt + offsetof(CarryObjectRecord, proxyPreset), layout.AddRecord(*spec.carry->proxyPreset));
    } else if (spec.gear) {
        GearObjectRecord record = spec.gear->record;
        record.header.familyId = kObjectFamilyGear;
        record.header.tag = kObjectFamilyTag;
        // A grapple's record goes on into its rope tuning.
        GearGrappleRecord grapple = spec.gear->grapple;
        grapple.gear = record;
        const uint32_t recordAt =
            record.kind == kGearKindGrapple ? layout.AddRecord(grapple) : layout.AddRecord(record);
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), recordAt);
        if (spec.gear->body)
            layout.Ref(recordAt + offsetof(GearObjectRecord, body), layout.AddRecord(*spec.gear->body));
        if (spec.gear->launch)
            layout.Ref(recordAt + offsetof(GearObjectRecord, launch), layout.AddRecord(*spec.gear->launch));
        if (!spec.gear->aimPoseModels.empty()) {
            std::vector<GearAimPoseModel> models;
            for (const ObjectDefinitionSpec::Gear::AimPoseModel& m : spec.gear->aimPoseModels) {
                GearAimPoseModel model = m.record;
                model.rows = static_cast<int32_t>(m.coefficients.size() / 2);
                model.featureCount = static_cast<int32_t>(m.features.size());
                model.coefficients = nullptr;
                model.features = nullptr;
                models.push_back(model);
            }
            GearAimPoseSet set{};
            set.count = static_cast<int16_t>(models.size());
            const uint32_t setAt = layout.AddRecord(set);
            layout.Ref(recordAt + offsetof(GearObjectRecord, aimPoseModels), setAt);
            const uint32_t modelsAt = layout.AddArray(models);
            layout.Ref(setAt + offsetof(GearAimPoseSet, models), modelsAt);
            for (size_t i = 0; i < models.size(); ++i) {
                const ObjectDefinitionSpec::Gear::AimPoseModel& m = spec.gear->aimPoseModels[i];
                const uint32_t at = modelsAt + static_cast<uint32_t>(i * sizeof(GearAimPoseModel));
                if (!m.coefficients.empty())
                    layout.Ref(at + offsetof(GearAimPoseModel, coefficients), layout.AddArray(m.coefficients));
                if (!m.features.empty())
                    layout.Ref(at + offsetof(GearAimPoseModel, features), layout.AddArray(m.features));
            }
        }
    } else if (spec.splineVehicle) {
        SplineVehicleObjectRecord record = spec.splineVehicle->record;
        record.familyId = kFamilySplineVehicle;
        record.tag = kObjectFamilyTag;
        const uint32_t recordAt = layout.AddRecord(record);
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), recordAt);
        if (spec.splineVehicle->descriptor)
            layout.Ref(recordAt + offsetof(SplineVehicleObjectRecord, descriptor),
                       layout.AddRecord(*spec.splineVehicle->descriptor));
        if (!spec.splineVehicle->probes.empty()) {
            std::vector<SplineVehicleProbeDescriptor> probes = spec.splineVehicle->probes;
            probes.resize(kSplineVehicleProbes, SplineVehicleProbeDescriptor{{}, -1, -1, 0});
            layout.Ref(recordAt + offsetof(SplineVehicleObjectRecord, probes), layout.AddArray(probes));
        }
    } else if (spec.checkpoint) {
        CheckpointFamilyRecord record = *spec.checkpoint;
        record.familyId = kObjectFamilyCheckpoint;
        record.tag = kObjectFamilyTag;
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), layout.AddRecord(record));
    } else if (spec.playerData) {
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), LayoutPlayerObjectData(layout, *spec.playerData));
    } else if (spec.enemyData) {
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), LayoutEnemyObjectData(layout, *spec.enemyData));
    } else if (spec.family) {
        ObjectFamilyHeader header{};
        header.familyId = *spec.family;
        header.tag = kObjectFamilyTag;
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), layout.AddRecord(header));
    } else if (spec.familyBytes) {
        const uint32_t recordAt = layout.Add(spec.familyBytes->record.data(), spec.familyBytes->record.size(), 8);
        layout.Ref(at(offsetof(ObjectDefinition, familyData)), recordAt);
        for (const auto& [offset, bytes] : spec.familyBytes->arrays)
            layout.Ref(recordAt + offset, layout.Add(bytes.data(), bytes.size()));
    }
    if (!spec.modelSlots.empty()) {
        std::vector<uint32_t> records;
        for (const ObjectModelSpec& m : spec.modelRecords) records.push_back(LayoutModel(layout, m));
        const uint32_t slots = layout.Reserve(4 * spec.modelSlots.size());
        layout.Ref(at(offsetof(ObjectDefinition, models)), slots);
        for (size_t s = 0; s < spec.modelSlots.size(); ++s) {
            const int32_t r = spec.modelSlots[s];
            if (r >= 0 && static_cast<size_t>(r) < records.size())
                layout.Ref(slots + 4 * static_cast<uint32_t>(s), records[static_cast<size_t>(r)]);
        }
    }
    if (spec.animCount > 0) {
        std::vector<ObjectAnimEntry> anims(static_cast<size_t>(spec.animCount));
        for (size_t a = 0; a < anims.size(); ++a)
            anims[a] = {0, a < spec.animIds.size() ? spec.animIds[a] : static_cast<int16_t>(a), {}, 1.0f};
        const uint32_t animsAt = layout.AddArray(anims);
        layout.Ref(at(offsetof(ObjectDefinition, anims)), animsAt);
        for (size_t a = 0; a < anims.size() && a < spec.animEvents.size(); ++a)
            if (!spec.animEvents[a].empty())
                layout.Ref(animsAt + static_cast<uint32_t>(a * sizeof(ObjectAnimEntry) + offsetof(ObjectAnimEntry, events)),
                           layout.AddArray(spec.animEvents[a]));
    }
    if (!spec.remaps.empty()) {
        const uint32_t lists = layout.Reserve(sizeof(ObjectAnimRemapList) * spec.remaps.size());
        layout.Ref(at(offsetof(ObjectDefinition, remaps)), lists);
        for (size_t r = 0; r < spec.remaps.size(); ++r) {
            const uint32_t list = lists + static_cast<uint32_t>(r * sizeof(ObjectAnimRemapList));
            layout.Put(list, static_cast<uint32_t>(spec.remaps[r].size()));
            RefArray(layout, list + 4, spec.remaps[r]);
        }
    }
    RefArray(layout, at(offsetof(ObjectDefinition, sharedRefs)), spec.sharedRefs, 2);
    if (spec.withEvents || !spec.events.empty()) {
        std::vector<uint16_t> words = spec.events;
        if (spec.endEvents) words.push_back(kObjectEventEnd);
        RefArray(layout, at(offsetof(ObjectDefinition, events)), words, 2);
    }
    if (!spec.dependencies.empty()) {
        std::vector<uint16_t> ids = spec.dependencies;
        if (spec.endDependencies) ids.push_back(0);
        RefArray(layout, at(offsetof(ObjectDefinition, dependencies)), ids, 2);
    }
    if (!spec.spawnIds.empty()) {
        std::vector<uint16_t> ids = spec.spawnIds;
        ids.push_back(0);
        RefArray(layout, at(offsetof(ObjectDefinition, spawnIds)), ids, 2);
    }
    RefArray(layout, at(offsetof(ObjectDefinition, secondResources)), spec.secondResources);
    RefArray(layout, at(offsetof(ObjectDefinition, pairs)), spec.pairs);
    std::vector<PointConstraintSet> sets = spec.pointSets;
    for (size_t i = 0; i < sets.size() && i < spec.pointSetPoints.size(); ++i)
        sets[i].pointCount = static_cast<uint16_t>(spec.pointSetPoints[i].size());
    if (!sets.empty()) {
        const uint32_t setsAt = layout.AddArray(sets);
        layout.Ref(at(offsetof(ObjectDefinition, pointSets)), setsAt);
        for (size_t i = 0; i < sets.size() && i < spec.pointSetPoints.size(); ++i) {
            if (spec.pointSetPoints[i].empty()) continue;
            const uint32_t set = setsAt + static_cast<uint32_t>(i * sizeof(PointConstraintSet));
            layout.Ref(set + offsetof(PointConstraintSet, points), layout.AddArray(spec.pointSetPoints[i]));
        }
    }
    for (size_t t = 0; t < spec.idTables.size() && t < kObjectFixedIdTables; ++t) {
        const ObjectIdTableSpec& table = spec.idTables[t];
        if (table.ids.empty()) continue;
        const uint32_t records = layout.Reserve(size_t{table.stride} * table.ids.size(), 2);
        for (size_t i = 0; i < table.ids.size(); ++i)
            layout.Put(records + static_cast<uint32_t>(i * table.stride + table.idOffset), table.ids[i]);
        layout.Ref(at(offsetof(ObjectDefinition, idTables) + t * sizeof(ObjectIdRecordTable) +
                      offsetof(ObjectIdRecordTable, records)),
                   records);
    }
    if (!spec.idRecords46.empty()) {
        std::vector<ObjectIdRecord46> records(spec.idRecords46.size());
        for (size_t i = 0; i < records.size(); ++i) records[i].words[0] = spec.idRecords46[i];
        RefArray(layout, at(offsetof(ObjectDefinition, idRecords46)), records);
    }
    if (!spec.idLists.empty()) {
        const uint32_t lists = layout.Reserve(sizeof(ObjectIdList) * spec.idLists.size());
        layout.Ref(at(offsetof(ObjectDefinition, idLists)), lists);
        for (size_t l = 0; l < spec.idLists.size(); ++l) {
            const uint32_t list = lists + static_cast<uint32_t>(l * sizeof(ObjectIdList));
            layout.Put(list, static_cast<uint16_t>(spec.idLists[l].size()));
            RefArray(layout, list + 4, spec.idLists[l], 2);
        }
    }
}

ResSectionSpec BuildObjectSection(uint32_t id, const ObjectDefinitionSpec& spec) {
    SectionLayout layout;
    LayoutObjectDefinition(layout, spec);
    return layout.Section(11, id);
}

namespace {
// A bank record that starts with an object definition: the bank's own words
// follow the definition, so the definition's records go behind the whole
// record. Returns the record's offset (0).
uint32_t LayoutBankRecord(SectionLayout& layout, size_t recordSize, const ObjectDefinitionSpec& spec) {
    const uint32_t base = layout.Reserve(recordSize);
    SectionLayout definition;
    LayoutObjectDefinition(definition, spec);
    const Bytes& defBytes = definition.Data();
    const uint32_t records = layout.Add(defBytes.data() + sizeof(ObjectDefinition),
                                        defBytes.size() - sizeof(ObjectDefinition), 4);
    const uint32_t shift = records - static_cast<uint32_t>(sizeof(ObjectDefinition));
    std::memcpy(layout.Data().data() + base, defBytes.data(), sizeof(ObjectDefinition));
    for (const ResSectionSpec::Local& f : definition.Fixups()) {
        const uint32_t patch = f.patchOffset < sizeof(ObjectDefinition) ? f.patchOffset : f.patchOffset + shift;
        layout.Ref(patch, f.targetOffset + shift);
    }
    return base;
}
}  // namespace

ResSectionSpec BuildOnlineDataBankSection(uint32_t id, const std::vector<DeathResetEntry>& deathResets,
                                          const std::vector<UberOnlineSpec>& uberObjects,
                                          uint16_t contentPackObjectId, const OnlineDataBankTextIds& texts) {
    SectionLayout layout;
    const uint32_t base = LayoutBankRecord(layout, sizeof(OnlineDataBankTextRecord), ObjectDefinitionSpec{});
    layout.Put(base + offsetof(OnlineDataBankTextRecord, texts), texts);
    layout.Put(base + offsetof(OnlineDataBankRecord, deathResetCount), static_cast<uint32_t>(deathResets.size()));
    RefArray(layout, base + offsetof(OnlineDataBankRecord, deathResets), deathResets);
    std::vector<UberOnlineObjectEntry> entries;
    for (const UberOnlineSpec& u : uberObjects) {
        UberOnlineObjectEntry e = u.entry;
        e.sectionCount = static_cast<uint32_t>(u.sections.size());
        entries.push_back(e);
    }
    layout.Put(base + offsetof(OnlineDataBankUberRecord, uberObjectCount), static_cast<uint32_t>(entries.size()));
    layout.Put(base + offsetof(OnlineDataBankUberRecord, contentPackObjectId), contentPackObjectId);
    if (!entries.empty()) {
        const uint32_t at = layout.AddArray(entries);
        layout.Ref(base + offsetof(OnlineDataBankUberRecord, uberObjects), at);
        for (size_t i = 0; i < uberObjects.size(); ++i)
            if (!uberObjects[i].sections.empty())
                layout.Ref(at + static_cast<uint32_t>(i * sizeof(UberOnlineObjectEntry)) +
                               offsetof(UberOnlineObjectEntry, sections),
                           layout.AddArray(uberObjects[i].sections));
    }
    return layout.Section(11, id);
}

ResSectionSpec BuildMenuListBankSection(uint32_t id, const std::vector<MenuListEntry>& entries) {
    SectionLayout layout;
    const uint32_t base = LayoutBankRecord(layout, sizeof(MenuListBankRecord), ObjectDefinitionSpec{});
    layout.Put(base + offsetof(MenuListBankRecord, entryCount), static_cast<uint32_t>(entries.size()));
    RefArray(layout, base + offsetof(MenuListBankRecord, entries), entries);
    return layout.Section(11, id);
}

ResSectionSpec BuildGeneralBankSection(uint32_t id, const GeneralBankSpec& spec) {
    SectionLayout layout;
    const uint32_t base = LayoutBankRecord(layout, sizeof(GeneralBankRecord), spec.definition);
    layout.Put(base + offsetof(GeneralBankRecord, fontCount), static_cast<uint32_t>(spec.fontIds.size()));
    RefArray(layout, base + offsetof(GeneralBankRecord, fontIds), spec.fontIds);
    layout.Put(base + offsetof(GeneralBankRecord, viewportLayoutCount),
               static_cast<uint32_t>(spec.viewportLayout.size()));
    RefArray(layout, base + offsetof(GeneralBankRecord, viewportLayout), spec.viewportLayout);
    layout.Put(base + offsetof(GeneralBankRecord, gameGlobalsClassId), spec.gameGlobalsClassId);
    layout.Put(base + offsetof(GeneralBankRecord, confirmCountdownTextId), spec.confirmCountdownTextId);
    layout.Put(base + offsetof(GeneralBankRecord, antialiasingOffTextId), spec.antialiasingOffTextId);
    for (uint32_t k = 0; k < 8; ++k)
        layout.Put(base + offsetof(GeneralBankRecord, qualityLevelTextIds) + 2 * k, spec.qualityLevelTextIds[k]);
    layout.Put(base + offsetof(GeneralBankRecord, defaultControllerTextId), spec.defaultControllerTextId);
    layout.Put(base + offsetof(GeneralBankRecord, defaultSaveNameTextId), spec.defaultSaveNameTextId);
    layout.Put(base + offsetof(GeneralBankRecord, unitClassId), spec.unitClassId);
    layout.Put(base + offsetof(GeneralBankRecord, instanceClassId), spec.instanceClassId);
    layout.Put(base + offsetof(GeneralBankRecord, gameBaseClassId), spec.gameBaseClassId);
    layout.Put(base + offsetof(GeneralBankRecord, uiScreenClassId), spec.uiScreenClassId);
    layout.Put(base + offsetof(GeneralBankRecord, puppetClassId), spec.puppetClassId);
    layout.Put(base + offsetof(GeneralBankRecord, puppetEventIndex), spec.puppetEventIndex);
    layout.Put(base + offsetof(GeneralBankRecord, rewardTableDataId), spec.rewardTableDataId);
    layout.Put(base + offsetof(GeneralBankRecord, frontEndScreenClassId), spec.frontEndScreenClassId);
    layout.Put(base + offsetof(GeneralBankRecord, hudMenuScreenClassId), spec.hudMenuScreenClassId);
    for (uint32_t k = 0; k < 12; ++k)
        layout.Put(base + offsetof(GeneralBankRecord, loadScreenClassId) + 4 * k, spec.screenClassIds[k]);
    layout.Put(base + offsetof(GeneralBankRecord, defaultUnitClassId), spec.defaultUnitClassId);
    layout.Put(base + offsetof(GeneralBankRecord, startupFunctionId), spec.startupFunctionId);
    layout.Put(base + offsetof(GeneralBankRecord, popupScreenClassId), spec.popupScreenClassId);
    layout.Put(base + offsetof(GeneralBankRecord, popupSetupFunctionId), spec.popupSetupFunctionId);
    layout.Put(base + offsetof(GeneralBankRecord, popupValueFunctionId), spec.popupValueFunctionId);
    layout.Put(base + offsetof(GeneralBankRecord, cameraCurveTableId), spec.cameraCurveTableId);
    layout.Put(base + offsetof(GeneralBankRecord, cameraCoopSeparationLimit), spec.cameraCoopSeparationLimit);
    layout.Put(base + offsetof(GeneralBankRecord, cameraLookAheadLength), spec.cameraLookAheadLength);
    layout.Put(base + offsetof(GeneralBankRecord, cameraLookAheadTimeLimit), spec.cameraLookAheadTimeLimit);
    std::vector<GeneralBankModeEntry> modes(spec.modes.size(), GeneralBankModeEntry{});
    for (size_t i = 0; i < modes.size(); ++i) {
        modes[i].mode = spec.modes[i];
        if (i < spec.modeTextIds.size()) modes[i].textId = spec.modeTextIds[i];
    }
    layout.Put(base + offsetof(GeneralBankRecord, gameDataFlags), spec.gameDataFlags);
    layout.Put(base + offsetof(GeneralBankRecord, modeCount), static_cast<uint32_t>(modes.size()));
    RefArray(layout, base + offsetof(GeneralBankRecord, modes), modes);
    if (!spec.difficulty.empty()) {
        const uint32_t entries =
            layout.Reserve(sizeof(GeneralBankDifficultyEntry) * spec.difficulty.size());
        for (size_t i = 0; i < spec.difficulty.size(); ++i) {
            const uint32_t entry = entries + static_cast<uint32_t>(i * sizeof(GeneralBankDifficultyEntry));
            layout.Put(entry + offsetof(GeneralBankDifficultyEntry, variantCount),
                       static_cast<uint32_t>(spec.difficulty[i].size()));
            RefArray(layout, entry + offsetof(GeneralBankDifficultyEntry, variants), spec.difficulty[i]);
            if (i < spec.difficultySlotLimits.size() && !spec.difficultySlotLimits[i].empty()) {
                layout.Put(entry + offsetof(GeneralBankDifficultyEntry, slotLimitCount),
                           static_cast<uint32_t>(spec.difficultySlotLimits[i].size()));
                RefArray(layout, entry + offsetof(GeneralBankDifficultyEntry, slotLimits), spec.difficultySlotLimits[i]);
            }
        }
        layout.Ref(base + offsetof(GeneralBankRecord, difficulty), entries);
    }
    layout.Put(base + offsetof(GeneralBankRecord, difficultyCount), static_cast<uint32_t>(spec.difficulty.size()));

    const uint32_t binding = base + offsetof(GeneralBankRecord, binding);
    layout.Put(binding + offsetof(BindingTableHeader, entryCount), static_cast<uint32_t>(spec.binding.entries.size()));
    layout.Put(binding + offsetof(BindingTableHeader, conditionCount),
               static_cast<uint32_t>(spec.binding.conditions.size()));
    RefArray(layout, binding + offsetof(BindingTableHeader, entries), spec.binding.entries);
    RefArray(layout, binding + offsetof(BindingTableHeader, conditions), spec.binding.conditions);
    // One binding table: table 0 at byte 512.
    const uint32_t tables = layout.Reserve(4);
    layout.Ref(tables, binding);
    layout.Ref(base + offsetof(ObjectDefinition, ownTables), tables);
    layout.Put(base + offsetof(GeneralBankRecord, bindingTableCount), uint32_t{1});
    return layout.Section(11, id);
}

std::vector<uint8_t> AnimEventListBytes(const std::vector<AnimEventSpec>& events) {
    std::vector<uint8_t> out(4, 0);
    const auto put16 = [&out](uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    for (const AnimEventSpec& e : events) {
        const auto words = static_cast<uint16_t>((e.data.size() + 3) / 4);
        put16(static_cast<uint16_t>((e.eventClass & kEventClassMask) | words << kEventExtraShift));
        put16(static_cast<uint16_t>(e.frame));
        out.push_back(e.key);
        out.insert(out.end(), 3, 0);
        std::vector<uint8_t> data = e.data;
        data.resize(size_t{words} * 4, 0);
        out.insert(out.end(), data.begin(), data.end());
    }
    put16(kEventListEnd);
    out.insert(out.end(), 2, 0);
    return out;
}

}  // namespace datagen

namespace datagen {

std::vector<uint16_t> BirthEffectEvent(const FxEffectInstruction& instruction) {
    // Class 1 with the instruction's four words after the 8-byte header.
    std::vector<uint16_t> words = {static_cast<uint16_t>(0x4000 | kEventClassEffect), 0, 0, 0};
    uint16_t body[sizeof instruction / 2];
    std::memcpy(body, &instruction, sizeof instruction);
    words.insert(words.end(), std::begin(body), std::end(body));
    return words;
}

ObjectDefinitionSpec DemoCrateDefinition() {
    ObjectDefinitionSpec crate;
    ObjectModelSpec model;
    ObjectMarkerRecord marker{};
    marker.id = kDemoCrateMarkerId;
    marker.offset[1] = 50.0f;
    marker.offset[2] = 100.0f;
    model.markers = {marker};
    // A sphere beside the marker, so instances build both kinds of per-model
    // record (its fields have no reader yet).
    model.spheres = {std::vector<uint8_t>(kObjectSphereSize, 0)};
    model.animCount = 1;
    crate.modelRecords = {model};
    crate.modelSlots = {0};
    crate.animCount = 1;
    // Heading and pitch of the marker over a 3 x 3 grid of the aim blend.
    PoseSampleSpec sampled;
    sampled.descriptor.degreeKind = 2;
    sampled.descriptor.firstCount = 3;
    sampled.descriptor.secondCount = 3;
    sampled.descriptor.directionCount = 1;
    sampled.descriptor.pointSource = 0;
    sampled.descriptor.idA = kDemoCrateMarkerId;
    sampled.features = {PoseSampleFeature{3, {}, 1.0f}, PoseSampleFeature{5, {}, 1.0f}};
    // The same inputs, linear, with its coefficients given.
    PoseSampleSpec given;
    given.descriptor.given = 1;
    given.descriptor.idA = kDemoCrateMarkerId;
    given.features = sampled.features;
    given.coefficients = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    crate.poseSamples = {sampled, given};
    // Its instances start at full health.
    crate.health = ObjectDefinitionSpec::Health{300, 300, {}};
    // One endless emitter row: a slow fountain of fading soft spots, started
    // by the crate's birth events (op 3, row 0), drawn even while the crate
    // is out of view. It rises 40 units further along x than the crate: the
    // crates stand in the yard behind the demo square as the following camera
    // sees them, so the fountains stay off the pixels the picture checks
    // judge.
    FxEmitterRow fountain{};
    fountain.flagsA = kFxRowEnabled | 0x4;
    fountain.emitterLife = -1;
    fountain.particleLife = 45;
    fountain.lifeVariation = 10;
    fountain.rate = 3.0f;
    fountain.shape = 0;
    fountain.speedMin = 2.0f;
    fountain.speedMax = 6.0f;
    fountain.baseVelocity[2] = 3.0f;
    fountain.gravity[2] = -0.08f;
    fountain.key0Size = 3.0f;
    fountain.key0SizeVariation = 1;
    fountain.key0Colour = 0xFF60C0FFu;
    fountain.lastKeySize = 1.0f;
    fountain.lastKeyColour = 0x0040A0FFu;
    fountain.key1Size = -1.0f;
    fountain.key2Size = -1.0f;
    fountain.segmentB = kEmitterSegmentNone;
    fountain.velocityTarget = kEmitterSegmentNone;
    fountain.velocitySegment = kEmitterSegmentNone;
    fountain.attachSegment = kEmitterSegmentNone;
    fountain.orientSegment = kEmitterSegmentNone;
    fountain.attachScale = 1.0f;
    fountain.velocityBlend = 1.0f;
    fountain.ambientScale = 1.0f;
    fountain.flagsE = 0x20;
    fountain.texture = kDemoCrateSpotTextureId;
    fountain.offset[0] = 40.0f;
    crate.effects = ObjectDefinitionSpec::EffectTables{};
    crate.effects->emitters = {fountain};
    // One endless plain light of the demo omni item at the crate, started by
    // op 17 on light row 0. Its range is kept well short of the 50 units to
    // the demo square, so it lights neither the square nor its caster.
    FxLightRow glow{};
    glow.optionsLow = kDynamicLightKeepMaskBit0 | kDynamicLightKeepMaskBits4;
    glow.priority = 5;
    glow.segment = kLightSourceInstance;
    glow.nearColour[0] = 255;
    glow.nearColour[1] = 200;
    glow.nearColour[2] = 120;
    glow.farColour[0] = 255;
    glow.farColour[1] = 200;
    glow.farColour[2] = 120;
    glow.flags = kFxRowEnabled;
    glow.nearRadius = kDemoCrateLightRange;
    glow.farRadius = kDemoCrateLightRange;
    glow.life = -1;
    glow.lightItemId = demo_render::kOmniLightItem;
    std::vector<uint8_t>& lights = crate.effects->rowTables[5];
    lights.resize(sizeof glow);
    std::memcpy(lights.data(), &glow, sizeof glow);
    const FxEffectInstruction start{3, 0, 0, 0, 0, 0.0f};
    const FxEffectInstruction light{17, 0, 0, 0, 0, 0.0f};
    crate.events = BirthEffectEvent(start);
    const std::vector<uint16_t> lightEvent = BirthEffectEvent(light);
    crate.events.insert(crate.events.end(), lightEvent.begin(), lightEvent.end());
    // One endless white glow row on the crate's root, started at birth by op
    // 6 on glow row 0; its one colour is a list of one.
    FxGlowRow halo{};
    halo.flags = kFxRowEnabled;
    halo.creationMode = 1;
    halo.colourPeriod = 1;
    halo.width = 200;
    halo.height = 200;
    halo.targetWidth = -1;
    halo.targetHeight = -1;
    std::vector<uint8_t>& glows = crate.effects->rowTables[1];
    glows.resize(sizeof halo);
    std::memcpy(glows.data(), &halo, sizeof halo);
    const uint32_t haloColours[2] = {1, 0xFFFFFFFFu};
    ObjectDefinitionSpec::EffectTables::RowList haloList;
    haloList.table = 1;
    haloList.at = offsetof(FxGlowRow, colours);
    haloList.bytes.resize(sizeof haloColours);
    std::memcpy(haloList.bytes.data(), haloColours, sizeof haloColours);
    crate.effects->rowLists.push_back(haloList);
    const std::vector<uint16_t> glowEvent = BirthEffectEvent(FxEffectInstruction{6, 0, 0, 0, 0, 0.0f});
    crate.events.insert(crate.events.end(), glowEvent.begin(), glowEvent.end());
    // One endless ring row on the crate's root, started at birth by op 10: it
    // neither grows nor ends and is drawn only within one unit of the camera,
    // so the picture keeps its look.
    FxRingRow ring{};
    ring.flags = kFxRowEnabled;
    ring.life = kDemoRingEndless;
    ring.orientSegment = -127;
    ring.fixed = 1;
    ring.startRadius = 40;
    ring.middleOffset = 10;
    ring.outerOffset = 20;
    ring.endRadius = 400;
    ring.firstKey = 200;
    ring.secondKey = 100;
    ring.colours[0] = 0x80FFFFFFu;
    ring.colours[2] = 0x80FFFFFFu;
    ring.scaleX = 1.0f;
    ring.scaleY = 1.0f;
    ring.drawDistance = 1;
    std::vector<uint8_t>& rings = crate.effects->rowTables[3];
    rings.resize(sizeof ring);
    std::memcpy(rings.data(), &ring, sizeof ring);
    const std::vector<uint16_t> ringEvent = BirthEffectEvent(FxEffectInstruction{10, 0, 0, 0, 0, 0.0f});
    crate.events.insert(crate.events.end(), ringEvent.begin(), ringEvent.end());
    // One pulse row held until finished, started at birth by op 11: it names
    // a light set that is not loaded (with weight 0), so it tints no screen
    // and weights no light.
    FxPulseRow pulse{};
    pulse.flags = kFxRowEnabled;
    pulse.fadeIn = 10;
    pulse.fadeOut = 10;
    pulse.hold = -1;
    pulse.colour = 0x80FFFFFFu;
    pulse.lightSetId = kDemoPulseLightSet;
    std::vector<uint8_t>& pulses = crate.effects->rowTables[4];
    pulses.resize(sizeof pulse);
    std::memcpy(pulses.data(), &pulse, sizeof pulse);
    const std::vector<uint16_t> pulseEvent = BirthEffectEvent(FxEffectInstruction{11, 0, 0, 0, 0, 0.0f});
    crate.events.insert(crate.events.end(), pulseEvent.begin(), pulseEvent.end());
    // Drops in front of the viewer at weather level A 50.
    const std::vector<uint16_t> weatherEvent = BirthEffectEvent(FxEffectInstruction{7, 50, 0, 0, 0, 0.0f});
    crate.events.insert(crate.events.end(), weatherEvent.begin(), weatherEvent.end());
    return crate;
}

ObjectDefinitionSpec DemoClothDefinition() {
    ObjectDefinitionSpec cloth;
    ObjectModelSpec model;
    ClothStrandSpec strand;
    for (uint32_t i = 0; i < 4; ++i) {
        ClothModelParticle p{};
        p.rest[2] = -10.0f * static_cast<float>(i);
        p.flags = i == 0 ? 1u : 0u;
        p.level = i;
        strand.particles.push_back(p);
    }
    strand.constraints = {0, 1, 1, 2, 2, 3};
    strand.levelCount = 4;
    model.strands = {strand};
    cloth.modelRecords = {model};
    cloth.modelSlots = {0};
    ClothSetupSpec setup;
    setup.defaultConfiguration = 0;
    setup.configurations = {{0}};
    ClothGroupSpec group;
    group.group.gravityScale = 1.0f;
    group.group.collision = 1;
    group.group.limits[0] = 500.0f;
    group.group.limits[1] = 2000.0f;
    group.strands = {0};
    setup.groups = {group};
    ClothColliderDescriptor collider{};
    collider.kind = 0;
    collider.firstIndex = 0;
    collider.radius = 5.0f;
    setup.collisionSets = {{collider}};
    cloth.cloth = setup;
    return cloth;
}

ObjectDefinitionSpec::AnimProgramSpec DemoTurntableProgram() {
    auto op = [](uint8_t code) { return ExprInstruction(code); };
    auto word = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    const uint32_t push = op(kExprPushWord);
    ObjectDefinitionSpec::AnimProgramSpec program;
    // start (0): track 0's rate follows its time from 1 to 1, so the turn
    // keeps its pace; then return.
    program.code = {push, word(1.0f), push, word(1.0f), push, 0, push, kExprNativeRateInterpolation, op(kExprNative),
                    op(kExprReturn)};
    // update (10): read track 0's time and let it go; then return.
    program.entries[kAnimProgramUpdate] = static_cast<uint32_t>(program.code.size());
    program.code.insert(program.code.end(), {push, 0, push, 0, push, kExprNativeTrackTime, op(kExprNative),
                                             op(kExprDrop), op(kExprReturn)});
    // stop (19): return.
    program.entries[kAnimProgramStop] = static_cast<uint32_t>(program.code.size());
    program.code.push_back(op(kExprReturn));
    return program;
}

ObjectDefinitionSpec DemoTurntableDefinition() {
    ObjectDefinitionSpec table;
    // Never suspended by distance: it turns wherever the players are.
    table.flags = kObjectClassNeverCulled;
    // A skeleton without a drawn model: bone 1 stands 40 above the root.
    ObjectModelSpec model;
    model.segmentCount = 2;
    model.segments = {ObjectModelSegment{-1, 0, {0.0f, 0.0f, 0.0f}}, ObjectModelSegment{0, 0, {0.0f, 0.0f, 40.0f}}};
    // What it collides as: a shape on the root, a ball of radius 20 standing
    // on the floor, and a sphere of radius 10 on bone 1, which turns with it.
    ObjectShapePrimitive base{};
    base.position[2] = 20.0f;
    base.orientation[3] = 1.0f;
    ShapeNodeRecord ball{};
    ball.kind = kShapeNodeSphere;
    ball.first[0] = 20.0f;
    ObjectSpherePrimitive top{};
    top.radius = 10;
    std::vector<uint8_t> baseBytes(sizeof base), topBytes(sizeof top);
    std::memcpy(baseBytes.data(), &base, sizeof base);
    std::memcpy(topBytes.data(), &top, sizeof top);
    model.primitives = {{kObjectPrimitiveShape, 0, baseBytes, {ball}, 1}, {kObjectPrimitiveSphere, 1, topBytes, {}, 1}};
    table.modelRecords = {model};
    table.modelSlots = {0};
    table.animCount = 1;
    table.animIds = {kDemoTurnAnimationId};
    table.defaultAnim = 0;
    table.animFlags = 1;
    ObjectDefinitionSpec::AnimRequestSpec loop;
    loop.record.rate = kAnimRequestRateOne;
    loop.record.playMode = kAnimPlayLoop;
    loop.entries = {AnimRequestListEntry{0, 1, 0}};
    table.animRequests = {loop};
    table.animPrograms = {DemoTurntableProgram()};
    table.birthProgram = 1;
    return table;
}

ObjectDefinitionSpec DemoLeverDefinition() {
    ObjectDefinitionSpec lever = DemoTurntableDefinition();
    lever.modelRecords[0].primitives.clear();   // the skeleton only
    lever.flags = kObjectClassPhysical | kObjectClassNeverCulled;
    lever.animRequests.clear();
    lever.animFlags = 0;
    lever.defaultAnim = -1;
    lever.animCount = 2;
    lever.animIds = {kDemoTurnAnimationId, kDemoTurnAnimationId};
    ObjectDefinitionSpec::Engagement e;
    e.record.playType = 1;
    e.record.initialAnim = kReactionNoAnim;
    e.record.afterUseAnim = kReactionNoAnim;
    e.record.anim298 = kReactionNoAnim;
    std::fill(std::begin(e.record.anims297), std::end(e.record.anims297), kReactionNoAnim);
    BurnSettings burn{};
    burn.fuel = 100.0f;
    burn.heat = 10.0f;
    burn.flareCeiling = 50.0f;
    burn.radius = 40.0f;
    burn.flags = static_cast<int16_t>(kBurnIgniteAtBirth);
    e.burn = burn;
    ObjectDefinitionSpec::Engagement::State idle;
    idle.record.id = 0;
    idle.record.anim = 0;
    idle.record.frameMarker = -1;
    idle.transitions = {0};
    ObjectDefinitionSpec::Engagement::State pulled;
    pulled.record.id = 1;
    pulled.record.anim = 1;
    pulled.record.frameMarker = -1;
    ObjectDefinitionSpec::Engagement::Transition timed;
    timed.record.id = 0;
    timed.record.mask = 0x8000;   // time in state
    timed.record.threshold = 30.0f;
    timed.record.fireAnim = kReactionNoAnim;
    timed.record.nearMissAnim = kReactionNoAnim;
    timed.next = 1;
    // One engagement point: a cylinder of radius 20 and height 40 around the
    // lever, approached from its own position; both states make it current.
    // Kind 3: the lever has no collision geometry for a contact (kinds 1 and
    // 2 need one).
    EngagementPointRecord point{};
    point.kind = 3;
    point.marker = -1;
    point.alwaysSensed = 1;
    point.noRay = 1;
    point.shape = kEngageShapeCylinder;
    point.radius = 20.0f;
    point.height = 40.0f;
    point.approach = kEngageApproachMarker;
    point.approachWord = static_cast<uint32_t>(-1);
    point.approachValues[0] = 10.0f;
    e.properties = {EngagementProperties{1, {}, 0}};
    e.points = {{point}};
    idle.properties = pulled.properties = 0;
    e.states = {idle, pulled};
    e.transitions = {timed};
    e.initialState = 0;
    lever.engagement = e;
    return lever;
}

ObjectDefinitionSpec DemoGraphPropDefinition() {
    ObjectDefinitionSpec prop = DemoTurntableDefinition();
    prop.modelRecords[0].primitives.clear();   // the skeleton only
    prop.animRequests.clear();
    prop.animPrograms.clear();
    prop.birthProgram = 0;
    prop.animFlags = 0;
    prop.defaultAnim = -1;
    auto graph = std::make_shared<AnimStateGraphSpec>();
    AnimFragmentSpec loop;
    loop.entry = 0;
    AnimFragmentSpec once;
    once.entry = 0;
    once.playOnce = true;
    once.rate = 2.0f;
    once.endMessages = {7};
    graph->states = {{kAnimStatePipeline, AnimFragmentPipeline(loop), nullptr},
                     {kAnimStatePipeline, AnimFragmentPipeline(once), nullptr}};
    AnimStateGraphSpec::Transition toOnce;
    toOnce.record.from = 0;
    toOnce.record.to = 1;
    toOnce.record.blendFrames = 10.0f;
    toOnce.record.targetFrames = 10.0f;
    AnimCondition after{};
    after.type = kAnimConditionTimeInState;
    after.word0 = 3;   // greater or equal
    const float frames = 45.0f;
    std::memcpy(&after.word1, &frames, sizeof(frames));
    toOnce.groups = {{after}};
    AnimStateGraphSpec::Transition back;
    back.record.from = 1;
    back.record.to = 0;
    back.record.message = 7;
    graph->transitions = {toOnce, back};
    // A ragdoll state nothing enters: the ragdoll nodes are built from data
    // and wait there, over the object's one ragdoll of two capsule bones.
    auto ragdoll = std::make_shared<AnimPipelineGraphSpec>();
    AnimPipelineGraphSpec::Node dataNode;
    dataNode.name = kAnimNodeRagdollDataName;
    dataNode.data = {0x00, 0x00};
    AnimPipelineGraphSpec::Node ragdollNode;
    ragdollNode.name = kAnimNodeRagdollName;
    ragdollNode.data = {1, 0, 0, 0, 0, 0, 0, 0};   // destroyed on deactivation, no relax time
    ragdoll->nodes = {dataNode, ragdollNode};
    ragdoll->connections = {AnimWire(0, 0, 1, 0), AnimWire(1, 0, -1, 0)};
    ragdoll->outputs = {AnimPort(kAnimValuePose)};
    graph->states.push_back({kAnimStatePipeline, ragdoll, nullptr});
    prop.animGraph = graph;
    ObjectDefinitionSpec::Ragdoll body;
    body.record.totalMass = 20.0f;
    body.record.radiusScale = 1.0f;
    body.record.maySleep = 1;
    body.record.angularIdle = 0.01f;
    body.record.linearIdle = 0.5f;
    body.record.jointOption = 5;
    body.record.inertiaScale = 1.0f;
    RagdollBoneData lower{};
    lower.segment = 0;
    lower.startSegment = 0;
    lower.endSegment = 1;
    lower.parent = -1;
    lower.massPercent = 60.0f;
    lower.radius = 4.0f;
    lower.jointKind = 0;   // free
    RagdollBoneData upper{};
    upper.segment = 1;
    upper.startSegment = 1;
    upper.endSegment = 1;
    upper.endOffset[2] = 20.0f;
    upper.parent = 0;
    upper.massPercent = 40.0f;
    upper.radius = 3.0f;
    upper.jointKind = kRagdollJointBall;
    upper.firstAxis[2] = 1.0f;
    upper.secondAxis[0] = 1.0f;
    body.bones = {lower, upper};
    prop.ragdolls = {body};
    return prop;
}

ObjectDefinitionSpec DemoSwingDefinition() {
    ObjectDefinitionSpec swing = DemoClothDefinition();
    ObjectModelSpec& model = swing.modelRecords[0];
    model.segmentCount = 9;
    model.segments = {
        ObjectModelSegment{-1, 0, {0.0f, 0.0f, 0.0f}},  ObjectModelSegment{0, 0, {5.0f, 0.0f, 0.0f}},
        ObjectModelSegment{1, 0, {10.0f, 0.0f, 0.0f}},  ObjectModelSegment{2, 0, {10.0f, 0.0f, 0.0f}},
        ObjectModelSegment{0, 0, {0.0f, 0.0f, 15.0f}},
        // The cloth bones, one down each link of the strand from the pin.
        ObjectModelSegment{0, 0, {0.0f, 0.0f, 0.0f}},   ObjectModelSegment{5, 0, {0.0f, 0.0f, -10.0f}},
        ObjectModelSegment{6, 0, {0.0f, 0.0f, -10.0f}}, ObjectModelSegment{7, 0, {0.0f, 0.0f, -10.0f}},
    };
    // Each particle of the strand drives its bone by the turn of its links.
    ClothStrandBonesSpec clothBones;
    clothBones.record.rootBone = 0;
    clothBones.record.mode = kClothBoneModeAveraged;
    for (uint16_t p = 0; p < 4; ++p) {
        ClothBoneEntrySpec entry;
        entry.record.bone = static_cast<uint16_t>(kDemoSwingClothBone + p);
        clothBones.entries.push_back(entry);
    }
    model.strands[0].bones = clothBones;
    BoneChainSpec chains;
    chains.chains = {BoneChainDescriptor{1, 3, 0}};
    chains.links = {-1, 0, 1, 2, -1};
    chains.defaultRow = 0;
    BoneChainRow row{};
    row.values[kBoneChainDamping] = 0.1f;
    row.values[kBoneChainGravity] = 0.35f;
    row.values[kBoneChainStiffness] = 0.02f;
    chains.rows = {row};
    swing.boneChains = chains;
    BoneSpringSpec springs;
    // One link turning bone 0 with bone 4 at its end: a loose spring (w 0.05)
    // that barely feels gravity or the end's motion.
    springs.groups = {{0}};
    springs.chains = {{BoneSpringLink{0, 4, 0, 0.05f, 0.3f, 0.001f, 0.001f, 4.0f, 0.5f}}};
    springs.scratchSize = 64;
    swing.boneSprings = springs;
    return swing;
}

ObjectDefinitionSpec DemoArmDefinition() {
    ObjectDefinitionSpec arm;
    // Never suspended by distance, so its limb runs wherever the players are.
    arm.flags = kObjectClassNeverCulled;
    ObjectModelSpec model;
    model.segmentCount = 4;
    model.segments = {ObjectModelSegment{-1, 0, {0.0f, 0.0f, 0.0f}}, ObjectModelSegment{0, 0, {10.0f, 0.0f, 0.0f}},
                      ObjectModelSegment{1, 0, {10.0f, 0.0f, 0.0f}}, ObjectModelSegment{2, 0, {10.0f, 0.0f, 0.0f}}};
    arm.modelRecords = {model};
    arm.modelSlots = {0};

    LimbIKSpec ik;
    ik.record.maxIterations = 8;
    ik.record.tolerance = 0.5f;
    LimbIKSpec::Limb limb;
    limb.record.chainKind = kLimbChainThreeSegment;
    limb.record.solveOrder = 1;
    limb.record.orientationSource = kLimbOrientationAnimated;
    limb.record.limitTable = 0;
    limb.record.weight = 1.0f;
    limb.record.blendOutTime = 3.0f;
    for (int16_t b = 0; b < 4; ++b) limb.entries.push_back(LimbIKChainEntry{b, 0, 1.0f, uint8_t(b == 1 || b == 2), {}});
    ik.limbs = {limb};
    // The middle bone bends its upper bone about z, one way only.
    JointLimitRecord hinge{};
    hinge.bone = 2;
    hinge.kind = kJointLimitHinge;
    hinge.axis[2] = 1.0f;
    hinge.angles[0] = 0.0f;
    hinge.angles[1] = 90.0f;
    ik.limitTables = {{hinge}};
    arm.limbIK = ik;

    // Probes down bone 0's z axis for a floor below the tip, locks on
    // trigger 1 and lets go on trigger 2.
    LimbLockSpec lock;
    lock.record.limb = 0;
    lock.record.probeMode = 1;
    lock.record.lockKind = 1;
    lock.record.lockId = 1;
    lock.record.releaseId = 2;
    lock.record.minNormalZ = 0.5f;
    lock.record.probeStart = 20.0f;
    lock.record.probeEnd = 40.0f;
    lock.record.surfaceOffset = 1.0f;
    lock.record.blendIn = 2;
    lock.record.blendOut = 3;
    lock.record.flags = kLimbLockEnabled;
    lock.record.maxSlope = 45.0f;
    arm.limbLocks = {lock};

    // The tip hangs from bone 2 by a spring link without gravity or drag: it
    // holds its rest offset unless something moves it.
    BoneSpringSpec springs;
    springs.groups = {{0}};
    springs.chains = {{BoneSpringLink{2, 3, 0, 2.0f, 0.5f, 0.0f, 0.0f, 4.0f, 0.5f}}};
    arm.boneSprings = springs;
    return arm;
}

ObjectDefinitionSpec DemoBikeDefinition() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical | kObjectPhysicsFromModel | kObjectFlagMeshContacts | kObjectClassNeverCulled;
    ObjectModelSpec model;
    model.segmentCount = 2;
    model.segments = {ObjectModelSegment{-1, 0, {0.0f, 0.0f, 0.0f}}, ObjectModelSegment{0, 0, {0.0f, 0.0f, 40.0f}}};
    ObjectBoxRecord box{};
    box.edges[0] = 30.0f;
    box.edges[1] = 120.0f;
    box.edges[2] = 30.0f;
    box.position[2] = 40.0f;
    box.orientation[3] = 1.0f;
    box.flags = kPrimitiveTakesPart;
    model.boxes = {box};
    const struct {
        int8_t sphere, marker;
        float y;
    } wheels[2] = {{kDemoBikeFrontWheelId, kDemoBikeFrontMarkerId, -50.0f},
                   {kDemoBikeRearWheelId, kDemoBikeRearMarkerId, 50.0f}};
    for (const auto& w : wheels) {
        ObjectBoneSphereRecord sphere{};
        sphere.radius = 20;
        sphere.centre[1] = static_cast<int16_t>(w.y);
        sphere.centre[2] = 20;
        sphere.subId = static_cast<uint16_t>(w.sphere);
        std::vector<uint8_t> bytes(sizeof sphere);
        std::memcpy(bytes.data(), &sphere, sizeof sphere);
        model.spheres.push_back(bytes);
        ObjectMarkerRecord marker{};
        marker.id = static_cast<uint16_t>(w.marker);
        marker.secondId = 8;
        marker.offset[1] = w.y;
        marker.offset[2] = 20.0f;
        model.markers.push_back(marker);
    }
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    spec.animCount = 3;
    spec.animIds = {kDemoTurnAnimationId, kDemoTurnAnimationId, kDemoTurnAnimationId};
    spec.animFlags = 1;
    spec.defaultAnim = -1;

    ObjectDefinitionSpec::VehicleSpec bike;
    bike.record.kind = kVehicleKindBike;
    bike.record.bumpSpeed = 5.0f;
    bike.record.crashSpeed = 40.0f;
    bike.record.crashFriction = 0.1f;
    bike.record.crashKick = 500.0f;
    bike.record.landingSpeed = 20.0f;
    bike.record.steerThreshold = 20.0f;
    bike.record.mountAnim = bike.record.dismountAnim = bike.record.riddenAnim = bike.record.landingAnim = 255;
    bike.record.donutAnim = bike.record.jumpAnim = bike.record.stuntAnim = 255;
    bike.record.parkedAnim = 2;
    bike.record.gravity = 3.0f;
    bike.record.impactWeight = 0.5f;
    bike.record.handlebarBone = bike.record.axisBone = bike.record.rearWheelBone = kVehicleNoBone;
    PhysicsBodyRecord descriptor{};
    descriptor.contact = 1;
    bike.descriptor = descriptor;
    VehicleTuning tuning{};
    tuning.frequency = 2.0f;
    tuning.dampingRatio = 0.5f;
    tuning.slopeAngle = 45.0f;
    tuning.tiltAngle = 20.0f;
    tuning.heightFraction = 0.5f;
    tuning.softening = 0.9f;
    tuning.wheelEventSpeed = 50.0f;
    tuning.trackLength = 30;
    // A ride model to drive: one gear, a torque curve, steering and lean.
    tuning.topSpeed = 40.0f;
    tuning.minSpeed = 1.0f;
    tuning.lowSteerLimit = 30.0f;
    tuning.highSteerLimit = 10.0f;
    tuning.lowSteerRate = tuning.highSteerRate = 180.0f;
    tuning.highSpeedFraction = 0.5f;
    tuning.gearRatios[0] = 1.0f;
    tuning.reverseRatio = 1.0f;
    tuning.gearCount = 1;
    tuning.reverseTopSpeed = 8.0f;
    tuning.idleRate = 1000.0f;
    tuning.middleRate = 4000.0f;
    tuning.maxRate = 7000.0f;
    tuning.reverseRate = 1500.0f;
    tuning.torques[0] = 10.0f;
    tuning.torques[1] = 20.0f;
    tuning.torques[2] = 15.0f;
    tuning.maxLean = 25.0f;
    tuning.leanForce = 10.0f;
    tuning.reverseTorque = 5.0f;
    tuning.wheelCircumference = 125.0f;
    tuning.idleDelays[0] = 3.0f;
    tuning.idleDelays[1] = 4.0f;
    tuning.coastFadeTime = 1.0f;
    tuning.reverseHoldTime = 0.5f;
    bike.tuning = tuning;
    WheelDescriptor front{};
    front.suspensionLength = 20.0f;
    front.longitudinal = front.lateral = front.brake = front.holdBrake = 1.0f;
    front.stiffnessScale = 1.0f;
    front.flags = kWheelSteered;
    front.primitiveId = kDemoBikeFrontWheelId;
    front.markerId = kDemoBikeFrontMarkerId;
    WheelDescriptor rear = front;
    rear.flags = kWheelTurnsPositive;
    rear.driveShare = 1.0f;
    rear.primitiveId = kDemoBikeRearWheelId;
    rear.markerId = kDemoBikeRearMarkerId;
    bike.wheels = {front, rear};
    spec.vehicle = bike;
    return spec;
}

ObjectDefinitionSpec DemoDropBoxDefinition() {
    ObjectDefinitionSpec spec;
    // A rigid object (family 32) of mass 2 that keeps a navigation obstacle:
    // its family builds its body from the box, which lands on the floor mesh.
    spec.flags = kObjectClassPhysical | kObjectPhysicsFromModel | kObjectFlagMeshContacts;
    ObjectDefinitionSpec::Rigid rigid;
    rigid.mass = 2.0f;
    PhysicsBodyRecord descriptor{};
    descriptor.contact = 1;
    rigid.descriptor = descriptor;
    rigid.obstacle = 1;
    spec.rigid = rigid;
    ObjectModelSpec model;
    ObjectBoxRecord box{};
    box.edges[0] = box.edges[1] = box.edges[2] = 60.0f;
    box.orientation[3] = 1.0f;
    box.flags = kPrimitiveTakesPart;
    // Water floats it by its whole buoyancy.
    box.bytes51[kObjectBoxBuoyancyOffset - 51] = 100;
    model.boxes = {box};
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    return spec;
}

ObjectDefinitionSpec DemoLedgeCrateDefinition() {
    // The ledge rides on the crate (its instance owns it), so it moves while
    // the crate falls and rests where the crate comes to rest.
    ObjectDefinitionSpec spec = DemoDropBoxDefinition();
    // No bounce: a contact coefficient word of 1 makes every landing faster
    // than the world's bounce threshold perfectly elastic, and dropped from
    // 300 the crate would never come to rest under its ledge.
    spec.rigid->descriptor->contact = 0;
    // Without a drawn model its one bone is its root, rebuilt at its place each
    // frame: the ledge's world matrix.
    spec.flags2 |= kObjectFlag2NoRootSlot;
    ObjectModelSpec::Markup ledge;
    ledge.record.type = 1;
    ledge.record.markupId = kDemoLedgeCrateMarkupId;
    ledge.record.flags = kDemoLedgeFlags;
    ledge.record.centre[1] = -30.0f;
    ledge.record.centre[2] = 30.0f;
    ledge.record.minOffset[0] = -30.0f;
    ledge.record.maxOffset[0] = 30.0f;
    ledge.points = {qel::Vector3(-30, -30, 30), qel::Vector3(0, -30, 30), qel::Vector3(30, -30, 30)};
    spec.modelRecords[0].markup = {ledge};
    return spec;
}

ObjectDefinitionSpec DemoWaterDefinition() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical;
    spec.family = 33;
    spec.flags2 |= kObjectFlag2NoRootSlot;
    ObjectModelSpec model;
    ObjectModelSpec::Markup box;
    box.record.type = 10;
    box.record.flags = 0x100000;
    box.record.centre[2] = 150.0f;
    for (int axis = 0; axis < 2; ++axis) {
        box.record.minOffset[axis] = -200.0f;
        box.record.maxOffset[axis] = 200.0f;
    }
    box.record.minOffset[2] = -150.0f;
    box.record.maxOffset[2] = 150.0f;
    model.markup = {box};
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    return spec;
}

ObjectDefinitionSpec DemoTorchDefinition() {
    // The drop box's shape as a carryable object (family 50) of mass 1 that
    // can burn; it lies free with a sleeping body until something takes it.
    ObjectDefinitionSpec spec = DemoDropBoxDefinition();
    ObjectDefinitionSpec::Carry carry;
    carry.record.attachKey = kCarryNoAttachKey;
    carry.record.holderSegment = 0;
    carry.record.mass = 1.0f;
    carry.descriptor = *spec.rigid->descriptor;
    BurnSettings burn{};
    burn.fuel = 100.0f;
    burn.heat = 10.0f;
    burn.flareCeiling = 50.0f;
    burn.radius = 40.0f;
    carry.burn = burn;
    spec.rigid.reset();
    spec.carry = carry;
    return spec;
}

ObjectDefinitionSpec DemoGrappleDefinition() {
    ObjectDefinitionSpec spec = DemoGearDefinition();
    ObjectDefinitionSpec::Gear& gear = *spec.gear;
    gear.record.kind = kGearKindGrapple;
    gear.record.itemId = 0xFFFFFFFFu;
    gear.record.maximumCount = 0;
    gear.record.refill = 0;
    gear.record.cooldown = 0;
    const int32_t nodes = kDemoGrappleRopeNodes;
    std::memcpy(&gear.record.lightLevels[0], &nodes, sizeof nodes);
    gear.grapple.maxLength = 1000.0f;
    gear.grapple.minFreeLength = 50.0f;
    gear.grapple.minFreeHeldPlayer = 100.0f;
    gear.grapple.ribbonWidth = 8.0f;
    gear.grapple.ribbonTextureLength = 100.0f;
    gear.grapple.ribbonColour = 0x80FFFFFFu;
    return spec;
}

ObjectDefinitionSpec DemoGearDefinition() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical;
    ObjectDefinitionSpec::Gear gear;
    // No animation: every pair is none.
    GearAnimPair* pairs[] = {&gear.record.item.inHand,  &gear.record.item.idle,        &gear.record.item.dropped,
                             &gear.record.item.used,    &gear.record.item.loopEnd,     &gear.record.item.defaultPair,
                             &gear.record.item.vanish,  &gear.record.lightLevels[0],   &gear.record.lightLevels[1],
                             &gear.record.lightLevels[2]};
    for (GearAnimPair* pair : pairs) *pair = GearAnimPair{-1, -1};
    gear.record.itemId = kDemoGearItemId;
    gear.record.kind = 0;
    gear.record.maximumCount = 5;
    gear.record.refill = 2;
    gear.record.cooldown = 15;
    gear.record.countLimit = 5;
    spec.gear = gear;
    ObjectModelSpec model;
    ObjectBoxRecord box{};
    box.edges[0] = box.edges[1] = box.edges[2] = 20.0f;
    box.orientation[3] = 1.0f;
    model.boxes = {box};
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    return spec;
}

namespace {
// A model of one box primitive that takes part in bodies.
ObjectModelSpec BoxModel(float x, float y, float z, float ex, float ey, float ez) {
    ObjectModelSpec model;
    ObjectBoxRecord box{};
    box.position[0] = x;
    box.position[1] = y;
    box.position[2] = z;
    box.edges[0] = ex;
    box.edges[1] = ey;
    box.edges[2] = ez;
    box.orientation[3] = 1.0f;
    box.flags = kPrimitiveTakesPart;
    model.boxes = {box};
    return model;
}
}  // namespace

ObjectModelSpec DemoUberSectionModel() { return BoxModel(0.0f, 0.0f, 0.0f, 40.0f, 40.0f, 40.0f); }

ObjectModelSpec DemoUberHingedModel() {
    ObjectModelSpec model = BoxModel(0.0f, 0.0f, 100.0f, 20.0f, 20.0f, 20.0f);
    ObjectJointMarker hinge{};
    hinge.position[2] = 100.0f;
    hinge.rotation[1] = -1.5707964f;   // the joint axis (the frame's first row) upright
    hinge.kind = 0;
    model.jointMarkers = {hinge};
    return model;
}

ObjectDefinitionSpec DemoWallDefinition() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical | kObjectPhysicsFromModel | kObjectFlagMeshContacts;
    // Three blocks of 60 x 20 x 60 side by side, resting on the ground.
    for (int32_t i = 0; i < 3; ++i) spec.modelRecords.push_back(BoxModel(static_cast<float>(i - 1) * 60.0f, 0.0f, 30.0f, 60.0f, 20.0f, 60.0f));
    spec.modelSlots = {0, 1, 2};
    ObjectDefinitionSpec::Breakable wall;
    wall.record.hits = 1;
    PhysicsBodyRecord descriptor{};
    descriptor.contact = 1;
    wall.descriptor = descriptor;
    ObjectDefinitionSpec::Rule rule;
    rule.damageTypes = {7};
    HitResponse response{};
    response.kind = kResponseBreak;
    response.breakAnim = kPieceNoAnim;
    response.shakeAnim = kPieceNoAnim;
    rule.response = response;
    wall.rules = {rule};
    for (uint8_t i = 0; i < 3; ++i) {
        ObjectDefinitionSpec::Piece piece;
        piece.record.model = i;
        piece.record.deathAnim = kPieceNoAnim;
        piece.record.hitPoints = 10;
        piece.record.fadeDelay = 90;
        piece.record.fadeDuration = 30;
        piece.descriptor = descriptor;
        wall.pieces.push_back(piece);
    }
    spec.breakable = wall;
    return spec;
}

ObjectDefinitionSpec DemoSquareDefinition(uint32_t renderModelId) {
    ObjectDefinitionSpec spec;
    ObjectModelSpec model;
    model.renderModelId = renderModelId;
    model.boundingRadius = 15.0f;
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    spec.flags2 = kObjectFlag2DistanceLod;
    spec.nearLodDistance = 5000;
    return spec;
}

ObjectDefinitionSpec::Uber DemoUberData() {
    ObjectDefinitionSpec::Uber uber;
    ObjectDefinitionSpec::Uber::Section toggling;
    toggling.record.number = 0;
    toggling.record.initialState = 0;
    toggling.record.uprightAngle = 45.0f;
    for (int32_t target : {1, 0}) {
        UberTransitionRecord t{};
        t.target = target;
        t.conditionKind = 1;
        const float second = 1.0f;
        std::memcpy(&t.conditionValue, &second, sizeof second);
        t.requestId = kUberNoAnimRequest;
        toggling.transitions.push_back(t);
    }
    for (int32_t s = 0; s < 2; ++s) {
        ObjectDefinitionSpec::Uber::State state;
        state.transitions = {s};
        toggling.states.push_back(state);
    }
    ObjectDefinitionSpec::Uber::Section still;
    still.record.number = 1;
    still.record.initialState = 0;
    still.record.uprightAngle = 45.0f;
    still.states.emplace_back();
    // It stands on the object's model 1 with a body made from its box, asleep
    // from the start.
    still.record.flags = kUberSectionRigidBody;
    still.record.modelIndex = 1;
    PhysicsBodyRecord physics{};
    physics.contact = 1;
    physics.flags = kPhysicsBodyStartAsleep;
    still.physics = physics;
    // Born without health: it fades out over a second and is gone.
    still.health = ObjectHealthRecord{0, 100, 0, {}};
    const float fadeSeconds = 1.0f;
    uint32_t fadeBits = 0;
    std::memcpy(&fadeBits, &fadeSeconds, sizeof fadeBits);
    still.endSequences = {{1, {UberEndSequenceStep{kUberEndStepFade, fadeBits}}}};
    using Table = ObjectDefinitionSpec::Uber::Table;
    ObjectDefinitionSpec::Uber::Section hinged;
    hinged.record.number = 2;
    hinged.record.initialState = 0;
    hinged.record.uprightAngle = 45.0f;
    hinged.record.flags = kUberSectionRigidBody;
    hinged.record.modelIndex = 2;
    PhysicsBodyRecord awake{};
    awake.contact = 1;
    hinged.physics = awake;
    // Past 60 degrees (watch kind 0 of joint 0 by watch record 0): state 1.
    UberTransitionRecord reached{};
    reached.target = 1;
    reached.conditionKind = 14;
    reached.conditionValue = 0;
    reached.requestId = kUberNoAnimRequest;
    hinged.transitions = {reached};
    hinged.transitionRefs = {{0, 1, Table::kJoints, 0}, {0, 2, Table::kJointWatches, 0}};
    ObjectDefinitionSpec::Uber::State turning;
    turning.transitions = {0};
    turning.actions = {UberActionRecord{11, {0, 0, 0}}, UberActionRecord{25, {0, 0, 0}}};
    turning.actionRefs = {{0, 0, Table::kJoints, 0}, {1, 1, Table::kJoints, 0}, {1, 2, Table::kJointWatches, 0}};
    ObjectDefinitionSpec::Uber::State stopped;
    stopped.actions = {UberActionRecord{16, {0, 0, 0}}, UberActionRecord{5, {0, 0, 0}}};
    stopped.actionRefs = {{0, 0, Table::kJoints, 0}, {0, 1, Table::kJointMotors, 0}};
    hinged.states = {turning, stopped};
    const auto put = [](void* record, uint32_t at, const auto& value) {
        std::memcpy(static_cast<uint8_t*>(record) + at, &value, sizeof value);
    };
    ObjectDefinitionSpec::Uber::Joint hinge;
    hinge.record.kind = 0;   // revolute
    hinge.record.body1 = -1;   // the world
    hinge.record.body2 = 2;
    hinge.record.modelIndex = 2;
    hinge.record.marker = 0;
    hinge.record.settings.flags = kUberJointEnabled;
    hinge.record.settings.fraction = 1.0f;
    put(&hinge.record.settings, 36, 45.0f);    // degrees a second
    put(&hinge.record.settings, 40, 0.0f);     // unlimited force
    put(&hinge.record.settings, 44, uint8_t{0x2});   // the motor on, the limit off
    hinge.record.eventFlag = 1;
    hinge.record.monitoredSection = 1;
    hinge.record.threshold1 = 30.0f;
    hinge.record.threshold2 = 30.0f;
    uber.joints = {hinge};
    UberJointAxisRecord stop{};
    stop.kind = 0;
    put(&stop, 12, uint32_t{1});   // speed 0, unlimited force, on: it holds
    uber.jointMotors = {stop};
    UberJointWatchRecord angle{};
    angle.kind = 0;
    put(&angle, 4, 60.0f);
    put(&angle, 8, 1000.0f);
    uber.jointWatches = {angle};
    uber.sections = {toggling, still, hinged};
    return uber;
}

ObjectDefinitionSpec DemoDoorDefinition() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical | kObjectPhysicsFromModel | kObjectFlagMeshContacts;
    // A slab 60 wide, 8 deep and 100 high standing on the ground, its hinge
    // along its left edge.
    ObjectModelSpec model = BoxModel(30.0f, 0.0f, 50.0f, 60.0f, 8.0f, 100.0f);
    ObjectJointMarker hinge{};
    hinge.position[2] = 50.0f;
    hinge.rotation[1] = -1.5707964f;   // the joint axis (the frame's first row) upright
    hinge.kind = 0;                    // revolute
    hinge.firstPiece = -1;             // to the world
    hinge.secondPiece = 0;
    model.jointMarkers = {hinge};
    spec.modelRecords = {model};
    spec.modelSlots = {0};
    ObjectDefinitionSpec::Articulated door;
    PhysicsBodyRecord descriptor{};
    descriptor.contact = 1;   // awake at birth: the motor opens it until the limit holds it
    door.descriptor = descriptor;
    door.record.motionAnim = kPieceNoAnim;
    door.record.stopAnim = kPieceNoAnim;
    ObjectDefinitionSpec::Piece piece;
    piece.record.model = 0;
    piece.record.deathAnim = kPieceNoAnim;
    piece.descriptor = descriptor;
    door.pieces = {piece};
    JointSettings settings{};
    settings.joint = 0;
    settings.motors[0][0] = 90.0f;   // degrees a second
    settings.motors[0][1] = 0.0f;    // unlimited force
    settings.limits[0][0] = -80.0f;
    settings.limits[0][1] = 80.0f;
    settings.flags = kJointSettingLimit0 | kJointSettingMotor0 | kJointSettingEnabled;
    door.settings = {settings};
    spec.articulated = door;
    return spec;
}

ObjectDefinitionSpec DemoLiftDefinition() {
    ObjectDefinitionSpec spec = DemoDoorDefinition();
    // A platform 80 by 80 and 10 thick on its origin.
    ObjectModelSpec model = BoxModel(0.0f, 0.0f, 5.0f, 80.0f, 80.0f, 10.0f);
    ObjectJointMarker path{};
    path.kind = kArticJointPath;
    path.firstPiece = -1;
    path.secondPiece = 0;
    model.jointMarkers = {path};
    spec.modelRecords = {model};
    JointSettings settings{};
    settings.joint = 0;
    settings.pathSpeed = 100.0f;
    settings.pathForce = -1.0f;
    settings.pathLimits[0] = -1.0f;
    settings.pathLimits[1] = -1.0f;
    settings.pathPlayMode = 0;
    settings.pathDirection = 0;
    settings.flags = kJointSettingEnabled;
    spec.articulated->settings = {settings};
    return spec;
}

ObjectDefinitionSpec SplineCartDefinition() {
    ObjectDefinitionSpec spec;
    spec.flags = kObjectClassPhysical | kObjectPhysicsFromModel;
    // A cart 40 wide, 80 long and 30 high on its origin.
    spec.modelRecords = {BoxModel(0.0f, 0.0f, 15.0f, 40.0f, 80.0f, 30.0f)};
    spec.modelSlots = {0};
    ObjectDefinitionSpec::SplineVehicleSpec cart;
    PhysicsBodyRecord descriptor{};
    descriptor.contact = 1;
    cart.descriptor = descriptor;
    SplineVehicleObjectRecord& r = cart.record;
    r.kind = kSplineCart;
    r.pullerSegment = 0;
    r.riderMarker = 0;
    r.lookAhead = 10.0f;
    r.tiltAngle = 30.0f;
    r.leanLimit = 20.0f;
    r.leanFactor = 2.0f;
    r.zoneLow = -1.0e6f;
    r.zoneHigh = 1.0e6f;
    r.softImpulse = 500.0f;
    r.hardImpulse = 2000.0f;
    r.kickImpulse = 100.0f;
    r.throwImpulse = 50.0f;
    r.readyAnim = r.endAnim = r.softAnim = r.hardAnim = kSplineVehicleNoAnim;
    r.idleRate = 800.0f;
    r.maxRate = 6000.0f;
    const float ratios[6] = {3.0f, 2.0f, 1.5f, 1.0f, 0.0f, 0.0f};
    std::memcpy(r.gearRatios, ratios, sizeof ratios);
    r.gearCount = 4;
    r.upShiftRate = 5000.0f;
    r.downShiftRate = 2000.0f;
    r.motor.minSpeed = 100.0f;
    r.motor.maxSpeed = 400.0f;
    r.motor.acceleration = 300.0f;
    r.motor.driveForce = -1.0f;
    r.motor.limits[0] = r.motor.limits[1] = -1.0f;
    r.motor.fraction = 1.0f;
    r.motor.iterations = 5;
    r.motor.loopByte = 1;
    r.motor.probeByte = 4;
    spec.splineVehicle = cart;
    return spec;
}

AmbienceRecord DemoAmbience() {
    AmbienceRecord a{};
    a.colour = 0x00B0A090;
    a.intensity = 1.0f;
    a.radius = 2000.0f;
    a.distance = 300.0f;
    a.height = 400.0f;
    a.fallFactor = 0.5f;
    a.fadeInRate = 16.0f;
    a.depthLifeFactor = 0.01f;
    // A flash that rises and falls, then the end of the table.
    const int16_t flash[] = {1024, 4096, 2048, 1024, 512, 0};
    for (int32_t i = 0; i < kFlashPatternEntries; ++i) a.flashPatterns[i] = -1;
    for (size_t i = 0; i < sizeof flash / sizeof flash[0]; ++i) a.flashPatterns[i] = flash[i];
    return a;
}

}  // namespace datagen
