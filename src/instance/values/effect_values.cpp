/*
 * Pairs each native class name with the maker that builds its script type from a registry row; the
 * strings are lookup keys and must match the names the registry uses exactly.
 */
#include "instance/values/effect_values.h"

#include "instance/values/effect_value_types.h"
#include "instance/values/world_value_types.h"
#include "script/native_classes.h"

void INSTANCE_RegisterEffectValueClasses() {
    qel::RegisterNativeClassFactory("NtEffect", &INSTANCE_MakeEffectType);
    qel::RegisterNativeClassFactory("NtGlobalEffect", &INSTANCE_MakeGlobalEffectType);
    qel::RegisterNativeClassFactory("NtTerrainGroup", &INSTANCE_MakeTerrainGroupType);
    qel::RegisterNativeClassFactory("NtCell", &INSTANCE_MakeCellType);
    qel::RegisterNativeClassFactory("NtLight", &INSTANCE_MakeLightType);
    qel::RegisterNativeClassFactory("NtUnderWaterRay", &INSTANCE_MakeUnderWaterRayType);
}
