// The compressed resource container: a 16-byte header, a table of blocks and the
// blocks themselves, each stored or a zlib stream. Readers never see it: the
// decompressing file system (resolve_decompressor.h) unpacks it on the fly.
//
// Layout, little-endian, offsets from the container's start:
//   0   "VOKT"             4   unused word
//   8   block count B      12  padding length P
//   16  B table entries of 8 bytes, then P bytes of padding, then zero bytes up to
//       the next multiple of 16, then the blocks in table order, each starting on
//       a multiple of 16 (filler between blocks, none after the last).
// In the output each block takes its unpacked size rounded up to 16, except the
// last, which is not padded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace qel {

constexpr uint8_t kContainerMagic[4] = {'V', 'O', 'K', 'T'};
constexpr uint32_t kContainerHeaderSize = 16;
constexpr uint32_t kContainerTableEntrySize = 8;
// The one output window every block is unpacked into; no block may be larger.
constexpr uint32_t kContainerWindowSize = 0x100000;
// The disk layer holds at most 512 KB of a read at a time; a block whose bytes
// (and filler) need more could never lie whole in its buffer.
constexpr uint32_t kContainerMaxBlockInput = 0x80000 - 16;

// Block kinds (bits 0 to 7 of the first table word).
constexpr uint8_t kContainerBlockStored = 0;
constexpr uint8_t kContainerBlockStoredAlt = 1;
constexpr uint8_t kContainerBlockZlib = 2;

struct ContainerHeader {
    uint8_t magic[4];
    uint32_t unused;
    uint32_t blockCount;
    uint32_t paddingLength;
};
static_assert(sizeof(ContainerHeader) == kContainerHeaderSize);
static_assert(offsetof(ContainerHeader, blockCount) == 8 && offsetof(ContainerHeader, paddingLength) == 12);

struct ContainerBlock {
    uint32_t kindAndSize;  // kind in bits 0 to 7, unpacked size in bits 8 to 31
    uint32_t packedSize;

    uint8_t Kind() const { return static_cast<uint8_t>(kindAndSize & 0xFFu); }
    uint32_t UnpackedSize() const { return kindAndSize >> 8; }
    bool IsStored() const { return Kind() == kContainerBlockStored || Kind() == kContainerBlockStoredAlt; }
    bool IsZlib() const { return Kind() == kContainerBlockZlib; }
    bool HasOutput() const { return IsStored() || IsZlib(); }
};
static_assert(sizeof(ContainerBlock) == kContainerTableEntrySize);

inline uint32_t LoadLE32(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}
inline uint16_t LoadLE16(const void* p) {
    const auto* b = static_cast<const uint8_t*>(p);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
inline void StoreLE32(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(v);
    b[1] = static_cast<uint8_t>(v >> 8);
    b[2] = static_cast<uint8_t>(v >> 16);
    b[3] = static_cast<uint8_t>(v >> 24);
}
inline uint64_t RoundUp16(uint64_t v) { return (v + 15u) & ~uint64_t{15}; }

// True when `size` bytes at `data` start with the container magic and hold a
// whole header.
bool IsContainer(const void* data, uint32_t size);

// Reads the 16-byte header. False when the magic differs or the block count is
// not below fileSize / 8.
bool ParseContainerHeader(const void* bytes16, uint64_t fileSize, ContainerHeader* header);

// Decodes table entry `index` from the raw table bytes.
ContainerBlock ContainerTableEntry(const uint8_t* table, uint32_t index);

// Bytes block `index` of `count` adds to the output: its unpacked size, rounded up
// to 16 unless it is the last; 0 for kinds that give no output.
uint64_t ContainerBlockOutputSize(const ContainerBlock& block, uint32_t index, uint32_t count);

// Checks a whole block table against the file: every block fits the window and
// the disk layer's buffer, stored blocks keep their size, and the blocks end
// within fileSize. Fills the total output size. `error` names the first fault.
bool CheckContainerTable(const uint8_t* table, uint32_t count, uint32_t paddingLength, uint64_t fileSize,
                         uint64_t* outputSize, std::string* error = nullptr);

// Inflates one zlib block (zlib header, 15-bit window) into `room` bytes at
// `destination`, allocating nothing. True only when the stream ends cleanly and
// yields exactly `unpacked` bytes.
bool InflateContainerBlock(const void* source, uint32_t packed, void* destination, uint32_t room,
                           uint32_t unpacked);

// Unpacks a whole container held in memory (tools, tests and fuzzing); false with
// a reason for anything a reader would call corrupt.
bool UnpackContainer(const uint8_t* data, size_t size, std::string* output, std::string* error = nullptr);

}  // namespace qel
