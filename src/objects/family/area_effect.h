// The object families' area effect of an attack's hit volume.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance.h"

// Runs the area effect of a kind (1 or 9) at a world position; nothing when the
// extent is not positive. Least form: the effect is recorded for the families
// to act on.
void ApplyAreaEffect(Instance* instance, const qel::Vector3& position, float extent, float radius, int32_t amount,
                     int32_t unused, int32_t kind);

struct AreaEffectRecord {
    Instance* instance;
    qel::Vector3 position;
    float extent, radius;
    int32_t amount, kind;
};
// The effects run since the last call, oldest first (at most 16 kept).
int32_t AREAEFFECT_TakeRecorded(AreaEffectRecord* out, int32_t capacity);
