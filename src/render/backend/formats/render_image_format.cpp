/*
 * Reads and writes the fixed header of a render image and turns a stream of chunks into one
 * texture plus its texel bytes. RenderImageReceiver collects header bytes until all 128 are there,
 * checks them, has the target create the texture and from then on forwards texel data clipped to
 * the level. The outcome of the check holds until a chunk at offset 0 starts over.
 */
#include "render/backend/formats/render_image_format.h"

#include <algorithm>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "render/backend/formats/texture_format.h"

namespace qel {

namespace {

uint32_t Load32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The position is the format index stored in files, so the order must not change. Indices 3 and 10
// share a format, so a format does not lead back to a single index.
constexpr uint32_t kFormats[kRenderImageFormatCount] = {
    kTexFmtA1R5G5B5, kTexFmtR5G6B5, kTexFmtA4R4G4B4, kTexFmtA8R8G8B8, 0,           kTexFmtDXT1,
    kTexFmtDXT2,     kTexFmtDXT3,   kTexFmtDXT4,     kTexFmtDXT5,     kTexFmtA8R8G8B8,
};

}  // namespace

// Takes the values as they are; ReceiveData does the range checks.
RenderImageHeader LoadRenderImageHeader(const uint8_t* b) {
    RenderImageHeader h;
    h.formatIndex = Load32(b + 12);
    h.width = Load32(b + 20);
    h.height = Load32(b + 24);
    return h;
}

void StoreRenderImageHeader(uint8_t* b, const RenderImageHeader& h) {
    std::memset(b, 0, kRenderImageHeaderSize);
    Store32(b + 12, h.formatIndex);
    Store32(b + 20, h.width);
    Store32(b + 24, h.height);
}

// Success does not imply a non-zero format: index 4 returns true and gives 0. On failure the
// output is left untouched.
bool RenderImageFormat(uint32_t formatIndex, uint32_t* format) {
    if (formatIndex >= kRenderImageFormatCount) return false;
    *format = kFormats[formatIndex];
    return true;
}

void RenderImageReceiver::ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset, ITarget& target) {
    if (offset == 0) {
        m_state = State::kGathering;
        m_have = 0;
        m_levelSize = 0;
    }
    uint64_t at = offset;
    if (m_state == State::kGathering) {
        // The header may come in several chunks; only consecutive bytes count.
        if (at != m_have) return;
        if (!m_bytes) m_bytes = std::make_unique<uint8_t[]>(kRenderImageHeaderSize);
        const uint32_t n = std::min(kRenderImageHeaderSize - m_have, size);
        std::memcpy(m_bytes.get() + m_have, data, n);
        m_have += n;
        data += n;
        size -= n;
        at += n;
        if (m_have < kRenderImageHeaderSize) return;
        m_header = LoadRenderImageHeader(m_bytes.get());
        m_bytes.reset();
        uint32_t format = 0;
        if (!RenderImageFormat(m_header.formatIndex, &format)) {
            QEL_DPRINTF(g_dcRender, "render image: unknown format index %u\n", m_header.formatIndex);
            m_state = State::kRejected;
        } else if (m_header.width == 0 || m_header.height == 0 || m_header.width > kRenderImageMaxExtent ||
                   m_header.height > kRenderImageMaxExtent) {
            QEL_DPRINTF(g_dcRender, "render image: bad size %u x %u\n", m_header.width, m_header.height);
            m_state = State::kRejected;
        } else {
            m_state = State::kUsable;
            m_levelSize = TextureLevelSize(format, m_header.width, m_header.height);
            target.CreateImageTexture(m_header.width, m_header.height, format);
        }
    }
    // A chunk that completes the header falls through to here with its remainder. With 100 bytes
    // held, 60 more at offset 100 finish the header with 28 and leave 32 texel bytes at level
    // offset 0.
    if (m_state != State::kUsable || size == 0) return;
    if (at < kRenderImageHeaderSize) {  // a later chunk that repeats header bytes
        // A chunk of 20 bytes at offset 120 loses its first 8 and delivers 12 from level offset 0.
        const uint64_t skip = kRenderImageHeaderSize - at;
        if (skip >= size) return;
        data += skip;
        size -= static_cast<uint32_t>(skip);
        at = kRenderImageHeaderSize;
    }
    const uint64_t texelOffset = at - kRenderImageHeaderSize;
    if (texelOffset >= m_levelSize) return;
    // Cuts off data after the level, so the target never gets bytes beyond its end. The result is
    // at most size and fits 32 bits.
    const uint64_t n = std::min<uint64_t>(size, m_levelSize - texelOffset);
    target.ReceiveTexels(data, texelOffset, static_cast<uint32_t>(n));
}

}  // namespace qel
