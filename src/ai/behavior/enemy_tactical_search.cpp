/*
 * Picks a tactical point for an enemy to take cover at, flank to or flee to. The three Find
 * functions run one shared search: it queries points around the enemy, drops excluded and
 * bad-listed ones, tests the shield against the threat, and keeps the lowest score below the
 * caller's limit. They differ in the accept and score callbacks they hand to it. ChooseFlankSide
 * keeps its choice in the enemy's tactical memory so that the side stays stable between calls, and
 * EvaluateFlankPoint builds a flank query from the current target. Nothing here claims or records
 * the chosen point.
 */
#include "ai/behavior/enemy_tactical_search.h"

#include <cmath>

#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "core/math/scalar.h"
#include "instance/record/instance.h"

namespace {

// A remembered flank side is reused while its age on the enemy clock is below this.
constexpr int32_t kFlankSideHold = 600;

// Ignores z, so a point on another floor counts as near when it lies above or below.
float FlatDistance(const qel::Vector3& a, const qel::Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

float SquaredDistance3D(const qel::Vector3& a, const qel::Vector3& b) {
    return qel::Vector3LengthSquared(qel::Vector3DiffXYZ(a, b));
}

// Without an object data record the radius is 0.
float SearchRadius(const Instance* instance) {
    const EnemyObjectDataRecord* data = ENEMY_GetObjectDataRecord(instance);
    return data != nullptr ? static_cast<float>(data->tacticalSearchRadius) : 0.0f;
}

// The loop the three searches share; `score` answers the record's score,
// `accept` whether it may be chosen.
template <class Accept, class Score>
bool SearchTacticalPoints(const Instance* instance, float limit, int32_t excludedId, int32_t excludedArea,
            const qel::Vector3& threat, Accept accept, Score score, TacticalSearchResult& out) {
    if (instance == nullptr) return false;
    TacticalPoint points[kTacticalQueryMax];
    const int32_t n = QueryTacticalPoints(instance, points, kTacticalQueryMax, SearchRadius(instance), false);
    // Starting at the limit makes it exclusive, and the strict comparison below keeps the earlier
    // of two equal scores. With limit 1000 and scores 1000, 800, 800 the second point wins.
    float best = limit;
    int32_t chosen = -1;
    for (int32_t i = 0; i < n; ++i) {
        const TacticalPoint& p = points[i];
        if (p.kind > 1) continue;
        // Kind 1 points count only within 320 of the enemy, measured in 3D; kind 0 points may lie
        // anywhere in the query's radius.
        if (p.kind == 1 && SquaredDistance3D(p.position, instance->position) > kNearKindRange * kNearKindRange) continue;
        // An excluded area of -1 leaves the id out whatever its area.
        if (excludedId != -1 && p.pointId == excludedId && (excludedArea == -1 || p.area == excludedArea)) continue;
        // A point that failed the enemy is not offered to it again.
        if (IsBadListed(instance, p.pointId, p.area)) continue;
        // The shield result is computed once and handed to both callbacks: cover rejects an
        // unshielded point, while flank and flee merely add a penalty.
        const bool shield = PointShieldsFrom(instance, p, threat);
        if (!accept(p, shield)) continue;
        const int32_t recent = RecentPointIndex(instance, p.position);
        const float s = score(p, shield, recent);
        if (s < best) {
            best = s;
            chosen = i;
        }
    }
    // `out` stays untouched when no point scores below the limit.
    if (chosen < 0) return false;
    const TacticalPoint& p = points[chosen];
    out = TacticalSearchResult{p.position, p.pointId, p.area, p.sectorAngle, p.depth, p.height};
    return true;
}

// Of the point's flags only the lowest bit reaches the filter.
bool PassesCandidateFilter(const Instance* instance, const TacticalPoint& p) {
    return AcceptTacticalCandidate(instance, p.position, p.words[0], p.words[1], static_cast<int32_t>(p.flags & 1u));
}

}  // namespace

// These are hard conditions; the preferences among the points that pass are left to
// ScoreCoverPoint.
bool IsValidCoverCandidate(const CoverQuery& query, const Instance* instance, const TacticalPoint& point,
                           bool shield) {
    if (!shield || query.params == nullptr || instance == nullptr || !PassesCandidateFilter(instance, point)) return false;
    const EnemyCoverParams& c = *query.params;
    const float dT = FlatDistance(point.position, query.threat);
    const float dE = FlatDistance(instance->position, query.threat);
    if (dT * dT < c.minTargetDistance * c.minTargetDistance) return false;
    // A maximum of 0 or less means no upper limit.
    if (c.maxTargetDistance > 0.0f && dT * dT > c.maxTargetDistance * c.maxTargetDistance) return false;
    // Limits how much farther from the threat the point may be than the enemy is now. An enemy at
    // 1000 and a point at 1300 give 300 extra.
    if (dT - dE > c.maxExtraTargetDistance) return false;
    float atTarget = 0.0f, atEnemy = 0.0f;
    // The first angle is seen from the threat, between point and enemy; the second from the enemy,
    // between threat and point. If either is undefined because two positions coincide
    // horizontally, both limits are skipped and the point stays in the running.
    if (HorizontalAngleBetween(qel::Vector3DiffXYZ(point.position, query.threat),
                               qel::Vector3DiffXYZ(instance->position, query.threat), atTarget) &&
        HorizontalAngleBetween(qel::Vector3DiffXYZ(query.threat, instance->position),
                               qel::Vector3DiffXYZ(point.position, instance->position), atEnemy)) {
        if (atTarget > c.maxAngleAtTarget * kTacticalDegrees || atEnemy > c.maxAngleAtEnemy * kTacticalDegrees) return false;
    }
    const EnemyTacticalMemory* memory = TacticalMemory(instance);
    // While the hold time is still ahead, the distance ratio below is not demanded.
    if (memory != nullptr && memory->coverHoldTime.IsAfterNow()) return true;
    const float toPoint = SquaredDistance3D(point.position, instance->position);
    // The ratio compares squared distances: a threat 1000 away and a point 500 away give 4, not 2.
    // The toPoint test avoids dividing by zero when the enemy already stands on the point.
    if (GetCoverFlankComponent(instance) != nullptr && toPoint > 0.0f &&
        SquaredDistance3D(query.threat, instance->position) / toPoint < c.minDistanceRatio)
        return false;
    return true;
}

float ScoreCoverPoint(const CoverQuery& query, const TacticalPoint& point, bool shield) {
    const EnemyCoverParams& c = *query.params;
    const float toOrigin = FlatDistance(point.position, query.origin);
    const float toThreat = FlatDistance(point.position, query.threat);
    float s = c.enemyDistanceWeight * std::fabs(toOrigin - static_cast<float>(c.preferredEnemyDistance)) +
              c.targetDistanceWeight * std::fabs(toThreat - static_cast<float>(c.preferredTargetDistance));
    if (static_cast<float>(c.nearTargetDistance) > toThreat) s += c.nearTargetPenalty;
    if (static_cast<float>(c.nearEnemyDistance) > toOrigin) s += c.nearEnemyPenalty;
    const qel::Vector3 d = qel::Vector3DiffXYZ(point.position, query.origin);
    // A positive dot product means the point lies on the threat's side of the enemy, so going
    // there brings it forward.
    if (query.toward.x * d.x + query.toward.y * d.y > 0.0f) s += c.targetSidePenalty;
    if (!shield) s += c.noShieldPenalty;
    return s;
}

float ScoreFlankPoint(const FlankQuery& query, const TacticalPoint& point, bool shield, int32_t recent) {
    const EnemyFlankParams& f = *query.params;
    const float toOrigin = FlatDistance(point.position, query.origin);
    const float toThreat = FlatDistance(point.position, query.threat);
    float s = f.enemyDistanceWeight * std::fabs(toOrigin - static_cast<float>(f.preferredEnemyDistance));
    qel::Vector3 d = qel::Vector3DiffXYZ(point.position, query.origin);
    // A point exactly at the origin has no direction to normalize, so it gets no direction cost.
    if (d.x != 0.0f || d.y != 0.0f || d.z != 0.0f) {
        qel::Vector3Normalize(d);
        // Maps the alignment to a cost between 0 and the full weight for a unit flankDirection.
        // With weight 400, a level point straight along it costs 0, one at right angles 200 and
        // one opposite 400.
        s += (1.0f - (query.flankDirection.x * d.x + query.flankDirection.y * d.y)) * f.directionWeight * 0.5f;
    }
    s += f.targetDistanceWeight * std::fabs(toThreat - static_cast<float>(f.preferredTargetDistance));
    if (static_cast<float>(f.nearTargetDistance) > toThreat) s += f.nearTargetPenalty;
    if (static_cast<float>(f.nearEnemyDistance) > toOrigin) s += f.nearEnemyPenalty;
    if (!shield) s += f.noShieldPenalty;
    if (recent != -1) s += kRecentPointCost;
    return s;
}

// Deviation costs the same in both directions: with a preferred threat distance of 1000 and weight
// 2, points at 700 and at 1300 both add 600.
float ScoreFleePoint(const FleeQuery& query, const TacticalPoint& point, bool shield, int32_t recent) {
    const FleeSearchTerms& t = *query.terms;
    float s = t.threatDistanceWeight * std::fabs(FlatDistance(point.position, query.threat) - t.preferredThreatDistance) +
              t.enemyDistanceWeight * std::fabs(FlatDistance(point.position, query.origin) - t.preferredEnemyDistance);
    if (!shield) s += t.noShieldPenalty;
    if (recent != -1) s += t.recentCost;
    return s;
}

bool FindCoverPoint(const Instance* instance, const CoverQuery& query, TacticalSearchResult& out) {
    // Must come first, as both the limit and the callbacks dereference params.
    if (query.params == nullptr) return false;
    return SearchTacticalPoints(
        instance, query.params->scoreLimit, query.excludedId, query.excludedArea, query.threat,
        [&](const TacticalPoint& p, bool shield) { return IsValidCoverCandidate(query, instance, p, shield); },
        [&](const TacticalPoint& p, bool shield, int32_t) { return ScoreCoverPoint(query, p, shield); }, out);
}

bool FindFlankPoint(const Instance* instance, const FlankQuery& query, TacticalSearchResult& out) {
    if (query.params == nullptr) return false;
    return SearchTacticalPoints(
        instance, query.params->scoreLimit, query.excludedId, query.excludedArea, query.threat,
        [&](const TacticalPoint& p, bool) { return PassesCandidateFilter(instance, p); },
        [&](const TacticalPoint& p, bool shield, int32_t recent) { return ScoreFlankPoint(query, p, shield, recent); },
        out);
}

bool FindFleePoint(const Instance* instance, const FleeQuery& query, TacticalSearchResult& out) {
    if (query.terms == nullptr) return false;
    return SearchTacticalPoints(
        instance, query.terms->scoreLimit, query.excludedId, query.excludedArea, query.threat,
        [&](const TacticalPoint& p, bool) { return PassesCandidateFilter(instance, p); },
        [&](const TacticalPoint& p, bool shield, int32_t recent) { return ScoreFleePoint(query, p, shield, recent); },
        out);
}

int32_t ChooseFlankSide(const Instance* instance, const qel::Vector3& targetPos) {
    EnemyTacticalMemory* memory = TacticalMemory(instance);
    if (instance == nullptr || memory == nullptr) return 3;
    // Side 0 means none was chosen yet. Returning the held side does not renew its time, so it is
    // reconsidered once 600 has passed, however often this is called.
    if (memory->flankSide != 0 && g_enemyTime.Subtract(memory->flankSideTime) < static_cast<float>(kFlankSideHold))
        return memory->flankSide;
    const EnemyCoverFlankComponent* component = GetCoverFlankComponent(instance);
    const float radius = component != nullptr ? static_cast<float>(component->flank.preferredTargetDistance) : 0.0f;
    const float distance = SquaredDistance3D(targetPos, instance->position);
    int32_t side = 3;
    // Beyond the preferred target distance the enemy heads straight in, side 3. This test also
    // guards the component: without one the radius is 0, which never exceeds a squared distance,
    // so the dereferences below are not reached.
    if (radius * radius > distance) {
        const float facing = instance->rotation.z;
        const float toward = qel::Vector3YawFromTo(instance->position, targetPos);
        // Signed turn between facing and the target's bearing, wrapped so that it stays comparable
        // across the ±pi seam. Facing 10 degrees with the target at 40 gives -30, hence side 1.
        const float d = qel::AngleWrapPi(facing - toward);
        const float close = component->flank.closeRange;
        // Side 4, away, needs both a target inside closeRange and an enemy turned at least
        // closeAngle degrees from it. `distance` is squared, hence the squared range.
        if (distance < close * close && std::fabs(d) >= static_cast<float>(component->flank.closeAngle) * kTacticalDegrees)
            side = 4;
        else
            side = d < 0.0f ? 1 : 2;
    }
    memory->flankSide = side;
    memory->flankSideTime = g_enemyTime;
    return side;
}

bool EvaluateFlankPoint(TacticalSearchResult& out, const Instance* instance, int32_t side,
                        const EnemyFlankParams* flankParameters, int32_t excludedId, int32_t excludedArea) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr || flankParameters == nullptr || !block->targeting.current.IsValid()) return false;
    // A stored point as target has no instance to flank.
    const Instance* target = block->targeting.current.GetInstance();
    if (target == nullptr) return false;
    if ((flankParameters->flags & kFlankNeedsDistanceBand) != 0) {
        // The band's ends may be stored in either order. For {900, 300} a target at 200 or 1000 is
        // refused and one at 600 passes.
        const float lo = std::min(flankParameters->band[0], flankParameters->band[1]);
        const float hi = std::max(flankParameters->band[0], flankParameters->band[1]);
        const qel::Vector3 at = target->position;
        if (IsWithinDistance3D(instance->position, at, lo) || !IsWithinDistance3D(instance->position, at, hi))
            return false;
    }
    FlankQuery query;
    query.Init(instance, block->targeting.current.GetPosition(), side, flankParameters, excludedId, excludedArea);
    return FindFlankPoint(instance, query, out);
}
