// The running game's test fixture: the real vemra binary on vemra-datagen's
// demo data, headless, each run with its own settings folder and lock
// folder, and the helpers the running-game tests share.
#pragma once
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "datagen/yard_render.h"
#include "demo_data_copy.h"
#include "stored_save.h"
#include "platform/os/settings_store.h"
#include "support/temp_dir.h"

extern char** environ;

namespace game_run {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vemra-run-XXXXXX").string();
        m_path = MakeTempDir(pattern);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The number after ", <name> " on the exit line; -1 when the field is missing.
inline long ExitLineField(const std::string& log, const std::string& name) {
    const size_t line = log.find("vemra: passes ");
    if (line == std::string::npos) return -1;
    const size_t at = log.find(", " + name + " ", line);
    if (at == std::string::npos) return -1;
    return std::strtol(log.c_str() + at + name.size() + 3, nullptr, 10);
}

// A little-endian word of a save file read whole into a string (the caller
// checks the size first).
inline uint32_t LoadLE32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return v;
}

struct GameProcess {
    pid_t pid = -1;
    fs::path errorLog;
};

class GameRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.Path() / "data";
        config = dir.Path() / "config";
        runtime = dir.Path() / "runtime";
        fs::create_directories(runtime);
        ASSERT_TRUE(demo_data::CopyDemoData(data));
    }

    // Starts vemra in the data folder with the test's environment.
    GameProcess Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra = {},
              const fs::path& cwd = {}) {
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const size_t eq = entry.find('=');
            if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        env["VEMRA_HEADLESS"] = "1";
        env["SDL_VIDEODRIVER"] = "dummy";
        env["SDL_AUDIODRIVER"] = "dummy";
        env["VEMRA_CONFIG_DIR"] = config.string();
        env["XDG_RUNTIME_DIR"] = runtime.string();
        env["XDG_STATE_HOME"] = (dir.Path() / "state").string();
        env["VEMRA_FRAMES"] = "5";
        env.erase("VEMRA_ONLINE");
        env.erase("VEMRA_DATA");
        for (const auto& [k, v] : extra) {
            if (v.empty()) env.erase(k);
            else env[k] = v;
        }
        std::vector<std::string> envText;
        for (const auto& [k, v] : env) envText.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& s : envText) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argText = {VEMRA_EXE};
        argText.insert(argText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& s : argText) argv.push_back(s.data());
        argv.push_back(nullptr);

        GameProcess run;
        run.errorLog = dir.Path() / ("stderr-" + std::to_string(++m_runs) + ".txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, run.errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string workDir = (cwd.empty() ? data : cwd).string();
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
        if (posix_spawn(&run.pid, VEMRA_EXE, &actions, nullptr, argv.data(), envp.data()) != 0) run.pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }

    // Waits for the run; its exit code (-1 shows as 255), or -1000 - signal,
    // or -3000 when it has not ended in time. A run of a few hundred passes
    // takes seconds, but under the sanitizers with every processor busy (a
    // whole test stage beside it) one took over a minute: the limit catches a
    // run that hangs, not a slow one.
    int Wait(const GameProcess& run, int timeoutSeconds = 180) {
        if (run.pid <= 0) return -2000;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
        int status = 0;
        while (::waitpid(run.pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(run.pid, SIGKILL);
                ::waitpid(run.pid, &status, 0);
                return -3000;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
    }

    int RunToEnd(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra = {},
                 std::string* errors = nullptr, const fs::path& cwd = {}) {
        const GameProcess run = Start(args, extra, cwd);
        const int code = Wait(run);
        if (errors) *errors = ReadFile(run.errorLog);
        return code;
    }

    bool StoreConfirmed() {
        qel::SettingsStore store;
        uint32_t had = 0;
        return store.Load((config / "settings.txt").string()) &&
               store.ReadDword("SOFTWARE\\Vantorel\\Quarrystone\\Graphics", "HadRunDialog", had) && had == 1;
    }

    TempDir dir;
    fs::path data, config, runtime;

private:
    int m_runs = 0;
};

}  // namespace game_run

// Each test file uses some of these.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-const-variable"

// Sets "EnableShadows" and the two full-screen effects (off, so the picture
// keeps its red) in the run's settings store. The store must come from a run
// on the same backend: a store naming another adapter is not valid for the
// device, which then starts with the default settings (shadows and effects on).
namespace game_run {
inline void WriteShadowSettings(const fs::path& file, bool shadows) {
    qel::SettingsStore store;
    ASSERT_TRUE(store.Load(file.string()));
    const char* graphics = "SOFTWARE\\Vantorel\\Quarrystone\\Graphics";
    store.WriteDword(graphics, "EnableShadows", shadows ? 1 : 0);
    store.WriteDword(graphics, "EnableFullscreenEffects", 0);
    store.WriteDword(graphics, "EnableDepthOfField", 0);
    ASSERT_TRUE(store.Save());
}
}  // namespace game_run

// ---- The UI text harness: VEMRA_UI_TEXT puts its text on the screen ----
namespace game_run {
struct Picture {
    unsigned width = 0, height = 0;
    std::string rgb;
    std::array<int, 3> At(unsigned x, unsigned y) const {
        const auto* p = reinterpret_cast<const unsigned char*>(rgb.data() + 3 * (size_t{y} * width + x));
        return {p[0], p[1], p[2]};
    }
};
inline Picture ReadPicture(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    unsigned depth = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> depth;
    in.get();
    p.rgb.assign(std::istreambuf_iterator<char>(in), {});
    if (magic != "P6" || depth != 255 || p.rgb.size() != size_t{3} * p.width * p.height) p = Picture{};
    return p;
}
}  // namespace game_run

namespace game_run {

// The "sc" trace lines of a run: pass, player, agent, state, from, transition.
struct StateTraceLine {
    unsigned pass = 0;
    int player = -1, agent = -1, transition = -2, cs = -1;
    float rate = -1.0f;
    std::string state, from;
};
inline std::vector<StateTraceLine> StateTrace(const std::string& errors) {
    std::vector<StateTraceLine> out;
    std::istringstream lines(errors);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("trace sc ", 0) != 0) continue;
        StateTraceLine t;
        char state[128] = {}, from[128] = {};
        if (std::sscanf(line.c_str(), "trace sc pass %u player %d agent %d state %127s from %127s transition %d cs %d rate %f",
                        &t.pass, &t.player, &t.agent, state, from, &t.transition, &t.cs, &t.rate) < 6)
            continue;
        t.state = state;
        t.from = from;
        out.push_back(t);
    }
    return out;
}

}  // namespace game_run

// The player sees through its camera manager's game camera, which follows
// the demo hero: the camera trace shows it once a gameplay frame with the
// player as its target, and the exit line names its mode. CameraTrace gives
// the game camera's lines only (they carry its look point): the demo
// cinematic holds player 0's camera for its 60 frames from about frame 29
// (the demo globals script plays it on its 20th turn), and those frames
// trace the cinematic camera (mode 7, CinematicCameraFrames).
namespace game_run {
struct CameraTraceLine {
    int frame = -1, mode = -1, layer = -1;
    float pos[3] = {}, fwd[3] = {}, fov = 0.0f, target[3] = {}, look[3] = {};
};
// The frames whose camera line shows the cinematic camera, in order.
inline std::vector<int> CinematicCameraFrames(const std::string& errors) {
    std::vector<int> out;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        int frame = -1, mode = -1;
        float dt = 0.0f;
        if (std::sscanf(line.c_str(), "trace camera frame %d dt %f mode %d", &frame, &dt, &mode) == 3 && mode == 7)
            out.push_back(frame);
    }
    return out;
}
inline std::vector<CameraTraceLine> CameraTrace(const std::string& errors) {
    std::vector<CameraTraceLine> out;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        CameraTraceLine t;
        float dt, right[3], down[3];
        if (std::sscanf(line.c_str(),
                        "trace camera frame %d dt %f mode %d layer %d pos %f %f %f right %f %f %f down %f %f %f fwd %f "
                        "%f %f fov %f target %f %f %f look %f %f %f",
                        &t.frame, &dt, &t.mode, &t.layer, &t.pos[0], &t.pos[1], &t.pos[2], &right[0], &right[1],
                        &right[2], &down[0], &down[1], &down[2], &t.fwd[0], &t.fwd[1], &t.fwd[2], &t.fov, &t.target[0],
                        &t.target[1], &t.target[2], &t.look[0], &t.look[1], &t.look[2]) == 23)
            out.push_back(t);
    }
    return out;
}
inline float Length3(const float a[3], const float b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}
}  // namespace game_run

namespace game_run {
// A 48 kHz stereo dump's left channel in quarter second `q`: the amplitude of
// its `hz` component (one frequency, so other tones mixed in do not count) and
// its root-mean-square level; 0 past the dump's end.
inline double QuarterLevel(const std::string& wav, int q, double hz, double* rms = nullptr) {
    const size_t first = static_cast<size_t>(q) * 12000;
    if (rms != nullptr) *rms = 0.0;
    if (44 + 4 * (first + 12000) > wav.size()) return 0.0;
    double re = 0.0, im = 0.0, sum = 0.0;
    for (size_t i = 0; i < 12000; ++i) {
        int16_t v = 0;
        std::memcpy(&v, wav.data() + 44 + 4 * (first + i), 2);
        const double phase = 2.0 * 3.14159265358979 * hz * static_cast<double>(i) / 48000.0;
        re += v * std::cos(phase);
        im += v * std::sin(phase);
        sum += static_cast<double>(v) * v;
    }
    if (rms != nullptr) *rms = std::sqrt(sum / 12000.0);
    return 2.0 * std::sqrt(re * re + im * im) / 12000.0;
}
}  // namespace game_run
#pragma GCC diagnostic pop

// One fixture type for every test file that includes this header (a suite's
// tests must share it, whichever unity batch they are compiled in).
using namespace game_run;
