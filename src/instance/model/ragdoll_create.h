// Turning an instance into a ragdoll: one capsule body per bone of its
// ragdoll description, placed from the model's rest pose, started with the
// velocities of its last two animation frames, joined to its parent bone, then
// moved to the pose of its bone. A bone that cannot be made takes the whole
// ragdoll down with it. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/quat.h"
#include "core/math/vector.h"

struct Instance;
struct RagdollDescription;
struct RagdollRecord;

// The instance's ragdoll record and bodies. False, leaving the instance
// without a record, when the description has no bones or more than 24, the
// instance already is a ragdoll (the first stays as it was) or a bone fails.
bool CreateRagdoll(Instance* instance, const RagdollDescription* description);

// Bone `index` of the description into the instance's ragdoll record: its
// body slot, out centre and out orientation (world pose of its segment). False
// for a segment outside the skeleton, a parent not made before it, or a bone
// the set cannot make.
bool CreateRagdollBone(Instance* instance, int32_t index, const RagdollDescription& description,
                       qel::Vector3* centres, qel::Quat* orientations, int32_t* bodySlots);

// The rest position of the segment in model space: its rest offset and those
// of all its parents.
qel::Vector3 SegmentRestPosition(const Instance* instance, int32_t segment);
// A bone's starting velocities from its two segments' current and previous
// matrices (per frame); zero without both frames' matrices.
qel::Vector3 BoneLinearVelocity(int32_t endSegment, int32_t startSegment, const Instance* instance);
qel::Vector3 BoneAngularVelocity(int32_t endSegment, const Instance* instance, int32_t startSegment);

// The ragdoll's bodies destroyed and its record freed (what the instance's
// tear-down calls); bodies of a world no longer the game's are left alone.
void RAGDOLL_Destroy(Instance* instance, void* record);
