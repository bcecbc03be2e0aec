/*
 * Cuts data into blocks, packs each one stored or as a zlib stream, and lays them out behind a
 * header and a table. BuildContainer cuts and chooses; BuildContainerFromBlocks writes the list as
 * given without checking it, so blocks built by hand pass through too.
 */
#include "datagen/container_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "data/res/container_format.h"

namespace datagen {
namespace {

void Put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Align16(Bytes& out) {
    while (out.size() % 16) out.push_back(0);
}

}  // namespace

ContainerBlockImage StoredBlock(const uint8_t* data, size_t size) {
    return ContainerBlockImage{qel::kContainerBlockStored, static_cast<uint32_t>(size), Bytes(data, data + size)};
}

ContainerBlockImage ZlibBlock(const uint8_t* data, size_t size, int level) {
    // compressBound gives the worst-case size, so the output fits; compress2 then writes the real
    // size back for the resize.
    uLongf packedSize = compressBound(static_cast<uLong>(size));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, data, static_cast<uLong>(size), level) != Z_OK)
        throw std::runtime_error("zlib compress failed");
    packed.resize(packedSize);
    return ContainerBlockImage{qel::kContainerBlockZlib, static_cast<uint32_t>(size), std::move(packed)};
}

Bytes BuildContainerFromBlocks(const std::vector<ContainerBlockImage>& blocks, uint32_t paddingLength) {
    Bytes out(qel::kContainerMagic, qel::kContainerMagic + 4);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(blocks.size()));
    Put32(out, paddingLength);
    for (const ContainerBlockImage& b : blocks) {
        // The kind takes the low byte, so an unpacked size must stay below 2^24: 0x10000 bytes of
        // zlib (kind 2) give 0x01000002.
        Put32(out, (b.unpacked << 8) | b.kind);
        Put32(out, static_cast<uint32_t>(b.packed.size()));
    }
    out.insert(out.end(), paddingLength, 0);
    for (const ContainerBlockImage& b : blocks) {
        // Counts from the container's start, after the padding: one block and no padding put 24
        // bytes in front, so the block starts at 32.
        Align16(out);
        out.insert(out.end(), b.packed.begin(), b.packed.end());
    }
    return out;
}

Bytes BuildContainer(const Bytes& data, uint32_t blockSize, ContainerPacking packing, uint32_t paddingLength,
                     int level) {
    if (blockSize == 0 || blockSize % 16) throw std::invalid_argument("block size must be a multiple of 16");
    std::vector<ContainerBlockImage> blocks;
    // 100,000 bytes at the default size give blocks of 65,536 and 34,464; empty data gives none.
    for (size_t at = 0, i = 0; at < data.size(); at += blockSize, ++i) {
        const size_t n = std::min<size_t>(blockSize, data.size() - at);
        const bool zlib = packing == ContainerPacking::Zlib || (packing == ContainerPacking::Alternate && i % 2 == 0);
        blocks.push_back(zlib ? ZlibBlock(data.data() + at, n, level) : StoredBlock(data.data() + at, n));
    }
    return BuildContainerFromBlocks(blocks, paddingLength);
}

}  // namespace datagen
