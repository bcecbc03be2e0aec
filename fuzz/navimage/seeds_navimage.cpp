// Seeds of the navigation image: grids, a rising strip, several graphs on
// layers, an image in the other byte order and volume graphs.
#include "datagen/nav_image_writer.h"
#include "platform/nav/nav_format.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(navimage) {
    datagen::NavImageSpec grid;
    // Ten by nine cells of 100 cover 1000 by 900, so the target's two query points, (50, 50) and
    // (950, 850), fall in the middle of opposite corner cells.
    grid.graphs = {datagen::NavGridGraph(0, 0, 10, 9, 100)};
    seeds.Input("grid", datagen::BuildNavImage(grid));
    datagen::NavImageSpec layers;
    datagen::NavGraphSpec strip = datagen::NavStripGraph(0, 0, 5, 200, 100, 20.0f);
    strip.layer = 1;
    datagen::NavGraphSpec flagged = datagen::NavGridGraph(0, 0, 3, 3, 300);
    // In a grid of three by three, area 4 is the middle cell and area 2 a corner, so paths across
    // it meet the flagged area.
    flagged.areas[4].flags = 0x3;
    flagged.areas[2].moverMask = 0x20;
    layers.graphs = {datagen::NavGridGraph(0, 0, 2, 2, 500), strip, flagged};
    seeds.Input("layers", datagen::BuildNavImage(layers));
    // The same grid is written again, so the two seeds differ only in byte order. The target
    // renews the checksum only when byteOrder is 0.
    grid.swapped = true;
    seeds.Input("swapped", datagen::BuildNavImage(grid));
    datagen::NavImageSpec volumes;
    datagen::NavVolumeGraphSpec v;
    // The two boxes share the face at x = 100; the second has no flags, so it starts out not
    // enabled.
    v.volumes = {NavVolumeRecord{{0, 0, 0}, {100, 100, 100}, 0, kNavVolumeEnabled},
                 NavVolumeRecord{{100, 0, 0}, {200, 100, 100}, 1, 0}};
    // Joins volume 0 to volume 1 at (100, 50, 50), the centre of the shared face.
    v.connections = {datagen::NavConnectionSpec{0, 1, {NavConnectionEntry{{100, 50, 50}, 25}}}};
    volumes.graphs = {datagen::NavGridGraph(0, 0, 2, 1, 100)};
    volumes.volumeGraphs = {v};
    seeds.Input("volumes", datagen::BuildNavImage(volumes));

    seeds.Word32("resource-version", kNavResourceVersion);
    seeds.Word32("graph-version", kNavGraphVersion);
    seeds.Word32("volume-version", kNavVolumeGraphVersion);
    seeds.Word32("type-graph", kNavTypeNavGraph);
    seeds.Word32("type-volume", kNavTypeVolumeGraph);
    seeds.Word32("tree-leaf", kNavTreeLeaf);
    seeds.Word32("no-neighbour", kNavNoNeighbour);
}
