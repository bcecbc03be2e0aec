// The markup facing routines: they give the player's move-stick filter a
// frame on the item the player is attached to (forward along it, the side
// across it, world up, the instance as origin), so the stick is read
// relative to the item, and then set the filter's mode.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Agent;
struct MoveStickFilter;

// The filter's frame: forward, side = normalised up x forward, up (0, 0, 1)
// and the instance's world translation; then the filter's mode. Nothing
// without a filter, an instance or a forward that has no length across the
// ground.
void MarkupFacing_SetFrame(Agent* agent, const qel::Vector3& forward, uint8_t mode);
// Forward = the segment direction (reversed on side 2), mode 1.
void MarkupFacing_Turn(Agent* agent);
// Forward = `forward`, mode 0.
void MarkupFacing_FromVector(const qel::Vector3& forward, Agent* agent);
// Forward = the reversed attach direction, mode 0.
void MarkupFacing_Other(Agent* agent);
// The frame from the attached item's segment at the player's position
// (forward by the attach side); false without the item or its segment.
bool MarkupFacing_FromSegment(Agent* agent);
// With an attached item: the filter's turn limit from property 241 (degrees;
// else the object data's frame turn limit), the segment frame, mode 1.
void MarkupFacing_Enter(Agent* agent);
// With an attached item: mode 0, then the segment frame.
void MarkupFacing_Align(Agent* agent);
// With an attached item: the filter's frame kept in the player, then the
// frame taken again from the segment.
void MarkupFacing_Release(Agent* agent);
