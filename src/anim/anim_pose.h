// The pose graph evaluation accumulates into: 250 bone transforms (rotation
// vectors, so weighted sums need no normalisation), the root motion since the
// pose was last consumed, and whether anything has been stored yet; the pose
// operations; and the pose node, which captures its input into a pose of its
// own and replays it (the root of every graph, the snapshots of transitions).
#pragma once
#include <cstdint>

#include "anim/anim_component.h"
#include "anim/anim_graph_node.h"
#include "core/math/vector.h"

struct AnimBoneRange;
struct Model;

inline constexpr int32_t kAnimPoseBones = 250;
inline constexpr size_t kAnimPoseBytes = kAnimPoseBones * sizeof(AnimLocalPose);
static_assert(kAnimPoseBytes == 12000);

// Blend modes.
inline constexpr uint32_t kAnimBlendSet = 0;
inline constexpr uint32_t kAnimBlendAddNoScale = 1;
inline constexpr uint32_t kAnimBlendSubtract = 2;
inline constexpr uint32_t kAnimBlendAdd = 3;

struct AnimPose {
    AnimLocalPose* bones = nullptr;     // kAnimPoseBones, or null until its owner gives it a buffer
    qel::Vector3 rootTranslation;       // root displacement since last consumed (w 0)
    qel::Vector3 rootRotation;          // rotation vector
    uint8_t written = 0;

    // Every bone zero with scale (w, w, w); no root motion; unwritten.
    void Reset(float w);
    // Root motion and written flag; the bones when the source has any (a
    // buffer is allocated for this pose when it has none).
    void CopyFrom(const AnimPose& source);
    // Accumulates `source` times `weight` into this pose over the bones of
    // `ranges` (null: every bone) below the model's bone count.
    void Blend(const AnimPose& source, const Model* model, uint32_t mode, const AnimBoneRange* ranges, float weight);
    // Mirrors the pose about the model's X axis and swaps its mirrored bones.
    void Mirror(const Model* model);

    // The pose's own buffer, allocated and freed by whoever owns the pose.
    void AllocateBones();
    void FreeBones();
};

// A model's bones as a pose holds them (at most kAnimPoseBones).
int32_t AnimPose_BoneCount(const Model* model);

namespace qel {

class AnimPoseNode : public AnimPipelineNode {
public:
    AnimPoseNode(AnimGraphPlayer* graphPlayer, bool captureInput) : AnimPipelineNode(graphPlayer), capture(captureInput) {}

    float GetRemainingTime(const AnimTimeQuery& query) override { return GetInputSocket(0)->GetRemainingTime(query); }
    void Update(const AnimUpdateContext& context) override { GetInputSocket(0)->Update(context); }
    // Captures the input at full weight into the node's pose (a disconnected
    // input replays the last capture without root motion), publishes it on
    // output 0 and adds it into the context's pose at the context's weight.
    void Evaluate(const AnimEvalContext& context) override;

    AnimPose pose;
    uint8_t capture = 1;
};

}  // namespace qel

// A pose node with its pose input and output.
qel::AnimPoseNode* CreateAnimPoseNode(AnimGraphPlayer* player, bool capture);
