// The mixer against a plain loop in the same run: 64 playing mono 16-bit
// voices, resampled and panned onto two speakers, into one 1024-frame block;
// the baseline converts and accumulates the same 64 buffers without
// resampling. Goal: at most 4 times the plain loop.
// The IMA ADPCM decoder of streams, four lanes at a time, against a plain
// one-sample-at-a-time loop of the same rules on the same 10,000 units (the
// set-up checks that both give the same samples). Goal: at least 1.5 times
// the plain loop's throughput.
#include <benchmark/benchmark.h>

#include <vector>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datagen/sample_bank_writer.h"
#include "platform/audio/adpcm.h"
#include "platform/audio/audio_system.h"
#include "support/bench_ratio.h"

namespace {

constexpr int kVoices = 64;
constexpr uint32_t kBlock = 1024;
constexpr uint32_t kRate = 48000;

std::vector<std::vector<int16_t>> Buffers() {
    std::vector<std::vector<int16_t>> out;
    for (int v = 0; v < kVoices; ++v) out.push_back(datagen::SineSamples(200.0f + 10.0f * v, 2.0f, kRate, 0.01f));
    return out;
}

void BM_MixerBlock(benchmark::State& state) {
    using namespace qel::audio;
    Memory_Initialize(nullptr, 0);
    System* system = nullptr;
    System_Create(&system);
    system->setOutput(OutputType::Manual);
    system->setSoftwareFormat(kRate, SampleFormat::PcmFloat, 2, Resampler::Linear);
    system->setDSPBufferSize(kBlock, 4);
    system->setSoftwareChannels(kVoices);
    system->init(512, 0);
    for (const std::vector<int16_t>& samples : Buffers()) {
        const std::vector<uint8_t> bank = datagen::BuildSampleBank(samples, kRate);
        CreateSoundInfo info;
        info.length = static_cast<uint32_t>(bank.size());
        Sound* sound = nullptr;
        system->createSound(bank.data(), kModeOpenMemory | kModeLoopNormal, &info, &sound);
        Channel ch;
        system->playSound(kChannelFree, sound, false, &ch);
        ch.setFrequency(kRate * 1.0137f);   // resampled
        ch.setPan(-0.3f);
    }
    system->update();
    std::vector<float> out(kBlock * 2);
    for (auto _ : state) {
        system->render(out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    system->release();
    state.SetItemsProcessed(state.iterations() * kVoices * kBlock);
}

void BM_PlainLoop(benchmark::State& state) {
    const std::vector<std::vector<int16_t>> buffers = Buffers();
    std::vector<float> out(kBlock * 2);
    size_t at = 0;
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (const std::vector<int16_t>& b : buffers) {
            const int16_t* s = b.data() + at;
            for (uint32_t i = 0; i < kBlock; ++i) {
                const float v = s[i] * (1.0f / 32768.0f);
                out[2 * i] += v * 0.7f;
                out[2 * i + 1] += v * 1.0f;
            }
        }
        at = (at + kBlock) % (buffers[0].size() - kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVoices * kBlock);
}

BENCHMARK(BM_MixerBlock);
BENCHMARK(BM_PlainLoop);

constexpr int kUnits = 10000;

// 10,000 units of a tone's codes with every step index, checked once: the
// two decoders must agree on each.
const std::vector<uint8_t>& Units() {
    static const std::vector<uint8_t> units = [] {
        using namespace qel::audio;
        std::vector<uint8_t> bytes(static_cast<size_t>(kUnits) * kAdpcmUnitBytes);
        uint32_t seed = 12345;
        for (int u = 0; u < kUnits; ++u) {
            uint8_t* unit = bytes.data() + static_cast<size_t>(u) * kAdpcmUnitBytes;
            for (uint32_t i = 0; i < kAdpcmUnitBytes; ++i) {
                seed = seed * 1103515245u + 12345u;
                unit[i] = static_cast<uint8_t>(seed >> 16);
            }
            unit[2] = static_cast<uint8_t>(u % 89);
        }
        int16_t a[kAdpcmUnitSamples], b[kAdpcmUnitSamples];
        for (int u = 0; u < kUnits; ++u) {
            AdpcmDecodeUnit(bytes.data() + static_cast<size_t>(u) * kAdpcmUnitBytes, a);
            AdpcmDecodeUnitReference(bytes.data() + static_cast<size_t>(u) * kAdpcmUnitBytes, b);
            if (std::memcmp(a, b, sizeof a) != 0) {
                std::fprintf(stderr, "bench_audio: the decoders differ on unit %d\n", u);
                std::exit(1);
            }
        }
        return bytes;
    }();
    return units;
}

template <void (*Decode)(const uint8_t*, int16_t*)>
void DecodeAll(benchmark::State& state) {
    const std::vector<uint8_t>& units = Units();
    std::vector<int16_t> out(static_cast<size_t>(kUnits) * qel::audio::kAdpcmUnitSamples);
    for (auto _ : state) {
        for (int u = 0; u < kUnits; ++u)
            Decode(units.data() + static_cast<size_t>(u) * qel::audio::kAdpcmUnitBytes,
                   out.data() + static_cast<size_t>(u) * qel::audio::kAdpcmUnitSamples);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kUnits);
}
void BM_AdpcmFourLanes(benchmark::State& state) { DecodeAll<qel::audio::AdpcmDecodeUnit>(state); }
void BM_AdpcmPlain(benchmark::State& state) { DecodeAll<qel::audio::AdpcmDecodeUnitReference>(state); }
BENCHMARK(BM_AdpcmFourLanes);
BENCHMARK(BM_AdpcmPlain);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv,
        {{"BM_MixerBlock", "BM_PlainLoop", "mixer, 64 voices / plain loop", "at most 4.0", true},
         {"BM_AdpcmFourLanes", "BM_AdpcmPlain", "ADPCM four-lane decoder throughput / plain loop", "at least 1.5"}});
}
