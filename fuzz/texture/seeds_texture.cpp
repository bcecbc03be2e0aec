// Seeds of the texture streams: blobs and render images the texture writers lay
// out, behind the target's four leading bytes (mode, sampleable formats, chunk
// seed). Mode bit 0 picks the render image; bits 1 and 2 the format choices.
#include <string>

#include "datagen/texture_writer.h"
#include "render/backend/formats/render_image_format.h"
#include "render/backend/formats/texture_format.h"
#include "seeds/seed_registry.h"

namespace {

fuzzseeds::Bytes WithPrefix(uint8_t mode, uint16_t supported, uint8_t seed, const fuzzseeds::Bytes& stream) {
    fuzzseeds::Bytes out{mode, static_cast<uint8_t>(supported), static_cast<uint8_t>(supported >> 8), seed};
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

}  // namespace

VEMRA_FUZZ_SEEDS(texture) {
    struct Blob {
        const char* label;
        uint32_t format;
        uint16_t width, height;
        uint32_t mips;
        bool cube;
    };
    const Blob blobs[] = {
        {"argb-mips", qel::kTexFmtA8R8G8B8, 16, 8, 5, false},
        {"r5g6b5", qel::kTexFmtR5G6B5, 7, 5, 1, false},
        {"a8l8-cube", qel::kTexFmtA8L8, 4, 4, 3, true},
        {"dxt1-mips", qel::kTexFmtDXT1, 16, 16, 5, false},
        {"dxt3", qel::kTexFmtDXT3, 8, 4, 1, false},
        {"dxt5-odd", qel::kTexFmtDXT5, 10, 6, 2, false},
        {"a8", qel::kTexFmtA8, 3, 3, 1, false},
    };
    uint8_t seed = 1;
    for (const Blob& b : blobs) {
        datagen::TextureSpec spec;
        spec.format = b.format;
        spec.width = b.width;
        spec.height = b.height;
        spec.mipCount = b.mips;
        spec.cube = b.cube;
        // With and without the block formats sampleable, so both the direct and
        // the decoding paths are seeded.
        seeds.Input(std::string("blob-") + b.label, WithPrefix(0, 0xFFFF, seed++, datagen::BuildTextureBlob(spec)));
        seeds.Input(std::string("blob-decoded-") + b.label, WithPrefix(6, 0x000C, seed++, datagen::BuildTextureBlob(spec)));
    }
    for (uint32_t format = 0; format < qel::kRenderImageFormatCount; ++format)
        seeds.Input("image-" + std::to_string(format), WithPrefix(1, 0xFFFF, seed++, datagen::BuildRenderImage(format, 6, 3)));

    seeds.Word32("magic", qel::kTextureMagic);
    for (uint32_t format : {qel::kTexFmtA8R8G8B8, qel::kTexFmtR5G6B5, qel::kTexFmtDXT1, qel::kTexFmtDXT5, qel::kTexFmtA8L8})
        seeds.Word32("format_" + std::to_string(format), format);
    seeds.Word("flag_cube", std::string("\x00\x80", 2));
    seeds.Word("depth_byte", std::string(1, static_cast<char>(qel::kTextureDepthByte)));
    seeds.Word32("image_header_size", qel::kRenderImageHeaderSize);
}
