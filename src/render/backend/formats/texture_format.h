// The "PCD9" texture blob: a 24-byte header followed by the texel data of every
// level (cube maps level-major: level 0 of faces 0 to 5, then level 1, ...),
// rows tightly packed. Shared by the loader and tools/datagen's writer.
//
// Header, little-endian:
//   0  u32 magic "PCD9"           4  u32 format (a Direct3D format code or FOURCC)
//   8  u32 texel data size         12 u32 unused (0)
//   16 u16 width of level 0        18 u16 height of level 0 (cube maps: edge, edge)
//   20 u8  32                      21 u8  mip level count minus one
//   22 u16 flags: bits 0-2 address bits (wrap u, v, w), bit 3 keep every level,
//          bit 15 cube map
// Level sizes: A8R8G8B8, X8R8G8B8: w*h*4; R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4,
// A8L8: w*h*2; A8: w*h; "DXT1": ceil(w/4)*ceil(h/4)*8; "DXT2"-"DXT5": *16.
// Each level is half the previous one in both directions, never below 1.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qel {

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Texel format codes as stored in texture blobs (the graphics layer's codes).
constexpr uint32_t kTexFmtA8R8G8B8 = 21;
constexpr uint32_t kTexFmtX8R8G8B8 = 22;
constexpr uint32_t kTexFmtR5G6B5 = 23;
constexpr uint32_t kTexFmtX1R5G5B5 = 24;
constexpr uint32_t kTexFmtA1R5G5B5 = 25;
constexpr uint32_t kTexFmtA4R4G4B4 = 26;
constexpr uint32_t kTexFmtA8 = 28;
constexpr uint32_t kTexFmtG16R16 = 34;
constexpr uint32_t kTexFmtA8L8 = 51;
constexpr uint32_t kTexFmtD32 = 71;
constexpr uint32_t kTexFmtD15S1 = 73;
constexpr uint32_t kTexFmtD24S8 = 75;
constexpr uint32_t kTexFmtD24X8 = 77;
constexpr uint32_t kTexFmtD24X4S4 = 79;
constexpr uint32_t kTexFmtD16 = 80;
constexpr uint32_t kTexFmtD24FS8 = 83;
constexpr uint32_t kTexFmtR16F = 111;
constexpr uint32_t kTexFmtG16R16F = 112;
constexpr uint32_t kTexFmtR32F = 114;
constexpr uint32_t kTexFmtDXT1 = MakeFourCC('D', 'X', 'T', '1');
constexpr uint32_t kTexFmtDXT2 = MakeFourCC('D', 'X', 'T', '2');
constexpr uint32_t kTexFmtDXT3 = MakeFourCC('D', 'X', 'T', '3');
constexpr uint32_t kTexFmtDXT4 = MakeFourCC('D', 'X', 'T', '4');
constexpr uint32_t kTexFmtDXT5 = MakeFourCC('D', 'X', 'T', '5');
constexpr uint32_t kTexFmtINTZ = MakeFourCC('I', 'N', 'T', 'Z');
constexpr uint32_t kTexFmtRAWZ = MakeFourCC('R', 'A', 'W', 'Z');
constexpr uint32_t kTexFmtDF24 = MakeFourCC('D', 'F', '2', '4');
constexpr uint32_t kTexFmtDF16 = MakeFourCC('D', 'F', '1', '6');

constexpr uint32_t kTextureMagic = MakeFourCC('P', 'C', 'D', '9');
constexpr uint32_t kTextureHeaderSize = 24;
constexpr uint8_t kTextureDepthByte = 32;
constexpr uint16_t kTextureFlagAddressMask = 0x7;
constexpr uint16_t kTextureFlagKeepLevels = 0x8;
constexpr uint16_t kTextureFlagCube = 0x8000;
constexpr uint32_t kCubeFaceCount = 6;

struct TextureHeader {
    uint32_t magic = kTextureMagic;
    uint32_t format = 0;
    uint32_t dataSize = 0;
    uint32_t unused = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depthByte = kTextureDepthByte;
    uint8_t mipCountMinusOne = 0;
    uint16_t flags = 0;

    uint32_t MipCount() const { return static_cast<uint32_t>(mipCountMinusOne) + 1; }
    bool IsCube() const { return (flags & kTextureFlagCube) != 0; }
    uint32_t FaceCount() const { return IsCube() ? kCubeFaceCount : 1; }
};
static_assert(sizeof(TextureHeader) == kTextureHeaderSize);
static_assert(offsetof(TextureHeader, format) == 4 && offsetof(TextureHeader, dataSize) == 8 &&
              offsetof(TextureHeader, width) == 16 && offsetof(TextureHeader, height) == 18 &&
              offsetof(TextureHeader, depthByte) == 20 && offsetof(TextureHeader, mipCountMinusOne) == 21 &&
              offsetof(TextureHeader, flags) == 22);

TextureHeader LoadTextureHeader(const uint8_t* bytes24);
void StoreTextureHeader(uint8_t* bytes24, const TextureHeader& header);

bool IsDxtFormat(uint32_t format);
// 8 for "DXT1", 16 for "DXT2" to "DXT5", 0 otherwise.
uint32_t DxtBlockBytes(uint32_t format);
// Whether the format is in the level-size table above (the formats blobs carry).
bool IsTextureBlobFormat(uint32_t format);
// Bytes of one level of a blob format; 0 for any other format.
uint64_t TextureLevelSize(uint32_t format, uint32_t width, uint32_t height);
// Bytes of `mipCount` levels of one face, starting at width x height.
uint64_t TextureChainSize(uint32_t format, uint32_t width, uint32_t height, uint32_t mipCount);
// Bytes of every level of every face the header describes (a cube map's edge
// is its width).
uint64_t TextureDataSize(const TextureHeader& header);
// Width (or height) of level `level` given level 0's: halved per level, at least 1.
inline uint32_t TextureLevelExtent(uint32_t extent0, uint32_t level) {
    const uint32_t e = level >= 32 ? 0 : extent0 >> level;
    return e == 0 ? 1 : e;
}
// Levels of a full chain down to 1 x 1.
uint32_t TextureFullMipCount(uint32_t width, uint32_t height);

// Null when the header describes a texture the loader can build: the magic,
// a format of the level-size table, a width and height above 0, no more levels
// than a full chain. Otherwise the reason.
const char* CheckTextureHeader(const TextureHeader& header);

}  // namespace qel
