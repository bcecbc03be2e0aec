// Seeds of the rumble library reader: the demo library, an empty one and a
// library of many tracks and keys.
#include "datagen/padshock_writer.h"
#include "seeds/seed_registry.h"

VEMRA_FUZZ_SEEDS(padshock) {
    seeds.Input("demo", datagen::BuildPadshockLibrary(datagen::DemoPadshockEffects()));
    seeds.Input("empty", datagen::BuildPadshockLibrary({}));
    padshock::Effect wide{"wide", 1, 0.0f, 1.0f, {}};
    for (int t = 0; t < 8; ++t)
        wide.tracks.push_back(padshock::Track{padshock::kTrackLinear, 0.1f, 0.5f, {{0.0f, 0.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}}});
    seeds.Input("wide", datagen::BuildPadshockLibrary({wide}));
    seeds.Word32("count_large", 0x10000000u);
    seeds.Word32("offset_past", 0xFFFFFFF0u);
    seeds.Word32("tracks_nine", 9);
}
