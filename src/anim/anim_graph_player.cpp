#include "anim/anim_graph_player.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/anim_node_factory.h"
#include "anim/anim_pose.h"
#include "anim/anim_state_graph.h"
#include "core/debug/trace.h"
#include "core/math/matrix.h"
#include "render/backend/model.h"

namespace {

// The player the "graph" trace follows: the first of the named object's to
// report, until it is destroyed.
const AnimGraphPlayer* s_traced = nullptr;

void TraceEvent(const AnimGraphPlayer* player, uint32_t kind) {
    const char* wanted = qel::TraceArgument("graph");
    if (wanted == nullptr || player->name == nullptr || std::strcmp(player->name, wanted) != 0) return;
    if (s_traced == nullptr) s_traced = player;
    if (s_traced != player) return;
    qel::TracePrint("graph", "%s time %.3f kind %u", wanted, static_cast<double>(player->graphTime), kind);
}

}  // namespace

// world := local x parent for a bone's pose: the rotation of its rotation
// vector with its columns scaled, its translation row, and (0, 0, 0, 1) as the
// fourth column, so the terms that column makes zero are left out: what
// Matrix4FromRotationVector, Matrix4ScaleColumns and Matrix4Multiply give, with
// the half angle's sine and cosine in single precision.
void AnimGraphPlayer::ComposeBoneMatrix(qel::Matrix4& world, qel::Matrix4& parent, bool writeTranslation,
                                        bool writeRotation, const AnimLocalPose& pose) {
    const qel::Vector3& v = pose.rotation;
    const float angle = qel::Vector3Length(v);
    float sinHalf, cosHalf;
    sincosf(angle * 0.5f, &sinHalf, &cosHalf);
    const float s = angle > 1e-8f ? sinHalf / angle : 0.0f;
    const float c = cosHalf;
    const float x = v.x * s, y = v.y * s, z = v.z * s, w = c;
    const float local[4][3] = {
        {(1.0f - 2.0f * (y * y + z * z)) * pose.scale.x, 2.0f * (x * y + w * z) * pose.scale.y,
         2.0f * (x * z - w * y) * pose.scale.z},
        {2.0f * (x * y - w * z) * pose.scale.x, (1.0f - 2.0f * (x * x + z * z)) * pose.scale.y,
         2.0f * (y * z + w * x) * pose.scale.z},
        {2.0f * (x * z + w * y) * pose.scale.x, 2.0f * (y * z - w * x) * pose.scale.y,
         (1.0f - 2.0f * (x * x + y * y)) * pose.scale.z},
        {pose.translation.x, pose.translation.y, pose.translation.z},
    };
    // The parent's rows as four-lane vectors: each row of the result is a sum
    // of them, lane by lane in the scalar order.
    using Lanes = float __attribute__((vector_size(16)));
    Lanes a[4];
    std::memcpy(a, parent.m, sizeof a);
    Lanes out[4];
    for (int i = 0; i < 3; ++i) out[i] = local[i][0] * a[0] + local[i][1] * a[1] + local[i][2] * a[2];
    out[3] = local[3][0] * a[0] + local[3][1] * a[1] + local[3][2] * a[2] + a[3];
    std::memcpy(world.m, out, sizeof out);
    if (writeTranslation && writeRotation) {
        parent = world;
    } else if (writeTranslation) {
        std::memcpy(parent.m[3], world.m[3], sizeof parent.m[3]);
    } else if (writeRotation) {
        std::memcpy(parent.m, world.m, 3 * sizeof parent.m[0]);
    }
}

AnimGraphPlayer::~AnimGraphPlayer() {
    delete[] poseBuffer;
    if (s_traced == this) s_traced = nullptr;
    delete rootPose;
    delete root;
    for (qel::IAnimGraphNode* graph : subGraphs) delete graph;
}

bool AnimGraphPlayer::SetUp(const Model* graphModel, bool hasGraph, const AnimStateData* rootGraph,
                            const AnimStateData* const* extras, int32_t extraCount) {
    model = graphModel;
    if (rootPose == nullptr) rootPose = CreateAnimPoseNode(this, true);
    // Poses hold kAnimPoseBones bones: a bigger skeleton cannot be animated by a graph.
    if (model != nullptr && model->segmentCount > kAnimPoseBones) {
        std::fprintf(stderr, "Animation graph of %s: the model has %d bones, more than %d\n",
                     name != nullptr ? name : "an object", model->segmentCount, kAnimPoseBones);
        return false;
    }
    if (hasGraph && rootGraph != nullptr && root == nullptr) {
        root = BuildAnimStateGraph(this, rootGraph);
        if (root != nullptr) {
            rootPose->GetInputSocket(0)->Connect(root->GetOutput());
            root->Activate(owner, 0.0f, 0);
        }
    }
    for (int32_t g = 0; g < extraCount; ++g)
        if (extras[g] != nullptr)
            if (qel::IAnimGraphNode* built = BuildAnimStateGraph(this, extras[g])) subGraphs.Append(built);
    return !hasGraph || root != nullptr;
}

void AnimGraphPlayer::GetVariable(AnimSocketValue* out, const uint32_t* index) {
    // Graph data is checked at build, so the index is below the variable count;
    // a stray one reads as a zero float rather than past the table.
    if (*index >= static_cast<uint32_t>(kAnimGraphVariables)) {
        *out = AnimSocketValue{kAnimValueFloat, {0, 0, 0, 0}, nullptr};
        return;
    }
    AnimGraphVariable& v = variables[*index];
    if (v.mode == 1 && v.getter != nullptr) {
        AnimSocketValue scratch;
        const AnimSocketValue* got = v.getter(&scratch, index, v.getterUser, owner);
        *out = got != nullptr ? *got : scratch;
        return;
    }
    *out = v.value;
}

uintptr_t AnimGraphPlayer::Notify(Instance* eventOwner, uint32_t kind, uintptr_t argument) {
    // The pose pass's report of every frame is not the graph's own.
    if (kind != kAnimEventPoseEvaluated) TraceEvent(this, kind);
    return eventCallback != nullptr ? eventCallback(this, eventOwner, kind, argument, eventUser) : 0;
}

void AnimGraphPlayer::Update(float step) {
    if (root == nullptr) return;
    AnimUpdateContext context;
    context.owner = owner;
    for (int32_t pass = 0; pass < kAnimGraphMaxSubSteps; ++pass) {
        const float remaining = root->GetRemainingTime({this, 0});
        // A step that ends at or before the next change is taken whole.
        if (!(step > remaining)) {
            graphTime += step;
            context.timeStep = step;
            root->Update(context);
            return;
        }
        graphTime += remaining;
        context.timeStep = remaining;
        root->Update(context);
        step -= remaining;
        context = AnimUpdateContext{};
        context.owner = owner;
    }
}

bool AnimGraphPlayer::EvaluatePose() {
    if (rootPose == nullptr) rootPose = CreateAnimPoseNode(this, true);
    AnimPose& pose = rootPose->pose;
    // The buffer is the player's, lent to the root pose node for the evaluation.
    if (poseBuffer == nullptr) poseBuffer = new AnimLocalPose[kAnimPoseBones];
    pose.bones = poseBuffer;
    pose.Reset(1.0f);
    if (root != nullptr) {
        AnimEvalContext context;
        context.owner = owner;
        context.model = model;
        rootPose->Evaluate(context);
    }
    bool rotated = false;
    if (bakeRootMotion) {
        pose.bones[0].translation = pose.rootTranslation * rootMotionScale;
        pose.bones[0].rotation = pose.rootRotation;
        rotated = pose.rootRotation.x != 0.0f || pose.rootRotation.y != 0.0f || pose.rootRotation.z != 0.0f;
    } else {
        pose.bones[0].translation = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
        pose.bones[0].rotation = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    }
    BuildBoneMatrices();
    pose.rootTranslation = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    pose.rootRotation = qel::Vector3(0.0f, 0.0f, 0.0f, 0.0f);
    pose.bones = nullptr;
    return rotated;
}

void AnimGraphPlayer::BuildBoneMatrices() {
    if (rootPose == nullptr || rootPose->pose.bones == nullptr || boneMatrices == nullptr) return;
    const AnimLocalPose* bones = rootPose->pose.bones;
    const int32_t modelBones = AnimPose_BoneCount(model);
    const int32_t count = modelBones < boneMatrixCount ? modelBones : boneMatrixCount;
    const qel::Matrix4 identity;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t parent = model->segments != nullptr ? model->segments[i].parent : -1;
        // Parents come before their children; data that says otherwise hangs
        // the bone from the root rather than from a matrix not built yet.
        qel::Matrix4 from = parent >= 0 && parent < i ? boneMatrices[parent]
                                                      : (rootMatrix != nullptr ? *rootMatrix : identity);
        ComposeBoneMatrix(boneMatrices[i], from, false, false, bones[i]);
    }
    if (count > 0 && rootMatrix != nullptr) *rootMatrix = boneMatrices[0];
}

bool AnimGraph_Check(const AnimGraphPlayer* player, int32_t check) {
    const auto* graph = player != nullptr ? dynamic_cast<const qel::AnimStateGraph*>(player->root) : nullptr;
    return graph != nullptr && graph->WouldTransition(check);
}
