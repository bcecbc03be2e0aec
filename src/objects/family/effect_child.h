// The child objects effect instructions birth: an instance of an object the
// owner's object lists among the objects it needs (its child list), playing
// one animation once on its first section and removed when that animation
// ends. Installed into the effect layer at start-up. Game thread only.
#pragma once
#include <cstdint>

struct Instance;

// The object id in slot `slot` of the owner's child list; 0 when the owner's
// object is not loaded or the list is shorter.
int32_t OBJECT_EffectChildObjectId(const Instance* owner, int32_t slot);
// Births the child of slot `slot` at the owner and plays animation
// `animation` on it once, removing it when it ends. A child with nothing to
// play (no animation track) would never end: it is removed at once. Null
// when the slot names no loaded object or no instance can be made.
Instance* OBJECT_BirthEffectChild(Instance* owner, int32_t slot, int32_t animation);
// Hands OBJECT_BirthEffectChild to the effect layer.
void OBJECT_InstallEffectChildHook();
