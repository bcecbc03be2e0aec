// Seeds of the light item reader: the first byte chooses how the item is cut
// into chunks, the rest is a light record as the writer lays it out (one of
// every kind, with and without flicker, motion, a projected texture and
// shadows), and one item too short to build.

#include "datagen/light_writer.h"
#include "seeds/seed_registry.h"

namespace {

fuzzseeds::Bytes Item(uint8_t chunking, const qel::LightDataRecord& record) {
    fuzzseeds::Bytes out{chunking};
    const datagen::Bytes bytes = datagen::BuildLightRecord(record);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace

VEMRA_FUZZ_SEEDS(lightitem) {
    seeds.Input("omni", Item(1, datagen::PlainLightRecord(qel::kLightOmni, 255, 0, 0, 0.5f, 1000.0f)));
    seeds.Input("spot_shadow", Item(7, datagen::ShadowSpotLightRecord(255, 0, 0, 0.5f, 1000.0f, 1.0f, 1.2f, 1024)));
    qel::LightDataRecord directional = datagen::PlainLightRecord(qel::kLightDirectional, 10, 20, 30, 1.0f, 0.0f);
    directional.castsShadows = 1;
    directional.shadowMapSize = 2048;
    seeds.Input("directional_shadow", Item(3, directional));

    qel::LightDataRecord flicker = datagen::PlainLightRecord(qel::kLightOmni, 0, 255, 0, 2.0f, 50.0f);
    flicker.flickerOn = 1;
    flicker.randomPhase = 1;
    flicker.flickerPeriod = -0.25f;
    for (uint32_t i = 0; i < qel::LightDataRecord::kFlickerSamples; ++i)
        flicker.flickerCurve[i] = static_cast<float>(i % 17) / 16.0f;
    for (uint32_t i = 0; i < qel::LightDataRecord::kFalloffTexels; ++i)
        flicker.falloff[i] = 1.0f - static_cast<float>(i) / 254.0f;
    flicker.motionOn = 1;
    for (int a = 0; a < 3; ++a) {
        flicker.positionWobble[a][0] = 1.0f;
        flicker.positionWobble[a][1] = 2.0f;
        flicker.rotationWobble[a][1] = 360.0f;
        flicker.rotationWobble[a][2] = 0.5f;
    }
    seeds.Input("omni_flicker_motion", Item(11, flicker));

    qel::LightDataRecord projected = datagen::PlainLightRecord(qel::kLightSpot, 255, 255, 255, 1.0f, 300.0f);
    projected.spotInner = projected.spotOuter = 0.0f;
    projected.hasProjectedTexture = 1;
    projected.projectedTexture = 0x0710;
    projected.projectedSize = 2.0f;
    projected.shadowFallback = 1;
    seeds.Input("spot_projected_closed_cone", Item(5, projected));

    fuzzseeds::Bytes truncated = Item(2, datagen::PlainLightRecord(qel::kLightSpot, 1, 2, 3, 1.0f, 10.0f));
    truncated.resize(truncated.size() / 2);
    seeds.Input("short", truncated);

    seeds.Word32("omni", qel::kLightOmni);
    seeds.Word32("spot", qel::kLightSpot);
    seeds.Word32("directional", qel::kLightDirectional);
    seeds.Word32("record_size", sizeof(qel::LightDataRecord));
    seeds.Word32("map_1024", 1024);
    seeds.Word32("one", 0x3F800000u);
    seeds.Word32("nan", 0x7FC00000u);
    seeds.Word32("infinity", 0x7F800000u);
}
