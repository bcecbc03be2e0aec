// Ballistic aim helpers of launchers: the velocity that carries an object from
// one point to another at a speed under gravity, the choice among three
// speeds, and the velocity of what is aimed at. The path test of the
// three-speed choice belongs to the launchers; until they exist it keeps the
// first speed. Main thread only.
#pragma once

#include "core/math/vector.h"

struct Instance;

// The velocity of the given speed (horizontally, on top of the carrier's
// horizontal velocity) that reaches `to` from `from` under `gravity` (per
// frame squared, negative downwards), taking the later of the two travel
// times. Zero when no time reaches it or the points stand one above the
// other. With gravity 0 the straight line at the speed.
qel::Vector3 SolveLaunchVelocity(const qel::Vector3& from, const qel::Vector3& to, float speed, float gravity,
                                 const qel::Vector3& carrier);
// The velocity for s1 when its path is clear, else for s2, then s3 (each only
// when it differs from s1), else for s1. Least form: no path is tested, so s1.
qel::Vector3 AimWithFallbacks(const qel::Vector3& from, const qel::Vector3& to, const qel::Vector3& carrier, float s1,
                              float s2, float s3, float gravity, float tolerance);
// Its body's velocity for an object asking for physics (flag 0x20) with a
// body, else its character motion (INSTANCE_GetCharacterMotion).
qel::Vector3 GetTargetVelocity(const Instance* instance);
