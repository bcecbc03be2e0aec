// The object-class operations the effects code calls: creating an instance of
// an object at a position, and starting a child's animation. Least form: the
// instance model installs the creator once its pool exists; until then nothing
// is created (as with a full pool).
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

using ObjectCreateFn = Instance* (*)(int32_t unitId, const qel::Vector3& position, const qel::Vector3& rotation,
                                     uint16_t objectId);
void SetObjectClassCreator(ObjectCreateFn creator);

// A new instance of the object at the position (null when none can be made).
Instance* ObjectClass_Create(int32_t unitId, const qel::Vector3& position, const qel::Vector3& rotation,
                             uint16_t objectId);

// Creates the instance's animation component when missing, then, unless the
// index is 255, plays the animation on processor 0 with play mode 1 (2 for a
// twin). Least form: records the last call.
void INSTANCE_PlayAnimChildStart(Instance* instance, int32_t animation, int32_t playMode);
struct ChildAnimationCall {
    int32_t count = 0;
    const Instance* instance = nullptr;
    int32_t animation = -1;
    int32_t playMode = 0;
};
ChildAnimationCall& GetChildAnimationLog();

// Removes a killed instance: its record goes back to its pool (the mini pool
// for a secondary instance). The families add their own releases here.
void ObjectClass_Kill(Instance* instance);
// The per-frame update of the instance's per-family component.
void ObjectFamily_UpdateComponent(Instance* instance);

// Least forms above: what they were asked since the last clear.
struct ObjectFamilyCalls {
    int32_t kills = 0;
    int32_t componentUpdates = 0;
    const Instance* lastKilled = nullptr;
};
const ObjectFamilyCalls& GetObjectFamilyCalls();
void ClearObjectFamilyCalls();

// After the physics step: every active instance with an awake body takes the
// body's pose. Least form: what is attached to it and its network controller
// are not told yet.
void INSTANCE_SyncFromPhysics();
