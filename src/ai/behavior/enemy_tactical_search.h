// The scored searches over the tactical points around an enemy: cover
// (points that shield it from its target), flank (points beside its target)
// and flee (points away from a threat), with the cover candidate filter, the
// three scores, the flank side choice and the flank evaluation Flank uses.
// Lower scores are better; a search keeps the first of equal scores. Main
// thread only.
#pragma once
#include <cstdint>

#include "ai/behavior/enemy_tactical_points.h"

// The chosen point: where, its id and area, and its cover attributes.
struct TacticalSearchResult {
    qel::Vector3 position;
    int32_t pointId = -1;
    int32_t area = -1;
    float sectorAngle = 0.0f;
    float depth = 0.0f;
    float height = 0.0f;
};

// Each looks at up to 200 points within the enemy's tactical search radius
// (its object data's 16-bit value at byte 10): kind 1 only within 320 of the
// enemy, kinds above 1 never, the query's excluded pair (an excluded area of
// -1: the id in any area) and the enemy's bad points never. Cover takes only points that pass IsValidCoverCandidate;
// flank and flee take any point the candidate filter accepts.
bool FindCoverPoint(const Instance* instance, const CoverQuery& query, TacticalSearchResult& out);
bool FindFlankPoint(const Instance* instance, const FlankQuery& query, TacticalSearchResult& out);
bool FindFleePoint(const Instance* instance, const FleeQuery& query, TacticalSearchResult& out);

// A cover candidate: it shields, the candidate filter accepts it, it keeps
// the cover block's distances from the target and the largest angles at the
// target and the enemy; while the enemy's cover hold time lies ahead that is
// all, otherwise with the cover-and-flank component a point away from the
// enemy must also keep the minimum distance ratio.
bool IsValidCoverCandidate(const CoverQuery& query, const Instance* instance, const TacticalPoint& point, bool shield);

float ScoreCoverPoint(const CoverQuery& query, const TacticalPoint& point, bool shield);
float ScoreFlankPoint(const FlankQuery& query, const TacticalPoint& point, bool shield, int32_t recent);
float ScoreFleePoint(const FleeQuery& query, const TacticalPoint& point, bool shield, int32_t recent);

// The side (1-4) the enemy flanks `targetPos` from: the side chosen within
// the last 600 units again; straight at the target (3) beyond the side
// choice radius (always without the component); away from it (4) when near
// and turned away by the close-range angle; else left (1) or right (2) of
// the way it faces.
int32_t ChooseFlankSide(const Instance* instance, const qel::Vector3& targetPos);
// The flank point for `side`: the target must be valid and have an
// instance; with the block's band flag its distance must lie in the band.
// A block without the flag applies no band.
bool EvaluateFlankPoint(TacticalSearchResult& out, const Instance* instance, int32_t side,
                        const EnemyFlankParams* flankParameters, int32_t excludedId, int32_t excludedArea);
