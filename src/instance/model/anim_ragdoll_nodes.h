// The animation-graph nodes that hand an instance over to its ragdoll: a data
// node naming which ragdoll description of the object to use, a ragdoll node
// that creates the ragdoll, eases its joint limits in and turns the simulated
// bodies back into the pose (moving the instance with them), and a driven
// ragdoll node that also drives the joints with motors toward a followed pose.
// They live here, above the graph code, because they make and move instances;
// the instance code registers them with the node factory. Game thread only.
#pragma once
#include <cstdint>

#include "anim/anim_graph_nodes.h"
#include "anim/anim_pose.h"
#include "core/containers/dyn_array.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

class Joint;
struct Instance;
struct RagdollDescription;

// Messages the nodes post to their instance.
inline constexpr int32_t kMessageRagdollStarted = 1;
inline constexpr int32_t kMessageRagdollEnded = 10;
// What the ground probe below a ragdoll's root hits.
inline constexpr uint32_t kRagdollGroundRayFlags = 0x842C9B87u;
// Probe length when the root body has no geometry.
inline constexpr float kRagdollGroundProbeDefault = 100.0f;
// Frame units the driven node blends from the starting pose to the followed one.
inline constexpr float kRagdollBlendTime = 10.0f;

// Node data (read-only, little-endian).
struct AnimRagdollDataNodeData {
    uint16_t ragdollIndex;       // into the object's ragdoll descriptions; 0xFFFF means 0
};
struct AnimRagdollNodeData {
    uint8_t destroyOnDeactivate;
    uint8_t pad[3];
    float relaxTime;             // frame units
};
struct AnimDrivenRagdollNodeData {
    uint8_t destroyOnDeactivate;
    uint8_t pad[3];
    float rootDriveStrength;
    float relaxTime;
};
static_assert(sizeof(AnimRagdollNodeData) == 8 && sizeof(AnimDrivenRagdollNodeData) == 12);

// A ragdoll bone as the node read it back: the body's world pose, the parent
// ragdoll bone (-1 for the root) and the model bone it drives. The target
// position the bone-position transfer reads is the first field.
struct AnimRagdollBoneEntry {
    qel::Vector3 position;
    qel::Quat orientation;
    int32_t parent = -1;
    int32_t bone = -1;
    int32_t pad[2] = {0, 0};
};
static_assert(sizeof(AnimRagdollBoneEntry) == 48);

// The limit pairs of joint axes 0 and 1 a ragdoll bone started with.
struct AnimRagdollSavedLimits {
    float low0 = 0.0f, high0 = 0.0f, low1 = 0.0f, high1 = 0.0f;
};

namespace qel {

class AnimRagdollDataNode : public AnimDataNode {
public:
    using AnimDataNode::AnimDataNode;
    // Resolves the description from the owner's object: null when the index
    // is past its table.
    void Activate(Instance* owner, float startTime, uint32_t outputIndex) override;
    // Sends {ragdoll data, the description} to output 0.
    void Update(const AnimUpdateContext& context) override;

    const RagdollDescription* description = nullptr;
};

class AnimRagdollNode : public AnimDataNode {
public:
    using AnimDataNode::AnimDataNode;

    void Update(const AnimUpdateContext& context) override;
    void Evaluate(const AnimEvalContext& context) override;
    bool IsFinished() override { return true; }
    void Deactivate(Instance* owner) override;

    // The data's byte (true without data) and relax time (0 without data).
    virtual bool DestroysRagdollOnDeactivate() const;
    virtual float GetRelaxTime() const;
    // Every model bone's rest pose at weight w into the context's pose.
    virtual void AddBasePose(const AnimEvalContext& context);

    void ReadRagdollBodies(Instance* owner);
    void AddRagdollRotations(const AnimEvalContext& context);
    // Each bone entry's target (in bone 0's frame) into its bone's translation
    // in its parent's frame, in place of weight w of its bind translation.
    void ComputeBonePositions(const qel::Vector3* unused, const AnimEvalContext& context);

    DynArray<AnimRagdollBoneEntry> bones;
    float relaxTimer = 0.0f;
    DynArray<AnimRagdollSavedLimits> savedLimits;

protected:
    // Ragdoll creation and the joint-limit relax; shared with the driven node.
    void UpdateRagdoll(const AnimUpdateContext& context);
    void EvaluateRagdoll(const AnimEvalContext& context);
    void PlaceInstance(const AnimEvalContext& context);
    void DestroyRagdoll(Instance* owner);
};

class AnimDrivenRagdollNode : public AnimRagdollNode {
public:
    AnimDrivenRagdollNode(AnimGraphPlayer* graphPlayer, const void* nodeData);
    ~AnimDrivenRagdollNode() override;

    void Update(const AnimUpdateContext& context) override;
    void Evaluate(const AnimEvalContext& context) override;
    void Deactivate(Instance* owner) override;
    bool DestroysRagdollOnDeactivate() const override;
    float GetRelaxTime() const override;
    // Marked bones take the followed pose instead of the rest pose.
    void AddBasePose(const AnimEvalContext& context) override;

    // The motors of a ball joint toward turning `angle` about the world axis;
    // a joint of another type, or strength not above 0, loses its motors.
    void DriveJoint(Joint* joint, const qel::Vector3& axis, float angle, float strength);

    const AnimDrivenRagdollNodeData* Data() const { return static_cast<const AnimDrivenRagdollNodeData*>(data); }

    DynArray<uint8_t> followedBones;   // per model bone: taken from the followed pose
    AnimPose followed;
    float driveStrength = 0.0f;
    float speedGain = 0.0f;
    float blendTimer = kRagdollBlendTime;
    float blendFactor = 0.0f;
    DynArray<qel::Quat> startOrientations;
    Joint* rootJoint = nullptr;
    float rootYaw = 0.0f;
    bool started = false;

private:
    void Start(Instance* owner, const RagdollDescription* description);
    void DriveBones(const AnimEvalContext& context);
    // The followed pose's rotations from `bone` up the model until `stop`
    // (exclusive; -1 the top).
    qel::Quat FollowedRotation(const Model* model, int32_t bone, int32_t stop) const;
};

}  // namespace qel

// Registers the three nodes with the node factory (the instance code does so
// at start-up).
void ANIM_RegisterRagdollNodes();
