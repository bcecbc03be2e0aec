/*
 * Builds a jointed set of physics bodies from a ragdoll description and the instance's bone
 * matrices. CreateRagdoll attaches a record to the instance, configures its physics and calls
 * CreateRagdollBone in description order, so that parents exist before their children. Bones are
 * described to the physics in the rest pose, and their current poses are gathered on the side and
 * applied together once the last bone is in. If a bone fails, the record is detached and
 * destroyed, leaving the instance as it was. RAGDOLL_Destroy undoes a finished ragdoll and depends
 * on the world recorded in the settings.
 */
#include "instance/model/ragdoll_create.h"

#include <cmath>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "core/tracker/game_tracker.h"
#include "instance/model/bone_motion.h"
#include "instance/record/collision_classes.h"
#include "instance/record/instance.h"
#include "physics/multibody_system.h"
#include "physics/ragdoll_physics.h"

using qel::Matrix4;
using qel::Quat;
using qel::Vector3;

namespace {

constexpr float kDegreesToRadians = 0.0174532924f;

// Forces the fourth lane to 0, so nothing that arithmetic leaves there is passed on.
Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, v.z, 0.0f); }
Vector3 FromArray(const float v[3]) { return Vector3(v[0], v[1], v[2], 0.0f); }
Vector3 Translation(const Matrix4& m) { return Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f); }
Vector3 Normalised(Vector3 v) {
    qel::Vector3Normalize(v);
    return Flat(v);
}

// The instance's skeleton: how many segments it has.
int32_t SkeletonSize(const Instance* instance) {
    std::vector<Matrix4> rest;
    std::vector<int32_t> parents;
    return INSTANCE_GetBoneRestPose(instance, rest, parents);
}

bool InSkeleton(int32_t segment, int32_t size) { return segment >= 0 && segment < size; }

// Both frames' bone matrices, and a frame time to divide by.
bool HasBothFrames(const Instance* instance) {
    // Two non-null pointers are not enough: the flag must be set as well. A frame time of 0 is
    // refused because the velocities divide by it.
    return instance != nullptr && instance->boneMatrices != nullptr && instance->prevBoneMatrices != nullptr &&
           (instance->matrixFlags & kMatrixFlagFlippedWhileDoubleBuffered) != 0 && gGT.frameTime > 0.0f;
}

Quat Rotation(const Matrix4& m) {
    Quat q;
    qel::QuatFromMatrix4(q, m);
    return q;
}

RagdollSettings SettingsOf(Instance* instance, const RagdollDescription& d) {
    RagdollSettings s;
    s.linearIdle = d.linearIdle;
    s.angularIdle = d.angularIdle;
    s.sleepReload = 30.0f;
    s.maySleep = d.maySleep;
    // RAGDOLL_Destroy later compares this stored world with the current one to decide whether the
    // bodies still exist.
    s.world = gMultibodySystem;
    s.inertiaScale = d.inertiaScale;
    s.furtherValue = d.furtherValue;
    s.linearDamping = d.linearDamping;
    s.angularDamping = d.angularDamping;
    s.jointOption = d.jointOption;
    s.collisionClass = kCollisionClassRagdoll;
    s.owner = instance;
    return s;
}

}  // namespace

Vector3 SegmentRestPosition(const Instance* instance, int32_t segment) {
    std::vector<Matrix4> rest;
    std::vector<int32_t> parents;
    const int32_t count = INSTANCE_GetBoneRestPose(instance, rest, parents);
    // The default vector looks the same as a segment at the model origin, so callers that must
    // tell them apart check the range first.
    if (!InSkeleton(segment, count)) return Vector3();
    return Translation(rest[static_cast<size_t>(segment)]);
}

Vector3 BoneLinearVelocity(int32_t endSegment, int32_t startSegment, const Instance* instance) {
    if (!HasBothFrames(instance)) return Vector3();
    const Matrix4* now = instance->boneMatrices;
    const Matrix4* before = instance->prevBoneMatrices;
    // Averages the movement of both ends over the frame. If the end moved 2 along x, the start
    // stood still and the frame time is 0.5, the result is 2 x (0.5 / 0.5) = 2. The segment
    // numbers are not checked here; the caller must have done so.
    const Vector3 moved = (Translation(now[endSegment]) - Translation(before[endSegment])) +
                          (Translation(now[startSegment]) - Translation(before[startSegment]));
    return Flat(moved * (0.5f / gGT.frameTime));
}

Vector3 BoneAngularVelocity(int32_t endSegment, const Instance* instance, int32_t startSegment) {
    if (!HasBothFrames(instance)) return Vector3();
    const Matrix4* now = instance->boneMatrices;
    const Matrix4* before = instance->prevBoneMatrices;
    if (endSegment == startSegment) {
        // A single segment has no span to compare, so its own rotation is used: the current one
        // times the conjugate of the previous one leaves the turn between the frames.
        const Quat turn =
            qel::QuatProduct(Rotation(now[endSegment]), qel::QuatConjugated(Rotation(before[endSegment])));
        Vector3 v;
        qel::QuatToRotationVector(v, turn);
        return Flat(v);
    }
    // The half bone now (e) and before (c): the turn that carries one into the
    // other, about their mean.
    const Vector3 e = (Translation(now[endSegment]) - Translation(now[startSegment])) * 0.5f;
    // Taking differences between the ends removes shared movement, so a bone that only slides
    // gives e equal to c and no spin.
    const Vector3 c = (Translation(before[endSegment]) - Translation(before[startSegment])) * 0.5f;
    const Vector3 g = Flat((e + c) * 0.5f);
    const float gg = qel::Vector3Dot(g, g);
    // Zero when both segments coincide or the half bone has exactly reversed; there is then no
    // axis to derive, and dividing by gg would fail. Written so that a NaN also leaves here.
    if (!(gg > 0.0f)) return Vector3();
    Vector3 w;
    // Spin is g x rate / (g . g). With e = (1,0.05,0), c = (1,-0.05,0) and a frame time of 1, g is
    // (1,0,0), the rate is (0,0.1,0) and the result is (0,0,0.1). It is perpendicular to the bone,
    // so twist about the bone's own length does not show.
    qel::Vector3Cross(w, g, Flat((e - c) * (1.0f / gGT.frameTime)));
    return Flat(w * (1.0f / gg));
}

bool CreateRagdollBone(Instance* instance, int32_t index, const RagdollDescription& description, Vector3* centres,
                       Quat* orientations, int32_t* bodySlots) {
    auto* record = static_cast<RagdollRecord*>(instance->ragdoll);
    if (record == nullptr || record->physics == nullptr || index < 0 || index >= kRagdollMaxBones) return false;
    const RagdollBoneData& data = description.bones.Get()[index];
    // The body is given the address of this entry, so the record must stay in place for as long as
    // the body uses it.
    record->owners[index] = GeometryOwner{};
    record->owners[index].owner = instance;

    // Every segment the bone names must be the skeleton's, like its parent
    // must be made: a bone outside either takes the ragdoll down.
    const int32_t size = SkeletonSize(instance);
    const int32_t segment = data.segment;
    // A negative start or end means the bone's own segment. If both are negative they are equal,
    // and BoneAngularVelocity takes its single-segment path.
    const int32_t startSegment = data.startSegment >= 0 ? data.startSegment : segment;
    const int32_t endSegment = data.endSegment >= 0 ? data.endSegment : segment;
    // The velocity functions and the matrix lookup further down index with these numbers
    // unchecked, so they have to be refused here.
    if (!InSkeleton(segment, size) || !InSkeleton(startSegment, size) || !InSkeleton(endSegment, size) ||
        instance->boneMatrices == nullptr) {
        QEL_DPRINTF(g_dcInstance, "Ragdoll bone %d: segment %d, %d or %d is not in the skeleton of %d\n", index,
                    segment, startSegment, endSegment, size);
        return false;
    }

    RagdollBone bone;
    // Start and end are rest positions in model space, with the offsets added along the model's
    // axes and not turned by the segment.
    bone.start = Flat(SegmentRestPosition(instance, startSegment) + FromArray(data.startOffset));
    bone.end = Flat(SegmentRestPosition(instance, endSegment) + FromArray(data.endOffset));
    bone.parent = -1;
    if (data.parent != -1) {
        // Only a lower index with a body slot counts, which rules out a bone naming itself, a
        // later bone or a loop of parents. Bone 0 can therefore only have -1.
        const bool made = data.parent >= 0 && data.parent < index && bodySlots[data.parent] >= 0;
        if (!made) {
            QEL_DPRINTF(g_dcInstance, "Ragdoll bone %d: parent %d is not made before it\n", index, data.parent);
            return false;
        }
        // Translates the parent's index in the description into its body slot; the two need not be
        // equal.
        bone.parent = bodySlots[data.parent];
    }
    // Mass is a share in percent: a total of 80 and a share of 25 give 20.
    bone.mass = description.totalMass * 0.01f * data.massPercent;
    bone.radius = description.radiusScale * data.radius;
    bone.unread = data.unread;
    bone.friction = data.friction;
    bone.jointKind = data.jointKind;
    // The further angle takes entry 0 and the four limits follow in entries 1 to 4, all changed
    // from degrees to radians.
    bone.angles[0] = data.furtherAngle * kDegreesToRadians;
    for (int32_t k = 0; k < 4; ++k) bone.angles[k + 1] = data.limits[k] * kDegreesToRadians;
    bone.motorForce = data.motorForce;
    // The anchor is relative to the bone's start, which already includes the start offset.
    bone.anchor = Flat(bone.start + FromArray(data.anchorOffset));
    bone.firstAxis = Normalised(FromArray(data.firstAxis));
    bone.secondAxis = Normalised(FromArray(data.secondAxis));
    // The two calls take their arguments in different orders, and swapping the segment numbers
    // would still compile.
    bone.linearVelocity = BoneLinearVelocity(endSegment, startSegment, instance);
    bone.angularVelocity = BoneAngularVelocity(endSegment, instance, startSegment);
    bone.owner = &record->owners[index];

    const int32_t made = record->physics->AddBone(bone);
    if (made < 0) return false;
    bodySlots[index] = made;
    // The body exists only after AddBone, so the owner's link to it is filled in here.
    record->owners[index].data = record->physics->GetBone(made);

    const Vector3 half = Flat((bone.end - bone.start) * 0.5f);
    if (index == 0) {
        record->rootStart = bone.start;
        record->rootHalfBone = half;
    }
    const Matrix4& placed = instance->boneMatrices[segment];
    orientations[index] = Rotation(placed);
    Vector3 turned;
    // Half the rest-pose bone is turned by the segment's current matrix and added to its position.
    // With half = (0,0,20) and an unrotated segment at (100,0,0), the centre is (100,0,20).
    qel::Matrix4TransformVector(turned, placed, half);
    centres[index] = Flat(Translation(placed) + turned);
    return true;
}

bool CreateRagdoll(Instance* instance, const RagdollDescription* description) {
    if (instance == nullptr || description == nullptr || description->boneCount <= 0 ||
        description->bones.IsNull() || instance->ragdoll != nullptr)
        return false;
    const int32_t count = description->boneCount;
    // The segment list here and the record's owner entries have fixed room, so the count is
    // limited before either is filled.
    if (count > kRagdollMaxBones) {
        QEL_DPRINTF(g_dcInstance, "Ragdoll of %d bones: at most %d\n", count, kRagdollMaxBones);
        return false;
    }
    const RagdollBoneData* bones = description->bones.Get();
    uint8_t segments[kRagdollMaxBones + 1];
    for (int32_t i = 0; i < count; ++i) segments[i] = static_cast<uint8_t>(bones[i].segment & 0xFF);
    // The list carries no count, so this end mark closes it; the array has one extra element for
    // it.
    segments[count] = kRagdollSegmentListEnd;
    auto* record = new RagdollRecord(segments);
    // Attached before any bone is made because CreateRagdollBone finds the record through the
    // instance.
    instance->ragdoll = record;
    record->physics = new RagdollPhysics();
    record->physics->Configure(SettingsOf(instance, *description));

    std::vector<Vector3> centres(static_cast<size_t>(count));
    std::vector<Quat> orientations(static_cast<size_t>(count), qel::kQuatIdentity);
    // -1 marks a bone not made yet, which is what the parent check looks for.
    std::vector<int32_t> slots(static_cast<size_t>(count), -1);
    bool built = true;
    for (int32_t i = 0; i < count && built; ++i)
        built = CreateRagdollBone(instance, i, *description, centres.data(), orientations.data(), slots.data());
    if (!built) {
        // Detached before it is destroyed, so the instance does not point at a freed record.
        instance->ragdoll = nullptr;
        RagdollRecord_Destroy(record);
        return false;
    }
    // Waits until all bones are in, since anchors and axes were given in the rest pose and must be
    // joined there before the bodies move.
    record->physics->SetBonePoses(centres.data(), orientations.data());
    return true;
}

void RAGDOLL_Destroy(Instance*, void* record) {
    auto* ragdoll = static_cast<RagdollRecord*>(record);
    // The shell frees the physics world before the instances: bodies of a
    // world that is gone went with it and are not touched.
    if (ragdoll != nullptr && ragdoll->physics != nullptr &&
        ragdoll->physics->Settings().world != PeekMultibodySystem()) {
        // Deleted and cleared first, so the record's own clean-up does not meet these physics
        // again.
        delete ragdoll->physics;
        ragdoll->physics = nullptr;
    }
    RagdollRecord_Destroy(ragdoll);
}
