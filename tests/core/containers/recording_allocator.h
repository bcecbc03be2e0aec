// Stands in for the default allocator while a test runs: forwards to it and
// records the size and tag of the last 1,024 requests and the count of live blocks.
#pragma once
#include <cstdint>
#include <array>

#include "core/memory/allocator.h"

namespace qel::test {

class RecordingAllocator final : public Allocator {
public:
    struct Request {
        size_t size;
        MemTag tag;
    };

    RecordingAllocator() : Allocator("Recording"), m_inner(GetDefaultAllocator()) {
        detail::g_defaultAllocator.store(this);
    }
    ~RecordingAllocator() override { detail::g_defaultAllocator.store(m_inner); }

    int32_t GetKind() const override { return m_inner->GetKind(); }
    uint32_t GetAlignment() const override { return m_inner->GetAlignment(); }
    size_t GetLargestFree() const override { return m_inner->GetLargestFree(); }
    size_t GetTotalSize() const override { return m_inner->GetTotalSize(); }
    void GetOverhead(AllocatorStats* stats) const override { m_inner->GetOverhead(stats); }
    bool Contains(const void* a) const override { return m_inner->Contains(a); }
    bool IsAllocatedBlock(const void* a) const override { return m_inner->IsAllocatedBlock(a); }
    size_t GetBlockSize(const void* b) const override { return m_inner->GetBlockSize(b); }
    bool IsEmpty() const override { return live == 0; }
    void* Alloc(size_t size, MemTag tag) override {
        // No std containers here: operator new may itself come to this allocator.
        requests[requestCount % requests.size()] = {size, tag};
        ++requestCount;
        ++live;
        return m_inner->Alloc(size, tag);
    }
    void Free(void* block) override {
        if (block == nullptr) return;
        --live;
        m_inner->Free(block);
    }

    const Request& Last() const { return requests[(requestCount - 1) % requests.size()]; }

    std::array<Request, 1024> requests{};
    size_t requestCount = 0;
    int64_t live = 0;

private:
    Allocator* m_inner;
};

}  // namespace qel::test
