/*
 * Turns compressed 4 x 4 blocks into plain texels. DecodeDxtBlocks converts a byte range to block
 * numbers and hands over to DecodeDxtBlockRange, which places each block in the image, clips it,
 * checks it against the output size and picks the decoder for its kind. A decoder builds a palette
 * already packed in the output format, expands its alpha block if it has one, and lets WriteTexels
 * combine the two. No state is kept between calls, so ranges of a level can be decoded in any
 * order.
 */
#include "render/backend/formats/dxt_decode.h"

#include <cstring>

#include "render/backend/formats/texture_format.h"

namespace qel {

namespace {

struct Rgb {
    uint32_t r, g, b;
};

// The palette of a colour block in the output format, and whether the block
// carries its own alpha (set in the palette: "DXT1") or gets it from an alpha block.
struct Palette {
    uint32_t colour[4];
};

// Assembled byte by byte, so the block needs no alignment and the host's byte order does not
// matter.
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Channel values of an R5G6B5 word reduced to the output format's channel widths.
inline Rgb Channels(uint16_t c, uint32_t outFormat) {
    // The low bits of a widened channel stay zero: white, 0xFFFF, becomes 248, 252, 248 in
    // A8R8G8B8.
    const uint32_t r5 = c >> 11, g6 = (c >> 5) & 0x3F, b5 = c & 0x1F;
    switch (outFormat) {
        case kTexFmtA8R8G8B8:
            return {r5 << 3, g6 << 2, b5 << 3};
        case kTexFmtA1R5G5B5:
            return {r5, g6 >> 1, b5};
        case kTexFmtA4R4G4B4:
            return {r5 >> 1, g6 >> 2, b5 >> 1};
        default:  // R5G6B5
            return {r5, g6, b5};
    }
}

// Takes channels already reduced by Channels for the same format; a wider value would spill into
// the neighbouring field.
inline uint32_t Pack(const Rgb& c, uint32_t outFormat, bool opaque) {
    switch (outFormat) {
        case kTexFmtA8R8G8B8:
            return (opaque ? 0xFF000000u : 0) | (c.r << 16) | (c.g << 8) | c.b;
        case kTexFmtA1R5G5B5:
            return (opaque ? 0x8000u : 0) | (c.r << 10) | (c.g << 5) | c.b;
        case kTexFmtA4R4G4B4:
            return (opaque ? 0xF000u : 0) | (c.r << 8) | (c.g << 4) | c.b;
        default:
            return (c.r << 11) | (c.g << 5) | c.b;
    }
}

// `fourColour`: DXT2 to DXT5 always, DXT1 when c0 > c1. `opaque`: DXT1 colours
// carry full alpha; the others get theirs from the alpha block.
inline Palette MakePalette(uint16_t c0, uint16_t c1, uint32_t outFormat, bool fourColour, bool opaque) {
    const Rgb a = Channels(c0, outFormat), b = Channels(c1, outFormat);
    Palette p;
    p.colour[0] = Pack(a, outFormat, opaque);
    p.colour[1] = Pack(b, outFormat, opaque);
    if (fourColour) {
        // Blends the reduced channels, not the stored ones. The + 1 rounds to the nearest third:
        // reds of 31 and 0 give 21 here and 10 in the next entry.
        p.colour[2] = Pack({(2 * a.r + b.r + 1) / 3, (2 * a.g + b.g + 1) / 3, (2 * a.b + b.b + 1) / 3}, outFormat,
                           opaque);
        p.colour[3] = Pack({(a.r + 2 * b.r + 1) / 3, (a.g + 2 * b.g + 1) / 3, (a.b + 2 * b.b + 1) / 3}, outFormat,
                           opaque);
    } else {
        // The midpoint rounds down: 31 and 0 give 15.
        p.colour[2] = Pack({(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2}, outFormat, opaque);
        // R5G6B5 has no alpha bits, so there this entry is plain black.
        p.colour[3] = 0;  // transparent black
    }
    return p;
}

// An 8-bit alpha placed in the output format's alpha bits.
inline uint32_t AlphaBits8(uint32_t a, uint32_t outFormat) {
    switch (outFormat) {
        case kTexFmtA8R8G8B8:
            return a << 24;
        case kTexFmtA1R5G5B5:
            // One bit of alpha is left: 128 and above set it, 127 and below clear it.
            return (a >> 7) << 15;
        case kTexFmtA4R4G4B4:
            return (a >> 4) << 12;
        default:
            return 0;
    }
}

// A 4-bit alpha placed in the output format's alpha bits.
inline uint32_t AlphaBits4(uint32_t a, uint32_t outFormat) {
    switch (outFormat) {
        case kTexFmtA8R8G8B8:
            // Fills the upper half of the alpha byte only, so the highest value, 15, becomes 0xF0.
            return a << 28;
        case kTexFmtA1R5G5B5:
            return (a >> 3) << 15;
        case kTexFmtA4R4G4B4:
            return a << 12;
        default:
            return 0;
    }
}

inline bool ValidOutput(uint32_t outFormat) {
    return outFormat == kTexFmtA8R8G8B8 || outFormat == kTexFmtR5G6B5 || outFormat == kTexFmtA1R5G5B5 ||
           outFormat == kTexFmtA4R4G4B4;
}

// Writes a block's texels: palette colour by 2-bit index (low bits first, rows
// top to bottom), ORed with a per-texel alpha when `alpha` is given.
inline void WriteTexels(const Palette& p, uint32_t indices, const uint32_t* alpha, uint32_t outFormat, uint8_t* out,
                        uint32_t outPitch, uint32_t columns, uint32_t rows) {
    if (outFormat == kTexFmtA8R8G8B8) {
        for (uint32_t y = 0; y < rows; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(out + y * outPitch);
            // Each row owns one byte of the indices and starts from it afresh, so columns clipped
            // from one row do not shift the next. Row 2 starts at bit 16.
            uint32_t bits = indices >> (8 * y);
            for (uint32_t x = 0; x < columns; ++x, bits >>= 2) {
                uint32_t v = p.colour[bits & 3];
                // The OR needs a palette packed with `opaque` false, whose alpha bits are zero.
                // The alpha array is always four texels wide, whatever `columns` is.
                if (alpha) v |= alpha[y * 4 + x];
                std::memcpy(row + x, &v, 4);
            }
        }
        return;
    }
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* row = out + y * outPitch;
        uint32_t bits = indices >> (8 * y);
        for (uint32_t x = 0; x < columns; ++x, bits >>= 2) {
            uint32_t v = p.colour[bits & 3];
            if (alpha) v |= alpha[y * 4 + x];
            const uint16_t t = static_cast<uint16_t>(v);
            std::memcpy(row + 2 * x, &t, 2);
        }
    }
}

void Dxt1(const uint8_t* block, uint32_t outFormat, uint8_t* out, uint32_t outPitch, uint32_t columns,
          uint32_t rows) {
    const uint16_t c0 = Load16(block), c1 = Load16(block + 2);
    // The raw 16-bit words are compared, not the converted colours. 0xF800 before 0x001F gives
    // four colours; swapped or equal words give three and a transparent black.
    const Palette p = MakePalette(c0, c1, outFormat, c0 > c1, true);
    WriteTexels(p, Load32(block + 4), nullptr, outFormat, out, outPitch, columns, rows);
}

void Dxt3(const uint8_t* block, uint32_t outFormat, uint8_t* out, uint32_t outPitch, uint32_t columns,
          uint32_t rows) {
    // The alpha block takes the first 8 bytes, the colour block the next 8.
    const uint8_t* colour = block + 8;
    const Palette p = MakePalette(Load16(colour), Load16(colour + 2), outFormat, true, false);
    uint32_t alpha[16];
    // Two texels share a byte, low half first: texel 5 is the high half of byte 2.
    for (uint32_t i = 0; i < 16; ++i) alpha[i] = AlphaBits4((block[i / 2] >> (4 * (i & 1))) & 0xF, outFormat);
    WriteTexels(p, Load32(colour + 4), alpha, outFormat, out, outPitch, columns, rows);
}

void Dxt5(const uint8_t* block, uint32_t outFormat, uint8_t* out, uint32_t outPitch, uint32_t columns,
          uint32_t rows) {
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t table[8] = {a0, a1};
    // The order of the two end values selects the table. With a0 = 255 and a1 = 0 six steps in
    // sevenths lie between them, the first being (6 * 255 + 3) / 7 = 219.
    if (a1 < a0) {
        for (uint32_t i = 1; i <= 6; ++i) table[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        // Equal or ascending end values leave room for four steps in fifths, then fixed 0 and 255.
        // With a0 = 0 and a1 = 255 the first step is 257 / 5 = 51.
        for (uint32_t i = 1; i <= 4; ++i) table[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        table[6] = 0;
        table[7] = 255;
    }
    uint32_t values[8];
    for (uint32_t i = 0; i < 8; ++i) values[i] = AlphaBits8(table[i], outFormat);
    uint64_t bits = 0;
    // Gathers the 48 index bits in one word because 3-bit indices cross byte borders: texel 2 uses
    // bits 6 to 8. Running from the last byte down leaves block[2], which holds texel 0, lowest.
    for (int i = 5; i >= 0; --i) bits = (bits << 8) | block[2 + i];
    uint32_t alpha[16];
    for (uint32_t i = 0; i < 16; ++i, bits >>= 3) alpha[i] = values[bits & 7];
    const uint8_t* colour = block + 8;
    const Palette p = MakePalette(Load16(colour), Load16(colour + 2), outFormat, true, false);
    WriteTexels(p, Load32(colour + 4), alpha, outFormat, out, outPitch, columns, rows);
}

}  // namespace

void DecodeDxt1Block(const uint8_t* block, uint32_t outFormat, uint8_t* out, uint32_t outPitch, uint32_t columns,
                     uint32_t rows) {
    // Extents are cut to 4, but nothing here knows the size of `out`: the caller must have room
    // for every row. A pitch of 0 is not replaced either, unlike in the range decoders.
    if (ValidOutput(outFormat)) Dxt1(block, outFormat, out, outPitch, columns < 4 ? columns : 4, rows < 4 ? rows : 4);
}
void DecodeDxt3Block(const uint8_t* block, uint32_t outFormat, uint8_t* out, uint32_t outPitch, uint32_t columns,
                     uint32_t rows) {
    if (ValidOutput(outFormat)) Dxt3(block, outFormat, out, outPitch, columns < 4 ? columns : 4, rows < 4 ? rows : 4);
}
void DecodeDxt5Block(const uint8_t* block, uint32_t outFormat, uint8_t* out, uint32_t outPitch, uint32_t columns,
                     uint32_t rows) {
    if (ValidOutput(outFormat)) Dxt5(block, outFormat, out, outPitch, columns < 4 ? columns : 4, rows < 4 ? rows : 4);
}

void DecodeDxtBlocks(const uint8_t* level, uint64_t offset, uint64_t count, uint32_t width, uint32_t height,
                     uint32_t outFormat, uint8_t* out, uint32_t outPitch, uint64_t outSize, uint32_t fourCC) {
    const uint32_t blockBytes = DxtBlockBytes(fourCC);
    // Guards the divisions below, and keeps offset + count - 1 from wrapping when both are 0.
    if (blockBytes == 0 || count == 0) return;
    const uint64_t first = offset / blockBytes;
    // Blocks touched only in part are included: with 8-byte blocks, offset 12 and count 8 cover
    // bytes 12 to 19, so blocks 1 and 2. Such a block is decoded whole, so when a level arrives in
    // pieces, the range that brings its remaining bytes decodes it again.
    const uint64_t last = (offset + count - 1) / blockBytes;
    const uint64_t total = static_cast<uint64_t>((width + 3) / 4) * ((height + 3) / 4);
    // Leaves before a pointer beyond the level is formed; an excess at the end is cut by
    // DecodeDxtBlockRange.
    if (first >= total) return;
    DecodeDxtBlockRange(level + first * blockBytes, first, last - first + 1, width, height, outFormat, out, outPitch,
                        outSize, fourCC);
}

void DecodeDxtBlockRange(const uint8_t* blocks, uint64_t first, uint64_t blockCount, uint32_t width,
                         uint32_t height, uint32_t outFormat, uint8_t* out, uint32_t outPitch, uint64_t outSize,
                         uint32_t fourCC) {
    const uint32_t blockBytes = DxtBlockBytes(fourCC);
    if (blockBytes == 0 || blockCount == 0 || width == 0 || height == 0 || !ValidOutput(outFormat)) return;
    const uint32_t texelBytes = outFormat == kTexFmtA8R8G8B8 ? 4 : 2;
    // Must come before the clipping below, where a pitch of 0 would hold no texels and every block
    // would be skipped.
    if (outPitch == 0) outPitch = width * texelBytes;
    // Blocks are addressed by division: a level's blocks per row need not be a
    // power of two (odd sizes below the top level, non-power-of-two textures).
    const uint64_t blocksPerRow = (width + 3) / 4;
    const uint64_t blockRows = (height + 3) / 4;
    const uint64_t total = blocksPerRow * blockRows;
    uint64_t last = first + blockCount - 1;
    if (first >= total) return;
    if (last >= total) last = total - 1;
    // DXT2 shares the DXT3 path, so its premultiplied colours come out as stored. Any other code
    // that has a block size is decoded as DXT5.
    auto decode = fourCC == kTexFmtDXT1 ? &Dxt1 : (fourCC == kTexFmtDXT2 || fourCC == kTexFmtDXT3) ? &Dxt3 : &Dxt5;
    for (uint64_t i = first; i <= last; ++i) {
        // A width of 10 makes 3 blocks a row, so block 4 is column 1, row 1 and starts at texel 4,
        // 4. Column 2 starts at 8 and keeps 2 columns.
        const uint32_t column = static_cast<uint32_t>(i % blocksPerRow);
        const uint32_t row = static_cast<uint32_t>(i / blocksPerRow);
        const uint32_t x = column * 4, y = row * 4;
        uint32_t columns = width - x < 4 ? width - x : 4;
        const uint32_t rows = height - y < 4 ? height - y : 4;
        // The output's pitch may hold fewer texels than the level (a smaller
        // locked level): clip to it as well.
        const uint64_t pitchTexels = outPitch / texelBytes;
        if (x >= pitchTexels) continue;
        if (x + columns > pitchTexels) columns = static_cast<uint32_t>(pitchTexels - x);
        const uint64_t start = static_cast<uint64_t>(y) * outPitch + static_cast<uint64_t>(x) * texelBytes;
        // Ends after the last row's texels, not after its full pitch, so a final row without
        // padding still fits. A 4 x 4 block of 4-byte texels at pitch 16 ends at 3 * 16 + 16 = 64.
        const uint64_t end = start + static_cast<uint64_t>(rows - 1) * outPitch + columns * texelBytes;
        // A block that would pass the end is left out whole, not cut.
        if (end > outSize) continue;
        // `blocks` points at block `first`, not at the level's start, hence the subtraction.
        decode(blocks + (i - first) * blockBytes, outFormat, out + start, outPitch, columns, rows);
    }
}

}  // namespace qel
