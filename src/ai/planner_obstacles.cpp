/*
 * Keeps a list of registrations for planner obstacles, makes and destroys their kit obstacles, and
 * ties script values to entries of a unit's level data. An obstacle must be registered before it
 * can be switched, because each switch finds its registration by the entry's address. Script
 * values resolve their index once, when they start, and later switches use the stored entry.
 * Volumes have no registration: their switch goes to the kit through the unit's second navigation
 * image. The feature flag gates registering and switching obstacles, but not unregistering them or
 * switching volumes.
 */
#include "ai/planner_obstacles.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "ai/nav_adapter.h"
#include "ai/nav_obstacles.h"
#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "script/core_base.h"
#include "script/native_classes.h"
#include "script/script_object.h"
#include "script/script_type.h"
#include "script/script_values.h"

namespace {

uint8_t s_featureFlag = 1;

// The entry's address is the key, and a null kitObstacle means switched off. The offset is the one
// given at registration and serves each time the kit obstacle is made again.
struct Registration {
    const LevelPlannerObstacle* entry = nullptr;
    NavBoxObstacle* kitObstacle = nullptr;
    float offset[3] = {0.0f, 0.0f, 0.0f};
    const StreamUnit* unit = nullptr;
};

std::vector<Registration>& Registrations() {
    static std::vector<Registration> s_list;
    return s_list;
}

// The result points into the vector, so it must be used before the next registration or removal
// moves the elements.
Registration* Find(const LevelPlannerObstacle* entry) {
    for (Registration& r : Registrations())
        if (r.entry == entry) return &r;
    return nullptr;
}

void MakeKitObstacle(Registration& r) {
    const LevelPlannerObstacle& e = *r.entry;
    qel::Matrix4 m;
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t col = 0; col < 4; ++col) m.m[row][col] = e.transform[row][col];
    NavObstacleBox box;
    // Row 3 of the transform is the position: (100, 0, 20) with a unit offset of (1000, 0, 0) puts
    // the centre at (1100, 0, 20).
    box.centre = qel::Vector3(e.transform[3][0] + r.offset[0], e.transform[3][1] + r.offset[1],
                              e.transform[3][2] + r.offset[2], 0.0f);
    box.halfExtents = qel::Vector3(e.halfExtents[0], e.halfExtents[1], e.halfExtents[2], 0.0f);
    qel::QuatFromMatrix4(box.orientation, m);
    r.kitObstacle = NAV_CreateBoxObstacle(box, NavObstacleParams{});
}

void DestroyKitObstacle(Registration& r) {
    if (r.kitObstacle == nullptr) return;
    NAV_DestroyBoxObstacle(r.kitObstacle);
    // Null marks the registration as off, so a second off does nothing and a later on makes a new
    // obstacle.
    r.kitObstacle = nullptr;
}

// The loaded unit whose level data this is, or null.
const StreamUnit* UnitOfLevel(const LevelRecord* level) {
    if (level == nullptr) return nullptr;
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        const StreamUnit* unit = STREAM_GetUnitSlot(slot);
        // A slot that is not in use is passed over, whatever its level pointer holds.
        if (unit != nullptr && unit->InUse() && unit->level == level) return unit;
    }
    return nullptr;
}

// The unit of the script object that holds a value: a unit's own object, or
// the unit whose object it is.
const StreamUnit* UnitOfOwner(const qel::ScriptObject* owner) {
    if (owner == nullptr) return nullptr;
    // The owner can be another kind of script object, so the cast is checked; a unit object
    // without its unit set falls through to the slot search.
    if (const auto* unitObject = dynamic_cast<const qel::NsUnit*>(owner); unitObject != nullptr && unitObject->m_unit)
        return static_cast<const StreamUnit*>(unitObject->m_unit);
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        const StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit != nullptr && unit->InUse() && unit->scriptObject == owner) return unit;
    }
    return nullptr;
}

// The first word of a script value's initial data: the index it names.
int32_t IndexOf(const void* source) {
    // Without four readable bytes the index is 0, which names the unit's first entry.
    if (source == nullptr || !qel::ScriptType::LiveImageHolds(source, 4)) return 0;
    int32_t index = 0;
    std::memcpy(&index, source, sizeof index);
    return index;
}

// --- plannerobstacle -------------------------------------------------------------

NtPlannerObstacle* ObstacleOf(qel::ScriptObject* self) { return reinterpret_cast<NtPlannerObstacle*>(self); }

// The template argument fixes on or off, so one body yields both natives. `self` is really the
// address of the value, hence the plain reinterpretation in ObstacleOf.
template <bool kOn>
void ObstacleSwitch(qel::ScriptObject* self, int32_t, const uint32_t*, qel::Ref32<void>) {
    if (const NtPlannerObstacle* value = ObstacleOf(self)) NtPlannerObstacle_Switch(*value, kOn);
}

// The script value's life runs in two steps: construction stores the index alone, and StartMember,
// where the owner is known, resolves level and entry. A switch before the start finds no entry and
// does nothing.
class NtPlannerObstacle_ScriptType : public qel::NativeValueType<NtPlannerObstacle> {
public:
    explicit NtPlannerObstacle_ScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, ObstacleSwitch<true>}, {1, ObstacleSwitch<false>}}) {}
    void ConstructValue(void* address, const void* source) override {
        // Built in place, in storage the caller supplies.
        auto* value = new (address) NtPlannerObstacle{};
        value->index = IndexOf(source);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
    void StartMember(void* address, qel::ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        NtPlannerObstacle_Start(*static_cast<NtPlannerObstacle*>(address), UnitOfOwner(owner));
    }
};

// --- plannervolume ---------------------------------------------------------------

NtPlannerVolume* VolumeOf(qel::ScriptObject* self) { return reinterpret_cast<NtPlannerVolume*>(self); }

template <bool kOn>
void VolumeSwitch(qel::ScriptObject* self, int32_t, const uint32_t*, qel::Ref32<void>) {
    if (const NtPlannerVolume* value = VolumeOf(self)) NtPlannerVolume_Switch(*value, kOn);
}

// Follows the same two steps as the obstacle value; the difference lies in the switch, which has
// to find the unit again.
class NtPlannerVolume_ScriptType : public qel::NativeValueType<NtPlannerVolume> {
public:
    explicit NtPlannerVolume_ScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, VolumeSwitch<true>}, {1, VolumeSwitch<false>}}) {}
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtPlannerVolume{};
        value->index = IndexOf(source);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
    void StartMember(void* address, qel::ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        NtPlannerVolume_Start(*static_cast<NtPlannerVolume*>(address), UnitOfOwner(owner));
    }
};

}  // namespace

// Hands out the flag itself for writing. Clearing it destroys nothing: kit obstacles already made
// stay until their unit is unregistered.
uint8_t& PLANNER_FeatureFlag() { return s_featureFlag; }

void PLANNER_RegisterUnitObstacles(StreamUnit* unit, const float offset[3]) {
    if (unit == nullptr || unit->level == nullptr || s_featureFlag == 0) return;
    const LevelList<LevelPlannerObstacle>& list = unit->level->plannerObstacles;
    const LevelPlannerObstacle* entries = list.first.Get();
    for (uint32_t i = 0; entries != nullptr && i < list.count; ++i) {
        // An entry already listed keeps its first offset and its current state, so registering a
        // unit twice adds nothing.
        if (Find(&entries[i]) != nullptr) continue;
        Registration r;
        r.entry = &entries[i];
        r.unit = unit;
        for (int32_t k = 0; k < 3; ++k) r.offset[k] = offset != nullptr ? offset[k] : 0.0f;
        Registrations().push_back(r);
        // The registration has to be in the list by now, as the switch looks it up there.
        if (entries[i].flags & kLevelPlannerObstacleActive) PLANNER_SwitchObstacle(&entries[i], true);
    }
}

void PLANNER_UnregisterUnitObstacles(StreamUnit* unit) {
    std::vector<Registration>& list = Registrations();
    // Kit obstacles go before the registrations are erased, because those hold the pointers needed
    // to destroy them.
    for (Registration& r : list)
        if (r.unit == unit) DestroyKitObstacle(r);
    list.erase(std::remove_if(list.begin(), list.end(), [unit](const Registration& r) { return r.unit == unit; }),
               list.end());
}

int32_t PLANNER_RegistrationCount() { return static_cast<int32_t>(Registrations().size()); }

int32_t PLANNER_KitObstacleCount() {
    int32_t n = 0;
    for (const Registration& r : Registrations()) n += r.kitObstacle != nullptr ? 1 : 0;
    return n;
}

void PLANNER_SwitchObstacle(const LevelPlannerObstacle* entry, bool on) {
    if (s_featureFlag == 0) return;
    Registration* r = Find(entry);
    if (r == nullptr) return;
    if (!on) DestroyKitObstacle(*r);
    else if (r->kitObstacle == nullptr) MakeKitObstacle(*r);
}

void PLANNER_SwitchVolume(const StreamUnit* unit, uint32_t index, bool on) {
    if (unit == nullptr) return;
    const LevelList<LevelNavImage> images = LevelRecord_NavImages(unit->level, unit->levelSize);
    // The second navigation resource holds the volume graphs.
    if (images.count < 2 || images.first.IsNull() || images.first.Get()[1].handle == -1) return;
    // For script values the index was checked at their start; a direct caller's index is passed on
    // as given.
    NAVKIT_SetVolumeEnabled(images.first.Get()[1].handle, index, on);
}

void EnemyRouting_RearmNavEntry(const LevelPlannerObstacle* entry, int32_t flag) {
    // Switching on leaves an existing kit obstacle alone, so it is switched off first to have it
    // rebuilt from the entry's present transform.
    PLANNER_SwitchObstacle(entry, false);
    if (flag != 0) PLANNER_SwitchObstacle(entry, true);
}

void NtPlannerObstacle_Start(NtPlannerObstacle& value, const StreamUnit* unit) {
    // Both references are cleared first, so a value started again without a unit does not keep its
    // old entry.
    value.level = qel::Ref32<LevelRecord>();
    value.entry = qel::Ref32<LevelPlannerObstacle>();
    LevelRecord* level = unit != nullptr ? unit->level : nullptr;
    if (level == nullptr) return;
    value.level = qel::Ref32<LevelRecord>(level);
    const LevelList<LevelPlannerObstacle>& list = level->plannerObstacles;
    // With a count of 3, indexes 0 to 2 resolve, while 3 and -1 leave the entry null though the
    // level is set.
    if (value.index >= 0 && static_cast<uint32_t>(value.index) < list.count && !list.first.IsNull())
        value.entry = qel::Ref32<LevelPlannerObstacle>(list.first.Get() + value.index);
}

void NtPlannerVolume_Start(NtPlannerVolume& value, const StreamUnit* unit) {
    value.level = qel::Ref32<LevelRecord>();
    value.entry = qel::Ref32<void>();
    LevelRecord* level = unit != nullptr ? unit->level : nullptr;
    if (level == nullptr) return;
    value.level = qel::Ref32<LevelRecord>(level);
    const LevelList<LevelPlannerVolume> list = LevelRecord_PlannerVolumes(level, unit->levelSize);
    // The entry serves as a mark that the index was in range; the switch tests it for null and
    // then works with the index.
    if (value.index >= 0 && static_cast<uint32_t>(value.index) < list.count && !list.first.IsNull())
        value.entry = qel::Ref32<void>(list.first.Get() + value.index);
}

void NtPlannerObstacle_Switch(const NtPlannerObstacle& value, bool on) {
    if (!value.entry.IsNull()) PLANNER_SwitchObstacle(value.entry.Get(), on);
}

void NtPlannerVolume_Switch(const NtPlannerVolume& value, bool on) {
    if (value.entry.IsNull()) return;
    // The value stores no unit, so it is found from the level data each time. Once no unit in use
    // has that level, the lookup gives null and the switch does nothing.
    PLANNER_SwitchVolume(UnitOfLevel(value.level.Get()), static_cast<uint32_t>(value.index), on);
}

void PLANNER_RegisterScriptTypes() {
    // Only factories are registered here; a type object is made when one is called with its row.
    qel::RegisterNativeClassFactory("NtPlannerObstacle", [](const qel::NativeTypeRow& row) -> qel::NativeScriptType* {
        return new NtPlannerObstacle_ScriptType(row);
    });
    qel::RegisterNativeClassFactory("NtPlannerVolume", [](const qel::NativeTypeRow& row) -> qel::NativeScriptType* {
        return new NtPlannerVolume_ScriptType(row);
    });
}
