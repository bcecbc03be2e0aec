// Moving a byte range of a texture's source data (the blob's texel data, all
// levels, cube maps level-major) into the levels of a device texture: copied
// as it is, converted into a substitute format, or decoded from blocks. Device
// textures reach their levels through ITexelLevelAccess, so the walk over
// levels, rows and blocks is the same for every graphics backend and for tests.
#pragma once
#include <cstdint>
#include <vector>

#include "render/backend/formats/pixel_format.h"

namespace qel {

// The source data's shape.
struct TexelSourceLayout {
    uint32_t format = 0;    // the blob's format
    uint32_t width = 0;     // level 0
    uint32_t height = 0;
    uint32_t mipCount = 1;
    uint32_t faceCount = 1;  // 6 for a cube map

    uint64_t LevelSize(uint32_t level) const;
    uint64_t ChainSize() const;   // one face, every level
    uint64_t TotalSize() const;   // every face
};

// A locked level: `size` bytes at `bits`, rows `pitch` bytes apart (block rows
// for block-compressed formats). Nothing is written outside it.
struct LockedTexelLevel {
    uint8_t* bits = nullptr;
    uint32_t pitch = 0;
    uint64_t size = 0;
};

class ITexelLevelAccess {
public:
    virtual ~ITexelLevelAccess() = default;
    // False ends the upload (the level could not be locked).
    virtual bool LockLevel(uint32_t face, uint32_t level, LockedTexelLevel* locked) = 0;
    virtual void UnlockLevel(uint32_t face, uint32_t level) = 0;
};

// Levels held in memory, packed or with padded rows: what a graphics backend
// keeps while a level is locked, and what tests look into.
class MemoryTexelLevels : public ITexelLevelAccess {
public:
    // Levels of `format` (the device format), halved from width x height, rows
    // padded by `rowPadding` bytes.
    MemoryTexelLevels(uint32_t format, uint32_t width, uint32_t height, uint32_t mipCount, uint32_t faceCount,
                      uint32_t rowPadding = 0);
    bool LockLevel(uint32_t face, uint32_t level, LockedTexelLevel* locked) override;
    void UnlockLevel(uint32_t, uint32_t) override { ++m_unlocks; }

    std::vector<uint8_t>& Level(uint32_t face, uint32_t level) { return m_levels[level * m_faces + face]; }
    uint32_t Pitch(uint32_t level) const { return m_pitches[level]; }
    uint32_t m_unlocks = 0;
    bool m_failLocks = false;

private:
    uint32_t m_faces;
    std::vector<std::vector<uint8_t>> m_levels;
    std::vector<uint32_t> m_pitches;
};

// Moves [offset, offset + size) of the source data into the levels it touches.
// `data` holds exactly those bytes, or is null to zero whole touched levels.
// With `substitute` (the source format's substitute row), texels are converted
// or blocks decoded: only whole texels and whole blocks of the range are
// written, so callers that stream into a substitute pass ranges of a kept copy
// widened with WidenTexelRange. Bytes past the source data are ignored.
// Returns false when a level could not be locked (what was written stays).
bool UploadTexelRange(const TexelSourceLayout& layout, const uint8_t* data, uint64_t offset, uint64_t size,
                      const PixelFormatInfo* substitute, ITexelLevelAccess& access);

// The smallest range of whole texels (or blocks) around [*offset, *offset +
// *size), cut to the source data.
void WidenTexelRange(const TexelSourceLayout& layout, uint64_t* offset, uint64_t* size);

}  // namespace qel
