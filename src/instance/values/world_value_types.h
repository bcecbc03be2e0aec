// The script values that switch parts of a level: "terraingroup" (a group of
// terrain that collides and draws or not), "cell" (a scene cell of a unit),
// "light" (a placed light of a unit) and "underwaterray" (a shaft of light
// under water that fades in and out). Each starts from a small descriptor in
// the compiled script data; terrain groups and rays are found again at each
// use, cells and lights once at start and checked against their unit's level
// data at each use, so that a unit dumped since then is never read. Their
// sizes are the contract with compiled member offsets. Game thread only.
#pragma once
#include <cstdint>

#include "core/containers/rc_object.h"
#include "core/containers/weak_ref.h"
#include "core/memory/ref32.h"
#include "script/gc_handle.h"
#include "script/native_script_type.h"
#include "script/script_sequence.h"

struct LevelCell;
struct LevelLight;
struct LevelTerrainCollision;
namespace qel {
class SceneCell;
}

// The descriptors in the compiled data.
struct TerrainGroupDescriptor {
    int32_t unitId;
    int32_t group;   // index into the unit's terrain groups
};
static_assert(sizeof(TerrainGroupDescriptor) == 8);
struct CellDescriptor {
    int16_t unitId;
    uint16_t unused;
    int32_t index;   // into the unit's cells
};
static_assert(sizeof(CellDescriptor) == 8);
struct LightDescriptor {
    int32_t lightId;   // index into the unit's lights
};
static_assert(sizeof(LightDescriptor) == 4);

// Bits 2 and 3 of a terrain group's flag byte: the group is switched off
// (bit 3 is the one collision tests).
constexpr uint8_t kTerrainGroupDisabledBits = 0x0C;

class NtTerrainGroupInst;

// Lives while its terrain group instance does; the first update or test that
// finds the instance gone lets go of it, and the thread is dropped.
class TerrainGroupThread : public qel::ScriptThread {
public:
    explicit TerrainGroupThread(qel::WeakRefTarget* instance) : m_instance(instance) {}
    void Update(float) override { m_instance.Get(); }
    bool IsAlive() const override { return m_instance.IsValid(); }
    void Finish() override {}

private:
    qel::WeakRef m_instance;
};

// What every copy of one terrain group value shares (counted); made with the
// value from its descriptor, it joins the script manager's threads.
class NtTerrainGroupInst : public qel::RCObject {
public:
    explicit NtTerrainGroupInst(const TerrainGroupDescriptor* descriptor);
    ~NtTerrainGroupInst() override;

    qel::RCPtr<TerrainGroupThread> thread;
    qel::GCHandle owner;
    qel::Ref32<const TerrainGroupDescriptor> descriptor;
    int32_t unused = -1;
};

// "terraingroup": a counted reference; 0 = none.
struct NtTerrainGroup {
    qel::Ref32<NtTerrainGroupInst> instance;
};
static_assert(sizeof(NtTerrainGroup) == 4 && alignof(NtTerrainGroup) == 4);

// "cell": the descriptor and the cell record found at start (0 = none).
struct NtCell {
    qel::Ref32<const CellDescriptor> descriptor;
    qel::Ref32<LevelCell> cell;
};
static_assert(sizeof(NtCell) == 8 && alignof(NtCell) == 4);

// "light": the descriptor and the light record found at start (0 = none).
struct NtLight {
    qel::Ref32<const LightDescriptor> descriptor;
    qel::Ref32<LevelLight> light;
};
static_assert(sizeof(NtLight) == 8 && alignof(NtLight) == 4);

// "underwaterray": the unit and the ray's key.
struct NtUnderWaterRay {
    int32_t unitId;
    int32_t key;
};
static_assert(sizeof(NtUnderWaterRay) == 8 && alignof(NtUnderWaterRay) == 4);

// The flag record of the group the value names in its loaded unit, found
// anew; null when the unit is not loaded, the index is outside its groups
// (with a diagnostic) or the group has no flags.
LevelTerrainCollision* NtTerrainGroup_Resolve(const NtTerrainGroup* value);
// The cell or light a value found at start while its unit is still loaded
// and the record still one of that unit's; null otherwise.
LevelCell* NtCell_Get(const NtCell* value);
qel::SceneCell* NtCell_GetSceneCell(const NtCell* value);
LevelLight* NtLight_Get(const NtLight* value);

// Makers for the native class registry.
qel::NativeScriptType* INSTANCE_MakeTerrainGroupType(const qel::NativeTypeRow& row);
qel::NativeScriptType* INSTANCE_MakeCellType(const qel::NativeTypeRow& row);
qel::NativeScriptType* INSTANCE_MakeLightType(const qel::NativeTypeRow& row);
qel::NativeScriptType* INSTANCE_MakeUnderWaterRayType(const qel::NativeTypeRow& row);

// The label the debug natives of cells and lights build ("Cell ID[u/i]" or
// "Bad Cell Init", "Light ID[i]" or "Bad Light Init").
const char* NtCell_DebugLabel(const NtCell* value, char* buffer, uint32_t size);
const char* NtLight_DebugLabel(const NtLight* value, char* buffer, uint32_t size);

// Where an "underwaterray" fade goes: the gameplay frame's ray-ramp queue,
// installed at start-up (RAY_QueueRamp's arguments); without it a fade does
// nothing.
void WORLDVALUES_SetRayRampQueue(void (*queue)(int32_t unitId, int32_t key, float seconds, float direction));
