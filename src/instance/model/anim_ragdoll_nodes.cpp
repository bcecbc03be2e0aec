/*
 * Turns the physics bodies of an instance's ragdoll into an animation pose and, in the driven
 * form, steers those bodies toward an animated pose with joint motors. A data node puts a ragdoll
 * description on a socket; the ragdoll node's Update creates the ragdoll from it, and its Evaluate
 * copies the bodies into `bones`, builds the pose and moves the instance along. The driven node
 * reuses these steps and then sets the motors. The ragdoll itself hangs on the owner, so the
 * stages look it up there and do nothing with it while it has no physics.
 */
#include "instance/model/anim_ragdoll_nodes.h"

#include <algorithm>
#include <cmath>

#include "anim/anim_graph_data.h"
#include "anim/anim_node_factory.h"
#include "anim/skeleton_helpers.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/model/ragdoll_create.h"
#include "physics/body.h"
#include "physics/collision_ray.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/ragdoll_physics.h"
#include "render/backend/model.h"

using qel::Matrix4;
using qel::Quat;
using qel::Vector3;

namespace {

constexpr Vector3 kUp{0.0f, 0.0f, 1.0f};

RagdollRecord* RecordOf(const Instance* owner) {
    return owner != nullptr ? static_cast<RagdollRecord*>(owner->ragdoll) : nullptr;
}

// The owner's ragdoll while it has bodies to read.
RagdollPhysics* PhysicsOf(const Instance* owner) {
    RagdollRecord* record = RecordOf(owner);
    return record != nullptr ? record->physics : nullptr;
}

const Model* ModelOf(const AnimEvalContext& context) {
    if (context.model != nullptr) return context.model;
    return context.owner != nullptr ? context.owner->model : nullptr;
}

int32_t PoseBones(const Model* model) { return model != nullptr ? AnimPose_BoneCount(model) : 0; }

// Graph time is in hundredths of a frame; the timers count frames.
float FrameTime(const AnimUpdateContext& context) { return context.timeStep * 0.01f; }

const RagdollDescription* DescriptionOn(qel::AnimInputSocket* input) {
    // The type is checked before the pointer is read; a socket carrying another kind of value
    // counts as having no description.
    if (input == nullptr || input->value.type != kAnimValueRagdollData) return nullptr;
    return static_cast<const RagdollDescription*>(input->value.Pointer());
}

Vector3 Flat(Vector3 v) {
    v.w = 0.0f;
    return v;
}

// q and -q are the same rotation, but the one with w at or above zero has an angle of at most pi,
// so the motors turn the short way. For w = -0.5 the angle would be 240 degrees; negated, it is
// 120.
Quat NonNegativeW(Quat q) {
    if (q.w < 0.0f) q = Quat(-q.x, -q.y, -q.z, -q.w);
    return q;
}

// Axis and angle of a unit rotation; a rotation too small to have an axis
// turns about x by nothing.
void ToAxisAngle(const Quat& q, Vector3& axis, float& angle) {
    // Rounding can push w slightly past 1, where acos gives no number.
    const float w = std::clamp(q.w, -1.0f, 1.0f);
    angle = 2.0f * std::acos(w);
    const float s = std::sqrt(std::max(0.0f, 1.0f - w * w));
    axis = s > 1e-6f ? Vector3(q.x / s, q.y / s, q.z / s) : Vector3(1.0f, 0.0f, 0.0f);
}

// The turn about z alone that keeps R's x axis in the horizontal plane. A root
// whose x axis stands straight up takes its heading from its y axis instead,
// which is then horizontal, so the frame never degenerates.
Quat Heading(const Quat& r) {
    Vector3 y;
    // Up cross x is horizontal however far x is pitched, so pitch and roll drop out and only the
    // heading stays. With no turn at all this gives y = (0, 1, 0), and y cross up below gives x =
    // (1, 0, 0) back.
    qel::Vector3Cross(y, kUp, qel::QuatRotated(r, Vector3(1.0f, 0.0f, 0.0f)));
    y = Flat(y);
    if (qel::Vector3Length(y) < 1e-6f) {
        const Vector3 turned = qel::QuatRotated(r, Vector3(0.0f, 1.0f, 0.0f));
        y = Vector3(turned.x, turned.y, 0.0f);
    }
    qel::Vector3Normalize(y);
    Vector3 x;
    qel::Vector3Cross(x, y, kUp);
    Matrix4 m;
    qel::Matrix4FromAxes(m, Flat(x), Flat(y), kUp);
    Quat h;
    qel::QuatFromMatrix4(h, m);
    qel::QuatNormalize(h);
    return h;
}

// Length of the downward ray from the root body's position. A capsule adds half its length: a
// bounding radius of 0.1 and a length of 0.4 give 0.3.
float ProbeLength(const Body* root) {
    const Geometry* g = root != nullptr ? root->GetFirstGeometry() : nullptr;
    if (g == nullptr) return kRagdollGroundProbeDefault;
    float length = g->GetBoundingRadius();
    if (g->GetType() == Geometry::kTypeCapsule) length += 0.5f * g->GetLength();
    return length;
}

// A weighted bone into a pose: it starts an empty pose and adds to a written one.
void AddBaseBone(AnimPose& pose, int32_t i, const Vector3& rotation, const Vector3& scale, const Vector3& translation) {
    AnimLocalPose& bone = pose.bones[i];
    // The flag covers the whole pose, so callers set it only after their loop over the bones.
    if (!pose.written) {
        bone.rotation = rotation;
        bone.scale = scale;
        bone.translation = translation;
        return;
    }
    bone.rotation = bone.rotation + rotation;
    bone.scale = bone.scale + scale;
    bone.translation = bone.translation + translation;
}

void SetMotors(Joint* joint, bool on) {
    for (int32_t m = 0; m < 3; ++m) joint->EnableMotor(m, on);
}

}  // namespace

namespace qel {

// ---- Ragdoll data ----

void AnimRagdollDataNode::Activate(Instance* owner, float startTime, uint32_t outputIndex) {
    AnimPipelineNode::Activate(owner, startTime, outputIndex);
    description = nullptr;
    const ObjectDefinitionBlock* block = owner != nullptr ? INSTANCE_GetDefinitionBlock(owner) : nullptr;
    if (block == nullptr || block->ragdolls.IsNull()) return;
    uint16_t index = data != nullptr ? static_cast<const AnimRagdollDataNodeData*>(data)->ragdollIndex : 0;
    // 0xFFFF picks the first description, as does a node without data. An index at or past
    // ragdollCount leaves the description null, and the ragdoll node then creates nothing.
    if (index == 0xFFFF) index = 0;
    if (index < block->ragdollCount) description = &block->ragdolls.Get()[index];
}

void AnimRagdollDataNode::Update(const AnimUpdateContext& context) {
    AnimPipelineNode::Update(context);
    AnimSocketValue value;
    value.type = kAnimValueRagdollData;
    // A null description is published as well, so the socket does not keep an earlier one.
    value.SetPointer(description);
    if (AnimOutputSocket* out = GetOutputSocket(0)) out->SetValue(value);
}

// ---- Ragdoll ----

bool AnimRagdollNode::DestroysRagdollOnDeactivate() const {
    // A node without data destroys its ragdoll.
    return data == nullptr || static_cast<const AnimRagdollNodeData*>(data)->destroyOnDeactivate != 0;
}

float AnimRagdollNode::GetRelaxTime() const {
    return data != nullptr ? static_cast<const AnimRagdollNodeData*>(data)->relaxTime : 0.0f;
}

void AnimRagdollNode::Update(const AnimUpdateContext& context) {
    AnimPipelineNode::Update(context);
    UpdateRagdoll(context);
}

// Creates the ragdoll when the owner has none, then runs the relax timer. The call that creates it
// also takes the timer's first step, so the joints are tightened at once. A ragdoll that is
// already there is used as it stands, without saving its limits.
void AnimRagdollNode::UpdateRagdoll(const AnimUpdateContext& context) {
    Instance* owner = context.owner;
    if (owner == nullptr) return;
    if (owner->ragdoll == nullptr) {
        const RagdollDescription* description = DescriptionOn(GetInputSocket(0));
        if (description != nullptr && CreateRagdoll(owner, description)) {
            INSTANCE_PostMessage(owner, kMessageRagdollStarted, 0);
            relaxTimer = GetRelaxTime();
            savedLimits.Clear();
            RagdollPhysics* set = PhysicsOf(owner);
            // The limits are read before anything below tightens them, since they are the values
            // the relaxing must end on. With no relax time there is nothing to restore and the
            // list stays empty.
            if (relaxTimer != 0.0f && set != nullptr) {
                savedLimits.Resize(set->BoneCount());
                for (int32_t b = 0; b < set->BoneCount(); ++b) {
                    const Joint* joint = set->GetBone(b)->joint;
                    if (joint == nullptr) continue;
                    AnimRagdollSavedLimits& s = savedLimits[b];
                    joint->GetLimits(0, s.low0, s.high0);
                    joint->GetLimits(1, s.low1, s.high1);
                }
            }
        }
    }
    RagdollPhysics* set = PhysicsOf(owner);
    if (set == nullptr) return;
    // Written as a negated test so that a timer that is not a number is reset too.
    if (!(relaxTimer > 0.0f)) {
        relaxTimer = 0.0f;
        return;
    }
    relaxTimer -= FrameTime(context);
    // The ragdoll may have a different bone count from the one whose limits were saved, so the
    // loops stay within both.
    const int32_t count = std::min(set->BoneCount(), savedLimits.Count());
    // Past the end the saved limits are written back directly, free of rounding from the easing.
    if (relaxTimer < 0.0f) {
        relaxTimer = 0.0f;
        for (int32_t b = 0; b < count; ++b) {
            Joint* joint = set->GetBone(b)->joint;
            if (joint == nullptr) continue;
            joint->SetLimits(0, savedLimits[b].low0, savedLimits[b].high0);
            joint->SetLimits(1, savedLimits[b].low1, savedLimits[b].high1);
        }
        return;
    }
    // The limits start 2 radians tighter on each side and ease back to the
    // saved ones over the relax time.
    const float t = relaxTimer / GetRelaxTime();
    // With a relax time of 20 and 5 left, t is 0.25 and e is -0.5, so a saved second limit of -1.5
    // to 1.5 is set to -1.0 to 1.0.
    const float e = -2.0f * t;
    for (int32_t b = 0; b < count; ++b) {
        Joint* joint = set->GetBone(b)->joint;
        if (joint == nullptr) continue;
        const AnimRagdollSavedLimits& s = savedLimits[b];
        if (joint->GetType() == kJointRagdollBone)   // its first limit is a cosine
            joint->SetLimits(0, std::cos(e + std::acos(std::clamp(s.low0, -1.0f, 1.0f)) * (1.0f - t)), 0.0f);
        else
            joint->SetLimits(0, s.low0 - e, s.high0 + e);
        joint->SetLimits(1, s.low1 - e, s.high1 + e);
    }
}

void AnimRagdollNode::Evaluate(const AnimEvalContext& context) {
    EvaluateRagdoll(context);
    AnimSocketValue value;
    value.type = kAnimValuePose;
    // The output refers to the caller's pose rather than a copy. Without a ragdoll that pose goes
    // out as it came in.
    value.pose = context.pose;
    if (AnimOutputSocket* out = GetOutputSocket(0)) out->SetValue(value);
}

// The order matters. The base pose starts the bones, the ragdoll's rotations are added onto it,
// and PlaceInstance comes last because it replaces the root bone's values or reads the finished
// rotations to work out translations.
void AnimRagdollNode::EvaluateRagdoll(const AnimEvalContext& context) {
    if (PhysicsOf(context.owner) == nullptr || context.pose == nullptr || context.pose->bones == nullptr) return;
    ReadRagdollBodies(context.owner);
    if (bones.Count() == 0) return;
    AddBasePose(context);
    AddRagdollRotations(context);
    PlaceInstance(context);
}

void AnimRagdollNode::ReadRagdollBodies(Instance* owner) {
    const RagdollRecord* record = RecordOf(owner);
    // The record is used unchecked; EvaluateRagdoll has already made sure that it and its physics
    // exist.
    const RagdollPhysics* set = record->physics;
    bones.Resize(set->BoneCount());
    for (int32_t b = 0; b < set->BoneCount(); ++b) {
        const RagdollBone* bone = set->GetBone(b);
        AnimRagdollBoneEntry& entry = bones[b];
        if (bone->body != nullptr) {
            entry.position = bone->body->GetPosition();
            entry.orientation = bone->body->GetOrientation();
        }
        // Two kinds of index meet here: parent counts ragdoll bones, while bone is a segment of
        // the model, or -1 when the record names none.
        entry.parent = bone->parent;
        entry.bone = b < record->boneCount && record->bones != nullptr ? record->bones[b].segment : -1;
    }
}

void AnimRagdollNode::AddBasePose(const AnimEvalContext& context) {
    const Model* model = ModelOf(context);
    const int32_t n = PoseBones(model);
    const float w = context.weight;
    // No rotation, full scale and the bind translation, all times the weight, so that weighted
    // nodes add up to a whole pose: 0.25 and 0.75 together give a scale of 1.
    for (int32_t i = 0; i < n; ++i)
        AddBaseBone(*context.pose, i, Vector3(), Vector3(w, w, w), Flat(model->segments[i].localTranslation) * w);
    // Set after the loop; set inside it, the later bones of an empty pose would add to leftover
    // values.
    context.pose->written = 1;
}

void AnimRagdollNode::AddRagdollRotations(const AnimEvalContext& context) {
    const int32_t n = PoseBones(ModelOf(context));
    for (int32_t b = 0; b < bones.Count(); ++b) {
        const AnimRagdollBoneEntry& entry = bones[b];
        if (entry.bone < 0 || entry.bone >= n) continue;   // a bone the model does not have
        // Bodies have world orientations but the pose wants them relative to the parent: a parent
        // turned 90 degrees about z and a child turned 120 leave 30. A bone without a parent keeps
        // its world orientation at this point.
        Quat relative = entry.orientation;
        if (entry.parent >= 0 && entry.parent < bones.Count())
            relative = QuatProduct(QuatConjugated(bones[entry.parent].orientation), entry.orientation);
        Vector3 turn;
        // As a rotation vector the turn can be weighted by plain scaling: 1 radian at weight 0.5
        // adds 0.5.
        QuatToRotationVector(turn, relative);
        AnimLocalPose& bone = context.pose->bones[entry.bone];
        bone.rotation = Flat(bone.rotation + turn * context.weight);
    }
}

// Splits the root body's world placement in two. The instance gets the ground point and the
// heading; height, pitch and roll stay in the pose. With the root body 0.9 above the ground, the
// instance stands on the ground and the 0.9 goes into the bone translations.
void AnimRagdollNode::PlaceInstance(const AnimEvalContext& context) {
    Instance* owner = context.owner;
    const RagdollRecord* record = RecordOf(owner);
    const AnimRagdollBoneEntry& root = bones[0];
    const Quat r = root.orientation;
    const Vector3 p = Flat(root.position);
    const Quat h = Heading(r);
    const Quat toHeading = QuatConjugated(h);

    const Body* rootBody = record->physics->GetBone(0)->body;
    CollisionHit hit;
    const Vector3 end = p - Vector3(0.0f, 0.0f, ProbeLength(rootBody));
    // When the ray meets nothing, the body's own position serves as the ground, and the height
    // offset becomes zero.
    const Vector3 ground = CollisionRayCast(kRagdollGroundRayFlags, p, end, hit, owner) ? Flat(hit.position) : p;

    const int32_t n = PoseBones(ModelOf(context));
    // This overwrites the positions read from the bodies with ones in the heading's frame;
    // ReadRagdollBodies fills them afresh at the next evaluation.
    if (record->word & kRagdollRecordBonePositions) {
        // Every bone from its body, measured from the ground point in the heading's frame.
        for (AnimRagdollBoneEntry& entry : bones) entry.position = QuatRotated(toHeading, entry.position - ground);
        ComputeBonePositions(nullptr, context);
    } else if (root.bone >= 0 && root.bone < n) {
        // What is left of the root's rotation once the heading is taken out, since the instance
        // carries the heading.
        const Quat local = NonNegativeW(QuatProduct(toHeading, r));
        AnimLocalPose& bone = context.pose->bones[root.bone];
        // The root bone is assigned, not added to, so its weighted base value and world rotation
        // from the earlier steps are replaced.
        QuatToRotationVector(bone.rotation, local);
        bone.rotation.w = 0.0f;
        bone.translation = QuatRotated(toHeading, p - ground) - QuatRotated(local, Flat(record->rootHalfBone));
    }

    INSTANCE_SetPosition(owner, &ground);
    Vector3 angles;
    EulerFromQuat(angles, h);
    INSTANCE_SetRotation(owner, &angles);
    // The matrix just ahead of bone 0 gets the same heading and ground point, so it agrees with
    // the position and rotation set above.
    if (owner->boneMatrices != nullptr) Matrix4FromQuatAndPosition(owner->boneMatrices[-1], h, ground);
}

// Turns body positions in the heading's frame into translations relative to each bone's parent.
// Rotations must already be in the pose, because the parents' chain is built from them.
void AnimRagdollNode::ComputeBonePositions(const Vector3*, const AnimEvalContext& context) {
    const Model* model = ModelOf(context);
    const int32_t n = PoseBones(model);
    if (context.pose == nullptr || context.pose->bones == nullptr) return;
    AnimLocalPose* pose = context.pose->bones;
    const float w = context.weight;
    for (const AnimRagdollBoneEntry& entry : bones) {
        const int32_t b = entry.bone;
        // Segments without a parent are left alone, as there is no frame to express them in.
        if (b < 0 || b >= n || model->segments[b].parent < 0) continue;
        // Parent frame to bone 0's frame; a looping parent table stops after n steps.
        Matrix4 m;
        int32_t steps = 0;
        // Reads the ancestors' translations as they stand, so an ancestor handled earlier in this
        // loop counts with its new value.
        for (int32_t a = model->segments[b].parent; a > 0 && a < n && steps < n; a = model->segments[a].parent, ++steps) {
            Matrix4 local;
            Matrix4SetRotationFromVector(local, pose[a].rotation);
            Matrix4SetTranslation(local, Flat(pose[a].translation));
            Matrix4 product;
            Matrix4Multiply(product, m, local);
            m = product;
        }
        Matrix4 inverse;
        Matrix4InvertRigid(inverse, m);
        Vector3 target;
        Matrix4TransformPoint(target, inverse, entry.position);
        const Vector3 bind = Flat(model->segments[b].localTranslation);
        // Swaps this node's share of the bind translation for the same share of the target and
        // leaves other nodes' shares in place. With weight 0.5, a bind of 2 and a target of 3, a
        // value of 1.0 becomes 1.0 - 1.0 + 1.5 = 1.5.
        pose[b].translation = Flat(pose[b].translation - bind * w + Flat(target) * w);
    }
}

void AnimRagdollNode::Deactivate(Instance* owner) {
    // A ragdoll that is kept stays on the owner, and a later update then finds it instead of
    // creating one.
    if (DestroysRagdollOnDeactivate()) DestroyRagdoll(owner);
}

void AnimRagdollNode::DestroyRagdoll(Instance* owner) {
    if (owner == nullptr) return;
    INSTANCE_DestroyRagdoll(owner, false);
    INSTANCE_PostMessage(owner, kMessageRagdollEnded, 0);
}

// ---- Driven ragdoll ----

AnimDrivenRagdollNode::AnimDrivenRagdollNode(AnimGraphPlayer* graphPlayer, const void* nodeData)
    : AnimRagdollNode(graphPlayer, nodeData) {
    // The node owns this pose buffer for its whole life and frees it in the destructor.
    followed.AllocateBones();
    followed.Reset(0.0f);
}

AnimDrivenRagdollNode::~AnimDrivenRagdollNode() { followed.FreeBones(); }

bool AnimDrivenRagdollNode::DestroysRagdollOnDeactivate() const {
    return Data() == nullptr || Data()->destroyOnDeactivate != 0;
}

float AnimDrivenRagdollNode::GetRelaxTime() const { return Data() != nullptr ? Data()->relaxTime : 0.0f; }

void AnimDrivenRagdollNode::Update(const AnimUpdateContext& context) {
    // Comes first because it may create the ragdoll that the test below looks for.
    AnimRagdollNode::Update(context);
    AnimInputSocket* strength = GetInputSocket(2);
    AnimInputSocket* gain = GetInputSocket(3);
    driveStrength = strength != nullptr ? strength->value.Float(0) : 0.0f;
    speedGain = gain != nullptr ? gain->value.Float(0) : 0.0f;
    // The first update that finds physics goes on to Start; later ones only advance the blend.
    // With half of kRagdollBlendTime left the factor is 0.5, and it stays at 1 once the timer has
    // run out.
    if (started || PhysicsOf(context.owner) == nullptr) {
        if (blendTimer > 0.0f) blendTimer -= FrameTime(context);
        if (!(blendTimer < 0.0f)) {
            blendFactor = 1.0f - blendTimer / kRagdollBlendTime;
        } else {
            blendTimer = 0.0f;
            blendFactor = 1.0f;
        }
        return;
    }
    Start(context.owner, DescriptionOn(GetInputSocket(0)));
}

// Needs an owner with a physics ragdoll, which Update has checked. Records where the bodies are
// now, so that the motors can blend from there to the animation.
void AnimDrivenRagdollNode::Start(Instance* owner, const RagdollDescription* description) {
    blendTimer = kRagdollBlendTime;
    blendFactor = 0.0f;
    const Model* model = owner->model;
    const int32_t n = PoseBones(model);
    followedBones = DynArray<uint8_t>(n, 0);
    RagdollRecord* record = RecordOf(owner);
    RagdollPhysics* set = record->physics;
    if (description != nullptr) {
        startOrientations.Resize(set->BoneCount());
        for (int32_t b = 0; b < set->BoneCount(); ++b) {
            const Body* body = set->GetBone(b)->body;
            startOrientations[b] = body != nullptr ? body->GetOrientation() : kQuatIdentity;
        }
        // The bones below each leaf of the ragdoll follow the animation.
        for (int32_t b = 0; b < set->BoneCount() && b < record->boneCount; ++b) {
            bool leaf = true;
            // A bone is a leaf when no other names it as parent: in a chain of parents -1, 0, 1
            // only bone 2 is. The model's bones below it have no body in that chain to move them.
            for (int32_t c = 0; c < set->BoneCount(); ++c) leaf = leaf && set->GetBone(c)->parent != b;
            if (leaf && n > 0) MarkBoneDescendants(model->segments, n, record->bones[b].segment, followedBones.Data());
        }
        Body* rootBody = set->GetBone(0) != nullptr ? set->GetBone(0)->body : nullptr;
        // The joint is made only when the data asks for a root drive and none is held yet.
        if (Data() != nullptr && Data()->rootDriveStrength > 0.0f && rootJoint == nullptr && rootBody != nullptr &&
            gMultibodySystem != nullptr) {
            rootJoint = gMultibodySystem->CreateJoint();
            if (rootJoint != nullptr) {
                // Anchored at the root body's own origin.
                rootJoint->InitBall(nullptr, rootBody, rootBody->GetPosition());
                for (int32_t m = 0; m < 3; ++m) {
                    // Starting values only; DriveBones sets velocity and force anew through
                    // DriveJoint.
                    rootJoint->EnableMotor(m, true);
                    rootJoint->SetMotorVelocity(m, 0.0f);
                    rootJoint->SetMotorMaxForce(m, std::max(rootBody->GetMass(), 0.01f));
                }
                rootJoint->SetSolverIterations(description->jointOption);
                Vector3 angles;
                EulerFromQuat(angles, rootBody->GetOrientation());
                // The heading at the start is kept as the root's target heading, so the animation
                // governs only its pitch and roll.
                rootYaw = angles.z;
            }
        }
    }
    started = true;
}

void AnimDrivenRagdollNode::AddBasePose(const AnimEvalContext& context) {
    const Model* model = ModelOf(context);
    const int32_t n = PoseBones(model);
    const float w = context.weight;
    for (int32_t i = 0; i < n; ++i) {
        // Bones below the leaves take the animated pose, which Evaluate has to fill before this
        // runs; the others get the same base as in a plain ragdoll.
        if (i < followedBones.Count() && followedBones[i] != 0 && followed.bones != nullptr) {
            const AnimLocalPose& f = followed.bones[i];
            AddBaseBone(*context.pose, i, Flat(f.rotation * w), Flat(f.scale * w), Flat(f.translation * w));
        } else {
            AddBaseBone(*context.pose, i, Vector3(), Vector3(w, w, w), Flat(model->segments[i].localTranslation) * w);
        }
    }
    context.pose->written = 1;
}

void AnimDrivenRagdollNode::Evaluate(const AnimEvalContext& context) {
    if (followed.bones != nullptr) {
        followed.Reset(0.0f);
        AnimEvalContext own = context;
        // The input is evaluated at full weight into the node's own pose, because the motors need
        // whole rotations as goals: at weight 0.5 a goal of 1 radian would shrink to 0.5.
        // AddBasePose applies the real weight later.
        own.weight = 1.0f;
        own.pose = &followed;
        if (AnimInputSocket* input = GetInputSocket(1)) input->Evaluate(own);
    }
    // Refreshes `bones`, which DriveBones compares with the animated pose.
    EvaluateRagdoll(context);
    if (PhysicsOf(context.owner) != nullptr && bones.Count() != 0) DriveBones(context);
    AnimSocketValue value;
    value.type = kAnimValuePose;
    value.pose = context.pose;
    if (AnimOutputSocket* out = GetOutputSocket(0)) out->SetValue(value);
}

// Rotation of a bone relative to `stop`, multiplied up the parents with `stop` itself left out. In
// a chain 5, 4, 3 with stop 3 it combines bones 5 and 4, so model bones between two ragdoll bones
// are included. A stop of -1 runs to the top, and the step count ends a looping parent table.
Quat AnimDrivenRagdollNode::FollowedRotation(const Model* model, int32_t bone, int32_t stop) const {
    Quat q = kQuatIdentity;
    const int32_t n = PoseBones(model);
    int32_t steps = 0;
    for (int32_t i = bone; i >= 0 && i < n && i != stop && steps < n; i = model->segments[i].parent, ++steps) {
        Quat local;
        QuatFromRotationVector(local, followed.bones[i].rotation);
        q = QuatProduct(local, q);
    }
    return q;
}

void AnimDrivenRagdollNode::DriveBones(const AnimEvalContext& context) {
    const Model* model = ModelOf(context);
    RagdollPhysics* set = PhysicsOf(context.owner);
    if (model == nullptr || followed.bones == nullptr) return;
    const int32_t count = std::min(bones.Count(), set->BoneCount());
    for (int32_t b = 0; b < count; ++b) {
        const AnimRagdollBoneEntry& entry = bones[b];
        // Bones without a parent have no relative goal; bone 0 is handled after the loop through
        // rootJoint.
        if (entry.parent < 0 || entry.parent >= count) continue;
        const AnimRagdollBoneEntry& parent = bones[entry.parent];
        const Quat current = QuatProduct(QuatConjugated(parent.orientation), entry.orientation);
        Quat goal = FollowedRotation(model, entry.bone, parent.bone);
        // At factor 0 the goal is the relative pose the ragdoll started in, so the motors do not
        // pull at full error at once.
        if (blendFactor < 1.0f && b < startOrientations.Count() && entry.parent < startOrientations.Count()) {
            const Quat start = QuatProduct(QuatConjugated(startOrientations[entry.parent]), startOrientations[b]);
            QuatSlerp(goal, start, goal, blendFactor);
        }
        // The turn from the goal to the current pose. With the goal at 10 degrees and the bone at
        // 30 about one axis, the error is 20 degrees, which DriveJoint works against by negating
        // it.
        const Quat error = NonNegativeW(QuatProduct(QuatConjugated(goal), current));
        Vector3 axis;
        float angle;
        ToAxisAngle(error, axis, angle);
        // The error's axis is in the goal's frame; the goal takes it to the parent's frame and the
        // parent's orientation to the world, as DriveJoint expects.
        const Vector3 world = QuatRotated(parent.orientation, QuatRotated(goal, axis));
        DriveJoint(set->GetBone(b)->joint, world, angle, driveStrength);
    }
    if (rootJoint == nullptr) return;
    const Quat animated = FollowedRotation(model, bones[0].bone, -1);
    Vector3 angles;
    EulerFromQuat(angles, animated);
    angles.z = rootYaw;
    Quat target;
    QuatFromEuler(target, angles);
    // The root's target is already in world space, so one turn by it is enough to bring the axis
    // there.
    const Quat error = NonNegativeW(QuatProduct(QuatConjugated(target), bones[0].orientation));
    Vector3 axis;
    float angle;
    ToAxisAngle(error, axis, angle);
    DriveJoint(rootJoint, QuatRotated(target, axis), angle, Data() != nullptr ? Data()->rootDriveStrength : 0.0f);
}

void AnimDrivenRagdollNode::DriveJoint(Joint* joint, const Vector3& axis, float angle, float strength) {
    if (joint == nullptr) return;
    // Only ball joints are driven. Other types, and a strength of zero or less, have their motors
    // switched off so that an earlier drive does not linger.
    if (joint->GetType() != kJointBall || !(strength > 0.0f)) {
        SetMotors(joint, false);
        return;
    }
    SetMotors(joint, true);
    const Body* first = joint->GetFirstBody();
    const Body* second = joint->GetSecondBody();
    // The axis is turned into each body's own frame, where the inertia is applied; the first
    // body's version also gives the motor velocities. A missing body leaves the axis in world
    // space.
    const Vector3 a1 = first != nullptr ? QuatRotated(QuatConjugated(first->GetOrientation()), axis) : Flat(axis);
    const Vector3 a2 = second != nullptr ? QuatRotated(QuatConjugated(second->GetOrientation()), axis) : Flat(axis);
    // The speed grows with the error and points against it: 0.2 radians with a gain of 10 gives
    // -2.
    const float speed = -angle * speedGain;
    joint->SetMotorVelocity(0, a1.x * speed);
    joint->SetMotorVelocity(1, a1.y * speed);
    joint->SetMotorVelocity(2, a1.z * speed);
    float inertia = 0.0f;
    Vector3 turned;
    if (first != nullptr) {
        Matrix4TransformVector(turned, first->inertia, a1);
        // The body's inertia about the axis. Summed over both bodies it scales the force, so heavy
        // limbs get more: 0.3 and 0.1 at strength 50 give 20.
        inertia += Vector3Dot(a1, turned);
    }
    if (second != nullptr) {
        Matrix4TransformVector(turned, second->inertia, a2);
        inertia += Vector3Dot(a2, turned);
    }
    for (int32_t m = 0; m < 3; ++m) joint->SetMotorMaxForce(m, strength * inertia);
}

void AnimDrivenRagdollNode::Deactivate(Instance* owner) {
    // Without a ragdoll the joint went with the root body.
    if (rootJoint != nullptr && PhysicsOf(owner) != nullptr && gMultibodySystem != nullptr)
        gMultibodySystem->DestroyJoint(rootJoint);
    // Dropped in either case, since Start makes a new joint only when none is held.
    rootJoint = nullptr;
    // Runs after the joint is destroyed, because that step needs the ragdoll's physics to be there
    // still.
    if (DestroysRagdollOnDeactivate()) DestroyRagdoll(owner);
    // Lets the next update that finds physics call Start again.
    started = false;
}

}  // namespace qel

// ---- Factory ----

namespace {

const void* NodeData(const AnimNodeEntry* entry) { return entry != nullptr ? entry->data.Get() : nullptr; }

// Adds the node's first output socket, the index 0 that Update and Evaluate write to.
qel::IAnimGraphNode* WithOutput(qel::AnimPipelineNode* n, uint32_t type) {
    n->AddOutputSocket(new qel::AnimOutputSocket(n, type));
    return n;
}

qel::IAnimGraphNode* CreateAnimRagdollDataNode(AnimGraphPlayer* player, const char*, const AnimNodeEntry* entry) {
    return WithOutput(new qel::AnimRagdollDataNode(player, NodeData(entry)), kAnimValueRagdollData);
}

qel::IAnimGraphNode* CreateAnimRagdollNode(AnimGraphPlayer* player, const char*, const AnimNodeEntry* entry) {
    auto* n = new qel::AnimRagdollNode(player, NodeData(entry));
    n->AddInputSocket(new qel::AnimInputSocket(n, kAnimValueRagdollData));
    return WithOutput(n, kAnimValuePose);
}

qel::IAnimGraphNode* CreateAnimDrivenRagdollNode(AnimGraphPlayer* player, const char*, const AnimNodeEntry* entry) {
    // The sockets are added in the order in which the node reads them by index: ragdoll data 0,
    // followed pose 1, drive strength 2, speed gain 3. Changing the order would feed values to the
    // wrong input.
    auto* n = new qel::AnimDrivenRagdollNode(player, NodeData(entry));
    for (uint32_t type : {kAnimValueRagdollData, kAnimValuePose, kAnimValueFloat, kAnimValueFloat})
        n->AddInputSocket(new qel::AnimInputSocket(n, type));
    return WithOutput(n, kAnimValuePose);
}

}  // namespace

// Ties the three node names to their create functions. The entries are assigned in place, so a
// repeated call writes the same functions again.
void ANIM_RegisterRagdollNodes() {
    AnimNodeFactory::FindOrInsert(kAnimNodeRagdollDataName) = CreateAnimRagdollDataNode;
    AnimNodeFactory::FindOrInsert(kAnimNodeRagdollName) = CreateAnimRagdollNode;
    AnimNodeFactory::FindOrInsert(kAnimNodeDrivenRagdollName) = CreateAnimDrivenRagdollNode;
}
