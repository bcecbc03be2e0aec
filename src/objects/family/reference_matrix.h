// Resolving a reference on an instance (a model bone or a marker) to a matrix.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "instance/record/instance.h"

// {kind, index}: kind 1 a model bone, 2 a marker, 0 a marker when the index is 0
// or more, else a bone.
struct InstanceReference {
    uint8_t kind = 0;
    int16_t index = 0;
};

// False for a null argument, an index out of range or another kind. Bones come
// from the instance's current bone matrices; markers (and kind 0) are not
// resolved until the model data carries them.
bool INSTANCE_GetReferenceMatrix(const Instance* instance, const InstanceReference* reference, qel::Matrix4& out);
