// Animation graphs in object data: the demo graph object round-trips through
// the writer, the object check and the builders; graphs that leave the object,
// names that do not end inside it and cycles of graphs are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "anim/anim_graph_data.h"
#include "anim/anim_graph_player.h"
#include "anim/anim_node_factory.h"
#include "anim/anim_pipeline_graph.h"
#include "anim/anim_state_graph.h"
#include "data/objects/object_definition.h"
#include "datagen/anim_graph_writer.h"
#include "datagen/object_writer.h"
#include "datagen/section_layout.h"
#include "loaded_section.h"

namespace {

// The graph reference hands out a const pointer; the cast lets the damage cases below write into
// the loaded copy. The block reference is followed without a null test, so the definition must
// have a block.
AnimStateData* RootGraph(ObjectDefinition* def) { return const_cast<AnimStateData*>(def->block->animGraph.Get()); }

// A state's data is an untyped reference, so the cast trusts that state i is a pipeline and not a
// nested graph. Neither that nor the range of i is tested here; callers pass 0 to 2 for the demo
// graph's three states.
const AnimPipelineData* State(const AnimStateData* g, uint32_t i) {
    return static_cast<const AnimPipelineData*>(g->states.Get()[i].data.Get());
}

}  // namespace

TEST(AnimGraphDefinition, TheDemoGraphPropBuildsItsStates) {
    LoadedSection s(datagen::BuildObjectSection(3, datagen::DemoGraphPropDefinition()));
    auto* def = s.As<ObjectDefinition>();
    std::string why;
    // An ASSERT, because the references followed below are only known to stay inside the section
    // once the check has passed.
    ASSERT_TRUE(ObjectDefinition_Check(def, s.Size(), &why)) << why;
    EXPECT_EQ(def->block->animFlags, 0u);
    const AnimStateData* g = RootGraph(def);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->stateCount, 3u);
    // The counts are asserted before the arrays are indexed: transitions 0 and 1 and states 1 and
    // 2 are read below.
    ASSERT_EQ(g->transitionCount, 2u);
    const AnimTransitionData& toOnce = g->transitions.Get()[0];
    EXPECT_EQ(toOnce.message, 0);
    EXPECT_EQ(toOnce.blendFrames, 10.0f);
    ASSERT_EQ(toOnce.groupCount, 1u);
    // Transition 0 has message 0 and one condition group, whose first condition waits on time in
    // the state with a value of 3.
    const AnimCondition& c = toOnce.groups.Get()[0].conditions.Get()[0];
    EXPECT_EQ(c.type, kAnimConditionTimeInState);
    EXPECT_EQ(c.word0, 3u);
    // Message 7 is the same number that the fragment of state 1 lists as its end message below, so
    // both ends of that link are pinned.
    EXPECT_EQ(g->transitions.Get()[1].message, 7);
    const AnimNodeEntry& node = State(g, 1)->nodes.Get()[0];
    // The name is an untyped reference into the section, so it is cast and compared by its
    // characters; its address differs from the constant's.
    EXPECT_STREQ(static_cast<const char*>(node.name.Get()), kAnimNodeFragmentName);
    const auto* once = static_cast<const AnimFragmentData*>(node.data.Get());
    EXPECT_EQ(once->entry, 0);
    EXPECT_EQ(once->playOnce, 1u);
    EXPECT_EQ(once->rate, 2.0f);
    ASSERT_EQ(once->endMessageCount, 1u);
    EXPECT_EQ(once->endMessages.Get()[0], 7);
    // The state nothing enters: a ragdoll-data node feeding a ragdoll node,
    // over the object's one ragdoll of two bones.
    const AnimPipelineData* ragdoll = State(g, 2);
    ASSERT_EQ(ragdoll->nodeCount, 2u);
    EXPECT_STREQ(static_cast<const char*>(ragdoll->nodes.Get()[0].name.Get()), kAnimNodeRagdollDataName);
    EXPECT_STREQ(static_cast<const char*>(ragdoll->nodes.Get()[1].name.Get()), kAnimNodeRagdollName);
    ASSERT_EQ(def->block->ragdollCount, 1u);
    const RagdollDescription& description = def->block->ragdolls.Get()[0];
    ASSERT_EQ(description.boneCount, 2);
    // A parent is an index into the same bones array: bone 1 hangs from bone 0.
    EXPECT_EQ(description.bones.Get()[1].parent, 0);
    EXPECT_EQ(description.bones.Get()[1].jointKind, kRagdollJointBall);

    // The builder gets the player's address, so the player is declared first and the graph is
    // deleted while the player still exists.
    AnimGraphPlayer player;
    // The static cast trusts that the root is built as a state graph. The states below it can be
    // of several kinds, so state 0 goes through a dynamic cast that gives null on a mismatch.
    auto* graph = static_cast<qel::AnimStateGraph*>(BuildAnimStateGraph(&player, g));
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->states.Count(), 3);
    EXPECT_EQ(graph->transitions.Count(), 2);
    // Compares pointers: the initial state is the very object held in states[0], not a second
    // build of it.
    EXPECT_EQ(graph->initial, graph->states[0]);
    auto* pipeline = dynamic_cast<qel::AnimPipelineGraph*>(graph->states[0]);
    ASSERT_NE(pipeline, nullptr);
    ASSERT_EQ(pipeline->nodes.Count(), 1);
    EXPECT_NE(dynamic_cast<qel::AnimFragmentNode*>(pipeline->nodes[0]), nullptr);
    // The pipeline's result is what arrives at input socket 0 of its output face, so that socket
    // has to be connected to the output of the only node.
    EXPECT_EQ(pipeline->outputFace.GetInputSocket(0)->connection, pipeline->nodes[0]->GetOutput());
    // The test owns the graph that the builder returned.
    delete graph;
}

TEST(AnimGraphDefinition, GraphsMustLieInTheObjectAndNestFinitely) {
    struct Case {
        const char* label;
        // A plain function pointer, so the lambdas can capture nothing; the size is passed in for
        // the cases that aim at the object's end.
        void (*damage)(ObjectDefinition&, size_t size);
        const char* reason;
    } cases[] = {
        {"states past the object", [](ObjectDefinition& d, size_t) { RootGraph(&d)->stateCount = 100000; },
         "animation graph outside the object"},
        {"a condition count past the object",
         [](ObjectDefinition& d, size_t) {
             // Only the count grows, to 16777216; the conditions still start inside the object.
             // The refusal therefore has to come from where the array ends.
             const_cast<AnimConditionGroup*>(RootGraph(&d)->transitions.Get()[0].groups.Get())->count = 1u << 24;
         },
         "animation graph conditions outside the object"},
        {"nodes past the object",
         [](ObjectDefinition& d, size_t) { const_cast<AnimPipelineData*>(State(RootGraph(&d), 0))->nodeCount = 1u << 20; },
         "animation graph outside the object"},
        {"a node name without its end",
         [](ObjectDefinition& d, size_t size) {
             // A name at the object's last byte, which is not a NUL.
             auto* entry = const_cast<AnimNodeEntry*>(State(RootGraph(&d), 0)->nodes.Get());
             // The section begins at the definition, so its start plus size minus 1 is the last
             // byte. A zero there would end the name properly, hence the overwrite with 'x'.
             char* last = reinterpret_cast<char*>(&d) + size - 1;
             if (*last == 0) *last = 'x';
             // A Ref32 can hold this address because LoadedSection keeps its bytes in the arena.
             entry->name = qel::Ref32<void>(last);
         },
         "animation graph node name outside the object"},
        {"end messages past the object",
         [](ObjectDefinition& d, size_t) {
             auto* entry = State(RootGraph(&d), 1)->nodes.Get();
             // Node 0 of state 1 is the fragment with one end message; 1048576 of them run far
             // past the section.
             const_cast<AnimFragmentData*>(static_cast<const AnimFragmentData*>(entry->data.Get()))->endMessageCount =
                 1u << 20;
         },
         "animation graph node data outside the object"},
        {"a state that is its own graph",
         [](ObjectDefinition& d, size_t) {
             // Kind and data change together, since the kind decides how the data is read.
             // Following root, state 0, root again would never end, so the expected refusal is the
             // one for depth.
             auto* states = const_cast<AnimStateEntry*>(RootGraph(&d)->states.Get());
             states[0].kind = kAnimStateGraph;
             states[0].data = qel::Ref32<void>(RootGraph(&d));
         },
         "animation graph nested too deep"},
        {"ragdolls past the object", [](ObjectDefinition& d, size_t) { d.block->ragdollCount = 1u << 20; },
         "ragdoll descriptions outside the object"},
        {"ragdoll bones past the object",
         [](ObjectDefinition& d, size_t size) {
             // The bones are moved to one record before the end, rounded down to 4 bytes: a size
             // of 1003 gives 1000. The bone count stays 2, so bone 0 fits and bone 1 starts at
             // 1000, with no room left.
             auto* description = const_cast<RagdollDescription*>(d.block->ragdolls.Get());
             description->bones = qel::Ref32<RagdollBoneData>(reinterpret_cast<RagdollBoneData*>(
                 reinterpret_cast<uint8_t*>(&d) + (size & ~size_t{3}) - sizeof(RagdollBoneData)));
         },
         "ragdoll bones outside the object"},
    };
    for (const Case& c : cases) {
        // Each case damages a newly built section, so no damage carries over to the next.
        LoadedSection s(datagen::BuildObjectSection(3, datagen::DemoGraphPropDefinition()));
        c.damage(*s.As<ObjectDefinition>(), s.Size());
        std::string why;
        EXPECT_FALSE(ObjectDefinition_Check(s.As<ObjectDefinition>(), s.Size(), &why)) << c.label;
        // Comparing the reason shows that the intended damage was found and not some other fault
        // met earlier.
        EXPECT_EQ(why, c.reason) << c.label;
    }
}

TEST(AnimGraphDefinition, TheGraphPropSaysItHasAGraphAndExtraGraphsAreWrittenAndChecked) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoGraphPropDefinition();
    {
        LoadedSection s(datagen::BuildObjectSection(3, spec));
        auto* def = s.As<ObjectDefinition>();
        EXPECT_EQ(def->block->hasGraph, 1u);
        EXPECT_EQ(def->block->extraGraphCount, 0u);
    }
    // Both extras come from the root's own spec, so equal content is no sign of sharing; the
    // addresses are compared below.
    spec.extraGraphs = {spec.animGraph, spec.animGraph};
    LoadedSection s(datagen::BuildObjectSection(3, spec));
    auto* def = s.As<ObjectDefinition>();
    std::string why;
    ASSERT_TRUE(ObjectDefinition_Check(def, s.Size(), &why)) << why;
    ASSERT_EQ(def->block->extraGraphCount, 2u);
    // The extras are an array of references: the first Get reaches the array, the second follows
    // its element 1 to the graph.
    const AnimStateData* extra = def->block->extraGraphs.Get()[1].Get();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->stateCount, 3u);
    // The extras are separate copies of the graph: damaging one is found.
    EXPECT_NE(extra, def->block->animGraph.Get());
    const_cast<AnimStateData*>(extra)->stateCount = 1u << 20;
    EXPECT_FALSE(ObjectDefinition_Check(def, s.Size(), &why)) << "an extra graph is checked as the root is";
    EXPECT_EQ(why, "animation graph outside the object");
}

TEST(AnimGraphDefinition, AGraphDataItemIsCheckedOnItsOwn) {
    datagen::SectionLayout layout;
    // The graph is laid out first in an empty layout, so the section starts with the graph itself
    // and can be read as AnimStateData.
    datagen::LayoutAnimStateGraph(layout, *datagen::DemoGraphPropDefinition().animGraph);
    const datagen::ResSectionSpec item = layout.Section(0, 1);
    std::string why;
    {
        LoadedSection s(item);
        EXPECT_TRUE(ObjectDefinition_CheckAnimGraph(s.As<void>(), s.Size(), &why)) << why;
        auto* g = s.As<AnimStateData>();
        g->stateCount = 1u << 20;
        EXPECT_FALSE(ObjectDefinition_CheckAnimGraph(g, s.Size(), &why));
        EXPECT_EQ(why, "animation graph outside the object");
    }
    // The second argument is the number of bytes dropped from the end, so dropping all but 8
    // leaves a section of 8 bytes. The damage above does not show here, because each LoadedSection
    // copies the item.
    LoadedSection cut(item, item.data.size() - 8);
    EXPECT_FALSE(ObjectDefinition_CheckAnimGraph(cut.As<void>(), cut.Size(), &why));
    EXPECT_EQ(why, "shorter than an animation graph");
    // A null item is refused even when a nonzero size comes with it; the reason is not compared.
    EXPECT_FALSE(ObjectDefinition_CheckAnimGraph(nullptr, 64, &why));
}
