// Where geometry lives: static geometry is sub-allocated from a few large
// managed vertex and index buffers (the static pool); per-frame geometry is
// written into chunks of dynamic buffers that are discarded and refilled
// every frame (one pool set per frame in flight). Every object here is a
// device-owned resource.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gfx/gfx_api.h"
#include "render/backend/pc_internal_resource.h"
#include "render/backend/range_allocator.h"

namespace qel {

// A piece of a pool buffer.
struct PoolAllocation {
    uint32_t offset = 0;  // in its buffer
    uint32_t size = 0;
    gfx::IGfxVertexBuffer* vertexBuffer = nullptr;
    gfx::IGfxIndexBuffer* indexBuffer = nullptr;
    RangeAllocator::Node* node = nullptr;  // null: nothing held
};

class PCStaticPool final : public PCInternalResource {
public:
    static constexpr uint32_t kVertexBlockSize = 0x7FFF80;  // 65535 x 128
    static constexpr uint32_t kIndexBlockSize = 0x400000;

    PCStaticPool(uint32_t vertexBlockSize, uint32_t indexBlockSize, bool indices32);
    ~PCStaticPool() override;

    bool OnCreateDevice() override { return true; }  // buffers are made on first use
    void OnDestroyDevice() override;
    // Managed buffers outlive a reset, and the static buffers placed in them
    // keep their places: releasing them here left those holding freed buffers.
    void OnLostDevice() override {}
    bool OnResetDevice() override { return true; }

    // Aligned to the stride within its buffer; null node when it does not fit
    // or its buffer cannot be made (the device then fails).
    PoolAllocation AllocVertices(uint32_t stride, uint32_t count);
    PoolAllocation AllocIndices(uint32_t count);
    void FreeVertices(PoolAllocation& allocation);
    void FreeIndices(PoolAllocation& allocation);
    bool Indices32() const { return m_indices32; }
    uint32_t IndexSize() const { return m_indices32 ? 4 : 2; }

private:
    template <class Buffer, class Create>
    PoolAllocation Alloc(RangeAllocator& ranges, std::vector<Buffer*>& buffers, uint32_t blockSize, uint32_t bytes,
                         uint32_t alignment, Create create);

    // Guards the ranges, the buffer tables and the generation; never held
    // across a device call.
    std::mutex m_lock;
    uint64_t m_generation = 0;  // counts OnDestroyDevice
    uint32_t m_vertexBlockSize, m_indexBlockSize;
    bool m_indices32;
    std::vector<gfx::IGfxVertexBuffer*> m_vertexBuffers;
    std::vector<gfx::IGfxIndexBuffer*> m_indexBuffers;
    RangeAllocator m_vertexRanges;
    RangeAllocator m_indexRanges;
};

// Fills `count` vertices of `stride` bytes at `destination` from `source`.
using VertexFillFunction = void (*)(void* destination, const void* source, uint32_t count, uint32_t stride);

class PCVertexBuffer {
public:
    virtual ~PCVertexBuffer() = default;
    virtual uint32_t GetBaseVertex() const = 0;
    virtual gfx::IGfxVertexBuffer* GetD3DBuffer() const = 0;
    virtual uint32_t GetVertexCount() const = 0;
    virtual uint32_t GetStride() const = 0;
};

class PCIndexBuffer {
public:
    virtual ~PCIndexBuffer() = default;
    virtual gfx::IGfxIndexBuffer* GetD3DBuffer() const = 0;
    virtual uint32_t GetIndexCount() const = 0;
};

class PCStaticVertexBuffer final : public PCVertexBuffer, public PCInternalResource {
public:
    explicit PCStaticVertexBuffer(PCStaticPool* pool) : m_pool(pool) {}
    ~PCStaticVertexBuffer() override;
    // Made at once when the device is ready. `fill` null copies count x stride
    // bytes. With `ownsSource` the source is freed (delete[]) with the buffer.
    bool Init(const void* source, uint32_t stride, uint32_t count, VertexFillFunction fill, bool ownsSource = false);

    bool OnCreateDevice() override;
    void OnDestroyDevice() override;
    // Managed buffers survive a reset.
    bool OnResetDevice() override { return m_allocation.vertexBuffer ? true : OnCreateDevice(); }
    void OnLostDevice() override {}

    uint32_t GetBaseVertex() const override { return m_baseVertex; }
    gfx::IGfxVertexBuffer* GetD3DBuffer() const override { return m_allocation.vertexBuffer; }
    uint32_t GetVertexCount() const override { return m_count; }
    uint32_t GetStride() const override { return m_stride; }
    const PoolAllocation& Allocation() const { return m_allocation; }

private:
    PCStaticPool* m_pool;
    PoolAllocation m_allocation;
    uint16_t m_stride = 0;
    uint32_t m_count = 0;
    uint32_t m_baseVertex = 0;
    const void* m_source = nullptr;
    bool m_ownsSource = false;
    VertexFillFunction m_fill = nullptr;
};

class PCStaticIndexBuffer final : public PCIndexBuffer, public PCInternalResource {
public:
    explicit PCStaticIndexBuffer(PCStaticPool* pool) : m_pool(pool) {}
    ~PCStaticIndexBuffer() override;
    bool Init(const uint16_t* source, uint32_t count);

    bool OnCreateDevice() override;
    void OnDestroyDevice() override;
    bool OnResetDevice() override { return m_allocation.indexBuffer ? true : OnCreateDevice(); }
    void OnLostDevice() override {}

    gfx::IGfxIndexBuffer* GetD3DBuffer() const override { return m_allocation.indexBuffer; }
    uint32_t GetIndexCount() const override { return m_count; }
    uint32_t FirstIndex() const { return m_firstIndex; }

private:
    PCStaticPool* m_pool;
    PoolAllocation m_allocation;
    uint32_t m_count = 0;
    uint32_t m_firstIndex = 0;
    const uint16_t* m_source = nullptr;
};

// Per-frame vertex memory: chunks of dynamic buffers, locked whole with
// discard on first use in a frame, unlocked by NextFrame.
class PCVertexBufferMemPool final : public PCInternalResource {
public:
    static constexpr uint32_t kChunkSize = 0x80000;

    PCVertexBufferMemPool(uint32_t chunkSize, uint32_t ringCount);
    ~PCVertexBufferMemPool() override;
    bool OnCreateDevice() override { return true; }
    void OnDestroyDevice() override;

    // The write pointer, and the buffer and byte offset it lands at; null
    // when the request is larger than a chunk or a buffer cannot be made or
    // locked.
    void* Alloc(uint32_t size, uint32_t alignment, gfx::IGfxVertexBuffer** buffer, uint32_t* offset);
    void NextFrame();
    // Unlocks what this frame wrote, so that it can be drawn; a later Alloc
    // of the same frame locks again without discarding.
    void Unlock();
    uint32_t ChunkCount() const;

private:
    struct Chunk {
        gfx::IGfxVertexBuffer* buffer = nullptr;
        uint8_t* locked = nullptr;
        uint32_t used = 0;
        Chunk* next = nullptr;
    };
    void ReleaseChunks(Chunk* first);

    uint32_t m_chunkSize;
    std::vector<Chunk*> m_ring;
    uint32_t m_ringIndex = 0;
    Chunk* m_current = nullptr;
};

// Per-frame 16-bit indices: nodes of 65,535 indices each.
class PCIndexPool final : public PCInternalResource {
public:
    static constexpr uint32_t kNodeIndices = 65535;

    explicit PCIndexPool(uint32_t nodeCount);
    ~PCIndexPool() override;
    bool OnCreateDevice() override;
    void OnDestroyDevice() override;

    // `count` indices in one node: the write pointer, the buffer and the
    // first index; null when no node has room.
    uint16_t* Alloc(uint32_t count, gfx::IGfxIndexBuffer** buffer, uint32_t* firstIndex);
    void NextFrame();

private:
    struct Node {
        gfx::IGfxIndexBuffer* buffer = nullptr;
        uint16_t* locked = nullptr;
        uint32_t used = 0;
    };
    std::vector<Node> m_nodes;
    uint32_t m_current = 0;
};

// One draw's vertices in the per-frame pool, aligned to the stride so that a
// base vertex addresses them.
class PCDynamicVertexBuffer final : public PCVertexBuffer {
public:
    PCDynamicVertexBuffer(PCVertexBufferMemPool* pool, uint32_t stride, uint32_t count);
    uint32_t GetBaseVertex() const override { return m_baseVertex; }
    gfx::IGfxVertexBuffer* GetD3DBuffer() const override { return m_buffer; }
    uint32_t GetVertexCount() const override { return m_count; }
    uint32_t GetStride() const override { return m_stride; }
    // Null when the pool had no room.
    void* Data() const { return m_data; }

private:
    gfx::IGfxVertexBuffer* m_buffer = nullptr;
    void* m_data = nullptr;
    uint16_t m_stride;
    uint32_t m_baseVertex = 0;
    uint32_t m_count;
};

}  // namespace qel
