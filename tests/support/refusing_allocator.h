// Stands in for the default allocator for the length of one scope and refuses
// the first block of one size, so a test can make one engine object fail to
// be made. Everything else is handed to the allocator it replaced.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/allocator.h"

namespace testsupport {

class RefuseFirstBlockOfSize final : public qel::Allocator {
public:
    explicit RefuseFirstBlockOfSize(size_t size)
        : Allocator("RefuseFirstBlockOfSize"), m_size(size), m_real(qel::GetDefaultAllocator()) {
        qel::detail::g_defaultAllocator.store(this, std::memory_order_release);
    }
    ~RefuseFirstBlockOfSize() override { qel::detail::g_defaultAllocator.store(m_real, std::memory_order_release); }

    int32_t GetKind() const override { return m_real->GetKind(); }
    uint32_t GetAlignment() const override { return m_real->GetAlignment(); }
    size_t GetLargestFree() const override { return m_real->GetLargestFree(); }
    size_t GetTotalSize() const override { return m_real->GetTotalSize(); }
    void GetOverhead(qel::AllocatorStats* stats) const override { m_real->GetOverhead(stats); }
    bool Contains(const void* address) const override { return m_real->Contains(address); }
    bool IsAllocatedBlock(const void* address) const override { return m_real->IsAllocatedBlock(address); }
    size_t GetBlockSize(const void* block) const override { return m_real->GetBlockSize(block); }
    void* Alloc(size_t size, qel::MemTag tag) override {
        if (size == m_size && refused == 0) {
            ++refused;
            return nullptr;
        }
        return m_real->Alloc(size, tag);
    }
    void Free(void* block) override { m_real->Free(block); }
    bool IsEmpty() const override { return m_real->IsEmpty(); }

    // Blocks refused so far (0 or 1).
    int refused = 0;

private:
    size_t m_size;
    qel::Allocator* m_real;
};

}  // namespace testsupport
