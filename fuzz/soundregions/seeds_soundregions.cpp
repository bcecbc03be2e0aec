// Seeds of the level sound items: the demo units' sections (the start unit
// holds the demo's propagation regions) and a unit of three regions whose
// portals have openings, distance rows and one without a polygon.
#include <array>
#include <vector>

#include "../objectdef/objectdef_input.h"
#include "datagen/level_writer.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(soundregions) {
    seeds.Input("demo-start", objectdef_fuzz::Encode(datagen::BuildLevelSection(datagen::DemoStartLevel())));
    seeds.Input("demo-corridor", objectdef_fuzz::Encode(datagen::BuildLevelSection(datagen::DemoCorridorLevel())));

    datagen::LevelSpec spec;
    spec.unitId = 5;
    for (int r = 0; r < 3; ++r) {
        datagen::LevelSpec::SoundRegionSpec region;
        region.region.centre[0] = 200.0f * static_cast<float>(r);
        region.region.radius = 100.0f;
        region.planes = {{1.0f, 0.0f, 0.0f, -100.0f - 200.0f * static_cast<float>(r)},
                         {-1.0f, 0.0f, 0.0f, -100.0f + 200.0f * static_cast<float>(r)}};
        LevelSoundPortal portal{};
        portal.plane[0] = 1.0f;
        portal.plane[3] = -100.0f - 200.0f * static_cast<float>(r);
        portal.point[0] = 100.0f + 200.0f * static_cast<float>(r);
        portal.targetRegion = r + 1 < 3 ? r + 1 : 0;
        portal.portalId = 20 + r;
        region.portals = {portal};
        region.rows = {{0.0f}};
        if (r != 1) {
            const float x = portal.point[0];
            const std::vector<std::array<float, 3>> square = {
                {x, -50.0f, -50.0f}, {x, 50.0f, -50.0f}, {x, 50.0f, 50.0f}, {x, -50.0f, 50.0f}};
            region.polygons = {square};
        }
        spec.soundRegions.push_back(region);
    }
    seeds.Input("three-regions", objectdef_fuzz::Encode(datagen::BuildLevelSection(spec)));
}
