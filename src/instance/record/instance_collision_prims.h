// Keeping an instance's collision primitives on their bones: each frame every
// primitive of its physics proxy takes its orientation and position from its
// bone's current matrix or from the instance. Game thread only.
#pragma once

class PhysicsProxy;
struct Instance;

// For each primitive, in order: the orientation of its bone's matrix when it
// follows a bone and orients by it, else of the instance's Euler angles; the
// translation of its bone's matrix when it follows a bone and is placed by it,
// else the instance's position for objects with first-word bit 0x4 and bone
// 1's translation for the rest; then the primitive is updated. A bone the
// instance has no matrix for counts as none; without bone 1 the instance's
// position stands in for it.
void INSTANCE_SyncCollisionPrims(Instance* instance, PhysicsProxy* proxy);
