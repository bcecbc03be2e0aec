// While the player moves along one markup item, its state code sweeps a short
// segment ahead and collects up to ten other markup segments the sweep meets
// that the player could transfer to, ordered nearest first (near ties by kind).
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/markup/markup_manager.h"

inline constexpr int32_t kMarkupSweepMaxCandidates = 10;

// Hit kinds of a candidate.
inline constexpr int32_t kMarkupHitCrossRight = 4;   // crossing, side test 2
inline constexpr int32_t kMarkupHitCrossLeft = 5;    // crossing, side test 3
inline constexpr int32_t kMarkupHitParallel = 6;     // near-parallel approach

// Kind bits an item's flags are judged by, and those a candidate must carry.
inline constexpr uint32_t kMarkupKindMask = 0x4FCE8000;
inline constexpr uint32_t kMarkupTransferKinds = 0x4A010000;
inline constexpr uint32_t kMarkupSideTestKinds = 0x4B010000;

inline constexpr float kMarkupSweepHeightTolerance = 20.0f;
inline constexpr float kMarkupSweepAcceptDistance = 20.0f;
inline constexpr float kMarkupSweepMinFromStart = 96.0f;
inline constexpr float kMarkupSweepMinLengthXY = 0.001f;
inline constexpr float kMarkupSideThreshold = 0.5f;
inline constexpr float kMarkupOrderTolerance = 3.0f;

struct MarkupCandidate {
    const MarkupItem* item = nullptr;
    float segment = 0.0f;
    qel::Vector3 hitPoint;
    qel::Vector3 normal;        // horizontal normal of the segment: direction x up
    uint32_t flags = 0;         // the item's flags
    int32_t hitKind = 0;
    float distance = 0.0f;      // signed along the travel, plus the distance already covered
};

struct MarkupSweepContext {
    const MarkupItem* source = nullptr;   // the item being walked; never a candidate
    float travel = 0.0f;      // sign: direction along the source; magnitude: longest sweep
    uint32_t kindMask = 0;    // candidates' flags must share a bit with it
    uint16_t candidateCount = 0;
    MarkupCandidate candidates[kMarkupSweepMaxCandidates];
    const VQMarkupManager* manager = nullptr;   // set by MarkupSweep for the candidate test
};

// Sweeps from start toward end (cut to |travel|) through the manager's spatial
// index, collecting candidates; returns the item the index query reports, or null.
const MarkupItem* MarkupSweep(const qel::Vector3& start, const qel::Vector3& end, const VQMarkupManager* index,
                              MarkupSweepContext* context);
// MarkupSweep from start to end through the game's markup manager, then adds the
// covered distance to every candidate this call added.
const MarkupItem* MarkupSweepAdd(const qel::Vector3& end, MarkupSweepContext* context, float covered,
                                 const qel::Vector3& start);
// The per-segment test the spatial index runs; true when the segment was added.
bool MarkupSweepCandidate(const qel::Vector3& start, const qel::Vector3& sweep, uint32_t reference, void* context);
// The orientation each markup kind needs; false for disabled items and for any
// kind value the table does not know.
bool MarkupKindOrientationOk(const MarkupItem* item, int32_t segment);
// 0 (near parallel, or the mask has none of the side-test kinds), 2 or 3 by the
// side the sweep crosses from. a and b are unit directions in x, y.
int32_t MarkupSideTest(const qel::Vector3& a, const qel::Vector3& b, const MarkupSweepContext* context);
// Orders candidates in [first, end): nearest first, candidates within 3.0 of
// each other by greater kind. The comparison is not a strict weak ordering, so
// the sort is an insertion sort that only ever compares neighbours' pairs.
void MarkupCandidatesSort(MarkupCandidate* first, MarkupCandidate* end);
bool MarkupCandidateGoesFirst(const MarkupCandidate& a, const MarkupCandidate& b);
// -1 when a goes first, 1 when b does, else 0.
int32_t MarkupCandidateCompare(const MarkupCandidate& a, const MarkupCandidate& b);
// The segment's end points in travel order: as stored for a sign of exactly 1.0,
// swapped otherwise. False when the item has no such segment.
bool MarkupSegmentEnds(const MarkupItem* item, int32_t segment, float travelSign, qel::Vector3& first,
                       qel::Vector3& second);
int32_t MarkupAdjacentSegment(const MarkupItem* item, int32_t segment, int32_t direction);
