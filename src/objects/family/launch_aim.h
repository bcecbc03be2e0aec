// Ballistic aim helpers of launchers: the velocity that carries an object from
// one point to another at a speed under gravity, the choice among three
// speeds, and the velocity of what is aimed at. The path test of the
// three-speed choice sweeps the flight through the world's collision. Main
// thread only.
#pragma once

#include "core/math/vector.h"

class Player;
struct FireRequest;
struct Instance;

// The velocity of the given speed (horizontally, on top of the carrier's
// horizontal velocity) that reaches `to` from `from` under `gravity` (per
// frame squared, negative downwards), taking the later of the two travel
// times. Zero when no time reaches it or the points stand one above the
// other. With gravity 0 the straight line at the speed.
qel::Vector3 SolveLaunchVelocity(const qel::Vector3& from, const qel::Vector3& to, float speed, float gravity,
                                 const qel::Vector3& carrier);
// Whether the flight from `from` at `velocity` under `gravity` first meets
// the world within `tolerance` of `to`: the path is cast in steps of 10
// frames up to 5000 (z falls by 0.5 x gravity x t^2 below the straight
// line as the solver reckons it); no hit at all is false.
bool TrajectoryHits(const qel::Vector3& from, const qel::Vector3& to, const qel::Vector3& velocity, float gravity,
                    float tolerance);
// The velocity for s1 when its path hits the target, else for s2, then s3
// (each only when it differs from s1), else for s1.
qel::Vector3 AimWithFallbacks(const qel::Vector3& from, const qel::Vector3& to, const qel::Vector3& carrier, float s1,
                              float s2, float s3, float gravity, float tolerance);
// Its body's velocity for an object asking for physics (flag 0x20) with a
// body, else its character motion (INSTANCE_GetCharacterMotion).
qel::Vector3 GetTargetVelocity(const Instance* instance);
// Turns a launched body along its velocity ((0, -1, 0) onto it) when its
// launch tuning asks to face its flight and it moves; otherwise its
// orientation becomes the identity. Nothing without a body.
void AlignProjectileToVelocity(Instance* instance);
// Whether the player's current interaction object exists and the player
// stands within its interaction radius (the engagement record's) of the
// object's root bone raised by kInteractionHeightOffset. False for no player,
// no object or an object without an engagement record.
inline constexpr float kInteractionHeightOffset = 100.0f;
bool PlayerWithinInteractionRadius(const Player* player);

// The world point a discharge's projectile aims at: the request's aim (its
// origin plus its stored aim offset, which the caller made toward the
// target's aim point), led by the target's motion (GetTargetVelocity) over
// the time the request's speed takes from the launch to it; a point on the
// launch itself is pushed one unit along the launcher's forward so the
// flight has a direction.
qel::Vector3 ComputeAttackAimPoint(const FireRequest& request, const qel::Vector3& launch);
