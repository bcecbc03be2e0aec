// Putting a newly made object beside the corner of an obstacle that stands
// between its owner and a target, so that it can go round it: two sight lines
// find the obstacle's near and far faces, the corner lies off both, and the
// owner's line record gets a node there. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;
struct CollisionHit;

// A list of placed nodes: a free list and the list in use, in order.
struct LineNode {
    qel::Vector3 position;
    qel::Vector3 direction;
    uint32_t words[2] = {0, 0};
    LineNode* next = nullptr;
};
struct LineRecord {
    LineNode* freeList = nullptr;
    LineNode* first = nullptr;
    LineNode* last = nullptr;
};
// Takes the first free node (false when none is left), gives it the position,
// direction and the two words, and links it at the end; true.
bool AddLineNode(LineRecord* record, const qel::Vector3& position, const qel::Vector3& direction, uint32_t a,
                 uint32_t b);

// What the placement reads of its owner: the line record its family data
// reaches and, when it has a placement record, that record's limit on how far
// apart the two faces may lie. The owners' families install the lookup.
struct CornerPlacementOwner {
    LineRecord* line = nullptr;
    bool hasLimit = false;
    float limit = 0.0f;
};
using CornerPlacementLookup = CornerPlacementOwner (*)(const Instance* owner);
void PLACEMENT_SetCornerOwnerLookup(CornerPlacementLookup lookup);

// The hit is a geometry hit whose owner instance has flag 0x08.
bool HitOwnerHasFlag8(const CollisionHit& hit);

// Places `placed` at the corner round which `owner` sees `target`: false when
// either sight line finds nothing or a geometry of a flag-0x08 owner, when the
// faces lie too far apart for the owner's placement record, face each other,
// are both steep and turned away from each other, or when the way out to the
// corner is blocked. On success `direction` keeps its length and points from
// the corner to the target, the owner's line gets a node at the corner, and
// the placed instance (and its body) moves beside it, marked as placed.
bool PlaceAroundCorner(Instance* owner, Instance* placed, const qel::Vector3& target, qel::Vector3& direction);

inline constexpr uint32_t kInstanceFlagCornerPlaced = 0x800000;   // first flag word
inline constexpr uint32_t kFamilyFlagNoInstantHit = 0x40000;      // the family data's flag word
