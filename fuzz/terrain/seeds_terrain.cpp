// Seeds of the terrain stream: terrains the writer lays out (the demo strip,
// a node tree with an empty node, two groups over two buffers), behind the
// target's leading chunk-seed byte.
#include "datagen/terrain_writer.h"
#include "seeds/seed_registry.h"

namespace {
fuzzseeds::Bytes WithSeed(uint8_t seed, const datagen::TerrainSpec& spec) {
    fuzzseeds::Bytes out{seed};
    const datagen::TerrainBlob blob = datagen::BuildTerrainBlob(spec);
    out.insert(out.end(), blob.data.begin(), blob.data.end());
    return out;
}
}  // namespace

VEMRA_FUZZ_SEEDS(terrain) {
    const datagen::TerrainSpec demo = datagen::DemoTerrainSpec(1, 2, -10.0f, 10.0f, -5.0f, 5.0f, 50.0f);
    seeds.Input("demo", WithSeed(1, demo));
    datagen::TerrainSpec tree = demo;
    tree.nodes.insert(tree.nodes.begin(), datagen::TerrainNodeSpec{});
    tree.nodes[0].subtreeSize = 3;
    tree.nodes.push_back(demo.nodes[0]);
    seeds.Input("tree", WithSeed(2, tree));
    datagen::TerrainSpec two = demo;
    two.buffers.push_back(two.buffers[0]);
    two.groups.push_back(two.groups[0]);
    two.groups[1].vertexBuffer = 1;
    two.groups[1].flags = qel::kTerrainGroupNoShadow;
    two.nodes[0].entries.push_back({1, 3, 3});
    seeds.Input("two-groups", WithSeed(3, two));
    seeds.Word32("no_texture", qel::kTerrainNoTexture);
    seeds.Word32("max_groups", qel::kTerrainMaxGroups);
}
