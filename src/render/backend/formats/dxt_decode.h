// Software decoding of block-compressed ("DXT1" to "DXT5") texel data into
// A8R8G8B8, R5G6B5, A1R5G5B5 or A4R4G4B4, for adapters that cannot sample the
// blocks themselves. Works on any byte range of a level, so a level can be
// decoded as its bytes arrive.
#pragma once
#include <cstdint>

namespace qel {

// Decodes every block that the byte range [offset, offset + count) of a level
// touches. `level` holds the whole level's blocks (rows of (width + 3) / 4
// blocks, (height + 3) / 4 block rows); blocks outside the level are not read.
// Output texels are written at `out`, `outPitch` bytes a row (0: width x texel
// size), clipped to the level's width and height; `outSize` bounds every write
// (bytes from `out`). Output formats other than the four above write nothing.
void DecodeDxtBlocks(const uint8_t* level, uint64_t offset, uint64_t count, uint32_t width, uint32_t height,
                     uint32_t outFormat, uint8_t* out, uint32_t outPitch, uint64_t outSize, uint32_t fourCC);

// The same from a pointer to block `firstBlock` of the level, for `blockCount`
// blocks (cut to the level's blocks).
void DecodeDxtBlockRange(const uint8_t* blocks, uint64_t firstBlock, uint64_t blockCount, uint32_t width,
                         uint32_t height, uint32_t outFormat, uint8_t* out, uint32_t outPitch, uint64_t outSize,
                         uint32_t fourCC);

// One block of each kind: writes `columns` texels of each of `rows` rows
// (both at most 4) at `out`, rows `outPitch` bytes apart.
void DecodeDxt1Block(const uint8_t* block, uint32_t outFormat, uint8_t* out, uint32_t outPitch, uint32_t columns,
                     uint32_t rows);
void DecodeDxt3Block(const uint8_t* block, uint32_t outFormat, uint8_t* out, uint32_t outPitch, uint32_t columns,
                     uint32_t rows);
void DecodeDxt5Block(const uint8_t* block, uint32_t outFormat, uint8_t* out, uint32_t outPitch, uint32_t columns,
                     uint32_t rows);

}  // namespace qel
