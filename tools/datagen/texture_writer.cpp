/*
 * Turns texture descriptions into bytes: a header, then texels taken from the spec, painted as a
 * colour or spot, or generated as a pattern. The solid and spot builders only fill a spec and
 * leave header and size to the blob builder, which also makes the demo file's compressed, alpha
 * and cube samples. Render images have their own header and path but share the pattern generator.
 */
#include "datagen/texture_writer.h"

#include <algorithm>
#include <cmath>

#include "datagen/res_writer.h"

namespace datagen {

namespace {

// A linear congruential generator in wrapping 32-bit arithmetic, so the same size and seed give
// the same bytes on every run. Bits 16 to 23 are used because the low bits of such a sequence
// repeat after short periods.
Bytes Pattern(uint64_t size, uint32_t seed) {
    Bytes out(size);
    uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return out;
}

}  // namespace

// Has to fill the header as BuildTextureBlob does, or the size returned here no longer matches the
// one that function pads to.
uint64_t TextureSpecDataSize(const TextureSpec& spec) {
    qel::TextureHeader h;
    h.format = spec.format;
    h.width = spec.width;
    h.height = spec.cube ? spec.width : spec.height;
    h.mipCountMinusOne = static_cast<uint8_t>(spec.mipCount - 1);
    h.flags = static_cast<uint16_t>(spec.flags | (spec.cube ? qel::kTextureFlagCube : 0));
    return qel::TextureDataSize(h);
}

Bytes BuildTextureBlob(const TextureSpec& spec) {
    qel::TextureHeader h;
    h.format = spec.format;
    h.width = spec.width;
    h.height = spec.cube ? spec.width : spec.height;
    // Levels are stored less one: a chain of 7 is written as 6.
    h.mipCountMinusOne = static_cast<uint8_t>(spec.mipCount - 1);
    h.flags = static_cast<uint16_t>(spec.flags | (spec.cube ? qel::kTextureFlagCube : 0));
    const uint64_t size = qel::TextureDataSize(h);
    Bytes texels = spec.texels.empty() ? Pattern(size, spec.format ^ spec.width) : spec.texels;
    if (texels.size() < size) texels.resize(size, 0);
    // Taken after padding, so short data reports the described size and longer data its own
    // length.
    h.dataSize = static_cast<uint32_t>(texels.size());
    Bytes out(qel::kTextureHeaderSize);
    qel::StoreTextureHeader(out.data(), h);
    out.insert(out.end(), texels.begin(), texels.end());
    return out;
}

Bytes BuildSolidTexture(uint16_t width, uint16_t height, uint32_t argb) {
    TextureSpec spec;
    spec.width = width;
    spec.height = height;
    // Bytes go lowest first: 0xFF8090A0 is stored as A0 90 80 FF.
    for (uint32_t i = 0; i < static_cast<uint32_t>(width) * height; ++i)
        for (int b = 0; b < 4; ++b) spec.texels.push_back(static_cast<uint8_t>(argb >> (8 * b)));
    return BuildTextureBlob(spec);
}

Bytes BuildSpotTexture(uint16_t size) {
    TextureSpec spec;
    spec.width = spec.height = size;
    const float half = static_cast<float>(size) / 2.0f;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            // Samples at texel centres. With size 4, texel (1, 1) has dx = dy = -0.25, a falloff
            // of about 0.646 and alpha 107; the corner texel lies beyond distance 1 and is clamped
            // to 0.
            const float dx = (static_cast<float>(x) + 0.5f - half) / half;
            const float dy = (static_cast<float>(y) + 0.5f - half) / half;
            const float falloff = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
            const auto alpha = static_cast<uint8_t>(std::lround(255.0f * falloff * falloff));
            spec.texels.insert(spec.texels.end(), {0xFF, 0xFF, 0xFF, alpha});
        }
    return BuildTextureBlob(spec);
}

Bytes BuildRenderImage(uint32_t formatIndex, uint32_t width, uint32_t height, const Bytes& texels) {
    Bytes out(qel::kRenderImageHeaderSize);
    qel::StoreRenderImageHeader(out.data(), {formatIndex, width, height});
    // Given texels are written as they are, without padding or a check against the header's
    // dimensions.
    if (!texels.empty()) {
        out.insert(out.end(), texels.begin(), texels.end());
        return out;
    }
    uint32_t format = 0;
    // An unknown format or a side above 4096 yields the header alone, which also bounds the size
    // of the generated pattern.
    if (qel::RenderImageFormat(formatIndex, &format) && width <= 4096 && height <= 4096) {
        const Bytes pattern = Pattern(qel::TextureLevelSize(format, width, height), formatIndex);
        out.insert(out.end(), pattern.begin(), pattern.end());
    }
    return out;
}

Bytes BuildDemoTextureResFile() {
    TextureSpec dxt1;
    dxt1.format = qel::kTexFmtDXT1;
    dxt1.width = dxt1.height = 64;
    // Full chain down to one texel: 64, 32, 16, 8, 4, 2, 1.
    dxt1.mipCount = 7;
    dxt1.flags = 0x3;
    TextureSpec dxt5 = dxt1;
    dxt5.format = qel::kTexFmtDXT5;
    dxt5.width = 32;
    dxt5.height = 16;
    dxt5.mipCount = 6;
    TextureSpec a8;
    a8.format = qel::kTexFmtA8;
    a8.width = a8.height = 16;
    a8.mipCount = 5;
    TextureSpec cube;
    cube.format = qel::kTexFmtA8R8G8B8;
    cube.width = 8;
    cube.mipCount = 4;
    cube.cube = true;
    const Bytes blobs[] = {BuildSolidTexture(4, 4, 0xFF8090A0u), BuildTextureBlob(dxt1), BuildTextureBlob(dxt5),
                           BuildTextureBlob(a8), BuildTextureBlob(cube)};
    ResFileSpec file;
    uint32_t id = 1;
    for (const Bytes& blob : blobs) {
        ResSectionSpec section;
        section.type = kTextureSectionType;
        section.subType = kTextureSectionSubType;
        section.id = id++;
        section.data = blob;
        file.sections.push_back(std::move(section));
    }
    return BuildResFile(file);
}

}  // namespace datagen
