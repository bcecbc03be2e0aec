// Seeds of the decompressing reader: containers the container writer packs,
// with stored and zlib blocks, padding after the table, a short last block and
// a plain file that is no container at all, and a damaged one.
#include <string>

#include "data/res/container_format.h"
#include "datagen/container_writer.h"
#include "seeds/seed_registry.h"

namespace {

datagen::Bytes Sample(size_t size) {
    datagen::Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
    return bytes;
}

}  // namespace

VEMRA_FUZZ_SEEDS(container) {
    const datagen::Bytes data = Sample(5000);
    seeds.Input("stored", datagen::BuildContainer(data, 0x800, datagen::ContainerPacking::Stored));
    seeds.Input("zlib", datagen::BuildContainer(data, 0x800, datagen::ContainerPacking::Zlib));
    seeds.Input("alternate-padded", datagen::BuildContainer(data, 0x400, datagen::ContainerPacking::Alternate, 5));
    seeds.Input("one-zlib-block", datagen::BuildContainer(Sample(300), 0x10000, datagen::ContainerPacking::Zlib, 0, 1));

    // A short stored block, a block of a kind that gives no output, a zlib block
    // of a size that is no multiple of 16 at the end.
    const datagen::Bytes a = Sample(40), b = Sample(77);
    datagen::ContainerBlockImage silent{7, 0, datagen::Bytes(16, 0)};
    seeds.Input("mixed-kinds", datagen::BuildContainerFromBlocks(
                                   {datagen::StoredBlock(a.data(), a.size()), silent, datagen::ZlibBlock(b.data(), b.size())}));
    // Blocks with no bytes at the end of the file, the last a zlib block that
    // cannot inflate to the size it claims: damaged, yet every byte is parsed
    // before it is.
    seeds.Input("empty-zlib-tail", datagen::BuildContainerFromBlocks({datagen::StoredBlock(a.data(), a.size()),
                                                                      datagen::ContainerBlockImage{0, 0, {}},
                                                                      datagen::ContainerBlockImage{2, qel::kContainerWindowSize, {}}}));
    seeds.Input("no-blocks", datagen::BuildContainerFromBlocks({}));
    seeds.Input("plain-file", std::string("not a container, passed through as it is\n"));

    seeds.Word("magic", std::string(reinterpret_cast<const char*>(qel::kContainerMagic), 4));
    seeds.Word32("kind_stored_16", (16u << 8) | qel::kContainerBlockStored);
    seeds.Word32("kind_stored_alt_16", (16u << 8) | qel::kContainerBlockStoredAlt);
    seeds.Word32("kind_zlib_4096", (4096u << 8) | qel::kContainerBlockZlib);
    seeds.Word32("window", qel::kContainerWindowSize);
    seeds.Word32("window_kind_zlib", (qel::kContainerWindowSize << 8) | qel::kContainerBlockZlib);
    seeds.Word32("max_block_input", qel::kContainerMaxBlockInput);
    seeds.Word("zlib_best", std::string("\x78\xDA", 2));
    seeds.Word("zlib_default", std::string("\x78\x9C", 2));
    seeds.Word("zlib_fast", std::string("\x78\x01", 2));
}
