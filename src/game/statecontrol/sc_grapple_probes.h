// The world probes a player hanging on the grapple rope shares between its
// grapple conditions and the rope activities: walls to put the feet on, the
// wall at the bottom of the rope's arc, ground under the player, whether the
// rope hangs steeply enough, the swing velocity, the grapple's reach and the
// grapple record an instance carries. Every probe answers false (and leaves
// its output alone, unless it says otherwise) when the player has no grapple
// item, the item no rope, or the rope lacks a body the probe measures from.
// Game thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/gear/grapple_rope.h"
#include "instance/record/instance_grapple_info.h"

class Agent;
class Player;
struct ConditionScratch;
struct GrappleContact;
struct GrappleRope;
struct Instance;
struct SCCondition;

// The collision word of every grapple probe.
inline constexpr uint32_t kGrappleProbeRayFlags = 0x2C19E7;
// How far the player's end may be from a surface and still reach it (115 cm).
inline constexpr float kGrappleCatchDistance = 363.45751953125f;

// One probe ray from start to end ignoring `ignore`; a hit on a surface
// flagged 512 (faces) or 64 (primitives) counts as no hit.
struct CollisionHit;
bool PLAYER_GrappleRay(const qel::Vector3& start, const qel::Vector3& end, CollisionHit& hit, Instance* ignore);
// A wall: the normal lies strictly between 60 and 120 degrees from up.
bool PLAYER_GrappleIsWallNormal(const qel::Vector3& normal);

// The in-plane part of v for the plane of normal n: v itself when n is zero
// (every component within 2^-14 of 0); otherwise ((n x u) x n) x |v| x
// sin(theta), u = v normalised, theta the angle between u and n. A zero v
// gives zero.
qel::Vector3 VectorPlaneComponent(const qel::Vector3& v, qel::Vector3& out, const qel::Vector3& n);

// A wall the hanging player can put its feet on along `direction` (zero: no
// probe): out = {hit point, horizontal normal, found 1, count 0}.
bool PLAYER_GrappleProbeSupport(const qel::Vector3& direction, Instance* player, GrappleContact& out);
// The wall at the bottom of the rope's arc, else along the heading and its
// three quarter turns; out's found flag and count start at 0.
bool PLAYER_GrappleProbeWall(GrappleContact& out, Instance* player);
// Ground within `depth` under the player (its normal within 60 degrees of
// up). With nothing under it, a player on a rope with a user body keeps its
// swing velocity in its own axes.
bool PLAYER_GrappleProbeGround(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float depth);
// The rope's end point lies high enough above the player for the length
// between them.
bool PLAYER_GrappleRopeSupported(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The player may step onto what lies toward the rope's end in the way its
// move input points.
bool PLAYER_GrappleStepOnTest(Agent* agent, ConditionScratch* scratch, const SCCondition* item);
// The rope user body's velocity; else the instance's world velocity, and
// when that is zero the player's stored velocity.
qel::Vector3& PLAYER_GetSwingVelocity(Instance* player, qel::Vector3& out);

// PLAYER_GetGrappleMaxLength, g_grappleLengthOverride and PLAYER_GrappleItemFloat
// are the rope's (game/gear/grapple_rope.h).
// The rope's clearance: how many metres of the line from the player's upper
// body (its second bone, else its position) to the rope's end point are free
// of the world (a hit on a surface the probes ignore counts as free); 0
// without a rope or an end point.
float PLAYER_GrappleRopeClearance(Instance* player);
