// The markup manager's spatial queries and kind tests.
#include <algorithm>
#include <cmath>

#include "core/debug/debug_channels.h"
#include "core/math/quat.h"
#include "data/stream/stream_unit.h"
#include "instance/record/player_tuning.h"
#include "instance/markup/markup_manager.h"
#include "physics/sweep_and_prune.h"

namespace {

constexpr uint32_t kInstanceDead = 0x80000000u;
constexpr uint32_t kInstanceSwitchedOff = 0x200000;
constexpr uint32_t kInstanceMarkupHidden = 0x200;
// Fills the upper 16 bits of a query box's userValue; the lower 16 carry the item index, the only
// part GatherMarkupItems reads back.
constexpr uint32_t kWholeBox = 0xFFFF0000u;

// Bounds of a segment and of a sweep are compared widened by this much, so the
// sweep's candidate test sees every segment it could accept.
constexpr float kSweepQueryMargin = 64.0f;

// Either segment may run in any direction, since min and max sort its ends on each axis. Only the
// first box is widened, and touching counts as meeting. One separated axis is enough to fail.
bool BoxesMeet(const qel::Vector3& a0, const qel::Vector3& a1, const qel::Vector3& b0, const qel::Vector3& b1,
               float margin) {
    return std::min(a0.x, a1.x) - margin <= std::max(b0.x, b1.x) && std::min(b0.x, b1.x) <= std::max(a0.x, a1.x) + margin &&
           std::min(a0.y, a1.y) - margin <= std::max(b0.y, b1.y) && std::min(b0.y, b1.y) <= std::max(a0.y, a1.y) + margin &&
           std::min(a0.z, a1.z) - margin <= std::max(b0.z, b1.z) && std::min(b0.z, b1.z) <= std::max(a0.z, a1.z) + margin;
}

// Segment against an oriented box centred at the origin of its own frame.
// 0 no hit, 1 hit (entry parameter in t), 2 the start is inside.
int32_t SegmentHitsBox(const qel::Vector3& start, const qel::Vector3& dir, const qel::Vector3& half, float& t) {
    // The segment is cut by one pair of box faces per axis, and [enter, exit] is the stretch
    // inside all pairs so far. Starting exit at 1 stops it at the segment's end. With start x -5,
    // direction x 10 and half size 1, x gives 0.4 to 0.6, so the entry is at 0.4 if the other axes
    // allow it.
    float enter = -INFINITY, exit = 1.0f;
    const float s[3] = {start.x, start.y, start.z};
    const float d[3] = {dir.x, dir.y, dir.z};
    const float h[3] = {half.x, half.y, half.z};
    for (int k = 0; k < 3; ++k) {
        // Parallel to this pair of faces the division below would give infinity or NaN, so the
        // start alone decides: outside the pair is a miss, inside puts no limit on the stretch.
        if (d[k] == 0.0f) {
            if (s[k] < -h[k] || s[k] > h[k]) return 0;
            continue;
        }
        float t1 = (-h[k] - s[k]) / d[k];
        float t2 = (h[k] - s[k]) / d[k];
        if (t2 < t1) std::swap(t1, t2);
        enter = std::max(enter, t1);
        exit = std::min(exit, t2);
        // An empty stretch means that the axes are never inside together; a negative exit means
        // the box lies wholly behind the start.
        if (exit < enter || exit < 0.0f) return 0;
    }
    // Entry at or before the start, with an exit not before it, puts the start in the box or on
    // its face. A direction of zero length inside the box also ends here, as enter is still minus
    // infinity.
    if (enter <= 0.0f) {
        t = 0.0f;
        return 2;
    }
    t = enter;
    return 1;
}

}  // namespace

// The item gets no shape, and the queries here skip items without one, so a query box never turns
// up as markup in an answer. Null when TakeItem has no item to give.
MarkupItem* VQMarkupManager::CreateQueryBox(const qel::Vector3& centre, const qel::Vector3& half) {
    MarkupItem* item = TakeItem();
    if (item == nullptr) return nullptr;
    item->velocity = qel::Vector3();
    item->owner = nullptr;
    item->parent = nullptr;
    item->shape = nullptr;
    item->source = nullptr;
    item->streamUnit = nullptr;
    item->familyBox = nullptr;
    item->flags = 0;
    item->firstBox = nullptr;
    SweepAndPruneBox* box = m_broadPhase->AddBox(centre - half, centre + half, false);
    // Without a box the item is still returned, with firstBox null; QueryOverlaps then answers
    // false and GatherMarkupItems adds nothing.
    if (box != nullptr) {
        // Item index 5 becomes 0xFFFF0005.
        box->userValue = static_cast<uint32_t>(item->index) | kWholeBox;
        item->firstBox = box;
    }
    return item;
}

// The box is moved first and its pair list read afterwards, so the answer is for the new place.
// The list is unfiltered: true means only that some box overlaps, and GatherMarkupItems, which
// walks the same list without moving the box, may still reject every item on it.
bool VQMarkupManager::QueryOverlaps(MarkupItem* item, const qel::Vector3& centre, const qel::Vector3& half) {
    if (item == nullptr || item->firstBox == nullptr) return false;
    m_broadPhase->UpdateBox(item->firstBox, centre - half, centre + half);
    return item->firstBox->pairs != nullptr;
}

void VQMarkupManager::ClearItemOverlaps(MarkupItem* item) {
    if (item != nullptr) RemoveBoxes(item);
}

// Appends to whatever the array already holds and returns its total count, not the number added:
// three items before and two new ones give 5. A null query item gives 0 whatever the array holds.
int32_t VQMarkupManager::GatherMarkupItems(MarkupPointerArray& out, const MarkupItem* queryItem, uint32_t excludeMask,
                                           uint32_t requireMask) const {
    if (queryItem == nullptr) return 0;
    excludeMask |= kMarkupFlagDisabled;
    if (queryItem->firstBox == nullptr) return out.count;
    for (const SweepAndPrunePairNode* node = queryItem->firstBox->pairs; node != nullptr; node = node->next) {
        MarkupItem* item = Item(static_cast<int32_t>(node->box->userValue & 0xFFFF));
        if (item == nullptr || item->shape == nullptr) continue;
        if (item->shape->kind == 1 || (item->flags & kMarkupFlagDisabled) != 0) continue;
        // Items without an owner skip these tests. The hidden flag drops only markup attached to
        // the instance, while a dead or switched-off owner drops all of its markup.
        if (const Instance* owner = item->owner) {
            if ((owner->flags & kInstanceDead) != 0 || (owner->flags2 & kInstanceSwitchedOff) != 0) continue;
            if (MarkupItem::IsAttachedToInstance(item) && (owner->flags & kInstanceMarkupHidden) != 0) continue;
        }
        if (item->streamUnit != nullptr && item->streamUnit->overlayHold != 0) continue;
        // One excluded bit is enough to drop an item, and one required bit is enough to keep it. A
        // requireMask of 0 therefore gathers nothing.
        if ((item->flags & excludeMask) != 0 || (item->flags & requireMask) == 0) continue;
        // An item can be there already, from another pair of this query or from an earlier call
        // with the same array.
        if (out.Contains(item)) continue;
        out.Append(item);
    }
    return out.count;
}

// Tests the items in the order of the used list and stops at the first one hit, which need not be
// the nearest to the start. The result is that item's owner, so an item without an owner returns
// null even though outPoint has been written; a miss leaves outPoint alone.
Instance* VQMarkupManager::RayHitMarkup(const qel::Vector3& start, const qel::Vector3& end, qel::Vector3& outPoint,
                                        uint32_t mask) const {
    const qel::Vector3 dir = end - start;
    for (MarkupItem* item = m_used; item != nullptr; item = item->next) {
        if ((item->flags & mask) == 0 || item->shape == nullptr) continue;
        const MarkupRecord& record = *item->shape;
        const qel::Vector3 centre(record.centre[0], record.centre[1], record.centre[2]);
        // Half the extent on each axis, whichever offset is larger: -10 and 30 give 20.
        const qel::Vector3 half(std::fabs(record.maxOffset[0] - record.minOffset[0]) * 0.5f,
                                std::fabs(record.maxOffset[1] - record.minOffset[1]) * 0.5f,
                                std::fabs(record.maxOffset[2] - record.minOffset[2]) * 0.5f);
        const qel::Matrix4 world = MarkupItem::GetWorldMatrix(item);
        qel::Quat q, inverse;
        qel::QuatFromMatrix4(q, world);
        // The conjugate undoes the item's rotation, which turns the oriented box into an
        // axis-aligned one for SegmentHitsBox. Rotation keeps the proportions along the ray, so
        // the t found there is used directly on the unrotated start and dir.
        qel::QuatConjugate(inverse, q);
        qel::Vector3 localStart, localDir;
        qel::QuatRotateVector(inverse, localStart, start - centre);
        qel::QuatRotateVector(inverse, localDir, dir);
        float t = 0.0f;
        const int32_t hit = SegmentHitsBox(localStart, localDir, half, t);
        if (hit == 0) continue;
        outPoint = hit == 2 ? start : start + dir * t;
        return item->owner;
    }
    return nullptr;
}

// With introUniqueID 0 the first item in the used list with this markupId wins, whoever owns it.
// Otherwise the item also needs an owner whose intro carries that id.
MarkupItem* VQMarkupManager::FindMarkup(int32_t markupId, uint32_t introUniqueID) const {
    for (MarkupItem* item = m_used; item != nullptr; item = item->next) {
        if (item->shape == nullptr || item->shape->markupId != markupId) continue;
        if (introUniqueID != 0) {
            const Instance* owner = item->owner;
            if (owner == nullptr || owner->intro == nullptr) continue;
            if (static_cast<uint32_t>(static_cast<const LevelIntro*>(owner->intro)->uniqueId) != introUniqueID)
                continue;
        }
        return item;
    }
    return nullptr;
}

bool VQMarkupManager::GetConnection(const MarkupItem* item, bool forward, MarkupItem*& outItem,
                                    float& outPosition) const {
    // Cleared before any test, so each failing return leaves null and 0 behind.
    outItem = nullptr;
    outPosition = 0.0f;
    if (item == nullptr || item->shape == nullptr) return false;
    const MarkupConnectionRecord& link = item->shape->connection;
    if ((link.ends & (forward ? kMarkupConnectForward : kMarkupConnectBackward)) == 0) return false;
    MarkupItem* target = nullptr;
    // Several instances can carry the same markupId, so the target must share this item's owner;
    // two items without an owner count as sharing one. The item itself is never its own target.
    for (MarkupItem* other = m_used; other != nullptr && target == nullptr; other = other->next)
        if (other != item && other->shape != nullptr && other->shape->markupId == link.markupId &&
            other->owner == item->owner)
            target = other;
    if (target == nullptr) {
        QEL_DPRINTF(g_dcMarkup, "Markup connection of markup %d: markup %d is not there\n", item->shape->markupId,
                    link.markupId);
        return false;
    }
    // A position must name one of the item's segments (NaN fails both tests).
    const float p = link.position;
    if (!(p >= 0.0f && p < static_cast<float>(target->segmentCount))) {
        QEL_DPRINTF(g_dcMarkup, "Markup connection of markup %d: position %g is not on a segment of markup %d\n",
                    item->shape->markupId, static_cast<double>(p), link.markupId);
        return false;
    }
    outItem = target;
    outPosition = p;
    return true;
}

bool VQMarkupManager::IsVerticalKind(const MarkupItem* item) const { return MARKUP_IsVerticalKind(item); }

bool VQMarkupManager::IsHorizontalKind(const MarkupItem* item) const { return MARKUP_IsHorizontalKind(item); }

void VQMarkupManager::GetSegmentNormal(qel::Vector3& out, const MarkupItem* item, int32_t segment) const {
    MARKUP_SegmentNormal(out, item, segment);
}

// The callback judges each candidate, and the walk goes on after an accepted one, so the result is
// the last item accepted. A callback that accepts only improvements on what it keeps in context
// thus ends with the best. Without an accepted candidate the result is kMarkupNoItem.
uint16_t VQMarkupManager::SweepQuery(const qel::Vector3& start, const qel::Vector3& sweep, int32_t /*queryKind*/,
                                     MarkupSweepCallback callback, void* context) const {
    uint16_t found = kMarkupNoItem;
    const qel::Vector3 end = start + sweep;
    // In pool order, so the answer does not depend on the order of the chains.
    for (int32_t index = 0; index < kItemCount; ++index) {
        const MarkupItem& item = m_items[index];
        if (!item.inUse || item.shape == nullptr) continue;
        if (item.segmentCount <= 0 || item.shape->polyline.IsNull()) continue;
        // The segment number has to fit the upper 16 bits of the reference, hence the second
        // limit.
        for (int32_t segment = 0; segment < item.segmentCount && segment <= 0xFFFF; ++segment) {
            qel::Vector3 a, b;
            if (!MarkupItem::GetSegment(&item, segment, a, b)) break;
            if (!BoxesMeet(a, b, start, end, kSweepQueryMargin)) continue;
            // Item index 5 and segment 2 pack to 0x00020005. The item index must stay below
            // 0x10000 for the halves not to mix.
            const uint32_t reference = static_cast<uint32_t>(index) | (static_cast<uint32_t>(segment) << 16);
            if (callback(start, sweep, reference, context)) found = static_cast<uint16_t>(index);
        }
    }
    return found;
}
