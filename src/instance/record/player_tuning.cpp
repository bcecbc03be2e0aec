/*
 * Serves bounds-checked reads from one static tuning block and uses two of its tolerances to
 * classify markup items by the slope of their first segment. The kind tests accept an item on any
 * one of three grounds: a type flag, its slope or its markup type.
 */
#include "instance/record/player_tuning.h"

#include <cmath>
#include <cstring>

#include "instance/markup/markup_item.h"

namespace {

alignas(16) uint8_t s_tuning[kPlayerTuningBlockSize] = {};

constexpr float kDegreesToRadians = 0.01745329238474369f;

// Angle of segment 0 above the horizontal plane, in radians (0 .. pi/2); false
// without a segment or for a zero-length one.
bool FirstSegmentElevation(const MarkupItem* item, float& elevation) {
    qel::Vector3 a, b;
    if (item == nullptr || item->segmentCount <= 0 || !MarkupItem::GetSegment(item, 0, a, b)) return false;
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float flat = std::sqrt(dx * dx + dy * dy);
    // atan2(0, 0) gives 0, so without this test a segment of no length would pass as a horizontal
    // one.
    if (flat == 0.0f && dz == 0.0f) return false;
    // z is the height, and fabs makes the segment's direction irrelevant: (3, 4, 5) has a flat
    // length of 5 and an elevation of pi/4.
    elevation = std::atan2(std::fabs(dz), flat);
    return true;
}

}  // namespace

uint8_t* GetPlayerTuning() { return s_tuning; }

int32_t PLAYER_GetTuningInt(int32_t offset) {
    // The last offset accepted is 252, whose four bytes end the block. memcpy lets the offset be
    // unaligned.
    if (offset < 0 || offset + 4 > kPlayerTuningBlockSize) return 0;
    int32_t value;
    std::memcpy(&value, s_tuning + offset, sizeof value);
    return value;
}

float PLAYER_GetTuningFloat(int32_t offset) {
    if (offset < 0 || offset + 4 > kPlayerTuningBlockSize) return 0.0f;
    float value;
    std::memcpy(&value, s_tuning + offset, sizeof value);
    return value;
}

bool MARKUP_IsHorizontalEnough(const MarkupItem* item) {
    return MarkupItem::IsSlopeWithin(item, PLAYER_GetTuningFloat(kTuningHorizontalTolerance));
}

bool MARKUP_IsVerticalEnough(const MarkupItem* item) {
    float elevation;
    // The && keeps elevation from being read unset. With a tolerance of 10 degrees, elevations
    // from about 80 degrees up pass; with the zeroed block only an exactly vertical segment does.
    return FirstSegmentElevation(item, elevation) &&
           1.5707964f - elevation <= PLAYER_GetTuningFloat(kTuningVerticalTolerance) * kDegreesToRadians;
}

bool MARKUP_IsVerticalKind(const MarkupItem* item) {
    if (item == nullptr) return false;
    return (item->flags & kMarkupVerticalTypes) != 0 || MARKUP_IsVerticalEnough(item) ||
           MarkupItem::GetMarkupType(item) == 22;
}

bool MARKUP_IsHorizontalKind(const MarkupItem* item) {
    if (item == nullptr) return false;
    const int32_t type = MarkupItem::GetMarkupType(item);
    return (item->flags & kMarkupHorizontalTypes) != 0 || MARKUP_IsHorizontalEnough(item) || type == 23 ||
           type == 24;
}
