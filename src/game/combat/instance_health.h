// The health component of an instance whose object can be hurt: made at birth
// from the health record of the object's definition block, released with the
// instance.
// Game thread only.
#pragma once

struct Instance;

// Gives a pooled instance whose definition has a health record a component at
// full health of that record (initial, maximum, damage multipliers); others
// keep theirs (none).
void INSTANCE_CreateHealthComponent(Instance* instance);
// Releases the component made by INSTANCE_CreateHealthComponent; a component
// that other code installed is only unhooked.
void INSTANCE_DestroyHealthComponent(Instance* instance);
