/*
 * Recycles textures through buckets, one for each size, format and kind, and shares one depth
 * surface per size. A texture leaves its bucket's free list on acquire and returns through Destroy
 * and GiveBack when its last reference drops. Depth surfaces are not counted: they stay in the
 * table until Clear.
 */
#include "render/backend/buffer_texture_pool.h"

#include <utility>

#include "core/debug/debug_channels.h"

namespace qel {

PCBufferTexture::PCBufferTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t kind,
                                 PCBufferTexture* previous, BufferTexturePool* pool)
    : PCDeviceTexture(width, height, format, 1, kind, kTextureFilterBuffer), m_pool(pool), m_previous(previous) {}

void PCBufferTexture::Destroy() {
    // Without a pool there is no list to return to, so the texture is deleted at once, whatever
    // its count.
    if (m_pool == nullptr) {
        delete this;
        return;
    }
    m_pool->GiveBack(this);
}

BufferTexturePool::~BufferTexturePool() { Clear(); }

// Creating or deleting a texture or depth surface calls the device, which
// takes its own lock (the GL context); the submission thread gives textures
// back while it holds that one. So the device is never called under m_lock:
// objects are made before they are installed and deleted after they are
// taken out.

void BufferTexturePool::Clear() {
    Bucket* buckets = nullptr;
    PCDepthSurface* depth[kMaxDepthSurfaces] = {};
    uint32_t depthCount = 0;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Swapping with empty locals detaches everything in one short hold; a thread that acquires
        // meanwhile finds an empty pool and starts new buckets.
        std::swap(buckets, m_buckets);
        std::swap(depth, m_depth);
        std::swap(depthCount, m_depthCount);
    }
    while (Bucket* b = buckets) {
        buckets = b->next;
        // This chain links every texture the bucket made, free or in use, so the free list needs
        // no walk of its own.
        for (PCBufferTexture* t = b->lastCreated; t;) {
            PCBufferTexture* previous = t->m_previous;
            delete t;  // textures still held by a target are the caller's fault: targets give theirs back first
            t = previous;
        }
        delete b;
    }
    for (uint32_t i = 0; i < depthCount; ++i) delete depth[i];
}

uint32_t BufferTexturePool::BucketCount() const {
    uint32_t n = 0;
    for (const Bucket* b = m_buckets; b; b = b->next) ++n;
    return n;
}

BufferTexturePool::Bucket* BufferTexturePool::FindBucket(uint32_t width, uint32_t height, uint32_t format,
                                                         uint32_t kind) const {
    Bucket* bucket = m_buckets;
    while (bucket && !(bucket->width == width && bucket->height == height && bucket->format == format &&
                       bucket->kind == kind))
        bucket = bucket->next;
    return bucket;
}

PCBufferTexture* BufferTexturePool::AcquireBufferTexture(uint32_t width, uint32_t height, uint32_t format,
                                                         uint32_t kind) {
    // Raised before the lookup, so 0 x 64 and 1 x 64 share a bucket.
    if (width == 0) width = 1;
    if (height == 0) height = 1;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        Bucket* bucket = FindBucket(width, height, format, kind);
        if (PCBufferTexture* t = bucket ? bucket->freeList : nullptr) {
            bucket->freeList = t->m_nextFree;
            t->m_nextFree = nullptr;
            // The count fell to 0 when the texture was given back; the new holder starts with one
            // reference.
            t->m_refs = 1;
            return t;
        }
    }
    // Made with no predecessor, because its bucket is only settled under the lock below.
    auto* t = new PCBufferTexture(width, height, format, kind, nullptr, this);
    std::lock_guard<std::mutex> hold(m_lock);
    Bucket* bucket = FindBucket(width, height, format, kind);  // a Clear meanwhile took the old one
    // The new bucket goes to the head of the list. Of two threads creating the same kind at once,
    // the second finds the first one's bucket here.
    if (!bucket) {
        bucket = new Bucket{width, height, format, kind, nullptr, nullptr, m_buckets};
        m_buckets = bucket;
    }
    t->m_previous = bucket->lastCreated;
    t->m_bucket = bucket;
    bucket->lastCreated = t;
    return t;
}

void BufferTexturePool::GiveBack(PCBufferTexture* texture) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Other holders remain, so the texture must not be handed out yet.
    if (--texture->m_refs > 0) return;
    auto* bucket = static_cast<Bucket*>(texture->m_bucket);
    // Last in, first out: the texture given back most recently is reused first.
    texture->m_nextFree = bucket->freeList;
    bucket->freeList = texture;
}

PCDepthSurface* BufferTexturePool::FindDepthSurface(uint32_t width, uint32_t height) const {
    for (uint32_t i = 0; i < m_depthCount; ++i)
        if (m_depth[i]->Width() == width && m_depth[i]->Height() == height) return m_depth[i];
    return nullptr;
}

// Looks up, creates without the lock, then looks up again. The surface stays the pool's, so
// callers must not delete it.
PCDepthSurface* BufferTexturePool::AcquireDepthSurface(uint32_t width, uint32_t height) {
    bool full = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (PCDepthSurface* d = FindDepthSurface(width, height)) return d;
        full = m_depthCount == kMaxDepthSurfaces;
    }
    PCDepthSurface* made = full ? nullptr : new PCDepthSurface(width, height, false);
    PCDepthSurface* out = nullptr;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        out = FindDepthSurface(width, height);  // another thread made it meanwhile
        // The room is tested again because other sizes may have filled the table while the lock
        // was free.
        if (!out && made && m_depthCount < kMaxDepthSurfaces) {
            out = m_depth[m_depthCount++] = made;
            made = nullptr;
        }
    }
    // Still set only if another thread won or the table filled up; otherwise null, and deleting
    // null does nothing.
    delete made;
    if (!out)
        QEL_DPRINTF(g_dcRender, "BufferTexturePool: no room for a depth surface of %u x %u (%u sizes held)\n", width,
                    height, kMaxDepthSurfaces);
    return out;
}

}  // namespace qel
