// The mixer against a plain loop in the same run: 64 playing mono 16-bit
// voices, resampled and panned onto two speakers, into one 1024-frame block;
// the baseline converts and accumulates the same 64 buffers without
// resampling. Goal: at most 4 times the plain loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "datagen/sample_bank_writer.h"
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

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, {{"BM_MixerBlock", "BM_PlainLoop", "mixer, 64 voices / plain loop", "at most 4.0", true}});
}
