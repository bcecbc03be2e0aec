/*
 * Answers geometry and state questions about markup items: points, segments, directions, normals,
 * slopes, and whether an item is enabled. Points of attached items are stored relative to a bone
 * of the owner, so most helpers go through GetPolylinePoint, which applies GetWorldMatrix when
 * IsAttachedToInstance holds. Type-11 items have no use for the polyline: GetSegment asks their
 * owner for the line. A MarkupList holds borrowed pointers to pooled items and frees just its own
 * array. List operations reach owned instances by scanning the active ones and comparing owners.
 */
#include "instance/markup/markup_item.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/fields/vector_field.h"
#include "core/math/scalar.h"
#include "core/memory/allocator.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_manager.h"

namespace {

constexpr uint32_t kInstanceDead = 0x80000000u;
constexpr uint32_t kInstanceSwitchedOff = 0x200000;
constexpr uint32_t kInstanceMarkupHidden = 0x200;
// Bounds the walk through owned instances' lists; an owner chain longer than
// the instance pool can only be a loop.
constexpr int32_t kMaxListHops = 4096;

// Active instances without markup are passed over and the scan goes on. The list itself is
// excluded, so an instance that owns itself does not lead back to its own items.
MarkupList* FirstOwnedList(const MarkupList* list) {
    if (list == nullptr || list->owner == nullptr) return nullptr;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        if (i->owner == list->owner && i->markup != nullptr && i->markup != list) return i->markup;
    }
    return nullptr;
}

void SetAll(MarkupList* list, bool disable, int32_t depth) {
    if (list == nullptr || depth > kMaxListHops) return;
    for (int32_t k = 0; k < list->count; ++k) {
        if (disable)
            list->items[k]->flags |= kMarkupFlagDisabled;
        else
            list->items[k]->flags &= ~kMarkupFlagDisabled;
    }
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = INSTANCE_NextActive(i)) {
        // Without the null test, a list that has no owner would match every active instance that
        // has none either, and switch unrelated markup.
        if (list->owner != nullptr && i->owner == list->owner && i->markup != nullptr && i->markup != list)
            SetAll(i->markup, disable, depth + 1);
    }
}

MarkupItem* FindListItem(MarkupList* list, int32_t index) {
    if (index < 0) return nullptr;
    for (int32_t hops = 0; list != nullptr && hops < kMaxListHops; ++hops) {
        // The index is not reduced from list to list. With 3 items here, index 5 looks for
        // position 5 in the next list, not position 2.
        if (index < list->count) return list->items[index];
        list = FirstOwnedList(list);
    }
    return nullptr;
}

}  // namespace

// ---- the list ----

void MarkupAppendPointer(MarkupItem**& items, int32_t& count, int32_t& capacity, int32_t firstCapacity,
                         MarkupItem* item) {
    if (count == capacity) {
        // Zero needs its own case because doubling it stays zero. A first size of 8 grows 8, 16,
        // 32.
        const int32_t grown = capacity == 0 ? firstCapacity : capacity * 2;
        auto** bigger = new MarkupItem*[static_cast<size_t>(grown)];
        // Before the first growth the old array is null, and memcpy may not be given a null
        // pointer even for zero bytes.
        if (count > 0) std::memcpy(bigger, items, sizeof(MarkupItem*) * static_cast<size_t>(count));
        delete[] items;
        items = bigger;
        capacity = grown;
    }
    items[count++] = item;
}

void MarkupList::Append(MarkupItem* item) { MarkupAppendPointer(items, count, capacity, 1, item); }

void MarkupList::Remove(const MarkupItem* item) {
    for (int32_t k = 0; k < count; ++k) {
        if (items[k] != item) continue;
        // Closing the gap keeps the order, since SetItemEnabled and IsItemEnabled address items by
        // position. Items behind the removed one move down by one index.
        for (int32_t j = k + 1; j < count; ++j) items[j - 1] = items[j];
        --count;
        return;
    }
}

void MarkupList::EnableAll(MarkupList* list) { SetAll(list, false, 0); }
void MarkupList::DisableAll(MarkupList* list) { SetAll(list, true, 0); }

bool MarkupList::SetItemEnabled(MarkupList* list, int32_t index, bool on) {
    MarkupItem* item = FindListItem(list, index);
    if (item == nullptr) return false;
    if (on)
        item->flags &= ~kMarkupFlagDisabled;
    else
        item->flags |= kMarkupFlagDisabled;
    return true;
}

bool MarkupList::IsItemEnabled(MarkupList* list, int32_t index) {
    MarkupItem* item = FindListItem(list, index);
    return item != nullptr && MarkupItem::IsEnabled(item);
}

MarkupList* MARKUP_GetOrCreateList(Instance* instance) {
    if (instance == nullptr) return nullptr;
    if (instance->markup == nullptr) {
        instance->markup = new MarkupList;
        // The owner link is what FirstOwnedList and SetAll compare against; without it the search
        // would end at this list.
        instance->markup->owner = instance;
    }
    return instance->markup;
}

// Frees the pointer array and the list, not the items, which stay in the manager's pool.
// RemoveInstanceMarkup finds its items through this list, so it has to run before this call.
void MARKUP_FreeList(Instance* instance) {
    if (instance == nullptr || instance->markup == nullptr) return;
    delete[] instance->markup->items;
    delete instance->markup;
    instance->markup = nullptr;
}

// ---- polylines ----

int32_t MARKUP_PolylineCount(const MarkupPolyline* polyline) { return polyline ? polyline->count : 0; }

// Reads past the header by a fixed stride, without a range or null check. Callers must pass a
// polyline and an index below its count. The stored fourth float is dropped and w becomes 0.
qel::Vector3 MARKUP_PolylinePoint(const MarkupPolyline* polyline, int32_t i) {
    float p[4];
    std::memcpy(p, reinterpret_cast<const uint8_t*>(polyline) + sizeof(MarkupPolyline) +
                       static_cast<size_t>(i) * kMarkupPolylinePointSize,
                sizeof p);
    return qel::Vector3(p[0], p[1], p[2], 0.0f);
}

// ---- the item ----

int32_t MarkupItem::GetMarkupType(const MarkupItem* item) {
    if (item == nullptr) return 0;
    // The flag must be tested too: without it, source may be a bare matrix that has no type to
    // read.
    if (item->source != nullptr && (item->flags & kMarkupFlagFromSource) != 0)
        return static_cast<const MarkupSource*>(item->source)->type;
    return item->shape != nullptr ? item->shape->type : 0;
}

bool MarkupItem::IsAttachedToInstance(const MarkupItem* item) {
    // An owner alone is not enough, it must also have a markup list. GetPolylinePoint takes the
    // points of other items as world positions.
    return item != nullptr && item->shape != nullptr && item->owner != nullptr && item->owner->markup != nullptr;
}

float MarkupItem::GetTipAngle(const MarkupItem* item) {
    if (!IsAttachedToInstance(item)) return 0.0f;
    return qel::SafeAcos(GetWorldMatrix(item).m[2][2]);
}

bool MarkupItem::IsSlopeWithin(const MarkupItem* item, float degrees) {
    constexpr uint32_t kSlopedKinds = (1u << 25) | (1u << 27);
    qel::Vector3 a, b;
    if (item == nullptr || (item->flags & kSlopedKinds) == 0 || item->segmentCount <= 0 || !GetSegment(item, 0, a, b))
        return false;
    const float flat = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    // The absolute value makes the order of the two points irrelevant. A rise of 1 over a run of 1
    // is 45 degrees, which passes a limit of 50 and fails one of 30.
    const float pitch = std::fabs(qel::AngleWrapPi(std::atan2(b.z - a.z, flat)));
    return degrees * 0.01745329238474369f >= pitch;
}

float MarkupItem::GetTopZ(const MarkupItem* item) {
    if (item == nullptr) return 0.0f;
    qel::Vector3 a, b;
    const bool hasA = GetPolylinePoint(a, item, 0);
    const bool hasB = GetPolylinePoint(b, item, item->segmentCount);
    // Middle points are not looked at: heights 1, 9, 3 give 3.
    if (hasA && hasB) return a.z > b.z ? a.z : b.z;
    return hasA ? a.z : hasB ? b.z : 0.0f;
}

bool MarkupItem::IsEnabled(const MarkupItem* item) {
    if (item == nullptr || (item->flags & kMarkupFlagDisabled) != 0) return false;
    const Instance* owner = item->owner;
    if (owner == nullptr) return true;
    if ((owner->flags & kInstanceDead) != 0 || (owner->flags2 & kInstanceSwitchedOff) != 0) return false;
    return !(IsAttachedToInstance(item) && (owner->flags & kInstanceMarkupHidden) != 0);
}

qel::Matrix4 MarkupItem::GetWorldMatrix(const MarkupItem* item) {
    qel::Matrix4 m;
    qel::Matrix4SetIdentity(m);
    if (item == nullptr) return m;
    if (const Instance* owner = item->owner) {
        const int32_t bone = item->shape != nullptr ? item->shape->boneIndex : 0;
        // A bone index outside the skeleton must not reach the array, so it falls back to the
        // owner's position, without rotation.
        if (owner->boneMatrices != nullptr && bone >= 0 && bone < INSTANCE_GetBoneCount(owner)) {
            m = owner->boneMatrices[bone];
        } else {
            // No bones to ride on: the owner's own place.
            qel::Matrix4BuildTranslation(m, owner->position);
        }
        if ((item->flags & kMarkupFlagBoneTranslation) != 0) {
            qel::Matrix4 t;
            qel::Matrix4BuildTranslation(t, qel::Vector3(m.m[3][0], m.m[3][1], m.m[3][2]));
            return t;
        }
        return m;
    }
    // With no owner, the first bytes of the source are read as the matrix, whichever kind of
    // source it is.
    if (item->source != nullptr) std::memcpy(&m, item->source, sizeof m);
    return m;
}

bool MarkupItem::GetPolylinePoint(qel::Vector3& out, const MarkupItem* item, int32_t i) {
    if (item == nullptr || item->shape == nullptr || item->shape->polyline.IsNull() || item->segmentCount <= 0)
        return false;
    if (i < 0 || i > item->segmentCount) {
        QEL_DPRINTF(g_dcMarkup, "Markup point %d outside 0..%d\n", i, item->segmentCount);
        i = std::clamp(i, 0, item->segmentCount);
    }
    out = MARKUP_PolylinePoint(item->shape->polyline.Get(), i);
    if (IsAttachedToInstance(item)) {
        const qel::Matrix4 world = GetWorldMatrix(item);
        qel::Vector3 p;
        qel::Matrix4TransformPoint(p, world, out);
        out = qel::Vector3(p.x, p.y, p.z, 0.0f);
    }
    return true;
}

bool MarkupItem::GetSegment(const MarkupItem* item, int32_t i, qel::Vector3& first, qel::Vector3& second) {
    if (item == nullptr) return false;
    // Tested before the segment count, because the line comes from the owner and the item may have
    // no polyline. The index i is ignored here, and ends of equal height keep their stored order.
    if ((item->flags & kMarkupFlagType11) != 0) {
        Instance* owner = item->owner;
        if (owner == nullptr) return false;
        const auto* line = reinterpret_cast<const MarkupLineComponent*>(INSTANCE_Query(owner, kInstanceQueryLineComponent));
        if (line == nullptr) return false;
        const bool firstHigher = line->ends[0].z >= line->ends[1].z;
        first = firstHigher ? line->ends[0] : line->ends[1];
        second = firstHigher ? line->ends[1] : line->ends[0];
        return true;
    }
    if (item->segmentCount <= 0 || item->shape == nullptr || item->shape->polyline.IsNull() || i < 0) return false;
    if (i >= item->segmentCount) {
        QEL_DPRINTF(g_dcMarkup, "Markup segment %d past the last (%d)\n", i, item->segmentCount - 1);
        i = item->segmentCount - 1;
    }
    // The results can be ignored: the tests above cover the cases in which GetPolylinePoint fails.
    GetPolylinePoint(first, item, i);
    GetPolylinePoint(second, item, i + 1);
    return true;
}

qel::Vector3 MarkupItem::GetSegmentDirectionXY(const MarkupItem* item, int32_t i, float yaw) {
    qel::Vector3 a, b;
    // The inner max turns a segment count of 0, possible on type-11 items, into index 0 instead of
    // -1. Clamping here also avoids the report GetSegment makes for an index past the end.
    if (item == nullptr || i < 0 || !GetSegment(item, std::min(i, std::max(item->segmentCount - 1, 0)), a, b))
        return qel::Vector3(0.0f, 0.0f, 0.0f);
    // The points are in the world already (placed by the owner's matrix).
    const float c = std::cos(yaw), s = std::sin(yaw);
    const float x = b.x - a.x, y = b.y - a.y;
    qel::Vector3 d(x * c - y * s, x * s + y * c, 0.0f);
    qel::Vector3NormalizeXY(d);
    return d;
}

void MarkupItem::GetNormal(qel::Vector3& out, const MarkupItem* item, int32_t i) {
    if (VQMarkupManager* manager = GetMarkupManager())
        manager->GetSegmentNormal(out, item, i);
    else
        MARKUP_SegmentNormal(out, item, i);
}

void MARKUP_SegmentNormal(qel::Vector3& out, const MarkupItem* item, int32_t i) {
    out = qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f);
    if (item == nullptr || item->shape == nullptr || item->shape->polyline.IsNull() || item->segmentCount <= 0) return;
    const MarkupPolyline* polyline = item->shape->polyline.Get();
    const int32_t pointCount = item->segmentCount + 1;
    const int32_t type = MarkupItem::GetMarkupType(item);
    if ((item->flags & kMarkupPlanarKinds) != 0 || type == 22 || type == 24) {
        qel::Vector3 n(0.0f, 0.0f, 1.0f, 0.0f);
        // With two points, or three in a line, there is no plane to measure and the normal stays
        // straight up.
        if (pointCount >= 3) {
            const qel::Vector3 p0 = MARKUP_PolylinePoint(polyline, 0);
            const qel::Vector3 p1 = MARKUP_PolylinePoint(polyline, 1);
            const qel::Vector3 p2 = MARKUP_PolylinePoint(polyline, 2);
            qel::Vector3 c;
            // Points running counter-clockwise seen from above face up: (0,0,0), (1,0,0), (1,1,0)
            // give (0,1,0) x (-1,0,0) = (0,0,1).
            qel::Vector3Cross(c, p2 - p1, p0 - p1);
            c.w = 0.0f;
            if (qel::Vector3CanNormalize(c)) {
                qel::Vector3Normalize(c);
                n = c;
            }
        }
        // The flip flag turns the normal whichever way it points; type 2 is turned just when it
        // points down, so it ends up facing upward.
        if ((item->flags & kMarkupFlagFlipNormal) != 0 ||
            (n.z < 0.0f && ((item->flags & kMarkupFlagType2) != 0 || type == 2)))
            n = qel::Vector3(-n.x, -n.y, -n.z, 0.0f);
        out = n;
    } else {
        i = std::clamp(i, 0, pointCount - 1);
        // The last point has no segment after it and borrows the one before. With three points, i
        // = 2 gives the same direction as i = 1.
        const qel::Vector3 d = i == pointCount - 1
                                   ? MARKUP_PolylinePoint(polyline, i) - MARKUP_PolylinePoint(polyline, i - 1)
                                   : MARKUP_PolylinePoint(polyline, i + 1) - MARKUP_PolylinePoint(polyline, i);
        qel::Vector3RotateAboutZ(out, d, -1.5707964f);
        out.w = 0.0f;
    }
    if (MarkupItem::IsAttachedToInstance(item)) {
        const qel::Matrix4 world = MarkupItem::GetWorldMatrix(item);
        qel::Vector3 t;
        qel::Matrix4TransformVector(t, world, out);
        out = qel::Vector3(t.x, t.y, t.z, 0.0f);
    }
}

// On a closed item of 3 segments, going on from 2 gives 0 and going back from 0 gives 2.
int32_t MarkupItem::GetAdjacentSegment(const MarkupItem* item, int32_t segment, int32_t direction) {
    if (item == nullptr || (item->flags & kMarkupFlagNoNeighbours) != 0 || GetMarkupType(item) == 22) return -1;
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

void MarkupItem::GetWorldPolylinePoint(const MarkupItem* item, qel::Vector3& out, int32_t i) {
    out = qel::Vector3();
    // The range is tested here because GetPolylinePoint would clamp a bad index and return a real
    // point instead of the origin.
    if (item == nullptr || i < 0 || i > item->segmentCount) return;
    if (!GetPolylinePoint(out, item, i)) out = qel::Vector3();
}

void MARKUP_InstallVectorFieldHook() {
    qel::SetVectorFieldMarkupHook([](const MarkupItem* item, qel::Vector3& out, int32_t index) {
        MarkupItem::GetWorldPolylinePoint(item, out, index);
    });
}

bool MarkupItem::IsVerticalWithin(const MarkupItem* item, float degrees) {
    constexpr uint32_t kVerticalKinds = 0xC000000u;
    constexpr float kDegree = 0.01745329238474369f;
    constexpr float kQuarterTurn = 1.5707963705062866f;
    if (item == nullptr || (item->flags & kVerticalKinds) == 0) return false;
    qel::Vector3 a, b;
    if (!GetSegment(item, 0, a, b)) return false;
    const float pitch = qel::Vector3PitchAngleBetween(a, b);
    // Direction matters, unlike in IsSlopeWithin: a segment pitched to -pi/2 is half a turn away
    // and fails for limits below 180 degrees.
    return std::fabs(qel::AngleWrapPi(pitch - kQuarterTurn)) <= degrees * kDegree;
}
