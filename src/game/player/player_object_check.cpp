#include "game/player/player_object_check.h"
#include "game/player/player_markup_tuning.h"

#include "game/player/pelvis_controller.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "camera/camera_settings.h"
#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "data/objects/object_definition.h"
#include "game/player/state_control.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"

namespace {

// Bounds in arena offsets, and the byte ranges taken so far.
class Span {
public:
    Span(const void* begin, uint32_t size) : m_begin(qel::ArenaOffsetOf(begin)), m_end(uint64_t{m_begin} + size) {}

    // `count` records of `size` bytes at a reference: inside and aligned.
    // A null reference holds only an empty list; an empty list's reference is
    // null or inside (the runtime turns it into a pointer).
    template <class T>
    bool Take(qel::Ref32<T> ref, uint64_t count, uint64_t size = sizeof(T), uint32_t align = alignof(T)) {
        if (count == 0) return ref.IsNull() || (ref.Offset() >= m_begin && ref.Offset() <= m_end);
        if (ref.IsNull()) return false;
        const uint64_t at = ref.Offset();
        if (at < m_begin || at % align != 0 || at + count * size > m_end) return false;
        m_ranges.push_back({at, at + count * size});
        return true;
    }
    // A zero-ended text inside the section.
    bool Text(qel::Ref32<char> ref) {
        if (ref.IsNull() || ref.Offset() < m_begin || ref.Offset() >= m_end) return false;
        const char* p = ref.Get();
        const void* nul = std::memchr(p, 0, static_cast<size_t>(m_end - ref.Offset()));
        if (nul == nullptr) return false;
        const uint64_t length = static_cast<uint64_t>(static_cast<const char*>(nul) - p) + 1;
        m_ranges.push_back({ref.Offset(), ref.Offset() + length});
        return true;
    }
    void Marker(qel::Ref32<SCState> state) { m_markers.push_back(state.Offset()); }
    // The same section with nothing taken yet.
    Span Bounds() const {
        Span s = *this;
        s.m_ranges.clear();
        s.m_markers.clear();
        s.m_forbidden.clear();
        return s;
    }
    // Bytes another reader writes (the object loader): no record may share them.
    void Forbid(const void* at, uint64_t size) {
        const uint64_t begin = qel::ArenaOffsetOf(at);
        m_forbidden.push_back({begin, begin + size});
    }
    bool ClearOfForbidden() const {
        for (const auto& f : m_forbidden)
            for (const auto& r : m_ranges)
                if (r.first < f.second && f.first < r.second) return false;
        return true;
    }
    // No range other than a state record itself covers its marker bytes.
    bool MarkersApart() const {
        for (uint64_t m : m_markers) {
            int32_t covering = 0;
            for (const auto& r : m_ranges)
                if (r.first < m + 2 && m < r.second) ++covering;
            // The state record (taken once per table entry naming it) covers it.
            int32_t own = 0;
            for (const auto& r : m_ranges)
                if (r.first == m && r.second == m + sizeof(SCState)) ++own;
            if (covering != own) return false;
        }
        return true;
    }

private:
    uint64_t m_begin;
    uint64_t m_end;
    std::vector<std::pair<uint64_t, uint64_t>> m_ranges;
    std::vector<uint64_t> m_markers;
    std::vector<std::pair<uint64_t, uint64_t>> m_forbidden;
};

bool Fail(std::string* why, const std::string& text) {
    if (why != nullptr) *why = text;
    return false;
}

bool LinkId(int32_t id) { return id >= 0 && id < kLinkCount; }

// The game camera's lists and every force set's forces.
bool CheckCameraLists(Span& span, const PlayerObjectData* data, std::string* why) {
    std::vector<const PlayerCameraList<CameraForceSetRecord>*> lists{&data->cameraYawForceSets,
                                                                      &data->cameraPitchForceSets};
    for (const auto& ref : {data->cameraYawControllers, data->cameraPitchControllers}) {
        if (ref.IsNull()) continue;
        if (!span.Take(ref, 1)) return Fail(why, "camera controller lists outside the object");
        lists.push_back(ref.Get());
    }
    for (const PlayerCameraList<CameraForceSetRecord>* sets : lists) {
        if (!span.Take(sets->records, sets->count)) return Fail(why, "camera force sets outside the object");
        for (uint32_t i = 0; i < sets->count; ++i) {
            const CameraForceSetRecord& set = sets->records.Get()[i];
            // Only the first eight forces are read.
            const uint32_t used = set.forceCount < 8 ? set.forceCount : 8;
            if (!span.Take(set.forces, used)) return Fail(why, "camera forces outside the object");
        }
    }
    if (!span.Take(data->cameraYawAngles.records, data->cameraYawAngles.count) ||
        !span.Take(data->cameraPitchAngles.records, data->cameraPitchAngles.count))
        return Fail(why, "camera angle records outside the object");
    if (!span.Take(data->cameraAntics.records, data->cameraAntics.count))
        return Fail(why, "camera antics outside the object");
    return true;
}


bool CheckTransition(Span& span, const SCTransition& t, const AgentDescriptor& d, std::string* why,
                     const std::string& where) {
    if (t.target >= 0 && t.target >= d.stateCount) return Fail(why, where + " targets a state past the table");
    if (!span.Take(t.tags, t.tagCount)) return Fail(why, where + " tags outside the object");
    if (!span.Take(t.conditions, t.conditionCount)) return Fail(why, where + " conditions outside the object");
    for (uint16_t c = 0; c < t.conditionCount; ++c)
        if (!LinkId(t.conditions.Get()[c].id)) return Fail(why, where + " names a condition id outside 0-360");
    return true;
}

bool CheckState(Span& span, const SCState& s, const AgentDescriptor& d, std::string* why, const std::string& where) {
    if (s.parent >= 0 && s.parent >= d.stateCount) return Fail(why, where + " has a parent past the table");
    if (s.parent < -1) return Fail(why, where + " has a bad parent index");
    if (!span.Take(s.properties, s.propertyCount)) return Fail(why, where + " properties outside the object");
    for (uint16_t p = 0; p < s.propertyCount; ++p) {
        const SCProperty& item = s.properties.Get()[p];
        if (!LinkId(item.id)) return Fail(why, where + " names a property id outside 0-360");
        if (item.type == 42 && !span.Take(qel::Ref32<TuningData>::FromOffset(item.value), 1))
            return Fail(why, where + " tuning value outside the object");
        // A proxy preset is named by its record (0: none; a bool names none).
        if ((item.id == kSCPropertyProxyPreset || item.id == kSCPropertyProxyPresetPushed) && item.type != 2 &&
            item.value != 0 && !span.Take(qel::Ref32<PhysicsProxyPreset>::FromOffset(item.value), 1))
            return Fail(why, where + " proxy preset outside the object");
        // The facing tuning and the stimulus list are read in place.
        if (item.id == kSCPropertyFacingTuning && item.type != 2 && item.value != 0 &&
            !span.Take(qel::Ref32<MoveStickTuning>::FromOffset(item.value), 1))
            return Fail(why, where + " facing tuning outside the object");
        if (item.id == kSCPropertyStimuli && item.type == kSCPropertyTypeStimulusList && item.value != 0) {
            const auto list = qel::Ref32<SCStimulusList>::FromOffset(item.value);
            if (!span.Take(qel::Ref32<int32_t>::FromOffset(item.value), 1) || list->count < 0 ||
                !span.Take(qel::Ref32<qel::Ref32<const void>>::FromOffset(item.value + 4),
                                    static_cast<uint64_t>(list->count)))
                return Fail(why, where + " stimulus list outside the object");
        }
    }
    if (!span.Take(s.activities, s.activityCount)) return Fail(why, where + " activities outside the object");
    for (uint16_t a = 0; a < s.activityCount; ++a)
        if (!LinkId(s.activities.Get()[a])) return Fail(why, where + " names an activity id outside 0-360");
    if (!span.Take(s.transitions, s.transitionCount)) return Fail(why, where + " transitions outside the object");
    for (uint16_t t = 0; t < s.transitionCount; ++t)
        if (s.transitions.Get()[t] >= d.transitionCount) return Fail(why, where + " names a transition past the table");
    if (!span.Take(s.requests, s.requestCount)) return Fail(why, where + " requests outside the object");
    for (uint16_t r = 0; r < s.requestCount; ++r) {
        const int16_t index = s.requests.Get()[r];
        if (index < 0 || static_cast<uint32_t>(index) >= d.requestCount)
            return Fail(why, where + " names a request record past the table");
    }
    if (!span.Text(s.name)) return Fail(why, where + " has no name inside the object");
    return true;
}

bool CheckAgent(Span& span, const AgentDescriptor& d, int32_t index, const PlayerObjectData& data, std::string* why) {
    const std::string agent = "agent " + std::to_string(index);
    if (!d.partner.IsNull()) {
        // References are compared as offsets: one outside the arena must not
        // be turned into a pointer.
        const uint64_t at = d.partner.Offset();
        const uint64_t base = data.agents.Offset();
        const uint64_t own = base + uint64_t{sizeof(AgentDescriptor)} * static_cast<uint64_t>(index);
        if (at < base || (at - base) % sizeof(AgentDescriptor) != 0 || (at - base) / sizeof(AgentDescriptor) >= data.agentCount)
            return Fail(why, agent + " names a partner outside the descriptors");
        if (at == own) return Fail(why, agent + " names itself as its partner");
        if (d.partner.Get()->partner.Offset() == own) return Fail(why, agent + " and its partner name each other");
    }
    if (d.stateCount == 0) return Fail(why, agent + " has no states");
    if (d.initialState < 0 || d.initialState >= d.stateCount) return Fail(why, agent + " has no initial state");
    if (!span.Take(d.states, d.stateCount)) return Fail(why, agent + " state table outside the object");
    for (uint16_t i = 0; i < d.stateCount; ++i) {
        const qel::Ref32<SCState> ref = d.states.Get()[i];
        const std::string where = agent + " state " + std::to_string(i);
        if (!span.Take(ref, 1)) return Fail(why, where + " outside the object");
        span.Marker(ref);
        if (!CheckState(span, *ref, d, why, where)) return false;
    }
    // Parents without cycles: every walk reaches a root within the count.
    for (uint16_t i = 0; i < d.stateCount; ++i) {
        int32_t at = i;
        int32_t steps = 0;
        while (at >= 0 && steps <= d.stateCount) {
            at = d.states.Get()[at]->parent;
            ++steps;
        }
        if (at >= 0) return Fail(why, agent + " state " + std::to_string(i) + " has parents in a cycle");
    }
    if (d.states.Get()[d.initialState]->parent != -1) return Fail(why, agent + " initial state is not a root state");
    if (!span.Take(d.transitionRecords, d.transitionCount))
        return Fail(why, agent + " transition records outside the object");
    for (uint16_t i = 0; i < d.transitionCount; ++i)
        if (!CheckTransition(span, d.transitionRecords.Get()[i], d, why, agent + " transition " + std::to_string(i)))
            return false;
    if (!span.Take(d.transitions, d.transitionCount)) return Fail(why, agent + " transition table outside the object");
    for (uint16_t i = 0; i < d.transitionCount; ++i) {
        const qel::Ref32<SCTransition> ref = d.transitions.Get()[i];
        const std::string where = agent + " transition " + std::to_string(i);
        if (!span.Take(ref, 1)) return Fail(why, where + " outside the object");
        if (!CheckTransition(span, *ref, d, why, where)) return false;
    }
    if (!span.Take(d.requests, d.requestCount)) return Fail(why, agent + " request table outside the object");
    for (uint32_t i = 0; i < d.requestCount; ++i) {
        const qel::Ref32<SCRequestResponse> ref = d.requests.Get()[i];
        const std::string where = agent + " request record " + std::to_string(i);
        if (!span.Take(ref, 1)) return Fail(why, where + " outside the object");
        if (!span.Take(ref->transitions, uint64_t{ref->pairCount} * 2, sizeof(int16_t), alignof(int16_t)))
            return Fail(why, where + " transitions outside the object");
        for (uint16_t p = 0; p < ref->pairCount; ++p) {
            const int16_t t = ref->transitions.Get()[2 * p];
            if (t < -1 || t >= d.transitionCount) return Fail(why, where + " names a transition past the table");
        }
    }
    return true;
}

}  // namespace

namespace {

// The idle tables are only read, and only by the idle variations: a table
// that does not lie inside the section is reported and dropped (the player
// then has no such idles) instead of refusing the whole player data. The
// reference and count are cleared in the data, so every later reader, and a
// later check of the same data, sees an empty table.
void DropBadIdleTables(Span bounds, const PlayerObjectData* data) {
    auto* mended = const_cast<PlayerObjectData*>(data);
    if (!bounds.Take(data->idles, data->idleCount)) {
        QEL_DPRINTF(g_dcStateControl, "player data: idle list (%u entries) outside the object: no idle variations\n",
                    data->idleCount);
        mended->idleCount = 0;
        mended->idles = nullptr;
    }
    if (!data->closeUpIdle.IsNull() && !bounds.Take(data->closeUpIdle, 1)) {
        QEL_DPRINTF(g_dcStateControl, "player data: close-up idle outside the object: no close-up idle\n");
        mended->closeUpIdle = nullptr;
    }
}

// Lock definitions are counted by a 16-bit word: a count that runs past the
// object keeps the definitions that lie inside it (each one past the end is
// reported and has no controller); a list that does not start inside keeps
// none. The count is cut in the data, so the set-up reads only those.
// Cutting a definition's own lists writes into the data, so a list lying over
// this header (its own reference and count) keeps none, and the kept
// definitions are checked again after the cuts: one definition lying over
// another cannot leave a list that was checked before it was rewritten.
void CutLockDefinitions(Span bounds, const PlayerObjectData* data) {
    auto* mended = const_cast<PlayerObjectData*>(data);
    const uint16_t count = data->limbs.lockDefinitionCount;
    const qel::Ref32<PlayerLimbLockDefinition> list = data->limbs.lockDefinitions;
    const uint64_t header = qel::ArenaOffsetOf(data);
    const auto overHeader = [&](uint16_t n) {
        return list.Offset() < header + sizeof(PlayerObjectData) &&
               header < list.Offset() + uint64_t{n} * sizeof(PlayerLimbLockDefinition);
    };
    uint16_t inside = count;
    while (inside > 0 && (!bounds.Take(list, inside) || overHeader(inside))) --inside;
    // Each kept definition's own lists (trigger rows, limbs it blends out)
    // inside too, else they are emptied.
    for (uint16_t i = 0; i < inside; ++i) {
        auto& lock = list.Get()[i].lock;
        if (!bounds.Take(lock.triggers, lock.triggerCount)) {
            QEL_DPRINTF(g_dcStateControl, "player data: lock definition %u trigger rows outside the object: none\n", i);
            lock.triggerCount = 0;
        }
        if (!bounds.Take(lock.blendOutLimbs, lock.blendOutLimbCount)) {
            QEL_DPRINTF(g_dcStateControl, "player data: lock definition %u blend-out limbs outside the object: none\n", i);
            lock.blendOutLimbCount = 0;
        }
    }
    for (uint16_t i = 0; i < inside; ++i) {
        const auto& lock = list.Get()[i].lock;
        if (bounds.Take(lock.triggers, lock.triggerCount) && bounds.Take(lock.blendOutLimbs, lock.blendOutLimbCount))
            continue;
        QEL_DPRINTF(g_dcStateControl, "player data: lock definitions overlap one another: no controllers\n");
        inside = 0;
        break;
    }
    mended->limbs.lockDefinitionCount = inside;
    mended->limbs.lockDefinitions = inside == 0 ? qel::Ref32<PlayerLimbLockDefinition>() : list;
    if (inside == count) return;
    QEL_DPRINTF(g_dcStateControl,
                "player data: lock definitions %u to %u lie outside the object: no controllers for them\n", inside,
                count - 1u);
}

// Water depth limits are taken as the data gives them (the depth bands are
// tested from the deepest down); limits that do not increase are reported.
// All zero means the object sets no bands.
void ReportDepthLimits(const PlayerObjectData* data) {
    const int16_t* l = data->waterDepthLimits;
    if ((l[0] | l[1] | l[2] | l[3]) == 0 || (l[0] < l[1] && l[1] < l[2] && l[2] < l[3])) return;
    QEL_DPRINTF(g_dcStateControl,
                "player data: water depth limits %d, %d, %d, %d do not increase: bands are tested from the deepest "
                "down as given\n",
                l[0], l[1], l[2], l[3]);
}

// The body block's records: each list inside the object, the move-input
// tuning index naming one of its records.
bool CheckBody(Span& span, const PlayerBodyData& body, std::string* why) {
    if (!body.health.IsNull() && !span.Take(body.health, 1)) return Fail(why, "health block outside the object");
    if (!body.deathEffect.IsNull()) {
        if (!span.Take(body.deathEffect, 1)) return Fail(why, "death-effect block outside the object");
        const PlayerVariantTable& table = *body.deathEffect.Get();
        if (!span.Take(table.sets, table.setCount)) return Fail(why, "variant sets outside the object");
        for (uint32_t i = 0; i < table.setCount; ++i) {
            const PlayerVariantSet& set = table.sets.Get()[i];
            if (!span.Take(set.pairs, set.pairCount))
                return Fail(why, "variant set " + std::to_string(i) + " pairs outside the object");
        }
    }
    if (!span.Take(body.moveInputTuning, body.moveInputTuningCount))
        return Fail(why, "move-input tuning outside the object");
    if (body.moveInputTuningCount != 0 && body.moveInputTuningIndex >= body.moveInputTuningCount)
        return Fail(why, "move-input tuning index " + std::to_string(body.moveInputTuningIndex) + " past its " +
                             std::to_string(body.moveInputTuningCount) + " records");
    if (!span.Take(body.hitVolumes, body.hitVolumeCount)) return Fail(why, "hit volumes outside the object");
    if (!span.Take(body.stimuli, body.stimulusCount)) return Fail(why, "stimulus definitions outside the object");
    return true;
}

// The move sequences: rows, their steps and each step's action indices inside
// the object. Action indices themselves are read against the action map
// when they are used.
bool CheckMoveRows(Span& span, const PlayerObjectData* data, std::string* why) {
    if (!span.Take(data->moveRows, data->moveRowCount)) return Fail(why, "move rows outside the object");
    for (uint32_t r = 0; r < data->moveRowCount; ++r) {
        const PlayerMoveRow& row = data->moveRows.Get()[r];
        const std::string where = "move row " + std::to_string(r);
        if (!span.Take(row.steps, row.stepCount)) return Fail(why, where + " steps outside the object");
        for (uint32_t i = 0; i < row.stepCount; ++i) {
            const PlayerMoveStep& step = row.steps.Get()[i];
            if (!span.Take(step.actions, step.actionCount, sizeof(int16_t), alignof(int16_t)))
                return Fail(why, where + " step " + std::to_string(i) + " actions outside the object");
        }
    }
    return true;
}

// A rule set (null: none), its rules, every tag list and its type list
// inside the object.
bool CheckJumpRuleSet(Span& span, qel::Ref32<JumpRuleSet> ref, const std::string& where, std::string* why) {
    if (ref.IsNull()) return true;
    if (!span.Take(ref, 1)) return Fail(why, where + " outside the object");
    const JumpRuleSet& set = *ref.Get();
    if (!span.Take(set.rules, set.ruleCount)) return Fail(why, where + " rules outside the object");
    if (!span.Take(set.tags, set.tagCount)) return Fail(why, where + " tags outside the object");
    if (!span.Take(set.types, set.typeCount, 1, 1)) return Fail(why, where + " types outside the object");
    for (uint32_t i = 0; i < set.ruleCount; ++i) {
        const JumpRule& rule = set.rules.Get()[i];
        if (!span.Take(rule.tags, rule.tagCount))
            return Fail(why, where + " rule " + std::to_string(i) + " tags outside the object");
    }
    return true;
}

// A destination list (null: none) inside the object: its bit numbers, its
// type list and each entry with its validators. `record` names the list,
// `parts` prefixes its parts ("" for the pre-filter, whose type list is the
// descriptor's).
bool CheckJumpDestinations(Span& span, qel::Ref32<JumpDestinationList> ref, const std::string& record,
                           const std::string& parts, std::string* why) {
    if (ref.IsNull()) return true;
    if (!span.Take(ref, 1)) return Fail(why, record + " outside the object");
    const JumpDestinationList& list = *ref.Get();
    if (!span.Take(list.bits, list.bitCount)) return Fail(why, parts + " bits outside the object");
    if (!span.Take(list.types, list.count, 1, 1)) return Fail(why, parts + " type list outside the object");
    if (!span.Take(list.entries, list.entryCount)) return Fail(why, parts + " entries outside the object");
    for (uint32_t i = 0; i < list.entryCount; ++i) {
        const qel::Ref32<JumpDestinationEntry> entry = list.entries.Get()[i];
        const std::string at = parts + " entry " + std::to_string(i);
        if (entry.IsNull()) return Fail(why, at + " is null");
        if (!span.Take(entry, 1)) return Fail(why, at + " outside the object");
        if (!CheckJumpRuleSet(span, entry.Get()->validators, at + " validators", why)) return false;
    }
    return true;
}

// The cost terms inside the object, each of a kind the cost knows.
bool CheckJumpTerms(Span& span, const JumpDescriptor& d, const std::string& where, std::string* why) {
    if (!span.Take(d.terms, d.termCount)) return Fail(why, where + " cost terms outside the object");
    for (uint32_t i = 0; i < d.termCount; ++i) {
        const int32_t kind = d.terms.Get()[i].kind;
        if (kind < 0 || kind > kJumpScoreTermLast)
            return Fail(why, where + " cost term " + std::to_string(i) + " has unknown kind " + std::to_string(kind));
    }
    return true;
}

// The jump descriptors: the id table, each descriptor (none: the id finds
// nothing), its attach offsets, its rule sets, its cost terms and its two
// destination lists, inside the object.
bool CheckJumpDescriptors(Span& span, const PlayerJumpData& jump, std::string* why) {
    if (!span.Take(jump.descriptors, jump.descriptorCount)) return Fail(why, "jump descriptor table outside the object");
    for (uint32_t i = 0; i < jump.descriptorCount; ++i) {
        const JumpDescriptorEntry& entry = jump.descriptors.Get()[i];
        const std::string where = "jump descriptor " + std::to_string(entry.id);
        if (entry.descriptor.IsNull()) continue;
        if (!span.Take(entry.descriptor, 1)) return Fail(why, where + " outside the object");
        const JumpDescriptor& d = *entry.descriptor.Get();
        if (!span.Take(d.attachOffsets, d.attachOffsetCount)) return Fail(why, where + " attach offsets outside the object");
        if (!CheckJumpRuleSet(span, d.validators, where + " validators", why)) return false;
        if (!CheckJumpRuleSet(span, d.finalRules, where + " final rules", why)) return false;
        if (!CheckJumpTerms(span, d, where, why)) return false;
        if (!CheckJumpDestinations(span, d.typeFilter, where + " type filter", where, why)) return false;
        if (!CheckJumpDestinations(span, d.destinations, where + " destinations", where + " destination", why))
            return false;
    }
    return true;
}

// The damage block: the reaction and attach-kind tables inside the object,
// each reaction's event list within its bytes.
bool CheckDamage(Span& span, const PlayerDamageData& damage, std::string* why) {
    if (!span.Take(damage.reactions, damage.reactionCount)) return Fail(why, "reaction table outside the object");
    for (uint32_t i = 0; i < damage.reactionCount; ++i)
        if (damage.reactions.Get()[i].eventCount > kPlayerReactionEvents)
            return Fail(why, "reaction " + std::to_string(i) + " names more anim events than it holds");
    if (!span.Take(damage.attachKinds, damage.attachKindCount)) return Fail(why, "attach-kind table outside the object");
    for (uint32_t i = 0; i < damage.attachKindCount; ++i) {
        const PlayerAttachKindEntry& entry = damage.attachKinds.Get()[i];
        if (!entry.thresholds.IsNull() && !span.Take(entry.thresholds, 1))
            return Fail(why, "attach kind " + std::to_string(i) + " fall heights outside the object");
    }
    return true;
}

bool CheckMovement(Span& span, const PlayerMovementData& movement, std::string* why) {
    if (!span.Take(movement.poolUnits, movement.poolUnitCount)) return Fail(why, "pool unit table outside the object");
    return true;
}

// The content rows, their two upgrade lists and their level entries inside
// the object, with every count, column and flag in range.
bool CheckContentRows(Span& span, const PlayerGearTables& gear, std::string* why) {
    if (gear.contentRowCount > static_cast<uint32_t>(kPlayerContentRows))
        return Fail(why, "content row count " + std::to_string(gear.contentRowCount) + " above " +
                             std::to_string(kPlayerContentRows));
    if (!span.Take(gear.contentRows, gear.contentRowCount)) return Fail(why, "content rows outside the object");
    for (uint32_t r = 0; r < gear.contentRowCount; ++r) {
        const PlayerContentRow& row = gear.contentRows.Get()[r];
        const std::string where = "content row " + std::to_string(r);
        if ((row.columns >> kPlayerContentColumns) != 0) return Fail(why, where + " names a column past 14");
        if (!span.Take(row.ammoUpgrade, row.ammoUpgradeCount))
            return Fail(why, where + " ammunition upgrade outside the object");
        if (!span.Take(row.levelUpgrade, row.levelUpgradeCount))
            return Fail(why, where + " level upgrade outside the object");
        if (row.levelEntryCount > kPlayerContentLevelEntries)
            return Fail(why, where + " has " + std::to_string(row.levelEntryCount) + " level entries, above " +
                                 std::to_string(kPlayerContentLevelEntries));
        if (!span.Take(row.levelEntries, row.levelEntryCount)) return Fail(why, where + " level entries outside the object");
        for (uint16_t e = 0; e < row.levelEntryCount; ++e) {
            const PlayerContentLevelEntry& entry = row.levelEntries.Get()[e];
            const std::string at = where + " level entry " + std::to_string(e);
            if (entry.flagCount > static_cast<uint32_t>(kPlayerContentLevelFlags))
                return Fail(why, at + " names " + std::to_string(entry.flagCount) + " flags, above " +
                                     std::to_string(kPlayerContentLevelFlags));
            for (uint32_t f = 0; f < entry.flagCount; ++f)
                if (entry.flags[f].word >= kPlayerContentFlagWords || entry.flags[f].bit > 31)
                    return Fail(why, at + " flag " + std::to_string(f) + " lies outside the progress entry");
        }
    }
    return true;
}

// The ammunition-type table and the two default-gear records with their id
// lists inside the object, and the content rows.
bool CheckGear(Span& span, const PlayerGearTables& gear, std::string* why) {
    if (!span.Take(gear.ammoTypes, gear.ammoTypeCount)) return Fail(why, "ammunition-type table outside the object");
    if (!gear.baseLevels.IsNull() && !span.Take(gear.baseLevels, 14))
        return Fail(why, "ammunition base levels outside the object");
    for (const qel::Ref32<PlayerDefaultGear>* record : {&gear.coopGear, &gear.singleGear}) {
        if (record->IsNull()) continue;
        if (!span.Take(*record, 1)) return Fail(why, "default-gear record outside the object");
        for (int32_t list = 0; list < 3; ++list)
            if (!span.Take(record->Get()->ids[list], record->Get()->counts[list], 2, 2))
                return Fail(why, "default-gear list " + std::to_string(list + 1) + " outside the object");
    }
    return CheckContentRows(span, gear, why);
}

// The edge probe's rules inside the object, a rule count of 0 or more and a
// probe count the fan can hold.
bool CheckEdgeProbe(Span& span, const PlayerEdgeProbeData& edge, std::string* why) {
    if (edge.ruleCount < 0) return Fail(why, "edge rule count " + std::to_string(edge.ruleCount) + " is negative");
    if (edge.probeCount > kEdgeProbeMaxProbes)
        return Fail(why, "edge probe count " + std::to_string(edge.probeCount) + " above " +
                             std::to_string(kEdgeProbeMaxProbes));
    if (!span.Take(edge.rules, static_cast<uint64_t>(edge.ruleCount))) return Fail(why, "edge rules outside the object");
    return true;
}

// A tuning block inside the object with the landing rules it names.
bool CheckMarkupTuningBlock(Span& span, qel::Ref32<PlayerMarkupTuning> block, const char* what, std::string* why) {
    if (block.IsNull()) return true;
    if (!span.Bounds().Take(block, 1)) return Fail(why, std::string(what) + " outside the object");
    const PlayerMarkupTuning& tuning = *block.Get();
    if (tuning.landingRuleCount > static_cast<uint32_t>(INT32_MAX) ||
        !span.Bounds().Take(tuning.landingRules, tuning.landingRuleCount))
        return Fail(why, std::string(what) + " landing rules outside the object");
    return true;
}

// The markup tuning table and every entry it names (a null entry is a kind
// without tuning).
bool CheckMarkupTunings(Span& span, const PlayerObjectData* data, std::string* why) {
    if (!span.Take(data->markupTunings, data->markupTuningCount)) return Fail(why, "markup tuning table outside the object");
    for (uint32_t i = 0; i < data->markupTuningCount; ++i)
        if (!CheckMarkupTuningBlock(span, data->markupTunings.Get()[i].entry, "markup tuning entry", why)) return false;
    for (const qel::Ref32<PlayerMarkupTuning>& block : data->markupKindTunings)
        if (!CheckMarkupTuningBlock(span, block, "markup kind tuning block", why)) return false;
    for (const qel::Ref32<PlayerMarkupTuning>& block : data->markupKindTuningsMoved)
        if (!CheckMarkupTuningBlock(span, block, "markup kind tuning block", why)) return false;
    // The type blocks of types 21 to 23 lie one after the other.
    if (!data->markupTypeTunings.IsNull()) {
        if (!span.Bounds().Take(data->markupTypeTunings, 3)) return Fail(why, "markup type tuning blocks outside the object");
        for (int32_t i = 0; i < 3; ++i) {
            const PlayerMarkupTuning& tuning = data->markupTypeTunings.Get()[i];
            if (tuning.landingRuleCount > static_cast<uint32_t>(INT32_MAX) ||
                !span.Bounds().Take(tuning.landingRules, tuning.landingRuleCount))
                return Fail(why, "markup type tuning block landing rules outside the object");
        }
    }
    if (!CheckMarkupTuningBlock(span, data->markupType24Tuning, "markup type tuning block", why)) return false;
    if (!data->clearanceTuning.IsNull() && !span.Bounds().Take(data->clearanceTuning, 1))
        return Fail(why, "markup clearance tuning outside the object");
    return true;
}

// One list's group or keep tests with their rules and rankings inside the
// object.
bool CheckPointTests(Span& span, qel::Ref32<PointGroupTest> tests, uint32_t count, const std::string& where,
                     std::string* why) {
    if (!span.Take(tests, count)) return Fail(why, where + " outside the object");
    for (uint32_t i = 0; i < count; ++i) {
        const PointGroupTest& test = tests.Get()[i];
        if (!span.Take(test.rules, test.ruleCount))
            return Fail(why, where + " " + std::to_string(i) + " rules outside the object");
        if (!test.ranking.IsNull() && !span.Take(test.ranking, 1))
            return Fail(why, where + " " + std::to_string(i) + " ranking outside the object");
    }
    return true;
}

// Each point list's definition (null: a list never updated) inside the
// object, with its group and keep tests.
bool CheckPointLists(Span& span, const PlayerObjectData* data, std::string* why) {
    for (int32_t list = 0; list < kPlayerPointListCount; ++list) {
        const qel::Ref32<PointListDefinition> def = data->pointLists[list];
        if (def.IsNull()) continue;
        const std::string where = "point list " + std::to_string(list);
        if (!span.Take(def, 1)) return Fail(why, where + " definition outside the object");
        if (!CheckPointTests(span, def->groups, def->groupCount, where + " group tests", why)) return false;
        if (!CheckPointTests(span, def->keeps, def->keepCount, where + " keep tests", why)) return false;
    }
    return true;
}

// The turning animations: a list of references that ends with a null inside
// the object, each naming an entry inside it.
bool CheckTurnAnimTable(Span& span, const PlayerObjectData* data, std::string* why) {
    if (data->turnAnimTable.IsNull()) return true;
    const Span bounds = span.Bounds();
    for (uint64_t n = 1;; ++n) {
        Span probe = bounds;
        if (!probe.Take(data->turnAnimTable, n)) return Fail(why, "turn animation list without its end inside the object");
        const qel::Ref32<PlayerTurnAnimEntry> entry = data->turnAnimTable.Get()[n - 1];
        if (entry.IsNull()) return span.Take(data->turnAnimTable, n) || Fail(why, "turn animation list outside the object");
        if (!span.Take(entry, 1)) return Fail(why, "turn animation entry outside the object");
    }
}

// Each set and the type-id list of each inside the object.
bool CheckHitReactionSet(Span& span, qel::Ref32<const PlayerHitReactionSet> ref, uint32_t count, std::string* why) {
    if (count == 0 || ref.IsNull()) return true;
    if (!span.Take(ref, count)) return Fail(why, "hit-reaction sets outside the object");
    for (uint32_t i = 0; i < count; ++i) {
        const PlayerHitReactionSet& set = ref.Get()[i];
        if (set.typeCount > 0 && !span.Take(set.typeIds, set.typeCount))
            return Fail(why, "hit-reaction damage types outside the object");
    }
    return true;
}

bool CheckHitReactionSets(Span& span, const PlayerObjectData* data, std::string* why) {
    return CheckHitReactionSet(span, data->hitReactionSets, data->hitReactionSetCount, why) &&
           CheckHitReactionSet(span, data->genericHitReaction, 1, why) &&
           CheckHitReactionSet(span, data->directedHitReaction, 1, why);
}

bool CheckData(Span& span, const PlayerObjectData* data, std::string* why) {
    if (!span.Take(qel::Ref32<PlayerObjectData>::FromOffset(qel::ArenaOffsetOf(data)), 1))
        return Fail(why, "player data outside the object");
    CutLockDefinitions(span.Bounds(), data);
    if (!span.Take(data->limbs.lockDefinitions, data->limbs.lockDefinitionCount))
        return Fail(why, "lock definitions outside the object");
    if (data->agentCount > static_cast<uint32_t>(kPlayerMaxAgents))
        return Fail(why, "more than two agent descriptors");
    if (!span.Take(data->agents, data->agentCount)) return Fail(why, "agent descriptors outside the object");
    if (!span.Take(data->tuning, data->tuningCount)) return Fail(why, "tuning table outside the object");
    DropBadIdleTables(span.Bounds(), data);
    ReportDepthLimits(data);
    if (PLAYER_MendPelvisTuning(const_cast<PlayerObjectData*>(data)))
        QEL_DPRINTF(g_dcStateControl, "player data: pelvis or spine tuning not finite: defaults taken\n");
    for (uint32_t i = 0; i < data->agentCount; ++i)
        if (!CheckAgent(span, data->agents.Get()[i], static_cast<int32_t>(i), *data, why)) return false;
    if (!CheckBody(span, data->body, why)) return false;
    if (!CheckMoveRows(span, data, why)) return false;
    if (!data->proxyPreset.IsNull() && !span.Take(data->proxyPreset, 1)) return Fail(why, "proxy preset outside the object");
    if (!data->swingTuning.IsNull() && !span.Take(data->swingTuning, 1)) return Fail(why, "swing tuning outside the object");
    if (!data->scoreAwards.IsNull() &&
        (!span.Take(data->scoreAwards, 1) || !span.Take(data->scoreAwards.Get()->rows, data->scoreAwards.Get()->count)))
        return Fail(why, "score awards outside the object");
    if (!CheckDamage(span, data->damage, why)) return false;
    if (!CheckJumpDescriptors(span, data->jump, why)) return false;
    if (!CheckMovement(span, data->movement, why)) return false;
    if (!CheckGear(span, data->gear, why)) return false;
    if (!CheckEdgeProbe(span, data->edgeProbe, why)) return false;
    if (!data->knockDownPreset.IsNull() && !span.Take(data->knockDownPreset, 1))
        return Fail(why, "knock-down proxy preset outside the object");
    if (!data->slowMotion.IsNull() && !span.Take(data->slowMotion, 1))
        return Fail(why, "slow-motion tuning outside the object");
    if (data->boostEntryCount > 0 && !span.Take(data->boostEntries, data->boostEntryCount))
        return Fail(why, "boost entries outside the object");
    if (data->aimTuning.exclusionCount > 0 && !span.Take(data->aimTuning.exclusions, data->aimTuning.exclusionCount))
        return Fail(why, "aim exclusion groups outside the object");
    if (!CheckMarkupTunings(span, data, why)) return false;
    if (!CheckPointLists(span, data, why)) return false;
    if (!data->lookTuning.IsNull() && !span.Take(data->lookTuning, 1)) return Fail(why, "look tuning outside the object");
    if (!data->combatSlotTuning.IsNull()) {
        // Checked before it is followed: a reference out of the arena must be
        // refused here, not end the game when resolved.
        if (!span.Take(data->combatSlotTuning, 1)) return Fail(why, "combat slot tuning outside the object");
        const PlayerCombatSlotTuning* slots = data->combatSlotTuning.Get();
        if (slots->ringCount > 0 && !span.Take(slots->rings, slots->ringCount))
            return Fail(why, "combat slot rings outside the object");
    }
    if (!CheckTurnAnimTable(span, data, why)) return false;
    if (!CheckHitReactionSets(span, data, why)) return false;
    if (!data->equipmentPartKeys.IsNull() && !span.Take(data->equipmentPartKeys, 1))
        return Fail(why, "equipment part keys outside the object");
    if (!data->slotActivityTuning.IsNull() && !span.Take(data->slotActivityTuning, 1))
        return Fail(why, "slot activity tuning outside the object");
    if (!CheckJumpRuleSet(span, data->markupValidator, "markup validator", why)) return false;
    if (!CheckCameraLists(span, data, why)) return false;
    if (!span.MarkersApart()) return Fail(why, "a state record shares bytes with another record");
    if (!span.ClearOfForbidden()) return Fail(why, "player data shares bytes with the definition's own records");
    return true;
}

}  // namespace

bool PLAYER_CheckObjectData(const PlayerObjectData* data, const void* begin, uint32_t size, std::string* why) {
    if (data == nullptr) return Fail(why, "no player data");
    Span span(begin, size);
    return CheckData(span, data, why);
}

bool PLAYER_CheckDefinition(const ObjectDefinition* def, uint32_t size, std::string* why) {
    const ObjectDefinitionBlock* block = def->block.Get();
    if (block == nullptr || (block->flags & kObjectClassPlayer) == 0 || def->familyData.IsNull()) return true;
    const ObjectFamilyHeader* header = def->familyData.Get();
    if (header->tag != kObjectFamilyTag || header->familyId != kPlayerObjectFamilyId) return true;
    // The loader writes into the definition and its block once they pass.
    Span span(def, size);
    span.Forbid(def, sizeof(ObjectDefinition));
    span.Forbid(block, sizeof(ObjectDefinitionBlock));
    std::string reason;
    if (CheckData(span, reinterpret_cast<const PlayerObjectData*>(header), &reason)) return true;
    return Fail(why, "player data: " + reason);
}

void PLAYER_InstallObjectDataCheck() { ObjectDefinition_SetClassDataCheck(&PLAYER_CheckDefinition); }

const PlayerObjectData* PLAYER_GetObjectData(const Instance* instance) {
    if (instance == nullptr || instance->object == nullptr || instance->object->objectData == nullptr) return nullptr;
    const auto* def = static_cast<const ObjectDefinition*>(instance->object->objectData);
    const ObjectDefinitionBlock* block = def->block.Get();
    if (block == nullptr || (block->flags & kObjectClassPlayer) == 0 || def->familyData.IsNull()) return nullptr;
    const ObjectFamilyHeader* header = def->familyData.Get();
    if (header->tag != kObjectFamilyTag || header->familyId != kPlayerObjectFamilyId) return nullptr;
    return reinterpret_cast<const PlayerObjectData*>(header);
}
