// The markup questions the player's state conditions and its traversal share:
// the snap to an open end or a bend, the direction along the current segment,
// the ladder rung the player stands at, where on an item the player's root
// goes to attach, and the alignment of an attach to the jump target. They read
// the player record and its object data. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Agent;
class Player;
struct Instance;
struct MarkupItem;

// Snap position *p (segment index + fraction) on `item` to an open end (kind
// 137) or to a bend of more than 30 degrees (135 one way, 136 the other, 141
// either) when it lies within the tuning's reach of it: *p becomes the
// segment the snap names (-1 off an open end), *out the point; true when it
// snapped. A segment of no length, a vertical one at a bend or a position
// outside the item gives false.
bool MarkupSnapToEndOrBend(const Instance* instance, const MarkupItem* item, float* p, int32_t kind,
                           qel::Vector3* out);
// 1 or 2 (against it) when the player's facing runs along the current
// segment, 3 or 4 (3 to the right of it) when across; 0 without an item.
int32_t MarkupSegmentDirectionCode(Agent* agent);
// The rung of ladder `item` the player stands at (0 without an item, for an
// item that is not a ladder, or with no rung spacing).
int32_t LadderRungAtPlayer(Agent* agent, const MarkupItem* item);

// The attach point and normal of `item` at `segment` for the player: the
// point as given and the direction the player faces the item by there
// (MARKUP_GetFacingDirection) made level and unit (zero when it gives none).
void MarkupItem_AttachPointAndNormal(qel::Vector3& out, const Player* player, const MarkupItem* item,
                                     int32_t segment, const qel::Vector3& point, qel::Vector3& outNormal);
// A vertical enough item with a wall at `point`: a ray along the player's
// level facing, the probe radius either side of the point, hits; outFrame[0]
// the hit point, outFrame[1] its level unit normal (against the facing when
// the hit gives none).
bool Player_ProbeVerticalWall(const Player* player, qel::Vector3 outFrame[2], const MarkupItem* item,
                              const qel::Vector3& point);
// `in` projected onto the item's line (its first segment), kept off the
// line's ends by the markup tuning's start and end reaches (the middle when
// the line is shorter than both; the point itself without a line).
void MarkupProjectPoint(qel::Vector3& out, const Player* player, const qel::Vector3& in, const MarkupItem* item);
// `in` lowered by the object data's attach lower distance.
void MarkupLowerPoint(qel::Vector3& out, const qel::Vector3& in, const Player* player);
// The player's root position for attaching at `point` of `item`, by the
// item's kind flags (its upper 16 bits as a whole): the point itself, a step
// or hang offset along the level facing, the projection on the line, the
// lowered point, the wall stand-off, a raise, or for ledges the point held off
// the face (the normal blended with the neighbour's when `parameter`, a
// position along the item, is positive and lies at a corner, unless the
// attach kind, 13 for the current one, is 2 or 4-10).
// The attach kind that stands for the jump target's current one.
inline constexpr int32_t kMarkupAttachKindCurrent = 13;
qel::Vector3 MarkupAttachPoint(const Player* player, int32_t segment, const qel::Vector3& point,
                               const MarkupItem* item, const qel::Vector3& direction, int32_t attachKind,
                               float parameter);

// The root translation animation `index` of the instance's object makes over
// its length (x, y, z; w 0): true with it, false (out zero) for an index
// outside the object's animations or one not loaded.
bool Anim_GetStateRootOffset(qel::Vector3& out, const Instance* instance, int32_t index);

// The alignment an attach to the jump target turns the player to: the jump
// target's item heading (its segment at the target's position) against the
// frame of the item's owner (its bone 0; the world's axes for an item of no
// owner or an owner without bones), the turn kept within the limits (degrees
// to the right, to the left; 0 or less: free) and returned as the unit
// direction in that frame (x across, y along) scaled by the two scales.
// Zero without a target item or tuning.
struct MarkupAlignmentTuning {
    float limits[2] = {};
    float scales[2] = {1.0f, 1.0f};
};
MarkupAlignmentTuning PLAYER_MarkupAlignmentTuning(const Player* player);
qel::Vector3 MarkupAttachAlignment(const Player* player, const MarkupAlignmentTuning* tuning);
