// The node types the factory makes from graph data: fragments that play one
// animation of the owner object's list, blends of two to nine poses, and the
// overlay, mirror, modifier, bone-set, sync, hosted, face and physics nodes. Each keeps
// a pointer to its node data (anim/anim_graph_data.h).
#pragma once
#include <cstdint>

#include "anim/anim_graph_node.h"
#include "anim/anim_sample_cache.h"
#include "anim/anim_track.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

struct AnimationData;
struct AnimBlendData;
struct AnimFragmentData;

// The report handed with an animation event (event kind 4): the event list's
// id word, the packed id (id byte << 24 | 0xFF0000 | class << 8 | kind bits)
// and the record's data words.
struct AnimEventReport {
    uint32_t listId = 0;
    uint32_t packed = 0;
    const uint8_t* data = nullptr;
};

// Event groups of an animation's event list, as FireAnimEventList's mode.
inline constexpr uint32_t kAnimEventModeTimed = 0;
inline constexpr uint32_t kAnimEventModeStart = 1024;
inline constexpr uint32_t kAnimEventModeStop = 2048;

// Reports event 4 through `player` for every enabled record of `events` in the
// mode's group; timed records only when start frame <= frame < end frame.
// Records cut off by the list's end are not read.
void FireAnimEventList(int32_t startFrame, int32_t endFrame, AnimGraphPlayer* player, Instance* owner,
                       const AnimEventList& events, uint32_t mode);

namespace qel {

class AnimDataNode : public AnimPipelineNode {
public:
    AnimDataNode(AnimGraphPlayer* graphPlayer, const void* nodeData) : AnimPipelineNode(graphPlayer), data(nodeData) {}
    const void* data = nullptr;
};

inline constexpr uint8_t kAnimFragmentEventsEnabled = 0x1;
inline constexpr uint8_t kAnimFragmentEnded = 0x2;

class AnimFragmentNode : public AnimDataNode {
public:
    // Looks the animation and its event list up in the owner's object.
    AnimFragmentNode(AnimGraphPlayer* graphPlayer, const void* nodeData);

    float GetRemainingTime(const AnimTimeQuery& query) override;
    void GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) override;
    void Update(const AnimUpdateContext& context) override;
    void Evaluate(const AnimEvalContext& context) override;
    void Deactivate(Instance* owner) override;
    void Activate(Instance* owner, float startTime, uint32_t outputIndex) override;

    const AnimFragmentData* Data() const { return static_cast<const AnimFragmentData*>(data); }
    float Rate() const;
    bool PlaysOnce() const;
    // Key count x frame time, in graph units (0 without an animation).
    float Duration() const;

    void FireEvents(Instance* owner, float weight, float start, float end);
    void AccumulateRootMotion(float a, float b, const AnimUpdateContext& context);
    void GetRootDelta(float a, float b, qel::Vector3& translation, qel::Quat& rotation) const;
    void GetRootDeltaSpan(float a, float span, qel::Vector3& translation, qel::Quat& rotation) const;
    void Sample(const AnimEvalContext& context);
    void SampleAt(const AnimEvalContext& context, int32_t key, float fraction);
    void WriteBindPose(const AnimEvalContext& context);

    qel::Vector3 rootRotation;       // accumulated since the last evaluation (rotation vector)
    qel::Vector3 rootTranslation;
    float translationScale[3] = {1.0f, 1.0f, 1.0f};
    const AnimationData* animation = nullptr;
    AnimEventList eventList;
    float time = 0.0f;
    uint8_t firstBone = 0;
    uint8_t flags = 0;
    AnimSampleCache sampleCache;   // the keys sampled last

private:
    // SampleRootTrack at `at`, remembering the last answer.
    void SampleRoot(float at, qel::Quat& rotation, qel::Vector3& translation) const;
    mutable float rootSampleTime = -1.0f;   // never a sampled time: spans start at 0 or later
    mutable const AnimationData* rootSampleAnimation = nullptr;
    mutable qel::Quat rootSampleRotation;
    mutable qel::Vector3 rootSampleTranslation;

    void Reached(Instance* owner);
    void SendMessages(const int16_t* messages, uint32_t count);
};

inline constexpr int32_t kAnimBlendTypes = 6;
// Pose and parameter inputs of a blend type (0 for a type above 5).
int32_t AnimBlendPoseCount(uint32_t type);
int32_t AnimBlendParameterCount(uint32_t type);
int32_t AnimBlendGetInputCount(uint32_t type);

class AnimBlendNode : public AnimDataNode {
public:
    using AnimDataNode::AnimDataNode;
    ~AnimBlendNode() override { delete[] weights; }

    float GetRemainingTime(const AnimTimeQuery& query) override;
    void GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) override;
    void Update(const AnimUpdateContext& context) override;
    void Evaluate(const AnimEvalContext& context) override;
    void Activate(Instance* owner, float startTime, uint32_t outputIndex) override;

    uint32_t Type() const;
    float Rate() const;
    bool Sync() const;
    int32_t PoseCount() const;
    float GetParameter(int32_t i) const;
    void ComputeWeights();

    float* weights = nullptr;   // one per input, null until first computed
    uint16_t weightCount = 0;
    float phase = 0.0f;
};

class AnimOverlayNode : public AnimDataNode {
public:
    using AnimDataNode::AnimDataNode;
    float GetRemainingTime(const AnimTimeQuery& query) override;
    void GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) override;
    void Update(const AnimUpdateContext& context) override;
    void Evaluate(const AnimEvalContext& context) override;

    bool reportedBadSet = false;   // a bone set outside the object's table was reported
};

class AnimMirrorNode : public AnimDataNode {
public:
    using AnimDataNode::AnimDataNode;
    void Evaluate(const AnimEvalContext& context) override;
};

inline constexpr uint32_t kAnimModifierStretch = 0;
inline constexpr uint32_t kAnimModifierTarget = 1;

class AnimModifierNode : public AnimDataNode {
public:
    using AnimDataNode::AnimDataNode;
    float GetRemainingTime(const AnimTimeQuery& query) override;
    void GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) override;
    void Update(const AnimUpdateContext& context) override;
    void Evaluate(const AnimEvalContext& context) override;
    void Activate(Instance* owner, float startTime, uint32_t outputIndex) override;

    uint32_t Kind() const;
    // The stretched duration: input 1's seconds x 3000 graph units.
    float GetTargetDuration(AnimGraphPlayer* graphPlayer);

    float target[4] = {0.0f, 0.0f, 0.0f, 0.0f};   // what kind 1 hands below

private:
    uint32_t FirstWordAt(uint32_t offset) const;
};

class AnimBoneSetNode : public AnimDataNode {
public:
    using AnimDataNode::AnimDataNode;
    float GetRemainingTime(const AnimTimeQuery&) override { return kAnimNoTime; }
    void Update(const AnimUpdateContext& context) override;
    void Evaluate(const AnimEvalContext&) override {}
    void Activate(Instance*, float, uint32_t) override {}
};

class AnimSyncNode : public AnimDataNode {
public:
    using AnimDataNode::AnimDataNode;
    float GetRemainingTime(const AnimTimeQuery& query) override;
    void Update(const AnimUpdateContext&) override {}
    void Evaluate(const AnimEvalContext&) override {}
    void Activate(Instance*, float, uint32_t) override {}
    void Deactivate(Instance*) override {}
};

class AnimHostedNode : public AnimDataNode {
public:
    using AnimDataNode::AnimDataNode;
    float GetRemainingTime(const AnimTimeQuery& query) override;
    void GetPlayTime(const AnimTimeQuery& query, float* time, float* duration) override;
    void Update(const AnimUpdateContext& context) override;
    void Evaluate(const AnimEvalContext& context) override;
    bool HandleMessage(Instance* owner, int32_t message, uint32_t argument, AnimTransitionParams* params) override;
    void Deactivate(Instance* owner) override;
    void Activate(Instance* owner, float startTime, uint32_t outputIndex) override;

    uint32_t HostedId() const;

    IAnimGraphNode* hosted = nullptr;   // supplied by the game, not owned

private:
    IAnimGraphNode* Ask(Instance* owner);
};

class AnimFaceFxNode : public AnimDataNode {
public:
    using AnimDataNode::AnimDataNode;
    void Evaluate(const AnimEvalContext& context) override;
};

// Hands its pose input through unchanged; it only keeps its node data for
// whoever walks the graph.
class AnimPhysicsNode : public AnimDataNode {
public:
    using AnimDataNode::AnimDataNode;
    bool IsFinished() override { return true; }
};

}  // namespace qel
