/*
 * Validates an uber object's data before other code follows its references, and decodes the bounds
 * of joint watch records. The check walks down from the header: each table's extent is tested
 * first, then its records are read and the tables they name are tested in turn. References that
 * must name a record of a particular table are also compared by offset with that table's start,
 * record size and count. The first failure ends the walk and its text goes back through the
 * caller's string. Keep each extent test ahead of the reads that depend on it.
 */
#include "data/objects/uber_object_data.h"

#include <cstring>
#include <type_traits>

#include "data/res/section_span.h"

namespace {

// Lets a failing check set its reason and return false in one statement; the caller may pass null
// when it wants no text.
bool Fail(std::string* why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
}

template <typename T>
bool Holds(const SectionSpan& span, qel::Ref32<T> ref, uint64_t count) {
    return span.Holds(ref.Offset(), count, sizeof(T), 4);
}

// Null is refused here because a trigger's list holds references, and each listed one must lead to
// a predicate. The record's own extent is tested before its entry count is read.
bool PredicateInside(const SectionSpan& span, qel::Ref32<UberSectionPredicate> ref) {
    if (ref.IsNull() || !Holds(span, ref, 1)) return false;
    const UberSectionPredicate& p = *ref.Get();
    return Holds(span, p.entries, p.count);
}

// Returns the text of the first problem found, or null when the section passes.
const char* SectionBad(const SectionSpan& span, const UberSectionRecord& s) {
    if (!Holds(span, s.states, s.stateCount)) return "uber section states outside the object";
    if (!Holds(span, s.transitions, s.transitionCount)) return "uber section transitions outside the object";
    if (!Holds(span, s.obstacleExclusions, s.obstacleExclusionCount))
        return "uber obstacle exclusions outside the object";
    // The reference is typed as bytes, so the element size would be 1; the full 52-byte block is
    // asked for instead.
    if (!s.physics.IsNull() && !span.Holds(s.physics.Offset(), 1, kUberPhysicsDataSize, 4))
        return "uber section physics data outside the object";
    // The record stores no length for its event instructions, so the end word is what bounds them.
    if (!ObjectDefinition_EventListEnded(span, s.birthEvents.Offset()))
        return "uber section birth events without their end word";
    if (!Holds(span, s.endSequences, s.endSequenceCount)) return "uber end sequences outside the object";
    for (uint32_t e = 0; e < s.endSequenceCount; ++e) {
        const UberEndSequenceRecord& end = s.endSequences.Get()[e];
        if (!Holds(span, end.steps, end.stepCount)) return "uber end-sequence steps outside the object";
    }
    // A null reference means a section that cannot be hurt, so it is skipped and not treated as an
    // error.
    if (!s.health.IsNull()) {
        if (!Holds(span, s.health, 1)) return "uber section health outside the object";
        const ObjectHealthRecord& h = *s.health.Get();
        if (!Holds(span, h.multipliers, h.multiplierCount)) return "uber section health multipliers outside the object";
    }
    const uint32_t first = s.transitions.Offset();
    for (uint32_t i = 0; i < s.stateCount; ++i) {
        const UberStateRecord& state = s.states.Get()[i];
        if (!Holds(span, state.actions, state.actionCount)) return "uber state actions outside the object";
        for (uint32_t a = 0; a < state.actionCount; ++a) {
            const UberActionRecord& action = state.actions.Get()[a];
            // Parameters are inline values or references depending on the kind. Only the attack
            // kind is followed here, and a zero parameter means no attack record.
            if (action.kind != kUberActionAttack || action.params[0] == 0) continue;
            const auto attack = qel::Ref32<ObjectAttackRecord>::FromOffset(action.params[0]);
            // The order matters: the attack record must lie inside the object before its volume
            // reference and count are read.
            if (!Holds(span, attack, 1) || !Holds(span, attack.Get()->volumes, attack.Get()->volumeCount))
                return "uber attack action naming a record outside the object";
        }
        if (!Holds(span, state.transitions, state.transitionCount))
            return "uber state transition list outside the object";
        for (uint32_t t = 0; t < state.transitionCount; ++t) {
            // Example with 56-byte records, the array at 1000 and a count of 3: 1000, 1056 and
            // 1112 pass, 1060 is off a record start, and 1168 would be index 3. The lower-bound
            // test comes first because the unsigned subtraction would wrap for a smaller offset.
            const uint32_t at = state.transitions.Get()[t].Offset();
            // A state's transitions are records of its own section's array.
            if (at < first || (at - first) % sizeof(UberTransitionRecord) != 0 ||
                (at - first) / sizeof(UberTransitionRecord) >= s.transitionCount)
                return "uber state transition outside its section's transitions";
        }
    }
    return nullptr;
}

}  // namespace

bool UberObjectData_Check(const SectionSpan& span, uint32_t at, std::string* why) {
    const auto ref = qel::Ref32<UberObjectData>::FromOffset(at);
    if (!Holds(span, ref, 1)) return Fail(why, "uber data outside the object");
    const UberObjectData& d = *ref.Get();
    // The limit is tested before the section table is touched, so the loops over sections run at
    // most 32 times.
    if (d.sectionCount > kUberMaxSections) return Fail(why, "uber object with too many sections");
    if (!Holds(span, d.sections, d.sectionCount)) return Fail(why, "uber sections outside the object");
    for (uint32_t i = 0; i < d.sectionCount; ++i)
        if (const char* bad = SectionBad(span, d.sections.Get()[i])) return Fail(why, bad);
    if (!Holds(span, d.commandRows, d.commandRowCount)) return Fail(why, "uber command rows outside the object");
    for (uint32_t r = 0; r < d.commandRowCount; ++r) {
        const UberCommandRow& row = d.commandRows.Get()[r];
        if (!Holds(span, row.commands, row.count)) return Fail(why, "uber commands outside the object");
    }
    if (!Holds(span, d.triggers, d.triggerCount)) return Fail(why, "uber event triggers outside the object");
    for (uint32_t t = 0; t < d.triggerCount; ++t) {
        const UberEventTrigger& trigger = d.triggers.Get()[t];
        // This covers only the array of references; the loop below then tests each predicate and
        // its entries.
        if (!Holds(span, trigger.predicates, trigger.predicateCount))
            return Fail(why, "uber trigger predicates outside the object");
        for (uint32_t p = 0; p < trigger.predicateCount; ++p)
            if (!PredicateInside(span, trigger.predicates.Get()[p]))
                return Fail(why, "uber section predicate outside the object");
    }
    if (!Holds(span, d.queryPredicates, d.queryPredicateCount))
        return Fail(why, "uber query predicates outside the object");
    // These predicates are stored in the table itself, not through references, so the table's
    // extent already covers the records and only their entries remain to be tested.
    for (uint32_t p = 0; p < d.queryPredicateCount; ++p) {
        const UberSectionPredicate& predicate = d.queryPredicates.Get()[p];
        if (!Holds(span, predicate.entries, predicate.count))
            return Fail(why, "uber section predicate outside the object");
    }
    if (!Holds(span, d.firstBorn, d.firstBornCount)) return Fail(why, "uber first-born list outside the object");
    if (!Holds(span, d.moveLists, d.moveListCount)) return Fail(why, "uber move lists outside the object");
    for (uint32_t m = 0; m < d.moveListCount; ++m) {
        const UberMoveListRecord& list = d.moveLists.Get()[m];
        // Moves are also typed as bytes, so the record size is given explicitly: a list of 3 needs
        // 3 * 148 = 444 bytes.
        if (!span.Holds(list.moves.Offset(), list.count, kUberMoveRecordSize, 4))
            return Fail(why, "uber move records outside the object");
    }
    if (!Holds(span, d.sectionTags, d.sectionTagCount)) return Fail(why, "uber tag records outside the object");
    if (!Holds(span, d.healthData, d.healthDataCount)) return Fail(why, "uber health data table outside the object");
    for (uint32_t h = 0; h < d.healthDataCount; ++h) {
        const ObjectHealthRecord& health = d.healthData.Get()[h];
        if (!Holds(span, health.multipliers, health.multiplierCount))
            return Fail(why, "uber health data multipliers outside the object");
    }
    // A section's first move list and tag are records of their tables. They
    // are compared as offsets: a reference outside the arena is no pointer.
    const auto inTable = [](auto table, uint32_t count, auto ref) {
        using Record = std::remove_reference_t<decltype(*table.Get())>;
        // With 12-byte move lists at 400 and a count of 2, offsets 400 and 412 pass, while 406 and
        // 424 fail. An empty table accepts nothing.
        const uint32_t base = table.Offset(), at = ref.Offset();
        return at >= base && (at - base) % sizeof(Record) == 0 && (at - base) / sizeof(Record) < count;
    };
    // Runs after both tables have passed their extent tests, so an offset accepted here names a
    // record that lies inside the object.
    for (uint32_t i = 0; i < d.sectionCount; ++i) {
        const UberSectionRecord& s = d.sections.Get()[i];
        if (!s.initialMoveList.IsNull() && !inTable(d.moveLists, d.moveListCount, s.initialMoveList))
            return Fail(why, "uber section move list outside the move-list table");
        if (!s.initialTag.IsNull() && !inTable(d.sectionTags, d.sectionTagCount, s.initialTag))
            return Fail(why, "uber section tag outside the tag table");
    }
    // Launchers' entries are checked where they are fired (a count running
    // past the data is cut there).
    if (!Holds(span, d.launchers, d.launcherCount)) return Fail(why, "uber launchers outside the object");
    if (!Holds(span, d.joints, d.jointCount)) return Fail(why, "uber joint records outside the object");
    if (!Holds(span, d.jointSettings, d.jointSettingsCount)) return Fail(why, "uber joint settings outside the object");
    if (!Holds(span, d.jointLimits, d.jointLimitCount)) return Fail(why, "uber joint limits outside the object");
    if (!Holds(span, d.jointMotors, d.jointMotorCount)) return Fail(why, "uber joint motors outside the object");
    if (!Holds(span, d.jointWatches, d.jointWatchCount)) return Fail(why, "uber joint watches outside the object");
    const uint32_t first = d.joints.Offset();
    // The same start, stride and count test for 116-byte joint records: a table at 2000 with 2
    // joints accepts 2000 and 2116 but not 2232.
    const auto isJoint = [&](uint32_t at) {
        return at >= first && (at - first) % sizeof(UberJointRecord) == 0 &&
               (at - first) / sizeof(UberJointRecord) < d.jointCount;
    };
    // For link joints the two body fields hold record offsets, so they are tested against the
    // table. For other kinds they are section indexes, which this check does not limit.
    for (uint32_t j = 0; j < d.jointCount; ++j) {
        const UberJointRecord& joint = d.joints.Get()[j];
        if (!ObjectDefinition_EventListEnded(span, joint.events.Offset()))
            return Fail(why, "uber joint events without their end word");
        // A link couples two joints of the table.
        if (joint.kind == kUberJointKindLink &&
            (!isJoint(UberJointLinkFirst(joint)) || !isJoint(UberJointLinkSecond(joint))))
            return Fail(why, "uber link joint naming a record outside the joint table");
    }
    return true;
}

// Returns false without writing the outputs when the kind has no watchable axis or the axis is out
// of range, so callers must test the result before using them.
bool UberJointWatchBounds(const UberJointWatchRecord& record, int32_t* axis, float* lower, float* upper) {
    int32_t axes = 0;
    switch (record.kind) {
    case 0: case 2: axes = 1; break;
    case 1: case 5: axes = 2; break;
    case 3: case 6: case 7: axes = 3; break;
    default: return false;
    }
    const uint32_t* w = record.words;
    int32_t a = 0;
    // Kinds with several axes store the axis first, which moves the bounds along one word. For
    // kind 3, words 2, lower, upper give axis 2; a one-axis kind reads lower and upper from the
    // first two words.
    if (axes > 1) {
        a = static_cast<int32_t>(w[0]);
        ++w;
    }
    // The word was converted to signed, so 0xFFFFFFFF arrives as -1 and is refused, as is axis 2
    // on a two-axis kind.
    if (a < 0 || a >= axes) return false;
    *axis = a;
    // The words hold the bit patterns of floats, so they are copied as bytes; a numeric conversion
    // would change the values.
    std::memcpy(lower, &w[0], sizeof *lower);
    std::memcpy(upper, &w[1], sizeof *upper);
    return true;
}
