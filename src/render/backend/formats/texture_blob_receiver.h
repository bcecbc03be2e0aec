// The streaming half of loading a "PCD9" texture blob: gathers the 24-byte
// header across chunks, checks it, drops top levels by the texture-detail
// setting, and hands the texel bytes on with their offset in the (shortened)
// texel data. The texture that owns it makes the device texture.
#pragma once
#include <cstdint>
#include <memory>

#include "render/backend/formats/texture_format.h"

namespace qel {

// What a texture does with the stream.
class ITextureBlobTarget {
public:
    virtual ~ITextureBlobTarget() = default;
    // A load (re)starts: any device texture made from an earlier header goes.
    virtual void DropDeviceTexture() = 0;
    // The header is complete and checked; `header` is after mip dropping.
    virtual void CreateDeviceTexture(const TextureHeader& header) = 0;
    // Texel bytes at `texelOffset` of the texel data the device texture holds
    // (the header's levels and faces); never past its end.
    virtual void ReceiveTexels(const uint8_t* data, uint64_t texelOffset, uint32_t size) = 0;
};

// Drops top levels of a 2D texture: up to `textureDetail` times, while the
// texture has more than one level, is larger than 32 in both directions and is
// neither a cube map nor marked to keep its levels. Returns the bytes skipped.
uint64_t DropTopMipLevels(TextureHeader* header, int32_t textureDetail);

class TextureBlobReceiver {
public:
    // Consecutive chunks of one blob; a chunk at an offset below 24 starts a
    // new load. A header that cannot describe a texture (see
    // CheckTextureHeader) ends the process with "Corrupt texture data passed
    // into PCTexture constructor!".
    void ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset, int32_t textureDetail,
                     ITextureBlobTarget& target);
    // Loading ended: the header copy is freed.
    void Resolve() { m_header.reset(); }

    // The header bytes as received (null before the first chunk and after Resolve).
    const uint8_t* GetData() const { return m_header.get(); }
    // The header flags without the cube bit; the low three are the address bits.
    uint16_t Flags() const { return m_flags; }
    void SetFlags(uint16_t flags) { m_flags = flags; }
    uint64_t SkippedBytes() const { return m_skipped; }
    // The header was complete and the device texture was asked for.
    bool Begun() const { return m_begun; }
    // The header the device texture was made from (valid once Begun).
    const TextureHeader& Header() const { return m_loaded; }

private:
    std::unique_ptr<uint8_t[]> m_header;
    TextureHeader m_loaded;
    uint64_t m_dataSize = 0;  // texel bytes of the loaded header
    uint64_t m_skipped = 0;
    uint16_t m_flags = 0;
    bool m_begun = false;
};

}  // namespace qel
