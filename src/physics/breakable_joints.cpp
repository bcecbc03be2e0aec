#include "physics/breakable_joints.h"

bool BreakableJoints_Register(Joint*, Instance*, uint8_t) { return false; }

void BreakableJoints_Unregister(Joint*) {}
