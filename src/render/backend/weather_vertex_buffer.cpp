/*
 * Lends one block of system memory to a writer and then draws quads from it through the render
 * device. The order is lock, fill, unlock, draw; drawing is refused while the lock is held. The
 * size of the last successful lock outlives the unlock, because it bounds what a draw may read.
 */
#include "render/backend/weather_vertex_buffer.h"

#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"

namespace qel {

void* WeatherVertexBuffer::Lock(uint32_t bytes, uint32_t) {
    if (bytes == 0 || bytes > kBytes || m_locked != 0) return nullptr;
    // Made on the first valid lock and kept, so later locks see the bytes of earlier ones.
    if (!m_memory) m_memory = std::make_unique<uint8_t[]>(kBytes);
    m_locked = 1;
    m_lockedBytes = bytes;
    return m_memory.get();
}

void WeatherVertexBuffer::Unlock() { m_locked = 0; }

int32_t WeatherVertexBuffer::DrawQuadList(const PCTexture* texture, uint32_t firstVertex, uint32_t quads,
                                          Predicate accept, uint8_t flag, uint32_t state) {
    if (!m_memory || m_locked != 0 || quads == 0) return 0;
    if (accept != nullptr && accept(flag) == 0) return 0;
    // Counted in whole vertices: a lock of 1024 bytes holds 32, so from vertex 4 there is room for
    // 28 / 4 = 7 quads.
    const uint64_t held = m_lockedBytes / kVertexBytes;
    if (firstVertex >= held) return 0;
    const uint64_t fit = (held - firstVertex) / 4;
    if (quads > fit) quads = static_cast<uint32_t>(fit);
    if (quads == 0) return 0;
    PCRenderDevice* device = GetPCRenderDevice();
    if (device == nullptr) return 0;
    static_assert(sizeof(PrimitiveVertex) == kVertexBytes);
    const auto* vertices = reinterpret_cast<const PrimitiveVertex*>(m_memory.get()) + firstVertex;
    // Reading the first vertex's z is valid because at least one whole quad is left here.
    device->DrawPrimitive(Matrix4{}, texture, vertices, static_cast<int32_t>(quads), state, vertices[0].z);
    return static_cast<int32_t>(quads);
}

// Pointers obtained from Lock dangle after this. Draws return 0 until the next lock.
void WeatherVertexBuffer::Release() {
    m_memory.reset();
    m_locked = 0;
    m_lockedBytes = 0;
}

WeatherVertexBuffer& GetWeatherVertexBuffer() {
    static WeatherVertexBuffer buffer;
    return buffer;
}

}  // namespace qel

void FX_ReleaseWorkBuffer() { qel::GetWeatherVertexBuffer().Release(); }
