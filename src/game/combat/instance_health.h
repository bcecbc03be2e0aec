// The health component of an instance whose object can be hurt: made at birth
// from the health record of the object's definition block, released with the
// instance.
// Game thread only.
#pragma once
#include <cstdint>

struct Instance;

// Gives a pooled instance whose definition has a health record a component at
// full health of that record (initial, maximum, damage multipliers); others
// keep theirs (none).
void INSTANCE_CreateHealthComponent(Instance* instance);
// Gives an instance a component of its own values (any it had goes first);
// null when the instance is not pooled.
namespace qel {
class HealthComponent;
}
qel::HealthComponent* INSTANCE_CreateHealthComponentWith(Instance* instance, int32_t initial, int32_t maximum);
// Gives an instance a component at full health of `record` (any it had goes
// first); null when the instance is not pooled or the record is null.
struct ObjectHealthRecord;
qel::HealthComponent* INSTANCE_CreateHealthComponentFrom(Instance* instance, const ObjectHealthRecord* record);
// Re-initialises the instance's own component from `record`: health and
// maximum from it, its multipliers, the damage list cleared; the callbacks
// stay. False (nothing changed) without a component made here or a record.
bool INSTANCE_ReinitHealthComponentFrom(Instance* instance, const ObjectHealthRecord* record);
// Releases the component made by INSTANCE_CreateHealthComponent; a component
// that other code installed is only unhooked.
void INSTANCE_DestroyHealthComponent(Instance* instance);
