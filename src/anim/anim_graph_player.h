// The per-instance runner of an animation graph: it owns the root state graph,
// the root pose node that captures the graph's pose and the further graphs of
// the object, holds the graph variables that graph inputs and transition
// conditions read, talks to its owner through the event and condition
// callbacks, advances the graph in sub-steps split where it next changes and
// turns its pose into bone matrices.
#pragma once
#include <cstdint>

#include "anim/anim_graph_node.h"
#include "core/containers/dyn_array.h"

inline constexpr int32_t kAnimGraphVariables = 6;

struct AnimEventList;
struct AnimLocalPose;
struct AnimGraphPlayer;
struct AnimStateData;
namespace qel {
class AnimPoseNode;
struct Matrix4;
}  // namespace qel

struct AnimGraphVariable {
    using Getter = const AnimSocketValue* (*)(AnimSocketValue* out, const uint32_t* index, uintptr_t user,
                                              Instance* owner);
    AnimSocketValue value{kAnimValueFloat, {0, 0, 0, 0}, nullptr};
    Getter getter = nullptr;
    uintptr_t getterUser = 0;
    uint32_t mode = 0;             // 1: the getter computes the value on every read
};

// Event kinds reported to the owner (the argument in brackets).
inline constexpr uint32_t kAnimEventFragmentActivated = 0;     // the fragment node
inline constexpr uint32_t kAnimEventFragmentDeactivated = 1;   // the fragment node
inline constexpr uint32_t kAnimEventFragmentEnded = 2;         // the play-once fragment node
inline constexpr uint32_t kAnimEventFragmentLooped = 3;        // the looping fragment node
inline constexpr uint32_t kAnimEventAnimation = 4;             // the event report
inline constexpr uint32_t kAnimEventTransition = 5;            // the transition
inline constexpr uint32_t kAnimEventBlendDone = 6;             // the interpolation node
inline constexpr uint32_t kAnimEventPoseEvaluated = 7;         // 0
inline constexpr uint32_t kAnimEventHostedNode = 1001;         // the hosted node's id; answers the node

// Sub-steps an update is split into at most; time left after them is dropped.
inline constexpr int32_t kAnimGraphMaxSubSteps = 9;

struct AnimGraphPlayer {
    using EventCallback = uintptr_t (*)(AnimGraphPlayer* player, Instance* owner, uint32_t kind, uintptr_t argument,
                                        uintptr_t user);
    using ConditionCallback = bool (*)(AnimGraphPlayer* player, uint32_t type, const uint32_t* parameters,
                                       uintptr_t user);

    AnimGraphPlayer() = default;
    ~AnimGraphPlayer();
    AnimGraphPlayer(const AnimGraphPlayer&) = delete;
    AnimGraphPlayer& operator=(const AnimGraphPlayer&) = delete;

    // One pose entry as a bone matrix: local := the entry's rotation with its
    // columns scaled, its translation as row 3, times `parent`. Then both
    // flags replace the parent by local; the translation flag alone gives the
    // parent local's row 3, the rotation flag alone local's rows 0-2; neither
    // leaves the parent as it was.
    static void ComposeBoneMatrix(qel::Matrix4& local, qel::Matrix4& parent, bool writeTranslation,
                                  bool writeRotation, const AnimLocalPose& pose);

    qel::IAnimGraphNode* root = nullptr;          // owned; null: the object has no root graph
    qel::AnimPoseNode* rootPose = nullptr;        // owned; captures the root graph's output
    qel::DynArray<qel::IAnimGraphNode*> subGraphs;   // owned; neither connected nor activated
    const Model* model = nullptr;
    float rootMotionScale = 1.0f;                 // scales the root translation baked into bone 0
    Instance* owner = nullptr;
    const char* name = nullptr;                   // the owner's object, for build diagnostics
    AnimGraphVariable variables[kAnimGraphVariables];
    // What EvaluatePose writes: the model's bone matrices (no more than the
    // array holds) and the root matrix bone 0 hangs from (and is copied back
    // into); set by the caller before each evaluation. Without a root matrix bone 0 hangs from the
    // identity.
    qel::Matrix4* boneMatrices = nullptr;
    int32_t boneMatrixCount = 0;                  // how many boneMatrices holds
    qel::Matrix4* rootMatrix = nullptr;
    EventCallback eventCallback = nullptr;
    uintptr_t eventUser = 0;
    ConditionCallback conditionCallback = nullptr;
    uintptr_t conditionUser = 0;
    float* faceWeight = nullptr;                  // where face nodes write the face weight, or null
    uint8_t bakeRootMotion = 1;
    float graphTime = 0.0f;                       // every step the graph was advanced by
    // The bone buffer EvaluatePose lends the root pose node (kAnimPoseBones
    // bones, made on first use): between evaluations the node holds none.
    AnimLocalPose* poseBuffer = nullptr;

    // Set-up for `graphModel`: the root pose node; when `hasGraph` the root
    // state graph from `rootGraph`, connected to the root pose node and
    // activated; then each of the `extraCount` extra graphs into the
    // sub-graphs. False (with a line) when the model has more bones than a
    // pose holds or the root graph could not be built.
    bool SetUp(const Model* graphModel, bool hasGraph, const AnimStateData* rootGraph,
               const AnimStateData* const* extras = nullptr, int32_t extraCount = 0);

    // Variable `*index` (0..5): the getter's answer in mode 1, else the stored value.
    void GetVariable(AnimSocketValue* out, const uint32_t* index);
    // The event callback's answer, 0 without one.
    uintptr_t Notify(Instance* eventOwner, uint32_t kind, uintptr_t argument);
    // The events of `events` in the mode's group (FireAnimEventList) between
    // the frames of `start` and `end` (graph time x 0.01, truncated).
    void FireAnimEvents(Instance* eventOwner, float start, float end, const AnimEventList& events, uint32_t mode);

    // Advances the root graph by `step` graph units, in at most
    // kAnimGraphMaxSubSteps updates each ending where the graph next changes.
    void Update(float step);
    // Evaluates the graph into a pose, bakes the root motion into bone 0 (or
    // zeroes bone 0) and builds the bone matrices. True when the baked root
    // rotation is not zero (the owner's rotation then follows its root).
    bool EvaluatePose();
    // The root pose node's pose as bone matrices, parents before children; a
    // parent index at or past its bone hangs the bone from the root.
    void BuildBoneMatrices();
};

// The graph's check `check`: whether its root state graph would take the
// check as a transition message from where it stands now (it does not take
// it). False without a player or a root state graph.
bool AnimGraph_Check(const AnimGraphPlayer* player, int32_t check);
