// What the corner states share: the animations of a corner link (its start,
// landing and corner animations with their alignment), the turn set for
// facing along it, and the route's step past a link. Positions in world
// units, +Z up. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_object_data.h"
#include "ai/state/enemy_jump.h"
#include "core/math/vector.h"

struct Instance;
struct EnemyCornerData;
struct EnemyMoveCornerMoveSwitchData;
struct MoveAnimSet;

// Probe lengths and masks of the corner states.
inline constexpr float kCornerSurfaceReach = 316.05f;
inline constexpr uint32_t kCornerSurfaceMask = 3;
inline constexpr uint32_t kCornerLandingMask = 0x042C11ABu;
inline constexpr float kCornerJumpRaise = 200.0f;
inline constexpr float kCornerJumpAcross = 100.0f;
inline constexpr float kCornerJumpDrop = 400.0f;
// Normals this close to parallel have no corner axis.
inline constexpr float kCornerAxisEpsilon = 6.1035156e-05f;
// A straight corner's time and speed (progress per unit of time).
inline constexpr float kCornerStraightTime = 10.0f;
inline constexpr float kCornerStraightSpeed = 0.1f;
// The walk rate's scale: cos(pi/4).
inline constexpr float kCornerWalkRateScale = 0.70710677f;
inline constexpr float kCornerContactStep = 10.0f;
inline constexpr float kCornerLinkEndReach = 160.0f;

// The link's direction with its part along the start normal taken out,
// normalised (zero when nothing is left).
qel::Vector3 CORNER_LinkDirection(const EnemyMoveCornerMoveSwitchData& link);

// The set's animated turns when they are usable and both `from` and `to`
// lie at least the set's turn radius apart and from the enemy; else null.
const TurnAnimSet* ENEMY_ChooseAnimatedTurnSet(const Instance* instance, const MoveAnimSet* set,
                                               const qel::Vector3& from, const qel::Vector3& to);
// The start (`takeOff`) or landing animation of the link's corner definition
// with its alignment: false (the request holding the fallback, or with
// `allowFallback` the candidate, unaligned) when there is none, its target
// lies behind the enemy or, with `continueRoute`, the way on bends beyond
// the definition's tolerance.
bool ENEMY_PrepareCornerAnim(EnemyJumpAnimRequest& request, const Instance* instance, const EnemyCornerData& data,
                             bool takeOff, bool continueRoute, bool allowFallback);
// The definition's corner animation in slot 0, stretched over the travel
// time `time` when it is a loaded animation that does not loop.
void ENEMY_PlayCornerAnim(Instance* instance, const JumpEntry* definition, float time);
// The route passes the link once the enemy is within 160 of `point` along
// its facing.
void ENEMY_AdvanceAtLinkEnd(Instance* instance, const qel::Vector3& point);
