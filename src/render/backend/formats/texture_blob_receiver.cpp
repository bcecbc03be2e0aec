/*
 * Consumes a texture blob in consecutive chunks: collects header bytes until they are complete,
 * then has the target create its texture and forwards texel bytes at rebased offsets. A chunk that
 * starts inside the header resets the load state, and m_begun keeps later chunks from processing
 * the header again. Dropped top levels shorten the stored header and are counted in m_skipped,
 * which moves the point where texel offset 0 lies.
 */
#include "render/backend/formats/texture_blob_receiver.h"

#include <algorithm>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"

namespace qel {

uint64_t DropTopMipLevels(TextureHeader* header, int32_t textureDetail) {
    uint64_t skipped = 0;
    if (header->mipCountMinusOne == 0) return 0;
    for (int32_t i = 0; i < textureDetail; ++i) {
        if (header->width <= 32 || header->height <= 32) break;
        if (header->flags & (kTextureFlagCube | kTextureFlagKeepLevels)) break;
        // Must come before the halving, since it is the size of the level being dropped. 256 x 64
        // in DXT1 adds 64 * 16 * 8 = 8192 and becomes 128 x 32, where the next pass stops.
        skipped += TextureLevelSize(header->format, header->width, header->height);
        header->width = static_cast<uint16_t>(header->width / 2);
        header->height = static_cast<uint16_t>(header->height / 2);
        if (--header->mipCountMinusOne == 0) break;
    }
    return skipped;
}

void TextureBlobReceiver::ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset, int32_t textureDetail,
                                      ITextureBlobTarget& target) {
    if (!m_header) {
        m_header = std::make_unique<uint8_t[]>(kTextureHeaderSize);
        std::memset(m_header.get(), 0, kTextureHeaderSize);
    }
    if (offset < kTextureHeaderSize) {
        target.DropDeviceTexture();
        m_begun = false;
        m_flags = 0;
        m_skipped = 0;
        m_dataSize = 0;
        // The buffer is not cleared on a restart, so a header split over several chunks builds up
        // piece by piece.
        const uint32_t n = std::min<uint32_t>(kTextureHeaderSize - offset, size);
        std::memcpy(m_header.get() + offset, data, n);
    }
    const uint64_t chunkEnd = static_cast<uint64_t>(offset) + size;
    if (chunkEnd < kTextureHeaderSize) return;

    if (!m_begun) {
        TextureHeader header = LoadTextureHeader(m_header.get());
        if (const char* why = CheckTextureHeader(header)) {
            QEL_DPRINTF(g_dcRender, "texture blob: %s\n", why);
            FatalError("Corrupt texture data passed into PCTexture constructor!");
        }
        m_flags = static_cast<uint16_t>(header.flags & ~kTextureFlagCube);
        // The header copy keeps what was dropped, so that a later chunk sees the
        // loaded sizes; a failed device texture never drops levels twice.
        m_skipped = DropTopMipLevels(&header, textureDetail) * header.FaceCount();
        StoreTextureHeader(m_header.get(), header);
        m_loaded = header;
        // Computed from the shortened header's format and extents, not read from its dataSize
        // field.
        m_dataSize = TextureDataSize(header);
        m_begun = true;
        target.CreateDeviceTexture(header);
    }

    const uint64_t start = kTextureHeaderSize + m_skipped;
    uint64_t texelOffset = 0;
    if (offset < start) {
        // With 8192 bytes dropped, start is 8216: a 1000-byte chunk at offset 8000 loses 216 bytes
        // and delivers 784 at texel offset 0.
        const uint64_t skip = start - offset;
        if (skip >= size) return;
        data += skip;
        size -= static_cast<uint32_t>(skip);
    } else {
        texelOffset = offset - start;
    }
    // Bytes past the texel data the header describes are not the texture's.
    if (texelOffset >= m_dataSize) return;
    const uint64_t n = std::min<uint64_t>(size, m_dataSize - texelOffset);
    if (n > 0) target.ReceiveTexels(data, texelOffset, static_cast<uint32_t>(n));
}

}  // namespace qel
