/*
 * Stores each resource in its own allocator block and finds it through two maps that must change
 * together: identifier to handle, and handle to size, argument and reference count. StartResource
 * adds to both or shares an existing block, HandleResourceData fills it, and the last
 * ReleaseResource removes both entries and frees it.
 */
#include "data/res/keyed_block_section.h"

#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"

KeyedBlockSection::~KeyedBlockSection() {
    // Blocks are freed whatever their reference counts.
    for (auto& [handle, r] : m_resources) GetResourceAllocator()->Free(qel::ArenaPointer(static_cast<uint32_t>(handle)));
}

int32_t KeyedBlockSection::StartResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad) {
    if (auto it = m_byId.find(id); it != m_byId.end()) {
        // The size and argument of the first start stay in force.
        ++m_resources[it->second].refs;
        if (doNotLoad) *doNotLoad = true;
        return it->second;
    }
    // An empty resource still takes one byte, so that it has a block and a handle of its own; its
    // recorded size stays 0.
    void* block = GetResourceAllocator()->Alloc(size ? size : 1, qel::kMemTagMisc);
    const auto handle = static_cast<int32_t>(qel::ArenaOffsetOf(block));
    m_resources[handle] = Resource{id, size, arg, 1};
    m_byId[id] = handle;
    if (doNotLoad) *doNotLoad = false;
    return handle;
}

void KeyedBlockSection::ReleaseResource(int32_t handle) {
    auto it = m_resources.find(handle);
    if (it == m_resources.end() || --it->second.refs > 0) return;
    // Must come before the erase below, which destroys the record holding the identifier.
    m_byId.erase(it->second.id);
    m_resources.erase(it);
    GetResourceAllocator()->Free(qel::ArenaPointer(static_cast<uint32_t>(handle)));
}

uint32_t KeyedBlockSection::HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) {
    auto it = m_resources.find(handle);
    if (it != m_resources.end() && uint64_t{offset} + count <= it->second.size)
        std::memcpy(static_cast<uint8_t*>(qel::ArenaPointer(static_cast<uint32_t>(handle))) + offset, bytes, count);
    // Bytes that would pass the recorded size are dropped but still count as taken.
    return count;
}

void* KeyedBlockSection::GetBaseResourcePointer(int32_t handle) {
    // The lookup keeps an unknown handle from being turned into an arbitrary arena address.
    return m_resources.count(handle) ? qel::ArenaPointer(static_cast<uint32_t>(handle)) : nullptr;
}

uint32_t KeyedBlockSection::GetResourceSize(int32_t handle) {
    auto it = m_resources.find(handle);
    return it == m_resources.end() ? 0 : it->second.size;
}

int32_t KeyedBlockSection::GetRefCount(int32_t handle) {
    auto it = m_resources.find(handle);
    return it == m_resources.end() ? 0 : it->second.refs;
}

uint16_t KeyedBlockSection::GetResourceArg(int32_t handle) {
    auto it = m_resources.find(handle);
    return it == m_resources.end() ? 0 : it->second.arg;
}

int32_t KeyedBlockSection::FindResource(uint32_t id) {
    auto it = m_byId.find(id);
    return it == m_byId.end() ? -1 : it->second;
}
