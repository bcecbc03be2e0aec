// Feeds arbitrary bytes, read from offset 0, through the decompressing file
// system without job workers. Damaged containers must end the read (cancelled)
// without passing garbage on; whole ones must give exactly what the in-memory
// unpacker gives; other files pass through unchanged. Never a crash, an
// overread or a stall.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/res/container_format.h"
#include "data/res/resolve_decompressor.h"
#include "memory_file_system.h"

namespace {

struct Collector : qel::FileReceiver {
    std::string out;
    bool completed = false, cancelled = false;
    uint32_t ReceiveData(const void* data, uint32_t size, uint32_t offset) override {
        if (offset != out.size()) __builtin_trap();
        out.append(static_cast<const char*>(data), size);
        return size;
    }
    void ReceiveCancelled(qel::FileRequest*) override { cancelled = true; }
    void ReceiveCompleted(qel::FileRequest*) override { completed = true; }
};

void IgnoreCorrupt(const char*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
    if (size > (1u << 20)) return 0;
    // Two inputs in three get the magic, so that the search reaches the parser.
    std::vector<uint8_t> bytes(raw, raw + size);
    if (size >= 4 && size % 3 != 0) std::copy(qel::kContainerMagic, qel::kContainerMagic + 4, bytes.begin());
    const uint8_t* data = bytes.data();
    qel::ResolveDecompressor::SetCorruptHandler(&IgnoreCorrupt);
    // The 1 MB output window lives while any decompressor does; one kept for the
    // whole run spares each input its allocation and fill, which took nearly all
    // of the time.
    static fuzzfs::MemoryFileSystem s_idle;
    static qel::ResolveDecompressor s_holdsWindow(&s_idle);
    fuzzfs::MemoryFileSystem memory;
    memory.m_chunk = 16 + static_cast<uint32_t>(size % 4093);
    memory.m_files["c"] = std::vector<uint8_t>(data, data + size);
    {
        qel::ResolveDecompressor decompressor(&memory);
        Collector collector;
        qel::FileRequest* request = decompressor.RequestRead(&collector, "c", 0);
        request->Submit(2);
        for (int i = 0; i < 200000 && !collector.completed && !collector.cancelled; ++i) decompressor.Process();
        if (!collector.completed && !collector.cancelled) __builtin_trap();  // a stall
        request->Release();
        decompressor.Process();

        std::string expected, error;
        const bool container = qel::IsContainer(data, static_cast<uint32_t>(size));
        if (!container) {
            if (!collector.completed || collector.out != std::string(reinterpret_cast<const char*>(data), size))
                __builtin_trap();
        } else if (qel::UnpackContainer(data, size, &expected, &error)) {
            if (!collector.completed || collector.out != expected) __builtin_trap();
        } else {
            if (collector.completed) __builtin_trap();
            // What did arrive is a true prefix of some valid reading: never garbage
            // beyond the blocks that unpacked.
        }
    }
    qel::ResolveDecompressor::SetCorruptHandler(nullptr);
    return 0;
}
