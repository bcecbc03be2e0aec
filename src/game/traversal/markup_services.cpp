/*
 * Answers placement questions for a player and a markup item: which end or bend a position snaps
 * to, how the player faces a segment, which ladder rung is level with them, and where the body
 * attaches. Positions are a segment index plus a fraction, so 2.25 is a quarter of the way along
 * segment 2. MarkupAttachPoint ties the attach helpers together: it takes the point and facing
 * normal first, then picks a projection, drop, offset or wall probe by the item's flags. Distances
 * come mostly from object data or the item's tuning, and results go back through return values and
 * out parameters.
 */
#include "game/traversal/markup_services.h"

#include <algorithm>
#include <cmath>

#include "anim/animation_data.h"
#include "core/math/scalar.h"
#include "data/objects/object_loaded.h"
#include "game/player/markup_attach_state.h"
#include "game/player/player_accessors.h"
#include "game/player/player_manager.h"
#include "game/player/player_markup_tuning.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/state_control.h"
#include "game/traversal/markup_geometry.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/markup/markup_item.h"
#include "instance/markup/markup_segment_helpers.h"
#include "instance/record/player_tuning.h"
#include "physics/collision_ray.h"
#include "physics/multibody_system.h"

namespace {

constexpr int32_t kKindStartOrEnd = 137;
constexpr int32_t kKindBendOneWay = 135;
constexpr int32_t kKindBendOtherWay = 136;
constexpr int32_t kKindAnyBend = 141;

float Length(const qel::Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The flat unit direction of a-b, false for a vertical segment.
bool FlatDirection(const qel::Vector3& a, const qel::Vector3& b, qel::Vector3* d) {
    const float x = b.x - a.x, y = b.y - a.y;
    const float l = std::sqrt(x * x + y * y);
    if (!(l > 0.0f)) return false;
    *d = qel::Vector3(x / l, y / l, 0.0f);
    return true;
}

// MarkupAttachPoint compares these with the whole upper half of the item's flags and does not test
// them as single bits, so an item that carries two of them matches no case and is placed by its
// markup type.
constexpr uint32_t kAttachPointItself = 0x10000;
constexpr uint32_t kAttachPointItself2 = 0x20000;
constexpr uint32_t kAttachPointItself4 = 0x40000;
constexpr uint32_t kAttachStep = 0x80000;
constexpr uint32_t kAttachProjected = 0x400000;
constexpr uint32_t kAttachPointItself8 = 0x800000;
constexpr uint32_t kAttachLowered = 0x1000000;
constexpr uint32_t kAttachLoweredPoint = 0x2000000;
constexpr uint32_t kAttachHang = 0x4000000;
constexpr uint32_t kAttachHangOrWall = 0x8000000;
constexpr uint32_t kAttachRaised = 0x20000000;
constexpr uint32_t kAttachLedge = 0x40000000;
constexpr float kAttachRaise = 31.605f;
constexpr float kPoleReach = 47.4075f;
constexpr float kPoleDrop = 474.075f;
constexpr uint32_t kWallProbeRayFlags = 2890215;

qel::Vector3 Level(const qel::Vector3& v) { return qel::Vector3(v.x, v.y, 0.0f); }

// v made level and unit, or `fallback` when it has no level length.
qel::Vector3 LevelUnitOr(const qel::Vector3& v, const qel::Vector3& fallback) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(len > 0.0f) || !std::isfinite(len)) return fallback;
    return qel::Vector3(v.x / len, v.y / len, 0.0f);
}

// The point moved `ahead` along the level direction and lowered by `drop`.
qel::Vector3 Offset(const qel::Vector3& point, const qel::Vector3& dir, float ahead, float drop) {
    // The direction is levelled but not made unit length, so callers pass unit vectors to get true
    // distances. A zero direction leaves only the drop, and a negative `ahead` moves backwards.
    qel::Vector3 p = point + Level(dir) * ahead;
    p.z -= drop;
    return p;
}

}  // namespace

// The position is moved only if it lies within the tuned reach of an end or bend of the kind asked
// for. On true both *p and *out are written; every false return comes before either is touched, so
// the caller's position survives a refusal.
bool MarkupSnapToEndOrBend(const Instance* instance, const MarkupItem* item, float* p, int32_t kind,
                           qel::Vector3* out) {
    if (item == nullptr || p == nullptr || out == nullptr) return false;
    const PlayerMarkupTuning* t = PLAYER_GetMarkupTuning(instance, item);
    const int32_t count = item->segmentCount;
    const float x = *p;
    // Written as negated comparisons so that a NaN position is refused too. A position equal to
    // the segment count is also refused.
    if (t == nullptr || count <= 0 || !(x >= 0.0f) || !(x < static_cast<float>(count))) return false;
    const int32_t i = static_cast<int32_t>(x);
    float f = x - static_cast<float>(i);
    const bool closed = (item->flags & kMarkupFlagClosed) != 0;
    qel::Vector3 a, b;
    if (!MarkupItem::GetSegment(item, i, a, b)) return false;
    const float l = Length(b - a);
    // A segment of no length has no reach to measure against.
    if (!(l > 0.0f)) return false;

    // An open end: the far end of the last segment, the start of the first.
    if (i == count - 1 && !closed && f >= 0.5f) {
        // The reach is a distance and f a fraction, so it is divided by the segment length: an
        // endReach of 50 on a segment of 200 accepts f above about 0.75.
        if (kind != kKindStartOrEnd || !(f > 0.99999f - static_cast<float>(t->endReach) / l)) return false;
        *p = static_cast<float>(MARKUP_NextSegment(i, static_cast<float>(i) + 0.5f, item));
        *out = b;
        return true;
    }
    if (i == 0 && !closed && f < 0.5f) {
        if (kind != kKindStartOrEnd || !(f < static_cast<float>(t->startReach) / l)) return false;
        *p = 0.0f;
        *out = a;
        return true;
    }

    // A bend: the pair of this segment and the neighbour on the side the
    // position is nearer, the earlier one first. Which of the two comes first
    // follows the side asked for, not the neighbour's number: segment 0 is
    // the one before segment 1 as much as the one after the last segment of
    // a closed item, and taking it for the later one would turn the bend the
    // other way.
    const int32_t n = MARKUP_NextSegment(i, x, item);
    if (n < 0) return false;
    int32_t first = i, second = n;
    if (f < 0.5f) {
        first = n;
        second = i;
        // f now counts from the start of the first segment of the pair, so 1.0 is the bend itself.
        // At x 2.2 with neighbour 1 it is 1.2. Across the seam of a closed item with 4 segments, x
        // 0.2 with neighbour 3 becomes 0.2 + (4 - 3), again 1.2.
        f = x <= static_cast<float>(n) ? x + static_cast<float>(count - n) : x - static_cast<float>(n);
    }
    qel::Vector3 a2, b2;
    if (!MarkupItem::GetSegment(item, first, a, b) || !MarkupItem::GetSegment(item, second, a2, b2)) return false;
    const float l1 = Length(b - a), l2 = Length(b2 - a2);
    qel::Vector3 d1, d2;
    if (!(l1 > 0.0f) || !(l2 > 0.0f) || !FlatDirection(a, b, &d1) || !FlatDirection(a2, b2, &d2)) return false;
    // This is the sine of the turn from the first direction to the second, positive for a left
    // turn seen from above. From (1, 0) to (0, 1) it is 1, which kinds 136 and 141 accept. It is
    // also 0.5 or less in size for turns of 150 degrees or more, so those are refused as well.
    const float v = d2.y * d1.x - d1.y * d2.x;
    // Bends of 30 degrees or less are walked round, not snapped to.
    if (std::fabs(v) <= 0.5f) return false;
    float s1 = 0.0f, s2 = 0.0f;
    if (v > 0.5f) {
        if (kind != kKindBendOtherWay && kind != kKindAnyBend) return false;
        s1 = s2 = static_cast<float>(t->outerBendReach);
    } else {
        if (kind != kKindBendOneWay && kind != kKindAnyBend) return false;
        // A right turn has its own reach before the bend and shares the outer reach after it; a
        // left turn uses the outer reach on both sides.
        s1 = static_cast<float>(t->innerBendReach);
        s2 = static_cast<float>(t->outerBendReach);
    }
    if (f >= 1.5f) {
        if (!(f > 1.99999f - s2 / l2)) return false;
        *p = static_cast<float>(MARKUP_NextSegment(second, static_cast<float>(second) + 0.5f, item));
        *out = b2;
    } else if (f >= 1.0f) {
        if (!(f < 1.0f + s2 / l2)) return false;
        *p = static_cast<float>(second);
        *out = a2;
    } else if (f >= 0.5f) {
        // With s1 at 30 and a first segment of 100, positions from about 0.7 up to the bend snap
        // to it. The 0.99999 lets a position a hair before the bend pass even with a reach of 0.
        if (!(f > 0.99999f - s1 / l1)) return false;
        *p = static_cast<float>(MARKUP_NextSegment(first, static_cast<float>(first) + 0.5f, item));
        *out = b;
    } else {
        if (!(f < s1 / l1)) return false;
        *p = static_cast<float>(first);
        *out = a;
    }
    return true;
}

// Returns 1 when the owner faces along the segment, 2 against it, 3 to its right and 4 to its
// left. 0 means there is no answer, for example for a vertical segment. The agent itself must not
// be null.
int32_t MarkupSegmentDirectionCode(Agent* agent) {
    const Player* player = agent->player;
    if (player == nullptr || player->m_support == nullptr || agent->owner == nullptr) return 0;
    float position = player->supportPosition;
    if (!std::isfinite(position) || position < 0.0f) position = 0.0f;
    // On a segment end the position belongs to the segment before it.
    if (position > 0.0f && position == std::floor(position)) position -= 0.0001f;
    qel::Vector3 a, b;
    // Truncation picks the segment: 3.0 was lowered to 2.9999 above and so gives segment 2. The
    // far end of the item, whose position equals the segment count, stays in range the same way.
    if (!MarkupItem::GetSegment(player->m_support, static_cast<int32_t>(position), a, b)) return 0;
    qel::Vector3 along;
    if (!FlatDirection(a, b, &along)) return 0;
    // The facing in the segment's frame: along it, and across it (to its left).
    qel::Vector3 facing;
    qel::Vector3FromHeading(facing, agent->owner->rotation.z);
    const float u = facing.x * along.x + facing.y * along.y;
    const float w = facing.y * along.x - facing.x * along.y;
    // The larger of the two parts decides. For a segment along (1, 0), facing (0, 1) gives u 0 and
    // w 1, so code 4. An exact diagonal counts as across, because the test is strict.
    if (std::fabs(u) > std::fabs(w)) return u < 0.0f ? 2 : 1;
    return w < 0.0f ? 3 : 4;
}

int32_t LadderRungAtPlayer(Agent* agent, const MarkupItem* item) {
    if (item == nullptr || (item->flags & kMarkupFlagNoNeighbours) == 0 || agent->owner == nullptr ||
        agent->objectData == nullptr)
        return 0;
    const float spacing = agent->objectData->rungSpacing;
    // A state animation that climbs (or descends) counts the rung it is
    // heading for: half a rung up or down by the sign of its root rise.
    float h = agent->owner->position.z;
    qel::Vector3 root;
    if (agent->current != nullptr && agent->current->animation.id != kSCStateNoAnimation &&
        Anim_GetStateRootOffset(root, agent->owner, agent->current->animation.id)) {
        // Rungs are numbered from the top down, so a higher h means a lower number. With the first
        // point at 400, spacing 30, base height 0 and the owner at 315, the result is 3 at rest
        // (3.33 truncated) but 2 while climbing (2.83).
        if (root.z > 0.0f) h += 0.5f * spacing;
        else if (root.z < 0.0f) h -= 0.5f * spacing;
    }
    qel::Vector3 first;
    if (!(spacing != 0.0f) || !MarkupItem::GetPolylinePoint(first, item, 0)) return 0;
    const float rung = (first.z - (agent->objectData->rungBaseHeight + h)) / spacing + 0.5f;
    // Casting a float outside the int32_t range is undefined, so the value is bounded by the
    // largest float below 2^31 first. A NaN fails the test as well and gives rung 0.
    if (!(rung > -2147483520.0f && rung < 2147483520.0f)) return 0;
    return static_cast<int32_t>(rung);
}

// The point passes through unchanged; only the normal is worked out, level and of unit length. It
// stays zero for an item without segments or a facing with no level part, and Offset then moves a
// point only in height.
void MarkupItem_AttachPointAndNormal(qel::Vector3& out, const Player* player, const MarkupItem* item,
                                     int32_t segment, const qel::Vector3& point, qel::Vector3& outNormal) {
    out = point;
    outNormal = qel::Vector3(0.0f, 0.0f, 0.0f);
    if (item == nullptr || item->segmentCount <= 0) return;
    // The normal the player faces the item by at that segment (by its kind).
    qel::Vector3 n;
    MARKUP_GetFacingDirection(n, player, item, std::clamp(segment, 0, item->segmentCount - 1), point);
    outNormal = LevelUnitOr(n, qel::Vector3(0.0f, 0.0f, 0.0f));
}

bool Player_ProbeVerticalWall(const Player* player, qel::Vector3 outFrame[2], const MarkupItem* item,
                              const qel::Vector3& point) {
    const Instance* instance = player != nullptr ? player->m_instance : nullptr;
    if (instance == nullptr || item == nullptr || !MARKUP_IsVerticalEnough(item)) return false;
    const PlayerObjectData* data = PLAYER_StateData(player);
    const float reach = static_cast<float>(PLAYER_DataInt16(data, kDataProbeRadius));
    // Along the instance's facing (its negated second model axis), made level.
    const qel::Vector3 y = PLAYER_ModelAxis(instance, 1);
    const qel::Vector3 f = LevelUnitOr(qel::Vector3(-y.x, -y.y, 0.0f), qel::Vector3(0.0f, 0.0f, 0.0f));
    if (!(reach > 0.0f) || qel::Vector3LengthSquared(f) == 0.0f) return false;
    const qel::Vector3 n = f * -1.0f;
    CollisionRayRecord ray;
    // The ray is centred on the point, from one reach behind it to one reach ahead, so a surface
    // slightly on the near side is found too. outFrame is filled only on a hit.
    ray.start = point - f * reach;
    ray.end = point + f * reach;
    if (!CollisionRayQuery(kWallProbeRayFlags, ray, const_cast<Instance*>(instance))) return false;
    outFrame[0] = qel::Vector3(ray.end.x, ray.end.y, ray.end.z);
    // A surface normal that points straight up or down has no level part; the direction back
    // against the facing stands in for it.
    outFrame[1] = LevelUnitOr(ray.normal, n);
    return true;
}

void MarkupProjectPoint(qel::Vector3& out, const Player* player, const qel::Vector3& in, const MarkupItem* item) {
    out = in;
    qel::Vector3 a, b;
    if (item == nullptr || !MarkupItem::GetSegment(item, 0, a, b)) return;
    const qel::Vector3 d = b - a;
    const float length = std::sqrt(qel::Vector3LengthSquared(d));
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    const qel::Vector3 u = d * (1.0f / length);
    const qel::Vector3 rel = in - a;
    float t = rel.x * u.x + rel.y * u.y + rel.z * u.z;
    const PlayerMarkupTuning* tuning =
        PLAYER_GetMarkupTuning(player != nullptr ? player->m_instance : nullptr, item);
    const float lo = tuning != nullptr ? std::max(0.0f, static_cast<float>(tuning->startReach)) : 0.0f;
    const float hi = length - (tuning != nullptr ? std::max(0.0f, static_cast<float>(tuning->endReach)) : 0.0f);
    // std::clamp would let a NaN through to the output, so it becomes 0 and is then raised to the
    // lower bound.
    if (!std::isfinite(t)) t = 0.0f;
    // With a length of 300 and reaches of 40 and 60, t is held between 40 and 240. On a length of
    // 80 the bounds cross (40 and 20), so the middle, 40, is used; std::clamp must not be called
    // with crossed bounds.
    t = lo <= hi ? std::clamp(t, lo, hi) : length * 0.5f;
    out = a + u * t;
}

void MarkupLowerPoint(qel::Vector3& out, const qel::Vector3& in, const Player* player) {
    const PlayerObjectData* data = PLAYER_StateData(player);
    out = in;
    if (data != nullptr) out.z -= data->attachLowerDistance;
}

// `direction` steers the step and hang offsets, while the ledge and pole offsets follow the item's
// own normal. `attachKind` and `parameter` matter only for ledges.
qel::Vector3 MarkupAttachPoint(const Player* player, int32_t segment, const qel::Vector3& point,
                               const MarkupItem* item, const qel::Vector3& direction, int32_t attachKind,
                               float parameter) {
    if (item == nullptr) return point;
    qel::Vector3 p, n;
    MarkupItem_AttachPointAndNormal(p, player, item, segment, point, n);
    const Instance* owner = player != nullptr ? player->m_instance : nullptr;
    const PlayerObjectData* data = PLAYER_StateData(player);
    qel::Vector3 axis(0.0f, 0.0f, 0.0f);
    if (owner != nullptr) {
        const qel::Vector3 y = PLAYER_ModelAxis(owner, 1);
        axis = qel::Vector3(-y.x, -y.y, -y.z);
    }
    const qel::Vector3 f = LevelUnitOr(direction, axis);
    const float lower = data != nullptr ? data->attachLowerDistance : 0.0f;
    auto hang = [&] {
        return Offset(p, f, data != nullptr ? data->hangAttachOffsets[0] : 0.0f,
                      data != nullptr ? data->hangAttachOffsets[1] : 0.0f);
    };
    qel::Vector3 out = p;
    switch (item->flags & 0xFFFF0000u) {
        case kAttachPointItself:
        case kAttachPointItself2:
        case kAttachPointItself4:
        case kAttachPointItself8:
            return p;
        case kAttachStep:
            return Offset(p, f, data != nullptr ? data->stepAttachOffsets[0] : 0.0f,
                          data != nullptr ? data->stepAttachOffsets[1] : 0.0f);
        case kAttachProjected:
            MarkupProjectPoint(out, player, p, item);
            return out;
        case kAttachLowered:
        case kAttachLoweredPoint:
            MarkupLowerPoint(out, p, player);
            return out;
        case kAttachHang:
            return hang();
        case kAttachHangOrWall: {
            // Three ways to attach, in order: a level item just lowers the point, an upright one
            // with a surface found by the probe stands off that surface, and anything else hangs
            // by the object data's offsets.
            if (MARKUP_IsHorizontalEnough(item)) {
                out.z -= lower;
                return out;
            }
            qel::Vector3 wall[2];
            if (Player_ProbeVerticalWall(player, wall, item, p)) {
                // Stand off the wall by the probe radius, at the point's height.
                const float r = static_cast<float>(PLAYER_DataInt16(data, kDataProbeRadius));
                out = wall[0] + wall[1] * r;
                out.z = p.z;
                return out;
            }
            return hang();
        }
        case kAttachRaised:
            out.z += kAttachRaise;
            return out;
        case kAttachLedge: {
            const int32_t kind =
                attachKind == kMarkupAttachKindCurrent && player != nullptr ? player->m_jumpTarget.kind : attachKind;
            // For these kinds the normal stays that of the given segment. For the others, a
            // positive parameter may name a further segment, and both normals are averaged so that
            // a corner is met on its diagonal: (1, 0) and (0, 1) give about (0.707, 0.707).
            // Opposite normals cancel, and n is then kept.
            const bool keepsNormal = kind == 2 || (kind >= 4 && kind <= 10);
            int32_t next = -1;
            if (!keepsNormal && parameter > 0.0f &&
                MARKUP_GetPositionAlong(owner, &next, item, parameter) && next >= 0) {
                qel::Vector3 unused, m;
                MarkupItem_AttachPointAndNormal(unused, player, item, next, p, m);
                n = LevelUnitOr(n + m, n);
            }
            // The distance is negated, so a positive setting moves the point against the normal;
            // the probe radius then lowers it.
            return Offset(p, n, -static_cast<float>(PLAYER_DataInt16(data, kDataLedgeAttachBack)),
                          static_cast<float>(PLAYER_DataInt16(data, kDataProbeRadius)));
        }
        default:
            break;
    }
    const int32_t type = MarkupItem::GetMarkupType(item);
    if (type == 22) return Offset(p, n, kPoleReach, kPoleDrop);
    if (type == 24) out.z += kAttachRaise;
    return out;
}

bool Anim_GetStateRootOffset(qel::Vector3& out, const Instance* instance, int32_t index) {
    out = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    const AnimationData* a = OBJECT_GetAnim(INSTANCE_GetDefinition(instance), index);
    // Without an animation the offset is zero and the result false, so a caller can tell this from
    // an animation that does not move its root.
    if (a == nullptr) return false;
    out = qel::Vector3(a->rootTranslation[0], a->rootTranslation[1], a->rootTranslation[2], 0.0f);
    return true;
}

MarkupAlignmentTuning PLAYER_MarkupAlignmentTuning(const Player* player) {
    MarkupAlignmentTuning t;
    if (const PlayerObjectData* data = PLAYER_StateData(player)) {
        for (int32_t i = 0; i < 2; ++i) {
            t.limits[i] = data->markupAlignmentLimits[i];
            t.scales[i] = data->markupAlignmentScales[i];
        }
    }
    return t;
}

qel::Vector3 MarkupAttachAlignment(const Player* player, const MarkupAlignmentTuning* tuning) {
    const qel::Vector3 none(0.0f, 0.0f, 0.0f);
    if (player == nullptr || tuning == nullptr) return none;
    const MarkupAttachRecord& record = player->m_jumpTarget;
    const MarkupItem* item = record.item;
    if (item == nullptr || item->segmentCount <= 0) return none;
    const float x = std::isfinite(record.position) ? record.position : 0.0f;
    // A position equal to the segment count, the far end of the item, is brought back to the last
    // segment.
    const int32_t segment = std::clamp(static_cast<int32_t>(x), 0, item->segmentCount - 1);
    qel::Vector3 a, b;
    if (!MarkupItem::GetSegment(item, segment, a, b)) return none;
    qel::Vector3 along;
    if (!FlatDirection(a, b, &along)) return none;
    // The frame's heading: its first axis (across) in the ground plane.
    float frameYaw = 0.0f;
    const Instance* owner = item->owner;
    if (owner != nullptr && owner->boneMatrices != nullptr) {
        const qel::Matrix4& m = owner->boneMatrices[0];
        // With both parts zero the axis has no heading in the ground plane, so the frame yaw stays
        // 0.
        if (m.m[0][0] != 0.0f || m.m[0][1] != 0.0f) frameYaw = std::atan2(m.m[0][1], m.m[0][0]);
    }
    // The item's heading in that frame, measured from its across axis.
    float turn = qel::AngleWrapPi(std::atan2(along.y, along.x) - frameYaw);
    constexpr float kDegrees = 3.14159265f / 180.0f;
    // limits[0] bounds negative turns and limits[1] positive ones, in degrees; zero or less means
    // no bound on that side. The turn was wrapped first, so a segment at 170 degrees in a frame at
    // -170 counts as -20 and not as 340, which would hit the wrong bound.
    if (tuning->limits[0] > 0.0f) turn = std::max(turn, -tuning->limits[0] * kDegrees);
    if (tuning->limits[1] > 0.0f) turn = std::min(turn, tuning->limits[1] * kDegrees);
    // A segment at 90 degrees in a frame at 30 turns by 60; a positive limit of 45 cuts that to
    // 45, and scales of 10 and 20 then give about (7.07, 14.14, 0).
    return qel::Vector3(std::cos(turn) * tuning->scales[0], std::sin(turn) * tuning->scales[1], 0.0f);
}
