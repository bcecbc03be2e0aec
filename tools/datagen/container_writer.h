// Writes compressed resource containers ("VOKT"): a header, the block table,
// optional padding and the blocks, each stored or a zlib stream.
#pragma once
#include <cstdint>
#include <vector>

#include "datagen/archive_writer.h"

namespace datagen {

// One block as it lies in the container. `unpacked` is what the table claims.
struct ContainerBlockImage {
    uint8_t kind = 0;  // 0 or 1 stored, 2 zlib, others carry no output
    uint32_t unpacked = 0;
    Bytes packed;
};

ContainerBlockImage StoredBlock(const uint8_t* data, size_t size);
// A zlib stream (zlib header, 15-bit window) at `level`.
ContainerBlockImage ZlibBlock(const uint8_t* data, size_t size, int level = 9);

// Lays the blocks out: table, `paddingLength` bytes of padding, each block on a
// multiple of 16.
Bytes BuildContainerFromBlocks(const std::vector<ContainerBlockImage>& blocks, uint32_t paddingLength = 0);

enum class ContainerPacking { Stored, Zlib, Alternate };  // Alternate: zlib, stored, zlib, ...

// Cuts `data` into blocks of `blockSize` bytes (a multiple of 16, so that the
// output needs no padding between blocks) and packs them.
Bytes BuildContainer(const Bytes& data, uint32_t blockSize = 0x10000, ContainerPacking packing = ContainerPacking::Zlib,
                     uint32_t paddingLength = 0, int level = 9);

}  // namespace datagen
