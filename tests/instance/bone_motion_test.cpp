// Secondary bone motion and the animation graph at birth: the chain record and
// spring set from the rest pose, the graph holder's nodes, their lifetime on
// the instance, and the definition check of their data.
#include "instance/bone_motion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "anim/anim_graph_nodes.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "instance/anim_graph_holder.h"
#include "instance/instance.h"
#include "instance/instance_birth.h"
#include "instance/instance_kill.h"
#include "instance/instance_pool.h"
#include "render/backend/model.h"

using qel::Vector3;

namespace {

// One definition with chain, spring and graph data, laid out in one arena
// block so that every reference is a Ref32 inside it.
struct Layout {
    ObjectDefinition def;
    ObjectDefinitionBlock block;
    BoneChainData chains;
    BoneChainDescriptor chainList[4];
    int16_t links[2];
    BoneChainRow rows[2];
    BoneSpringData springs;
    BoneSpringGroup groups[2];
    BoneSpringPair pairs[4];
    AnimGraphData graph;
    AnimGraphEntry entries[2];
};

struct TestObject {
    Layout* l = nullptr;
    ObjectTrackerEntry entry;

    TestObject() {
        l = static_cast<Layout*>(qel::GetDefaultAllocator()->Alloc(sizeof(Layout), qel::kMemTagMisc));
        std::memset(static_cast<void*>(l), 0, sizeof(Layout));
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

        // Group 0: a real spring and coincident bones; group 1: a bone that is
        // not there and a spring without stiffness.
        l->pairs[0] = {0, 2, 2.0f};
        l->pairs[1] = {1, 1, 1.0f};
        l->pairs[2] = {0, 7, 1.0f};
        l->pairs[3] = {0, 1, 0.0f};
        l->groups[0] = {2, qel::Ref32<BoneSpringPair>(&l->pairs[0])};
        l->groups[1] = {2, qel::Ref32<BoneSpringPair>(&l->pairs[2])};
        l->springs.groupCount = 2;
        l->springs.groups = qel::Ref32<BoneSpringGroup>(l->groups);
        l->springs.scratchSize = 24;

        l->entries[0] = {7, 70};
        l->entries[1] = {9, 90};
        l->graph.entryCount = 2;
        l->graph.entries = qel::Ref32<AnimGraphEntry>(l->entries);

        entry.objectData = &l->def;
        entry.state = kObjectStateLoaded;
    }
    ~TestObject() { qel::GetDefaultAllocator()->Free(l); }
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
    TestObject object;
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

TEST_F(BoneMotion, SpringsHoldTheRestPlacementWithFactorOneOverLWL) {
    TestObject object;
    object.NameChainsAndSprings();
    Skeleton skeleton;
    Instance instance;
    instance.object = &object.entry;
    instance.model = &skeleton.model;

    BoneSprings springs(&instance);
    EXPECT_EQ(springs.state, 0);
    springs.Setup();
    ASSERT_EQ(springs.springs.size(), 1u) << "coincident bones, a missing bone and no stiffness are skipped";
    const BoneSpring& s = springs.springs[0];
    EXPECT_EQ(s.boneA, 0);
    EXPECT_EQ(s.boneB, 2);
    EXPECT_FLOAT_EQ(s.factor, 1.0f / (15.0f * 2.0f * 15.0f));
    EXPECT_FLOAT_EQ(s.rest.m[3][1], 15.0f) << "b's rest transform in a's frame";
    for (const Vector3* v : {&s.current, &s.previous, &s.target}) {
        EXPECT_FLOAT_EQ(v->y, 15.0f);
        EXPECT_FLOAT_EQ(v->x, 0.0f);
    }
    EXPECT_EQ(s.velocity.y, 0.0f);
    EXPECT_EQ(springs.scratch.size(), 24u);
}

TEST_F(BoneMotion, MadeAtBirthSetUpByTheClassSetUpAndFreedWithTheRecord) {
    TestObject object;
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

    TestObject plain;
    Instance* bare = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &plain.entry, 0, true, 0, 0);
    EXPECT_EQ(bare->boneChains, nullptr);
    EXPECT_EQ(bare->boneSprings, nullptr);
    EXPECT_EQ(INSTANCE_GetComponentFromMap(bare, kComponentSixWords), nullptr);
    DestroyAll();
}

TEST_F(BoneMotion, AGraphWithoutProcessorFlagsGetsAHolderInsteadOfProcessors) {
    TestObject graphed;
    graphed.l->block.animFlags = 0;
    graphed.l->block.animGraph = qel::Ref32<AnimGraphData>(&graphed.l->graph);
    Instance* i = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &graphed.entry, 0, true, 0, 0);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->anim, nullptr);
    auto* holder = static_cast<AnimGraphHolder*>(i->animGraph);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->owner, i);
    EXPECT_EQ(holder->weights[0], 1.0f);
    ASSERT_EQ(holder->nodes.size(), 3u);
    EXPECT_EQ(holder->nodes[0]->type, AnimGraphNode::kPoseNodeType) << "the root pose node comes first";
    EXPECT_EQ(holder->nodes[1]->type, 7u);
    EXPECT_EQ(holder->nodes[2]->parameter, 90u);
    EXPECT_EQ(holder->nodes[2]->owner, holder);
    INSTANCE_Destroy(i, false);
    EXPECT_EQ(i->animGraph, nullptr);

    // Processor flags win over a named graph.
    TestObject flagged;
    flagged.l->block.animGraph = qel::Ref32<AnimGraphData>(&flagged.l->graph);
    Instance* p = INSTANCE_BirthObject(0, Vector3(), Vector3(), nullptr, &flagged.entry, 0, true, 0, 0);
    EXPECT_NE(p->anim, nullptr);
    EXPECT_EQ(p->animGraph, nullptr);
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
        {"pairs past the object", [](Layout& l) { l.groups[1].pairCount = 100000; },
         "bone spring pairs outside the object"},
        {"a huge scratch buffer", [](Layout& l) { l.springs.scratchSize = kBoneSpringMaxScratch + 1; },
         "bone spring scratch size too large"},
        {"graph entries past the object", [](Layout& l) { l.graph.entryCount = 100000; },
         "animation graph entries outside the object"},
    };
    for (const Case& c : cases) {
        TestObject object;
        object.NameChainsAndSprings();
        object.l->block.animGraph = qel::Ref32<AnimGraphData>(&object.l->graph);
        c.damage(*object.l);
        std::string why;
        EXPECT_EQ(ObjectDefinition_Check(&object.l->def, sizeof(Layout), &why), *c.reason == 0) << c.label;
        EXPECT_EQ(why, c.reason) << c.label;
    }
}
