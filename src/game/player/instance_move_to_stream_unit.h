// Moving an instance from the stream unit it lives in to another. Main
// thread only.
#pragma once
#include <cstdint>

struct Instance;

// The instance now lives in the loaded unit with that id (its unit id
// changes; it stays where it stands). False, the instance unchanged, while
// no loaded unit has that id.
bool INSTANCE_MoveToStreamUnit(Instance* instance, int32_t unitId);
