// Looking ahead along markup in the direction the stick asks for: the walk
// of the path from where the player is (the item's own ends and corners and
// the items that cross it), the path lookahead that turns what the walk met
// into the agent's lookahead bits, distance and bend angle, and the helpers
// the lookaheads share.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Agent;
struct Instance;
struct MarkupItem;

inline constexpr int32_t kMarkupPathEventsMax = 10;
// Event types of the path walk: the walked item ends; a crossing item (or
// the walked item's own corner) turns to one side (2, 4) or the other (3, 5);
// a crossing item continues straight on (6).
inline constexpr int32_t kMarkupPathEnd = 1;
inline constexpr int32_t kMarkupPathStraight = 6;
// Corner turns are reported only on items of these kinds.
inline constexpr uint32_t kMarkupCornerKinds = 0x4b010000u;

struct MarkupPathEvent {
    int32_t type = 0;
    float distance = 0.0f;             // signed along the walk from its start
    const MarkupItem* item = nullptr;  // the item met (the walked one for ends and corners)
    uint32_t itemFlags = 0;
    float position = 0.0f;             // where on that item
    qel::Vector3 point;
    qel::Vector3 nextDirection;        // the way on from there
};

// One walk: from the cursor (item, position, attach point and direction) by
// a signed distance, meeting crossing items whose flags share a bit with the
// mask.
struct MarkupPathRequest {
    const Instance* instance = nullptr;
    const MarkupItem* item = nullptr;
    float position = 0.0f;
    qel::Vector4 attachPoint, attachDirection;
    float distance = 0.0f;
    uint32_t mask = 0;
    int16_t eventCount = 0;
    MarkupPathEvent events[kMarkupPathEventsMax];
};

// The next segment along `direction` (+1 / -1): -1 past an open end; a
// closed item wraps.
int32_t Markup_SegmentStep(const MarkupItem* item, int32_t segment, int32_t direction);
// How the walk turns from `from` onto `to` (unit directions of travel) at a
// corner of an item of these flags: 0 for no turn (the flags share none of
// kMarkupCornerKinds, or the turn's sine is at most 0.5), else 2 turning one
// way (positive sine) and 3 the other.
int32_t Markup_CornerClass(uint32_t flags, const qel::Vector3& from, const qel::Vector3& to);
// Adds the crossings of the walked piece start..end (signed travel) with
// their distances shifted by `covered`; at most the request's room.
void Markup_CrossingQuery(MarkupPathRequest* request, const qel::Vector3& start, const qel::Vector3& end,
                          float travel, float covered);
// Walks the path; the events nearest first (at most ten, the rest dropped).
// Each segment is walked at most once, so a closed item (or a loop of items)
// ends the walk after its segment count. Returns the event count.
int32_t MarkupPathWalk(MarkupPathRequest* request);

// What the path lookahead reads of the player's data: the bend limit
// (degrees), the reach scale property 165 applies, the margin past a segment
// end the probe ray keeps and the height of the probe above the feet.
struct MarkupLookaheadLimits {
    float bendLimit = 0.0f;
    float reachScale = 1.0f;
    float cornerMargin = 0.0f;
    float probeHeight = 0.0f;
};
// The path lookahead along the attached item for move codes 3 (back) and 4
// (on): reaches a/b for bends of the second kind, c/d for the first, spans
// e/f (the first of each pair when useFirst), end distance g. Returns the
// bits; stores the distance left, the bend angle and the next item.
uint32_t MarkupLookahead_Path(Agent* agent, float a, float b, float c, float d, bool useFirst, float e, float f,
                              float g, const MarkupLookaheadLimits& limits);

// Property 133 as a move code: 1/2 passed on, 3 back and 4 on along an item,
// 5 up and 6 down a vertical one; 0 for anything else.
int32_t GetMarkupMoveDirCode(const Agent* agent);
// The bend angle from the dot of the two directions: arccos in degrees, 180
// less it going backward, 360 less it for a full turn; marked valid.
void SetLookaheadBendAngle(Agent* agent, float dot, bool backward, bool fullTurn);
// t with point = origin + t * direction, by the first component of the
// direction larger than 0.1 in size (x, y, then z); 0 when none is.
float ParamAlongVector(const qel::Vector3& direction, const qel::Vector3& origin, const qel::Vector3& point);
