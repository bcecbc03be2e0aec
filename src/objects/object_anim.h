// Object animations played on an instance: the animation entry of its object
// on the instance's object animation track (processor 0, section 0). Least
// form until the object family table's animation handlers exist.
#pragma once
#include <cstdint>

struct Instance;

// False when the instance has no animation component.
bool INSTANCE_PlayObjectAnim(Instance* instance, int32_t animation);
