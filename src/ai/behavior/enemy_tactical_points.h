// The level's tactical points as the enemies use them: the point records the
// store's query fills, the queries and claims on the global store (the
// occupancy map), the cover geometry tests, the cover data the enemy carries,
// and the operations on the enemy's tactical memory. The scored searches
// over these points are in enemy_tactical_search.h. Main thread only.
#pragma once
#include <cstdint>

#include "ai/area_handle.h"
#include "ai/enemy_object_data.h"
#include "ai/enemy_tactical_memory.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

struct Instance;
struct CoverSpot;

// One tactical point as the store's query gives it: where it is and how it
// faces (its -y axis points away from its cover), its cover's sector angle
// (degrees), depth and height, its navigation area on the asked layer, its
// area and id (the pair the bad list and the exclusions name; -1 for a point
// another enemy has claimed), its tactical kind, the candidate filter's flag
// bit and two words, and its own radius. Copying it counts its area again.
struct TacticalPoint {
    qel::Vector3 position;
    qel::Quat rotation;
    float sectorAngle = 0.0f;
    float depth = 0.0f;
    float height = 0.0f;
    AreaHandle areaRef;
    int32_t area = -1;
    int32_t kind = 0;
    int32_t pointId = -1;
    uint32_t flags = 0;
    int32_t words[2] = {-1, -1};
    float radius = 0.0f;
};

// The largest number of points one search looks at.
inline constexpr int32_t kTacticalQueryMax = 200;

// ---- the store ----

// A level point's id: its unit's id times this plus its index in the unit;
// its area is the unit's id.
inline constexpr int32_t kTacticalPointIdStride = 1024;

// Up to `max` points within `radius` of `center` on `layer`: unclaimed level
// points, and with `includeOccupied` also those other enemies claimed (with
// no id and area). The asking enemy's own claims never count against it.
// Their number; never more than `max` are written.
int32_t QueryTacticalPoints(const Instance* instance, const qel::Vector3& center, TacticalPoint* out, int32_t max,
                            float radius, bool includeOccupied, int32_t layer);
// The same around the instance the enemy's position tracker follows (the
// enemy), on the enemy's navigation layer.
int32_t QueryTacticalPoints(const Instance* instance, TacticalPoint* out, int32_t max, float radius,
                            bool includeOccupied);
// The record of point `id` (an unclaimed or claimed level point); false when
// the store holds none.
bool GetTacticalPoint(const Instance* instance, TacticalPoint& out, int32_t id, int32_t layer);
// The enemy's claim on `point` (the map's claim radius); its release takes
// every claim it holds.
void ClaimPoint(const Instance* instance, const qel::Vector3& point);
void ReleaseClaims(const Instance* instance);
// The store's blocked pairs hold {pointId, area}.
bool IsBadPoint(int32_t pointId, int32_t area);

// ---- the enemy's cover data ----

// The first cover-and-flank component along the chain from the enemy's
// current set, and the cover and at-cover data of the first that names them.
const EnemyCoverFlankComponent* GetCoverFlankComponent(const Instance* instance);
const EnemyCoverData* GetCoverData(const Instance* instance);
const EnemyAtCoverData* GetAtCoverData(const Instance* instance);
// The crouch data: the posture record (it carries the crouch height).
const EnemyPostureRecord* GetCrouchData(const Instance* instance);
// The thresholds of the pressure counter (the combat meter): 1000 and 750
// without cover data.
int32_t CoverPressureThreshold(const Instance* instance);
int32_t CrouchPressureThreshold(const Instance* instance);
// The pressure counter is at or above the cover / crouch threshold.
bool IsPressureAtCoverThreshold(const Instance* instance);
bool IsSuppressed(const Instance* instance);
// The enemy has crouch data and its stance group is 1.
bool IsCrouched(const Instance* instance);
// Data-block flag 0x80 is clear.
bool ENEMY_CanUseCoverTactics(const Instance* instance);
// The larger of the at-cover data's near and far distances; 158.025 without
// at-cover data.
float CoverReach(const Instance* instance);

// ---- cover geometry ----

// A cover query: from `origin` (the enemy) against `threat` (its target),
// `toward` the horizontal unit direction from origin to threat (the enemy's
// facing where they meet); a flank query adds the direction it flanks along.
struct CoverQuery {
    qel::Vector3 threat;
    qel::Vector3 origin;
    qel::Vector3 toward;
    const EnemyCoverParams* params = nullptr;
    int32_t excludedId = -1;
    int32_t excludedArea = -1;
    void Init(const Instance* instance, const qel::Vector3& targetPos, const EnemyCoverParams* cover,
              int32_t excludeId, int32_t excludeArea);
};
// Sides: 1 rotated +45 degrees, 2 rotated -45, 3 straight at the threat, 4 away.
struct FlankQuery {
    qel::Vector3 threat;
    qel::Vector3 origin;
    qel::Vector3 toward;
    qel::Vector3 flankDirection;
    const EnemyFlankParams* params = nullptr;
    int32_t excludedId = -1;
    int32_t excludedArea = -1;
    void Init(const Instance* instance, const qel::Vector3& targetPos, int32_t side, const EnemyFlankParams* flank,
              int32_t excludeId, int32_t excludeArea);
};
// The flee tuning's search terms (floats at its offsets): 0 the cost of a
// recent point, 24 the penalty of a point that does not shield, 28 the score
// limit, 32 and 36 the preferred distance from the threat and its weight, 40
// and 44 those from the enemy.
struct FleeSearchTerms {
    float recentCost = 0.0f;
    float scoreLimit = 0.0f;
    float preferredThreatDistance = 0.0f;
    float threatDistanceWeight = 0.0f;
    float preferredEnemyDistance = 0.0f;
    float enemyDistanceWeight = 0.0f;
    float noShieldPenalty = 0.0f;
};
struct FleeQuery {
    qel::Vector3 threat;
    qel::Vector3 origin;
    const FleeSearchTerms* terms = nullptr;
    int32_t excludedId = -1;
    int32_t excludedArea = -1;
};

// The shield test of a point against a threat: in front of the point beyond
// its depth + 632.1, inside its sector, at a positive horizontal distance,
// and low enough that the point's height hides the enemy (half its crouch
// height at a low cover, else its query-347 point above its feet); with
// cover data the point must fit it too.
bool PointShieldsFrom(const Instance* instance, const TacticalPoint& point, const qel::Vector3& threat);
bool CoverPointFitsData(const TacticalPoint& point, const EnemyCoverData* coverData, const EnemyPostureRecord* crouch);
// tan(half the sector angle) x depth of point `pointId`; 0 when missing.
float CoverHalfWidthAt(const Instance* instance, int32_t pointId);
// The target lies in front of the spot along `direction` and laterally
// inside [lower, upper], or within the cone of half angle `angle` beyond
// the nearer edge.
bool CoverShieldsFrom(const qel::Vector3& targetPos, const qel::Vector3& spotPos, const qel::Vector3& direction,
                      float upper, float lower, float angle);
// The enemy stands in the box before the spot: |along| < depth and
// |lateral| < halfWidth (strict).
bool IsWithinSpotBox(const qel::Vector3& enemyPos, const qel::Vector3& spot, const qel::Vector3& direction,
                     float depth, float halfWidth);
bool IsCoverPointUsable(const Instance* instance, int32_t pointId, const qel::Vector3& targetPos);
bool IsPointWithinCoverReach(const Instance* instance, int32_t pointId);
bool IsLowCoverSpot(const Instance* instance, const CoverSpot& spot);
bool IsPointNearEnemy(const Instance* instance, int32_t pointId);
// The angle between two directions in the horizontal plane; false when
// either has no horizontal length.
bool HorizontalAngleBetween(const qel::Vector3& a, const qel::Vector3& b, float& angle);

// The way from the enemy towards `goal` (at most `maxDist` of it; a negative
// limit: all of it) probed over its navigation layer with the object's reach
// radius (31.605 when it gives none): `out` is where the probe stopped. True
// when the probe got at least the smaller of the move-by path range's
// distances and the way is no longer than the larger; false without the
// cover-and-flank component or a navigation area under the enemy.
bool ProbeMoveByPath(qel::Vector3& out, const qel::Vector3& goal, float maxDist, const Instance* instance);

// ---- the enemy's tactical memory ----

EnemyTacticalMemory* TacticalMemory(const Instance* instance);
void SetCurrentTacticalPoint(const Instance* instance, const qel::Vector3& point, int32_t layer, int32_t area,
                             int32_t id, Instance* object);
bool GetPreviousTacticalPoint(const Instance* instance, EnemyTacticalMemory::Previous& out);
// The point the enemy reached: the combat phase restarts at 0; a point with
// an id, or an object whose serial still matches, becomes the previous point
// and joins the ring of recent positions.
void RecordPreviousTacticalPoint(const Instance* instance, const qel::Vector3& point, int32_t area, int32_t id,
                                 Instance* object, uint32_t serial, int32_t kind);
// Steps back from the newest of the eight recent positions to the first
// within 640 of `point` on every axis; -1 when none is.
int32_t RecentPointIndex(const Instance* instance, const qel::Vector3& point);
// The current point failed the enemy: its object (while its serial matches)
// or its id joins the bad list.
void MarkTacticalPointBad(const Instance* instance);
void AddBadObject(const Instance* instance, const Instance* object, int32_t area);
void AddBadPoint(const Instance* instance, int32_t id, int32_t area);
// The bad list holds the point pair {id, area}.
bool IsBadListed(const Instance* instance, int32_t id, int32_t area);

// Tuning settings of the searches.
inline constexpr float kRecentPointRange = 640.0f;
inline constexpr float kRecentPointCost = 2000.0f;
inline constexpr float kNearKindRange = 320.0f;
inline constexpr float kDefaultCoverReach = 158.025f;
inline constexpr float kShieldDepthMargin = 632.1f;
inline constexpr float kTacticalDegrees = 0.01745329238474369f;

// The main layer runs "StandToCrouch", "CrouchToStand" or "CombatStep".
bool IsChangingPosture(const Instance* instance);
