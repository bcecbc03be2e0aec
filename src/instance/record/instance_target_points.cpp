/*
 * Finds the first target point with a given value by going through the models in order and each
 * model's points in order, then places its offset in the world. Table positions are compared as
 * arena offsets against the span of the object's data, so a table that starts outside it is
 * skipped and the next model is tried.
 */
#include "instance/record/instance_target_points.h"

#include "core/math/matrix.h"
#include "core/memory/arena.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"

bool INSTANCE_GetTargetPointPosition(qel::Vector3& out, const Instance* instance, int32_t value) {
    if (instance == nullptr || instance->object == nullptr || instance->object->objectData == nullptr) return false;
    const auto* def = static_cast<const ObjectDefinition*>(instance->object->objectData);
    const uint64_t begin = qel::ArenaOffsetOf(def);
    const uint64_t end = begin + instance->object->dataSize;
    for (int32_t m = 0; m < def->modelCount && !def->models.IsNull(); ++m) {
        const ObjectModelTargetPoints* table = ObjectModel_GetTargetPoints(def->models.Get()[m].Get());
        if (table == nullptr || table->points.IsNull()) continue;
        const uint64_t at = table->points.Offset();
        if (at < begin || at >= end) continue;
        // The range test above keeps this unsigned subtraction from wrapping. A table that claims
        // 10 points with room for 4 is read for 4.
        const uint64_t fits = (end - at) / sizeof(ObjectTargetPoint);
        const uint64_t count = table->count < fits ? table->count : fits;
        const ObjectTargetPoint* points = table->points.Get();
        for (uint64_t p = 0; p < count; ++p) {
            if (points[p].value != value) continue;
            const qel::Vector3 offset(points[p].offset[0], points[p].offset[1], points[p].offset[2]);
            const int32_t bone = points[p].bone;
            if (instance->boneMatrices != nullptr && bone >= 0 && bone < INSTANCE_GetBoneCount(instance)) {
                qel::Matrix4TransformPoint(out, instance->boneMatrices[bone], offset);
            } else {
                // Without a usable bone matrix the offset is added along the world axes; the
                // instance's rotation is not applied.
                out = qel::Vector3SumXYZ(instance->position, offset);
            }
            return true;
        }
    }
    return false;
}
