// How a character stands on a markup path: whether its facing lies along the
// path's current segment, and whether the path turns sharply where it goes
// next. The player code answers its animation programs' markup questions
// with these.
#pragma once
#include <cstdint>

struct Instance;
struct MarkupItem;

// -(direction of segment trunc(parameter) . the second row of the instance's
// first bone matrix); 0 when the item has no such segment or the instance no
// bone matrices.
float PathDirectionDot(const MarkupItem* item, float parameter, const Instance* instance);
// False without an item; else |PathDirectionDot| is at least cos 30 degrees.
bool PathDirectionAligned(const MarkupItem* item, float parameter, const Instance* instance);

inline constexpr int32_t kPathTurnLeft = 30;
inline constexpr int32_t kPathTurnRight = 31;
// The turn of a path item (type 1) at the corner between segment `segment`
// and `nextSegment`, the segment the character moves on to, taken in the
// path's own direction whichever way the character walks it: the sine of the
// angle between the two flat directions, negated when the next segment comes
// before (or the path closes behind segment 0). Type 30 (a left turn) passes
// above sin 60 degrees, 31 (a right turn) below -sin 60; false for other
// items, types or segments.
bool PathTurnTest(int32_t type, const MarkupItem* item, int32_t segment, int32_t nextSegment);
