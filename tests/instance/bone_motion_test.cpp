// Secondary bone motion and the animation graph at birth: the chain record and
// spring set from the rest pose, the graph holder's nodes, their lifetime on
// the instance, and the definition check of their data.
#include "instance/model/bone_motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <string>

#include "anim/anim_component.h"
#include "anim/anim_pose.h"
#include "instance/messages/instance_attach.h"
#include "anim/limb_ik.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "data/objects/loaded_section.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "instance/model/anim_graph_holder.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/record/instance_matrices.h"
#include "instance/record/instance_pool.h"
#include "instance_test_support.h"
#include "render/backend/model.h"

using qel::Vector3;

namespace {

// One definition with chain, spring and graph data, laid out in one arena
// block so that every reference is a Ref32 inside it (the definition check
// below measures the whole object as one span, which the shared test object's
// separate blocks would not be).
struct Layout {
    ObjectDefinition def;
    ObjectDefinitionBlock block;
    BoneChainData chains;
    BoneChainDescriptor chainList[4];
    int16_t links[2];
    BoneChainRow rows[2];
    BoneSpringData springs;
    BoneSpringGroup groups[2];
    int32_t groupChains[3];
    BoneSpringChain springChains[2];
    BoneSpringLink linkDefs[4];
    AnimStateData graph;
    AnimStateEntry states[1];
    AnimPipelineData pipeline;
    qel::Ref32<AnimStateData> extraGraphs[2];
};

struct BoneMotionObject {
    Layout* l = nullptr;
    ObjectTrackerEntry entry;

    BoneMotionObject() {
        l = static_cast<Layout*>(instance_test::ArenaZeroed(sizeof(Layout)));
        l->def.block = qel::Ref32<ObjectDefinitionBlock>(&l->block);
        l->block.scale[0] = l->block.scale[1] = l->block.scale[2] = 1.0f;
        l->block.animFlags = 1;

        // Chains over the skeleton below: 0 -> 2 and 1 -> 2 are runs; 2 -> 0
        // climbs and bone 9 is not there.
        l->chainList[0] = {0, 2, 0x51};
        l->chainList[1] = {2, 0, 0x52};
        l->chainList[2] = {0, 9, 0x53};
        l->chainList[3] = {1, 2, 0x54};
        l->chains.chainCount = 4;
        l->chains.chains = qel::Ref32<BoneChainDescriptor>(l->chainList);
        l->links[0] = 3;
        l->links[1] = 0;
        l->chains.linkCount = 2;
        l->chains.links = qel::Ref32<int16_t>(l->links);
        l->chains.defaults[0] = 0.25f;
        l->chains.defaults[1] = 4.0f;
        for (int r = 0; r < 2; ++r)
            for (int v = 0; v < kBoneChainRowValues; ++v) l->rows[r].values[v] = 100.0f * r + v;
        l->chains.rowCount = 2;
        l->chains.rows = qel::Ref32<BoneChainRow>(l->rows);
        l->chains.defaultRow = 1;

        // Chain 0: a real link and coincident bones; chain 1: a bone that is
        // not there and a link without frequency. Group 0 runs chain 0,
        // group 1 chain 1 and a chain the data does not have.
        l->linkDefs[0] = {0, 2, 0, 2.0f, 0.5f, 0.0f, 0.0f, 10.0f, 1.0f};
        l->linkDefs[1] = {1, 1, 0, 1.0f, 0.5f, 0.0f, 0.0f, 10.0f, 1.0f};
        l->linkDefs[2] = {0, 7, 0, 1.0f, 0.5f, 0.0f, 0.0f, 10.0f, 1.0f};
        l->linkDefs[3] = {0, 1, 0, 0.0f, 0.5f, 0.0f, 0.0f, 10.0f, 1.0f};
        l->springChains[0] = {2, qel::Ref32<BoneSpringLink>(&l->linkDefs[0])};
        l->springChains[1] = {2, qel::Ref32<BoneSpringLink>(&l->linkDefs[2])};
        l->springs.chainCount = 2;
        l->springs.chains = qel::Ref32<BoneSpringChain>(l->springChains);
        l->groupChains[0] = 0;
        l->groupChains[1] = 1;
        l->groupChains[2] = 5;
        l->groups[0] = {1, qel::Ref32<int32_t>(&l->groupChains[0]), {}};
        l->groups[1] = {2, qel::Ref32<int32_t>(&l->groupChains[1]), {}};
        l->springs.groupCount = 2;
        l->springs.groups = qel::Ref32<BoneSpringGroup>(l->groups);
        l->springs.scratchSize = 24;

        // One state, an empty pipeline graph.
        l->states[0].kind = kAnimStatePipeline;
        l->states[0].data = qel::Ref32<void>(&l->pipeline);
        l->graph.stateCount = 1;
        l->graph.states = qel::Ref32<AnimStateEntry>(l->states);

        entry.objectData = &l->def;
        entry.state = kObjectStateLoaded;
    }
    ~BoneMotionObject() { qel::GetDefaultAllocator()->Free(l); }
    void NameChainsAndSprings() {
        l->block.boneChains = qel::Ref32<BoneChainData>(&l->chains);
        l->block.boneSprings = qel::Ref32<BoneSpringData>(&l->springs);
    }
};

// Bone 1 hangs 10 above bone 0, bone 2 5 above bone 1.
struct Skeleton {
    ModelSegment segments[3];
    Model model;
    Skeleton() {
        segments[0].localTranslation = Vector3(1.0f, 0.0f, 0.0f);
        segments[1].parent = 0;
        segments[1].localTranslation = Vector3(0.0f, 10.0f, 0.0f);
        segments[2].parent = 1;
        segments[2].localTranslation = Vector3(0.0f, 5.0f, 0.0f);
        model.segmentCount = 3;
        model.segments = segments;
    }
};

class BoneMotion : public ::testing::Test {
protected:
    void SetUp() override { INSTANCE_InitPool(); }
    void TearDown() override { INSTANCE_InitPool(); }
    // Live records keep their components until they are destroyed (while
    // their objects are still there).
    static void DestroyAll() {
        for (int32_t slot = 0; slot < kInstancePoolSize; ++slot) INSTANCE_Destroy(INSTANCE_GetPoolRecord(slot), false);
    }
};

}  // namespace

TEST_F(BoneMotion, ChainsTakeTheRestStateAndLengthsAndSkipChainsThatAreNoRun) {
    BoneMotionObject object;
    object.NameChainsAndSprings();
    Skeleton skeleton;
    Instance instance;
    instance.object = &object.entry;
    instance.model = &skeleton.model;

    BoneChains chains(&instance);
    for (int s = 0; s < kBoneChainParamSets; ++s) {
        EXPECT_EQ(chains.params[s].count, kBoneChainParamCounts[s]);
        EXPECT_EQ(chains.params[s].weight, 1.0f);
        EXPECT_EQ(chains.params[s].values[0], 0.0f);
    }
    chains.Setup();
    ASSERT_EQ(chains.current.size(), 3u);
    EXPECT_EQ(chains.previous.size(), 3u);
    EXPECT_EQ(chains.current[2].parent, 1);
    EXPECT_EQ(chains.current[0].parent, -1);
    EXPECT_FLOAT_EQ(chains.current[2].offset.y, 5.0f);
    EXPECT_FLOAT_EQ(chains.current[0].offset.x, 1.0f) << "the root's offset is from the instance";
    EXPECT_FLOAT_EQ(chains.current[1].orientation.w, 1.0f) << "the model's rest pose is unrotated";

    ASSERT_EQ(chains.chains.size(), 2u) << "a climbing chain and a missing bone are skipped";
    EXPECT_EQ(chains.chains[0].reference, 0x51u);
    EXPECT_FLOAT_EQ(chains.chains[0].length, 15.0f);
    EXPECT_EQ(chains.chains[1].startBone, 1);
    EXPECT_FLOAT_EQ(chains.chains[1].length, 5.0f);

    EXPECT_EQ(chains.links, (std::vector<int16_t>{3, 0, -1})) << "bones past the link table have none";
    EXPECT_EQ(chains.defaults[1], 4.0f);
    EXPECT_EQ(chains.row, 1);
    EXPECT_EQ(chains.params[0].values[0], 100.0f);
    EXPECT_EQ(chains.params[1].values[0], 106.0f) << "the second set follows the first six values";
    EXPECT_EQ(chains.params[3].values[3], 119.0f);

    chains.SelectRow(5);
    EXPECT_EQ(chains.row, -1) << "a row the data does not have selects none";
    EXPECT_EQ(chains.params[3].values[3], 119.0f) << "and keeps the values";
}

TEST_F(BoneMotion, SpringLinksTakeTheRestPlacementWithInertiaOneOverLWL) {
    BoneMotionObject object;
    object.NameChainsAndSprings();
    Skeleton skeleton;
    Instance instance;
    instance.object = &object.entry;
    instance.model = &skeleton.model;

    BoneSpringSet springs(&instance);
    EXPECT_EQ(springs.enabled, 0);
    springs.Setup();
    ASSERT_EQ(springs.LinkCount(), 1) << "coincident bones, a missing bone and no frequency are skipped";
    ASSERT_EQ(springs.chains.size(), 2u);
    const BoneSpringLinkState& s = springs.chains[0].links[0];
    EXPECT_EQ(s.boneA, 0);
    EXPECT_EQ(s.boneB, 2);
    EXPECT_EQ(s.parent, -1);
    EXPECT_FLOAT_EQ(s.inertia, 1.0f / (15.0f * 2.0f * 15.0f));
    EXPECT_FLOAT_EQ(s.restOffset.m[3][1], 15.0f) << "b's rest transform in a's frame";
    EXPECT_FLOAT_EQ(s.rest.w, 1.0f);
    EXPECT_EQ(s.velocity.y, 0.0f);
    ASSERT_EQ(springs.groups.size(), 2u);
    EXPECT_EQ(springs.groups[1], std::vector<int32_t>{1}) << "a chain the data does not have is skipped";
    EXPECT_EQ(springs.activeGroup, 0);
    EXPECT_EQ(springs.enabled, 1);
    EXPECT_EQ(springs.scratch.size(), 24u);
}

TEST_F(BoneMotion, MadeAtBirthSetUpByTheClassSetUpAndFreedWithTheRecord) {
    BoneMotionObject object;
    object.NameChainsAndSprings();
    Instance* i = INSTANCE_BirthObject(0, Vector3(3, 0, 0), Vector3(), nullptr, &object.entry, 0, true, 0, 0);
    ASSERT_NE(i, nullptr);
    auto* chains = static_cast<BoneChains*>(i->boneChains);
    ASSERT_NE(chains, nullptr);
    ASSERT_NE(i->boneSprings, nullptr);
    EXPECT_EQ(chains->owner, i);
    // Without a model the rest pose is the bone buffer at birth: one bone.
    EXPECT_EQ(chains->current.size(), static_cast<size_t>(INSTANCE_GetBoneCount(i)));
    EXPECT_EQ(chains->row, 1) << "the class set-up selected the default row";
    const auto* six = static_cast<const uint8_t*>(INSTANCE_GetComponentFromMap(i, kComponentSixWords));
    ASSERT_NE(six, nullptr);
    Instance* owner;
    std::memcpy(&owner, six, sizeof(owner));
    EXPECT_EQ(owner, i);
    uint32_t words[5];
    std::memcpy(words, six + sizeof(Instance*), sizeof(words));
    EXPECT_EQ(words[2], 2u);
    EXPECT_EQ(words[0] | words[1] | words[3] | words[4], 0u);

    INSTANCE_Destroy(i, false);
    EXPECT_EQ(i->boneChains, nullptr);
    EXPECT_EQ(i->boneSprings, nullptr);
    EXPECT_EQ(INSTANCE_GetComponentFromMap(i, kComponentSixWords), nullptr);

    BoneMotionObject plain;
    Instance* bare = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &plain.entry, 0, true, 0, 0);
    EXPECT_EQ(bare->boneChains, nullptr);
    EXPECT_EQ(bare->boneSprings, nullptr);
    EXPECT_EQ(INSTANCE_GetComponentFromMap(bare, kComponentSixWords), nullptr);
    DestroyAll();
}

TEST_F(BoneMotion, AGraphWithoutProcessorFlagsGetsAHolderInsteadOfProcessors) {
    BoneMotionObject graphed;
    graphed.l->block.animFlags = 0;
    graphed.l->block.hasGraph = 1;
    graphed.l->block.animGraph = qel::Ref32<AnimStateData>(&graphed.l->graph);
    Instance* i = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &graphed.entry, 0, true, 0, 0);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->anim, nullptr);
    auto* holder = static_cast<AnimGraphHolder*>(i->animGraph);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->owner, i);
    EXPECT_EQ(holder->weights[0], 1.0f);
    ASSERT_NE(holder->player.rootPose, nullptr) << "the root pose node captures the graph's pose";
    ASSERT_NE(holder->player.root, nullptr);
    EXPECT_EQ(holder->player.rootPose->GetInputSocket(0)->connection, holder->player.root->GetOutput());
    EXPECT_EQ(holder->player.owner, i);
    EXPECT_EQ(holder->player.rootPose->player, &holder->player);
    gGT.frameTime = 1.5f;
    INSTANCE_DefaultProcess(i);
    // The rebuild takes its pose from the player, which then reports event 7.
    static int s_evaluated = 0;
    s_evaluated = 0;
    holder->player.eventCallback = [](AnimGraphPlayer*, Instance*, uint32_t kind, uintptr_t, uintptr_t) -> uintptr_t {
        if (kind == kAnimEventPoseEvaluated) ++s_evaluated;
        return 0;
    };
    ASSERT_NE(i->boneMatrices, nullptr);
    INSTANCE_BuildBoneMatrices(i);
    EXPECT_EQ(s_evaluated, 1);
    holder->player.eventCallback = nullptr;
    INSTANCE_Destroy(i, false);
    EXPECT_EQ(i->animGraph, nullptr);

    // Processor flags win over a named graph.
    BoneMotionObject flagged;
    flagged.l->block.hasGraph = 1;
    flagged.l->block.animGraph = qel::Ref32<AnimStateData>(&flagged.l->graph);
    Instance* p = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &flagged.entry, 0, true, 0, 0);
    EXPECT_NE(p->anim, nullptr);
    EXPECT_EQ(p->animGraph, nullptr);

    // Without the has-graph word the root graph is not built; the extra graphs
    // are, as sub-graphs nothing connects.
    BoneMotionObject extras;
    extras.l->block.animFlags = 0;
    extras.l->block.animGraph = qel::Ref32<AnimStateData>(&extras.l->graph);
    extras.l->extraGraphs[0] = qel::Ref32<AnimStateData>(&extras.l->graph);
    extras.l->extraGraphs[1] = qel::Ref32<AnimStateData>(&extras.l->graph);
    extras.l->block.extraGraphCount = 2;
    extras.l->block.extraGraphs = qel::Ref32<qel::Ref32<AnimStateData>>(extras.l->extraGraphs);
    Instance* e = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &extras.entry, 0, true, 0, 0);
    auto* subs = static_cast<AnimGraphHolder*>(e->animGraph);
    ASSERT_NE(subs, nullptr);
    EXPECT_EQ(subs->player.root, nullptr);
    ASSERT_NE(subs->player.rootPose, nullptr);
    EXPECT_EQ(subs->player.rootPose->GetInputSocket(0)->connection, nullptr);
    ASSERT_EQ(subs->player.subGraphs.Count(), 2);
    EXPECT_NE(subs->player.subGraphs[0], subs->player.subGraphs[1]) << "each entry builds its own graph";

    // Neither word nor list: no graph data, the processors animate it.
    BoneMotionObject none;
    none.l->block.animFlags = 0;
    none.l->block.animGraph = qel::Ref32<AnimStateData>(&none.l->graph);
    Instance* n = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &none.entry, 0, true, 0, 0);
    EXPECT_EQ(n->animGraph, nullptr);
    DestroyAll();
}

TEST(BoneMotionData, TheirTablesMustLieInTheObjectAndTheScratchStaySmall) {
    struct Case {
        const char* label;
        void (*damage)(Layout&);
        const char* reason;
    } cases[] = {
        {"intact", [](Layout&) {}, ""},
        {"chain count past the object", [](Layout& l) { l.chains.chainCount = 100000; },
         "bone chain tables outside the object"},
        {"a link count without a table", [](Layout& l) { l.chains.links = nullptr; },
         "bone chain tables outside the object"},
        {"rows past the object", [](Layout& l) { l.chains.rowCount = 3000; }, "bone chain tables outside the object"},
        {"group chains past the object", [](Layout& l) { l.groups[1].chainCount = 100000; },
         "bone spring group chains outside the object"},
        {"spring chains past the object", [](Layout& l) { l.springs.chainCount = 100000; },
         "bone spring chains outside the object"},
        {"links past the object", [](Layout& l) { l.springChains[1].linkCount = 100000; },
         "bone spring links outside the object"},
        {"a huge scratch buffer", [](Layout& l) { l.springs.scratchSize = kBoneSpringMaxScratch + 1; },
         "bone spring scratch size too large"},
        {"graph states past the object", [](Layout& l) { l.graph.stateCount = 100000; },
         "animation graph outside the object"},
        {"a has-graph word without a root", [](Layout& l) {
             l.block.hasGraph = 1;
             l.block.animGraph = nullptr;
         },
         "has-graph word without a root animation graph"},
        {"extra graphs past the object", [](Layout& l) {
             l.block.extraGraphCount = 100000;
             l.block.extraGraphs = qel::Ref32<qel::Ref32<AnimStateData>>(l.extraGraphs);
         },
         "extra animation graphs outside the object"},
        {"an extra graph missing", [](Layout& l) {
             l.block.extraGraphCount = 2;
             l.extraGraphs[0] = qel::Ref32<AnimStateData>(&l.graph);
             l.block.extraGraphs = qel::Ref32<qel::Ref32<AnimStateData>>(l.extraGraphs);
         },
         "extra animation graph missing"},
        {"an extra graph's states past the object", [](Layout& l) {
             l.block.extraGraphCount = 1;
             l.extraGraphs[0] = qel::Ref32<AnimStateData>(&l.graph);
             l.block.extraGraphs = qel::Ref32<qel::Ref32<AnimStateData>>(l.extraGraphs);
             l.block.animGraph = nullptr;
             l.graph.stateCount = 100000;
         },
         "animation graph outside the object"},
    };
    for (const Case& c : cases) {
        BoneMotionObject object;
        object.NameChainsAndSprings();
        object.l->block.animGraph = qel::Ref32<AnimStateData>(&object.l->graph);
        c.damage(*object.l);
        std::string why;
        EXPECT_EQ(ObjectDefinition_Check(&object.l->def, sizeof(Layout), &why), *c.reason == 0) << c.label;
        EXPECT_EQ(why, c.reason) << c.label;
    }
}

namespace {

// A four-bone arm laid out along x from the origin, ten units a bone, with one
// chain from its root to its tip and the instance's bone matrices at that rest
// pose.
struct Arm {
    BoneMotionObject object;
    ModelSegment segments[4];
    Model model;
    qel::Matrix4 current[5];
    qel::Matrix4 old[5];
    Instance instance;

    explicit Arm(float damping, float gravity, float stiffness) {
        for (int32_t b = 0; b < 4; ++b) {
            segments[b].parent = b - 1;
            segments[b].localTranslation = b == 0 ? Vector3() : Vector3(10.0f, 0.0f, 0.0f);
        }
        model.segmentCount = 4;
        model.segments = segments;
        for (int32_t b = -1; b < 4; ++b) {
            qel::Matrix4BuildTranslation(current[b + 1], Vector3(10.0f * std::max(b, 0), 0.0f, 0.0f));
            old[b + 1] = current[b + 1];
        }
        object.l->chainList[0] = {0, 3, 0};
        object.l->chains.chainCount = 1;
        object.l->chains.defaultRow = 0;
        BoneChainRow& row = object.l->rows[0];
        std::memset(&row, 0, sizeof row);
        row.values[kBoneChainDamping] = damping;
        row.values[kBoneChainGravity] = gravity;
        row.values[kBoneChainStiffness] = stiffness;
        object.NameChainsAndSprings();
        instance.object = &object.entry;
        instance.model = &model;
        instance.boneMatrices = current + 1;
        instance.prevBoneMatrices = old + 1;
    }
    Vector3 At(int32_t bone) const {
        const qel::Matrix4& m = current[bone + 1];
        return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
};

float Gap(const Vector3& a, const Vector3& b) { return qel::Vector3Length(b - a); }

}  // namespace

// Laid out sideways, the chain falls under its row's gravity and comes to
// rest hanging straight below its start bone, every link at its rest length.
TEST_F(BoneMotion, ChainUnderGravitySettlesHangingBelowItsStartBone) {
    Arm arm(0.1f, 0.35f, 0.0f);
    BoneChains chains(&arm.instance);
    chains.Setup();
    ASSERT_EQ(chains.chains.size(), 1u);
    for (int32_t frame = 0; frame < 400; ++frame) chains.Update(1.0f);
    EXPECT_FLOAT_EQ(arm.At(0).x, 0.0f) << "the start bone stays where the animation put it";
    for (int32_t b = 1; b < 4; ++b) {
        EXPECT_NEAR(arm.At(b).x, 0.0f, 0.05f) << b;
        EXPECT_NEAR(arm.At(b).z, -10.0f * b, 0.05f) << b;
        EXPECT_NEAR(Gap(arm.At(b - 1), arm.At(b)), 10.0f, 1e-3f) << "link " << b;
    }
    // Each bone points down its link: its x axis (the rest direction) now
    // looks down.
    EXPECT_NEAR(arm.current[2].m[0][2], -1.0f, 1e-3f);
}

TEST_F(BoneMotion, ChainsWithoutARowOrForcesLeaveTheRestPose) {
    struct Case {
        const char* label;
        int32_t row;
        float gravity;
    } cases[] = {{"no row selected", -1, 0.35f}, {"no gravity, at rest", 0, 0.0f}};
    for (const Case& c : cases) {
        Arm arm(0.1f, c.gravity, 0.5f);
        BoneChains chains(&arm.instance);
        chains.Setup();
        chains.SelectRow(c.row);
        for (int32_t frame = 0; frame < 30; ++frame) chains.Update(1.0f);
        for (int32_t b = 0; b < 4; ++b) {
            EXPECT_NEAR(arm.At(b).x, 10.0f * b, 1e-4f) << c.label << " bone " << b;
            EXPECT_NEAR(arm.At(b).z, 0.0f, 1e-4f) << c.label << " bone " << b;
        }
    }
}

// When the start bone jumps, the rest of the chain lags behind it, then its
// stiffness brings it back to the rest shape.
TEST_F(BoneMotion, ChainLagsAMoveOfItsStartBoneAndStiffnessRestoresItsShape) {
    Arm arm(0.2f, 0.0f, 0.2f);
    BoneChains chains(&arm.instance);
    chains.Setup();
    chains.Update(1.0f);
    qel::Matrix4BuildTranslation(arm.current[1], Vector3(0.0f, 0.0f, 10.0f));
    chains.Update(1.0f);
    EXPECT_LT(arm.At(3).z, 9.0f) << "the tip lags";
    for (int32_t frame = 0; frame < 300; ++frame) chains.Update(1.0f);
    EXPECT_NEAR(arm.At(3).x, 30.0f, 0.05f);
    EXPECT_NEAR(arm.At(3).z, 10.0f, 0.05f);
    EXPECT_NEAR(arm.At(0).z, 10.0f, 1e-4f) << "the start bone keeps its new place";
}

// Link 0 -> 2 of the test data (L = 15, w = 2, damping ratio 0.5).
TEST_F(BoneMotion, DisplacedSpringLinkReturnsToItsRestPlacement) {
    BoneMotionObject object;
    object.NameChainsAndSprings();
    Skeleton skeleton;
    qel::Matrix4 current[4];
    for (int32_t b = 0; b < 4; ++b) qel::Matrix4BuildTranslation(current[b], Vector3(1.0f, 0.0f, 0.0f));
    Instance instance;
    instance.object = &object.entry;
    instance.model = &skeleton.model;
    instance.boneMatrices = current + 1;
    BoneSpringSet springs(&instance);
    springs.Setup();
    ASSERT_EQ(springs.LinkCount(), 1);
    BoneSpringLinkState& s = springs.chains[0].links[0];
    qel::QuatFromAxisAngle(s.previous, Vector3(1.0f, 0.0f, 0.0f), 0.4f);
    springs.Update(1.0f);
    EXPECT_GT(current[3].m[3][2], 1.0f) << "bone b is carried by the turned link";
    EXPECT_NEAR(qel::Vector3Length(Vector3(current[3].m[3][0] - 1.0f, current[3].m[3][1], current[3].m[3][2])), 15.0f,
                1e-3f)
        << "at its rest distance";
    for (int32_t frame = 0; frame < 900; ++frame) springs.Update(1.0f);
    EXPECT_NEAR(current[3].m[3][0], 1.0f, 1e-3f);
    EXPECT_NEAR(current[3].m[3][1], 15.0f, 1e-3f) << "b rests 15 along y from a";
    EXPECT_NEAR(current[3].m[3][2], 0.0f, 1e-3f);
}

// Without a model the rest pose is the bone matrices at set-up: a turned
// bone a sees b in its own turned frame, and a link at rest with neither
// gravity nor drag leaves both bones exactly at their rest placement.
TEST_F(BoneMotion, SpringLinkAtRestWithoutGravityOrDragKeepsTheRestOffsets) {
    BoneMotionObject object;
    object.l->linkDefs[0] = {0, 1, 0, 1.0f, 0.5f, 0.0f, 0.0f, 10.0f, 1.0f};
    object.l->springChains[0].linkCount = 1;
    object.NameChainsAndSprings();
    qel::Matrix4 current[3];
    qel::Matrix4 turned;
    qel::Matrix4FromAxisAngle(turned, Vector3(0.0f, 0.0f, 1.0f), 1.5707964f);
    qel::Matrix4SetTranslation(turned, Vector3(2.0f, 0.0f, 0.0f));
    current[1] = turned;
    qel::Matrix4BuildTranslation(current[2], Vector3(2.0f, 10.0f, 0.0f));
    const qel::Matrix4 a = current[1], b = current[2];
    Instance instance;
    instance.object = &object.entry;
    instance.boneCountOverride = 2;
    instance.boneMatrices = current + 1;
    BoneSpringSet springs(&instance);
    springs.Setup();
    ASSERT_EQ(springs.LinkCount(), 1);
    qel::Matrix4 back;
    qel::Matrix4Multiply(back, current[1], springs.chains[0].links[0].restOffset);
    EXPECT_NEAR(back.m[3][0], 2.0f, 1e-4f);
    EXPECT_NEAR(back.m[3][1], 10.0f, 1e-4f);
    for (int32_t frame = 0; frame < 3; ++frame) springs.Update(1.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(current[1].m[r][c], a.m[r][c], 1e-5f) << r << c;
            EXPECT_NEAR(current[2].m[r][c], b.m[r][c], 1e-5f) << r << c;
        }
}

// Two links hanging one below the other: bone 1 turned about bone 0, and bone
// 2 about bone 1, on a skeleton standing along y.
struct SpringPair {
    BoneMotionObject object;
    Skeleton skeleton;
    qel::Matrix4 current[4];
    Instance instance;
    SpringPair(const BoneSpringLink& first, const BoneSpringLink& second) {
        object.l->linkDefs[0] = first;
        object.l->linkDefs[1] = second;
        object.l->springChains[0].linkCount = 2;
        object.NameChainsAndSprings();
        // The rest pose: bone 0 at (1, 0, 0), bone 1 10 along y, bone 2 5 more.
        qel::Matrix4BuildTranslation(current[1], Vector3(1.0f, 0.0f, 0.0f));
        qel::Matrix4BuildTranslation(current[2], Vector3(1.0f, 10.0f, 0.0f));
        qel::Matrix4BuildTranslation(current[3], Vector3(1.0f, 15.0f, 0.0f));
        instance.object = &object.entry;
        instance.model = &skeleton.model;
        instance.boneMatrices = current + 1;
    }
    qel::Matrix4& Bone(int32_t b) { return current[b + 1]; }
    Vector3 At(int32_t b) { return Vector3(Bone(b).m[3][0], Bone(b).m[3][1], Bone(b).m[3][2]); }
};

float TurnFromRest(const BoneSpringLinkState& link) {
    const qel::Quat r = qel::QuatProduct(qel::QuatConjugated(link.rest), link.current);
    return 2.0f * std::acos(std::fmin(1.0f, std::fabs(r.w)));
}

TEST_F(BoneMotion, SpringLinkNeverPassesItsMaximumAngleEvenInAHugeFrame) {
    const float limits[] = {0.1f, 0.5f, 1.2f};
    for (float limit : limits) {
        SpringPair pair(BoneSpringLink{0, 1, 0, 1.0f, 0.1f, -500.0f, 0.0f, 1000.0f, limit},
                        BoneSpringLink{1, 2, 0, 1.0f, 0.1f, 0.0f, 0.0f, 1000.0f, 3.0f});
        BoneSpringSet springs(&pair.instance);
        springs.Setup();
        ASSERT_EQ(springs.LinkCount(), 2);
        for (float frameTime : {1.0f, 300.0f, 30000.0f}) {
            springs.Update(frameTime);
            EXPECT_LE(TurnFromRest(springs.chains[0].links[0]), limit + 1e-4f) << limit << " " << frameTime;
            for (int32_t b = 0; b < 3; ++b)
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(pair.Bone(b).m[r][c]));
        }
        EXPECT_GT(TurnFromRest(springs.chains[0].links[0]), 0.0f) << "gravity did turn it";
    }
}

TEST_F(BoneMotion, SecondSpringLinkBuildsOnTheFirstLinksNewMatrix) {
    SpringPair pair(BoneSpringLink{0, 1, 0, 1.0f, 0.1f, -50.0f, 0.0f, 100.0f, 1.0f},
                    BoneSpringLink{1, 2, 0, 1.0f, 0.1f, 0.0f, 0.0f, 100.0f, 1.0f});
    BoneSpringSet springs(&pair.instance);
    springs.Setup();
    springs.Update(3.0f);
    ASSERT_GT(TurnFromRest(springs.chains[0].links[0]), 0.01f);
    // The second link is at rest: bone 1 takes its rest turn in bone 0's new
    // frame, and bone 2 hangs at its rest offset from that.
    EXPECT_NEAR(TurnFromRest(springs.chains[0].links[1]), 0.0f, 1e-5f);
    const Vector3 down = pair.At(1) - pair.At(0);
    const Vector3 below = pair.At(2) - pair.At(1);
    EXPECT_NEAR(qel::Vector3Length(below), 5.0f, 1e-4f);
    EXPECT_NEAR(qel::Vector3Dot(down, below) / (qel::Vector3Length(down) * 5.0f), 1.0f, 1e-4f)
        << "bone 2 follows the line of the turned bone 1";
    EXPECT_GT(std::fabs(pair.At(2).z), 0.05f);
}

TEST_F(BoneMotion, AfterASpringResetTheEndBoneDragsNothing) {
    for (bool reset : {false, true}) {
        SpringPair pair(BoneSpringLink{0, 1, 0, 1.0f, 0.5f, 0.0f, 5.0f, 100.0f, 1.0f},
                        BoneSpringLink{1, 2, 0, 1.0f, 0.5f, 0.0f, 0.0f, 100.0f, 1.0f});
        BoneSpringSet springs(&pair.instance);
        springs.Setup();
        // The end bone was somewhere else a frame ago.
        springs.chains[0].links[0].previousB = Vector3(1.0f, 10.0f, 6.0f);
        springs.chains[0].links[0].velocity = Vector3(0.3f, 0.0f, 0.0f);
        if (reset) springs.Reset();
        springs.Update(1.0f);
        const float turn = TurnFromRest(springs.chains[0].links[0]);
        if (reset) {
            EXPECT_NEAR(turn, 0.0f, 1e-6f);
            EXPECT_NEAR(pair.At(1).y, 10.0f, 1e-5f);
            EXPECT_NEAR(pair.At(1).z, 0.0f, 1e-5f);
        } else {
            EXPECT_GT(turn, 1e-3f);
        }
    }
}

TEST_F(BoneMotion, NonFiniteSpringVelocityIsZeroedAndThePoseStaysFinite) {
    SpringPair pair(BoneSpringLink{0, 1, 0, 1.0f, 0.5f, 0.0f, 0.0f, 100.0f, 1.0f},
                    BoneSpringLink{1, 2, 0, 1.0f, 0.5f, 0.0f, 0.0f, 100.0f, 1.0f});
    BoneSpringSet springs(&pair.instance);
    springs.Setup();
    springs.chains[0].links[0].velocity = Vector3(NAN, 0.0f, INFINITY);
    springs.Update(1.0f);
    const Vector3 v = springs.chains[0].links[0].velocity;
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    for (int32_t b = 0; b < 3; ++b)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(pair.Bone(b).m[r][c])) << b;
    springs.Update(1.0f);
    EXPECT_NEAR(pair.At(2).y, 15.0f, 1e-3f) << "and the next frame is sound";
}

// The demo swing as datagen writes it: born without a drawn model, its chain
// and spring take their rest pose from the object model's segment table, and
// its arm swings down below bone 1 frame after frame.
TEST_F(BoneMotion, DemoSwingTakesItsRestPoseFromItsSegmentTableAndSwingsDown) {
    LoadedSection section(datagen::BuildObjectSection(704, datagen::DemoSwingDefinition()));
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(section.As<ObjectDefinition>(), section.Size(), &why)) << why;
    ObjectTrackerEntry entry;
    entry.objectData = section.As<ObjectDefinition>();
    entry.dataSize = section.Size();
    entry.state = kObjectStateLoaded;
    Instance* i = INSTANCE_BirthObject(0, Vector3(-40, 0, 0), Vector3(), nullptr, &entry, 0, true, 0, 0);
    ASSERT_NE(i, nullptr);
    ASSERT_EQ(INSTANCE_GetBoneCount(i), 9);
    auto* chains = static_cast<BoneChains*>(i->boneChains);
    auto* springs = static_cast<BoneSpringSet*>(i->boneSprings);
    ASSERT_NE(chains, nullptr);
    ASSERT_NE(springs, nullptr);
    ASSERT_EQ(chains->chains.size(), 1u);
    EXPECT_FLOAT_EQ(chains->chains[0].length, 20.0f);
    EXPECT_EQ(chains->current[3].parent, 2);
    ASSERT_EQ(springs->LinkCount(), 1);
    EXPECT_FLOAT_EQ(springs->chains[0].links[0].restOffset.m[3][2], 15.0f);

    for (int32_t frame = 0; frame < 400; ++frame) INSTANCE_UpdateBoneMotion(i, 1.0f);
    const qel::Matrix4* m = i->boneMatrices;
    // Its slight stiffness holds it a little out from straight down.
    EXPECT_LT(m[3].m[3][2], m[1].m[3][2] - 15.0f) << "the arm hangs down from bone 1";
    for (int32_t b = 2; b < 4; ++b) {
        const Vector3 link(m[b].m[3][0] - m[b - 1].m[3][0], 0.0f, m[b].m[3][2] - m[b - 1].m[3][2]);
        EXPECT_NEAR(qel::Vector3Length(link), 10.0f, 1e-3f) << "link " << b;
    }
    EXPECT_NEAR(m[4].m[3][2], m[0].m[3][2] + 15.0f, 1e-3f) << "the spring holds bone 4 above bone 0";
    DestroyAll();
}

// A segment parent at or after its own bone hangs on the root.
TEST_F(BoneMotion, SegmentParentsThatDoNotComeFirstHangOnTheRoot) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoSwingDefinition();
    spec.modelRecords[0].segments[2].parent = 2;
    spec.modelRecords[0].segments[3].parent = 4;
    LoadedSection section(datagen::BuildObjectSection(704, spec));
    ObjectTrackerEntry entry;
    entry.objectData = section.As<ObjectDefinition>();
    entry.dataSize = section.Size();
    entry.state = kObjectStateLoaded;
    Instance* i = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &entry, 0, true, 0, 0);
    ASSERT_NE(i, nullptr);
    std::vector<qel::Matrix4> rest;
    std::vector<int32_t> parents;
    ASSERT_EQ(INSTANCE_GetBoneRestPose(i, rest, parents), 9);
    EXPECT_EQ(parents, (std::vector<int32_t>{-1, 0, -1, -1, 0, 0, 5, 6, 7}));
    EXPECT_FLOAT_EQ(rest[3].m[3][0], 10.0f) << "at its own offset from the instance";
    EXPECT_EQ(static_cast<BoneChains*>(i->boneChains)->chains.size(), 0u) << "bone 3 no longer hangs below bone 1";
    DestroyAll();
}

TEST(BoneMotionData, ASegmentTableOutsideTheObjectFailsTheCheck) {
    LoadedSection section(datagen::BuildObjectSection(704, datagen::DemoSwingDefinition()));
    const ObjectDefinition* def = section.As<ObjectDefinition>();
    auto* table = const_cast<ObjectModelSegmentTable*>(ObjectModel_GetSegments(def->models.Get()[0].Get()));
    ASSERT_NE(table, nullptr);
    std::string why;
    table->segmentCount = 100000;
    EXPECT_FALSE(ObjectDefinition_Check(def, section.Size(), &why));
    EXPECT_EQ(why, "model segments outside the object");
    table->segmentCount = 9;
    EXPECT_TRUE(ObjectDefinition_Check(def, section.Size(), &why)) << why;
}

// The demo arm as datagen writes it: born with its limb IK and its spring
// link made from its data; with the limb switched on and a target in reach of
// its hinge, the pose pass bends it there and every bone stays a finite
// rotation.
TEST_F(BoneMotion, DemoArmIsBornWithItsLimbAndSpringAndBendsToATarget) {
    LoadedSection section(datagen::BuildObjectSection(724, datagen::DemoArmDefinition()));
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(section.As<ObjectDefinition>(), section.Size(), &why)) << why;
    ObjectTrackerEntry entry;
    entry.objectData = section.As<ObjectDefinition>();
    entry.dataSize = section.Size();
    entry.state = kObjectStateLoaded;
    Instance* i = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &entry, 0, true, 0, 0);
    ASSERT_NE(i, nullptr);
    ASSERT_EQ(INSTANCE_GetBoneCount(i), 4);
    auto* limbs = static_cast<LimbLockData*>(i->limbLockData);
    auto* springs = static_cast<BoneSpringSet*>(i->boneSprings);
    ASSERT_NE(limbs, nullptr);
    ASSERT_NE(springs, nullptr);
    ASSERT_EQ(limbs->LimbCount(), 1);
    ASSERT_NE(limbs->GetLimb(0), nullptr);
    EXPECT_NE(limbs->FindJointLimit(0, 2), nullptr);
    EXPECT_EQ(springs->LinkCount(), 1);

    // The animation leaves the arm in its rest pose, at the instance's place.
    std::vector<qel::Matrix4> rest;
    std::vector<int32_t> parents;
    ASSERT_EQ(INSTANCE_GetBoneRestPose(i, rest, parents), 4);
    auto pose = [&] {
        for (int32_t b = 0; b < 4; ++b) i->boneMatrices[b] = rest[static_cast<size_t>(b)];
    };
    pose();
    INSTANCE_UpdateBoneMotion(i, 1.0f);
    EXPECT_NEAR(i->boneMatrices[3].m[3][0], 30.0f, 1e-4f) << "an off limb and a resting spring keep the pose";
    limbs->ActivateLimbNow(0);
    LimbIKRecord record;
    record.position = Vector3(15.0f, 15.0f, 0.0f);
    limbs->SetLimbRecord(0, record);
    for (int32_t frame = 0; frame < 5; ++frame) {
        pose();
        INSTANCE_UpdateBoneMotion(i, 1.0f);
    }
    const qel::Matrix4* m = i->boneMatrices;
    for (int32_t b = 0; b < 4; ++b) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(m[b].m[r][c])) << b;
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(qel::Vector3Length(Vector3(m[b].m[r][0], m[b].m[r][1], m[b].m[r][2])), 1.0f, 1e-4f) << b;
    }
    EXPECT_GT(m[2].m[3][1], 1.0f) << "the arm bent toward the target";

    INSTANCE_Destroy(i, false);
    EXPECT_EQ(i->limbLockData, nullptr);
    DestroyAll();
}

TEST_F(BoneMotion, SolvedLimbsReposeAttachedChildrenInPlaceAndReachOtherInstancesByHandle) {
    LoadedSection section(datagen::BuildObjectSection(724, datagen::DemoArmDefinition()));
    ObjectTrackerEntry entry;
    entry.objectData = section.As<ObjectDefinition>();
    entry.dataSize = section.Size();
    entry.state = kObjectStateLoaded;
    Instance* arm = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &entry, 0, true, 0, 0);
    Instance* held = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &entry, 0, true, 0, 0);
    ASSERT_NE(arm, nullptr);
    ASSERT_NE(held, nullptr);
    INSTANCE_AttachTo(&held->attachment, arm, 0, 3, 0, -1);
    ASSERT_EQ(arm->attachment.firstChild, held);
    INSTANCE_UpdateMatrices(held);
    auto* limbs = static_cast<LimbLockData*>(arm->limbLockData);
    ASSERT_NE(limbs, nullptr);

    INSTANCE_ClearMatrixCounts();
    INSTANCE_UpdateBoneMotion(arm, 1.0f);
    EXPECT_EQ(INSTANCE_GetMatrixCounts().rebuilds, 0) << "no limb active: nothing solved, no child re-posed";

    limbs->ActivateLimbNow(0);
    LimbIKRecord record;
    record.position = Vector3(15.0f, 15.0f, 0.0f);
    limbs->SetLimbRecord(0, record);
    arm->anim->processors[0].flags |= kAnimProcessorPoseEvaluated;
    held->anim->processors[0].flags |= kAnimProcessorPoseEvaluated;
    const qel::Matrix4* current = held->boneMatrices;
    const qel::Matrix4* previous = held->prevBoneMatrices;
    INSTANCE_UpdateBoneMotion(arm, 1.0f);
    EXPECT_GE(INSTANCE_GetMatrixCounts().rebuilds, 1) << "the child was posed again";
    EXPECT_EQ(held->boneMatrices, current) << "rebuilt into this frame's array";
    EXPECT_EQ(held->prevBoneMatrices, previous) << "the previous frame's array stays the previous one";
    EXPECT_EQ(arm->anim->processors[0].flags & kAnimProcessorPoseEvaluated, 0u);
    EXPECT_EQ(held->anim->processors[0].flags & kAnimProcessorPoseEvaluated, 0u);

    // A target bone of another instance, while its handle still holds.
    LimbIKLimb* limb = limbs->GetLimb(0);
    held->flags |= kInstanceFlagOwnMatrixUpdate;   // the target is read as it stands
    limb->targetKind = kLimbTargetBone;
    limb->targetBone = 2;
    limb->targetInstance = held;
    limb->targetSerial = static_cast<int32_t>(held->serial) + 1;
    limb->effectorTarget = Vector3(1.0f, 2.0f, 3.0f);
    INSTANCE_UpdateBoneMotion(arm, 1.0f);
    EXPECT_FLOAT_EQ(limb->effectorTarget.x, 1.0f) << "a stale handle leaves the target";
    limb->targetSerial = static_cast<int32_t>(held->serial);
    qel::Matrix4SetTranslation(held->boneMatrices[2], Vector3(40.0f, 41.0f, 42.0f));
    INSTANCE_UpdateBoneMotion(arm, 1.0f);
    EXPECT_FLOAT_EQ(limb->effectorTarget.x, 40.0f);
    EXPECT_FLOAT_EQ(limb->effectorTarget.z, 42.0f);

    INSTANCE_Detach(&held->attachment);
    DestroyAll();
}

TEST(BoneMotionData, LimbTablesMustLieInTheObject) {
    LoadedSection section(datagen::BuildObjectSection(724, datagen::DemoArmDefinition()));
    const ObjectDefinition* def = section.As<ObjectDefinition>();
    auto* block = def->block.Get();
    auto* ik = const_cast<LimbIKData*>(block->ikData.Get());
    auto* locks = const_cast<LimbLockBlock*>(block->limbLocks.Get());
    ASSERT_NE(ik, nullptr);
    ASSERT_NE(locks, nullptr);
    struct Case {
        const char* label;
        int32_t* word;
        int32_t bad;
        const char* reason;
    } cases[] = {
        {"limbs past the object", &ik->limbCount, 100000, "limb IK tables outside the object"},
        {"a negative limb count", &ik->limbCount, -1, "negative limb IK count"},
        {"a chain past the object", &const_cast<LimbIKDefinition*>(ik->limbs.Get())->entryCount, 100000,
         "limb chain outside the object"},
        {"limits past the object", &const_cast<JointLimitTable*>(ik->limitTables.Get())->count, 100000,
         "joint limits outside the object"},
        {"lock definitions past the object", reinterpret_cast<int32_t*>(&locks->definitionCount), 100000,
         "limb-lock definitions outside the object"},
    };
    for (const Case& c : cases) {
        std::string why;
        const int32_t kept = *c.word;
        *c.word = c.bad;
        EXPECT_FALSE(ObjectDefinition_Check(def, section.Size(), &why)) << c.label;
        EXPECT_EQ(why, c.reason) << c.label;
        *c.word = kept;
        EXPECT_TRUE(ObjectDefinition_Check(def, section.Size(), &why)) << c.label << ": " << why;
    }
}
