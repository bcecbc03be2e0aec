// The ragdoll graph nodes and the skeleton helpers on a small world: an instance whose object carries
// one ragdoll description of two capsule bones over a chain of segments 10
// units apart along z, with the data node feeding a ragdoll or driven ragdoll
// node built by the node factory.
#include "instance/model/anim_ragdoll_nodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "anim/anim_graph_data.h"
#include "anim/anim_node_factory.h"
#include "anim/skeleton_helpers.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance_collision_prims.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_physics_hooks.h"
#include "instance/model/ragdoll_create.h"
#include "physics/body.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_proxy.h"
#include "physics/ragdoll_physics.h"
#include "support/bone_fixture.h"

using qel::Quat;
using qel::Vector3;

namespace {

constexpr int32_t kSegments = 6;

std::vector<int32_t> gMessages;

uintptr_t RecordMessage(Instance*, int32_t message, uintptr_t) {
    gMessages.push_back(message);
    return 0;
}

template <class T>
T* ArenaNew() {
    void* p = qel::GetDefaultAllocator()->Alloc(sizeof(T), qel::kMemTagMisc);
    std::memset(p, 0, sizeof(T));
    return static_cast<T*>(p);
}

struct NodeFixture {
    MultibodySystemImpl* saved = gMultibodySystem;
    MultibodySystemImpl* world = nullptr;
    testsupport::BoneFixture bones{kSegments};
    ObjectTrackerEntry entry;
    ObjectDefinition* def = ArenaNew<ObjectDefinition>();
    ObjectDefinitionBlock* block = ArenaNew<ObjectDefinitionBlock>();
    RagdollDescription* description = ArenaNew<RagdollDescription>();
    RagdollBoneData* boneData = static_cast<RagdollBoneData*>(
        qel::GetDefaultAllocator()->Alloc(2 * sizeof(RagdollBoneData), qel::kMemTagMisc));
    uint8_t* nodeData = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(16, qel::kMemTagMisc));
    AnimNodeEntry dataEntry{};
    AnimNodeEntry nodeEntry{};
    qel::IAnimGraphNode* dataNode = nullptr;
    qel::IAnimGraphNode* node = nullptr;
    AnimPose pose;

    NodeFixture() {
        world = MultibodySystem::Create(nullptr);
        gMultibodySystem = world;
        gGT.frameTime = 1.0f;
        gMessages.clear();
        for (int32_t s = 0; s < kSegments; ++s) {
            bones.segments[static_cast<size_t>(s)].localTranslation = Vector3(0.0f, 0.0f, s == 0 ? 0.0f : 10.0f);
            bones.SetBone(s, Vector3(0.0f, 0.0f, 10.0f * static_cast<float>(s)));
            bones.SetOldBone(s, Vector3(0.0f, 0.0f, 10.0f * static_cast<float>(s)));
        }
        qel::Matrix4SetIdentity(bones.current[0]);
        bones.instance.messageHandler = &RecordMessage;
        std::memset(boneData, 0, 2 * sizeof(RagdollBoneData));
        for (int32_t i = 0; i < 2; ++i) {
            RagdollBoneData& b = boneData[i];
            b.segment = static_cast<int16_t>(i + 1);
            b.startSegment = static_cast<int16_t>(i + 1);
            b.endSegment = static_cast<int16_t>(i + 2);
            b.parent = static_cast<int16_t>(i - 1);
            b.massPercent = 50.0f;
            b.radius = 2.0f;
            b.jointKind = kRagdollJointBall;
            b.firstAxis[0] = 1.0f;
            b.secondAxis[1] = 1.0f;
            b.limits[0] = -30.0f;
            b.limits[1] = 40.0f;
            b.limits[2] = -50.0f;
            b.limits[3] = 60.0f;
        }
        description->totalMass = 20.0f;
        description->radiusScale = 1.0f;
        description->jointOption = 7;
        description->inertiaScale = 1.0f;
        description->linearIdle = 0.5f;
        description->angularIdle = 0.01f;
        description->bones = boneData;
        description->boneCount = 2;
        block->ragdollCount = 1;
        block->ragdolls = description;
        def->block = block;
        entry.objectData = def;
        entry.dataSize = sizeof(ObjectDefinition);
        entry.state = kObjectStateLoaded;
        bones.instance.object = &entry;
        std::memset(nodeData, 0, 16);
        pose.AllocateBones();
        pose.Reset(0.0f);
        ANIM_RegisterRagdollNodes();
        PHYSICS_InstallInstanceHooks();
    }
    ~NodeFixture() {
        delete node;
        delete dataNode;
        pose.FreeBones();
        INSTANCE_DestroyRagdoll(&bones.instance, false);
        gMultibodySystem = saved;
        MultibodySystem::Destroy(world);
        for (void* p : {static_cast<void*>(def), static_cast<void*>(block), static_cast<void*>(description),
                        static_cast<void*>(boneData), static_cast<void*>(nodeData)})
            qel::GetDefaultAllocator()->Free(p);
    }

    // The data node (ragdoll index) into a node of `name` whose data is `bytes`.
    void Build(const char* name, uint16_t index, const std::vector<uint8_t>& bytes) {
        std::memcpy(nodeData, &index, 2);
        std::memcpy(nodeData + 4, bytes.data(), bytes.size());
        dataEntry.data = qel::Ref32<void>(nodeData);
        nodeEntry.data = qel::Ref32<void>(nodeData + 4);
        dataNode = AnimNodeFactory::CreateNode(nullptr, kAnimNodeRagdollDataName, &dataEntry);
        node = AnimNodeFactory::CreateNode(nullptr, name, &nodeEntry);
        ASSERT_NE(dataNode, nullptr);
        ASSERT_NE(node, nullptr);
        node->GetInputSocket(0)->Connect(dataNode->GetOutputSocket(0));
        node->Activate(&bones.instance, 0.0f, 0);
    }
    void Update(float graphTime = 100.0f) {
        AnimUpdateContext context;
        context.owner = &bones.instance;
        context.timeStep = graphTime;
        node->Update(context);
    }
    void Evaluate() {
        AnimEvalContext context;
        context.owner = &bones.instance;
        context.model = &bones.model;
        context.pose = &pose;
        node->Evaluate(context);
    }
    RagdollRecord* Record() const { return static_cast<RagdollRecord*>(bones.instance.ragdoll); }
    Joint* JointOf(int32_t bone) const { return Record()->physics->GetBone(bone)->joint; }
};

std::vector<uint8_t> RagdollData(uint8_t destroy, float relax) {
    std::vector<uint8_t> out(8, 0);
    out[0] = destroy;
    std::memcpy(&out[4], &relax, 4);
    return out;
}

std::vector<uint8_t> DrivenData(uint8_t destroy, float rootDrive, float relax) {
    std::vector<uint8_t> out(12, 0);
    out[0] = destroy;
    std::memcpy(&out[4], &rootDrive, 4);
    std::memcpy(&out[8], &relax, 4);
    return out;
}

float Lo(const Joint* j, int32_t axis) {
    float lo, hi;
    j->GetLimits(axis, lo, hi);
    return lo;
}
float Hi(const Joint* j, int32_t axis) {
    float lo, hi;
    j->GetLimits(axis, lo, hi);
    return hi;
}

bool Finite(const qel::Matrix4& m) {
    for (const auto& row : m.m)
        for (float v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

// A pose source writing every bone's translation (1, 2, 3) times the weight.
class FixedPoseNode : public qel::AnimPipelineNode {
public:
    FixedPoseNode() : AnimPipelineNode(nullptr) { AddOutputSocket(new qel::AnimOutputSocket(this, kAnimValuePose)); }
    void Evaluate(const AnimEvalContext& context) override {
        for (int32_t i = 0; i < kSegments; ++i) {
            context.pose->bones[i].translation = Vector3(1.0f, 2.0f, 3.0f) * context.weight;
            context.pose->bones[i].scale = Vector3(1.0f, 1.0f, 1.0f) * context.weight;
        }
        context.pose->written = 1;
    }
};

}  // namespace

TEST(AnimRagdollNodes, FactoryMakesTheFourNodesWithTheirSockets) {
    NodeFixture f;
    struct Case {
        const char* name;
        std::vector<uint32_t> inputs;
        uint32_t output;
        bool finished;
    } cases[] = {
        {kAnimNodeRagdollDataName, {}, kAnimValueRagdollData, false},
        {kAnimNodeRagdollName, {kAnimValueRagdollData}, kAnimValuePose, true},
        {kAnimNodeDrivenRagdollName, {kAnimValueRagdollData, kAnimValuePose, kAnimValueFloat, kAnimValueFloat},
         kAnimValuePose, true},
        {kAnimNodePhysicsName, {kAnimValuePose}, kAnimValuePose, true},
    };
    for (const Case& c : cases) {
        qel::IAnimGraphNode* n = AnimNodeFactory::CreateNode(nullptr, c.name, &f.nodeEntry);
        ASSERT_NE(n, nullptr) << c.name;
        auto* pipeline = dynamic_cast<qel::AnimPipelineNode*>(n);
        ASSERT_NE(pipeline, nullptr) << c.name;
        ASSERT_EQ(pipeline->InputCount(), static_cast<int32_t>(c.inputs.size())) << c.name;
        for (size_t i = 0; i < c.inputs.size(); ++i)
            EXPECT_EQ(pipeline->GetInputSocket(static_cast<uint32_t>(i))->valueType, c.inputs[i]) << c.name << " " << i;
        ASSERT_EQ(pipeline->OutputCount(), 1) << c.name;
        EXPECT_EQ(pipeline->GetOutputSocket(0)->valueType, c.output) << c.name;
        EXPECT_EQ(n->IsFinished(), c.finished) << c.name;
        delete n;
    }
}

// The data node's index picks the description (0xFFFF meaning 0); one past
// the object's table makes no ragdoll, as does an object without a table.
TEST(AnimRagdollNodes, RagdollIsMadeOnceFromTheIndexedDescription) {
    struct Case {
        uint16_t index;
        uint32_t tableCount;
        bool made;
    } cases[] = {{0, 1, true}, {0xFFFF, 1, true}, {1, 1, false}, {0, 0, false}};
    for (const Case& c : cases) {
        NodeFixture f;
        f.block->ragdollCount = c.tableCount;
        f.Build(kAnimNodeRagdollName, c.index, RagdollData(1, 0.0f));
        for (int i = 0; i < 3; ++i) f.Update();
        EXPECT_EQ(f.Record() != nullptr, c.made) << c.index;
        EXPECT_EQ(gMessages, c.made ? std::vector<int32_t>{kMessageRagdollStarted} : std::vector<int32_t>{}) << c.index;
        if (c.made) EXPECT_EQ(f.world->GetBodyCount(), 2);
    }
}

TEST(AnimRagdollNodes, DeactivationDestroysTheRagdollWhenTheDataAsks) {
    for (uint8_t destroy : {uint8_t{1}, uint8_t{0}}) {
        NodeFixture f;
        f.Build(kAnimNodeRagdollName, 0, RagdollData(destroy, 0.0f));
        f.Update();
        ASSERT_NE(f.Record(), nullptr);
        gMessages.clear();
        f.node->Deactivate(&f.bones.instance);
        EXPECT_EQ(f.Record() == nullptr, destroy != 0);
        EXPECT_EQ(gMessages, destroy ? std::vector<int32_t>{kMessageRagdollEnded} : std::vector<int32_t>{});
    }
}

// Relax time 0 leaves the joint limits alone; a relax time starts them 2
// radians tighter, eases them out and gives the saved ones back at the end.
TEST(AnimRagdollNodes, RelaxTimerEasesTheJointLimitsBackIn) {
    const float lo0 = -30.0f * 0.017453292f, hi0 = 40.0f * 0.017453292f;
    const float lo1 = -50.0f * 0.017453292f, hi1 = 60.0f * 0.017453292f;
    {
        NodeFixture f;
        f.boneData[1].jointKind = kRagdollJointUniversal;   // limits on both axes
        f.Build(kAnimNodeRagdollName, 0, RagdollData(1, 0.0f));
        f.Update();
        const Joint* j = f.JointOf(1);
        ASSERT_NE(j, nullptr);
        EXPECT_NEAR(Lo(j, 0), lo0, 1e-5f);
        EXPECT_NEAR(Hi(j, 0), hi0, 1e-5f);
        EXPECT_NEAR(Lo(j, 1), lo1, 1e-5f);
        EXPECT_NEAR(Hi(j, 1), hi1, 1e-5f);
    }
    NodeFixture f;
    f.boneData[1].jointKind = kRagdollJointUniversal;
    f.Build(kAnimNodeRagdollName, 0, RagdollData(1, 4.0f));
    f.Update();   // made, then one frame of the four: t = 0.75
    const Joint* j = f.JointOf(1);
    ASSERT_NE(j, nullptr);
    EXPECT_NEAR(Lo(j, 0), lo0 + 1.5f, 1e-5f);
    EXPECT_NEAR(Hi(j, 0), hi0 - 1.5f, 1e-5f);
    EXPECT_NEAR(Lo(j, 1), lo1 + 1.5f, 1e-5f);
    EXPECT_NEAR(Hi(j, 1), hi1 - 1.5f, 1e-5f);
    f.Update(200.0f);   // t = 0.25
    EXPECT_NEAR(Lo(j, 1), lo1 + 0.5f, 1e-5f);
    f.Update(150.0f);   // past the end: the saved limits
    EXPECT_FLOAT_EQ(static_cast<qel::AnimRagdollNode*>(f.node)->relaxTimer, 0.0f);
    EXPECT_NEAR(Lo(j, 0), lo0, 1e-5f);
    EXPECT_NEAR(Hi(j, 0), hi0, 1e-5f);
    EXPECT_NEAR(Lo(j, 1), lo1, 1e-5f);
    EXPECT_NEAR(Hi(j, 1), hi1, 1e-5f);
}

// Nothing below the root: the instance stands at the root body with the
// heading of its x axis, its root slot there too, and the pose carries the
// rest pose with the root bone placed from its body.
TEST(AnimRagdollNodes, RagdollFallingOntoNothingKeepsTheInstanceAtItsRoot) {
    NodeFixture f;
    f.Build(kAnimNodeRagdollName, 0, RagdollData(1, 0.0f));
    f.Update();
    ASSERT_NE(f.Record(), nullptr);
    Body* root = f.Record()->physics->GetBone(0)->body;
    qel::Quat turn;
    qel::QuatFromAxisAngle(turn, Vector3(0.0f, 0.0f, 1.0f), 0.5f);
    root->SetOrientation(turn);
    root->SetPosition(Vector3(3.0f, 4.0f, 15.0f));
    f.Evaluate();
    EXPECT_NEAR(f.bones.instance.position.x, 3.0f, 1e-4f);
    EXPECT_NEAR(f.bones.instance.position.y, 4.0f, 1e-4f);
    EXPECT_NEAR(f.bones.instance.position.z, 15.0f, 1e-4f);
    EXPECT_NEAR(f.bones.instance.rotation.z, 0.5f, 1e-4f);
    const qel::Matrix4& slot = f.bones.instance.boneMatrices[-1];
    EXPECT_TRUE(Finite(slot));
    EXPECT_NEAR(slot.m[3][0], 3.0f, 1e-4f);
    EXPECT_NEAR(slot.m[3][2], 15.0f, 1e-4f);
    EXPECT_EQ(f.pose.written, 1);
    // Root bone (segment 1): no turn left in the heading's frame, and the
    // body's centre less the half bone (0, 0, 5) over the ground point.
    const AnimLocalPose& b1 = f.pose.bones[1];
    EXPECT_NEAR(qel::Vector3Length(b1.rotation), 0.0f, 1e-4f);
    EXPECT_NEAR(b1.translation.z, -5.0f, 1e-4f);
    EXPECT_NEAR(f.pose.bones[3].translation.z, 10.0f, 1e-5f) << "rest pose under the ragdoll";
    EXPECT_FLOAT_EQ(f.pose.bones[3].scale.x, 1.0f);
}

// A root lying with its x axis straight up still gives a heading: its y axis
// (here turned 0.5 about z) stands in, and nothing turns non-finite.
TEST(AnimRagdollNodes, ARootWithItsXAxisUprightTakesItsHeadingFromItsYAxis) {
    NodeFixture f;
    f.Build(kAnimNodeRagdollName, 0, RagdollData(1, 0.0f));
    f.Update();
    ASSERT_NE(f.Record(), nullptr);
    Quat upright, turn;
    qel::QuatFromAxisAngle(upright, Vector3(0.0f, 1.0f, 0.0f), -1.5707964f);   // x to +z
    qel::QuatFromAxisAngle(turn, Vector3(0.0f, 0.0f, 1.0f), 0.5f);
    f.Record()->physics->GetBone(0)->body->SetOrientation(qel::QuatProduct(turn, upright));
    f.Evaluate();
    EXPECT_TRUE(Finite(f.bones.instance.boneMatrices[-1]));
    EXPECT_NEAR(f.bones.instance.rotation.z, 0.5f, 1e-4f);
    for (int32_t b = 0; b < kSegments; ++b) {
        EXPECT_TRUE(std::isfinite(qel::Vector3Length(f.pose.bones[b].rotation))) << b;
        EXPECT_TRUE(std::isfinite(qel::Vector3Length(f.pose.bones[b].translation))) << b;
    }
}

// A ragdoll bone naming a model bone outside the model is passed over.
TEST(AnimRagdollNodes, RagdollBoneOutsideTheModelIsSkipped) {
    NodeFixture f;
    f.Build(kAnimNodeRagdollName, 0, RagdollData(1, 0.0f));
    f.Update();
    ASSERT_NE(f.Record(), nullptr);
    f.Record()->bones[1].segment = 400;
    f.Record()->physics->GetBone(1)->body->SetOrientation(Quat(0.0f, 0.6f, 0.0f, 0.8f));
    f.Evaluate();
    for (int32_t b = 2; b < kSegments; ++b) EXPECT_NEAR(qel::Vector3Length(f.pose.bones[b].rotation), 0.0f, 1e-6f) << b;
}

// Without a ragdoll the pose goes on untouched.
TEST(AnimRagdollNodes, WithoutARagdollThePoseIsHandedOnUntouched) {
    NodeFixture f;
    f.block->ragdollCount = 0;
    f.Build(kAnimNodeRagdollName, 0, RagdollData(1, 0.0f));
    f.Update();
    f.pose.bones[2].translation = Vector3(7.0f, 0.0f, 0.0f);
    f.Evaluate();
    EXPECT_EQ(f.pose.written, 0);
    EXPECT_FLOAT_EQ(f.pose.bones[2].translation.x, 7.0f);
}

// The driven node: a drive strength of 0 leaves the limbs without motors
// while the root drive holds on its own strength, and the blend toward the
// followed pose ramps over 10 frames after the start.
TEST(AnimRagdollNodes, DrivenRagdollFreesItsLimbsAtStrengthZeroAndKeepsTheRootDrive) {
    NodeFixture f;
    f.Build(kAnimNodeDrivenRagdollName, 0, DrivenData(1, 3.0f, 0.0f));
    auto* driven = static_cast<qel::AnimDrivenRagdollNode*>(f.node);
    f.Update();
    ASSERT_NE(f.Record(), nullptr);
    EXPECT_TRUE(driven->started);
    ASSERT_NE(driven->rootJoint, nullptr);
    EXPECT_EQ(f.world->GetJointCount(), 3) << "the two bones' joints and the root drive";
    // The leaf ragdoll bone drives segment 2: the segments below it follow.
    EXPECT_EQ(std::vector<uint8_t>(driven->followedBones.begin(), driven->followedBones.end()),
              (std::vector<uint8_t>{0, 0, 0, 1, 1, 1}));
    f.Evaluate();
    Joint* limb = f.JointOf(1);
    ASSERT_NE(limb, nullptr);
    for (int32_t m = 0; m < 3; ++m) {
        EXPECT_FALSE(limb->IsMotorEnabled(m)) << m;
        EXPECT_TRUE(driven->rootJoint->IsMotorEnabled(m)) << m;
    }
    driven->GetInputSocket(2)->value.SetFloat(0, 2.0f);   // an unconnected strength input holds its value
    f.Evaluate();
    for (int32_t m = 0; m < 3; ++m) EXPECT_TRUE(limb->IsMotorEnabled(m) == (driven->driveStrength > 0.0f)) << m;

    struct Step {
        float graphTime;
        float factor;
    } steps[] = {{250.0f, 0.25f}, {250.0f, 0.5f}, {500.0f, 1.0f}, {100.0f, 1.0f}};
    EXPECT_FLOAT_EQ(driven->blendFactor, 0.0f);
    for (const Step& s : steps) {
        f.Update(s.graphTime);
        EXPECT_NEAR(driven->blendFactor, s.factor, 1e-5f) << s.graphTime;
    }
    gMessages.clear();
    f.node->Deactivate(&f.bones.instance);
    EXPECT_EQ(driven->rootJoint, nullptr);
    EXPECT_FALSE(driven->started);
    EXPECT_EQ(f.Record(), nullptr);
    EXPECT_EQ(f.world->GetJointCount(), 0);
    EXPECT_EQ(gMessages, std::vector<int32_t>{kMessageRagdollEnded});
}

// The bones below the ragdoll's leaf take the followed pose; the others the
// rest pose.
TEST(AnimRagdollNodes, DrivenRagdollTakesTheFollowedPoseBelowItsLeaves) {
    NodeFixture f;
    f.Build(kAnimNodeDrivenRagdollName, 0, DrivenData(1, 0.0f, 0.0f));
    FixedPoseNode source;
    f.node->GetInputSocket(1)->Connect(source.GetOutputSocket(0));
    f.Update();
    ASSERT_NE(f.Record(), nullptr);
    f.Evaluate();
    for (int32_t b = 3; b < kSegments; ++b) {
        EXPECT_FLOAT_EQ(f.pose.bones[b].translation.x, 1.0f) << b;
        EXPECT_FLOAT_EQ(f.pose.bones[b].translation.z, 3.0f) << b;
    }
    EXPECT_FLOAT_EQ(f.pose.bones[2].translation.x, 0.0f);
    EXPECT_FLOAT_EQ(f.pose.bones[2].translation.z, 10.0f) << "the leaf's own bone keeps its rest translation";
    f.node->GetInputSocket(1)->Disconnect();
}

// ---- Skeleton helpers ----

TEST(SkeletonHelpers, MarkBoneDescendantsMarksTheSubtreeAndEndsOnALoop) {
    // 0 <- 1 <- 2, 0 <- 3; then a table where 4 and 5 are each other's parent.
    struct Case {
        const char* label;
        std::vector<int32_t> parents;
        int32_t bone;
        std::vector<uint8_t> marks;
    } cases[] = {
        {"a leaf", {-1, 0, 1, 0}, 2, {0, 0, 0, 0}},
        {"bone 0", {-1, 0, 1, 0}, 0, {0, 1, 1, 1}},
        {"a middle bone", {-1, 0, 1, 0}, 1, {0, 0, 1, 0}},
        {"a looping table", {-1, 0, 5, 0, 5, 4}, 4, {0, 0, 1, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<ModelSegment> segments(c.parents.size());
        for (size_t i = 0; i < c.parents.size(); ++i) segments[i].parent = c.parents[i];
        std::vector<uint8_t> marks(c.parents.size(), 0);
        MarkBoneDescendants(segments.data(), static_cast<int32_t>(segments.size()), c.bone, marks.data());
        EXPECT_EQ(marks, c.marks) << c.label;
    }
}

// Bone 1 hangs from bone 0: its target is taken as is. Bone 2 hangs from bone
// 1, which is turned a quarter about z and moved: its target comes back into
// bone 1's frame. Each replaces weight w of its bind translation.
TEST(SkeletonHelpers, ComputeBonePositionsPutsTargetsIntoTheParentsFrame) {
    NodeFixture f;
    f.Build(kAnimNodeRagdollName, 0, RagdollData(1, 0.0f));
    auto* node = static_cast<qel::AnimRagdollNode*>(f.node);
    // Entries go in order, each seeing the translations the ones before it
    // wrote: bone 2 first, so it reads bone 1 as posed.
    node->bones.Resize(2);
    node->bones[0].bone = 2;
    node->bones[0].position = Vector3(0.0f, 5.0f, 10.0f);
    node->bones[1].bone = 1;
    node->bones[1].position = Vector3(1.0f, 2.0f, 3.0f);
    f.pose.bones[1].rotation = Vector3(0.0f, 0.0f, 1.5707964f);
    f.pose.bones[1].translation = Vector3(0.0f, 0.0f, 10.0f);
    f.pose.bones[2].translation = Vector3(0.0f, 0.0f, 5.0f);   // half the bind translation 10
    AnimEvalContext context;
    context.owner = &f.bones.instance;
    context.model = &f.bones.model;
    context.pose = &f.pose;
    context.weight = 0.5f;
    node->ComputeBonePositions(nullptr, context);
    EXPECT_NEAR(f.pose.bones[1].translation.x, 0.5f, 1e-5f);
    EXPECT_NEAR(f.pose.bones[1].translation.y, 1.0f, 1e-5f);
    EXPECT_NEAR(f.pose.bones[1].translation.z, 10.0f - 5.0f + 1.5f, 1e-5f);
    // (0, 5, 10) less bone 1's (0, 0, 10), turned back a quarter: (5, 0, 0).
    EXPECT_NEAR(f.pose.bones[2].translation.x, 2.5f, 1e-5f);
    EXPECT_NEAR(f.pose.bones[2].translation.y, 0.0f, 1e-5f);
    EXPECT_NEAR(f.pose.bones[2].translation.z, 0.0f, 1e-5f);
}

// A primitive follows its bone only for what its flags ask; otherwise the
// instance's rotation and its position (first-word bit 0x4) or bone 1's.
TEST(SkeletonHelpers, CollisionPrimsFollowTheirBonesOrTheInstance) {
    struct Case {
        const char* label;
        int32_t segment;
        uint8_t byBone;   // both the position and the orientation flag
        uint32_t firstWord;
        bool boneOrientation;
        Vector3 position;
    } cases[] = {
        {"bone -1", -1, 1, 0, false, Vector3(0.0f, 0.0f, 10.0f)},
        {"bone -1, placed at the instance", -1, 1, kObjectFlagStorePlacement, false, Vector3(7.0f, 8.0f, 9.0f)},
        {"bone 2", 2, 1, 0, true, Vector3(0.0f, 0.0f, 20.0f)},
        {"bone 2 without its flags", 2, 0, 0, false, Vector3(0.0f, 0.0f, 10.0f)},
        {"a bone outside the model", 99, 1, 0, false, Vector3(0.0f, 0.0f, 10.0f)},
    };
    for (const Case& c : cases) {
        NodeFixture f;
        f.block->flags = c.firstWord;
        f.bones.instance.position = Vector3(7.0f, 8.0f, 9.0f);
        f.bones.instance.rotation = Vector3(0.0f, 0.0f, 0.5f);
        qel::Matrix4FromAxisAngle(f.bones.current[3], Vector3(1.0f, 0.0f, 0.0f), 1.0f);
        qel::Matrix4SetTranslation(f.bones.current[3], Vector3(0.0f, 0.0f, 20.0f));
        PhysicsProxy proxy;
        auto* prim = new CollisionPrim;
        prim->segment = c.segment;
        prim->positionFromSegment = c.byBone;
        prim->orientationFromSegment = c.byBone;
        prim->baseIsQuaternion = 1;
        proxy.prims = prim;
        INSTANCE_SyncCollisionPrims(&f.bones.instance, &proxy);
        EXPECT_NEAR(prim->position.x, c.position.x, 1e-5f) << c.label;
        EXPECT_NEAR(prim->position.y, c.position.y, 1e-5f) << c.label;
        EXPECT_NEAR(prim->position.z, c.position.z, 1e-5f) << c.label;
        Quat expected;
        if (c.boneOrientation)
            qel::QuatFromAxisAngle(expected, Vector3(1.0f, 0.0f, 0.0f), 1.0f);
        else
            qel::QuatFromAxisAngle(expected, Vector3(0.0f, 0.0f, 1.0f), 0.5f);
        const Quat& q = prim->baseOrientation;
        EXPECT_NEAR(std::fabs(q.x * expected.x + q.y * expected.y + q.z * expected.z + q.w * expected.w), 1.0f, 1e-5f)
            << c.label;
        proxy.prims = nullptr;
        delete prim;
    }
}
