// Projectiles born from another instance: the launcher (a weapon, a gear
// item, an enemy's attack) births the projectile object as its child at a
// bone or marker. Main thread only.
#pragma once
#include <cstdint>

struct Instance;

// A projectile of object `objectId` born as a child of `instance` at bone
// `bone` (n >= 0), marker -n (< 0), or at the instance's position when
// neither exists; its rotation about x and y, velocity and acceleration are
// cleared, and a launcher that answers query 381 marks it born from a
// support. Null when the object is not loaded or not of the projectile family.
Instance* PROJECTILE_BirthFromObject(Instance* instance, int32_t objectId, int32_t bone);
