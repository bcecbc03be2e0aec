// Reading a 64 MB container of zlib blocks through the game's read stack (disk
// file system, multi file system, decompressing wrapper with 1, 2 and 4 job
// workers) against the baseline: a single-threaded loop of zlib inflate over the
// same blocks held in memory. The "x_inflate_loop" counter is the system's
// throughput as a multiple of the baseline's from the same run (above 1: faster).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/jobs/job_system.h"
#include "data/fs/ms_file_system.h"
#include "data/fs/multi_file_system.h"
#include "data/res/container_format.h"
#include "data/res/resolve_decompressor.h"
#include "datagen/container_writer.h"

namespace {

// Builds one compressed container, keeps it both in memory and as a file, and times two ways of
// unpacking it. The plain loop walks the copy in memory; the read stack opens the file by name and
// hands its bytes to a receiver while the calling thread keeps pumping Process. Both use one
// static fixture, where the baseline leaves its mean pass time for the stack's runs to divide by,
// so the baseline has to run first.
constexpr size_t kPayloadSize = 64u << 20;
constexpr uint32_t kBlockSize = 64u << 10;

// Text-like bytes that zlib packs about 3 to 1.
std::vector<uint8_t> Payload() {
    std::vector<uint8_t> b(kPayloadSize);
    // The fixed seed gives the same payload in every run. The letter comes from the top byte
    // because the low bits of a generator that wraps at 2^32 repeat with short periods.
    uint32_t x = 12345;
    for (size_t i = 0; i < b.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        b[i] = static_cast<uint8_t>('a' + ((x >> 24) % 16));
    }
    return b;
}

struct Fixture {
    std::string dir;
    std::vector<uint8_t> container;
    double baselineSeconds = 0.0;  // one pass of the baseline
    Fixture() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char templ[] = "/tmp/vemra-bench-res-XXXXXX";
        dir = mkdtemp(templ);
        container = datagen::BuildContainer(Payload(), kBlockSize, datagen::ContainerPacking::Zlib, 0, 6);
        FILE* f = std::fopen((dir + "/big.res").c_str(), "wb");
        std::fwrite(container.data(), 1, container.size(), f);
        std::fclose(f);
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Fixture& GetFixture() {
    static Fixture fixture;
    return fixture;
}

// The baseline: inflate every block in turn on this thread.
uint64_t InflateLoop(const std::vector<uint8_t>& c, std::vector<uint8_t>& out) {
    const uint32_t count = qel::LoadLE32(c.data() + 8);
    const uint8_t* table = c.data() + 16;
    // Block data follows the 16-byte header, the table of 8-byte entries and as many further bytes
    // as the word at 12 says. With 1024 blocks and a zero there, that is 16 + 8192 = 8208, already
    // a multiple of 16.
    uint64_t pos = qel::RoundUp16(16 + uint64_t{8} * count + qel::LoadLE32(c.data() + 12));
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const qel::ContainerBlock block = qel::ContainerTableEntry(table, i);
        pos = qel::RoundUp16(pos);
        // uncompress takes this as the room in out and overwrites it with the length produced, so
        // it is set afresh for each block.
        uLongf outSize = static_cast<uLongf>(out.size());
        uncompress(out.data(), &outSize, c.data() + pos, block.packedSize);
        total += outSize;
        pos += block.packedSize;
    }
    return total;
}

struct CountingReceiver : qel::FileReceiver {
    uint64_t bytes = 0;
    bool done = false;
    uint32_t ReceiveData(const void* data, uint32_t size, uint32_t) override {
        benchmark::DoNotOptimize(data);
        bytes += size;
        return size;
    }
    void ReceiveCompleted(qel::FileRequest*) override { done = true; }
    // Cancelling also ends the caller's wait loop; the byte count checked afterwards shows a read
    // that stopped short.
    void ReceiveCancelled(qel::FileRequest*) override { done = true; }
};

void BM_InflateLoop(benchmark::State& state) {
    Fixture& f = GetFixture();
    std::vector<uint8_t> out(kBlockSize);
    double seconds = 0;
    int64_t passes = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(InflateLoop(f.container, out));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++passes;
    }
    f.baselineSeconds = seconds / static_cast<double>(passes);
    state.SetBytesProcessed(passes * static_cast<int64_t>(kPayloadSize));
}

void BM_ContainerRead(benchmark::State& state) {
    Fixture& f = GetFixture();
    // The workers are stopped before the count changes and the job system is started after it, so
    // each argument runs with its own setting.
    qel::StopJobWorkers();
    qel::SetJobWorkerCountSetting(static_cast<int32_t>(state.range(0)));
    qel::InitJobSystem();
    qel::MSFileSystem disk(f.dir.c_str());
    qel::MultiFileSystem multi;
    multi.AddLayer(&disk, false);
    qel::ResolveDecompressor decompressor(&multi);
    double seconds = 0;
    int64_t passes = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        CountingReceiver receiver;
        qel::FileRequest* request = decompressor.RequestRead(&receiver, "big.res", 0);
        request->Submit(qel::kFilePriorityNormal);
        while (!receiver.done) decompressor.Process();
        request->Release();
        decompressor.Process();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++passes;
        if (receiver.bytes != kPayloadSize) state.SkipWithError("wrong byte count");
    }
    state.SetBytesProcessed(passes * static_cast<int64_t>(kPayloadSize));
    state.counters["workers"] = static_cast<double>(qel::GetJobWorkerCount());
    // Zero means the baseline has not run, as when a filter leaves it out, and the counter is
    // omitted. A baseline of 0.30 s against 0.10 s a pass gives 3.0.
    if (f.baselineSeconds > 0) state.counters["x_inflate_loop"] = f.baselineSeconds / (seconds / passes);
    qel::StopJobWorkers();
    qel::SetJobWorkerCountSetting(qel::kJobWorkerCountAutomatic);
}

BENCHMARK(BM_InflateLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
// Registered after the baseline because benchmarks run in that order. Wall time is used since work
// done on job workers is missing from this thread's processor time.
BENCHMARK(BM_ContainerRead)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
