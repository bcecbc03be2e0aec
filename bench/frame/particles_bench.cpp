// The particle and effect frame update over 4,096 records, 10 % and 100 % live,
// with 1, 2 and 4 workers, against the baseline: a plain single-threaded loop
// running the same update job body over the same records. The summary prints
// each frame update's time as a ratio of the baseline's at the same fill (below
// 1: the frame update is faster). Goal: at most 0.5 with 4 workers at 100 %,
// at most 1.0 at 10 %.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/jobs/job_system.h"
#include "core/tracker/game_tracker.h"
#include "render/layer/particle_system.h"

namespace {

// Live particles spread evenly, as an emitter leaves them: each drifts across
// the view, changes colour over a long life and spins, so the job runs the
// generic update's usual steps and files every one for drawing (the drift
// leaves the depth, and so the draw keys, the same from frame to frame);
// none asks the frame's post-update for a collision (a bouncing one would add
// one ray per particle to the frame, which the plain loop does not run).
void Fill(ParticleSystem& system, int32_t percent) {
    const int32_t stride = 100 / percent;
    for (int32_t i = 0; i < kParticleCount; i += stride) {
        system.live[i] = 1;
        Particle& p = system.particles[i];
        p.kind = 0x21;
        p.life = 1 << 30;
        p.flags = kParticleColourOverLife | kParticleRotating;
        p.velocity = qel::Vector3(0.05f * static_cast<float>(1 + (i & 7)), 0.0f, 0.0f);
        p.position = qel::Vector3(0.0f, 0.0f, 100.0f);
        p.startColour = 0xFF808080u;
        p.endColour = 0x00FFFFFFu;
        p.lifeRate = 1;
        p.spin[2] = 0.01f;
    }
}

void StartWorkers(int32_t workers) {
    qel::StopJobWorkers();
    qel::SetJobWorkerCountSetting(workers);
    qel::InitJobSystem();
}

void BM_UpdateFrame(benchmark::State& state) {
    const int32_t percent = static_cast<int32_t>(state.range(0));
    StartWorkers(static_cast<int32_t>(state.range(1)));
    auto system = std::make_unique<ParticleSystem>();   // its chains follow the workers
    Fill(*system, percent);
    gGT.frameTime = 1.0f;
    for (auto _ : state) {
        system->UpdateFrame(nullptr);
        benchmark::DoNotOptimize(system->particles[0].life);
    }
    system.reset();
    qel::StopJobWorkers();
}

void BM_PlainLoop(benchmark::State& state) {
    const int32_t percent = static_cast<int32_t>(state.range(0));
    qel::StopJobWorkers();
    auto system = std::make_unique<ParticleSystem>();
    Fill(*system, percent);
    ParticleParams& params = system->params;
    params.frameTime = 1.0f;
    params.frameTime2 = 2.0f;
    params.wholeSteps = 1;
    params.halfSteps = 2;
    params.halfStepsF = 2.0f;
    params.viewDirection = qel::Vector3(0.0f, 0.0f, 1.0f);
    params.activeMask = system->activeMask;
    params.writer = system->writer;
    params.attachments = system->emitterNodes;
    for (auto _ : state) {
        for (int32_t i = 0; i < kParticleCount; ++i)
            if (system->live[i]) system->activeMask[i >> 5] |= 1u << (i & 31);
        system->writer->Clear();
        JobRecord record;
        JobHarness_fxParticleUpdate::BuildRecord(record, &params, system->particles, 0, kParticleCount - 1,
                                                 &system->writer->jobResults[0]);
        record.m_function.m_function(&record);
        benchmark::DoNotOptimize(system->writer->listCount[0]);
    }
}

// The machine is shared: with repetitions, the minimum shows each loop's time
// with the least interference, the median its usual time.
double Minimum(const std::vector<double>& values) {
    double least = values.empty() ? 0.0 : values.front();
    for (double v : values) least = v < least ? v : least;
    return least;
}

BENCHMARK(BM_UpdateFrame)->ArgsProduct({{10, 100}, {1, 2, 4}})->UseRealTime()->ComputeStatistics("min", Minimum);
BENCHMARK(BM_PlainLoop)->Args({10, 0})->Args({100, 0})->UseRealTime()->ComputeStatistics("min", Minimum);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Single runs, or the medians and minimums of repetitions.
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
        std::printf("\n%-8s %-8s %18s %18s\n", "live %", "workers", "update/plain loop", "minimum/minimum");
        for (int percent : {10, 100}) {
            const std::string plain = "BM_PlainLoop/" + std::to_string(percent) + "/0/real_time";
            if (!m_times.count(plain) || m_times[plain] <= 0 || m_least[plain] <= 0) continue;
            for (int workers : {1, 2, 4}) {
                const std::string name =
                    "BM_UpdateFrame/" + std::to_string(percent) + "/" + std::to_string(workers) + "/real_time";
                if (m_times.count(name))
                    std::printf("%-8d %-8d %18.3f %18.3f\n", percent, workers, m_times[name] / m_times[plain],
                                m_least[name] / m_least[plain]);
            }
        }
        // Other work on the machine shows in every figure.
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
