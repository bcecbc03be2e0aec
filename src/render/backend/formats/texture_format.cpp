/*
 * Converts the texture blob header between its 24 stored bytes and a struct, and derives data
 * sizes from format, extents and level count. The size functions build on each other: one level,
 * then the chain of one face, then all faces. BytesPerTexel and DxtBlockBytes both return 0 for
 * formats they don't cover, and the format tests and sizes rest on that.
 */
#include "render/backend/formats/texture_format.h"

#include <cstring>

namespace qel {

namespace {

// Assembles the value byte by byte, so the result depends on neither the host's byte order nor the
// pointer's alignment. The casts come before the shifts because a top byte of 128 or more would
// not fit a signed int after << 24.
uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Store32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
void Store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The formats listed here, together with the DXT ones, are what IsTextureBlobFormat accepts.
// Adding a case therefore also lets CheckTextureHeader pass that format.
uint32_t BytesPerTexel(uint32_t format) {
    switch (format) {
        case kTexFmtA8R8G8B8:
        case kTexFmtX8R8G8B8:
            return 4;
        case kTexFmtR5G6B5:
        case kTexFmtX1R5G5B5:
        case kTexFmtA1R5G5B5:
        case kTexFmtA4R4G4B4:
        case kTexFmtA8L8:
            return 2;
        case kTexFmtA8:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

TextureHeader LoadTextureHeader(const uint8_t* b) {
    TextureHeader h;
    h.magic = Load32(b + 0);
    h.format = Load32(b + 4);
    h.dataSize = Load32(b + 8);
    h.unused = Load32(b + 12);
    h.width = Load16(b + 16);
    h.height = Load16(b + 18);
    h.depthByte = b[20];
    h.mipCountMinusOne = b[21];
    h.flags = Load16(b + 22);
    return h;
}

void StoreTextureHeader(uint8_t* b, const TextureHeader& h) {
    Store32(b + 0, h.magic);
    Store32(b + 4, h.format);
    Store32(b + 8, h.dataSize);
    Store32(b + 12, h.unused);
    Store16(b + 16, h.width);
    Store16(b + 18, h.height);
    b[20] = h.depthByte;
    b[21] = h.mipCountMinusOne;
    Store16(b + 22, h.flags);
}

bool IsDxtFormat(uint32_t format) { return DxtBlockBytes(format) != 0; }

uint32_t DxtBlockBytes(uint32_t format) {
    if (format == kTexFmtDXT1) return 8;
    if (format == kTexFmtDXT2 || format == kTexFmtDXT3 || format == kTexFmtDXT4 || format == kTexFmtDXT5) return 16;
    return 0;
}

bool IsTextureBlobFormat(uint32_t format) { return BytesPerTexel(format) != 0 || IsDxtFormat(format); }

uint64_t TextureLevelSize(uint32_t format, uint32_t width, uint32_t height) {
    // Partial blocks count as whole ones: 10 x 6 in DXT1 is 3 * 2 * 8 = 48 bytes. The cast makes
    // the product 64-bit.
    if (const uint32_t block = DxtBlockBytes(format))
        return static_cast<uint64_t>((width + 3) / 4) * ((height + 3) / 4) * block;
    return static_cast<uint64_t>(width) * height * BytesPerTexel(format);
}

uint64_t TextureChainSize(uint32_t format, uint32_t width, uint32_t height, uint32_t mipCount) {
    uint64_t total = 0;
    // Small block-compressed levels still cost a full block each: 4 x 4 in DXT1 with 3 levels is 8
    // + 8 + 8 = 24 bytes.
    for (uint32_t level = 0; level < mipCount; ++level)
        total += TextureLevelSize(format, TextureLevelExtent(width, level), TextureLevelExtent(height, level));
    return total;
}

uint64_t TextureDataSize(const TextureHeader& header) {
    // A cube map's faces are square with the header's width as their edge.
    const uint32_t height = header.IsCube() ? header.width : header.height;
    return TextureChainSize(header.format, header.width, height, header.MipCount()) * header.FaceCount();
}

uint32_t TextureFullMipCount(uint32_t width, uint32_t height) {
    uint32_t largest = width > height ? width : height;
    uint32_t count = 1;
    // The longer side decides: 256 x 64 takes 8 halvings to reach 1, so the count is 9.
    while (largest > 1) {
        largest >>= 1;
        ++count;
    }
    return count;
}

// The first failing test gives the reason. The results are string literals, so the caller has
// nothing to free.
const char* CheckTextureHeader(const TextureHeader& header) {
    if (header.magic != kTextureMagic) return "not a \"PCD9\" texture";
    if (!IsTextureBlobFormat(header.format)) return "unknown texel format";
    if (header.width == 0 || header.height == 0) return "zero width or height";
    if (header.MipCount() > TextureFullMipCount(header.width, header.height)) return "more levels than a full chain";
    return nullptr;
}

}  // namespace qel
