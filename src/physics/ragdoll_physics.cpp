/*
 * Builds a ragdoll bone by bone as capsule bodies linked by joints, then poses and destroys them.
 * Configure comes first, as it supplies the world that AddBone creates everything in, and parents
 * must be added before their children. A bone's index is its place in the order of adding, and
 * SetBonePoses reads its arrays by the same index. RagdollRecord holds the set for an instance,
 * and RagdollRecord_Destroy takes both down in the needed order.
 */
#include "physics/ragdoll_physics.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/math/matrix.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"

using qel::Matrix4;
using qel::Quat;
using qel::Vector3;

namespace {

// The floor for motor force and joint torque; zero and negative forces are raised to it.
constexpr float kMinMotorForce = 0.01f;
constexpr int32_t kBoneContactGroup = 2;
constexpr uint8_t kBoneGeometryFlags = 0x0B;

Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, v.z, 0.0f); }

bool Finite(const Quat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The turn from local z to the bone's direction (none for a bone of no length).
Quat ZToDirection(const Vector3& direction) {
    Quat q = qel::kQuatIdentity;
    if (!qel::Vector3IsZero(direction)) qel::QuatFromTwoVectors(q, Vector3(0.0f, 0.0f, 1.0f, 0.0f), direction);
    return q;
}

// R I R^T for the 3x3 block of a body-space inertia.
Matrix4 TurnInertia(const Matrix4& inertia, const Quat& turn) {
    Matrix4 r, rt, product, out;
    qel::Matrix4FromQuat(r, turn);
    qel::Matrix4TransposeRotation(rt, r);
    // Rows are axes here: the turned tensor is R^T I R in row form.
    qel::Matrix4Multiply(product, rt, inertia);
    qel::Matrix4Multiply(out, product, r);
    return out;
}

}  // namespace

void RagdollPhysics::Configure(const RagdollSettings& settings) {
    // The old bodies must go through the old world, so this runs before m_settings is replaced.
    if (m_settings.world != nullptr) {
        for (RagdollBone& bone : m_bones) {
            if (bone.body == nullptr) continue;
            m_settings.world->DestroyBody(bone.body);
        }
    }
    m_settings = settings;
    for (RagdollBone& bone : m_bones) bone = RagdollBone{};
    m_boneCount = 0;
}

RagdollBone* RagdollPhysics::GetBone(int32_t index) {
    return index >= 0 && index < m_boneCount ? &m_bones[index] : nullptr;
}

const RagdollBone* RagdollPhysics::GetBone(int32_t index) const {
    return index >= 0 && index < m_boneCount ? &m_bones[index] : nullptr;
}

int32_t RagdollPhysics::AddBone(const RagdollBone& description) {
    if (m_boneCount >= kRagdollMaxBones) return -1;
    const int32_t index = m_boneCount;
    // The slot is filled before the checks, but m_boneCount rises only at the end, so a failed
    // call leaves a slot that the next call overwrites.
    RagdollBone& bone = m_bones[index];
    bone = description;
    // The third bone, index 2, may name -1, 0 or 1 as its parent. A bone can therefore never be
    // its own ancestor, and its parent's record is already filled in.
    if (bone.parent >= index || bone.parent < -1) return -1;
    MultibodySystemImpl* world = m_settings.world;
    if (world == nullptr) return -1;
    Body* body = world->CreateBody();
    if (body == nullptr) return -1;

    const Vector3 along = Flat(bone.end - bone.start);
    const float length = qel::Vector3Length(along);
    const Quat turn = ZToDirection(along);
    MassProperties unit;
    // This capsule serves only to give the shape of the inertia; its own mass is divided out
    // below.
    unit.InitCapsule(1.0f, bone.radius, length);
    MassProperties mass;
    const Matrix4 turned = TurnInertia(unit.inertia, turn);
    Matrix4 scaled = turned;
    // Inertia grows in proportion to mass, so one factor fits the tensor to the bone. With a unit
    // mass of 4, a bone mass of 2 and an inertiaScale of 1, each entry is multiplied by 0.5.
    const float scale = m_settings.inertiaScale * bone.mass / unit.mass;
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c) scaled.m[r][c] = turned.m[r][c] * scale;
    mass.SetFromMatrix(bone.mass, scaled);
    body->SetMassProperties(mass);

    qel::Vector4 sleep(m_settings.linearIdle, m_settings.angularIdle, m_settings.sleepReload, 0.0f);
    // Copies the integer's bits into the float slot unconverted: a maySleep of 1 is stored as the
    // bit pattern 0x00000001, not as 1.0f.
    std::memcpy(&sleep.w, &m_settings.maySleep, sizeof m_settings.maySleep);
    body->SetSleepParameters(sleep);
    body->SetLinearDamping(m_settings.linearDamping);
    body->SetAngularDamping(m_settings.angularDamping);
    // The body sits midway between the bone's ends. Its orientation is not set here: the bone's
    // direction is carried by the turned inertia and the capsule's own turn, so the two must use
    // the same `turn`.
    body->SetPosition(Flat((bone.start + bone.end) * 0.5f));
    char name[32];
    std::snprintf(name, sizeof name, "ragdoll bone %d", static_cast<int>(index));
    body->SetName(name);
    body->SetUserData(bone.bodyParameter);
    body->SetLinearVelocity(Flat(bone.linearVelocity));
    body->SetAngularVelocity(Flat(bone.angularVelocity));
    body->SetContactGroup(kBoneContactGroup);

    Geometry* geometry = world->CreateGeometry();
    if (geometry == nullptr) {
        // The body is not yet recorded in the bone, so it has to be destroyed here or nothing
        // would refer to it.
        world->DestroyBody(body);
        return -1;
    }
    geometry->InitCapsule(bone.radius, length, Vector3(), turn);
    geometry->SetFriction(bone.friction);
    geometry->SetCollisionClass(m_settings.collisionClass);
    geometry->SetUserData(bone.owner);
    geometry->SetFlags(kBoneGeometryFlags);
    body->AddGeometry(geometry);

    const float force = bone.motorForce > kMinMotorForce ? bone.motorForce : kMinMotorForce;
    Body* parent = bone.parent >= 0 ? m_bones[bone.parent].body : nullptr;
    Joint* joint = nullptr;
    // Relies on the four joint kinds being consecutive, 1 to 4. For any other value `joint` stays
    // null and the switch does nothing, which leaves a free body.
    const bool jointed = bone.jointKind >= kRagdollJointRevolute && bone.jointKind <= kRagdollJointBall;
    if (jointed) {
        joint = world->CreateJoint();
        if (joint == nullptr) {
            // The geometry is already attached, so it goes with the body.
            world->DestroyBody(body);
            return -1;
        }
    }
    // A motor aimed at zero velocity resists turning with at most `force`, much like friction in
    // the joint. It uses `joint` unchecked, so only the jointed cases may call it.
    auto motors = [&](int32_t count) {
        for (int32_t axis = 0; axis < count; ++axis) {
            joint->SetMotorVelocity(axis, 0.0f);
            joint->SetMotorMaxForce(axis, force);
            joint->EnableMotor(axis, true);
        }
    };
    switch (bone.jointKind) {
    case kRagdollJointRevolute:
        joint->InitRevolute(parent, body, bone.anchor, bone.firstAxis);
        joint->SetLimits(0, bone.angles[1], bone.angles[2]);
        joint->EnableLimit(0, true);
        motors(1);
        break;
    case kRagdollJointUniversal:
        joint->InitUniversal(parent, body, bone.anchor, bone.firstAxis, bone.secondAxis);
        joint->SetLimits(0, bone.angles[1], bone.angles[2]);
        joint->SetLimits(1, bone.angles[3], bone.angles[4]);
        joint->EnableLimit(0, true);
        joint->EnableLimit(1, true);
        motors(2);
        break;
    case kRagdollJointBone: {
        RagdollBoneJointDesc desc;
        desc.anchor = bone.anchor;
        desc.twistAxis1 = bone.firstAxis;
        // A bone of no length twists about its first axis.
        desc.twistAxis2 = length > 0.0f ? Flat(along * (1.0f / length)) : bone.firstAxis;
        desc.body1 = parent;
        desc.body2 = body;
        desc.coneAngle = bone.angles[0];
        desc.twistLow = bone.angles[1];
        desc.twistHigh = bone.angles[2];
        // This kind takes its force limit through the descriptor, so motors() is not called for
        // it.
        desc.maxTorque = force;
        joint->InitRagdollBone(desc);
        break;
    }
    case kRagdollJointBall:
        joint->InitBall(parent, body, bone.anchor);
        motors(3);
        break;
    default:
        break;
    }
    if (joint != nullptr) joint->SetSolverIterations(m_settings.jointOption);

    // These replace whatever body, joint and set the caller's description carried.
    bone.body = body;
    bone.joint = joint;
    bone.set = this;
    ++m_boneCount;
    return index;
}

// The bone count and descriptions stay. Cleared body pointers make a second call harmless and let
// SetBonePoses and Configure skip these bones.
void RagdollPhysics::DestroyBodies() {
    if (m_settings.world == nullptr) return;
    for (int32_t i = 0; i < m_boneCount; ++i) {
        RagdollBone& bone = m_bones[i];
        if (bone.body != nullptr) m_settings.world->DestroyBody(bone.body);
        bone.body = nullptr;
        bone.joint = nullptr;
    }
}

// Both arrays need an entry for every bone, including those whose body is gone, since entries are
// matched by index.
void RagdollPhysics::SetBonePoses(const Vector3* centres, const Quat* orientations) {
    if (centres == nullptr || orientations == nullptr) return;
    for (int32_t i = 0; i < m_boneCount; ++i) {
        Body* body = m_bones[i].body;
        if (body == nullptr) continue;
        body->SetPosition(centres[i]);
        // A NaN or infinite component keeps the body's previous orientation, while its position
        // still changes.
        if (Finite(orientations[i])) body->SetOrientation(orientations[i]);
    }
}

RagdollRecord::RagdollRecord(const uint8_t* segments) {
    // The bytes 3, 7, 255 give two bones. A list with no end mark must hold at least 24 bytes,
    // because reading stops only at that count; a null list gives none and leaves `bones` null.
    int32_t count = 0;
    while (segments != nullptr && count < kRagdollMaxBones && segments[count] != kRagdollSegmentListEnd) ++count;
    boneCount = count;
    if (count > 0) bones = new RagdollSegment[static_cast<size_t>(count)];
    for (int32_t i = 0; i < count; ++i) bones[i].segment = segments[i];
}

// Frees the segment array only; the physics set belongs to RagdollRecord_Destroy.
RagdollRecord::~RagdollRecord() {
    delete[] bones;
    bones = nullptr;
    boneCount = 0;
}

void RagdollRecord_Destroy(RagdollRecord* record) {
    if (record == nullptr) return;
    if (record->physics != nullptr) {
        // RagdollPhysics has no destructor that destroys bodies, so they must go before the set is
        // deleted. They also go before the record, whose `owners` array the bone geometries point
        // at.
        record->physics->DestroyBodies();
        delete record->physics;
        record->physics = nullptr;
    }
    delete record;
}
