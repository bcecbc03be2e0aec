/*
 * Keeps a resource's streamed bytes in one zero-filled block of fixed size, freed with the object.
 */
#include "render/backend/pc_terrain.h"

#include <cstring>

#include "core/memory/allocator.h"

namespace qel {

void* PCTerrain::operator new(size_t size) { return GetDefaultAllocator()->Alloc(size, kMemTagMisc); }
void PCTerrain::operator delete(void* block) { GetDefaultAllocator()->Free(block); }

PCTerrain::PCTerrain(uint32_t size)
    : m_size(size), m_data(static_cast<uint8_t*>(GetDefaultAllocator()->Alloc(size ? size : 1, kMemTagMisc))) {
    std::memset(m_data, 0, size);
}

PCTerrain::~PCTerrain() { GetDefaultAllocator()->Free(m_data); }

void PCTerrain::ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset) {
    // Summed in 64 bits: in 32 bits, offset 0xFFFFFFFF plus size 2 would wrap to 1 and pass.
    if (uint64_t{offset} + size > m_size || size == 0) return;
    std::memcpy(m_data + offset, data, size);
}

}  // namespace qel
