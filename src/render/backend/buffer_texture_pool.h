// The pool of buffer textures that render targets draw into: textures of equal
// size, format and kind are recycled across frames, and depth surfaces are
// shared by every target of a size. Taking and giving back run under the
// pool's lock (the submission job gives textures back); the device is never
// called under it.
#pragma once
#include <cstdint>
#include <mutex>

#include "render/backend/pc_depth_surface.h"
#include "render/backend/pc_device_texture.h"

namespace qel {

class BufferTexturePool;

// A pooled device texture: Destroy drops a reference; at 0 it goes back to
// its bucket's free list and keeps its device object.
class PCBufferTexture final : public PCDeviceTexture {
public:
    PCBufferTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t kind, PCBufferTexture* previous,
                    BufferTexturePool* pool);
    void Destroy() override;
    void AddRef() override { ++m_refs; }
    int32_t RefCount() const { return m_refs; }
    PCBufferTexture* PreviousCreated() const { return m_previous; }

private:
    friend class BufferTexturePool;
    BufferTexturePool* m_pool;
    int32_t m_refs = 1;
    PCBufferTexture* m_previous;    // the bucket's chain of every texture it made
    PCBufferTexture* m_nextFree = nullptr;
    void* m_bucket = nullptr;  // the pool's bucket it belongs to
};

class BufferTexturePool {
public:
    static constexpr uint32_t kMaxDepthSurfaces = 32;

    BufferTexturePool() = default;
    ~BufferTexturePool();
    BufferTexturePool(const BufferTexturePool&) = delete;
    BufferTexturePool& operator=(const BufferTexturePool&) = delete;

    // A texture of exactly this size, format and kind (0 x 0 becomes 1 x 1),
    // reused when one is free. Give it back with Destroy.
    PCBufferTexture* AcquireBufferTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t kind);
    // The shared depth surface of a size; null (and a "Render" message) when
    // 32 other sizes already hold the table.
    PCDepthSurface* AcquireDepthSurface(uint32_t width, uint32_t height);
    // Deletes every texture and depth surface (the pool is rebuilt for a new size).
    void Clear();

    uint32_t DepthSurfaceCount() const { return m_depthCount; }
    uint32_t BucketCount() const;
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    void SetSize(uint32_t width, uint32_t height) {
        m_width = width;
        m_height = height;
    }

private:
    friend class PCBufferTexture;
    struct Bucket {
        uint32_t width, height, format, kind;
        PCBufferTexture* lastCreated = nullptr;
        PCBufferTexture* freeList = nullptr;
        Bucket* next = nullptr;
    };
    void GiveBack(PCBufferTexture* texture);
    // Under m_lock.
    Bucket* FindBucket(uint32_t width, uint32_t height, uint32_t format, uint32_t kind) const;
    PCDepthSurface* FindDepthSurface(uint32_t width, uint32_t height) const;

    std::mutex m_lock;
    Bucket* m_buckets = nullptr;
    PCDepthSurface* m_depth[kMaxDepthSurfaces] = {};
    uint32_t m_depthCount = 0;
    uint32_t m_width = 0, m_height = 0;
};

}  // namespace qel
