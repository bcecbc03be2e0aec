// The small tests a landing candidate must pass before it is scored, and the
// landing classification that gives a candidate its status: how far the
// ground drops below the landing place and how high the player clears the
// edge on the way in. Pure functions of the candidate and the jump's arc.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "game/player/player_markup_tuning.h"
#include "game/player/jump_arc.h"
#include "game/traversal/jump_candidates.h"

struct MarkupItem;

// The candidate's point carried along with its markup to the arrival.
qel::Vector3& JUMP_PointAtArrival(qel::Vector3& out, const qel::Vector3& point, const JumpCandidate& candidate);

// The player's vertical speed at the candidate's time is below x.
bool JUMPVAL_ArrivalVerticalSpeedBelow(const JumpCandidate& candidate, const JumpArc& baseArc, float x);
// False only for a landing of status 5 or 6 whose clearance is at most x.
bool JUMPVAL_ClearanceAbove(const JumpCandidate& candidate, float x);
// Speeds of support or markup above this pass the reach test outright.
inline constexpr float kJumpReachMovingSpeed = 3.1605f;
// B lies horizontally within x of A (x grows by the drop when B is lower);
// always true while the support or the markup moves.
bool JUMPVAL_HorizontalReach(const qel::Vector3& a, const qel::Vector3& b, const JumpCandidate& candidate,
                             const qel::Vector3& supportVelocity, float x);
// B seen from A (A == B: straight on) points within limitDegrees of heading.
bool JUMPVAL_HeadingWithin(const qel::Vector3& a, const qel::Vector3& b, float heading, float limitDegrees);

// A column the landing must reach: offsets in three frames, its height and
// radius. Stored in an item's shape or in the markup tuning.
struct JumpReachVolume {
    float base[3];         // 0: in the instance's yaw frame
    float landing[3];      // 12: side, facing, up of the landing
    float path[3];         // 24: side, path, up of the path
    float columnHeight;    // 36
    float radius;          // 40
};
static_assert(sizeof(JumpReachVolume) == 44);
// The segment [segStart, segEnd] comes within radius + extraRadius of the
// column: horizontally beside it, or from its top or bottom end above or
// below it. sideShift is not read.
bool JUMP_ReachVolumeTest(const JumpReachVolume& volume, const qel::Vector3& pointA, float yaw,
                          const qel::Vector3& segStart, const qel::Vector3& segEnd, float extraRadius, float sideShift,
                          const qel::Vector3& facing, const JumpArc& arc);

// Horizontal speeds below this clear no edge; crossings flatter than 75°
// from the edge line take the arc at the landing time.
inline constexpr float kJumpEdgeClearanceSpeed = 10.0f;
inline constexpr float kJumpEdgeCrossingCos = 0.258819f;
// The height of the instance's origin above the landing point where the arc
// crosses the edge line; 0 for items without the ledge flag, slow jumps, or
// an arc that never crosses the edge's plane.
float JUMP_EdgeClearanceHeight(const MarkupItem* item, const JumpArc& arc, const qel::Vector3& edgeStart,
                               const qel::Vector3& edgeEnd, const qel::Vector3& landingPoint, float time,
                               const qel::Vector3& shift, const qel::Vector3& instancePosition);
// Where the arc's straight motion meets the vertical plane (point, normal):
// false when it runs along the plane.
bool JUMP_ArcCrossVerticalPlane(float& tOut, qel::Vector3& pointOut, const qel::Vector3& planePoint,
                                const qel::Vector3& planeNormal, const JumpArc& arc);

// The ground probe of a classification: ahead of the landing, from above
// the rules' band to below it.
inline constexpr float kJumpProbeAhead = 94.815f;
inline constexpr float kJumpProbeMargin = 31.605f;
inline constexpr uint32_t kJumpProbeRayFlags = 0x3c19e7;
// The classified candidate's arc and launch as the rules read them.
struct JumpLandingContext {
    JumpArc baseArc;
    float launchYaw = 0.0f;
    qel::Vector3 facing;     // the markup's facing at the candidate
    bool probeHit = false;
    float probeHitZ = 0.0f;
};
bool JUMP_LandingRuleMatches(const JumpLandingRule& rule, const JumpCandidate& candidate,
                             const JumpLandingContext& context);
// The status of the first matching rule whose code is not 13; 0 without one.
int32_t JUMP_FirstLandingStatus(const JumpLandingRule* rules, int32_t count, const JumpCandidate& candidate,
                                const JumpLandingContext& context);
