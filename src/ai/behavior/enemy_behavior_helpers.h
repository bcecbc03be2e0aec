// What the behaviours share to act: requests of the body states on layer 0
// (or the layer named) with their typed payloads, the animation request every
// behaviour builds the same way, and small queries of the tree and the
// enemy. Each works on the enemy instance it is given and answers whether the
// state machine accepted the request. Main thread only.
#pragma once
#include <cstdint>

#include "ai/area_handle.h"
#include "ai/enemy_object_data.h"
#include "ai/state/enemy_state_records.h"

struct Instance;
class EnemyBehavior;
class EnemyBehaviorTreeContext;
class EnemyState;

// The animation request of the behaviours: `anim` for `duration` units (-1:
// until it ends), no facing, no turn set, alignment off.
EnemyAnimationSwitchData MakeAnimationRequest(const AnimRef* anim, int32_t duration = -1);
// "EnemyAnimationSwitchData" / "EnemyCrouchSwitchData" payloads for `stateName` on `layer`.
bool RequestAnimationState(Instance* instance, const char* stateName, const EnemyAnimationSwitchData& payload,
                           int32_t layer);
bool RequestCrouchState(Instance* instance, const char* stateName, const EnemyCrouchSwitchData& payload,
                        int32_t layer);
// A state with no payload on the main layer.
bool RequestPlainState(Instance* instance, const char* stateName);
// "MoveIdle" (a flyer's "FlyerMove") with a move payload: `goalPoint` and
// `moveDef` as given, the rest of the request the movement states' defaults.
// On acceptance the enemy's path probe has served: its goal becomes the
// previous goal and it is idle again.
bool RequestMove(Instance* instance, const qel::Vector3& goalPoint, const void* moveDef);
// The full request: on acceptance the route the route service stored for the
// enemy (when its probe is done) is the one followed, with the payload's
// arrival distance (below 0: the definition's default).
struct EnemyMoveSwitchData;
bool RequestMove(Instance* instance, const EnemyMoveSwitchData& payload);
// The move payload every behaviour starts from: `goalPoint` and `moveDef`
// as given, from the enemy's position, no final facing (tolerance -1), no
// follow, track or goal instance, engaging while it moves, the definition's
// step, stop animation and stand animation allowed, no time limit, and the
// definition's arrival distance and the object data's route radius.
EnemyMoveSwitchData MakeBehaviorMoveRequest(const Instance* instance, const qel::Vector3& goalPoint,
                                            const void* moveDef);

// Whether the enemy can reach `goal`, asked of the route service in the
// background every evaluation: an idle probe is issued from the enemy's
// position (false); a pending one answers false, a reachable one true; an
// unreachable one is let go (its goal the previous goal, idle) and answers
// false, so the next call asks again.
bool UpdatePathProbe(Instance* instance, const void* moveDef, const qel::Vector3& goal);
// Starts the enemy's probe from `from` to `to` with the definition's route
// flags and `radius` (at or below -1: the object data's horizontal
// navigation tolerance, 0 without navigation settings); the start area is
// the closest walkable area within 70 degrees of the enemy's up (none: the
// route service looks it up, as it does the goal's). Nothing while one is
// pending. True when the probe is now queued.
bool IssuePathProbe(Instance* instance, const void* moveDef, const qel::Vector3& from, const qel::Vector3& to,
                    float radius);

// |a - b| below d, in three dimensions / on x and y.
bool IsWithinDistance3D(const qel::Vector3& a, const qel::Vector3& b, float d);
bool IsWithinDistance2D(const qel::Vector3& a, const qel::Vector3& b, float d);

// The closest navigation area of `layer` to the point: when there is one,
// `out` is the point projected onto it.
bool SnapToNavArea(qel::Vector3& out, const qel::Vector3& point, int32_t layer);
// Whether `point` may be walked to: `out` is its nearest place on the
// navigation (a flyer's the flying volume's nearest free point, which our
// volume answers with the point itself; else its projection onto `area`) and
// the offset to it must lie within `horizontal` across the up axis (the
// world's for a flyer, the area's normal else) and within `vertical` along
// it. A ground enemy also needs a valid area that the kit reaches from the
// enemy's tracked navmesh area (or, without one, the area closest to `from`
// on its layer).
bool IsPointOnNavigation(const Instance* instance, const qel::Vector3& from, const qel::Vector3& point,
                         const AreaHandle& area, float horizontal, float vertical, qel::Vector3& out);

// The enemy's guard zones (EnemyCombat::guardZones). Circle `index`: false
// past the circle count.
bool GetGuardZone(const Instance* instance, int32_t index, qel::Vector3& centre, int32_t& radius,
                  int32_t& outerRadius);
// True without zones; inside a circle (within 320 along the world up axis and
// horizontally within its radius, the outer one with `useOuter`); or on the
// inner side of a half-plane.
bool IsInGuardZone(const Instance* instance, const qel::Vector3& point, bool useOuter);
// The point pulled onto circle `index` (scaled by `scale`) when it lies
// farther from the centre than the circle's radius; otherwise the point.
qel::Vector3 ClampToGuardZone(const Instance* instance, const qel::Vector3& point, bool useOuter, float scale,
                              int32_t index);

// The tactical searches' candidate filter: with a tactic record (not -1)
// the point is refused when the enemy's used positions hold {record, key}
// with its bit clear; otherwise, or with only a second record that they do
// not hold with its bit set, the point must lie in the guard zones (their
// outer radii while the first target is valid). Neither record: refused.
bool AcceptTacticalCandidate(const Instance* instance, const qel::Vector3& point, int32_t tacticRecord,
                             int32_t secondRecord, int32_t key);

// The behaviour lies on the chain from the context's active leaf up to (not
// including) the root.
bool IsOnActiveChain(const EnemyBehaviorTreeContext& context, const EnemyBehavior* behavior);
// The active leaf's type id is `typeId`; with no active leaf, whether it is -1.
bool IsActiveLeafType(const EnemyBehaviorTreeContext& context, int32_t typeId);
// No instance, a dying instance, or the main layer in "RegenerateDeath" or "Nap".
bool IsDeadOrNapping(const Instance* instance);
// The support kinds (markup kind bits) an enemy's movers can cross, from
// its movement component's flags: bit 0 every kind; 0 without one.
uint32_t ENEMY_TraversalMask(const Instance* instance);
// The target stands on a support (its query-328 markup item, in use and
// not switched off) of a kind the enemy can traverse.
bool CanReachTargetSupport(const Instance* instance, const Instance* target);
// The placement options of the enemy's intro (0 without one): 0x40000
// announces the spawn's end, 0x80000 starts the enemy napping.
inline constexpr uint32_t kPlacementAnnounceSpawnEnd = 0x40000;
inline constexpr uint32_t kPlacementStartsNapping = 0x80000;
uint32_t ENEMY_PlacementOptions(const Instance* instance);
// "Fall", "Splat", "Land", "Getup" or "FallDead".
bool IsAirborneState(const EnemyState* state);
// The panic record emptied: kind 0, no movement definition, the extra word
// 0, both instances gone, panic time 0.
struct EnemyPanicRecord;
void ClearPanicRecord(EnemyPanicRecord& record);
