// Streaming a 64 MB file through the disk file system, and through the multi file
// system over it, against a plain read() loop of the same file with the same
// consumer. Each run times both and reports "vs_plain_read": plain time / our
// time (1.0 = as fast as the plain loop).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "data/fs/ms_file_system.h"
#include "data/fs/multi_file_system.h"

namespace {

constexpr uint32_t kFileSize = 64u << 20;
// Read size of the plain loop: 64 MB takes 128 full reads, and one more that returns 0 ends it.
constexpr uint32_t kPlainChunk = 512u << 10;

// The test file, made once per process in a temporary folder.
class BenchFile {
public:
    BenchFile() {
        // mkdtemp writes the final name over the six Xs, so this has to be a writable array.
        char templ[] = "/tmp/vemra-bench-fs-XXXXXX";
        m_dir = mkdtemp(templ);
        std::vector<uint8_t> chunk(1 << 20);
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>(i * 131);
        FILE* f = std::fopen((m_dir + "/stream.bin").c_str(), "wb");
        // The file size is a whole multiple of the 1 MB chunk, so 64 writes end at exactly
        // kFileSize, the count FileSystemSeconds insists on.
        for (uint32_t written = 0; written < kFileSize; written += chunk.size())
            std::fwrite(chunk.data(), 1, chunk.size(), f);
        std::fclose(f);
    }
    ~BenchFile() {
        // With an error_code, file errors are reported in ec and not thrown out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::string& Dir() const { return m_dir; }
    std::string Path() const { return m_dir + "/stream.bin"; }

private:
    std::string m_dir;
};

// Made on first use and shared by all the benchmarks; the static's destructor removes the folder
// at normal exit.
BenchFile& File() {
    static BenchFile file;
    return file;
}

// The consumer both sides share: one load per cache line.
uint64_t Consume(const uint8_t* data, uint32_t size) {
    // A full 512 KB chunk costs 8,192 loads. The sum goes back to the caller so that the loads
    // cannot be optimised away.
    uint64_t sum = 0;
    for (uint32_t i = 0; i < size; i += 64) sum += data[i];
    return sum;
}

double PlainReadSeconds(uint64_t* sum) {
    // Static and set up before the clock starts, so its allocation and zero fill are not timed;
    // opening and closing the file are.
    static std::vector<uint8_t> buffer(kPlainChunk);
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(File().Path().c_str(), O_RDONLY);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // 0 is the end of the file. A short read does no harm, since only the n bytes returned are
        // consumed.
        if (n <= 0) break;
        *sum += Consume(buffer.data(), static_cast<uint32_t>(n));
    }
    ::close(fd);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class ConsumingReceiver : public qel::FileReceiver {
public:
    // Takes each block whole by returning its size. Sampling restarts at every block's first byte.
    uint32_t ReceiveData(const void* data, uint32_t size, uint32_t) override {
        m_sum += Consume(static_cast<const uint8_t*>(data), size);
        m_bytes += size;
        return size;
    }
    void ReceiveCompleted(qel::FileRequest*) override { m_done = true; }
    uint64_t m_sum = 0;
    uint64_t m_bytes = 0;
    bool m_done = false;
};

double FileSystemSeconds(qel::FileSystem& fs, uint64_t* sum) {
    const auto start = std::chrono::steady_clock::now();
    ConsumingReceiver receiver;
    // The name is in upper case while BenchFile writes stream.bin, so this relies on the file
    // system ignoring case.
    qel::FileRequest* request = fs.RequestRead(&receiver, "STREAM.BIN", 0);
    request->Submit(qel::kFilePriorityNormal);
    while (!receiver.m_done) fs.Process();
    request->Release();
    *sum += receiver.m_sum;
    // A read that completes with bytes missing would otherwise pass for a fast one.
    if (receiver.m_bytes != kFileSize) std::abort();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RunAgainstPlainRead(benchmark::State& state, qel::FileSystem& fs) {
    double ours = 0, plain = 0;
    uint64_t sum = 0;
    // Both sides run in turn within each iteration, so a change in machine load touches both; only
    // our time is reported as the iteration's.
    for (auto _ : state) {
        const double p = PlainReadSeconds(&sum);
        const double o = FileSystemSeconds(fs, &sum);
        plain += p;
        ours += o;
        state.SetIterationTime(o);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
    // A ratio of totals, not a mean of ratios: 20 ms plain against 25 ms ours gives 0.8.
    state.counters["vs_plain_read"] = ours > 0 ? plain / ours : 0;
}

void BM_DiskFileSystem(benchmark::State& state) {
    qel::MSFileSystem disk(File().Dir().c_str());
    RunAgainstPlainRead(state, disk);
}

void BM_MultiFileSystem(benchmark::State& state) {
    // Declared before multi, which is given its address, so that it is destroyed after it.
    qel::MSFileSystem disk(File().Dir().c_str());
    qel::MultiFileSystem multi;
    multi.AddLayer(&disk, false);
    RunAgainstPlainRead(state, multi);
}

void BM_PlainReadLoop(benchmark::State& state) {
    uint64_t sum = 0;
    for (auto _ : state) state.SetIterationTime(PlainReadSeconds(&sum));
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}

}  // namespace

BENCHMARK(BM_PlainReadLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DiskFileSystem)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_MultiFileSystem)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

BENCHMARK_MAIN();
