// Moving instances by their stored kinematics: velocity and acceleration
// (Instance::motion), held in the instance's local axes or in world axes,
// and the pushes that add to what the instance moved by itself. The player's
// mode step (Player::Move) is built on these. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/record/instance_motion.h"

class Player;
struct Instance;

// The instance's velocity as others see it: a player's world velocity; else,
// while nothing answered, a body's velocity (final), the stored velocity, an
// enemy's recent motion, its bones' motion over the frame time (zero for a
// frame time of 0). Zero for null. (The stored velocity alone is
// INSTANCE_GetStoredVelocity of the instance's motion.)
qel::Vector3 INSTANCE_GetVelocity(const Instance* instance);
// The push p without its part along the motion n (the whole push when n
// is zero).
qel::Vector3 PLAYER_PushAcrossMotion(const qel::Vector3& p, const qel::Vector3& n);
// The outside push of the frame without its part along the player's own
// displacement of the last frame; nothing in the global mode (m_flags 0x1).
void INSTANCE_ApplyOutsidePush(Instance* instance, Player* player);

// The linked move. A player instance: its support handle's point velocity
// over the frame moves it (its fall and jump heights and limb locks with
// it); standing off the linked bone's height, its free foot locks get
// triggers 50 and 51. Another instance attached to a parent that stands for
// a player (class answer bit 0x200) names the player's link effect
// kLinkEffectLinkedMove.
inline constexpr const char* kLinkEffectLinkedMove = "linked move";
void INSTANCE_LinkedMove(Instance* instance);

// Turns the player instance's velocity and acceleration into local or world
// axes when the space asked differs from the current one.
void PLAYER_SetVelocitySpace(Instance* instance, bool local);
// The four movement requests back to kind 1 and weight 0 (none summed).
void PLAYER_ResetMotionChannels(Instance* instance);
// Free motion: the channels reset, channel 0's height = gravity with weight
// 1, velocity zero, acceleration (0, 0, gravity), local velocity space.
void PLAYER_StartFreeMotion(Instance* instance, float gravity);
// The top speed of mode 6 (a state-control property sets it).
void PLAYER_SetMoveTopSpeed(float speed);
float PLAYER_GetMoveTopSpeed();
