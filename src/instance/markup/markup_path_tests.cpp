/*
 * Reads markup segments as unit directions and compares them, either with a row of an instance's
 * first bone matrix for facing or with each other for turns. Both tests get their directions from
 * one helper that reports a missing segment or one without a usable length, and they answer 0 or
 * false in that case. Nothing is stored between calls.
 */
#include "instance/markup/markup_path_tests.h"

#include <cmath>

#include "core/math/vector.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"

namespace {

// The unit direction of segment i, flat when asked; false when there is none.
bool SegmentDirection(const MarkupItem* item, int32_t i, bool flat, qel::Vector3& out) {
    qel::Vector3 a, b;
    if (!MarkupItem::GetSegment(item, i, a, b)) return false;
    out = qel::Vector3{b.x - a.x, b.y - a.y, flat ? 0.0f : b.z - a.z, 0.0f};
    if (!qel::Vector3CanNormalize(out)) return false;
    qel::Vector3Normalize(out);
    return true;
}

}  // namespace

float PathDirectionDot(const MarkupItem* item, float parameter, const Instance* instance) {
    qel::Vector3 d;
    // Written as a negated comparison so that NaN is refused too; the bound keeps the cast to
    // int32_t below in range.
    if (item == nullptr || instance == nullptr || instance->boneMatrices == nullptr || !(std::fabs(parameter) < 1.0e9f))
        return 0.0f;
    if (!SegmentDirection(item, static_cast<int32_t>(parameter), false, d)) return 0.0f;
    const float* row = instance->boneMatrices[0].m[1];
    return -(d.x * row[0] + d.y * row[1] + d.z * row[2]);
}

bool PathDirectionAligned(const MarkupItem* item, float parameter, const Instance* instance) {
    if (item == nullptr) return false;
    return std::fabs(PathDirectionDot(item, parameter, instance)) >= std::cos(0.5235988f);
}

bool PathTurnTest(int32_t type, const MarkupItem* item, int32_t segment, int32_t nextSegment) {
    const float s = std::sin(1.0471976f);
    if (item == nullptr || MarkupItem::GetMarkupType(item) != 1) return false;
    qel::Vector3 d1, d2;
    if (!SegmentDirection(item, segment, true, d1) || !SegmentDirection(item, nextSegment, true, d2)) return false;
    // The z of the cross product of two flat unit vectors is the sine of the signed angle: (1,0)
    // followed by (0,1) gives 1, a left turn.
    float f = d1.x * d2.y - d1.y * d2.x;
    if (segment == nextSegment + 1) f = -f;
    // On a closed item of four segments, going from 0 to 3 is also a backward step, which the test
    // above misses because 0 is not 3 + 1.
    if (segment == 0 && (item->flags & kMarkupFlagClosed) && nextSegment == item->segmentCount - 1) f = -f;
    if (type == kPathTurnLeft) return f > s;
    if (type == kPathTurnRight) return f < -s;
    return false;
}
