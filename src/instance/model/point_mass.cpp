#include "instance/model/point_mass.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "core/math/euler.h"
#include "core/math/quat.h"
#include "core/math/random.h"
#include "core/math/scalar.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "instance/record/instance.h"
#include "instance/model/instance_pose.h"
#include "physics/multibody_system.h"
#include "render/backend/model.h"

using qel::Matrix4;
using qel::Vector3;

namespace {

Vector3 Translation(const Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f); }

Vector3 Row(const Matrix4& m, int32_t r) { return Vector3(m.m[r][0], m.m[r][1], m.m[r][2], 0.0f); }

void SetRow(Matrix4& m, int32_t r, const Vector3& v) {
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
}

bool BitSet(const uint32_t* bits, int32_t i) { return (bits[i >> 5] >> (i & 31)) & 1u; }

void MarkBit(uint32_t* bits, int32_t i) { bits[i >> 5] |= 1u << (i & 31); }

int32_t BitWords(int32_t n) { return n / 32 + 1; }

bool ValidPoint(const PointMassSet& s, int32_t i) { return i >= 0 && i < s.pointCount; }

bool ValidBone(const Instance* owner, int32_t bone) {
    return owner && owner->boneMatrices && bone >= 0 && bone < INSTANCE_GetBoneCount(owner);
}

bool Pinned(const PointMassSet& s, int32_t i) {
    return s.links && (s.links[i].flags & PointMassBoneLink::kPinned) != 0;
}

// Model-space position of a segment: its rest translation plus those of all its
// ancestors. A parent chain longer than the model (a loop) stops there.
Vector3 ModelSpacePosition(const Model& model, int32_t segment) {
    Vector3 sum;
    for (int32_t steps = 0; segment >= 0 && segment < model.segmentCount && steps < model.segmentCount; ++steps) {
        sum = sum + model.segments[segment].localTranslation;
        segment = model.segments[segment].parent;
    }
    sum.w = 0.0f;
    return sum;
}

void Disable(PointConstraintSet& set) {
    set.pointCount = 0;
    set.runtimeCount = 0;
    set.constraintCount = 0;
    set.checkCount = 0;
    set.ruleCount = 0;
}

float SquaredLimit(float value, float restSquared) { return value < 0.0f ? restSquared : value * value; }

// Moves the point in contact out of its correction's component into the surface.
void ProjectOutOfContact(const PointMassSet& s, int32_t i, Vector3& correction) {
    if (!BitSet(s.contact, i)) return;
    const Vector3& n = s.contactNormal[i];
    const float into = qel::Vector3Dot(correction, n);
    if (into < 0.0f) correction = correction - n * into;
}

void SolveDistance(PointMassSet& s) {
    for (int32_t k = 0; k < s.constraintCount; ++k) {
        const PointConstraint& c = s.constraints[k];
        if (!ValidPoint(s, c.a) || !ValidPoint(s, c.b)) continue;
        Vector3& pa = s.position[c.a];
        Vector3& pb = s.position[c.b];
        const Vector3 d = pb - pa;
        const float lengthSquared = qel::Vector3LengthSquared(d);
        float target;
        if (lengthSquared < c.lower)
            target = std::sqrt(c.lower);
        else if (lengthSquared > c.upper)
            target = std::sqrt(c.upper);
        else
            continue;
        const float length = std::sqrt(lengthSquared);
        if (!(length > 0.0f)) continue;
        Vector3 correction = d * ((length - target) / length);
        correction.w = 0.0f;
        const bool pinA = Pinned(s, c.a);
        const bool pinB = Pinned(s, c.b);
        if (pinA && pinB) continue;
        Vector3 moveA = pinA ? Vector3() : (pinB ? correction : correction * 0.5f);
        Vector3 moveB = pinB ? Vector3() : (pinA ? correction * -1.0f : correction * -0.5f);
        ProjectOutOfContact(s, c.a, moveA);
        ProjectOutOfContact(s, c.b, moveB);
        pa = pa + moveA;
        pb = pb + moveB;
    }
}

void SolveCapsules(PointMassSet& s) {
    for (int32_t k = 0; k < s.capsuleCount; ++k) {
        const PointMassCapsule& cap = s.capsules[k];
        if (!ValidBone(s.owner, cap.bone)) continue;
        const Matrix4& m = s.owner->boneMatrices[cap.bone];
        Vector3 a, b;
        qel::Matrix4TransformPoint(a, m, cap.a);
        qel::Matrix4TransformPoint(b, m, cap.b);
        const Vector3 ab = b - a;
        const float abLength = qel::Vector3LengthSquared(ab);
        for (int32_t i = 0; i < s.pointCount; ++i) {
            if (Pinned(s, i)) continue;
            Vector3& p = s.position[i];
            float t = abLength > 0.0f ? qel::Vector3Dot(p - a, ab) / abLength : 0.0f;
            t = qel::FloatClamp(t, 0.0f, 1.0f);
            const Vector3 c = a + ab * t;
            Vector3 out = p - c;
            out.w = 0.0f;
            const float distance = qel::Vector3Length(out);
            if (!(distance < cap.radius) || !(distance > 0.0f)) continue;
            p = c + out * (cap.radius / distance);
            p.w = s.position[i].w;
        }
    }
}

// A bone plane in the world: its unit normal and a point on it; false when its
// bone is missing.
bool WorldPlaneOf(const PointMassSet& s, const PointMassBonePlane& plane, Vector3& normal, Vector3& point) {
    if (!ValidBone(s.owner, plane.bone)) return false;
    const Matrix4& m = s.owner->boneMatrices[plane.bone];
    qel::Matrix4TransformVector(normal, m, plane.normal);
    normal.w = 0.0f;
    if (!qel::Vector3CanNormalize(normal)) return false;
    qel::Vector3Normalize(normal);
    qel::Matrix4TransformPoint(point, m, plane.normal * plane.distance);
    return true;
}

void SolvePlanes(PointMassSet& s) {
    for (int32_t k = 0; k < s.planeCount; ++k) {
        Vector3 normal, point;
        if (!WorldPlaneOf(s, s.planes[k], normal, point)) continue;
        for (int32_t i = 0; i < s.pointCount; ++i) {
            if (Pinned(s, i)) continue;
            Vector3& p = s.position[i];
            const float behind = qel::Vector3Dot(p - point, normal);
            if (behind < 0.0f) p = p - normal * behind;
        }
    }
}

void SolveVolumes(PointMassSet& s) {
    for (int32_t k = 0; k < s.volumeCount; ++k) {
        const int16_t* v = s.volumes[k].points;
        if (!ValidPoint(s, v[0]) || !ValidPoint(s, v[1]) || !ValidPoint(s, v[2]) || !ValidPoint(s, v[3])) continue;
        const Vector3 tri[3] = {s.position[v[0]], s.position[v[1]], s.position[v[2]]};
        Vector3 n;
        qel::Vector3Cross(n, tri[1] - tri[0], tri[2] - tri[0]);
        if (!qel::Vector3CanNormalize(n)) continue;
        qel::Vector3Normalize(n);
        const float behind = qel::Vector3Dot(s.position[v[3]] - tri[0], n);
        if (behind >= 0.0f) continue;
        s.position[v[3]] = s.position[v[3]] - n * (2.0f * behind);
        const float behindPrevious = qel::Vector3Dot(s.previous[v[3]] - tri[0], n);
        if (behindPrevious < 0.0f) s.previous[v[3]] = s.previous[v[3]] - n * (2.0f * behindPrevious);
    }
}

}  // namespace

bool PointMassSet::Bind(PointConstraintSet& set, const Model* model) {
    if (!model || model->segmentCount <= 0 || !model->segments) return true;
    const int32_t segments = model->segmentCount;
    const int32_t points = set.pointCount;
    PointConstraintPoint* p = set.points.Get();
    if (points > 0 && !p) {
        Disable(set);
        return false;
    }
    for (int32_t i = 0; i < points; ++i) {
        if (p[i].bone >= 0) {
            // A bone past the model would make every step read past the bone matrices.
            if (p[i].bone >= segments) {
                Disable(set);
                return false;
            }
            continue;
        }
        const int32_t wanted = -p[i].bone;
        const ModelVirtualSegment* found = nullptr;
        for (int32_t s = 0; s < segments && !found; ++s) {
            const ModelSegment& seg = model->segments[s];
            for (int32_t v = 0; v < seg.virtualCount && seg.virtuals; ++v) {
                if (seg.virtuals[v].id == wanted) {
                    found = &seg.virtuals[v];
                    break;
                }
            }
        }
        if (!found || found->segment < 0 || found->segment >= segments) {
            Disable(set);
            return false;
        }
        p[i].bone = static_cast<int16_t>(found->segment);
        std::memcpy(p[i].offset, found->offset, sizeof(p[i].offset));
    }
    const PointConstraintCheck* checks = set.checks.Get();
    for (int32_t k = 0; k < set.checkCount; ++k) {
        if (!checks || checks[k].first < 0 || checks[k].first >= points || checks[k].second < 0 ||
            checks[k].second >= points) {
            Disable(set);
            return false;
        }
    }
    const PointConstraintRule* rules = set.rules.Get();
    for (int32_t k = 0; k < set.ruleCount; ++k) {
        bool ok = rules && rules[k].bone >= 0 && rules[k].bone < segments && rules[k].kind <= 8 &&
                  rules[k].positionPoint < points;
        const int32_t used = rules && rules[k].kind >= 3 && rules[k].kind <= 5 ? 2 : 4;
        for (int32_t j = 0; ok && j < used; ++j) ok = rules[k].points[j] >= 0 && rules[k].points[j] < points;
        if (!ok) {
            Disable(set);
            return false;
        }
    }
    PointConstraint* c = set.constraints.Get();
    for (int32_t k = 0; k < set.constraintCount; ++k) {
        if (!c || c[k].a < 0 || c[k].a >= points || c[k].b < 0 || c[k].b >= points || p[c[k].a].bone >= segments ||
            p[c[k].b].bone >= segments) {
            Disable(set);
            return false;
        }
    }
    for (int32_t k = 0; k < set.constraintCount; ++k) {
        const PointConstraintPoint& a = p[c[k].a];
        const PointConstraintPoint& b = p[c[k].b];
        const Vector3 pa = ModelSpacePosition(*model, a.bone) + Vector3(a.offset[0], a.offset[1], a.offset[2]);
        const Vector3 pb = ModelSpacePosition(*model, b.bone) + Vector3(b.offset[0], b.offset[1], b.offset[2]);
        const float restSquared = qel::Vector3LengthSquared(pa - pb);
        c[k].lower = SquaredLimit(c[k].lower, restSquared);
        c[k].upper = SquaredLimit(c[k].upper, restSquared);
    }
    PointConstraintRuntime* runtime = set.runtime.Get();
    for (int32_t k = 0; runtime && k < set.runtimeCount; ++k)
        std::memset(runtime[k].state, 0, sizeof(runtime[k].state));
    return true;
}

int32_t PointMassSet::PinToBones(PointMassSet& state, bool reset) {
    const Instance* owner = state.owner;
    if (!owner || !owner->boneMatrices) return 0;
    for (int32_t i = 0; i < state.pointCount && state.links; ++i) {
        const PointMassBoneLink& link = state.links[i];
        if (!(link.flags & PointMassBoneLink::kPinned) && !reset) continue;
        if (!ValidBone(owner, link.bone)) continue;
        const Matrix4& bone = owner->boneMatrices[link.bone];
        Vector3 p = Translation(bone);
        if (!(link.flags & PointMassBoneLink::kNoOffset)) {
            Vector3 v(link.offset[0], link.offset[1], link.offset[2], 0.0f);
            qel::Vector3RotateByOrderPart(bone, link.order, link.axisCount, v);
            p = p + v;
        }
        p.w = state.position[i].w;
        state.position[i] = p;
    }
    if (reset)
        for (int32_t i = 0; i < state.pointCount; ++i) state.previous[i] = state.position[i];
    return 1;
}

bool PointMassSet::AllocBuffers(PointMassSet& state, int32_t n) {
    if (n < 0) return false;
    const size_t bytes = (static_cast<size_t>(n) / 32 + 1 + 8 * static_cast<size_t>(n)) * 8;
    void* block = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
    if (!block) return false;
    std::memset(block, 0, bytes);
    Vector3* arrays = static_cast<Vector3*>(block);
    for (int32_t i = 0; i < 4 * n; ++i) arrays[i].w = 1.0f;
    state.buffer = block;
    state.position = arrays;
    state.previous = arrays + n;
    state.contactNormal = arrays + 2 * n;
    state.rest = arrays + 3 * n;
    uint32_t* bits = reinterpret_cast<uint32_t*>(arrays + 4 * n);
    state.contact = bits;
    state.contactNext = bits + BitWords(n);
    state.pointCount = n;
    return true;
}

void PointMassSet::FreeBuffers(PointMassSet& state) {
    if (state.buffer) qel::GetDefaultAllocator()->Free(state.buffer);
    if (state.moving) qel::GetDefaultAllocator()->Free(state.moving);
    state.buffer = nullptr;
    state.moving = nullptr;
    state.movingCount = 0;
    state.position = state.previous = state.contactNormal = state.rest = nullptr;
    state.contact = state.contactNext = nullptr;
    state.flags &= ~kFlagActive;
}

void PointMassSet::ResetPins(PointMassSet& state) {
    state.previousStep = 1.0f;
    PinToBones(state, true);
}

void PointMassSet::Init(PointMassSet& state) {
    Instance* owner = state.owner;
    if (!owner || (state.flags & kFlagActive)) return;
    if (!state.buffer && !AllocBuffers(state, state.pointCount)) return;
    // Every point the links do not pin moves with the solver.
    if (!state.moving && state.pointCount > 0) {
        state.moving = static_cast<int16_t*>(
            qel::GetDefaultAllocator()->Alloc(sizeof(int16_t) * static_cast<size_t>(state.pointCount), qel::kMemTagMisc));
        state.movingCount = 0;
        for (int32_t i = 0; i < state.pointCount; ++i)
            if (!Pinned(state, i)) state.moving[state.movingCount++] = static_cast<int16_t>(i);
    }
    const bool temporary = owner->currentTransformSet == nullptr;
    if (temporary) owner->currentTransformSet = owner->transformSets[owner->bufferIndex & 1];
    owner->modelUpdateFlags = static_cast<uint16_t>(owner->modelUpdateFlags & ~0x4u);
    INSTANCE_RebuildTransforms(owner);
    if (owner->previousTransformSet == nullptr) {
        owner->previousTransformSet = owner->currentTransformSet;
        owner->currentTransformSet = owner->transformSets[(owner->bufferIndex & 1) ^ 1];
        INSTANCE_RebuildTransforms(owner);
    }
    ResetPins(state);
    if (temporary) owner->currentTransformSet = nullptr;
    state.flags |= kFlagActive;
    state.stamp = gGT.gameClock;
    state.startStamp = gGT.gameClock;
    state.accumulator = 0.0f;
}

void PointMassSet::Update(PointMassSet& s) {
    if (!(s.flags & kFlagActive) || s.pointCount <= 0 || !s.position) return;
    const int32_t now = gGT.gameClock;
    if (now == s.stamp) return;
    s.stamp = now;
    s.accumulator += gGT.frameTime;
    const float step = s.accumulator;
    s.accumulator = 0.0f;
    // A step that is not a positive number moves nothing: the integration below
    // divides by the previous step.
    if (!(step > 0.0f)) return;

    PinToBones(s, false);

    // The clock wraps: compare and advance stamps in modular arithmetic.
    const int32_t sinceImpulse = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(s.nextImpulse));
    if (s.impulseLow >= 0.0f && s.impulseHigh > s.impulseLow && sinceImpulse >= 0) {
        for (int32_t k = 0; k < s.impulsePoints; ++k) {
            const int32_t i = qel::Rand() % s.pointCount;
            if (Pinned(s, i)) continue;
            const float r = static_cast<float>(qel::Rand()) / 32768.0f;
            s.position[i].z -= s.impulseLow + (s.impulseHigh - s.impulseLow) * r;
        }
        s.nextImpulse = static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(s.impulseInterval));
    }

    if (s.windStrength != 0.0f) {
        const float t = static_cast<float>(((now % 16384) + 16384) % 16384);
        const float gust = 2.0f * std::sin(qel::AngleWrapTwoPi(t * 3.0f / 16383.0f)) * step +
                           std::sin(qel::AngleWrapTwoPi(t * 7.0f / 16383.0f)) * step;
        for (int32_t i = 0; i < s.pointCount; ++i) {
            if (Pinned(s, i)) continue;
            const float jitter = (static_cast<float>(qel::Rand() % 65536) / 65536.0f - 1.0f) * 0.2f;
            s.position[i].x += (jitter + gust) * s.windStrength;
        }
    }

    // Verlet with the previous step p: the new positions land in the previous
    // array, which then becomes the current one. Points the solver does not move
    // carry their position over.
    const float p = s.previousStep;
    const float inverseP = 1.0f / p;
    for (int32_t i = 0; i < s.pointCount; ++i)
        if (Pinned(s, i)) s.previous[i] = s.position[i];
    for (int32_t k = 0; k < s.movingCount; ++k) {
        const int32_t i = s.moving[k];
        if (!ValidPoint(s, i)) continue;
        const Vector3 cur = s.position[i];
        Vector3 velocity = (cur - s.previous[i]) * inverseP + s.previousAcceleration * (0.5f * p);
        const float damping = BitSet(s.contact, i) ? s.damping * 0.95f : s.damping;
        Vector3 next = cur + velocity * (damping * step) + s.acceleration * (0.5f * step * step);
        next.w = cur.w;
        s.previous[i] = next;
    }
    std::swap(s.position, s.previous);
    s.previousAcceleration = s.acceleration;
    s.previousStep = step;
    std::swap(s.contact, s.contactNext);
    std::memset(s.contact, 0, sizeof(uint32_t) * static_cast<size_t>(BitWords(s.pointCount)));

    // Segment checks: the second point of a pair that passed through the world
    // goes back onto the surface it crossed.
    for (int32_t k = 0; k < s.checkCount && s.checks; ++k) {
        const PointConstraintCheck& c = s.checks[k];
        if (!ValidPoint(s, c.first) || !ValidPoint(s, c.second)) continue;
        CollisionRayRecord ray;
        ray.start = s.position[c.first];
        ray.end = s.position[c.second];
        if (!CollisionRayQuery(kCollisionMask, ray, s.owner)) continue;
        Vector3& q = s.position[c.second];
        const float below = qel::Vector3Dot(q - ray.end, ray.normal);
        q = q - ray.normal * below;
        MarkBit(s.contact, c.second);
        s.contactNormal[c.second] = ray.normal;
    }

    for (int32_t iteration = 0; iteration < s.iterations; ++iteration) {
        SolveDistance(s);
        SolveCapsules(s);
        SolvePlanes(s);
        SolveVolumes(s);
    }
}

namespace {

// Frame of a bone from two directions; false when they give no frame.
bool FrameFromPoints(const PointMassSet& s, const PointConstraintRule& rule, Matrix4& frame) {
    const Vector3 d1 = s.position[rule.points[1]] - s.position[rule.points[0]];
    const Vector3 d2 = s.position[rule.points[3]] - s.position[rule.points[2]];
    Vector3 a(d1.x, d1.y, d1.z, 0.0f);
    if (!qel::Vector3CanNormalize(a)) return false;
    qel::Vector3Normalize(a);
    Vector3 c;
    qel::Vector3Cross(c, a, Vector3(d2.x, d2.y, d2.z, 0.0f));
    if (!qel::Vector3CanNormalize(c)) return false;
    qel::Vector3Normalize(c);
    Vector3 b;
    qel::Vector3Cross(b, c, a);
    const int32_t base = rule.kind < 3 ? rule.kind : rule.kind - 6;
    Vector3 axes[3];
    axes[base % 3] = a;
    axes[(base + 1) % 3] = b;
    axes[(base + 2) % 3] = c;
    if (rule.kind == 6) axes[0] = axes[0] * -1.0f;
    if (rule.kind == 7) axes[2] = axes[2] * -1.0f;
    if (rule.kind == 8) axes[1] = axes[1] * -1.0f;
    for (int32_t r = 0; r < 3; ++r) SetRow(frame, r, axes[r]);
    return true;
}

// The parent's frame turned so that its axis (kind - 3) points along a direction.
bool FrameAlongDirection(const PointMassSet& s, const PointConstraintRule& rule, const Matrix4& parent,
                         Matrix4& frame) {
    Vector3 dir = s.position[rule.points[1]] - s.position[rule.points[0]];
    dir.w = 0.0f;
    if (!qel::Vector3CanNormalize(dir)) return false;
    const Vector3 axis = Row(parent, rule.kind - 3);
    qel::Quat q;
    qel::QuatFromTwoVectors(q, axis, dir);
    for (int32_t r = 0; r < 3; ++r) {
        Vector3 turned;
        qel::QuatRotateVector(q, turned, Row(parent, r));
        SetRow(frame, r, turned);
    }
    return true;
}

// Clamps the flagged Euler angles of the rotation relative to the parent.
void ClampRelative(const PointConstraintRule& rule, const Matrix4& parent, Matrix4& frame) {
    Matrix4 parentRotation = parent;
    parentRotation.m[3][0] = parentRotation.m[3][1] = parentRotation.m[3][2] = 0.0f;
    Matrix4 inverseParent;
    qel::Matrix4TransposeRotation(inverseParent, parentRotation);
    Matrix4 rotation = frame;
    rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
    Matrix4 relative;
    qel::Matrix4Multiply(relative, inverseParent, rotation);  // rotation, then the parent undone
    Vector3 angles;
    if (rule.order == 0)
        qel::EulerFromMatrix4XYZ(angles, relative);
    else
        qel::EulerFromMatrix4ByOrder(relative, rule.order, angles);
    float* lanes[3] = {&angles.x, &angles.y, &angles.z};
    for (int32_t axis = 0; axis < 3; ++axis)
        if (rule.flags & (1u << axis)) *lanes[axis] = qel::FloatClamp(*lanes[axis], rule.lower[axis], rule.upper[axis]);
    Matrix4 rebuilt;
    qel::Matrix4RotateByOrder(angles, rule.order, 3, rebuilt);
    Matrix4 result;
    qel::Matrix4Multiply(result, parentRotation, rebuilt);  // relative, then the parent
    for (int32_t r = 0; r < 3; ++r) SetRow(frame, r, Row(result, r));
}

void ApplyRule(PointMassSet& s, const PointConstraintRule& rule, Instance& owner) {
    const int32_t bone = rule.bone;
    if (!ValidBone(&owner, bone) || rule.kind > 8) return;
    const int32_t used = rule.kind >= 3 && rule.kind <= 5 ? 2 : 4;
    for (int32_t j = 0; j < used; ++j)
        if (!ValidPoint(s, rule.points[j])) return;
    const ModelSegment* segment =
        owner.model && bone < owner.model->segmentCount && owner.model->segments ? &owner.model->segments[bone] : nullptr;
    const int32_t parentIndex = segment ? segment->parent : -1;
    const Matrix4 parent = ValidBone(&owner, parentIndex) ? owner.boneMatrices[parentIndex] : qel::kMatrix4Identity;
    Matrix4& m = owner.boneMatrices[bone];
    Matrix4 frame = m;
    const bool built = used == 4 ? FrameFromPoints(s, rule, frame) : FrameAlongDirection(s, rule, parent, frame);
    if (!built) return;
    if (rule.flags & 7u) ClampRelative(rule, parent, frame);
    for (int32_t r = 0; r < 3; ++r) SetRow(m, r, Row(frame, r));
    Vector3 t;
    if (ValidPoint(s, rule.positionPoint)) {
        t = s.position[rule.positionPoint];
    } else {
        const Vector3 rest = segment ? segment->localTranslation : Vector3();
        Vector3 turned;
        qel::Matrix4TransformVector(turned, parent, rest);
        t = Translation(parent) + turned;
    }
    SetRow(m, 3, t);
}

}  // namespace

void PointMassSet::WriteBack(PointMassSet& s) {
    Instance* owner = s.owner;
    if (!owner || !owner->boneMatrices || !owner->model || !s.position || !s.links) return;
    const bool onlyBoneOne = owner->singleBoneIndex >= 0;
    for (int32_t i = 0; i < s.pointCount; ++i) {
        const PointMassBoneLink& link = s.links[i];
        if (onlyBoneOne && link.bone != 1) continue;
        if ((link.flags & PointMassBoneLink::kPinned) && ValidBone(owner, link.bone)) {
            const float w = s.position[i].w;
            s.position[i] = Translation(owner->boneMatrices[link.bone]);
            s.position[i].w = w;
        }
        // One rule per bone, applied at the bone's first link.
        bool seen = false;
        for (int32_t j = 0; j < i && !seen; ++j) seen = s.links[j].bone == link.bone;
        if (seen) continue;
        for (int32_t r = 0; r < s.ruleCount && s.rules; ++r) {
            if (s.rules[r].bone != link.bone) continue;
            ApplyRule(s, s.rules[r], *owner);
            break;
        }
    }
    if (!(s.setFlags & 1u) && INSTANCE_GetBoneCount(owner) > 1 && ValidPoint(s, s.rootPoint)) {
        const Vector3 root = s.position[s.rootPoint];
        for (Matrix4* m : {&owner->boneMatrices[1], &owner->boneMatrices[0]}) {
            m->m[3][0] = root.x;
            m->m[3][1] = root.y;
            m->m[3][2] = root.z;
        }
        owner->boneMatrices[-1] = owner->boneMatrices[0];
    }
}

void PointMassSet_UpdateInstance(Instance* instance) {
    if (!instance || !instance->pointMassSets) return;
    PointMassSetList& list = *instance->pointMassSets;
    for (int32_t k = 0; k < list.count && list.sets; ++k) {
        PointMassSet& set = list.sets[k];
        if (!(set.flags & PointMassSet::kFlagActive)) continue;
        PointMassSet::Update(set);
        PointMassSet::WriteBack(set);
    }
}

int32_t PointMassSet_BindDefinition(ObjectDefinition& def, const Model* model) {
    PointConstraintSet* sets = def.pointSets.Get();
    int32_t bound = 0;
    for (uint32_t i = 0; sets && i < def.pointSetCount; ++i) {
        if (!model || model->segmentCount <= 0 || !model->segments) {
            Disable(sets[i]);
            continue;
        }
        if (PointMassSet::Bind(sets[i], model)) ++bound;
    }
    return bound;
}
