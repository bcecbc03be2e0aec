// The ground collision every grounded instance shares: one ray along a probe
// direction from a little above the instance to below it, the surface it hits
// classified as ground, steep or sliding, the instance told of it (messages
// 455, 456, 458, 459 and 461 with the probe) and, when asked, moved onto it.
// Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "physics/ground_probe.h"

class Geometry;
struct Instance;

// Set while the enemy ground test's probes run: the ground collision (and the
// player's edge probe) then cast with the enemy mask 0x42C11AB.
extern uint8_t g_enemyGroundProbe;
// Set by the player's ground check: the ground collision casts with 0x2E19E7.
extern uint8_t g_playerGroundProbe;

// Probe flags.
inline constexpr uint32_t kGroundProbeDisplace = 0x1;    // the probe takes the displacement
inline constexpr uint32_t kGroundProbeMessages = 0x2;    // near ground: messages 456, 458, 459
inline constexpr uint32_t kGroundProbeSnap = 0x4;        // the instance is moved onto the surface
inline constexpr uint32_t kGroundProbeSlide = 0x10;      // a steep surface counts as sliding
inline constexpr uint32_t kGroundProbeRound = 0x20;      // spheres and capsules are classified too
inline constexpr uint32_t kGroundProbeEnemy = 0x40;      // the enemy ground test's probe
// Result bits: ground found, steep or sliding ground, and no ground the
// instance reaches (it is airborne; the bit of Instance::groundState).
inline constexpr uint32_t kGroundResultFound = 0x1;
inline constexpr uint32_t kGroundResultSteep = 0x100000;
inline constexpr uint32_t kGroundResultAirborne = 0x10000;
// Instance::groundState bits.
inline constexpr uint32_t kInstanceGroundAirborne = 0x10000;
inline constexpr uint32_t kInstanceGroundGrounded = 0x1000000;
// The messages, each with the probe as its data.
inline constexpr int32_t kGroundMessageBelow = 455;
inline constexpr int32_t kGroundMessageGround = 456;
inline constexpr int32_t kGroundMessageSteep = 458;
inline constexpr int32_t kGroundMessageSliding = 459;
inline constexpr int32_t kGroundMessageNone = 461;
// Surface flag bits of the classification.
inline constexpr uint16_t kGroundSurfaceClass2 = 0x204;
inline constexpr uint16_t kGroundSurfaceClass1 = 0x840;
inline constexpr uint16_t kGroundSurfaceNotSteep = 0x420;
// The geometry class whose hits are never ground.
inline constexpr int32_t kGroundUnusableClass = 11;

// Result bit of standing on a rideable geometry (flag 0x40) of another
// instance, which the ride hook carried the instance with.
inline constexpr uint32_t kGroundResultRode = 0x200000;
// What carries an instance standing on a rideable geometry of another
// instance: installed by the game (null: nothing rides); it answers flags
// whose 0x10000 says the instance rode.
using InstanceRideHook = uint32_t (*)(Instance* platform, Instance* rider, const Geometry* geometry,
                                      const qel::Vector3& groundPoint, uint32_t flags);
void INSTANCE_SetRideHook(InstanceRideHook hook);
inline constexpr uint32_t kRideResultRode = 0x10000;

// The hit's surface normal made a unit vector (its z at most 1); false for a
// zero or non-finite normal, which is no usable hit.
bool INSTANCE_GroundSurfaceNormal(qel::Vector3& normal);

// Casts from position + up x direction to position - (the larger down
// distance) x direction (direction (0, 0, 1) when null or zero) with 0x42C11AB
// during the enemy ground test, 0x2E19E7 during the player's, else
// 0x442C11E3, the instance itself ignored. A near hit (no more than up + down
// 1 - 1 below the start) on a usable surface (a face, or a geometry not of
// class 11) is ground: the displacement along the direction goes into the
// probe's extra values, with its hit object and unit normal; then the
// messages, the move (components above 0.1) with kGroundProbeSnap, the last
// ground position, the grounded bit and the face. A surface that lies farther
// posts 455; no usable hit posts 461 (with kGroundProbeMessages); both set
// the airborne bit, in the instance and in the result. A zero or non-finite normal is no usable hit. The surface
// material is set in every case. Result: kGroundResult... bits; 0 for null.
uint32_t INSTANCE_CheckGroundCollision(Instance* instance, CollisionProbe* probe, uint32_t flags,
                                       const qel::Vector3* direction = nullptr);
