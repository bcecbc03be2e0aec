// Where an enemy goes beyond the plain helpers: a point on an orbit round a
// centre (kept clear of obstacles for flyers), the point where it meets a
// moving target, and a despawn point near its spawner shifted so that the
// despawn animation ends there. Each works on the enemy instance it is given
// and keeps no state. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_object_data.h"
#include "ai/game_time.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

struct Instance;
struct EnemyMoveSwitchData;

// What Circle keeps of its current move.
struct CircleRecord {
    qel::Vector3 startPoint;
    qel::Vector3 goal;
    qel::Vector3 centre;   // the unset point while the centre is the target
    const EnemyMoveDef* moveDef = nullptr;
    int32_t enemyArea = 0;
    int32_t targetArea = 0;
    // The pause between moves: it runs from `timerStart` for
    // `timerDuration` whole seconds.
    GameTime timerStart{};
    int32_t timerDuration = 0;
};

// The point a query answers when it has none (every coordinate the float's
// largest value).
qel::Vector3 UnsetPoint();
bool IsUnsetPoint(const qel::Vector3& p);

// The enemy's behaviour movement tuning, or null.
const EnemyBehaviorMoveTuning* FindBehaviorMoveTuning(const Instance* instance);

// ---- orbits ----

// The record's centre when set; else the first target's position raised by a
// random height between the tuning's flying bounds; else the unset point.
qel::Vector3 CirclePoint(const CircleRecord& record, Instance* instance);
// The orbit point for `point` (the unset point without a tuning): a flyer's
// point is first taken to the flying volume's nearest free point; with the
// sweep switch up to 5 sweeps push it clear of obstacles, and when none
// frees it the fallbacks decide.
qel::Vector3 FindFreeCirclePosition(Instance* instance, const qel::Vector3& point);
// `count` rays of `length` round `point`, `step` radians apart starting along
// -y, through the flying volume: `box` holds their end points, `push` the
// sum of how far each blocked ray fell short. True when nothing was blocked
// (always for a ground enemy).
struct BoundingBox {
    qel::Vector3 min;
    qel::Vector3 max;
    void Extend(const qel::Vector3& p);
};
bool SweepAround(qel::Vector3& push, BoundingBox& box, Instance* instance, const qel::Vector3& point, float length,
                 int32_t count, float step);
// The point at the orbit radius from `centre`, turned by the step angle from
// the direction centre -> enemy towards the enemy's facing side (an enemy
// closer than the enter threshold first takes the close radius along its
// facing).
qel::Vector3 PlaceOnOrbit(const Instance* instance, const qel::Vector3& centre, const EnemyCircleDefinition& definition);
// The circling move's payload from the record (on a payload built with its
// defaults).
void FillCircleMoveRequest(Instance* instance, EnemyMoveSwitchData& moveData, const CircleRecord& record);

// ---- intercepting a moving target ----

// Where a pursuer at `pursuer` running at `speed` meets a target starting at
// `start` with `velocity`, within `maxTime` units; false when it cannot.
bool SolveIntercept(qel::Vector3& out, const qel::Vector3& start, const qel::Vector3& velocity,
                    const qel::Vector3& pursuer, float speed, float maxTime);
// The point to run to for meeting `target` (`point` unless every step
// succeeds: a target answering query 328 is not led).
qel::Vector3 PredictInterceptPoint(Instance* instance, Instance* target, const qel::Vector3& point, int32_t animation,
                                   bool useMotion, float leadTime, float speed);
// The speed of the root of animation-table entry `animation` (0 for an id
// with bit 0x8000, an id past the table, an empty entry, an animation that is
// not loaded or lasts no time); `out` (may be null) its velocity.
float AnimationRootSpeed(qel::Vector3* out, const Instance* instance, int32_t animation);

// ---- despawn points ----

// The spawner or one of the points of its spawn table's current row (its
// answer to query 369) nearest the enemy
// that does not lie beyond the midpoint towards the target; false without a
// valid target, a spawner or a qualifying point.
bool FindDespawnPoint(qel::Vector3& point, qel::Quat& orientation, int32_t& area, Instance* instance);
// Shifts the point so that the spawn tuning's despawn animation played from
// there ends on it, turned by a half turn; false without a despawn animation
// of kind 1 or an entry and record for it.
bool AlignDespawnPoint(qel::Vector3& point, qel::Quat& orientation, const Instance* instance);

// Where a boxed-in flyer has room: eight rays from `point` against solid
// geometry, 45 degrees apart and as long as its orbit radius over cos 45
// degrees, give the largest clearances along x and y; the answer is the
// point that far along both, or short of what stands on the straight flight
// there. The zero point for an enemy without a 3D mover or a movement
// tuning.
qel::Vector3 FlyerClearanceProbe(const Instance* instance, const qel::Vector3& point);
