/*
 * Validates and unpacks a container made of a header, a table of block sizes, padding, and blocks
 * that are each stored or zlib-compressed. UnpackContainer checks the header, then has the whole
 * table checked, and only then walks the blocks, so its copy loop needs no bounds tests of its
 * own. That loop and CheckContainerTable must advance the file position by the same steps, or the
 * checked ranges would not be the ones read.
 */
#include "data/res/container_format.h"

#include <zlib.h>

#include <cstring>

namespace qel {
namespace {

// zlib's inflate state and its 32 KB window come from this block on the caller's
// stack, so an inflate job allocates nothing.
struct InflateArena {
    // The 32 KB window leaves 16 KB for the inflate state. The thread that inflates needs stack
    // for the whole block.
    alignas(16) unsigned char bytes[48 * 1024];
    size_t used = 0;
};

voidpf ArenaAlloc(voidpf opaque, uInt items, uInt size) {
    auto* arena = static_cast<InflateArena*>(opaque);
    // Rounding each request up to 16 keeps the next pointer aligned: 20 bytes take 32.
    const size_t want = (static_cast<size_t>(items) * size + 15u) & ~size_t{15};
    // Z_NULL makes zlib report a memory error, which InflateContainerBlock turns into false.
    if (want > sizeof arena->bytes - arena->used) return Z_NULL;
    void* p = arena->bytes + arena->used;
    arena->used += want;
    return p;
}

// Nothing is given back singly; the arena ends with the stack frame that holds it.
void ArenaFree(voidpf, voidpf) {}

}  // namespace

bool IsContainer(const void* data, uint32_t size) {
    return data && size >= kContainerHeaderSize && std::memcmp(data, kContainerMagic, 4) == 0;
}

// Reads 16 bytes unconditionally, so the caller must have them. The fields are filled in even when
// the result is false.
bool ParseContainerHeader(const void* bytes16, uint64_t fileSize, ContainerHeader* header) {
    const auto* b = static_cast<const uint8_t*>(bytes16);
    std::memcpy(header->magic, b, 4);
    header->unused = LoadLE32(b + 4);
    header->blockCount = LoadLE32(b + 8);
    header->paddingLength = LoadLE32(b + 12);
    if (std::memcmp(header->magic, kContainerMagic, 4) != 0) return false;
    // A table entry takes 8 bytes, so this rejects absurd counts early: an 800-byte file may claim
    // at most 99 blocks. The header and padding are not counted here.
    return header->blockCount < fileSize / 8;
}

ContainerBlock ContainerTableEntry(const uint8_t* table, uint32_t index) {
    const uint8_t* e = table + static_cast<size_t>(index) * kContainerTableEntrySize;
    return ContainerBlock{LoadLE32(e), LoadLE32(e + 4)};
}

// Every block but the last is padded to 16 in the output, so two blocks of 20 bytes give 32 + 20 =
// 52.
uint64_t ContainerBlockOutputSize(const ContainerBlock& block, uint32_t index, uint32_t count) {
    if (!block.HasOutput()) return 0;
    return index + 1 == count ? block.UnpackedSize() : RoundUp16(block.UnpackedSize());
}

bool CheckContainerTable(const uint8_t* table, uint32_t count, uint32_t paddingLength, uint64_t fileSize,
                         uint64_t* outputSize, std::string* error) {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    // The sum is made in 64 bits, so large 32-bit counts and paddings cannot wrap past the test.
    if (kContainerHeaderSize + uint64_t{kContainerTableEntrySize} * count + paddingLength > fileSize)
        return fail("block table or padding runs past the end of the file");
    uint64_t position = RoundUp16(kContainerHeaderSize + uint64_t{kContainerTableEntrySize} * count + paddingLength);
    uint64_t output = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const ContainerBlock block = ContainerTableEntry(table, i);
        const bool last = i + 1 == count;
        position = RoundUp16(position);
        if (block.HasOutput()) {
            if (RoundUp16(block.UnpackedSize()) > kContainerWindowSize)
                return fail("block " + std::to_string(i) + " unpacks to more than the output window");
            // UnpackContainer copies packedSize bytes into a window sized from the unpacked size,
            // so the two must agree.
            if (block.IsStored() && block.packedSize != block.UnpackedSize())
                return fail("stored block " + std::to_string(i) + " changes size");
        }
        // The last block counts unrounded, since the file may end right after it.
        const uint64_t input = last ? block.packedSize : RoundUp16(block.packedSize);
        if (input > kContainerMaxBlockInput)
            return fail("block " + std::to_string(i) + " is larger than a read can hold");
        position += block.packedSize;
        if (position > fileSize) return fail("block " + std::to_string(i) + " runs past the end of the file");
        output += ContainerBlockOutputSize(block, i, count);
    }
    // The total is summed in 64 bits, so passing the 32-bit limit shows here instead of wrapping.
    if (output > UINT32_MAX) return fail("output larger than 4 GB");
    if (outputSize) *outputSize = output;
    return true;
}

bool InflateContainerBlock(const void* source, uint32_t packed, void* destination, uint32_t room,
                           uint32_t unpacked) {
    if (unpacked > room) return false;
    InflateArena arena;
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    stream.zalloc = &ArenaAlloc;
    stream.zfree = &ArenaFree;
    stream.opaque = &arena;
    // 15 window bits accept windows up to 32 KB and expect a zlib header.
    if (inflateInit2(&stream, 15) != Z_OK) return false;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = packed;
    stream.next_out = static_cast<Bytef*>(destination);
    stream.avail_out = room;
    const int result = inflate(&stream, Z_SYNC_FLUSH);
    // The room may exceed the claimed size, so reaching the stream's end is not enough: with 20
    // claimed and room for 32, a stream of 25 bytes ends normally but is refused.
    const bool ok = result == Z_STREAM_END && stream.total_out == unpacked;
    inflateEnd(&stream);
    return ok;
}

// The output is cleared first, and a failure midway leaves the blocks unpacked so far in it.
bool UnpackContainer(const uint8_t* data, size_t size, std::string* output, std::string* error) {
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    output->clear();
    ContainerHeader header;
    // Clamping keeps a size above 32 bits from being cut down to a small number.
    if (!IsContainer(data, size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size)) ||
        !ParseContainerHeader(data, size, &header))
        return fail("bad header");
    const uint64_t tableEnd = kContainerHeaderSize + uint64_t{kContainerTableEntrySize} * header.blockCount;
    // CheckContainerTable reads entries without knowing where the data ends, apart from the size
    // it is given, so the table's extent is settled first.
    if (tableEnd > size) return fail("block table runs past the end of the file");
    const uint8_t* table = data + kContainerHeaderSize;
    uint64_t total = 0;
    if (!CheckContainerTable(table, header.blockCount, header.paddingLength, size, &total, error)) return false;
    output->reserve(total);
    uint64_t position = RoundUp16(tableEnd + header.paddingLength);
    std::string window;
    for (uint32_t i = 0; i < header.blockCount; ++i) {
        const ContainerBlock block = ContainerTableEntry(table, i);
        position = RoundUp16(position);
        const uint8_t* in = data + position;
        // Advanced before the skip below, because a block without output still occupies its bytes
        // in the file.
        position += block.packedSize;
        if (!block.HasOutput()) continue;
        // The zero fill supplies the padding: a 20-byte block that is not last is appended with 12
        // zeros.
        window.assign(RoundUp16(block.UnpackedSize()), '\0');
        if (block.IsStored()) {
            std::memcpy(window.data(), in, block.packedSize);
        } else if (!InflateContainerBlock(in, block.packedSize, window.data(), static_cast<uint32_t>(window.size()),
                                          block.UnpackedSize())) {
            return fail("zlib block does not inflate to its size");
        }
        output->append(window.data(), ContainerBlockOutputSize(block, i, header.blockCount));
    }
    return true;
}

}  // namespace qel
