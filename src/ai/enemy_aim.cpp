// The aim queries on an enemy's targets.
#include "ai/enemy_aim.h"

#include <algorithm>
#include <cmath>

#include "ai/enemy_anim_driver.h"
#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_object_data.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_targeting.h"
#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "instance/markup/markup_item.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance.h"

namespace {

using qel::Vector3;

constexpr int32_t kQueryAimTransform = 11;
constexpr int32_t kQueryAimOffset = 222;
constexpr int32_t kQuerySupport = 328;
constexpr int32_t kQuerySupportPosition = 330;
constexpr float kAimLowering = 100.0f;
constexpr float kNoAimRaise = 400.0f;
constexpr uint32_t kSensePeekRight = 0x10000;
constexpr uint32_t kSensePeekLeft = 0x20000;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
Vector3 Point(float x, float y, float z) { return Vector3(x, y, z, 0.0f); }
Vector3 AtHeight(const Vector3& v, float z) { return Point(v.x, v.y, z); }

// The vector an instance answers query 222 with, for the two floats.
bool AimOffset(Instance* target, float first, float second, Vector3& out) {
    // The two floats go to the target as the address of a local array, and the answer is itself
    // the address of three floats, 0 meaning none. out is written before the finiteness check, so
    // it counts only when the result is true.
    float data[2] = {first, second};
    const uintptr_t answer = INSTANCE_QueryWithData(target, kQueryAimOffset, reinterpret_cast<uintptr_t>(data));
    if (answer == 0) return false;
    const auto* v = reinterpret_cast<const float*>(answer);
    out = Point(v[0], v[1], v[2]);
    return Finite(out);
}

void Zero(EnemyAimInfo& info) { info = EnemyAimInfo{}; }

// The point along the volume's polyline at a position given as segment and
// fraction (segment index + fraction).
bool PointAlong(const MarkupItem* volume, float position, Vector3& out) {
    // A finite position outside the line lands on one of its ends. With 3 segments, 2.25 gives
    // segment 2 at a quarter, while 3.0 is held to segment 2 with fraction 1, the end point,
    // instead of a fourth segment that does not exist.
    if (!std::isfinite(position) || volume->segmentCount <= 0) return false;
    const float last = static_cast<float>(volume->segmentCount - 1);
    const float clamped = std::clamp(position, 0.0f, static_cast<float>(volume->segmentCount));
    const float index = std::min(std::floor(clamped), last);
    const float f = std::clamp(clamped - index, 0.0f, 1.0f);
    Vector3 a, b;
    if (!MarkupItem::GetSegment(volume, static_cast<int32_t>(index), a, b)) return false;
    out = Point(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
    return true;
}

// The aim table's answer while the target stands in the enemy's markup
// volume; false when it gives none.
bool TablePoint(const Instance* enemy, Instance* target, Vector3& out) {
    const EnemyDataBlock* block = ENEMY_GetData(enemy);
    const MarkupItem* volume = block != nullptr ? block->grounding.currentMarkup : nullptr;
    if (volume == nullptr || target == nullptr) return false;
    if (reinterpret_cast<const MarkupItem*>(INSTANCE_Query(target, kQuerySupport)) != volume) return false;
    if (volume->segmentCount <= 0 || MarkupItem::GetShapeRecord(volume) == nullptr) return false;
    const EnemyAimTable* table =
        ENEMY_FindComponentAs<EnemyAimTable>(ENEMY_GetCurrentComponentSet(enemy), kEnemySlotAimTable);
    if (table == nullptr) return false;
    const int32_t type = MarkupItem::GetMarkupType(volume);
    int32_t mode = table->defaultMode, bone = table->defaultBone;
    for (uint32_t i = 0; i < table->count; ++i) {
        const EnemyAimTableEntry& entry = table->Entries()[i];
        if (entry.markupType != type) continue;
        mode = entry.mode;
        bone = entry.bone;
        break;
    }
    if (mode == 0) {
        // The answer is a signed count of thousandths of a segment: 2250 becomes 2.25, segment 2
        // at a quarter. Narrowing to 32 bits before the signed cast keeps a negative answer
        // negative, which PointAlong then clamps to the start.
        const auto answer = static_cast<int32_t>(static_cast<uint32_t>(INSTANCE_Query(target, kQuerySupportPosition)));
        return PointAlong(volume, static_cast<float>(answer) * 0.001f, out);
    }
    if (mode == 1) {
        qel::Matrix4 m;
        if (!INSTANCE_GetBoneOrMarkerMatrix(m, target, bone)) return false;
        out = Point(m.m[3][0], m.m[3][1], m.m[3][2]);
        return Finite(out);
    }
    return false;
}

}  // namespace

// ---- EnemySense ----

Vector3 EnemySense::GetBoneAimPoint() const {
    // Takes the first sample in index order that is both visible and open to a shot; one that
    // passes a single test is skipped, and the general aim point serves when none passes both.
    for (int32_t i = 0; i < kSamples; ++i)
        if (sampleVisible[i] && sampleClearShot[i]) return GetSamplePoint(i);
    return GetTargetAimPoint();
}

bool EnemySense::TestFlags2000And1000Or4000(const EnemySense* sense) {
    return sense != nullptr && (sense->flags & kSenseCentreClear) &&
           (sense->flags & (kSenseRightClear | kSenseLeftClear)) != 0;
}

bool EnemySense::TestFlags2000And11000Or24000(const EnemySense* sense) {
    if (sense == nullptr || !(sense->flags & kSenseCentreClear)) return false;
    const uint32_t f = sense->flags;
    // Both bits must belong to the same side: right clear with only the left peek bit set fails.
    // That makes this stricter than the test above, which is content with one clear side.
    const uint32_t right = kSenseRightClear | kSensePeekRight, left = kSenseLeftClear | kSensePeekLeft;
    return (f & right) == right || (f & left) == left;
}

// ---- EnemyTarget ----

bool EnemyTarget::IsInstanceFlagged() const {
    const Instance* target = GetInstance();
    return target != nullptr && (target->flags & kInstanceFlagPlayer) != 0;
}

// ---- EnemyTargeting ----

bool EnemyTargeting::GetAimInfo(EnemyAimInfo& info, int32_t aimMode, float parameter, float heightReference,
                                float heightTolerance, float swayAmplitude, float swayPeriod) const {
    // The result says that there is a target; info.valid says whether its aim point could be
    // worked out, and for a sensed target the two can differ. The aim mode, height and sway
    // arguments act on sensed targets alone; instance and point targets pay no heed to them.
    switch (current.type) {
    case EnemyTarget::kSensed: {
        const EnemySense* sense = current.sense.Get();
        if (sense == nullptr) break;
        // Set before refining, since RefineAimPoint leaves aimPoint untouched when it finds no
        // point, and the fields below are built from it.
        info.aimPoint = info.targetPosition = sense->targetPosition;
        info.valid = RefineAimPoint(info, aimMode, parameter, heightReference, heightTolerance, swayAmplitude,
                                    swayPeriod)
                         ? 1
                         : 0;
        info.levelAimPoint = AtHeight(info.aimPoint, sense->targetPosition.z);
        info.trackPointA = sense->knownPoint;
        info.trackPointB = sense->lastSeenPosition;
        info.holdFire = (sense->flags & kSenseFriendlyInLine) != 0 ? 1 : 0;
        info.visible = EnemySense::TestFlags2000And1000Or4000(sense) ? 1 : 0;
        info.shotPoint = info.aimPoint;
        info.shotInstance = sense->Target();
        return true;
    }
    case EnemyTarget::kInstance: {
        Instance* target = current.GetInstance();
        if (target == nullptr) break;
        info.targetPosition = target->position;
        // A fallback 400 above the instance's position, used unless the query below gives a finite
        // transform, whose height is lowered by 100: an answer at z 600 aims at 500.
        Vector3 aim = Point(target->position.x, target->position.y, target->position.z + kNoAimRaise);
        if (const uintptr_t answer = INSTANCE_Query(target, kQueryAimTransform)) {
            const auto* m = reinterpret_cast<const qel::Matrix4*>(answer);
            const Vector3 p = Point(m->m[3][0], m->m[3][1], m->m[3][2] - kAimLowering);
            if (Finite(p)) aim = p;
        }
        // Copied before the aim offset is added, so the track points stay on the unshifted point
        // while aimPoint and shotPoint move with it.
        info.trackPointA = info.trackPointB = aim;
        Vector3 offset;
        if (AimOffset(target, 0.0f, 0.0f, offset)) aim = Point(aim.x + offset.x, aim.y + offset.y, aim.z + offset.z);
        info.aimPoint = aim;
        info.levelAimPoint = AtHeight(aim, target->position.z);
        info.valid = 1;
        info.holdFire = 0;
        info.visible = 1;
        info.shotPoint = aim;
        info.shotInstance = target;
        return true;
    }
    case EnemyTarget::kPoint: {
        const Vector3 p = current.GetPosition();
        info.aimPoint = info.levelAimPoint = info.targetPosition = info.trackPointA = info.trackPointB = p;
        info.valid = 1;
        info.holdFire = 0;
        info.visible = 1;
        info.shotPoint = p;
        info.shotInstance = nullptr;
        return true;
    }
    default: break;
    }
    Zero(info);
    return false;
}

bool EnemyTargeting::RefineAimPoint(EnemyAimInfo& info, int32_t aimMode, float parameter, float heightReference,
                                    float heightTolerance, float swayAmplitude, float swayPeriod) const {
    // Builds the point in layers: the raw point, the sway, the offset the target answers with,
    // then the height limit. Mode 2 stops at the raw point, which is why info.aimPoint is written
    // before that return.
    Vector3 p;
    if (!GetTargetPoint(p, aimMode)) return false;
    info.aimPoint = p;
    if (aimMode == 2) return true;
    const Vector3 sway = GetSwayOffset(p, swayAmplitude, swayPeriod);
    p = Point(p.x + sway.x, p.y + sway.y, p.z + sway.z);
    if (Instance* target = GetTargetInstance()) {
        const EnemyDataBlock* block = ENEMY_GetData(Owner());
        Vector3 offset;
        if (AimOffset(target, parameter, block != nullptr ? block->aimValue : 0.0f, offset))
            p = Point(p.x + offset.x, p.y + offset.y, p.z + offset.z);
    }
    // A negative tolerance turns the limit off, and the check also keeps the lower bound from
    // exceeding the upper, which std::clamp requires. Coming last, it bounds the offset too:
    // reference 100, tolerance 50 and z 180 give 150.
    if (heightTolerance >= 0.0f)
        p.z = std::clamp(p.z, heightReference - heightTolerance, heightReference + heightTolerance);
    info.aimPoint = p;
    return true;
}

// The aim table goes first whenever a target instance exists, even over mode 2. Failing that, a
// sense answers for modes 0 and 2 and fails for the rest, while an instance or point target
// ignores the mode and gives its position.
bool EnemyTargeting::GetTargetPoint(Vector3& out, int32_t aimMode) const {
    Instance* target = nullptr;
    switch (current.type) {
    case EnemyTarget::kSensed:
        if (!current.sense.IsValid()) return false;
        target = current.GetInstance();
        break;
    case EnemyTarget::kInstance:
        target = current.GetInstance();
        if (target == nullptr) return false;
        break;
    case EnemyTarget::kPoint: break;
    default: return false;
    }
    if (target != nullptr && TablePoint(Owner(), target, out)) return true;
    if (const EnemySense* sense = current.type == EnemyTarget::kSensed ? current.sense.Get() : nullptr) {
        if (aimMode == 0) {
            out = sense->GetBoneAimPoint();
            return true;
        }
        if (aimMode == 2) {
            // A tracked instance that has gone leaves its last position.
            const Instance* tracked = sense->Target();
            out = tracked != nullptr ? tracked->position : sense->targetPosition;
            return true;
        }
        return false;
    }
    out = current.GetPosition();
    return true;
}

Vector3 EnemyTargeting::GetSwayOffset(const Vector3& point, float amplitude, float period) const {
    if (!(amplitude > 0.0f) || !(period > 0.0f)) return Vector3();
    const Instance* enemy = Owner();
    if (enemy == nullptr) return Vector3();
    // The flat direction from the enemy, turned by a quarter: a point 300 away along x gives side
    // (0, 300), scaled to (0, 1), so the sway runs along y, across the line to the target. A point
    // straight above or below the enemy has no such side and gets no sway.
    Vector3 side = Point(-(point.y - enemy->position.y), point.x - enemy->position.x, 0.0f);
    const float length = std::sqrt(side.x * side.x + side.y * side.y);
    if (!(length > 0.0f) || !std::isfinite(length)) return Vector3();
    const float swing = amplitude * std::cos(qel::kTwoPi * g_enemyTime.SubtractScaled(swayStart, 2.0f * period));
    return Point(side.x / length * swing, side.y / length * swing, 0.0f);
}

Vector3 EnemyTargeting::GetTargetPosition() const {
    if (const EnemySense* sense = secondarySense.Get()) return sense->knownPoint;
    return current.GetPosition();
}

// ---- the look ----

void EnemyAnimDriver::GetFacing(Vector3& out, const Instance* instance) const {
    if (instance == nullptr) {
        out = qel::kWorldForward;
        return;
    }
    // Just the turn about z counts, the body's plus the head offset the flag selects; any tilt of
    // the body is left out.
    const float offset = (flags & kFlagLook6) != 0 ? headLook.yawOffsetB : headLook.yawOffsetA;
    qel::Matrix4 m;
    qel::Matrix4BuildRotationZYX(m, Point(0.0f, 0.0f, instance->rotation.z + offset));
    qel::Matrix4TransformVectorCopy(out, m, qel::kWorldForward);
}

void ENEMY_LookAtCurrentTarget(Instance* enemy, int32_t aimMode) {
    EnemyDataBlock* block = ENEMY_GetData(enemy);
    if (block == nullptr) return;
    const EnemyTargeting& targeting = block->targeting;
    // With neither a current nor a valid second target, the earlier look target stays in place.
    if (targeting.current.type == EnemyTarget::kNone && !targeting.SecondTargetValid()) return;
    Vector3 point;
    // GetTargetPoint reads only the current target, so it fails when just the second one is set or
    // when a sense has no answer for the mode; the active target's position then stands in.
    if (!targeting.GetTargetPoint(point, aimMode)) point = targeting.GetActiveTarget().GetPosition();
    block->animDriver.headLook.targetA = point;
}
