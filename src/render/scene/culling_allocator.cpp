/*
 * Serves culling arrays from the general heap with aligned operator new and its matching aligned
 * delete, reporting exhaustion as null instead of throwing.
 */
#include "render/scene/culling_allocator.h"

#include <cstdint>
#include <new>

namespace qel {

namespace {
constexpr std::align_val_t kCullingAlignment{16};
}  // namespace

void* DefaultCullingAllocator::Allocate(CullingArrayRecord& array, size_t elementSize, int32_t count, int32_t) {
    array = CullingArrayRecord{};
    // Dividing SIZE_MAX by the count detects a product that would wrap before it is computed.
    if (count <= 0 || elementSize == 0 || elementSize > SIZE_MAX / static_cast<size_t>(count)) return nullptr;
    void* data = ::operator new(elementSize * static_cast<size_t>(count), kCullingAlignment, std::nothrow);
    if (data == nullptr) return nullptr;
    array.data = data;
    array.capacity = count;
    return data;
}

void DefaultCullingAllocator::Free(CullingArrayRecord& array) {
    if (array.data != nullptr) ::operator delete(array.data, kCullingAlignment);
    array = CullingArrayRecord{};
}

}  // namespace qel
