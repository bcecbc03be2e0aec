// The dynamic vertex buffer of the weather renderer: 64 KB of vertex memory
// locked once per streak pass, filled with screen-quad vertices (32 bytes:
// the device's primitive vertex) and drawn as quad lists. A lock never hands
// out more than the buffer holds, and a quad list never reads past what the
// lock handed out. Game thread only.
#pragma once
#include <cstdint>
#include <memory>

namespace qel {

class PCTexture;

class WeatherVertexBuffer {
public:
    static constexpr uint32_t kBytes = 0x10000;
    static constexpr uint32_t kVertexBytes = 32;

    // `bytes` of vertex memory (flags unused); null when more than kBytes
    // are asked, for 0 and while it is locked.
    void* Lock(uint32_t bytes, uint32_t flags);
    void Unlock();
    bool IsLocked() const { return m_locked != 0; }
    // The bytes the last lock handed out (0 before any).
    uint32_t LockedBytes() const { return m_lockedBytes; }
    // Draws `quads` quads of 4 vertices from `firstVertex` of the memory last
    // locked, unlocked again, with the render-state word `state`, when
    // `accept(flag)` returns non-zero (null: always). Quads past the memory
    // locked are not drawn. Returns the quads drawn.
    using Predicate = int32_t (*)(uint8_t flag);
    int32_t DrawQuadList(const PCTexture* texture, uint32_t firstVertex, uint32_t quads, Predicate accept,
                         uint8_t flag, uint32_t state);
    // Gives the vertex memory back (unlocked, nothing left to draw); the
    // next lock makes it again.
    void Release();
    // Whether the vertex memory is held (made by the first lock).
    bool HoldsMemory() const { return m_memory != nullptr; }

private:
    std::unique_ptr<uint8_t[]> m_memory;
    uint32_t m_locked = 0;
    uint32_t m_lockedBytes = 0;
};

WeatherVertexBuffer& GetWeatherVertexBuffer();

}  // namespace qel

// The effect work buffer is the weather renderer's vertex memory, the one
// device buffer the effects make on first use: the effect reset gives it
// back at a level change.
void FX_ReleaseWorkBuffer();
