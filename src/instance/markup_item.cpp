/*
 * Answers questions about markup items, such as their segments, normals, neighbours and whether
 * they are enabled, and finds the segments near a sweep. The item functions are static and take
 * the item as a pointer, so a null item gets a neutral answer. SweepQuery does a coarse box test
 * and leaves the exact decision to the caller's callback. The manager is reached through one
 * global pointer that is set from outside and not owned here.
 */
#include "instance/markup_item.h"

#include <algorithm>

#include "core/fields/vector_field.h"
#include "core/math/scalar.h"

namespace {

VQMarkupManager* s_markupManager = nullptr;

// Bounds of a segment and of a sweep are compared widened by this much, so the
// candidate test sees every segment it could accept.
constexpr float kSweepQueryMargin = 64.0f;

constexpr uint32_t kInstanceDead = 0x80000000u;
constexpr uint32_t kInstanceSwitchedOff = 0x200000;
constexpr uint32_t kInstanceMarkupHidden = 0x200;

// Sorts each pair of corners first, so segments may run in any direction, and requires overlap on
// all three axes; touching counts. With margin 64 and a spanning 0 to 10 on an axis, b from 70 to
// 80 meets it (70 <= 74) and b from 75 to 80 does not.
bool BoxesMeet(const qel::Vector3& a0, const qel::Vector3& a1, const qel::Vector3& b0, const qel::Vector3& b1,
               float margin) {
    return std::min(a0.x, a1.x) - margin <= std::max(b0.x, b1.x) && std::min(b0.x, b1.x) <= std::max(a0.x, a1.x) + margin &&
           std::min(a0.y, a1.y) - margin <= std::max(b0.y, b1.y) && std::min(b0.y, b1.y) <= std::max(a0.y, a1.y) + margin &&
           std::min(a0.z, a1.z) - margin <= std::max(b0.z, b1.z) && std::min(b0.z, b1.z) <= std::max(a0.z, a1.z) + margin;
}

}  // namespace

bool MarkupItem::GetSegment(const MarkupItem* item, int32_t i, qel::Vector3& first, qel::Vector3& second) {
    if (item == nullptr || item->points == nullptr || item->segmentCount <= 0 || i < 0) return false;
    // With 4 segments, index 9 becomes 3 and yields points 3 and 4.
    if (i >= item->segmentCount) i = item->segmentCount - 1;
    first = item->points[i];
    second = item->points[i + 1];
    return true;
}

void MarkupItem::GetNormal(qel::Vector3& out, const MarkupItem* item, int32_t i) {
    // Straight up is the fallback for items without segments and for planar ones whose first three
    // points are missing or in a line.
    out = qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f);
    if (item == nullptr || item->points == nullptr || item->segmentCount <= 0) return;
    const int32_t pointCount = item->segmentCount + 1;
    if ((item->flags & kMarkupPlanarKinds) != 0 || item->type == 22 || item->type == 24) {
        if (pointCount < 3) return;
        qel::Vector3 n;
        qel::Vector3Cross(n, item->points[2] - item->points[1], item->points[0] - item->points[1]);
        // Three points in a line give a zero cross product, which has no direction to normalise.
        if (qel::Vector3CanNormalize(n)) {
            qel::Vector3Normalize(n);
            out = n;
        }
        // The flip bit is itself among the planar kinds, so an item that has it always takes this
        // branch. A type 2 normal that points down is turned up. One condition covers both cases,
        // so the sign changes at most once, and a flipped item on the fallback ends up as (0, 0,
        // -1).
        if ((item->flags & kMarkupFlagFlipNormal) != 0 ||
            (out.z < 0.0f && ((item->flags & kMarkupFlagType2) != 0 || item->type == 2)))
            out = qel::Vector3(-out.x, -out.y, -out.z, 0.0f);
        return;
    }
    i = std::clamp(i, 0, pointCount - 1);
    // The index is clamped to points, and the last point has no segment after it, so it borrows
    // the one before. With 3 points, indices 1 and 2 both use point 2 minus point 1.
    const qel::Vector3 d = i == pointCount - 1 ? item->points[i] - item->points[i - 1]
                                               : item->points[i + 1] - item->points[i];
    // A segment along (1, 0) gives (0, -1), and the length stays that of the segment.
    qel::Vector3RotateAboutZ(out, d, -1.5707964f);
    out.w = 0.0f;
}

bool MarkupItem::IsEnabled(const MarkupItem* item) {
    if (item == nullptr || (item->flags & kMarkupFlagDisabled) != 0) return false;
    const Instance* owner = item->owner;
    if (owner == nullptr) return true;
    if ((owner->flags & kInstanceDead) != 0 || (owner->flags2 & kInstanceSwitchedOff) != 0) return false;
    // Bit 0x200 on the owner hides just the items attached to it; others with the same owner stay
    // enabled.
    return !(IsAttachedToInstance(item) && (owner->flags & kInstanceMarkupHidden) != 0);
}

bool MarkupItem::IsAttachedToInstance(const MarkupItem* item) {
    return item != nullptr && item->shape != nullptr && item->owner != nullptr && item->owner->markup != nullptr;
}

int32_t MarkupItem::GetAdjacentSegment(const MarkupItem* item, int32_t segment, int32_t direction) {
    if (item == nullptr || (item->flags & kMarkupFlagNoNeighbours) != 0 || item->type == 22) return -1;
    // On a closed item with 4 segments, stepping on from 3 gives 0 and stepping back from 0 gives
    // 3.
    const bool closed = (item->flags & kMarkupFlagClosed) != 0;
    const int32_t last = item->segmentCount - 1;
    if (direction < 0) {
        if (segment > 0) return segment - 1;
        return closed ? last : -1;
    }
    if (direction > 0) {
        if (segment < last) return segment + 1;
        return closed ? 0 : -1;
    }
    return segment;
}

uint16_t VQMarkupManager::SweepQuery(const qel::Vector3& start, const qel::Vector3& sweep, int32_t /*queryKind*/,
                                     MarkupSweepCallback callback, void* context) const {
    uint16_t found = kMarkupNoItem;
    const qel::Vector3 end = start + sweep;
    // Keeps the highest index at 0xFFFE, so a real item can never be mistaken for kMarkupNoItem.
    const int32_t count = std::min(m_itemCount, static_cast<int32_t>(kMarkupNoItem));
    for (int32_t index = 0; index < count; ++index) {
        const MarkupItem& item = m_items[index];
        if (item.points == nullptr) continue;
        for (int32_t segment = 0; segment < item.segmentCount && segment <= 0xFFFF; ++segment) {
            if (!BoxesMeet(item.points[segment], item.points[segment + 1], start, end, kSweepQueryMargin)) continue;
            // Segment 2 of item 5 packs to 0x00020005; the loop bounds keep both halves within 16
            // bits.
            const uint32_t reference = static_cast<uint32_t>(index) | (static_cast<uint32_t>(segment) << 16);
            // Accepting does not end the search, and a later accepted item replaces an earlier
            // one. A callback that wants the nearest hit must keep its best so far in context.
            if (callback(start, sweep, reference, context)) found = static_cast<uint16_t>(index);
        }
    }
    return found;
}

VQMarkupManager* GetMarkupManager() { return s_markupManager; }
void SetMarkupManager(VQMarkupManager* manager) { s_markupManager = manager; }

void MarkupItem::GetWorldPolylinePoint(const MarkupItem* item, qel::Vector3& out, int32_t i) {
    out = qel::Vector3();
    // An index equal to segmentCount is valid, as there is one more point than segments.
    if (item == nullptr || item->points == nullptr || i < 0 || i > item->segmentCount) return;
    out = item->points[i];
    out.w = 0.0f;
}

void MARKUP_InstallVectorFieldHook() {
    qel::SetVectorFieldMarkupHook([](const MarkupItem* item, qel::Vector3& out, int32_t index) {
        MarkupItem::GetWorldPolylinePoint(item, out, index);
    });
}
