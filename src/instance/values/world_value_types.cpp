/*
 * Implements the natives and lifecycle hooks of four script value types that reach into streamed
 * level data. ConstructValue takes the descriptor address, or for rays its two numbers, from the
 * script image. StartMember then binds the value: a terrain group records its owner, while a cell
 * or light stores the address of its level record. The natives receive the value itself as self
 * and pass through a resolver such as NtTerrainGroup_Resolve, NtCell_GetSceneCell or NtLight_Get
 * before they touch level data, so a failed lookup ends in a diagnostic or a default result. Ray
 * fades leave through the installed s_queueRamp callback.
 */
#include "instance/values/world_value_types.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/debug/debug_channels.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "script/native_args.h"
#include "script/script_data.h"
#include "script/script_manager.h"
#include "script/script_object.h"
#include "script/script_type.h"
#include "script/script_values.h"

using qel::ArgB;
using qel::ArgF;
using qel::ArgRef;
using qel::Ref32;
using qel::ResultB;
using qel::ResultI;
using qel::ScriptObject;

namespace {

const char* TrueFalse(bool b) { return b ? "true" : "false"; }

// The descriptor the initial data's first word points at, when both lie in a
// loaded script image; null otherwise.
template <class T>
const T* DescriptorOf(const void* source) {
    // The four bytes of the word are checked before they are copied, and the descriptor's full
    // size before its address is handed out. A null source is accepted, so callers may pass theirs
    // on unchecked.
    if (source == nullptr || !qel::ScriptType::LiveImageHolds(source, 4)) return nullptr;
    uint32_t word = 0;
    std::memcpy(&word, source, 4);
    const auto* descriptor = static_cast<const T*>(qel::ArenaPointer(word));
    return descriptor != nullptr && qel::ScriptType::LiveImageHolds(descriptor, sizeof(T)) ? descriptor : nullptr;
}

// Used for the numbers in diagnostics; 0 stands for a missing owner or an owner without a type, so
// the message can be printed in either case.
int32_t OwnerTypeId(const ScriptObject* owner) {
    const qel::ScriptType* type = owner != nullptr ? owner->GetType() : nullptr;
    return type != nullptr ? static_cast<int32_t>(type->GetScriptId()) : 0;
}

// The loaded slot whose level data holds `record` as element of `list`, with
// its index; null when no loaded unit holds it.
template <class T>
StreamUnit* UnitHolding(const T* record, LevelList<T> LevelRecord::*list, uint32_t* index) {
    // The record is searched for by address alone and is not read, which lets callers pass a
    // pointer whose unit may have gone since it was stored. Slots that are empty, still loading or
    // without level data are passed over.
    if (record == nullptr) return nullptr;
    for (int32_t slot = 0; slot < kStreamUnitSlotCount; ++slot) {
        StreamUnit* unit = STREAM_GetUnitSlot(slot);
        if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->level == nullptr) continue;
        const LevelList<T>& entries = unit->level->*list;
        const T* first = entries.first.Get();
        // The range is half open: with 5 entries, first + 4 belongs to the list and first + 5 does
        // not. An empty list therefore holds nothing.
        if (first == nullptr || record < first || record >= first + entries.count) continue;
        // Pointer subtraction counts elements, not bytes, so a record at first + 3 gives index 3.
        // Callers that need no index pass null.
        if (index != nullptr) *index = static_cast<uint32_t>(record - first);
        return unit;
    }
    return nullptr;
}

// --- terraingroup ---------------------------------------------------------------

NtTerrainGroup* GroupOf(ScriptObject* self) { return reinterpret_cast<NtTerrainGroup*>(self); }

// Copies the first four bytes of the record as one integer. Going through memcpy avoids reading
// the struct through a pointer of an unrelated type.
uint32_t FlagWord(const LevelTerrainCollision* flags) {
    uint32_t word = 0;
    std::memcpy(&word, flags, sizeof word);
    return word;
}

// A group that cannot be resolved answers 0, the same as a group whose flag word is zero, so a
// script cannot tell the two apart by the result.
void GroupGetFlags(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const LevelTerrainCollision* flags = NtTerrainGroup_Resolve(GroupOf(self));
    ResultI(result, flags != nullptr ? static_cast<int32_t>(FlagWord(flags)) : 0);
}

// Changes the flag byte in the loaded level data itself, so values naming the same unit and group
// see the switch at once. For an index outside the unit's groups two diagnostics appear, one from
// the resolver and one from here.
void GroupSetEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    LevelTerrainCollision* flags = NtTerrainGroup_Resolve(GroupOf(self));
    if (flags == nullptr) {
        QEL_DPRINTF(g_dcScriptCritical, "NtTerrainGroup::SetEnabled: can't find terrain group.\n");
        return;
    }
    if (ArgB(argc, args, 0)) {
        // The two disabled bits go together and the other six stay as they are: 0x01 becomes 0x0D
        // when switched off and 0x01 again when switched on. The cast brings the int that the bit
        // operators produce back to a byte.
        flags->flags = static_cast<uint8_t>(flags->flags & ~kTerrainGroupDisabledBits);
    } else {
        flags->flags = static_cast<uint8_t>(flags->flags | kTerrainGroupDisabledBits);
    }
}

// Answers what compiled scripts were built against: true when both disabled
// bits are set (the state SetEnabled(false) leaves), the opposite sense of the
// cell and light queries of the same name.
void GroupIsEnabled(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const LevelTerrainCollision* flags = NtTerrainGroup_Resolve(GroupOf(self));
    if (flags == nullptr) {
        QEL_DPRINTF(g_dcScriptCritical, "NtTerrainGroup::IsEnabled: can't find terrain group.\n");
        ResultB(result, false);
        return;
    }
    // The comparison needs both bits: 0x0D masks to 0x0C and answers true, while 0x04 has one of
    // them and answers false. A plain nonzero test would answer true for both.
    ResultB(result, (flags->flags & kTerrainGroupDisabledBits) == kTerrainGroupDisabledBits);
}

// --- cell ---------------------------------------------------------------------------

NtCell* CellOf(ScriptObject* self) { return reinterpret_cast<NtCell*>(self); }

// Compares the records found at start, not the descriptors. A value without a cell equals nothing,
// itself included, so two failed starts do not compare equal. The addresses are not checked
// against loaded units here.
void CellEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const NtCell* value = CellOf(self);
    const auto* other = ArgRef<NtCell>(argc, args, 0);
    ResultB(result, value != nullptr && other != nullptr && !value->cell.IsNull() &&
                        value->cell.Offset() == other->cell.Offset());
}

// Acts on the scene cell, not on the level record the value stores. The argument is read first
// because the diagnostic prints it too.
void CellSetEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const bool on = ArgB(argc, args, 0);
    qel::SceneCell* cell = NtCell_GetSceneCell(CellOf(self));
    if (cell == nullptr) {
        QEL_DPRINTF(g_dcScriptCritical, "NtCell::SetEnabled(%s) => Cell could not be found.\n", TrueFalse(on));
        return;
    }
    cell->SetEnabled(on);
}

// A missing cell is reported and then answers false, so false can mean switched off or not found.
void CellIsEnabled(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const qel::SceneCell* cell = NtCell_GetSceneCell(CellOf(self));
    if (cell == nullptr) QEL_DPRINTF(g_dcScriptCritical, "NtCell::IsEnabled() => Cell could not be found.\n");
    ResultB(result, cell != nullptr && cell->IsEnabled());
}

// The engine's debug text output shows nothing: the label is built and dropped.
void CellDebug(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    char label[64];
    NtCell_DebugLabel(CellOf(self), label, sizeof label);
}

// --- light ----------------------------------------------------------------------------

NtLight* LightOf(ScriptObject* self) { return reinterpret_cast<NtLight*>(self); }

// Gives the id from the descriptor, whether or not the light was found, so that failure messages
// can still name it. Without a descriptor it is 0, which is also a valid light index.
int32_t LightId(const NtLight* value) {
    const LightDescriptor* descriptor = value != nullptr ? value->descriptor.Get() : nullptr;
    return descriptor != nullptr ? descriptor->lightId : 0;
}

// As with cells, the found records are compared and a value without a light equals nothing, itself
// included.
void LightEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const NtLight* value = LightOf(self);
    const auto* other = ArgRef<NtLight>(argc, args, 0);
    ResultB(result, value != nullptr && other != nullptr && !value->light.IsNull() &&
                        value->light.Offset() == other->light.Offset());
}

void LightSetEnabled(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    const bool on = ArgB(argc, args, 0);
    LevelLight* light = NtLight_Get(LightOf(self));
    if (light == nullptr) {
        QEL_DPRINTF(g_dcScriptCritical, "NtLight::SetEnabled(%s) => Light %d could not be found.\n", TrueFalse(on),
                    LightId(LightOf(self)));
        return;
    }
    // The record stores the opposite sense of the argument: on writes 0, off writes 1. Unlike a
    // cell, a light is switched in the level data directly.
    light->disabled = on ? 0 : 1;
}

void LightIsEnabled(ScriptObject* self, int32_t, const uint32_t*, Ref32<void> result) {
    const LevelLight* light = NtLight_Get(LightOf(self));
    if (light == nullptr)
        QEL_DPRINTF(g_dcScriptCritical, "NtLight::IsEnabled() => Light %d could not be found.\n",
                    LightId(LightOf(self)));
    ResultB(result, light != nullptr && light->disabled == 0);
}

void LightDebug(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    char label[64];
    NtLight_DebugLabel(LightOf(self), label, sizeof label);
}

// --- underwaterray ----------------------------------------------------------------------

NtUnderWaterRay* RayOf(ScriptObject* self) { return reinterpret_cast<NtUnderWaterRay*>(self); }

// Compares plain numbers, so unlike cells and lights a ray has no unbound state here: two values
// constructed without a descriptor are both 0/0 and compare equal.
void RayEquals(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const NtUnderWaterRay* value = RayOf(self);
    const auto* other = ArgRef<NtUnderWaterRay>(argc, args, 0);
    ResultB(result, value != nullptr && other != nullptr && value->unitId == other->unitId && value->key == other->key);
}

void LookUpUnit(ScriptObject* self, int32_t, const uint32_t*, Ref32<void>) {
    if (const NtUnderWaterRay* value = RayOf(self)) STREAM_GetStreamUnitWithID(value->unitId);
}

// Stays null until WORLDVALUES_SetRayRampQueue installs a queue; RayFade tests it before each
// call.
void (*s_queueRamp)(int32_t unitId, int32_t key, float seconds, float direction) = nullptr;

template <int kDirection>
void RayFade(ScriptObject* self, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (const NtUnderWaterRay* value = RayOf(self); value != nullptr && s_queueRamp != nullptr)
        s_queueRamp(value->unitId, value->key, ArgF(argc, args, 0), static_cast<float>(kDirection));
}

// --- the native types ------------------------------------------------------------------

class NtTerrainGroup_ScriptType : public qel::NativeValueType<NtTerrainGroup> {
public:
    // The number in each pair is the native's index within the type, by which the function is
    // bound, so reordering or renumbering the pairs changes what a script call reaches.
    explicit NtTerrainGroup_ScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, qel::ScriptNativeEqualsNonNull}, {1, GroupGetFlags}, {2, GroupSetEnabled}, {3, GroupIsEnabled}}) {}
    // The empty value is built first, so both early returns leave a null instance that the other
    // hooks and natives accept. The descriptor is checked before the instance is made, since
    // making one also adds a thread to the script manager.
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtTerrainGroup{};
        if (source == nullptr) return;
        const auto* descriptor = DescriptorOf<TerrainGroupDescriptor>(source);
        if (descriptor == nullptr) return;
        auto* instance = new NtTerrainGroupInst(descriptor);
        // This is the value's own reference, given back by DestructValue or when another value is
        // copied over this one.
        instance->AddRef();
        value->instance = instance;
    }
    void DestructValue(void* address) override {
        auto* value = static_cast<NtTerrainGroup*>(address);
        NtTerrainGroupInst* instance = value->instance.Get();
        // The field is cleared before the release, so the value no longer names the instance by
        // the time its destructor may run.
        value->instance = nullptr;
        if (instance != nullptr) instance->Release();
    }
    // Copies share one instance, so an owner assigned through one of them holds for the others.
    // Plain byte copying would leave the count too low, and destroying one copy would then free
    // the instance under the rest. A null source leaves the destination as it was.
    void CopyValue(void* destination, const void* source) override {
        if (source == nullptr) return;
        auto* to = static_cast<NtTerrainGroup*>(destination);
        NtTerrainGroupInst* incoming = static_cast<const NtTerrainGroup*>(source)->instance.Get();
        // The new reference is counted before the old one goes, so a value
        // assigned to itself keeps its instance.
        if (incoming != nullptr) incoming->AddRef();
        NtTerrainGroupInst* old = to->instance.Get();
        to->instance = incoming;
        if (old != nullptr) old->Release();
    }
    // The owner goes into the shared instance, so a later start of a copy replaces it. A value
    // without an instance starts silently under a suitable owner; an unsuitable owner gets the
    // diagnostic and nothing is stored.
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        const qel::ScriptManager* manager = GetScriptManager();
        if (manager != nullptr && manager->IsGameBaseObject(owner)) {
            if (NtTerrainGroupInst* instance = static_cast<NtTerrainGroup*>(address)->instance.Get())
                instance->owner.Assign(owner);
            return;
        }
        QEL_DPRINTF(g_dcScriptCritical,
                    "This TerrainGroup data was defined in a script of type %d, which does not derive from script "
                    "type GameBase, and so will not work (try defining this data in a script of type Unit "
                    "instead)\n",
                    OwnerTypeId(owner));
    }
};

class NtCell_ScriptType : public qel::NativeValueType<NtCell> {
public:
    explicit NtCell_ScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, CellEquals}, {1, CellSetEnabled}, {2, CellIsEnabled}, {3, CellDebug},
                                {4, CellDebug}}) {}
    // Only the descriptor is set here; the cell stays null until StartMember looks for it, because
    // the unit need not be loaded when the value is built.
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtCell{};
        value->descriptor = DescriptorOf<CellDescriptor>(source);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
    // The cell of the descriptor's unit at the descriptor's index, while the
    // unit is loaded and the index lies inside its cells.
    void StartMember(void* address, ScriptObject*, qel::ScriptFunctionEntry*) override {
        auto* value = static_cast<NtCell*>(address);
        // Clearing first means that a repeated start which fails does not keep the cell of an
        // earlier one.
        value->cell = nullptr;
        const CellDescriptor* descriptor = value->descriptor.Get();
        const StreamUnit* unit = descriptor != nullptr ? STREAM_GetStreamUnitWithID(descriptor->unitId) : nullptr;
        const LevelRecord* level = unit != nullptr ? unit->level : nullptr;
        // With 12 cells, indices 0 to 11 pass while 12 and -1 are refused. The sign is tested
        // before the cast, which would otherwise turn -1 into a huge unsigned number.
        if (level != nullptr && descriptor->index >= 0 && static_cast<uint32_t>(descriptor->index) < level->cells.count &&
            !level->cells.first.IsNull()) {
            value->cell = level->cells.first.Get() + descriptor->index;
            return;
        }
        QEL_DPRINTF(g_dcScriptCritical, "NtCell::Start('%d'): could not find cell\n",
                    descriptor != nullptr ? static_cast<int>(descriptor->unitId) : 0);
    }
};

class NtLight_ScriptType : public qel::NativeValueType<NtLight> {
public:
    explicit NtLight_ScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, LightEquals}, {1, LightSetEnabled}, {2, LightIsEnabled}, {3, LightDebug},
                                {4, LightDebug}}) {}
    void ConstructValue(void* address, const void* source) override {
        auto* value = new (address) NtLight{};
        value->descriptor = DescriptorOf<LightDescriptor>(source);
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
    // Of every loaded unit whose script object has the owner's type, the last
    // in slot order decides: its light of the descriptor's id, or none.
    void StartMember(void* address, ScriptObject* owner, qel::ScriptFunctionEntry*) override {
        auto* value = static_cast<NtLight*>(address);
        // The light descriptor carries no unit id, so the unit has to be found through the type of
        // the script that owns the value.
        value->light = nullptr;
        const LightDescriptor* descriptor = value->descriptor.Get();
        const qel::ScriptType* type = owner != nullptr ? owner->GetType() : nullptr;
        bool matched = false;
        for (int32_t slot = 0; descriptor != nullptr && type != nullptr && slot < kStreamUnitSlotCount; ++slot) {
            const StreamUnit* unit = STREAM_GetUnitSlot(slot);
            if (unit == nullptr || unit->loadState != kStreamUnitLoaded || unit->scriptObject == nullptr ||
                unit->scriptObject->GetType() != type || unit->level == nullptr)
                continue;
            matched = true;
            const LevelList<LevelLight>& lights = unit->level->lights;
            const bool inside = descriptor->lightId >= 0 && static_cast<uint32_t>(descriptor->lightId) < lights.count &&
                                !lights.first.IsNull();
            // Assigned on each match, null included, so a later unit overrides an earlier one. If
            // slots 2 and 5 both match and the id is 4, a unit in slot 5 with 3 lights leaves the
            // value without a light even when slot 2 has 10.
            value->light = inside ? lights.first.Get() + descriptor->lightId : nullptr;
        }
        // Also reached when the descriptor or the owner's type is missing, since the loop then
        // does not run. The first number printed is the owner's type id, the second the light id.
        if (!matched || value->light.IsNull())
            QEL_DPRINTF(g_dcScriptCritical, "NtLight::Start('%d'): could not find light %d\n", OwnerTypeId(owner),
                        LightId(value));
    }
};

class NtUnderWaterRay_ScriptType : public qel::NativeValueType<NtUnderWaterRay> {
public:
    explicit NtUnderWaterRay_ScriptType(const qel::NativeTypeRow& row)
        : NativeValueType(row, {{0, RayEquals}, {1, LookUpUnit}, {2, LookUpUnit}, {3, RayFade<-1>},
                                {4, RayFade<1>}}) {}
    // The unit, then the key: the two 16-bit halves of the descriptor.
    void ConstructValue(void* address, const void* source) override {
        // Both numbers start at 0 and stay so without a readable descriptor. The 16-bit halves are
        // widened with their sign, so a stored 0xFFFF becomes -1. The type has no start step of
        // its own because there is no record to find.
        auto* value = new (address) NtUnderWaterRay{0, 0};
        struct Halves {
            int16_t unitId;
            int16_t key;
        };
        if (const Halves* descriptor = DescriptorOf<Halves>(source)) {
            value->unitId = descriptor->unitId;
            value->key = descriptor->key;
        }
    }
    void CopyValue(void* destination, const void* source) override { CopyPlain(destination, source); }
};

}  // namespace

// The thread refers back to the instance weakly while the instance holds the thread by count, so
// the pair does not keep itself alive. Without a script manager the thread is made but not
// scheduled.
NtTerrainGroupInst::NtTerrainGroupInst(const TerrainGroupDescriptor* descriptorIn) : descriptor(descriptorIn) {
    thread = new TerrainGroupThread(this);
    if (qel::ScriptManager* manager = GetScriptManager()) manager->AddThread(thread.Get());
}

NtTerrainGroupInst::~NtTerrainGroupInst() {
    owner.Release();
    thread = nullptr;
}

// The descriptor's unit is looked up at each call, so no level address outlives the call inside
// the value. A missing instance, descriptor, unit or level gives null silently; an index outside
// the groups is reported. The final pointer may itself be null for a group without a flag record,
// so callers test the result in any case.
LevelTerrainCollision* NtTerrainGroup_Resolve(const NtTerrainGroup* value) {
    const NtTerrainGroupInst* instance = value != nullptr ? value->instance.Get() : nullptr;
    const TerrainGroupDescriptor* descriptor = instance != nullptr ? instance->descriptor.Get() : nullptr;
    if (descriptor == nullptr) return nullptr;
    const StreamUnit* unit = STREAM_GetStreamUnitWithID(descriptor->unitId);
    const LevelRecord* level = unit != nullptr ? unit->level : nullptr;
    if (level == nullptr) return nullptr;
    if (descriptor->group < 0 || static_cast<uint32_t>(descriptor->group) >= level->terrainGroups.count ||
        level->terrainGroups.first.IsNull()) {
        QEL_DPRINTF(g_dcScriptCritical, "NtTerrainGroup::ResolveTerrainGroup: can't find terrain group.\n");
        return nullptr;
    }
    return level->terrainGroups.first.Get()[descriptor->group].collision.Get();
}

// Hands the stored address back once some loaded unit's cell list still contains it, and reads
// nothing through it before that.
LevelCell* NtCell_Get(const NtCell* value) {
    LevelCell* cell = value != nullptr ? value->cell.Get() : nullptr;
    return UnitHolding<LevelCell>(cell, &LevelRecord::cells, nullptr) != nullptr ? cell : nullptr;
}

// Goes from the level record to the scene cell by position: record 3 of the unit's cells is looked
// for as cell 3 of its cell group. The group may be absent or shorter than the list, and the scene
// cell must point back to the same record, otherwise the result is null.
qel::SceneCell* NtCell_GetSceneCell(const NtCell* value) {
    LevelCell* cell = value != nullptr ? value->cell.Get() : nullptr;
    uint32_t index = 0;
    StreamUnit* unit = UnitHolding<LevelCell>(cell, &LevelRecord::cells, &index);
    qel::SceneCellGroup* group = unit != nullptr ? unit->cellGroup : nullptr;
    if (group == nullptr || index >= group->GetCellCount() || STREAM_CellRecord(group->GetCell(index)) != cell)
        return nullptr;
    return group->GetCell(index);
}

LevelLight* NtLight_Get(const NtLight* value) {
    LevelLight* light = value != nullptr ? value->light.Get() : nullptr;
    return UnitHolding<LevelLight>(light, &LevelRecord::lights, nullptr) != nullptr ? light : nullptr;
}

// The numbers come from the descriptor, but they are printed only while the cell itself is still
// held by a loaded unit; unit 3, index 12 gives "Cell ID[3/12]". Text longer than the buffer is
// cut off by snprintf.
const char* NtCell_DebugLabel(const NtCell* value, char* buffer, uint32_t size) {
    const CellDescriptor* descriptor = value != nullptr ? value->descriptor.Get() : nullptr;
    if (NtCell_Get(value) != nullptr && descriptor != nullptr) {
        std::snprintf(buffer, size, "Cell ID[%d/%d]", static_cast<int>(descriptor->unitId),
                      static_cast<int>(descriptor->index));
    } else {
        std::snprintf(buffer, size, "Bad Cell Init");
    }
    return buffer;
}

const char* NtLight_DebugLabel(const NtLight* value, char* buffer, uint32_t size) {
    if (NtLight_Get(value) != nullptr) {
        std::snprintf(buffer, size, "Light ID[%d]", static_cast<int>(LightId(value)));
    } else {
        std::snprintf(buffer, size, "Bad Light Init");
    }
    return buffer;
}

// The type is allocated here and handed to the caller; nothing in these makers keeps or deletes
// it.
qel::NativeScriptType* INSTANCE_MakeTerrainGroupType(const qel::NativeTypeRow& row) {
    return new NtTerrainGroup_ScriptType(row);
}
qel::NativeScriptType* INSTANCE_MakeCellType(const qel::NativeTypeRow& row) { return new NtCell_ScriptType(row); }
qel::NativeScriptType* INSTANCE_MakeLightType(const qel::NativeTypeRow& row) { return new NtLight_ScriptType(row); }
qel::NativeScriptType* INSTANCE_MakeUnderWaterRayType(const qel::NativeTypeRow& row) {
    return new NtUnderWaterRay_ScriptType(row);
}

// Replaces any earlier queue; passing null turns fades back into no-ops.
void WORLDVALUES_SetRayRampQueue(void (*queue)(int32_t unitId, int32_t key, float seconds, float direction)) {
    s_queueRamp = queue;
}
