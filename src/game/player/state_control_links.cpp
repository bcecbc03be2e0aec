// The link arrays: registration, the manager with its default tables, the
// default functions, the typed property readers and the condition helpers.
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>

#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"

// Goes back to 0 both when the manager is built and when it is destroyed, so a count never carries
// over from one manager to the next.
uint16_t g_scPropertyGeneration = 0;

namespace {

// Null means no manager exists: Get builds one on demand and ReleaseUse destroys it.
std::unique_ptr<StateControlManager> s_manager;

// Keeps the low 16 bits and sign-extends them: 0x10005 gives 5, while 0xFFFF gives -1, which
// Indexable rejects before it can reach the array.
int32_t Index(int32_t id) { return static_cast<int16_t>(id & 0xFFFF); }
bool Indexable(int32_t id) { return Index(id) >= 0 && Index(id) < kLinkCount; }

// Ids the default tables leave out.
constexpr int32_t kNoDefaultCondition[] = {95, 136, 137, 139, 146, 151, 152, 179, 267, 268, 270, 272, 275, 276, 307};
constexpr int32_t kNoDefaultProperty[] = {95, 188, 222, 258, 344};
constexpr int32_t kNoDefaultActivity[] = {29, 30, 32, 56, 73, 96, 166, 223, 227};
constexpr int32_t kLastDefaultActivity = 229;

template <size_t N>
bool Listed(const int32_t (&ids)[N], int32_t id) {
    for (int32_t x : ids)
        if (x == id) return true;
    return false;
}

SCRuntimeHooks s_hooks;

// The default tables, built once: rows in id order, then the id-0 row that
// ends (and is registered with) each table.
struct DefaultTables {
    std::vector<SCConditionRow> conditions;
    std::vector<SCPropertyRow> properties;
    std::vector<SCActivityRow> activities;
    DefaultTables() {
        // Starts at 1 because a row of id 0 ends a table; those rows are appended after the loop.
        for (int32_t id = 1; id < kLinkCount; ++id) {
            if (!Listed(kNoDefaultCondition, id)) conditions.push_back({id, 0, &SCCondFunction_Default});
            if (!Listed(kNoDefaultProperty, id))
                properties.push_back({id, &SCPropFunction_Default});
            if (id <= kLastDefaultActivity && !Listed(kNoDefaultActivity, id)) {
                SCActivityFunction d = &SCActFunction_Default;
                activities.push_back({id, d, d, d, d, d, d});
            }
        }
        conditions.push_back({0, 0, &SCCondFunction_Default});
        properties.push_back({0, &SCPropFunction_Default});
        SCActivityFunction d = &SCActFunction_Default;
        activities.push_back({0, d, d, d, d, d, d});
    }
};

const DefaultTables& Defaults() {
    // Built on the first call and constant from then on, so the row pointers handed to
    // registration stay valid.
    static const DefaultTables tables;
    return tables;
}

void Say(const char* text) { QEL_DPRINTF(g_dcStateControl, "%s", text); }

}  // namespace

// ---- registration ------------------------------------------------------------

void ClearLinkArray(LinkEntry* entries) {
    // Each entry returns to its member defaults except for its scratch, which is carried across
    // the reset, so a cached condition answer outlives the clearing.
    for (int32_t i = 0; i < kLinkCount; ++i) {
        LinkEntry& e = entries[i];
        const ConditionScratch scratch = e.scratch;
        e = LinkEntry{};
        e.scratch = scratch;
    }
}

namespace {

// Walks a table up to and including its row of id 0, handing each row with an
// indexable id to `store` with its link entry, which then carries the row's id.
template <typename Row, typename Store>
int16_t RegisterRows(LinkEntry* entries, const Row* rows, Store store) {
    // A null table registers nothing. The end test comes after the store, so the id-0 row fills
    // entry 0 before the walk stops. It tests the whole id, not the masked one: 0x10000 also lands
    // in entry 0 but does not end the walk. A table must therefore hold a true id-0 row, or the
    // walk runs past its end.
    for (const Row* row = rows; row != nullptr; ++row) {
        if (Indexable(row->id)) {
            LinkEntry& e = entries[Index(row->id)];
            store(e, *row);
            e.id = Index(row->id);
        }
        if (row->id == 0) break;
    }
    return 0;
}

}  // namespace

int16_t RegisterConditionRows(LinkEntry* entries, const SCConditionRow* rows) {
    // Only the condition pointer and the id change, so the three kinds of table can fill the same
    // entry in turn. A later row for the same id replaces the earlier function.
    return RegisterRows(entries, rows, [](LinkEntry& e, const SCConditionRow& row) { e.condition = row.function; });
}

int16_t RegisterPropertyRows(LinkEntry* entries, const SCPropertyRow* rows) {
    return RegisterRows(entries, rows, [](LinkEntry& e, const SCPropertyRow& row) { e.property = row.function; });
}

int16_t RegisterActivityRows(LinkEntry* entries, const SCActivityRow* rows) {
    return RegisterRows(entries, rows, [](LinkEntry& e, const SCActivityRow& row) {
        // All six slots are overwritten together; a row cannot leave one of them as an earlier
        // table set it.
        e.activities[kSCAfterEnter] = row.afterEnter;
        e.activities[kSCAfterEnterShared] = row.afterEnterShared;
        e.activities[kSCExit] = row.exit;
        e.activities[kSCPerFrame] = row.perFrame;
        e.activities[kSCEnter] = row.enter;
        e.activities[kSCEnterShared] = row.enterShared;
    });
}

// ---- the manager ---------------------------------------------------------------

StateControlManager* StateControlManager::Get() {
    if (s_manager) return s_manager.get();
    Say("--- NEW STATE CONTROL MANAGER ---\n");
    s_manager = std::make_unique<StateControlManager>();
    ClearLinkArray(s_manager->links);
    // Building does not count as a use. The count starts at 0, and Get never raises it.
    s_manager->userCount = 0;
    s_manager->agentCounter = 0;
    const DefaultTables& d = Defaults();
    // The defaults go in before the shared tables, so a shared row can replace the default of the
    // same id. In the other order the defaults would win.
    s_manager->RegisterConditions(d.conditions.data());
    s_manager->RegisterConditions(s_hooks.sharedConditions);
    s_manager->RegisterProperties(d.properties.data());
    s_manager->RegisterProperties(s_hooks.sharedProperties);
    s_manager->RegisterActivities(d.activities.data());
    g_scPropertyGeneration = 0;
    return s_manager.get();
}

bool StateControlManager::Exists() { return s_manager != nullptr; }

// Get reads the shared tables only while building, so hooks set after that do not alter the links
// of a manager that already exists.
void SC_SetRuntimeHooks(const SCRuntimeHooks& hooks) { s_hooks = hooks; }

const SCRuntimeHooks& SC_GetRuntimeHooks() { return s_hooks; }

void StateControlManager::ReleaseUse() {
    if (!s_manager) return;
    // With two users the first release leaves 1 and returns; the second reaches 0 and destroys the
    // manager. That may be the very object the call was made on, so no member can be touched after
    // the reset.
    if (--s_manager->userCount > 0) return;
    s_manager.reset();
    g_scPropertyGeneration = 0;
}

// ---- default functions -------------------------------------------------------------

bool SCCondFunction_Default(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "SCCondFunction_Default: %d called on Agent: %d (AnimProcID) in state: %s.  You must add a "
                  "condition function to the link array for your Agent!\n",
                  item != nullptr ? item->id : 0, agent->descriptor != nullptr ? agent->descriptor->animProcId : 0,
                  Agent::StateName(agent->current));
    Say(text);
    // Stores 0 as the value unless this agent already has an answer for its current stamp. The
    // result is true either way, and the item's negation is not consulted.
    if (!SCCond_Cached(agent, scratch)) SCCond_Store(agent, scratch, 0);
    return true;
}

// Only logs; the agent's state is left as it was.
void SCActFunction_Default(Agent* agent) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "SCActFunction_Default: called on Agent: %d (AnimProcID) in state: %s.  You must add activity "
                  "functions to the link array for your Agent!\n",
                  agent->descriptor != nullptr ? agent->descriptor->animProcId : 0, Agent::StateName(agent->current));
    Say(text);
}

void SCPropFunction_Default(Agent* agent, const SCProperty* item) { agent->StorePropertyValue(item); }

// ---- property readers -----------------------------------------------------------------

const TuningData* SCPROPERTY_GetTuning(const SCProperty* item) {
    // A value of 0 stands for no tuning data, so callers must handle null. Any other value is
    // taken as an offset, which is meaningful only for properties of type 42.
    if (item == nullptr || item->value == 0) return nullptr;
    return qel::Ref32<TuningData>::FromOffset(item->value).Get();
}

namespace {
int32_t IntOf(uint32_t v) { return static_cast<int32_t>(v); }
float FloatOf(uint32_t v) {
    float f;
    // Copies the bits instead of converting the number: 0x3F800000 becomes 1.0f.
    std::memcpy(&f, &v, sizeof f);
    return f;
}
// Float to int as the game truncates; NaN and values past the range give 0
// rather than undefined behaviour.
int32_t Truncate(float f) {
    // Written as a negated range test because NaN fails every comparison and so lands here too.
    // Both bounds are exclusive, so exactly -2147483648.0f also gives 0. Inside the range the
    // fraction is dropped: -2.7 gives -2.
    if (!(f > -2147483648.0f && f < 2147483648.0f)) return 0;
    return static_cast<int32_t>(f);
}
}  // namespace

bool SCPROPERTY_GetBool(const SCProperty* item) {
    if (item == nullptr) return false;
    switch (item->type) {
        // Only the low byte counts for this type: 0x100 reads as false here, but as true under
        // type 17.
        case 2: return (item->value & 0xFF) != 0;
        case 17: return item->value != 0;
        case 42: {
            const TuningData* t = SCPROPERTY_GetTuning(item);
            if (t == nullptr) return false;
            // The warning does not stop the read; the value is still converted according to its
            // kind below.
            if (t->kind != 5) Say("WARNING: SCPROPERTY_GetBool finds non-boolean TuningData\n");
            // Compared as a float, so negative zero is false although its bits are not all zero.
            if (t->kind == 3) return !(FloatOf(t->value) == 0.0f);   // NaN counts as true
            if (t->kind == 5) return (t->value & 0xFF) != 0;
            return t->value != 0;
        }
        default: return false;
    }
}

float SCPROPERTY_GetFloat(const SCProperty* item) {
    if (item == nullptr) return 0.0f;
    switch (item->type) {
        case 12:
        case 13: return FloatOf(item->value);
        case 17:
            Say("WARNING: SCPROPERTY_GetFloat finds int data\n");
            // Converts the number, not the bits: 0xFFFFFFFF becomes -1.0f. Magnitudes above 2^24
            // may be rounded.
            return static_cast<float>(IntOf(item->value));
        case 18:
            Say("WARNING: SCPROPERTY_GetFloat finds int(dist) data\n");
            return static_cast<float>(IntOf(item->value));
        case 42: {
            const TuningData* t = SCPROPERTY_GetTuning(item);
            if (t == nullptr) return 0.0f;
            if (t->kind != 3 && t->kind != 4) Say("WARNING: SCPROPERTY_GetFloat finds non-float TuningData\n");
            switch (t->kind) {
                case 1:
                case 2: return static_cast<float>(IntOf(t->value));
                case 3:
                case 4: return FloatOf(t->value);
                case 5: return (t->value & 0xFF) != 0 ? 1.0f : 0.0f;
                default: return 0.0f;
            }
        }
        default: return 0.0f;
    }
}

int32_t SCPROPERTY_GetInt(const SCProperty* item) {
    if (item == nullptr) return 0;
    switch (item->type) {
        // Any non-zero low byte is normalised to exactly 1.
        case 2: return (item->value & 0xFF) != 0 ? 1 : 0;
        case 7: case 9: case 10: case 11: case 17: case 18: case 24: case 27: case 30: case 36:
            return IntOf(item->value);
        case 12:
        case 13:
            Say("WARNING: SCPROPERTY_GetInt finds float data\n");
            // Float data loses its fraction: 2.9 gives 2.
            return Truncate(FloatOf(item->value));
        case 42: {
            const TuningData* t = SCPROPERTY_GetTuning(item);
            if (t == nullptr) return 0;
            if (t->kind == 3) Say("WARNING: SCPROPERTY_GetInt finds float TuningData\n");
            if (t->kind == 3 || t->kind == 4) return Truncate(FloatOf(t->value));
            if (t->kind == 5) return (t->value & 0xFF) != 0 ? 1 : 0;
            // Remaining kinds pass through as raw bits, whereas SCPROPERTY_GetFloat gives 0 for a
            // kind it does not know.
            return IntOf(t->value);
        }
        default: return 0;
    }
}

bool LinkEntry::ReadFloat(float* out) const {
    // On false the output is left untouched, so a caller can preset its own fallback.
    if (propertyValue == nullptr) return false;
    *out = SCPROPERTY_GetFloat(propertyValue);
    return true;
}

bool LinkEntry::ReadBool(uint8_t* out) const {
    if (propertyValue == nullptr) return false;
    *out = SCPROPERTY_GetBool(propertyValue) ? 1 : 0;
    return true;
}

// ---- condition helpers -------------------------------------------------------------------

bool SCCond_Cached(Agent* agent, const ConditionScratch* scratch) {
    // Both must match: an answer left by another agent, or by this one under an earlier stamp, is
    // stale. The value is not looked at, so a stored 0 is still a hit.
    return scratch->agent == agent && scratch->stamp == agent->stamp;
}

void SCCond_Store(Agent* agent, ConditionScratch* scratch, int32_t value) {
    // A scratch holds one answer, so storing for a second agent evicts the first agent's.
    scratch->agent = agent;
    scratch->stamp = agent->stamp;
    scratch->value = value;
}

int32_t SCCond_TuningIntOperand(Agent* agent, int32_t index) {
    const TuningData* t = agent->Tuning(index);
    if (t == nullptr) return 0;
    // Same conversions as SCPROPERTY_GetInt applies to tuning data, but without the warning.
    if (t->kind == 3 || t->kind == 4) return Truncate(FloatOf(t->value));
    if (t->kind == 5) return (t->value & 0xFF) != 0 ? 1 : 0;
    return IntOf(t->value);
}

float SCCond_TuningFloatOperand(Agent* agent, int32_t index) {
    const TuningData* t = agent->Tuning(index);
    if (t == nullptr) return 0.0f;
    switch (t->kind) {
        case 1:
        case 2: return static_cast<float>(IntOf(t->value));
        case 3:
        case 4: return FloatOf(t->value);
        case 5: return (t->value & 0xFF) != 0 ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

int32_t SCCond_GetOperandInt(const SCCondition* item, Agent* agent) {
    // The marker decides what comparison means. With comparison 3, an ordinary item compares
    // against the number 3, while a marked one compares against the agent's tuning entry 3.
    if (item->marker != kSCConditionTuningMarker) return item->comparison;
    return SCCond_TuningIntOperand(agent, item->comparison);
}

float SCCond_GetOperandFloat(const SCCondition* item, Agent* agent) {
    if (item->marker != kSCConditionTuningMarker) return static_cast<float>(item->comparison);
    return SCCond_TuningFloatOperand(agent, item->comparison);
}

bool SCCondTest_CompareInt(Agent* agent, ConditionScratch*, const SCCondition* item, int32_t value, int32_t mode) {
    const int32_t c = SCCond_GetOperandInt(item, agent);
    // Any mode other than 1 or 2 means equality.
    const bool r = mode == 1 ? value >= c : mode == 2 ? value <= c : value == c;
    // The inequality flips the result for negated items: 5 against 3 in mode 1 is true, and false
    // once negated.
    return r != SCCond_IsNegated(item);
}

bool SCCond_CompareInt(Agent* agent, const SCCondition* item, int32_t value, int32_t mode) {
    // The scratch can be null because the test never reads it.
    return SCCondTest_CompareInt(agent, nullptr, item, value, mode);
}

bool SCCond_CompareFloat(Agent* agent, const SCCondition* item, float value, int32_t mode) {
    const float c = SCCond_GetOperandFloat(item, agent);
    bool r = false;
    // The tolerance only matters near zero. From 0.25 upwards neighbouring floats lie more than
    // 1e-8 apart, so there the test amounts to exact equality.
    if (mode == 0) r = std::fabs(value - c) < 1e-8f;
    if (mode == 1) r = value >= c;
    if (mode == 2) r = value <= c;
    // An unknown mode leaves r false, unlike the integer version, so a negated item then passes. A
    // NaN operand behaves the same way in all three modes.
    return r != SCCond_IsNegated(item);
}

bool SCTransition_HasTag(const SCTransition* t, int16_t tag) {
    // An empty list returns before the tag reference is resolved.
    if (t == nullptr || t->tagCount == 0) return false;
    const int16_t* tags = t->tags.Get();
    for (uint16_t i = 0; i < t->tagCount; ++i)
        if (tags[i] == tag) return true;
    return false;
}
