// The yard played headless on the null graphics device through the demo's
// walkthrough: the processor time of one main-loop pass, as a ratio to the
// 33.3 ms a pass has at 30 frames a second. The game runs as its own process
// (it owns its globals from start to shutdown); the time of a short run of
// the same data is taken off, so the ratio is that of the walkthrough's
// passes alone. Goal: at most 0.05 (1.7 ms a pass).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kShortRun = 40;
constexpr int kWalkthroughRun = 340;
constexpr double kPassBudgetSeconds = 1.0 / 30.0;

std::filesystem::path DataDir() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path d = std::filesystem::temp_directory_path() / ("vemra-bench-yard-" + std::to_string(getpid()));
        const std::string command = std::string("'") + VEMRA_DATAGEN_EXE + "' '" + d.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bench_yard: the data builder failed\n");
        return d;
    }();
    return dir;
}

// The child's user and system time for a headless run of `passes` passes.
double RunSeconds(int passes) {
    const std::filesystem::path data = DataDir();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("VEMRA_HEADLESS", "1", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("VEMRA_GFX", "null", 1);
        setenv("VEMRA_DATA", data.c_str(), 1);
        setenv("VEMRA_CONFIG_DIR", (data / "config").c_str(), 1);
        setenv("VEMRA_FRAMES", std::to_string(passes).c_str(), 1);
        setenv("VEMRA_INPUT", (data / "walkthrough.txt").c_str(), 1);
        if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(127);
        execl(VEMRA_EXE, VEMRA_EXE, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

void BM_YardWalkthroughPass(benchmark::State& state) {
    double perPass = 0.0;
    for (auto _ : state) {
        const double shortRun = RunSeconds(kShortRun);
        const double walkthrough = RunSeconds(kWalkthroughRun);
        if (shortRun < 0.0 || walkthrough < 0.0) {
            state.SkipWithError("a headless run failed");
            return;
        }
        perPass = (walkthrough - shortRun) / static_cast<double>(kWalkthroughRun - kShortRun);
        state.SetIterationTime(perPass);
    }
    state.counters["pass_ms"] = perPass * 1000.0;
    state.counters["ratio_to_33ms"] = perPass / kPassBudgetSeconds;
}
BENCHMARK(BM_YardWalkthroughPass)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("yard walkthrough: CPU time per pass / 33.3 ms budget (goal: at most 0.05), see ratio_to_33ms\n");
    std::filesystem::remove_all(DataDir());
    return 0;
}
