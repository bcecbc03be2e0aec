// The world's breakable joints: a table with one entry per joint slot of the
// game's physics world, each naming the joint, the instance that answers for
// it and its break group. After the frame's world steps the manager weighs
// every registered joint: one whose rows carried more force in the last step
// than its group allows breaks. The group gives the allowance
// (kBreakableJointForcePerGroup per group step); group 0 never breaks under
// load: only its owner breaks it.
//
// A joint that breaks leaves the table first, then goes to the break handler
// the game installs (the owner breaks it as its own, freeing what the joint
// held); without a handler, or when the handler leaves it, the manager
// destroys it through the world, whose destroy callback tells the owner.
// A joint the world destroys leaves the table with it; the table goes with
// its world. Game thread only.
#pragma once
#include <cstdint>

class Joint;
class MultibodySystemImpl;
struct Instance;

inline constexpr float kBreakableJointForcePerGroup = 100.0f;

struct BreakableJointEntry {
    Joint* joint = nullptr;
    Instance* owner = nullptr;
    uint8_t group = 0;
};

// True when the joint's slot is within the table of the game's world: the
// entry then holds {joint, owner, group}. False for no world, or a joint
// outside its pool.
bool BreakableJoints_Register(Joint* joint, Instance* owner, uint8_t group);
// Clears the joint's entry; a joint never taken is left as it is.
void BreakableJoints_Unregister(Joint* joint);
// The joint's entry, or null when it is not registered.
const BreakableJointEntry* BreakableJoints_Find(const Joint* joint);
// The force above which a joint of the group breaks; 0 for group 0 (never).
float BreakableJoints_GroupLimit(uint8_t group);

// Answers true when it broke the joint itself (the joint is then gone or
// belongs to the owner's own break).
using BreakableJointHandler = bool (*)(Instance* owner, Joint* joint);
void BreakableJoints_SetBreakHandler(BreakableJointHandler handler);

// Weighs every registered joint of the game's world and breaks those over
// their group's limit; the number broken. Nothing while the world steps.
int32_t BreakableJoints_Update();
// The world `world` goes: its entries go with it.
void BreakableJoints_ForgetWorld(const MultibodySystemImpl* world);
