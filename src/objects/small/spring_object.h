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
#include "instance/record/family_data.h"

class BoneSpringSet;
struct GameTracker;
struct Instance;

inline constexpr int16_t kFamilySpringObject = 57;
inline constexpr int32_t kSpringDefinitionSize = 72;
inline constexpr uint32_t kSpringDefinitionImpulseScale = 56;   // f32
inline constexpr uint32_t kSpringDefinitionBone = 60;           // s16
inline constexpr float kSpringGlobalScale = 1.0f;
inline constexpr int32_t kMsgSpringImpulse = 144;

// The spring entries a set's springs take are those of the object's
// animation model (SpringModelEntry, object_definition.h).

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
};
static_assert(sizeof(SpringObjectData) == 48);
static_assert(offsetof(SpringObjectData, values) == 10 && offsetof(SpringObjectData, definitions) == 36 &&
              offsetof(SpringObjectData, count) == 40 && offsetof(SpringObjectData, group) == 44);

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
