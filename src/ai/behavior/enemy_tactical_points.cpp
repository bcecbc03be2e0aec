/*
 * Finds, judges and remembers the points enemies use for cover and flanking. Queries read the
 * shared occupancy map, whose records FillPoint copies into plain TacticalPoint values, and the
 * geometry tests weigh such a point against a threat using the enemy's cover and posture tuning.
 * Claims go into the same map under a key made from the enemy's serial, so ReleaseClaims can find
 * them again. What an enemy has used or found bad lives in its own data block, and
 * SetCurrentTacticalPoint must have stored a point before MarkTacticalPointBad has one to list.
 */
#include "ai/behavior/enemy_tactical_points.h"

#include <algorithm>
#include <cmath>

#include "ai/behavior/enemy_cover_spot.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_queries.h"
#include "ai/state/enemy_nav_probe.h"
#include "core/math/scalar.h"
#include "game/markup/enemy_occupancy_map.h"
#include "instance/record/instance.h"

namespace {

constexpr int32_t kDefaultCoverPressure = 1000;
constexpr int32_t kDefaultCrouchPressure = 750;
// Store types of the two query forms (bits 1 << type): level points, and
// with the occupied ones the points other enemies claimed.
constexpr uint32_t kMaskFree = 1u << kOccupancyKindLevel;
constexpr uint32_t kMaskWithOccupied = kMaskFree | (1u << kOccupancyTypeClaimed);

// Claims are added, looked up and removed under this one key, so the functions of this code must
// all build it here. It follows the serial, not the address, and is 0 for no instance.
uint32_t ClaimKey(const Instance* instance) {
    return instance != nullptr ? instance->serial + EnemyPositionTracker::kSecondKey : 0;
}

// The record of map entry `r` as the query callback fills it.
void FillPoint(const EnemyOccupancyMap& map, int32_t r, const Instance* asker, int32_t layer, TacticalPoint& out) {
    const OccupancyRecord& record = map.RecordAt(r);
    out = TacticalPoint{};
    out.position = map.PointAt(r);
    out.rotation = record.rotation;
    out.sectorAngle = record.values[0];
    out.depth = record.values[1];
    out.height = record.values[2];
    out.kind = record.tacticalKind;
    out.flags = record.levelFlag & 1u;
    out.words[0] = record.tacticWords[0];
    out.words[1] = record.tacticWords[1];
    out.radius = record.radius;
    // A claimed entry has no level identity, so the function stops here and the point keeps the
    // default area, areaRef and pointId of a fresh TacticalPoint. Code that receives occupied
    // points must expect that.
    if (map.StoreTypeAt(r, ClaimKey(asker)) == kOccupancyTypeClaimed) return;
    const OccupancyKey& key = map.KeyAt(r);
    const int32_t unit = OccupancyKeyUnit(key);
    if (layer >= 0 && layer < kOccupancyNavLayers) out.areaRef = record.navAreas[layer];
    out.area = unit;
    // Packs the unit and the number within it into one id, which GetTacticalPoint takes apart
    // again by division and remainder. If the stride were 1000, unit 3 and number 7 would give
    // 3007. The number must stay below the stride or the id would name another unit's point.
    out.pointId = unit * kTacticalPointIdStride + static_cast<int32_t>(key.hi);
}

int32_t NavLayerOf(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? block->navLayer.layer : 0;
}

// Walks the chain of component sets until one has a cover component with the wanted data filled
// in. A component that lacks that data is passed over, so GetCoverData and GetAtCoverData can
// answer from different sets for the same enemy.
const EnemyCoverFlankComponent* FindCoverAlongChain(const Instance* instance, bool wantCover, bool wantAtCover) {
    for (const EnemyComponentSet* set = ENEMY_GetCurrentComponentSet(instance); set != nullptr;) {
        set = ENEMY_FindSetWithComponent(set, kEnemySlotCoverFlank);
        if (set == nullptr) return nullptr;
        const auto* cover = static_cast<const EnemyCoverFlankComponent*>(set->Slot(kEnemySlotCoverFlank));
        if ((!wantCover || !cover->coverData.IsNull()) && (!wantAtCover || !cover->atCoverData.IsNull())) return cover;
        // The walk has to step past the set just examined, since the search begins at the set it
        // is given and would otherwise return the same one forever.
        set = set->next.Get();
    }
    return nullptr;
}


// The rule of IsLowCoverSpot on a point's height.
bool IsLowCoverHeight(const Instance* instance, float height) {
    const EnemyCoverData* cover = GetCoverData(instance);
    const EnemyPostureRecord* crouch = GetCrouchData(instance);
    // The range includes its lower end and excludes its upper one. With a crouch height of 60 and
    // a low cover height of 110, a point of 60 or 109 is low cover and one of 110 is not.
    return cover != nullptr && crouch != nullptr && crouch->crouchHeight <= height && height < cover->lowCoverHeight;
}

// A stored object counts only while it still carries the serial noted with it; a different serial
// means the record now stands for something else. A null object never matches, whatever the
// serial.
bool SerialMatches(const Instance* object, uint32_t serial) { return object != nullptr && object->serial == serial; }

}  // namespace

// ---- the store ----

int32_t QueryTacticalPoints(const Instance* instance, const qel::Vector3& center, TacticalPoint* out, int32_t max,
                            float radius, bool includeOccupied, int32_t layer) {
    EnemyOccupancyMap* map = EnemyOccupancyMap::Get();
    if (map == nullptr || out == nullptr || max <= 0) return 0;
    int32_t found[kTacticalQueryMax];
    // The caller's room, and never more than one search looks at.
    const int32_t room = std::min(max, kTacticalQueryMax);
    const int32_t n = map->QueryTacticalRecords(center, radius, layer, includeOccupied ? kMaskWithOccupied : kMaskFree,
                                                ClaimKey(instance), found, room);
    for (int32_t i = 0; i < n; ++i) FillPoint(*map, found[i], instance, layer, out[i]);
    return n;
}

// Searches around the enemy's own position on its own navigation layer.
int32_t QueryTacticalPoints(const Instance* instance, TacticalPoint* out, int32_t max, float radius,
                            bool includeOccupied) {
    if (instance == nullptr) return 0;
    return QueryTacticalPoints(instance, instance->position, out, max, radius, includeOccupied, NavLayerOf(instance));
}

bool GetTacticalPoint(const Instance* instance, TacticalPoint& out, int32_t id, int32_t layer) {
    const EnemyOccupancyMap* map = EnemyOccupancyMap::Get();
    // Negative ids, among them the -1 that stands for no point, are refused before the division
    // and remainder below, which would give meaningless parts for them.
    if (map == nullptr || id < 0) return false;
    const int32_t r = map->FindLevelRecord(id / kTacticalPointIdStride, static_cast<uint32_t>(id % kTacticalPointIdStride));
    if (r < 0 || map->RecordAt(r).box == nullptr) return false;
    // The store type depends on who asks. A record found by its id still fails here when it does
    // not count as a plain level point for this enemy.
    if (map->StoreTypeAt(r, ClaimKey(instance)) != kOccupancyKindLevel) return false;
    FillPoint(*map, r, instance, layer, out);
    return true;
}

// Adds an entry on each call and does not remove earlier ones, so an enemy that moves on to
// another point keeps its old claim until ReleaseClaims runs.
void ClaimPoint(const Instance* instance, const qel::Vector3& point) {
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get(); map != nullptr && instance != nullptr)
        map->Add(point, EnemyOccupancyMap::kClaimRadius, ClaimKey(instance));
}

void ReleaseClaims(const Instance* instance) {
    EnemyOccupancyMap* map = EnemyOccupancyMap::Get();
    if (map == nullptr || instance == nullptr) return;
    // One enemy may hold several entries under this key, so they are removed until a lookup finds
    // none.
    const uint32_t key = ClaimKey(instance);
    while (map->FindOccupant(key) >= 0) map->Remove(key);
}

// Asks the shared map about the pair of point and area, so the answer is the same for whichever
// enemy needs it. IsBadListed, in contrast, looks at one enemy's own list. Without a map no point
// is bad.
bool IsBadPoint(int32_t pointId, int32_t area) {
    const EnemyOccupancyMap* map = EnemyOccupancyMap::Get();
    return map != nullptr && map->IsPairBlocked(pointId, area);
}

// ---- the enemy's cover data ----

const EnemyCoverFlankComponent* GetCoverFlankComponent(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyCoverFlankComponent>(ENEMY_GetCurrentComponentSet(instance),
                                                           kEnemySlotCoverFlank);
}

const EnemyCoverData* GetCoverData(const Instance* instance) {
    const EnemyCoverFlankComponent* cover = FindCoverAlongChain(instance, true, false);
    return cover != nullptr ? cover->coverData.Get() : nullptr;
}

const EnemyAtCoverData* GetAtCoverData(const Instance* instance) {
    const EnemyCoverFlankComponent* cover = FindCoverAlongChain(instance, false, true);
    return cover != nullptr ? cover->atCoverData.Get() : nullptr;
}

const EnemyPostureRecord* GetCrouchData(const Instance* instance) { return GetPostureComponent(instance); }

// With the defaults of 1000 and 750, a meter of 800 makes the enemy suppressed but does not yet
// reach the cover threshold. Both thresholds are inclusive, so a meter of exactly 750 already
// suppresses.
int32_t CoverPressureThreshold(const Instance* instance) {
    const EnemyCoverData* data = GetCoverData(instance);
    return data != nullptr ? data->coverPressure : kDefaultCoverPressure;
}

int32_t CrouchPressureThreshold(const Instance* instance) {
    const EnemyCoverData* data = GetCoverData(instance);
    return data != nullptr ? data->crouchPressure : kDefaultCrouchPressure;
}

bool IsPressureAtCoverThreshold(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && block->combat.meter >= CoverPressureThreshold(instance);
}

bool IsSuppressed(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && block->combat.meter >= CrouchPressureThreshold(instance);
}

bool IsCrouched(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    // The posture field alone is not enough: an enemy without posture data never counts as
    // crouched.
    return block != nullptr && GetCrouchData(instance) != nullptr && block->crouched == 1;
}

bool IsChangingPosture(const Instance* instance) {
    // The transition is recognised by state name, so renaming one of these states would silently
    // make this answer false for it.
    return ENEMY_IsInState(instance, "StandToCrouch") || ENEMY_IsInState(instance, "CrouchToStand") ||
           ENEMY_IsInState(instance, "CombatStep");
}

bool ENEMY_CanUseCoverTactics(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr && !block->flags.Test(kEnemyFlagNoCoverTactics);
}

float CoverReach(const Instance* instance) {
    const EnemyAtCoverData* data = GetAtCoverData(instance);
    // Takes the larger of the two distances, so it does not matter which of them the data holds as
    // near and which as far.
    return data != nullptr ? std::max(data->nearDistance, data->farDistance) : kDefaultCoverReach;
}

// ---- cover geometry ----

void CoverQuery::Init(const Instance* instance, const qel::Vector3& targetPos, const EnemyCoverParams* cover,
                      int32_t excludeId, int32_t excludeArea) {
    threat = targetPos;
    origin = instance != nullptr ? instance->position : qel::Vector3();
    toward = qel::Vector3(threat.x - origin.x, threat.y - origin.y, 0.0f);
    // A threat straight above or below gives no horizontal direction to normalise, so the enemy's
    // heading is used instead. This keeps toward a usable horizontal direction for the tests that
    // build on it.
    if (toward.x == 0.0f && toward.y == 0.0f) {
        qel::Vector3FromHeading(toward, instance != nullptr ? instance->rotation.z : 0.0f);
        toward.z = 0.0f;
    } else {
        qel::Vector3Normalize(toward);
    }
    params = cover;
    excludedId = excludeId;
    excludedArea = excludeArea;
}

void FlankQuery::Init(const Instance* instance, const qel::Vector3& targetPos, int32_t side,
                      const EnemyFlankParams* flank, int32_t excludeId, int32_t excludeArea) {
    // Borrows the direction handling of CoverQuery, including its fallback to the heading. The
    // null params are merely stored in the temporary and never read.
    CoverQuery base;
    base.Init(instance, targetPos, nullptr, excludeId, excludeArea);
    threat = base.threat;
    origin = base.origin;
    toward = base.toward;
    constexpr float kQuarter = 0.7853982f;
    // Side 1 turns the direction to the threat by +45 degrees, 3 goes straight at it and 4
    // straight away from it. Any other value, not just 2, turns by -45 degrees.
    switch (side) {
    case 1: qel::Vector3RotateAboutZ(flankDirection, toward, kQuarter); break;
    case 3: flankDirection = toward; break;
    case 4: flankDirection = qel::Vector3(-toward.x, -toward.y, -toward.z); break;
    default: qel::Vector3RotateAboutZ(flankDirection, toward, -kQuarter); break;
    }
    params = flank;
    excludedId = excludeId;
    excludedArea = excludeArea;
}

bool CoverPointFitsData(const TacticalPoint& point, const EnemyCoverData* coverData,
                        const EnemyPostureRecord* crouch) {
    // Without cover data there are no limits to break, so every point fits.
    if (coverData == nullptr) return true;
    if (point.sectorAngle < coverData->minSectorAngle || point.sectorAngle > coverData->maxSectorAngle) return false;
    // A point lower than the low cover height is still accepted if the enemy can crouch and the
    // point is at least as high as its crouch. With a crouch height of 60 and a low cover height
    // of 110, a height of 50 fails, 80 needs posture data and 120 passes this test either way.
    if (point.height < coverData->lowCoverHeight && (crouch == nullptr || point.height < crouch->crouchHeight))
        return false;
    // A negative maximum switches that limit off, here for the height and below for the depth. The
    // minimum depth has no such switch.
    if (coverData->maxHeight >= 0.0f && point.height > coverData->maxHeight) return false;
    if (point.depth < coverData->minDepth) return false;
    return coverData->maxDepth < 0.0f || point.depth <= coverData->maxDepth;
}

bool PointShieldsFrom(const Instance* instance, const TacticalPoint& point, const qel::Vector3& threat) {
    if (instance == nullptr) return false;
    // The threat in the point's frame: its -y axis faces the threat.
    const qel::Vector3 local =
        qel::QuatRotated(qel::QuatConjugated(point.rotation), qel::Vector3DiffXYZ(threat, point.position));
    // The margin makes the threat stand clearly beyond the cover, not inside it or on its edge. In
    // the point's frame the way to the threat runs along -y, hence the sign change in the next
    // test.
    const float depth = point.depth + kShieldDepthMargin;
    if (!(-local.y > depth)) return false;
    const float bearing = std::fabs(qel::AngleWrapPi(qel::Vector3ToYaw(local)));
    if (!(bearing < point.sectorAngle * kTacticalDegrees)) return false;
    const float horizontal = std::sqrt(local.x * local.x + local.y * local.y);
    if (!(horizontal > 0.0f)) return false;
    // u is the height above the ground that has to be hidden: half the crouch height behind low
    // cover, otherwise the height of marker point 1 above the enemy's position, or 0 when that
    // marker is not found.
    float u = 0.0f;
    if (IsLowCoverHeight(instance, point.height)) {
        // The crouch data needs no null check here, because IsLowCoverHeight answers true only
        // when that data exists.
        u = GetCrouchData(instance)->crouchHeight * 0.5f;
    } else {
        qel::Vector3 eye;
        if (ENEMY_FindMarkerPoint(instance, 1, eye)) u = std::max(0.0f, eye.z - instance->position.z);
    }
    // Compares two slopes from height u: to the top of the cover and to the threat. With height
    // 100, u 40 and depth 50 the cover's slope is 1.2. A threat 200 up at a distance of 400 has
    // slope 0.4 and is blocked, while at a distance of 100 it has 1.6 and looks over the top.
    if ((point.height - u) / depth < (local.z - u) / horizontal) return false;
    return CoverPointFitsData(point, GetCoverData(instance), GetCrouchData(instance));
}

float CoverHalfWidthAt(const Instance* instance, int32_t pointId) {
    TacticalPoint point;
    if (!GetTacticalPoint(instance, point, pointId, NavLayerOf(instance))) return 0.0f;
    // Half the sector angle opened over the point's depth: a sector of 90 degrees and a depth of
    // 50 give tan 45 * 50 = 50. The 0 returned for a point that cannot be looked up is no
    // different from a width of 0.
    return std::tan(point.sectorAngle * kTacticalDegrees * 0.5f) * point.depth;
}

bool CoverShieldsFrom(const qel::Vector3& targetPos, const qel::Vector3& spotPos, const qel::Vector3& direction,
                      float upper, float lower, float angle) {
    // How far the target lies ahead of the spot along the direction (which
    // points from the enemy to the target): it must be in front.
    const qel::Vector3 t = qel::Vector3DiffXYZ(targetPos, spotPos);
    // g and l split the offset into a part along the direction and a part across it, which are
    // true distances only if the direction is a horizontal unit vector.
    const float g = t.x * direction.x + t.y * direction.y;
    if (!(g > 0.0f)) return false;
    // The target's offset across the direction, seen from the spot.
    const float l = direction.x * t.y - direction.y * t.x;
    if (lower <= l && l <= upper) return true;
    // Outside the strip between lower and upper the target may still lie in a cone that widens
    // with distance. With bounds of -50 and 50, an angle of 45 degrees and g = 100, the cone adds
    // 100 on each side: a target at l = 120 is 70 outside and passes, one at 160 is 110 outside
    // and fails.
    const float cone = g * std::tan(angle);
    return l > upper ? cone > l - upper : cone > lower - l;
}

bool IsWithinSpotBox(const qel::Vector3& enemyPos, const qel::Vector3& spot, const qel::Vector3& direction,
                     float depth, float halfWidth) {
    const qel::Vector3 v = qel::Vector3DiffXYZ(enemyPos, spot);
    // The absolute value lets the box reach equally far ahead of the spot and behind it, so its
    // full length is twice the depth. A position exactly on an edge is outside.
    if (!(std::fabs(direction.x * v.x + direction.y * v.y) < depth)) return false;
    const float lateral = -direction.y * v.x + direction.x * v.y;
    return -halfWidth < lateral && lateral < halfWidth;
}

// Looks the point up afresh, so one that no longer counts as a level point for this enemy is
// unusable even if its shape would still shield from the target.
bool IsCoverPointUsable(const Instance* instance, int32_t pointId, const qel::Vector3& targetPos) {
    TacticalPoint point;
    return GetTacticalPoint(instance, point, pointId, NavLayerOf(instance)) &&
           PointShieldsFrom(instance, point, targetPos);
}

bool IsPointWithinCoverReach(const Instance* instance, int32_t pointId) {
    TacticalPoint point;
    if (instance == nullptr || !GetTacticalPoint(instance, point, pointId, NavLayerOf(instance))) return false;
    const float reach = CoverReach(instance);
    // Squared lengths are compared to avoid a root. Height counts too, so a point on another floor
    // can be out of reach although it is close on the map.
    return qel::Vector3LengthSquared(qel::Vector3DiffXYZ(point.position, instance->position)) < reach * reach;
}

bool IsLowCoverSpot(const Instance* instance, const CoverSpot& spot) {
    TacticalPoint point;
    return GetTacticalPoint(instance, point, spot.pointId, NavLayerOf(instance)) &&
           IsLowCoverHeight(instance, point.height);
}

// Here the limit is the point's own radius, where IsPointWithinCoverReach uses the enemy's tuned
// reach.
bool IsPointNearEnemy(const Instance* instance, int32_t pointId) {
    TacticalPoint point;
    if (instance == nullptr || !GetTacticalPoint(instance, point, pointId, NavLayerOf(instance))) return false;
    return qel::Vector3LengthSquared(qel::Vector3DiffXYZ(point.position, instance->position)) <
           point.radius * point.radius;
}

bool HorizontalAngleBetween(const qel::Vector3& a, const qel::Vector3& b, float& angle) {
    const float la = std::sqrt(a.x * a.x + a.y * a.y);
    const float lb = std::sqrt(b.x * b.x + b.y * b.y);
    if (!(la > 0.0f) || !(lb > 0.0f)) return false;
    const float dot = (a.x / la) * (b.x / lb) + (a.y / la) * (b.y / lb);
    // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos
    // returns NaN, so both ends are handled apart. The angle has no sign and lies between 0 and
    // pi; it is left unwritten when one vector has no horizontal length.
    if (dot >= 1.0f)
        angle = 0.0f;
    else if (dot <= -1.0f)
        angle = static_cast<float>(qel::kPi);
    else
        angle = std::acos(dot);
    return true;
}

bool ProbeMoveByPath(qel::Vector3& out, const qel::Vector3& goal, float maxDist, const Instance* instance) {
    constexpr float kDefaultReachRadius = 31.605f;
    constexpr float kProbeLinkAngle = 60.0f;
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    const EnemyCoverFlankComponent* component = GetCoverFlankComponent(instance);
    if (block == nullptr || component == nullptr) return false;
    const qel::Vector3 direction = qel::Vector3DiffXYZ(goal, instance->position);
    float length = qel::Vector3Length(direction);
    // A negative maxDist means no cap. The cap is applied before the range test at the end, so a
    // goal 700 away with a cap of 500 is judged as a move of 500. The direction keeps its full
    // length, since the probe takes the length separately.
    if (maxDist >= 0.0f && length > maxDist) length = maxDist;
    if (!(length > 0.0f)) return false;
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    const float radius = data != nullptr && data->radius > 0.0f ? data->radius : kDefaultReachRadius;
    const qel::Vector3 up(0.0f, 0.0f, 1.0f);
    NavSearchParams walkable;
    NavProbeResult probe;
    if (!NavProbeFromPosition(probe, instance->position, direction, up, length, block->navLayer.layer, walkable, radius,
                              kProbeLinkAngle))
        return false;
    // Written before the range test, so a caller can find a changed point in out even when the
    // answer is false.
    out = probe.point;
    const float a = static_cast<float>(component->moveByPathRange[0]);
    const float b = static_cast<float>(component->moveByPathRange[1]);
    // The walk must get at least as far as the smaller bound, and the requested length must not
    // exceed the larger one. With bounds of 200 and 600, a request of 500 that stops at 250
    // passes, one that stops at 150 fails, and a request of 700 fails even when walked to its end.
    // The bounds may be stored in either order.
    return probe.distance >= std::min(a, b) && length <= std::max(a, b);
}

// ---- the enemy's tactical memory ----

EnemyTacticalMemory* TacticalMemory(const Instance* instance) {
    EnemyDataBlock* block = ENEMY_GetData(instance);
    return block != nullptr ? &block->combat.tactical : nullptr;
}

void SetCurrentTacticalPoint(const Instance* instance, const qel::Vector3& point, int32_t layer, int32_t area,
                             int32_t id, Instance* object) {
    EnemyTacticalMemory* memory = TacticalMemory(instance);
    if (memory == nullptr) return;
    memory->current.point = point;
    memory->current.layer = layer;
    memory->current.area = area;
    memory->current.pointId = id;
    memory->current.object = object;
    // The serial is noted together with the pointer so that MarkTacticalPointBad can tell later
    // whether the object is still the same one.
    memory->current.objectSerial = object != nullptr ? object->serial : 0;
}

// True means that the enemy has a memory, not that a point was ever recorded in it; before the
// first record the copy holds whatever the memory started with.
bool GetPreviousTacticalPoint(const Instance* instance, EnemyTacticalMemory::Previous& out) {
    const EnemyTacticalMemory* memory = TacticalMemory(instance);
    if (memory == nullptr) return false;
    out = memory->previous;
    return true;
}

void RecordPreviousTacticalPoint(const Instance* instance, const qel::Vector3& point, int32_t area, int32_t id,
                                 Instance* object, uint32_t serial, int32_t kind) {
    EnemyTacticalMemory* memory = TacticalMemory(instance);
    if (memory == nullptr) return;
    // The phase restarts even when the point itself is then refused, so these two lines must stay
    // above the test. A point is refused when it has neither an id nor an object that still
    // matches its serial.
    memory->phase = 0;
    memory->phaseStart = g_enemyTime;
    if (id == -1 && !SerialMatches(object, serial)) return;
    memory->previous = EnemyTacticalMemory::Previous{point, area, id, object, serial, kind};
    // recentNext names the slot to write next, which in a full ring holds the oldest point. The
    // count stops at the ring's size while the index keeps going round.
    memory->recent[memory->recentNext] = point;
    memory->recentNext = (memory->recentNext + 1) % EnemyTacticalMemory::kRecent;
    if (memory->recentCount < EnemyTacticalMemory::kRecent) ++memory->recentCount;
}

int32_t RecentPointIndex(const Instance* instance, const qel::Vector3& point) {
    const EnemyTacticalMemory* memory = TacticalMemory(instance);
    if (memory == nullptr) return -1;
    // Only written entries count: an empty ring holds no point at the origin.
    for (int32_t back = 0; back < memory->recentCount && back < EnemyTacticalMemory::kRecent; ++back) {
        // Counts back from the newest entry; the added multiple of the ring size keeps the left
        // side of the remainder from going negative. In a ring of 4 with recentNext at 1, back 0
        // reads slot 0 and back 1 reads slot 3. The value returned is therefore an age, with 0 for
        // the latest point.
        const int32_t i = (memory->recentNext - 1 - back + 2 * EnemyTacticalMemory::kRecent) % EnemyTacticalMemory::kRecent;
        const qel::Vector3& p = memory->recent[i];
        // The range applies to each axis by itself, so the match area is a cube around the point,
        // not a sphere.
        if (std::fabs(p.x - point.x) < kRecentPointRange && std::fabs(p.y - point.y) < kRecentPointRange &&
            std::fabs(p.z - point.z) < kRecentPointRange)
            return back;
    }
    return -1;
}

namespace {

bool HoldsBad(const EnemyTacticalMemory& memory, int32_t id, const Instance* object, int32_t area, bool isObject) {
    for (int32_t i = 0; i < memory.badCount && i < EnemyTacticalMemory::kBadPoints; ++i) {
        const EnemyTacticalMemory::BadPoint& b = memory.bad[i];
        // Objects and points share one list, so the kind has to agree before the matching field is
        // compared. The same point listed for another area does not count.
        if ((b.isObject != 0) != isObject || b.area != area) continue;
        if (isObject ? b.object == object : b.pointId == id) return true;
    }
    return false;
}

void AppendBad(EnemyTacticalMemory& memory, int32_t id, const Instance* object, int32_t area, bool isObject) {
    // A full list drops new entries without a sign to the caller and keeps the older ones.
    // Duplicates are turned away so that they do not use up the few places.
    if (memory.badCount >= EnemyTacticalMemory::kBadPoints || HoldsBad(memory, id, object, area, isObject)) return;
    EnemyTacticalMemory::BadPoint& b = memory.bad[memory.badCount++];
    b.pointId = isObject ? -1 : id;
    b.object = isObject ? object : nullptr;
    b.area = area;
    b.isObject = isObject ? 1 : 0;
}

}  // namespace

void AddBadObject(const Instance* instance, const Instance* object, int32_t area) {
    if (EnemyTacticalMemory* memory = TacticalMemory(instance)) AppendBad(*memory, -1, object, area, true);
}

void AddBadPoint(const Instance* instance, int32_t id, int32_t area) {
    EnemyTacticalMemory* memory = TacticalMemory(instance);
    if (memory == nullptr) return;
    AppendBad(*memory, id, nullptr, area, false);
    // The time is stamped whether or not an entry was added, so a repeated report of a known point
    // renews it. AddBadObject leaves this time alone.
    memory->badChangeTime = g_enemyTime;
}

bool IsBadListed(const Instance* instance, int32_t id, int32_t area) {
    const EnemyTacticalMemory* memory = TacticalMemory(instance);
    // An id of -1 means no point and is never reported as listed.
    return memory != nullptr && id != -1 && HoldsBad(*memory, id, nullptr, area, false);
}

void MarkTacticalPointBad(const Instance* instance) {
    const EnemyTacticalMemory* memory = TacticalMemory(instance);
    if (memory == nullptr) return;
    const EnemyTacticalMemory::Current& current = memory->current;
    // An object that is still the same one takes precedence over the point id. If its serial has
    // changed, the id is used when there is one; with neither, nothing is listed. The current
    // point itself stays stored.
    if (SerialMatches(current.object, current.objectSerial))
        AddBadObject(instance, current.object, current.area);
    else if (current.pointId != -1)
        AddBadPoint(instance, current.pointId, current.area);
}
