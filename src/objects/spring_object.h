// The spring-bone object (family 57): listed bones of its model swing on
// damped springs that impacts (message 144) push; the springs live in the
// instance's spring set (BoneSpringSet, the family part), whose bone vectors
// the model set takes. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ref32.h"
#include "data/objects/object_definition.h"
#include "instance/family_data.h"

class BoneSpringSet;
struct GameTracker;
struct Instance;

inline constexpr int16_t kFamilySpringObject = 57;
inline constexpr int32_t kSpringDefinitionSize = 72;
inline constexpr uint32_t kSpringDefinitionImpulseScale = 56;   // f32
inline constexpr uint32_t kSpringDefinitionBone = 60;           // s16
inline constexpr float kSpringGlobalScale = 1.0f;
inline constexpr int32_t kMsgSpringImpulse = 144;

// A spring entry of the object's model: the bone it belongs to (matched by
// this byte), the offset (scaled by the global spring scale and carried by
// the bone's matrix) and base of its rest point, two mass terms and the
// weights an impulse is taken with per axis.
struct SpringModelEntry {
    uint8_t bone;
    uint8_t pad1[3];
    float offset[3];             // 4
    float base[3];               // 16
    float mass[2];               // 28
    float axisWeights[3];        // 36
};
static_assert(sizeof(SpringModelEntry) == 48);

// Object data of family 57.
struct SpringObjectData {
    ObjectFamilyHeader header;
    uint8_t enabled;                            // 8: sets up the active block
    uint8_t pad9;
    int16_t values[4];                          // 10, 12, 14, 16
    uint8_t reserved18[18];
    qel::Ref32<uint8_t> definitions;            // 36: [count] x 72 bytes (SwayBoneParams)
    uint32_t count;                             // 40
    uint8_t group;                              // 44
    uint8_t pad45[3];
    qel::Ref32<SpringModelEntry> entries;       // 48: the model's spring entries [entryCount]
    uint32_t entryCount;                        // 52
};
static_assert(sizeof(SpringObjectData) == 56);
static_assert(offsetof(SpringObjectData, values) == 10 && offsetof(SpringObjectData, definitions) == 36 &&
              offsetof(SpringObjectData, count) == 40 && offsetof(SpringObjectData, group) == 44 &&
              offsetof(SpringObjectData, entries) == 48);

// Message 144's record: the impulse and the bone it hits.
struct SpringImpulseMessage {
    float impulse[4];
    int32_t bone;
};

void SPRINGOBJ_Init(Instance* instance, GameTracker* gameTracker);
void SPRINGOBJ_Process(Instance* instance);
uintptr_t SPRINGOBJ_StateFunction(Instance* instance, ObjStateMessage* message);
void SPRINGOBJ_CreateSpringSet(BoneSpringSet* set, Instance* instance);
void SPRINGOBJ_ApplyImpulse(BoneSpringSet* set, const qel::Vector3& impulse, int32_t bone);
