/*
 * Hands out pieces of large GPU buffers in two ways. The static pool reserves ranges in managed
 * buffers for PCStaticVertexBuffer and PCStaticIndexBuffer, which lock their range, fill it from a
 * remembered source and free it when the device goes, so OnCreateDevice can fill a new one later.
 * The per-frame pools only bump an offset in dynamic buffers that stay locked between allocations,
 * and NextFrame unlocks and rewinds them. Creation and lock failures go to FailDevice.
 */
#include "render/backend/pc_buffer_pools.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <type_traits>

#include "core/debug/debug_channels.h"
#include "render/backend/pc_device_manager.h"

namespace qel {

namespace {

// Null unless the device manager exists and is running, so callers need a single check before they
// create or fill anything.
gfx::IGfxDevice* UsableDevice() {
    PCDeviceManager* dm = GetDeviceManager();
    return dm && dm->State() == PCDeviceManager::kStateRunning ? dm->Device() : nullptr;
}

void CopyVertices(void* destination, const void* source, uint32_t count, uint32_t stride) {
    // A null source leaves the destination as it is.
    if (source) std::memcpy(destination, source, static_cast<size_t>(count) * stride);
}

}  // namespace

// ---------------------------------------------------------------------------
// Static pool

PCStaticPool::PCStaticPool(uint32_t vertexBlockSize, uint32_t indexBlockSize, bool indices32)
    : m_vertexBlockSize(vertexBlockSize), m_indexBlockSize(indexBlockSize), m_indices32(indices32),
      m_vertexRanges(vertexBlockSize), m_indexRanges(indexBlockSize) {
    m_vertexBuffers.reserve(128);
    m_indexBuffers.reserve(128);
}

PCStaticPool::~PCStaticPool() { OnDestroyDevice(); }

// The device is never called under m_lock: the device takes its own lock
// (the GL context), and the submission thread, which holds that one while it
// draws, allocates from this pool. The buffers are taken out under the lock
// and released after it.
void PCStaticPool::OnDestroyDevice() {
    std::vector<gfx::IGfxVertexBuffer*> vertexBuffers;
    std::vector<gfx::IGfxIndexBuffer*> indexBuffers;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // An Alloc that dropped the lock to create a buffer compares this number to learn that its
        // device is gone.
        ++m_generation;
        vertexBuffers.swap(m_vertexBuffers);
        indexBuffers.swap(m_indexBuffers);
        // The swap left the members with empty vectors, so the room reserved by the constructor is
        // asked for again. The reserved ranges are not touched: each owner still has to free its
        // own.
        m_vertexBuffers.reserve(vertexBuffers.capacity());
        m_indexBuffers.reserve(indexBuffers.capacity());
    }
    for (auto* b : vertexBuffers)
        if (b) b->Release();
    for (auto* b : indexBuffers)
        if (b) b->Release();
}

// The range is reserved under the lock and the block's buffer made outside
// it; the first thread to come back installs its buffer, a later one releases
// its spare. A device destroyed meanwhile (a new generation) fails the
// allocation: its buffer belongs to the old device.
template <class Buffer, class Create>
PoolAllocation PCStaticPool::Alloc(RangeAllocator& ranges, std::vector<Buffer*>& buffers, uint32_t blockSize,
                                   uint32_t bytes, uint32_t alignment, Create create) {
    PoolAllocation out;
    std::unique_lock<std::mutex> hold(m_lock);
    // The allocator works in one run of offsets across all blocks; the division below finds the
    // block and the remainder the place in it. With blocks of 1000 bytes, offset 2300 is byte 300
    // of block 2.
    const RangeAllocator::Allocation a = ranges.Alloc(bytes, alignment);
    if (!a.node) return out;
    const uint32_t block = a.offset / blockSize;
    // The vector may be shorter than the block number, when the block is new or the device was
    // destroyed since; both cases mean the buffer has to be made.
    Buffer* buffer = block < buffers.size() ? buffers[block] : nullptr;
    if (!buffer) {
        // Read before the lock is dropped; read later, it could already be the number of the next
        // device.
        const uint64_t generation = m_generation;
        hold.unlock();
        gfx::IGfxDevice* device = UsableDevice();
        Buffer* made = nullptr;
        const bool createdOk = device && gfx::Succeeded(create(device, &made)) && made;
        hold.lock();
        // The range goes back while the lock is held, the buffer after it is dropped.
        if (generation != m_generation) {
            ranges.Free(a.node);
            hold.unlock();
            if (made) made->Release();
            return out;
        }
        // Checked only now, because another thread may have resized the vector or filled the slot
        // while the lock was open.
        if (buffers.size() <= block) buffers.resize(block + 1, nullptr);
        Buffer* spare = nullptr;
        // Another thread's buffer serves this range as well, so a failed creation here still
        // succeeds if the slot was filled meanwhile. Anything made but not installed becomes the
        // spare.
        if (!buffers[block] && createdOk) buffers[block] = made;
        else spare = made;
        buffer = buffers[block];
        // Without a buffer the range would stay reserved with no owner to free it.
        if (!buffer) ranges.Free(a.node);
        hold.unlock();
        if (spare) spare->Release();
        if (!buffer) {
            FailDevice();
            return out;
        }
    }
    out.offset = a.offset % blockSize;
    out.size = bytes;
    out.node = a.node;
    if constexpr (std::is_same_v<Buffer, gfx::IGfxVertexBuffer>) out.vertexBuffer = buffer;
    else out.indexBuffer = buffer;
    return out;
}

PoolAllocation PCStaticPool::AllocVertices(uint32_t stride, uint32_t count) {
    // Multiplied in 64 bits, since 65536 * 65536 would be 0 in 32 and pass the size check. A
    // request must fit in one block because it is served from a single buffer.
    const uint64_t bytes = static_cast<uint64_t>(stride) * count;
    if (stride == 0 || count == 0 || bytes > m_vertexBlockSize) return PoolAllocation{};
    const uint32_t blockSize = m_vertexBlockSize;
    // The stride is also the alignment asked for, because PCStaticVertexBuffer turns the offset
    // into a vertex number by dividing by it.
    return Alloc(m_vertexRanges, m_vertexBuffers, blockSize, static_cast<uint32_t>(bytes), stride,
                 [blockSize](gfx::IGfxDevice* device, gfx::IGfxVertexBuffer** made) {
                     return device->CreateVertexBuffer(blockSize, 0, 0, gfx::kPoolManaged, made);
                 });
}

PoolAllocation PCStaticPool::AllocIndices(uint32_t count) {
    const uint64_t bytes = static_cast<uint64_t>(IndexSize()) * count;
    if (count == 0 || bytes > m_indexBlockSize) return PoolAllocation{};
    const uint32_t blockSize = m_indexBlockSize;
    const uint32_t format = m_indices32 ? gfx::kFmtIndex32 : gfx::kFmtIndex16;
    return Alloc(m_indexRanges, m_indexBuffers, blockSize, static_cast<uint32_t>(bytes), IndexSize(),
                 [blockSize, format](gfx::IGfxDevice* device, gfx::IGfxIndexBuffer** made) {
                     return device->CreateIndexBuffer(blockSize, 0, format, gfx::kPoolManaged, made);
                 });
}

void PCStaticPool::FreeVertices(PoolAllocation& allocation) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_vertexRanges.Free(allocation.node);
    // Clearing the caller's copy makes its node null, which the static buffers read as holding
    // nothing, so a second OnDestroyDevice does not free the range again.
    allocation = PoolAllocation{};
}

void PCStaticPool::FreeIndices(PoolAllocation& allocation) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_indexRanges.Free(allocation.node);
    allocation = PoolAllocation{};
}

// ---------------------------------------------------------------------------
// Static buffers

PCStaticVertexBuffer::~PCStaticVertexBuffer() {
    // This uses m_pool while a range is held, so the pool has to outlive the buffer.
    OnDestroyDevice();
    if (m_ownsSource) delete[] static_cast<const uint8_t*>(m_source);
}

bool PCStaticVertexBuffer::Init(const void* source, uint32_t stride, uint32_t count, VertexFillFunction fill,
                                bool ownsSource) {
    // The arguments are stored before the device is checked. A false result for a device that is
    // not running therefore still leaves enough for a later OnCreateDevice. The source must stay
    // valid for as long as that can happen, since each new range is filled from it again.
    m_source = source;
    m_ownsSource = ownsSource;
    m_stride = static_cast<uint16_t>(stride);
    m_count = count;
    m_fill = fill ? fill : &CopyVertices;
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm || dm->State() != PCDeviceManager::kStateRunning) return false;
    return OnCreateDevice();
}

bool PCStaticVertexBuffer::OnCreateDevice() {
    // Already holding a range counts as success, so a repeated call neither allocates nor fills
    // again.
    if (m_allocation.node) return true;
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm || !UsableDevice()) return false;
    // Waits for the submission work before the pool is used and the shared buffer locked.
    dm->WaitForSubmission();
    m_allocation = m_pool->AllocVertices(m_stride, m_count);
    if (!m_allocation.node) return false;
    // The offset counts from the start of the block's buffer, so this is the vertex number to draw
    // from: offset 240 at stride 24 gives 10.
    m_baseVertex = m_allocation.offset / m_stride;
    void* bits = nullptr;
    if (!gfx::Succeeded(m_allocation.vertexBuffer->Lock(m_allocation.offset, m_allocation.size, &bits, 0))) {
        // The range is given back so that the node is null again and a later call starts afresh.
        m_pool->FreeVertices(m_allocation);
        FailDevice();
        return false;
    }
    m_fill(bits, m_source, m_count, m_stride);
    m_allocation.vertexBuffer->Unlock();
    return true;
}

void PCStaticVertexBuffer::OnDestroyDevice() {
    if (m_allocation.node) m_pool->FreeVertices(m_allocation);
}

PCStaticIndexBuffer::~PCStaticIndexBuffer() { OnDestroyDevice(); }

bool PCStaticIndexBuffer::Init(const uint16_t* source, uint32_t count) {
    m_source = source;
    m_count = count;
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm || dm->State() != PCDeviceManager::kStateRunning) return false;
    return OnCreateDevice();
}

bool PCStaticIndexBuffer::OnCreateDevice() {
    if (m_allocation.node) return true;
    if (!UsableDevice()) return false;
    m_allocation = m_pool->AllocIndices(m_count);
    if (!m_allocation.node) {
        m_allocation = PoolAllocation{};
        FailDevice();
        return false;
    }
    m_firstIndex = m_allocation.offset / m_pool->IndexSize();
    void* bits = nullptr;
    if (!gfx::Succeeded(m_allocation.indexBuffer->Lock(m_allocation.offset, m_allocation.size, &bits, 0))) {
        m_pool->FreeIndices(m_allocation);
        FailDevice();
        return false;
    }
    // The source is always 16-bit. A 32-bit pool needs each index widened one by one; otherwise
    // the bytes can be copied as they are.
    if (m_pool->Indices32()) {
        auto* out = static_cast<uint32_t*>(bits);
        for (uint32_t i = 0; i < m_count; ++i) out[i] = m_source ? m_source[i] : 0;
    } else if (m_source) {
        std::memcpy(bits, m_source, static_cast<size_t>(m_count) * 2);
    }
    m_allocation.indexBuffer->Unlock();
    return true;
}

void PCStaticIndexBuffer::OnDestroyDevice() {
    if (m_allocation.node) m_pool->FreeIndices(m_allocation);
}

// ---------------------------------------------------------------------------
// Per-frame pools

PCVertexBufferMemPool::PCVertexBufferMemPool(uint32_t chunkSize, uint32_t ringCount)
    : m_chunkSize(chunkSize), m_ring(ringCount ? ringCount : 1, nullptr) {}

PCVertexBufferMemPool::~PCVertexBufferMemPool() {
    for (Chunk*& first : m_ring) {
        // The device buffers are unlocked and released first, then the list nodes that held them
        // are deleted.
        ReleaseChunks(first);
        while (first) {
            Chunk* next = first->next;
            delete first;
            first = next;
        }
    }
}

void PCVertexBufferMemPool::ReleaseChunks(Chunk* first) {
    for (Chunk* c = first; c; c = c->next) {
        if (c->locked && c->buffer) c->buffer->Unlock();
        c->locked = nullptr;
        c->used = 0;
        if (c->buffer) c->buffer->Release();
        c->buffer = nullptr;
    }
}

void PCVertexBufferMemPool::OnDestroyDevice() {
    // The nodes stay in their lists with no buffer, so m_current remains valid and Alloc makes a
    // new buffer when it next reaches one.
    for (Chunk* first : m_ring) ReleaseChunks(first);
}

uint32_t PCVertexBufferMemPool::ChunkCount() const {
    uint32_t n = 0;
    for (const Chunk* first : m_ring)
        for (const Chunk* c = first; c; c = c->next) ++n;
    return n;
}

void* PCVertexBufferMemPool::Alloc(uint32_t size, uint32_t alignment, gfx::IGfxVertexBuffer** buffer,
                                   uint32_t* offset) {
    if (size == 0 || size > m_chunkSize) return nullptr;
    if (alignment == 0) alignment = 1;
    Chunk*& first = m_ring[m_ringIndex];
    // The current slot has no list until its first allocation, so both pointers can be null here.
    if (!m_current) m_current = first;
    Chunk* chunk = m_current;
    uint64_t at = 0;
    Chunk* last = nullptr;
    // The search goes forward from m_current, and chunks behind it are not tried again this frame.
    // If it runs off the end, last is the tail to append to.
    for (; chunk; last = chunk, chunk = chunk->next) {
        // Division instead of a bit mask, because strides need not be powers of two: 100 bytes
        // used at alignment 24 gives 120.
        at = (static_cast<uint64_t>(chunk->used) + alignment - 1) / alignment * alignment;
        if (at + size <= m_chunkSize) break;
    }
    if (!chunk) {
        // The chunk is linked before it has a buffer. If creation fails below, the empty chunk
        // stays in the list and a later call tries again with it.
        chunk = new Chunk;
        if (last) last->next = chunk;
        else first = chunk;
        at = 0;
    }
    if (!chunk->buffer) {
        gfx::IGfxDevice* device = UsableDevice();
        if (!device || !gfx::Succeeded(device->CreateVertexBuffer(m_chunkSize,
                                                                  gfx::kUsageDynamic | gfx::kUsageWriteOnly, 0,
                                                                  gfx::kPoolDefault, &chunk->buffer))) {
            chunk->buffer = nullptr;
            if (device) FailDevice();
            return nullptr;
        }
    }
    if (!chunk->locked) {
        void* bits = nullptr;
        // Only a fresh chunk may be discarded: an unlocked one still holds this frame's vertices.
        const uint32_t lockFlags = chunk->used == 0 ? gfx::kLockDiscard : gfx::kLockNoOverwrite;
        if (!gfx::Succeeded(chunk->buffer->Lock(0, 0, &bits, lockFlags))) {
            FailDevice();
            return nullptr;
        }
        chunk->locked = static_cast<uint8_t*>(bits);
    }
    // State moves only after the buffer and the lock succeeded, so a failed call uses up no room.
    m_current = chunk;
    chunk->used = static_cast<uint32_t>(at + size);
    *buffer = chunk->buffer;
    *offset = static_cast<uint32_t>(at);
    return chunk->locked + at;
}

// Leaves used as it is, so a later Alloc in the same frame locks again and continues behind the
// vertices already written.
void PCVertexBufferMemPool::Unlock() {
    for (Chunk* c = m_ring[m_ringIndex]; c; c = c->next) {
        if (c->locked && c->buffer) c->buffer->Unlock();
        c->locked = nullptr;
    }
}

void PCVertexBufferMemPool::NextFrame() {
    for (Chunk* c = m_ring[m_ringIndex]; c; c = c->next) {
        if (c->locked && c->buffer) c->buffer->Unlock();
        c->locked = nullptr;
        // The list is rewound as its frame ends, but its buffers are written again only when the
        // ring comes back to it: with a ring of 3, three calls later.
        c->used = 0;
    }
    m_ringIndex = (m_ringIndex + 1) % static_cast<uint32_t>(m_ring.size());
    m_current = m_ring[m_ringIndex];
}

PCIndexPool::PCIndexPool(uint32_t nodeCount) : m_nodes(nodeCount) { CreateIfDeviceReady(); }

PCIndexPool::~PCIndexPool() { OnDestroyDevice(); }

bool PCIndexPool::OnCreateDevice() {
    gfx::IGfxDevice* device = UsableDevice();
    if (!device) return false;
    for (Node& n : m_nodes) {
        // Nodes that already have a buffer are skipped, so a call after a partial failure makes
        // just the missing ones.
        if (n.buffer) continue;
        if (!gfx::Succeeded(device->CreateIndexBuffer(kNodeIndices * 2, gfx::kUsageDynamic | gfx::kUsageWriteOnly,
                                                      gfx::kFmtIndex16, gfx::kPoolDefault, &n.buffer))) {
            n.buffer = nullptr;
            FailDevice();
            return false;
        }
    }
    return true;
}

void PCIndexPool::OnDestroyDevice() {
    for (Node& n : m_nodes) {
        // A locked buffer is unlocked before its release; resetting the whole node then clears its
        // pointer, lock and count together.
        if (n.locked && n.buffer) n.buffer->Unlock();
        if (n.buffer) n.buffer->Release();
        n = Node{};
    }
    m_current = 0;
}

// Returns where to write count indices, and reports the buffer and the first index in it, counted
// in indices and not bytes. Null when the count is 0 or above kNodeIndices, no node has room or
// the lock fails.
uint16_t* PCIndexPool::Alloc(uint32_t count, gfx::IGfxIndexBuffer** buffer, uint32_t* firstIndex) {
    if (count == 0 || count > kNodeIndices) return nullptr;
    // First fit from m_current on. The number of nodes is fixed, so unlike the vertex pool this
    // one runs out instead of growing. Moving past a node gives up its remaining room until
    // NextFrame.
    for (uint32_t i = m_current; i < m_nodes.size(); ++i) {
        Node& n = m_nodes[i];
        if (!n.buffer || n.used + count > kNodeIndices) continue;
        if (!n.locked) {
            void* bits = nullptr;
            if (!gfx::Succeeded(n.buffer->Lock(0, 0, &bits, gfx::kLockDiscard))) {
                FailDevice();
                return nullptr;
            }
            // Further allocations from this node write through the same pointer, behind n.used,
            // without another lock.
            n.locked = static_cast<uint16_t*>(bits);
        }
        m_current = i;
        *buffer = n.buffer;
        *firstIndex = n.used;
        uint16_t* out = n.locked + n.used;
        n.used += count;
        return out;
    }
    return nullptr;
}

void PCIndexPool::NextFrame() {
    for (Node& n : m_nodes) {
        if (n.locked && n.buffer) n.buffer->Unlock();
        n.locked = nullptr;
        n.used = 0;
    }
    // The search starts at the first node again, now that every node is empty.
    m_current = 0;
}

PCDynamicVertexBuffer::PCDynamicVertexBuffer(PCVertexBufferMemPool* pool, uint32_t stride, uint32_t count)
    : m_stride(static_cast<uint16_t>(stride)), m_count(count) {
    uint32_t offset = 0;
    if (!pool || stride == 0) return;
    const uint64_t bytes = static_cast<uint64_t>(stride) * count;
    // The pool takes 32-bit sizes, so a larger product must stop here and not be cut to a small
    // one.
    if (bytes > UINT32_MAX) return;
    // The stride is the alignment, so the division below leaves no remainder: offset 120 at stride
    // 24 is vertex 5. A count of 0 makes a size of 0, which the pool answers with null.
    m_data = pool->Alloc(static_cast<uint32_t>(bytes), stride, &m_buffer, &offset);
    if (m_data) m_baseVertex = offset / stride;
}

}  // namespace qel
