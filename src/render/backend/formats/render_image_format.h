// The render image blob (user interface pictures): a 128-byte header, then
// one level of texels in the texture blob's level layout. Shared by the loader
// and tools/datagen's writer.
//
// Header, little-endian: offset 12 u32 format index, 20 u32 width, 24 u32
// height; the other bytes are not read (written as 0).
// Format index: 0 A1R5G5B5, 1 R5G6B5, 2 A4R4G4B4, 3 A8R8G8B8, 4 none (format
// 0), 5 "DXT1", 6 "DXT2", 7 "DXT3", 8 "DXT4", 9 "DXT5", 10 A8R8G8B8.
#pragma once
#include <cstdint>
#include <memory>

namespace qel {

constexpr uint32_t kRenderImageHeaderSize = 128;
constexpr uint32_t kRenderImageFormatCount = 11;
// The largest width or height an image may have (a texture's u16 extents).
constexpr uint32_t kRenderImageMaxExtent = 0xFFFF;

struct RenderImageHeader {
    uint32_t formatIndex = 3;
    uint32_t width = 0;
    uint32_t height = 0;
};

RenderImageHeader LoadRenderImageHeader(const uint8_t* bytes128);
void StoreRenderImageHeader(uint8_t* bytes128, const RenderImageHeader& header);
// The texel format of a format index; false for an index above 10.
bool RenderImageFormat(uint32_t formatIndex, uint32_t* format);

// Gathers the header across chunks and hands the texel bytes on.
class RenderImageReceiver {
public:
    class ITarget {
    public:
        virtual ~ITarget() = default;
        // The header is complete and usable: make the image's one-level texture.
        virtual void CreateImageTexture(uint32_t width, uint32_t height, uint32_t format) = 0;
        // Texel bytes at `texelOffset` of the level, never past its end.
        virtual void ReceiveTexels(const uint8_t* data, uint64_t texelOffset, uint32_t size) = 0;
    };

    // A chunk at offset 0 starts the image. A header with a format index above
    // 10 or a width or height of 0 or above 65535 leaves the image without a
    // texture and logs on "Render"; its texel bytes are ignored.
    void ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset, ITarget& target);

    bool HeaderComplete() const { return m_state != State::kGathering; }
    bool Usable() const { return m_state == State::kUsable; }
    const RenderImageHeader& Header() const { return m_header; }

private:
    enum class State { kGathering, kUsable, kRejected };
    std::unique_ptr<uint8_t[]> m_bytes;  // the header while it is gathered
    uint32_t m_have = 0;
    RenderImageHeader m_header;
    uint64_t m_levelSize = 0;
    State m_state = State::kGathering;
};

}  // namespace qel
