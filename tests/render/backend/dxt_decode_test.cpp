/*
 * Feeds small hand-built DXT blocks to DecodeDxtBlocks and compares the texels it writes with
 * values worked out by hand. The first tests go through DecodeOne, which decodes one whole 4 x 4
 * block; the last three call the decoder directly to vary the level size and the source byte
 * range. Output buffers are filled with 0xCD or zero beforehand, so a byte the decoder should have
 * left alone shows up as changed.
 */
#include "render/backend/formats/dxt_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/backend/formats/texture_format.h"

namespace qel {
namespace {

// Packs the block low byte first: two 5:6:5 endpoints, then 32 bits of indices. Texel n takes bits
// 2n and 2n + 1, so (3u << 4) gives texel 2 index 3. The order of the endpoints picks the mode: c0
// > c1 gives four opaque colours, otherwise three and transparent black.
std::vector<uint8_t> Dxt1Block(uint16_t c0, uint16_t c1, uint32_t indices) {
    return {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8), static_cast<uint8_t>(c1),
            static_cast<uint8_t>(c1 >> 8), static_cast<uint8_t>(indices), static_cast<uint8_t>(indices >> 8),
            static_cast<uint8_t>(indices >> 16), static_cast<uint8_t>(indices >> 24)};
}

// Copies with memcpy because the byte vector has no uint32_t objects to point at; the word comes
// out in the host's byte order.
uint32_t Texel32(const std::vector<uint8_t>& out, size_t index) {
    uint32_t v;
    std::memcpy(&v, out.data() + index * 4, 4);
    return v;
}
uint16_t Texel16(const std::vector<uint8_t>& out, size_t index) {
    uint16_t v;
    std::memcpy(&v, out.data() + index * 2, 2);
    return v;
}

// The block's own length is the source size, so an 8-byte DXT1 block and a 16-byte DXT3 or DXT5
// block both work. Any output format other than A8R8G8B8 is taken as two bytes a texel, giving 32
// bytes instead of 64.
std::vector<uint8_t> DecodeOne(const std::vector<uint8_t>& block, uint32_t fourCC, uint32_t outFormat) {
    const uint32_t bytes = outFormat == kTexFmtA8R8G8B8 ? 4 : 2;
    std::vector<uint8_t> out(16 * bytes, 0xCD);
    DecodeDxtBlocks(block.data(), 0, block.size(), 4, 4, outFormat, out.data(), 0, out.size(), fourCC);
    return out;
}

TEST(DxtDecode, Dxt1EqualEndpointsUseThreeColoursWithTransparentBlackLast) {
    // Texel 0 index 0, texel 1 index 2, texel 2 index 3.
    const auto out = DecodeOne(Dxt1Block(0x8410, 0x8410, (2u << 2) | (3u << 4)), kTexFmtDXT1, kTexFmtA8R8G8B8);
    // 0x8410 holds red 16, green 32 and blue 16; shifted left by 3, 2 and 3 bits each becomes 128,
    // or 0x80.
    EXPECT_EQ(Texel32(out, 0), 0xFF808080u);
    EXPECT_EQ(Texel32(out, 1), 0xFF808080u);  // the average of equal colours
    EXPECT_EQ(Texel32(out, 2), 0u);           // transparent black
}

TEST(DxtDecode, ChannelsExpandByShiftingOnly) {
    const auto out = DecodeOne(Dxt1Block(0xF800, 0x001F, 0), kTexFmtDXT1, kTexFmtA8R8G8B8);
    EXPECT_EQ(Texel32(out, 0), 0xFFF80000u);  // red 248, not 255
    const auto green = DecodeOne(Dxt1Block(0x07E0, 0, 0), kTexFmtDXT1, kTexFmtA8R8G8B8);
    // Green has six bits, so it shifts by only 2: 63 << 2 = 252 = 0xFC.
    EXPECT_EQ(Texel32(green, 0), 0xFF00FC00u);
}

TEST(DxtDecode, FourColourInterpolationRoundsPerChannel) {
    // c0 white (248, 252, 248), c1 black: colour 2 = (2*c0 + 1) / 3, colour 3 = (c0 + 1) / 3.
    const auto out = DecodeOne(Dxt1Block(0xFFFF, 0x0000, (1u << 2) | (2u << 4) | (3u << 6)), kTexFmtDXT1,
                               kTexFmtA8R8G8B8);
    EXPECT_EQ(Texel32(out, 0), 0xFFF8FCF8u);
    EXPECT_EQ(Texel32(out, 1), 0xFF000000u);
    EXPECT_EQ(Texel32(out, 2), 0xFFA5A8A5u);  // 497/3 = 165, 505/3 = 168
    EXPECT_EQ(Texel32(out, 3), 0xFF535453u);  // 249/3 = 83, 253/3 = 84
}

TEST(DxtDecode, SixteenBitOutputsInterpolateOnTheirOwnChannelWidths) {
    // Index 0 stays on texel 0, and texels 1 to 3 take indices 1 to 3, so the four texels list the
    // whole colour table in order.
    const auto block = Dxt1Block(0xFFFF, 0x0000, (1u << 2) | (2u << 4) | (3u << 6));
    struct Case {
        uint32_t format;
        uint16_t texels[4];
    } cases[] = {
        // R5G6B5: (31, 63, 31) and black; colour 2 = (21, 42, 21), colour 3 = (10, 21, 10).
        {kTexFmtR5G6B5, {0xFFFF, 0x0000, (21 << 11) | (42 << 5) | 21, (10 << 11) | (21 << 5) | 10}},
        // A1R5G5B5: green loses its low bit; the alpha bit is set for DXT1.
        {kTexFmtA1R5G5B5, {0xFFFF, 0x8000, 0x8000 | (21 << 10) | (21 << 5) | 21, 0x8000 | (10 << 10) | (10 << 5) | 10}},
        // A4R4G4B4: top four bits, alpha 15.
        {kTexFmtA4R4G4B4, {0xFFFF, 0xF000, 0xF000 | (10 << 8) | (10 << 4) | 10, 0xF000 | (5 << 8) | (5 << 4) | 5}},
    };
    // The expected numbers come from interpolating the narrow channels directly: five bits give (2
    // * 31 + 1) / 3 = 21 and (31 + 1) / 3 = 10, six bits give 127 / 3 = 42 and 64 / 3 = 21.
    for (const Case& c : cases) {
        const auto out = DecodeOne(block, kTexFmtDXT1, c.format);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Texel16(out, i), c.texels[i]) << "format " << c.format << " texel " << i;
    }
}

TEST(DxtDecode, Dxt3AlphaNibblesShiftIntoTheHighBits) {
    std::vector<uint8_t> block(16, 0);
    block[0] = 0xF0 | 0x8;  // texel 0 alpha 8, texel 1 alpha 15
    const auto colour = Dxt1Block(0xFFFF, 0xFFFF, 0);
    // A DXT3 block keeps its 8 bytes of alpha first and the colour block after them.
    std::memcpy(block.data() + 8, colour.data(), 8);
    const auto argb = DecodeOne(block, kTexFmtDXT3, kTexFmtA8R8G8B8);
    EXPECT_EQ(Texel32(argb, 0) >> 24, 0x80u);
    // 15 << 4 = 240: the low four bits stay zero, so full alpha does not reach 255.
    EXPECT_EQ(Texel32(argb, 1) >> 24, 240u);
    EXPECT_EQ(Texel32(argb, 2) >> 24, 0u);
    const auto a4 = DecodeOne(block, kTexFmtDXT3, kTexFmtA4R4G4B4);
    // A four-bit target takes the nibble unchanged.
    EXPECT_EQ(Texel16(a4, 1) >> 12, 15u);
    const auto a1 = DecodeOne(block, kTexFmtDXT3, kTexFmtA1R5G5B5);
    EXPECT_EQ(Texel16(a1, 0) >> 15, 1u);  // top bit of 8
    EXPECT_EQ(Texel16(a1, 2) >> 15, 0u);
}

TEST(DxtDecode, Dxt5AlphaTablesOfBothModes) {
    std::vector<uint8_t> block(16, 0);
    const auto colour = Dxt1Block(0, 0, 0);
    std::memcpy(block.data() + 8, colour.data(), 8);
    // Eight-value mode (a1 < a0): indices 0..7 on texels 0..7.
    block[0] = 200;
    block[1] = 10;
    uint64_t bits = 0;
    // Index i sits at bit 3i, so the eight indices fill the low 24 bits; texels 8 to 15 keep index
    // 0.
    for (uint64_t i = 0; i < 8; ++i) bits |= i << (3 * i);
    for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
    auto out = DecodeOne(block, kTexFmtDXT5, kTexFmtA8R8G8B8);
    // Each entry is a weighted sum with 3 added before dividing by 7: entry 2 is 1213 / 7 = 173.
    const uint32_t eight[8] = {200, 10, (6 * 200 + 10 + 3) / 7, (5 * 200 + 20 + 3) / 7, (4 * 200 + 30 + 3) / 7,
                               (3 * 200 + 40 + 3) / 7, (2 * 200 + 50 + 3) / 7, (200 + 60 + 3) / 7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Texel32(out, i) >> 24, eight[i]) << i;
    // Six-value mode with 0 and 255 at the end.
    block[0] = 10;
    block[1] = 200;
    // The index bytes are the same as before; swapping the endpoints' order alone switches the
    // mode.
    out = DecodeOne(block, kTexFmtDXT5, kTexFmtA8R8G8B8);
    // Here the divisor is 5 and the rounding term 2: entry 2 is 242 / 5 = 48.
    const uint32_t six[8] = {10, 200, (40 + 200 + 2) / 5, (30 + 400 + 2) / 5, (20 + 600 + 2) / 5, (10 + 800 + 2) / 5,
                             0, 255};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Texel32(out, i) >> 24, six[i]) << i;
}

TEST(DxtDecode, NarrowLevelWritesOnlyItsColumnsAndRows) {
    const auto block = Dxt1Block(0xFFFF, 0xFFFF, 0);
    std::vector<uint8_t> out(4 * 4 * 4, 0xCD);  // room for 4 x 4, level is 2 x 1
    DecodeDxtBlocks(block.data(), 0, 8, 2, 1, kTexFmtA8R8G8B8, out.data(), 0, out.size(), kTexFmtDXT1);
    EXPECT_EQ(Texel32(out, 0), 0xFFF8FCF8u);
    EXPECT_EQ(Texel32(out, 1), 0xFFF8FCF8u);
    // Rows are packed tightly, so the 2 x 1 level ends after 2 * 4 = 8 bytes and the other 56 must
    // keep their fill.
    for (size_t i = 8; i < out.size(); ++i) EXPECT_EQ(out[i], 0xCD) << "byte " << i;
}

// 12 x 12: three blocks a row (not a power of two). Each block has its own
// colour; the last column and row of blocks of a 10 x 10 level are clipped.
TEST(DxtDecode, BlocksAreAddressedByDivisionAndClippedToTheLevel) {
    for (uint32_t size : {12u, 10u}) {
        std::vector<uint8_t> level;
        for (uint16_t b = 0; b < 9; ++b) {
            // The block number goes into the five red bits, where 0 to 8 fit; equal endpoints with
            // index 0 paint the whole block in it.
            const auto block = Dxt1Block(static_cast<uint16_t>(b << 11), static_cast<uint16_t>(b << 11), 0);
            level.insert(level.end(), block.begin(), block.end());
        }
        // The 64 extra bytes catch a write past the end of the level.
        std::vector<uint8_t> out(size * size * 4 + 64, 0xCD);
        DecodeDxtBlocks(level.data(), 0, level.size(), size, size, kTexFmtA8R8G8B8, out.data(), 0, out.size(),
                        kTexFmtDXT1);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x) {
                // A 10-texel side still takes three blocks, the last showing two texels. Texel (9,
                // 5) lies in block 1 * 3 + 2 = 5, whose red is 5 << 3 = 40.
                const uint32_t b = (y / 4) * 3 + x / 4;
                ASSERT_EQ(Texel32(out, y * size + x), 0xFF000000u | ((b << 3) << 16)) << size << ": " << x << "," << y;
            }
        for (size_t i = size * size * 4; i < out.size(); ++i) ASSERT_EQ(out[i], 0xCD) << size;
    }
}

TEST(DxtDecode, RangesDecodeOnlyTheBlocksTheyTouch) {
    std::vector<uint8_t> level;
    for (int b = 0; b < 4; ++b) {
        const auto block = Dxt1Block(0xFFFF, 0xFFFF, 0);
        level.insert(level.end(), block.begin(), block.end());
    }
    // Zero works as the untouched mark because decoded texels are opaque and so never zero.
    std::vector<uint8_t> out(8 * 8 * 4, 0);
    // Bytes 9 to 17: blocks 1 and 2.
    DecodeDxtBlocks(level.data(), 9, 9, 8, 8, kTexFmtA8R8G8B8, out.data(), 0, out.size(), kTexFmtDXT1);
    EXPECT_EQ(Texel32(out, 0), 0u);               // block 0
    EXPECT_NE(Texel32(out, 4), 0u);               // block 1
    // The level is two blocks wide, so block 2 starts at row 4, texel 4 * 8.
    EXPECT_NE(Texel32(out, 4 * 8), 0u);           // block 2
    EXPECT_EQ(Texel32(out, 4 * 8 + 4), 0u);       // block 3
    // A range past the level's blocks writes nothing.
    std::vector<uint8_t> untouched(out.size(), 0);
    // Four blocks of 8 bytes end at byte 32, so this range starts just past the last one.
    DecodeDxtBlocks(level.data(), 32, 64, 8, 8, kTexFmtA8R8G8B8, untouched.data(), 0, untouched.size(), kTexFmtDXT1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(out.size(), 0));
}

}  // namespace
}  // namespace qel
