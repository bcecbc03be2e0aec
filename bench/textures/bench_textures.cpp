// Decoding a 1024 x 1024 "DXT1" and a 1024 x 1024 "DXT5" level into 32-bit
// texels in software, against the baseline: libsquish's DecompressImage over
// the same blocks. The "x_squish" counter is the system's speed as a multiple
// of the baseline's from the same run (above 1: faster).
#include <benchmark/benchmark.h>
#include <squish.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "render/backend/formats/dxt_decode.h"
#include "render/backend/formats/texture_format.h"

namespace {

// Fills a buffer with pseudo-random blocks and decodes it with the engine's decoder and with
// libsquish. Each Decode run first times libsquish itself on the same data, so its ratio does not
// depend on the separate Squish benchmarks, which only add rows of their own.
constexpr uint32_t kSize = 1024;

std::vector<uint8_t> Blocks(uint32_t fourCC) {
    std::vector<uint8_t> b(qel::TextureLevelSize(fourCC, kSize, kSize));
    // The fixed seed gives both decoders identical blocks. Any bytes form a decodable block, and
    // random colour endpoints fall in either order, so DXT1 blocks of both the four-colour and
    // three-colour kind turn up.
    uint32_t x = 987654321u;
    for (auto& v : b) {
        x = x * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(x >> 24);
    }
    return b;
}

double SquishSeconds(const std::vector<uint8_t>& blocks, int flags, std::vector<uint8_t>& rgba) {
    // The fastest of five passes is kept, since interruptions can only add time.
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        squish::DecompressImage(rgba.data(), kSize, kSize, blocks.data(), flags);
        benchmark::DoNotOptimize(rgba.data());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

void Decode(benchmark::State& state, uint32_t fourCC, int squishFlags) {
    const std::vector<uint8_t> blocks = Blocks(fourCC);
    std::vector<uint8_t> out(kSize * kSize * 4);
    const double baseline = SquishSeconds(blocks, squishFlags, out);
    double best = 1e9;
    for (auto _ : state) {
        // Timed by hand as well as by the library, so that the ratio compares best pass with best
        // pass rather than a mean with a minimum.
        const auto t0 = std::chrono::steady_clock::now();
        qel::DecodeDxtBlocks(blocks.data(), 0, blocks.size(), kSize, kSize, qel::kTexFmtA8R8G8B8, out.data(), 0,
                             out.size(), fourCC);
        benchmark::DoNotOptimize(out.data());
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    // Baseline over own time: 8 ms against 4 ms gives 2.0.
    state.counters["x_squish"] = baseline / best;
    // Counts decoded output, 4 MiB an iteration, so DXT1 and DXT5 rates compare directly although
    // their inputs differ in size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize * kSize * 4);
}

void Squish(benchmark::State& state, uint32_t fourCC, int squishFlags) {
    const std::vector<uint8_t> blocks = Blocks(fourCC);
    std::vector<uint8_t> out(kSize * kSize * 4);
    for (auto _ : state) {
        squish::DecompressImage(out.data(), kSize, kSize, blocks.data(), squishFlags);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize * kSize * 4);
}

// The format code and the libsquish flag must name the same format, because the code sizes the
// buffer that libsquish reads.
BENCHMARK_CAPTURE(Decode, dxt1_1024, qel::kTexFmtDXT1, squish::kDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Squish, dxt1_1024, qel::kTexFmtDXT1, squish::kDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, dxt5_1024, qel::kTexFmtDXT5, squish::kDxt5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Squish, dxt5_1024, qel::kTexFmtDXT5, squish::kDxt5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
