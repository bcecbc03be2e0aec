/*
 * Walks a byte range of texture source data through its mip levels and faces and writes each
 * touched piece into a locked destination level. UploadTexelRange keeps a running start offset,
 * cuts the range to the current level, locks it and picks one of four writes: zero fill, row copy,
 * block decode or texel conversion. The row helpers take offsets within the level and a source
 * pointer that already stands at the begin offset. Conversion and decoding leave out partial
 * units, so WidenTexelRange is there to round a range outward first. MemoryTexelLevels implements
 * the lock interface over plain byte vectors.
 */
#include "render/backend/formats/texel_upload.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/backend/formats/dxt_decode.h"
#include "render/backend/formats/texture_format.h"

namespace qel {

namespace {

// Bytes per unit of the source: a block for block-compressed formats, else a texel.
uint32_t SourceUnit(uint32_t format) {
    // Falls back to 1 for a format with no texel size, because WidenTexelRange divides by this
    // value.
    if (const uint32_t block = DxtBlockBytes(format)) return block;
    return GetPixelFormatInfo(format).bytesPerTexel ? GetPixelFormatInfo(format).bytesPerTexel : 1;
}

// Copies the level bytes [begin, end) (offsets within the level) that sit in
// rows of `rowBytes` into a locked level of pitch `pitch`, row by row.
void CopyRows(const uint8_t* src, uint64_t begin, uint64_t end, uint64_t rowBytes, const LockedTexelLevel& dst) {
    // With equal pitches, offsets in the level are also destination offsets, so one copy covers
    // all rows; it is cut at the locked size.
    if (dst.pitch == rowBytes) {
        const uint64_t stop = std::min<uint64_t>(end, dst.size);
        if (begin < stop) std::memcpy(dst.bits + begin, src, stop - begin);
        return;
    }
    const uint64_t width = std::min<uint64_t>(rowBytes, dst.pitch);
    uint64_t at = begin;
    while (at < end) {
        // Each pass handles at most one row, and the first may start in mid-row. With rowBytes 16,
        // pitch 20 and begin 24, row is 1, column is 8, run is at most 8, and the bytes land at
        // 28.
        const uint64_t row = at / rowBytes, column = at % rowBytes;
        const uint64_t run = std::min(end - at, rowBytes - column);
        if (column < width) {
            const uint64_t dstAt = row * dst.pitch + column;
            const uint64_t n = std::min(run, width - column);
            // A run that would pass the end of the locked level is dropped whole; `at` still
            // advances, so the source position stays in step.
            if (dstAt + n <= dst.size) std::memcpy(dst.bits + dstAt, src + (at - begin), n);
        }
        at += run;
    }
}

// Converts the whole texels of level bytes [begin, end) into the substitute.
void ConvertRows(const PixelFormatInfo& source, const uint8_t* src, uint64_t begin, uint64_t end, uint32_t width,
                 const LockedTexelLevel& dst) {
    const uint32_t inBytes = source.bytesPerTexel;
    const uint32_t outBytes = source.substitute->bytesPerTexel;
    // Rounds up while stop rounds down, so texels cut by either end of the range are left out. For
    // 2-byte texels and begin 5, texel is 3 and reading starts at src + 1.
    uint64_t texel = (begin + inBytes - 1) / inBytes;  // the first whole texel
    const uint64_t stop = end / inBytes;
    const uint64_t pitchTexels = dst.pitch / outBytes;
    while (texel < stop) {
        const uint64_t row = texel / width, column = texel % width;
        const uint64_t run = std::min<uint64_t>(stop - texel, width - column);
        if (column < pitchTexels) {
            const uint64_t n = std::min(run, pitchTexels - column);
            const uint64_t dstAt = row * dst.pitch + column * outBytes;
            if (dstAt + n * outBytes <= dst.size)
                ConvertTexels(source, src + (texel * inBytes - begin), dst.bits + dstAt, static_cast<uint32_t>(n));
        }
        texel += run;
    }
}

}  // namespace

MemoryTexelLevels::MemoryTexelLevels(uint32_t format, uint32_t width, uint32_t height, uint32_t mipCount,
                                     uint32_t faceCount, uint32_t rowPadding)
    : m_faces(faceCount) {
    for (uint32_t level = 0; level < mipCount; ++level) {
        const uint32_t w = TextureLevelExtent(width, level), h = TextureLevelExtent(height, level);
        const uint32_t block = DxtBlockBytes(format);
        const uint32_t rowBytes = block ? (w + 3) / 4 * block : w * GetPixelFormatInfo(format).bytesPerTexel;
        const uint32_t rows = block ? (h + 3) / 4 : h;
        m_pitches.push_back(rowBytes + rowPadding);
        // The faces of one level are stored next to each other, the order that Level() indexes
        // with level * m_faces + face.
        for (uint32_t face = 0; face < faceCount; ++face)
            m_levels.emplace_back(static_cast<size_t>(rowBytes + rowPadding) * rows, 0);
    }
}

bool MemoryTexelLevels::LockLevel(uint32_t face, uint32_t level, LockedTexelLevel* locked) {
    if (m_failLocks || face >= m_faces || level >= m_pitches.size()) return false;
    std::vector<uint8_t>& bytes = Level(face, level);
    locked->bits = bytes.data();
    locked->pitch = m_pitches[level];
    locked->size = bytes.size();
    return true;
}

uint64_t TexelSourceLayout::LevelSize(uint32_t level) const {
    const uint32_t w = TextureLevelExtent(width, level), h = TextureLevelExtent(height, level);
    if (const uint64_t size = TextureLevelSize(format, w, h)) return size;
    // Formats that only the engine makes (never a blob's), such as the
    // ripple maps' two 16-bit channels, are sized by the device format table.
    return IsDxtFormat(format) ? 0 : static_cast<uint64_t>(w) * h * GetPixelFormatInfo(format).bytesPerTexel;
}

uint64_t TexelSourceLayout::ChainSize() const {
    uint64_t total = 0;
    for (uint32_t level = 0; level < mipCount; ++level) total += LevelSize(level);
    return total;
}

uint64_t TexelSourceLayout::TotalSize() const { return ChainSize() * faceCount; }

void WidenTexelRange(const TexelSourceLayout& layout, uint64_t* offset, uint64_t* size) {
    const uint64_t total = layout.TotalSize();
    const uint64_t unit = SourceUnit(layout.format);
    uint64_t begin = std::min(*offset, total);
    uint64_t end = std::min(*offset + *size, total);
    // Every level starts on a whole unit: level sizes are whole texels or blocks.
    begin -= begin % unit;
    // With 8-byte blocks, offset 10 and size 10 become bytes 8 to 24. The cut to total keeps the
    // rounded end inside the data.
    end = std::min(total, (end + unit - 1) / unit * unit);
    *offset = begin;
    *size = end > begin ? end - begin : 0;
}

bool UploadTexelRange(const TexelSourceLayout& layout, const uint8_t* data, uint64_t offset, uint64_t size,
                      const PixelFormatInfo* substitute, ITexelLevelAccess& access) {
    const uint64_t total = layout.TotalSize();
    if (offset >= total || size == 0) return true;
    const uint64_t end = std::min(offset + size, total);
    const bool dxt = IsDxtFormat(layout.format);
    const PixelFormatInfo& source = GetPixelFormatInfo(layout.format);
    uint64_t levelStart = 0;
    for (uint32_t level = 0; level < layout.mipCount && levelStart < end; ++level) {
        const uint64_t levelSize = layout.LevelSize(level);
        // levelStart advances per face inside the level loop, which matches the level-major source
        // order; the continue below still runs this step.
        for (uint32_t face = 0; face < layout.faceCount; ++face, levelStart += levelSize) {
            const uint64_t levelEnd = levelStart + levelSize;
            if (levelEnd <= offset) continue;
            if (levelStart >= end) break;
            const uint64_t begin = std::max(offset, levelStart) - levelStart;
            const uint64_t stop = std::min(end, levelEnd) - levelStart;
            // data holds only the requested range, so its index 0 is source byte `offset`. The
            // first touched level gives index 0, and a later one, where begin is 0, gives
            // levelStart - offset.
            const uint8_t* src = data ? data + (levelStart + begin - offset) : nullptr;
            const uint32_t w = TextureLevelExtent(layout.width, level);
            const uint32_t h = TextureLevelExtent(layout.height, level);

            LockedTexelLevel locked;
            // Levels handled before this one are already unlocked, and the level whose lock failed
            // gets no UnlockLevel call.
            if (!access.LockLevel(face, level, &locked)) return false;
            // A lock that succeeds with null bits gets no writes, but the level is still unlocked.
            if (locked.bits != nullptr) {
                if (src == nullptr) {
                    std::memset(locked.bits, 0, locked.size);
                } else if (substitute == nullptr) {
                    const uint64_t rowBytes =
                        dxt ? static_cast<uint64_t>((w + 3) / 4) * DxtBlockBytes(layout.format)
                            : static_cast<uint64_t>(w) * source.bytesPerTexel;
                    CopyRows(src, begin, stop, rowBytes, locked);
                } else if (dxt) {
                    // Only the blocks wholly inside the range: the decoder reads whole blocks.
                    const uint32_t block = DxtBlockBytes(layout.format);
                    // The first block rounds up and the end rounds down. With 8-byte blocks and
                    // level bytes 12 to 40, blocks 2 to 4 are decoded, reading from src + 4.
                    const uint64_t firstBlock = (begin + block - 1) / block;
                    const uint64_t lastEnd = stop / block;
                    if (lastEnd > firstBlock) {
                        DecodeDxtBlockRange(src + (firstBlock * block - begin), firstBlock, lastEnd - firstBlock, w,
                                            h, substitute->format, locked.bits, locked.pitch, locked.size,
                                            layout.format);
                    }
                } else {
                    ConvertRows(source, src, begin, stop, w, locked);
                }
            }
            access.UnlockLevel(face, level);
        }
    }
    return true;
}

}  // namespace qel
