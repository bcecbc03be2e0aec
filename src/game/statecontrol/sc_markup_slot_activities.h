// Markup slots of the player's first agent: the markup frame prepared on
// entry and reset on exit, the follow moved on to the lookahead's next item,
// the jump search to the side of a vertical item, the push-off from an item
// and its leave message, the grab let go and the landing's start.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

class Agent;
struct MarkupItem;

// Message 116's data: where a push-off from markup reaches (shortened at the
// first hit) and how far that is from the attach point.
struct MarkupPushOffMessage {
    qel::Vector4 point;
    float value = 0.0f;
};
inline constexpr int32_t kMessageMarkupLeft = 106;
inline constexpr int32_t kMessageMarkupPushOff = 116;

// The agent's markup frame at `point`, `position` along an enabled item
// (nothing for a null or disabled item).
void Markup_PrepareAttach(Agent* agent, const MarkupItem* item, const qel::Vector3& point, float position);

// 43 exit: the markup frame back to identity; the markup modifier's previous
// value takes the current one and the current becomes 2.
void PSCAF_X_Markup_ResetFrame(Agent* agent);
// 43 enter: the attached item at its attach point, else the jump target at
// its point, prepared.
void PSCAF_E_Markup_PrepareAttach(Agent* agent);
// 48 exit: the follow goes on to the lookahead's next item and position, and
// the move stick reads against the segment's frame there.
void PSCAF_X_Markup_LeaveToNext(Agent* agent);
// 55 per-frame: on a bit-16 item that is not horizontal enough and without a
// jump target, the jump search runs from a point beside the player (property
// 230's code, else the stick's side) with the first record's heading turned
// that way; on a bit-30 item it runs with descriptor 108.
void PSCAF_P_Markup_SideSearch(Agent* agent);
// 57 enter: the preparation of 43 while bool property 103 holds.
void PSCAF_E_Markup_PrepareIfMoving(Agent* agent);
// 61 exit: message 106 to the player instance.
void PSCAF_X_Markup_PostLeave(Agent* agent);
// 61 per-frame: while attached and the second record holds no other item,
// the push along its launch (shaped by its descriptor) from the attach point,
// shortened at a hit, goes to the player instance as message 116.
void PSCAF_P_Markup_PushOff(Agent* agent);
// 63 exit: the grab handle and its word cleared.
void PSCAF_X_Grab_ClearHandle(Agent* agent);
// 68 after-enter: falling flags 73, movement request 2 emptied as kind 2, a
// captured target let go, a landing contact on the linked instance, and the
// facing mode by the jump descriptor (5 without a target: 11 with the landing
// bone's controller 14 on; else 0).
void PSCAF_A_Land_Start(Agent* agent);

// The end of a markup move's frame: the markup frame prepared again at the
// attached item's attach point and position (nothing off an item).
void Markup_MoveEndCheck(Agent* agent);
