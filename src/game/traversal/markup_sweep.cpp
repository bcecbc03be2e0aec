/*
 * Collects the markup segments that a straight move could transfer to and puts them in order of
 * distance. MarkupSweep limits the move to the context's travel and hands it to the manager's
 * index, which calls MarkupSweepCandidate with segment references; that filters them by item
 * state, kind, slope and geometry and appends the fits to the shared MarkupSweepContext. The
 * candidate count is not reset here, so several sweeps can fill one list, with MarkupSweepAdd
 * offsetting the distances of later stretches. The travel's sign gives the direction along a
 * segment and carries over into the stored distances.
 */
#include "game/traversal/markup_sweep.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "ai/enemy_services.h"
#include "core/math/scalar.h"
#include "game/player/player_geometry.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr uint32_t kDeadBit = 0x80000000u;
constexpr uint32_t kSwitchedOff = 0x200000;
constexpr uint32_t kMarkupHidden = 0x200;

float AbsPitch(float pitch) { return std::fabs(qel::AngleWrapPi(pitch)); }

// Whether the item may be looked at: in the manager, shaped, enabled, not the
// source, with an owner that is live, switched on and not hiding its markup.
const MarkupItem* FetchCandidateItem(const MarkupSweepContext& context, uint32_t index) {
    if (context.manager == nullptr) return nullptr;
    const MarkupItem* item = context.manager->Item(static_cast<int32_t>(index));
    if (item == nullptr || item->shape == nullptr || (item->flags & kMarkupFlagDisabled) != 0) return nullptr;
    if (const Instance* owner = item->owner) {
        if ((owner->flags & kDeadBit) != 0 || (owner->flags2 & kSwitchedOff) != 0) return nullptr;
        // This flag rules out only markup attached to the instance; other items of the same owner
        // stay available.
        if ((owner->flags & kMarkupHidden) != 0 && MarkupItem::IsAttachedToInstance(item)) return nullptr;
    }
    if (item == context.source) return nullptr;
    return item;
}

bool Within(const qel::Vector3& a, const qel::Vector3& b, float distance) {
    return qel::Vector3Distance(a, b) <= distance;
}

qel::Vector3 UnitXY(const qel::Vector3& v) {
    qel::Vector3 u(v.x, v.y, 0.0f, 0.0f);
    qel::Vector3NormalizeXY(u);
    return u;
}

}  // namespace

// Whether the segment's slope suits the item's kind. The masked flags must equal one case exactly,
// so a combination of kinds is refused. Pitches are absolute, so a segment running down is treated
// like one running up.
bool MarkupKindOrientationOk(const MarkupItem* item, int32_t segment) {
    if (!MarkupItem::IsEnabled(item)) return false;
    qel::Vector3 s0, s1;
    if (!MarkupItem::GetSegment(item, segment, s0, s1)) return false;
    const float pitch = AbsPitch(qel::Vector3PitchAngleBetween(s0, s1));
    switch (item->flags & kMarkupKindMask) {
        case 0x40000000:
            // At most 15 degrees from level.
            return pitch <= kPi / 12.0f;
        case 0x08000000:
            return EnemyDataBlock::AcceptsMarkup(item);
        case 0x01000000:
        case 0x00080000:
            return true;
        case 0x00800000:
            return pitch < kPi / 2.0f;
        case 0x00400000: {
            qel::Vector3 normal;
            MarkupItem::GetNormal(normal, item, segment);
            return AbsPitch(qel::Vector3PitchAngle(normal)) <= kPi / 12.0f;
        }
        case 0x00040000:
            return pitch <= kPi / 6.0f;
        case 0x00020000:
            return item->segmentCount < 2 || AbsPitch(qel::Vector3PitchAngleBetween(s1, s0)) <= kPi / 6.0f;
        case 0x00008000:
            // Within 10 degrees of vertical, so a pitch from 80 to 100 degrees passes.
            return std::fabs(qel::AngleWrapPi(pitch - kPi / 2.0f)) <= kPi / 18.0f;
        default:
            return false;
    }
}

// For unit vectors c is the sine of the angle from b to a. With a = (0, 1), b = (1, 0) gives c = 1
// and returns 3, and b = (-1, 0) gives c = -1 and returns 2. Nearly parallel directions return 0,
// as does a context whose mask has none of the side test kinds.
int32_t MarkupSideTest(const qel::Vector3& a, const qel::Vector3& b, const MarkupSweepContext* context) {
    if ((context->kindMask & kMarkupSideTestKinds) == 0) return 0;
    const float c = a.y * b.x - b.y * a.x;
    if (std::fabs(c) > kMarkupSideThreshold) return c > kMarkupSideThreshold ? 3 : 2;
    return 0;
}

// Callback for the index query; rawContext must be a MarkupSweepContext. True means that a
// candidate was appended.
bool MarkupSweepCandidate(const qel::Vector3& start, const qel::Vector3& sweep, uint32_t reference, void* rawContext) {
    MarkupSweepContext& context = *static_cast<MarkupSweepContext*>(rawContext);
    // The reference packs the segment above the item index: 0x00030012 is segment 3 of item 18.
    const int32_t segment = static_cast<int32_t>(reference >> 16);
    const MarkupItem* item = FetchCandidateItem(context, reference & 0xFFFF);
    if (item == nullptr) return false;
    qel::Vector3 s0, s1;
    if (!MarkupItem::GetSegment(item, segment, s0, s1)) return false;
    if ((item->flags & context.kindMask) == 0 || !MarkupKindOrientationOk(item, segment) ||
        (item->flags & kMarkupTransferKinds) == 0)
        return false;

    const float sign = qel::FloatSign(context.travel);
    qel::Vector3 n;
    qel::Vector3Cross(n, s1 - s0, qel::kWorldUp);
    qel::Vector3Normalize(n);
    // eb is the end where travel along the segment would begin, s0 for positive travel and s1
    // otherwise; ea is the opposite end.
    const qel::Vector3& ea = sign > 0.0f ? s1 : s0;
    const qel::Vector3& eb = sign > 0.0f ? s0 : s1;
    const qel::Vector3 sweepEnd = start + sweep;

    const float sweepLow = std::min(start.z, sweepEnd.z) - kMarkupSweepHeightTolerance;
    const float sweepHigh = std::max(start.z, sweepEnd.z) + kMarkupSweepHeightTolerance;
    // The height ranges need only overlap, with the tolerance widening the sweep's range on both
    // sides.
    if (sweepHigh < std::min(s0.z, s1.z) || sweepLow > std::max(s0.z, s1.z)) return false;
    // Too little level extent leaves no usable direction for the side test, which is why steep
    // segments drop out here.
    if (qel::Vector3LengthXY(sweep) < kMarkupSweepMinLengthXY ||
        qel::Vector3LengthXY(s1 - s0) < kMarkupSweepMinLengthXY)
        return false;

    const int32_t side = MarkupSideTest(UnitXY(s1 - s0), UnitXY(sweep), &context);
    const float across = qel::Vector3DotXY(sweep, n);
    qel::Vector3 hit;
    float distance = 0.0f;
    int32_t kind = 0;
    if (side == 2 || side == 3) {
        if (side == 2 && across > 0.0f) return false;
        if (side == 3 && across < 0.0f) return false;
        kind = side == 2 ? kMarkupHitCrossRight : kMarkupHitCrossLeft;
        qel::Vector3 v;
        ClosestPointOnLineParam(v, start, sweepEnd, eb);
        // First choice when crossing: the sweep's line passes close to eb, ahead of the start. The
        // hit is then the point on that line, not eb itself.
        if (qel::Vector3Dot(v - start, sweep) > 0.0f && Within(v, eb, kMarkupSweepAcceptDistance)) {
            hit = v;
            distance = sign * qel::Vector3Length(v - start);
        } else {
            const float t = ClosestPointOnLineParam(v, ea, eb, sweepEnd);
            // Otherwise the sweep has to end beside the segment, ahead of its start and not too
            // near ea. The negated comparisons also refuse a NaN.
            if (!(t >= 0.0f && t <= 1.0f) || !(qel::Vector3Dot(v - start, sweep) > 0.0f) ||
                !Within(v, sweepEnd, kMarkupSweepAcceptDistance) ||
                qel::Vector3Distance(v, ea) < kMarkupSweepMinFromStart)
                return false;
            hit = sweepEnd;
            distance = sign * qel::Vector3Length(sweep);
        }
    } else {
        // A parallel segment counts only as a continuation: the sweep must end near the end where
        // travel along it begins.
        if (!Within(sweepEnd, eb, kMarkupSweepAcceptDistance)) return false;
        kind = kMarkupHitParallel;
        hit = sweepEnd;
        distance = sign * qel::Vector3Length(sweep);
    }

    // A full list drops newcomers even when they are nearer than those already stored.
    if (context.candidateCount >= kMarkupSweepMaxCandidates) return false;
    MarkupCandidate& out = context.candidates[context.candidateCount++];
    out.item = item;
    out.segment = static_cast<float>(segment);
    out.hitPoint = hit;
    out.normal = n;
    out.flags = item->flags;
    out.hitKind = kind;
    out.distance = distance;
    return true;
}

const MarkupItem* MarkupSweep(const qel::Vector3& start, const qel::Vector3& end, const VQMarkupManager* index,
                              MarkupSweepContext* context) {
    if (index == nullptr || context == nullptr) return nullptr;
    qel::Vector3 d = end - start;
    // Squaring lets a negative travel serve as a length: a move of 100 with travel -80 is cut to
    // 80 in its own direction.
    if (qel::Vector3LengthSquared(d) > context->travel * context->travel) {
        qel::Vector3Normalize(d);
        d = d * std::fabs(context->travel);
    }
    context->manager = index;
    const uint16_t found = index->SweepQuery(start, d, 3, &MarkupSweepCandidate, context);
    return found < index->ItemCount() ? index->Item(found) : nullptr;
}

const MarkupItem* MarkupSweepAdd(const qel::Vector3& end, MarkupSweepContext* context, float covered,
                                 const qel::Vector3& start) {
    if (context == nullptr) return nullptr;
    const uint16_t before = context->candidateCount;
    const MarkupItem* found = MarkupSweep(start, end, GetMarkupManager(), context);
    // Touches only what this call appended. Distances are signed, so `covered` needs the travel's
    // sign: -60 covered and a hit at -25 give -85.
    for (uint16_t i = before; i < context->candidateCount; ++i) context->candidates[i].distance += covered;
    return found;
}

// Nearer goes first by absolute distance; within the tolerance the higher hitKind wins.
bool MarkupCandidateGoesFirst(const MarkupCandidate& a, const MarkupCandidate& b) {
    const float da = std::fabs(a.distance);
    const float db = std::fabs(b.distance);
    if (std::fabs(da - db) < kMarkupOrderTolerance) return a.hitKind > b.hitKind;
    return da < db;
}

int32_t MarkupCandidateCompare(const MarkupCandidate& a, const MarkupCandidate& b) {
    if (MarkupCandidateGoesFirst(a, b)) return -1;
    if (MarkupCandidateGoesFirst(b, a)) return 1;
    return 0;
}

// Insertion sort on [first, end), keeping ties in their order. The tolerance means the ordering
// need not be transitive, which std::sort requires and this loop does not.
void MarkupCandidatesSort(MarkupCandidate* first, MarkupCandidate* end) {
    if (first == nullptr || end == nullptr || end <= first) return;
    const std::ptrdiff_t count = end - first;
    for (std::ptrdiff_t i = 1; i < count; ++i) {
        const MarkupCandidate moving = first[i];
        std::ptrdiff_t j = i;
        while (j > 0 && MarkupCandidateGoesFirst(moving, first[j - 1])) {
            first[j] = first[j - 1];
            --j;
        }
        first[j] = moving;
    }
}

bool MarkupSegmentEnds(const MarkupItem* item, int32_t segment, float travelSign, qel::Vector3& first,
                       qel::Vector3& second) {
    qel::Vector3 a, b;
    if (!MarkupItem::GetSegment(item, segment, a, b)) return false;
    // Compares with exactly 1, so pass a sign and not a distance: 2.5 would give the reversed
    // order. A missing segment leaves both outputs unchanged.
    if (travelSign == 1.0f) {
        first = a;
        second = b;
    } else {
        first = b;
        second = a;
    }
    return true;
}

int32_t MarkupAdjacentSegment(const MarkupItem* item, int32_t segment, int32_t direction) {
    return MarkupItem::GetAdjacentSegment(item, segment, direction);
}
