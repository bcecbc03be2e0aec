// The particle draw jobs building 4,096 camera-facing quads with 1, 2 and 4
// workers, against the baseline: a plain single-threaded loop calling the same
// quad builder over the same sorted keys into the same kind of stream. The
// summary prints each run's time as a ratio of the baseline's (below 1: the
// jobs are faster). Goal: at most 0.4 with 4 workers, at most 1.1 with 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/jobs/job_chain.h"
#include "core/jobs/job_system.h"
#include "render/layer/particle_draw.h"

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

double Minimum(const std::vector<double>& values) {
    double least = values.empty() ? 0.0 : values.front();
    for (double v : values) least = v < least ? v : least;
    return least;
}

BENCHMARK(BM_DrawJobs)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->ComputeStatistics("min", Minimum);
BENCHMARK(BM_PlainLoop)->UseRealTime()->ComputeStatistics("min", Minimum);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
                m_least[run.run_name.str()] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min") {
                m_least[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const std::string plain = "BM_PlainLoop/real_time";
        if (!m_times.count(plain) || m_times[plain] <= 0 || m_least[plain] <= 0) return;
        std::printf("\n%-8s %18s %18s\n", "workers", "jobs/plain loop", "minimum/minimum");
        for (int workers : {1, 2, 4}) {
            const std::string name = "BM_DrawJobs/" + std::to_string(workers) + "/real_time";
            if (m_times.count(name))
                std::printf("%-8d %18.3f %18.3f\n", workers, m_times[name] / m_times[plain],
                            m_least[name] / m_least[plain]);
        }
        if (FILE* file = std::fopen("/proc/loadavg", "r")) {
            char text[128] = {};
            if (std::fgets(text, sizeof(text), file)) std::printf("load average: %s", text);
            std::fclose(file);
        }
    }

private:
    std::map<std::string, double> m_times;
    std::map<std::string, double> m_least;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    qel::StopJobWorkers();
    return 0;
}
