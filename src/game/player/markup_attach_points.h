// Where on a markup item a player attaches, and the hand-match records the
// attach animations are chosen by. The Player's own attach and alignment
// steps (AttachToMarkupSegment, SetNextAnimAlignment, ...) live on Player.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct MarkupItem;

// The point at `position` along the item: vertex i plus the fraction toward
// vertex i + 1, vertex n (the segment count) only exactly at n, placed in the
// world when the item rides on an owner. False, `out` untouched, for
// positions below 0, past n, or for an item without a polyline.
bool Markup_GetAttachPoint(const MarkupItem* item, float position, qel::Vector3& out);

// Four points of the hands and feet an attach animation ends on, and the
// words that go with them (the second is the facing direction).
struct HandMatchRecord {
    qel::Vector4 points[4];
    qel::Vector4 directions[2];
};
static_assert(sizeof(HandMatchRecord) == 96);

// out's points = the record's minus `point`; its words are copied.
void HandMatchRecord_MakeRelative(HandMatchRecord& out, const HandMatchRecord& record, const qel::Vector3& point);
// The sum over the four points of the squared distance (x, y, z) between them.
float HandMatchRecord_Distance(const HandMatchRecord& a, const HandMatchRecord& b);
