// Writes "PCD9" texture blobs and render images in the layouts of
// render/backend/formats.
#pragma once
#include <cstdint>

#include "datagen/archive_writer.h"
#include "render/backend/formats/render_image_format.h"
#include "render/backend/formats/texture_format.h"

namespace datagen {

struct TextureSpec {
    uint32_t format = qel::kTexFmtA8R8G8B8;
    uint16_t width = 1;
    uint16_t height = 1;     // ignored for a cube map: its faces are width x width
    uint32_t mipCount = 1;
    uint16_t flags = 0;      // address bits, keep-levels bit; the cube bit comes from `cube`
    bool cube = false;
    // Texel data of every level (and face, level-major); when empty, a pattern
    // that differs per level and face. Shorter data is padded with zeros,
    // longer data written as it is (damaged fixtures).
    Bytes texels;
};

// The texel bytes a spec's header describes.
uint64_t TextureSpecDataSize(const TextureSpec& spec);
// Header word 8 holds the texel byte count, byte 20 is 32.
Bytes BuildTextureBlob(const TextureSpec& spec);
// A texture of one level filled with one A8R8G8B8 colour (0xAARRGGBB).
Bytes BuildSolidTexture(uint16_t width, uint16_t height, uint32_t argb);
// A square A8R8G8B8 texture of `size` texels (one level): white, its alpha
// 255 at the centre falling off to 0 at the inscribed circle and outside it,
// the soft round spot a particle sprite draws.
Bytes BuildSpotTexture(uint16_t size);

// A render image: the 128-byte header and the level's texels (a pattern when
// `texels` is empty and the format is known).
Bytes BuildRenderImage(uint32_t formatIndex, uint32_t width, uint32_t height, const Bytes& texels = {});

// The demo data's resource file of textures: render-resource sections (type
// 12, sub-type 5) with ids 1 to 5: a one-colour A8R8G8B8 texture (the demo
// model's), a "DXT1" and a "DXT5" texture with mip chains, an A8 texture and a
// cube map.
inline constexpr const char* kDemoTexturesPath = "\\zev\\game\\pc\\textures\\demo_textures.res";
inline constexpr uint8_t kTextureSectionType = 12;
inline constexpr uint8_t kTextureSectionSubType = 5;
Bytes BuildDemoTextureResFile();

}  // namespace datagen
