// The world's breakable joints: joints that break under load, grouped, each
// with the instance that answers for it. Least form: nothing breaks yet, so
// no joint is taken (the caller leaves it unbreakable).
#pragma once
#include <cstdint>

class Joint;
struct Instance;

// True when the joint was taken into the group.
bool BreakableJoints_Register(Joint* joint, Instance* owner, uint8_t group);
// Forgets the joint (before its owner destroys it); a joint never taken is
// left as it is.
void BreakableJoints_Unregister(Joint* joint);
