// Seeds of the picture-file target: the demo's two pictures and small
// pictures of every format index, behind the target's chunk seed.
#include <string>

#include "datagen/demo_ui_images.h"
#include "datagen/texture_writer.h"
#include "render/backend/formats/render_image_format.h"
#include "seeds/seed_registry.h"

namespace {

fuzzseeds::Bytes Seeded(uint8_t seed, const fuzzseeds::Bytes& file) {
    fuzzseeds::Bytes out{seed};
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

}  // namespace

VEMRA_FUZZ_SEEDS(imagefile) {
    seeds.Input("demo-title", Seeded(1, datagen::BuildSolidRenderImage(32, 24, datagen::kDemoTitleColor)));
    seeds.Input("demo-title-wide", Seeded(2, datagen::BuildSolidRenderImage(64, 36, datagen::kDemoTitleWideColor)));
    uint8_t seed = 3;
    for (uint32_t format = 0; format < qel::kRenderImageFormatCount; ++format)
        seeds.Input("image-" + std::to_string(format), Seeded(seed++, datagen::BuildRenderImage(format, 6, 3)));
    seeds.Word32("image_header_size", qel::kRenderImageHeaderSize);
}
