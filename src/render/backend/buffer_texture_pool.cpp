#include "render/backend/buffer_texture_pool.h"

#include "core/debug/debug_channels.h"

namespace qel {

PCBufferTexture::PCBufferTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t kind,
                                 PCBufferTexture* previous, BufferTexturePool* pool)
    : PCDeviceTexture(width, height, format, 1, kind, kTextureFilterBuffer), m_pool(pool), m_previous(previous) {}

void PCBufferTexture::Destroy() {
    if (m_pool == nullptr) {
        delete this;
        return;
    }
    m_pool->GiveBack(this);
}

BufferTexturePool::~BufferTexturePool() { Clear(); }

void BufferTexturePool::Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    while (Bucket* b = m_buckets) {
        m_buckets = b->next;
        for (PCBufferTexture* t = b->lastCreated; t;) {
            PCBufferTexture* previous = t->m_previous;
            delete t;  // textures still held by a target are the caller's fault: targets give theirs back first
            t = previous;
        }
        delete b;
    }
    for (uint32_t i = 0; i < m_depthCount; ++i) delete m_depth[i];
    m_depthCount = 0;
}

uint32_t BufferTexturePool::BucketCount() const {
    uint32_t n = 0;
    for (const Bucket* b = m_buckets; b; b = b->next) ++n;
    return n;
}

PCBufferTexture* BufferTexturePool::AcquireBufferTexture(uint32_t width, uint32_t height, uint32_t format,
                                                         uint32_t kind) {
    if (width == 0) width = 1;
    if (height == 0) height = 1;
    std::lock_guard<std::mutex> hold(m_lock);
    Bucket* bucket = m_buckets;
    while (bucket && !(bucket->width == width && bucket->height == height && bucket->format == format &&
                       bucket->kind == kind))
        bucket = bucket->next;
    if (!bucket) {
        bucket = new Bucket{width, height, format, kind, nullptr, nullptr, m_buckets};
        m_buckets = bucket;
    }
    if (PCBufferTexture* t = bucket->freeList) {
        bucket->freeList = t->m_nextFree;
        t->m_nextFree = nullptr;
        t->m_refs = 1;
        return t;
    }
    auto* t = new PCBufferTexture(width, height, format, kind, bucket->lastCreated, this);
    t->m_bucket = bucket;
    bucket->lastCreated = t;
    return t;
}

void BufferTexturePool::GiveBack(PCBufferTexture* texture) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (--texture->m_refs > 0) return;
    auto* bucket = static_cast<Bucket*>(texture->m_bucket);
    texture->m_nextFree = bucket->freeList;
    bucket->freeList = texture;
}

PCDepthSurface* BufferTexturePool::AcquireDepthSurface(uint32_t width, uint32_t height) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (uint32_t i = 0; i < m_depthCount; ++i)
        if (m_depth[i]->Width() == width && m_depth[i]->Height() == height) return m_depth[i];
    if (m_depthCount == kMaxDepthSurfaces) {
        QEL_DPRINTF(g_dcRender, "BufferTexturePool: no room for a depth surface of %u x %u (%u sizes held)\n", width,
                    height, kMaxDepthSurfaces);
        return nullptr;
    }
    m_depth[m_depthCount] = new PCDepthSurface(width, height, false);
    return m_depth[m_depthCount++];
}

}  // namespace qel
