// Looking ahead along markup in the direction the stick asks for: the walk
// of the path from where the player is (the item's own ends and corners and
// the items that cross it), the path lookahead that turns what the walk met
// into the agent's lookahead bits, distance and bend angle, and the helpers
// the lookaheads share.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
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

// The lookahead's values in the player's object data (inside its free range
// 736-1284, at kPlayerLookaheadTuningOffset): the forward stop probe's offset
// back from the frame and its length; the climb probes up and down a
// vertical item; per ladder direction (up, down) the probe distance, the
// side offset and the base length; the end point's height and ray length;
// the path lookahead's limits; and the spans, reaches and end distance the
// beam, hang and ledge lookaheads walk with (first and second of each pair).
struct PlayerLookaheadTuning {
    float stopProbeOffset;     // 0
    float stopProbeLength;     // 4
    float climbUpProbe;        // 8
    float climbDownProbe;      // 12
    float ladderUp[3];         // 16
    float ladderDown[3];       // 28
    float endPointHeight;      // 40
    float endPointLength;      // 44
    float bendLimit;           // 48
    float reachScale;          // 52
    float cornerMargin;        // 56
    float probeHeight;         // 60
    float bendReach[2];        // 64: bends of the second kind
    float turnReach[2];        // 72: bends of the first kind
    float span[2];             // 80
    float endDistance;         // 88
};
static_assert(sizeof(PlayerLookaheadTuning) == 92);
inline constexpr uint32_t kPlayerLookaheadTuningOffset = 1000;
// The block (null without object data).
const PlayerLookaheadTuning* PLAYER_GetLookaheadTuning(const void* objectData);

// The per-kind lookaheads the dispatcher chooses between (result bits).
// Beam, hang and ledge walk the path with the tuning's spans and reaches.
uint32_t MarkupLookahead_Beam(Agent* agent);
uint32_t MarkupLookahead_Hang(Agent* agent);
uint32_t MarkupLookahead_Ledge(Agent* agent);
// Along a pole (codes 3 and 4 by position, 5 up and 6 down it): bit 2 when
// the pole ends within the end distance (the distance left stored), bit 0
// when a ray from the feet raised by the probe height, as long as the span,
// meets the world (the distance to the hit stored instead); other codes 0.
uint32_t MarkupLookahead_Pole(Agent* agent);
// Along a bit-22 item as the pole lookahead for codes 3 and 4; up and down
// it (5, 6) as a vertical item; other codes 0.
uint32_t MarkupLookahead_Bit22(Agent* agent, int32_t code);
// Both ways along a bit-14 item, at any code: the way of the move (back for
// code 3, else on) into the lookahead distance, the other way into the
// second distance (each the span when free); the bits of that way (as the
// pole's) only for codes 3 and 4.
uint32_t MarkupLookahead_Bit14(Agent* agent);
// The instance's world matrix: bone 0 when it has bones, else its place and
// yaw (rows across, back, up, place).
qel::Matrix4 PLAYER_GetWorldMatrix(const Instance* instance);
// Up (5) and down (6) a vertical item or a ladder: 4 at the end, 2 (up) or
// 1 (down) when the climb probe is cut short; other codes 0.
uint32_t MarkupLookahead_Vertical(Agent* agent, int32_t code);
uint32_t MarkupLookahead_Ladder(Agent* agent, int32_t code);
// Where a climb ends: the top of segment 0 going up, the ground behind going
// down.
void MarkupLookahead_EndPoint(Agent* agent, int32_t code);

// Activity 46: the six result bits cleared on entry (then a pass) and exit;
// each frame the stop probe ahead and the lookahead of the item's kind.
void PSCAF_A_Markup_Lookahead(Agent* agent);
void PSCAF_P_Markup_Lookahead(Agent* agent);
void PSCAF_X_Markup_Lookahead(Agent* agent);
// Activity 46's per-frame slot: the installed traversal callback's step
// (MarkupTraversal_Step), then the lookahead from where it left the player.
void PSCAF_P_Markup_Traversal(Agent* agent);

// A bit-30 item can be reached at `position`: the attach matrix there is
// passable for the navigation adapter.
class Agent;
struct MarkupItem;
bool MarkupReachTest(Agent* agent, const MarkupItem* item, float position);
