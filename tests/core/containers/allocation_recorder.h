// Watches the containers' blocks while a test runs: records the size and tag of
// the last 1,024 requests and counts the blocks still held.
#pragma once
#include <array>
#include <cstdint>

#include "core/containers/container_memory.h"

namespace qel::test {

class AllocationRecorder final : public container_detail::AllocationObserver {
public:
    struct Request {
        size_t size;
        MemTag tag;
    };

    AllocationRecorder() { container_detail::SetAllocationObserver(this); }
    ~AllocationRecorder() override { container_detail::SetAllocationObserver(nullptr); }
    AllocationRecorder(const AllocationRecorder&) = delete;
    AllocationRecorder& operator=(const AllocationRecorder&) = delete;

    void OnAlloc(void*, size_t size, MemTag tag) override {
        requests[requestCount % requests.size()] = {size, tag};
        ++requestCount;
        ++live;
    }
    void OnFree(void*) override { --live; }

    const Request& Last() const { return requests[(requestCount - 1) % requests.size()]; }

    std::array<Request, 1024> requests{};
    size_t requestCount = 0;
    int64_t live = 0;
};

}  // namespace qel::test
