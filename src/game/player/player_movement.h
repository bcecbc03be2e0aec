// Moving instances by their stored kinematics: velocity and acceleration
// (Instance::motion), held in the instance's local axes or in world axes,
// and the pushes that add to what the instance moved by itself. The player's
// mode step (Player::Move) is built on these. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Player;
struct Instance;

// The instance's stored velocity v and acceleration a.
qel::Vector3 INSTANCE_GetStoredVelocity(const Instance* instance);
// The instance's velocity as others see it: a player's world velocity; else,
// while nothing answered, a body's velocity (final), the stored velocity, an
// enemy's recent motion, its bones' motion over the frame time (zero for a
// frame time of 0). Zero for null.
qel::Vector3 INSTANCE_GetVelocity(const Instance* instance);
qel::Vector3 INSTANCE_GetAcceleration(const Instance* instance);
void INSTANCE_SetVelocity(Instance* instance, const qel::Vector3& v);
void INSTANCE_SetAcceleration(Instance* instance, const qel::Vector3& a);

// displacement += dt v + dt (dt a) / 2; then v += dt a.
void INSTANCE_IntegrateMotion(Instance* instance, qel::Vector3& displacement, float dt);
// The integrated displacement turned into the axes of the instance's matrix
// `matrixIndex` (flatten: no height) and added to the position. `displacement`
// receives it. Nothing without matrices or for an index outside them.
void INSTANCE_MoveLocal(qel::Vector3& displacement, Instance* instance, int32_t matrixIndex, float dt, bool flatten);
// The integrated displacement added to `position` (its height unless
// keepHeight).
void INSTANCE_MoveWorld(Instance* instance, qel::Vector3& position, float dt, bool keepHeight);
// Tops the instance's displacement this frame (position minus its previous
// world translation) up to dt x push per axis, never back against its own
// motion.
void INSTANCE_ApplyPushVelocity(Instance* instance, const qel::Vector3& push, float dt);
// The push p without its part along the motion n (the whole push when n
// is zero).
qel::Vector3 PLAYER_PushAcrossMotion(const qel::Vector3& p, const qel::Vector3& n);
// The outside push of the frame without its part along the player's own
// displacement of the last frame; nothing in the global mode (m_flags 0x1).
void INSTANCE_ApplyOutsidePush(Instance* instance, Player* player);
// The velocity a world point gets from moving with bone `bone` of the
// instance over the last frame of length `time`: zero without both matrix
// arrays, for a bone outside them or for a time that is not above 0.
qel::Vector3 INSTANCE_GetBonePointVelocity(const qel::Vector3& point, const Instance* instance, int32_t bone,
                                           float time);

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
