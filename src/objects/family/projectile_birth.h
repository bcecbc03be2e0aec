// Projectiles born from another instance's object data. Least form of the
// projectile subsystem's birth: the projectile object is born next to the
// instance, at the bone or marker its reference names. Main thread only.
#pragma once
#include <cstdint>

struct Instance;

// A projectile of object `objectId` next to `instance` at bone-or-marker
// reference `bone` (bone n for n >= 0, marker -n below; the instance's own
// position when it does not resolve); null when the object is unknown or
// nothing can be born.
Instance* PROJECTILE_BirthFromObject(Instance* instance, int32_t objectId, int32_t bone);
