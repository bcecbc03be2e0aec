// The particle draw jobs building 4,096 camera-facing quads with 1, 2 and 4
// workers, against the baseline: a plain single-threaded loop calling the same
// quad builder over the same sorted keys into the same kind of stream. The
// summary prints each run's median wall-clock time as a ratio of the
// baseline's (below 1: the jobs are faster). Goal: at most 0.4 with 4 workers, at most 1.1 with 1.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/jobs/job_chain.h"
#include "core/jobs/job_system.h"
#include "render/layer/particle_draw.h"
#include "support/bench_ratio.h"

namespace {

// Quads spread over the view at depths 100 to 600, in four layers, with their
// keys in draw order.
struct Scene {
    std::unique_ptr<ParticleSystem> system = std::make_unique<ParticleSystem>();
    std::vector<ParticleDrawEntry> keys;
    std::unique_ptr<uint8_t[]> memory{new uint8_t[kParticleCommandBytes]};
    std::atomic<uint32_t> bytes{0};
    std::atomic<int32_t> drawn{0};
    ParticleDrawContext context;

    Scene() {
        for (int32_t i = 0; i < kParticleCount; ++i) {
            Particle& p = system->particles[i];
            p.kind = 0x21;
            p.position = qel::Vector3(static_cast<float>(i % 64) - 32.0f, static_cast<float>(i % 48) - 24.0f,
                                      100.0f + static_cast<float>(i % 500));
            p.size = 4.0f;
            p.ramp = 4096;
            p.colour = 0xFF808080u;
            p.frameId = static_cast<int16_t>(i / 1024);
            p.layer = static_cast<uint16_t>(i / 1024);
            keys.push_back(ParticleDrawEntry{static_cast<uint32_t>(p.layer) << 16, i});
        }
        context.particles = system->particles;
        context.viewProjectionScale = 512.0f;
        context.horizontalScale = 1.0f;
        context.farPlane = 100000.0f;
        context.commandStart = memory.get();
        context.commandCapacity = static_cast<uint32_t>(kParticleCommandBytes);
        context.commandBytes = &bytes;
        context.drawn = &drawn;
        context.drawing = true;
    }
};

void StartWorkers(int32_t workers) {
    qel::StopJobWorkers();
    qel::SetJobWorkerCountSetting(workers);
    qel::InitJobSystem();
}

void BM_DrawJobs(benchmark::State& state) {
    StartWorkers(static_cast<int32_t>(state.range(0)));
    {
        Scene scene;
        qel::JobChain chain;
        for (auto _ : state) {
            scene.bytes.store(0);
            ParticleDraw_RunJobs(chain, scene.context, scene.keys.data(), kParticleCount);
            benchmark::DoNotOptimize(scene.memory[0]);
        }
        if (scene.drawn.load() != kParticleCount * static_cast<int32_t>(state.iterations()))
            state.SkipWithError("quads went missing");
    }
    qel::StopJobWorkers();
}

void BM_PlainLoop(benchmark::State& state) {
    qel::StopJobWorkers();
    Scene scene;
    qel::Matrix4 screenView;
    ParticleDraw_ScaleToScreen(scene.context.instanceView, screenView, scene.context.viewProjectionScale);
    for (auto _ : state) {
        scene.bytes.store(0);
        ParticleDrawState draw;
        draw.context = &scene.context;
        for (const ParticleDrawEntry& key : scene.keys)
            ParticleDraw_BuildQuad(scene.context, screenView, draw, scene.system->particles[key.particle]);
        ParticleDraw_CloseBlock(draw);
        benchmark::DoNotOptimize(scene.memory[0]);
    }
}

BENCHMARK(BM_DrawJobs)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_PlainLoop)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int result = bench_support::RunWithRatios(
        argc, argv,
        {{"BM_DrawJobs/1/real_time", "BM_PlainLoop/real_time", "draw jobs, 1 worker / plain loop", "at most 1.1",
          true, true},
         {"BM_DrawJobs/2/real_time", "BM_PlainLoop/real_time", "draw jobs, 2 workers / plain loop", "none set",
          true, true},
         {"BM_DrawJobs/4/real_time", "BM_PlainLoop/real_time", "draw jobs, 4 workers / plain loop", "at most 0.4",
          true, true}});
    qel::StopJobWorkers();
    return result;
}
