// The game-object record. This is the least form the engine core and the
// gameplay helpers need of it; the instance model adds the rest of the record.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"

struct Instance;
struct MarkupList;

// Answers a numbered question about an instance; 0 means "no answer".
using InstanceQueryHandler = uintptr_t (*)(Instance* instance, int32_t query);

struct Instance {
    // Instance flag words (first: 0x8 player, 0x200 switched off at introduction;
    // second: 0x200000 switched off). The sign bit of the first marks a dead one.
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    qel::Vector3 position;
    qel::Vector3 rotation;      // Euler angles in radians
    // Given at allocation from the pool's counter: non-zero while the instance is
    // live, 0 while the record is free, different each time the record is reused.
    uint32_t serial = 0;
    void* objectData = nullptr;   // the object's data block (objects/object_data.h)
    // Current bone matrices; boneCountOverride of them while the model data is
    // not there to give the count.
    qel::Matrix4* boneMatrices = nullptr;
    uint8_t boneCountOverride = 0;
    InstanceQueryHandler queryHandler = nullptr;
    MarkupList* markup = nullptr;   // markup owned by the instance's model
    void* familyData = nullptr;     // per-family data (objects/family_data.h)
};
