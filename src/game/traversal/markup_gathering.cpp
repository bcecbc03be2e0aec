/*
 * Finds the places on nearby markup polylines that lie closest to a reference point by the player,
 * and keeps the two best as records. MARKUP_FindClosestPoints does the geometry for one item;
 * Player::GatherNearbyMarkup runs it over the items in the query box, filters the results by
 * height and horizontal distance, and adds a facing to each record it keeps. The caller owns both
 * records, and they are written just when a candidate is accepted, so the returned count has to be
 * read before them.
 */
#include "game/traversal/markup_gathering.h"

#include <cmath>

#include "core/tracker/game_tracker.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_geometry.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_manager.h"
#include "game/player/player_accessors.h"

using qel::Vector3;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kOpenParamMargin = 1.001f;
constexpr float kClosedParamMargin = 0.001f;
constexpr float kRepeatDistanceSquared = 0.1f;
constexpr float kTickToTime = 0.03f;

Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, v.z); }

float HorizontalDistance(const Vector3& a, const Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

bool Closed(const MarkupItem* item) {
    // A closed item of one segment would close onto itself: it reads as open.
    return (item->flags & kMarkupFlagClosed) != 0 && item->segmentCount >= 2;
}

// The ends of segment i; i equal to the segment count is the closing one.
bool Ends(const MarkupItem* item, int32_t i, Vector3& a, Vector3& b) {
    // On a closed item of 3 segments, i = 3 joins point 3 back to point 0.
    if (i < item->segmentCount) return MarkupItem::GetSegment(item, i, a, b);
    return MarkupItem::GetPolylinePoint(a, item, item->segmentCount) && MarkupItem::GetPolylinePoint(b, item, 0);
}

// `found` tells a stored candidate from the starting values, whose segment and fraction mean
// nothing.
struct Nearest {
    float d = kMarkupFarSquared;
    int32_t segment = 1;
    float fraction = 0.0f;
    Vector3 point;
    bool found = false;
};

void Yaw(float* out, const MarkupItem* item, int32_t segment) {
    if (out == nullptr) return;
    Vector3 a, b;
    if (!Ends(item, segment, a, b)) return;
    // The subtraction leaves a value from -2 pi to 0, which is then wrapped upward. A segment
    // along +y gives -pi/2 - pi = -3 pi/2, and adding 2 pi makes it pi/2.
    float yaw = std::atan2(-(b.y - a.y), -(b.x - a.x)) - kPi;
    yaw = std::fmod(yaw, kTwoPi);
    if (yaw < 0.0f) yaw += kTwoPi;
    // A tiny negative yaw plus 2 pi can round to 2 pi itself, which lies outside the range; it
    // becomes 0, and so does a NaN.
    if (!(yaw < kTwoPi)) yaw = 0.0f;
    *out = yaw;
}

float Param(const Nearest& n, float upper) {
    // The whole part names the segment and the rest the place on it: segment 2 at fraction 0.25
    // gives 2.25 before the clamp.
    const float p = static_cast<float>(n.segment) + n.fraction;
    return std::fmax(0.0f, std::fmin(p, upper));
}

GatheredMarkup Record(const MarkupItem* item, float param, const Vector3& point, const Vector3& facing) {
    GatheredMarkup r;
    r.item = item;
    r.param = param;
    r.point = qel::Vector4(Flat(point));
    r.facing = qel::Vector4(Flat(facing));
    r.kindBits = item->flags & kGatheredMarkupKinds;
    // Scaled from the game clock in milliseconds: 1000 ms gives 30.
    r.time = static_cast<float>(gGT.gameTimeMs) * kTickToTime;
    return r;
}

// The side direction of segment trunc(param): its direction turned a quarter
// turn clockwise about the vertical, normalised.
Vector3 SideDirection(const MarkupItem* item, float param) {
    int32_t s = static_cast<int32_t>(param);
    if (s > item->segmentCount - 1) s = item->segmentCount - 1;
    Vector3 a, b;
    if (s < 0 || !MarkupItem::GetPolylinePoint(a, item, s) || !MarkupItem::GetPolylinePoint(b, item, s + 1))
        return Vector3();
    // The z part is kept, so a sloping segment gives a sloping side. A level segment of (2, 0, 0)
    // gives (0, -1, 0).
    Vector3 d(b.y - a.y, -(b.x - a.x), b.z - a.z);
    qel::Vector3SafeNormalize(d);
    return d;
}

}  // namespace

Vector3* MARKUP_FindClosestPoints(Vector3* outBest, const MarkupItem* item, const Vector3* ref, float* outParam,
                                  float* outYaw, float* outParam2, float* outYaw2, Vector3* outSecond) {
    if (item == nullptr || ref == nullptr || item->segmentCount <= 0 || item->shape == nullptr ||
        item->shape->polyline.IsNull())
        return nullptr;
    const bool closed = Closed(item);
    Nearest best, second;
    const int32_t last = closed ? item->segmentCount : item->segmentCount - 1;
    for (int32_t i = 0; i <= last; ++i) {
        Vector3 a, b;
        if (!Ends(item, i, a, b)) continue;
        a = Flat(a);
        b = Flat(b);
        // A segment of no length has no direction to give a candidate.
        if (!(qel::Vector3LengthSquared(b - a) > 0.0f)) continue;
        Vector3 p;
        float t = ClosestPointOnLineParam(p, a, b, *ref);
        // The line parameter is not clamped, so a foot point beyond either end is replaced by that
        // end.
        if (t < 0.0f) {
            t = 0.0f;
            p = a;
        } else if (t > 1.0f) {
            t = 1.0f;
            p = b;
        }
        const float d = qel::Vector3LengthSquared(Flat(p - *ref));
        const Nearest here{d, i, t, Flat(p), true};
        // Both tests are strict, so on a tie the earlier segment stays best. When a shared corner
        // is the nearest place, the two segments meeting there become best and second with the
        // same point.
        if (d < best.d) {
            second = best;
            best = here;
        } else if (d < second.d) {
            second = here;
        }
    }
    if (!best.found) return nullptr;
    // With a single usable segment the second outputs repeat the first, which the gathering below
    // detects by comparing them.
    if (!second.found) second = best;
    if ((item->flags & kMarkupFlagType9) == 0 && MarkupItem::GetMarkupType(item) != 22) {
        Yaw(outYaw, item, best.segment);
        Yaw(outYaw2, item, second.segment);
    }
    const float count = static_cast<float>(item->segmentCount);
    // The outer fmax matters for an open item of one segment, where 1 - 1.001 would give a
    // negative upper limit.
    const float upper = std::fmax(0.0f, count - (closed ? kClosedParamMargin : kOpenParamMargin));
    if (outParam != nullptr) *outParam = Param(best, upper);
    if (outParam2 != nullptr) *outParam2 = Param(second, upper);
    if (outSecond != nullptr) *outSecond = second.point;
    if (outBest != nullptr) *outBest = best.point;
    // A caller that passes a null outBest gets null back on success as well.
    return outBest;
}

int32_t Player::GatherNearbyMarkup(GatheredMarkup* first, GatheredMarkup* second, float heightOffset) {
    Instance* instance = m_instance;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    VQMarkupManager* manager = GetMarkupManager();
    if (instance == nullptr || data == nullptr || manager == nullptr || first == nullptr || second == nullptr ||
        queryBoxOwner != manager || m_queryBoxes[0] == nullptr)
        return 0;
    const float minHeight = data->markupGather.minHeight, maxHeight = data->markupGather.maxHeight;
    // Both limits start at the greatest allowed distance, so a candidate has to be nearer than
    // that to enter either record.
    float firstBest = data->markupGather.maxDistance, secondBest = firstBest;
    MarkupPointerArray list;
    manager->GatherMarkupItems(list, m_queryBoxes[0], 0, kGatheredMarkupKinds);
    const Vector3 axis = PLAYER_ModelAxis(instance, 1);
    const Vector3 feet = Flat(instance->position);
    Vector3 ref = Flat(feet - axis * data->edgeProbe.markupReferenceOffset);
    ref.z += heightOffset;
    // Taken from the feet and not from ref, so a tilted model axis does not shift the height
    // window.
    const float refHeight = feet.z + heightOffset;
    int32_t count = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        const MarkupItem* item = list.items[i];
        if (item == nullptr || item->shape == nullptr || item->shape->polyline.IsNull() || item->segmentCount <= 0)
            continue;
        if (!MarkupItem::IsAttachedToInstance(item)) {
            bool seen = false;
            // Unattached items that share a shape describe the same polyline, so a later one is
            // skipped, even if the earlier entry was itself rejected.
            for (int32_t j = 0; j < i && !seen; ++j) seen = list.items[j] != nullptr && list.items[j]->shape == item->shape;
            if (seen) continue;
        }
        Vector3 p1, p2;
        float t1 = 0.0f, t2 = 0.0f;
        if (MARKUP_FindClosestPoints(&p1, item, &ref, &t1, nullptr, &t2, nullptr, &p2) == nullptr) continue;
        const float dz1 = std::fabs(refHeight - p1.z), dz2 = std::fabs(refHeight - p2.z);
        const float d1 = HorizontalDistance(p1, ref), d2 = HorizontalDistance(p2, ref);
        // The window tests the nearest point first: an item that fails here is dropped even if its
        // second point would fit.
        if (!(minHeight <= dz1 && dz1 < maxHeight)) continue;
        Vector3 facing;
        // A nearer item pushes the old first record down. For the first item accepted this copies
        // whatever the caller had in `first`, and the count of 1 marks `second` as not filled.
        if (d1 < firstBest) {
            *second = *first;
            secondBest = firstBest;
            MARKUP_GetFacingDirection(facing, this, item, static_cast<int32_t>(t1), p1);
            *first = Record(item, t1, p1, facing);
            firstBest = d1;
            ++count;
            // An item whose second point is its first (one segment) gives one candidate.
            const bool distinct = t2 != t1 || qel::Vector3Differs(p2, p1);
            if (distinct && minHeight <= dz2 && dz2 < maxHeight && d2 < secondBest) {
                MARKUP_GetFacingDirection(facing, this, item, static_cast<int32_t>(t2), p2);
                *second = Record(item, t2, p2, facing);
                secondBest = d2;
                ++count;
            }
        } else if (d1 < secondBest) {
            const Vector3 was = Flat(Vector3(first->point));
            // The same item at the same place would otherwise fill both records. The points may
            // differ by about 0.316 units, the root of 0.1.
            const bool repeat = d1 == firstBest && item == first->item &&
                                qel::Vector3LengthSquared(Flat(p1 - was)) <= kRepeatDistanceSquared &&
                                t1 == first->param;
            if (repeat) continue;
            *second = Record(item, t1, p1, SideDirection(item, t1));
            secondBest = d1;
            ++count;
        }
    }
    if (count > 1) {
        const float a1 = -qel::Vector3Dot(Flat(Vector3(first->facing)), axis);
        const float a2 = -qel::Vector3Dot(Flat(Vector3(second->facing)), axis);
        // The record whose facing lies closest to the model axis, in either sense, goes first, so
        // `first` need not be the nearest one: 0.3 against -0.9 swaps them.
        if (std::fabs(a1) < std::fabs(a2)) {
            const GatheredMarkup kept = *first;
            *first = *second;
            *second = kept;
        }
    }
    // Counts acceptances, not filled records, so it can exceed 2: three items, each nearer than
    // the last, give at least 3.
    return count;
}
