// Seeds of the animation-graph target: the demo graph prop's root graph and a
// graph whose states nest a state graph in a pipeline, written by the graph
// writer as data items.
#include "datagen/anim_graph_writer.h"
#include "datagen/object_writer.h"
#include "datagen/section_layout.h"
#include "../objectdef/objectdef_input.h"
#include "seeds/seed_registry.h"

namespace {

fuzzseeds::Bytes GraphItem(const datagen::AnimStateGraphSpec& graph) {
    datagen::SectionLayout layout;
    datagen::LayoutAnimStateGraph(layout, graph);
    return objectdef_fuzz::Encode(layout.Section(0, 1));
}

}  // namespace

VEMRA_FUZZ_SEEDS(animgraph) {
    const datagen::ObjectDefinitionSpec prop = datagen::DemoGraphPropDefinition();
    seeds.Input("graph-prop", GraphItem(*prop.animGraph));
    // The prop's graph as state 0 of another, beside a pipeline state.
    datagen::AnimStateGraphSpec outer;
    outer.states = {{kAnimStateGraph, nullptr, prop.animGraph}, prop.animGraph->states[1]};
    outer.transitions = prop.animGraph->transitions;
    seeds.Input("nested", GraphItem(outer));
    seeds.Word("fragment", "Fragment.dtp");
    seeds.Word("blend", "Blend.dtp");
}
