// The real vemra binary on vemra-datagen's demo data, headless, each run with
// its own settings folder and lock folder.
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
#include "platform/os/settings_store.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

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

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A little-endian word of a save file read whole into a string (the caller
// checks the size first).
uint32_t LoadLE32At(const std::string& bytes, size_t at) {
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
        const std::string command = std::string("'") + VEMRA_DATAGEN_EXE + "' '" + data.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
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

}  // namespace

TEST_F(GameRunTest, StartsOnTheDemoDataRunsFiveFramesAndExitsCleanly) {
    std::string errors;
    EXPECT_EQ(RunToEnd({}, {}, &errors), 0) << errors;
    // The first run confirmed the settings dialog's choice and stored it.
    EXPECT_TRUE(StoreConfirmed());
    // The next start reads them back and runs again.
    EXPECT_EQ(RunToEnd({}, {}, &errors), 0) << errors;
}

TEST_F(GameRunTest, BrokenSettingsFileIsReadAsFarAsValidAndRewritten) {
    fs::create_directories(config);
    std::ofstream(config / "settings.txt", std::ios::binary)
        << "[SOFTWARE\\Vantorel\\Quarrystone\\Graphics]\nHadRunDialog = dword:1\nAdapterID = dword:99999999999\n"
           "FullscreenModeID = sz:big\n\x01\x02garbage\n[SOFTWARE\\Vantorel\\Quarrystone]\nMouseSensitivity = dword:7\n"
           "Unknown = blob:1\n";
    std::string errors;
    EXPECT_EQ(RunToEnd({}, {}, &errors), 0) << errors;
    qel::SettingsStore store;
    ASSERT_TRUE(store.Load((config / "settings.txt").string()));
    uint32_t value = 0;
    EXPECT_TRUE(store.ReadDword("SOFTWARE\\Vantorel\\Quarrystone", "MouseSensitivity", value));
    EXPECT_EQ(value, 7u);
    // The stored record did not fit: the dialog chose a mode again.
    EXPECT_TRUE(store.ReadDword("SOFTWARE\\Vantorel\\Quarrystone\\Graphics", "FullscreenModeID", value));
    EXPECT_NE(value, 0u);
    EXPECT_TRUE(StoreConfirmed());
}

TEST_F(GameRunTest, AStoredDisabledPadSwitchesTheFirstPlayerOffAndIsWrittenBackUnchanged) {
    fs::create_directories(config);
    std::ofstream(config / "settings.txt", std::ios::binary)
        << "[SOFTWARE\\Vantorel\\Quarrystone]\nGamepad = sz:DISABLED\nSecondaryGamepad = sz:Disabled\\s\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    EXPECT_NE(errors.find("Player 1 pad disabled by the settings"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Player 2 pad disabled"), std::string::npos) << "\"Disabled \" names nothing";
    qel::SettingsStore store;
    ASSERT_TRUE(store.Load((config / "settings.txt").string()));
    std::string text;
    EXPECT_TRUE(store.ReadString("SOFTWARE\\Vantorel\\Quarrystone", "Gamepad", text));
    EXPECT_EQ(text, "DISABLED");
    EXPECT_TRUE(store.ReadString("SOFTWARE\\Vantorel\\Quarrystone", "SecondaryGamepad", text));
    EXPECT_EQ(text, "Disabled ");
}

TEST_F(GameRunTest, ControlRemappingIsStoredAndAnEditedBindingIsHonouredAndKept) {
    const std::string input = "SOFTWARE\\Vantorel\\Quarrystone\\Input";
    const std::string device = input + "\\Unknown";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {}, &errors), 0) << errors;
    qel::SettingsStore store;
    ASSERT_TRUE(store.Load((config / "settings.txt").string()));
    EXPECT_TRUE(store.HasKey(input));
    uint32_t version = 0;
    EXPECT_TRUE(store.ReadDword(device, "PatchVersion", version));
    EXPECT_EQ(version, 1u);
    std::string text;
    EXPECT_TRUE(store.ReadString(device, "22", text));
    EXPECT_EQ(text, "148");
    EXPECT_TRUE(store.ReadString(device, "23", text));
    EXPECT_EQ(text, "146");
    EXPECT_TRUE(store.ReadString(input, "5", text));
    EXPECT_EQ(text, "96,147");

    // Edit the file as a user would, then run again: the edit is read back
    // (and so survives the write at the end).
    store.WriteString(input, "5", "150,151");
    store.WriteString(device, "22", "149");
    ASSERT_TRUE(store.Save());
    ASSERT_EQ(RunToEnd({}, {}, &errors), 0) << errors;
    qel::SettingsStore after;
    ASSERT_TRUE(after.Load((config / "settings.txt").string()));
    EXPECT_TRUE(after.ReadString(input, "5", text));
    EXPECT_EQ(text, "150,151");
    EXPECT_TRUE(after.ReadString(device, "22", text));
    EXPECT_EQ(text, "149");
}

// The demo's script types link at start; the game-globals script prints what
// it computes once each, its listener hears it on a message channel, and its
// loop suspends once per frame. Of two objects of one class, one stores a sticky
// value and the other reads it. It then reads the demo level set and sets and
// reads a level flag in the first player's progress.
TEST_F(GameRunTest, GameGlobalsScriptRunsEveryFrame) {
    const char* kLines[] = {"[ScriptLog] demo: globals started\n", "[ScriptLog] 5.000000\n",
                            "[ScriptLog] demo: listener got 42 demo channel hello\n",
                            "[ScriptLog] demo: after suspend\n", "[ScriptLog] demo: sticky 7\n",
                            "[ScriptLog] demo: tally 2 2 1\n", "[ScriptLog] demo: empty group 1\n",
                            "[ScriptLog] demo: outright 0\n", "[ScriptLog] demo: movies 2 unlocked 1\n",
                            "[ScriptLog] demo: level demo level one\n", "[ScriptLog] demo: parts 1 items 3\n",
                            "[ScriptLog] demo: progress (0/3)\n",
                            "[ScriptLog] demo: flag 1\n", "[ScriptLog] demo: next -1\n",
                            "[ScriptLog] demo: byte 4\n", "[ScriptLog] demo: clock fired 10 times\n",
                            "[ScriptLog] ScenarioManager: 7\n", "[ScriptLog] demo: scenario activated\n"};
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_LOG", "1"}, {"VEMRA_FRAMES", "10"}}, &errors), 0) << errors;
    for (const char* line : kLines) {
        const size_t at = errors.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos) {
            EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << "once: " << line;
        }
    }
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_LOG", "0"}, {"VEMRA_FRAMES", "10"}}, &errors), 0) << errors;
    EXPECT_EQ(errors.find("demo:"), std::string::npos) << "silent without a log level";

    // The suspensions counted at shutdown grow with the frames.
    auto suspensions = [&](const char* frames) {
        std::string log;
        EXPECT_EQ(RunToEnd({}, {{"VEMRA_LOG", "2"}, {"VEMRA_FRAMES", frames}}, &log), 0) << log;
        EXPECT_NE(log.find("Linked script 3/1 (demoglobals)"), std::string::npos);
        const size_t at = log.find("opcode 124: ");
        return at == std::string::npos ? -1L : std::strtol(log.c_str() + at + 12, nullptr, 10);
    };
    const long few = suspensions("10");
    const long more = suspensions("40");
    EXPECT_GT(few, 0);
    EXPECT_EQ(more - few, 30) << "one suspension per frame";
}

// The game-globals script holds an effect (it is no instance script, so the
// effect reports once at start) and sets the ambient flash interval through
// its global effect handle.
TEST_F(GameRunTest, GlobalsHoldAnEffectAndSetTheFlashInterval) {
    const char* kLines[] = {
        "[ScriptLog] demo: flash max 10\n",
        "Effect data can only be instantiated in a script that derives from native script Instance\n"};
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_LOG", "9"}, {"VEMRA_FRAMES", "10"}}, &errors), 0) << errors;
    for (const char* line : kLines) {
        const size_t at = errors.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos) {
            EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << "once: " << line;
        }
    }
}

TEST_F(GameRunTest, ScriptsReadMarkersAndHoldMarkupAndInstanceReferences) {
    const char* kLines[] = {"[ScriptLog] demo: marker 5 at 100.000000 200.000000 300.000000\n",
                            "[ScriptLog] demo: marker 999 at 0.000000 0.000000 0.000000\n",
                            "[ScriptLog] demo: markup 7 enabled 1\n", "[ScriptLog] demo: markup 7 enabled 0\n",
                            "[ScriptLog] demo: ref 0 equals 0\n", "[ScriptLog] demo: intro 2 known 1 dead 0\n",
                            "[ScriptLog] demo: bound 2\n", "does not derive from script type Unit or Instance"};
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_LOG", "1"}, {"VEMRA_FRAMES", "120"}}, &errors), 0) << errors;
    for (const char* line : kLines) {
        const size_t at = errors.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        if (at != std::string::npos) {
            EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << "once: " << line;
        }
    }
    EXPECT_EQ(errors.find("Bind FAILED"), std::string::npos) << errors;
}

TEST_F(GameRunTest, InitialisationLoadsTheGlobalBanksInBothStartModes) {
    const char* kBanks[] = {"generalbank",     "playerweaponsbank", "playerartifactsbank", "playerrelicsbank",
                            "playercharactersbank", "menulistbank", "menuitemsbank",       "onlinedatabank",
                            "levelinfosbank",  "globalsoundinfo",   "globalaniminfo",      "globalfingerprint"};
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"-main_menu"}}) {
        std::string errors;
        ASSERT_EQ(RunToEnd(args, {{"VEMRA_LOG", "3"}}, &errors), 0) << errors;
        EXPECT_NE(errors.find("STREAM_Init"), std::string::npos);
        for (const char* bank : kBanks)
            EXPECT_NE(errors.find(std::string("Loaded object: ") + bank + "\n"), std::string::npos) << bank;
        EXPECT_NE(errors.find("zev.arg: NOT FOUND!"), std::string::npos);
    }
}

TEST_F(GameRunTest, DataFolderComesFromTheEnvironment) {
    std::string errors;
    EXPECT_EQ(RunToEnd({}, {{"VEMRA_DATA", data.string()}}, &errors, dir.Path()), 0) << errors;
}

TEST_F(GameRunTest, MissingMainArchiveEndsThroughTheFatalPathNamingIt) {
    std::string errors;
    const int code = RunToEnd({}, {}, &errors, dir.Path());
    EXPECT_NE(code, 0);
    EXPECT_GT(code, -1000) << "must exit, not crash";
    EXPECT_NE(errors.find("GAMEDATA.000"), std::string::npos) << errors;
}

TEST_F(GameRunTest, OnlinePlatformNotRunningShowsItsTextAndFails) {
    std::string errors;
    const int code = RunToEnd({}, {{"VEMRA_ONLINE", "offline"}}, &errors);
    EXPECT_NE(code, 0);
    EXPECT_GT(code, 0);
    EXPECT_NE(errors.find("The online service could not be started."), std::string::npos) << errors;
}

TEST_F(GameRunTest, SetupOnlyShowsTheDialogAndEndsWithoutPlaying) {
    std::string errors;
    EXPECT_EQ(RunToEnd({"-SETUP"}, {{"VEMRA_FRAMES", ""}}, &errors), 0) << errors;
    EXPECT_TRUE(StoreConfirmed());
}

TEST_F(GameRunTest, SecondInstanceEndsWithOne) {
    // The first runs until the second has tried its luck.
    const GameProcess first = Start({}, {{"VEMRA_FRAMES", "100000"}});
    const fs::path lock = runtime / "VEMRAMUTEX.lock";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && ReadFile(lock).find(" 1") == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(ReadFile(lock).find(" 1"), std::string::npos) << "the first instance never showed its window";
    std::string errors;
    EXPECT_EQ(RunToEnd({}, {}, &errors), 1);
    // Its window was found and raised: no message.
    EXPECT_EQ(errors.find("already running"), std::string::npos) << errors;
    ::kill(first.pid, SIGKILL);
    Wait(first);
}

TEST_F(GameRunTest, SecondInstanceWithoutAWindowToRaiseSaysSoAndEndsWithOne) {
    // This test process holds the lock and publishes no window.
    const fs::path lock = runtime / "VEMRAMUTEX.lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string holder = std::to_string(::getpid()) + " 0\n";
    ASSERT_EQ(::write(fd, holder.data(), holder.size()), static_cast<ssize_t>(holder.size()));
    std::string errors;
    EXPECT_EQ(RunToEnd({}, {}, &errors), 1);
    EXPECT_NE(errors.find("The game is already running."), std::string::npos) << errors;
    ::close(fd);
    // Released: the next start plays.
    EXPECT_EQ(RunToEnd({}, {}, &errors), 0) << errors;
}

TEST_F(GameRunTest, CommandLinesOfAnyContentAreHarmless) {
    std::string errors;
    EXPECT_EQ(RunToEnd({"+connect_lobby", "%s%n%x", std::string(5000, 'A'), "-main_menu", "+connect_lobby "}, {},
                       &errors),
              0)
        << errors;
    EXPECT_EQ(RunToEnd({"-relaunchmce", "+connect_lobby 0000000000000abc"}, {}, &errors), 0) << errors;
}

TEST_F(GameRunTest, TheDeviceIsCreatedOnTheOpenGLAdapterAndNamesIt) {
    std::string errors;
    EXPECT_EQ(RunToEnd({}, {{"VEMRA_GFX", "gl"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    EXPECT_NE(errors.find("PCDeviceManager: Behavior flags:"), std::string::npos) << errors;
    EXPECT_NE(errors.find("PCDeviceManager: Adapter: "), std::string::npos) << errors;
    // The OpenGL renderer is named, not the null device.
    EXPECT_EQ(errors.find("PCDeviceManager: Adapter: Null device"), std::string::npos) << errors;
}

// SDL's offscreen driver lists one 0x0 display mode; the adapter must not offer it
// to the device as the chosen mode.
TEST_F(GameRunTest, ScreenlessVideoDriversStartTheDevice) {
    for (const char* driver : {"offscreen", "dummy"}) {
        for (const char* backend : {"gl", "null"}) {
            std::string errors;
            EXPECT_EQ(RunToEnd({}, {{"SDL_VIDEODRIVER", driver}, {"VEMRA_GFX", backend}, {"VEMRA_LOG", "1"}}, &errors), 0)
                << driver << "/" << backend << "\n" << errors;
            EXPECT_NE(errors.find("PCDeviceManager: Behavior flags:"), std::string::npos) << driver << "/" << backend;
        }
    }
}

TEST_F(GameRunTest, ARefusedDeviceEndsStartUpWithAFailure) {
    std::string errors;
    const int code = RunToEnd({}, {{"VEMRA_GFX_FAULT", "create"}, {"VEMRA_LOG", "1"}}, &errors);
    EXPECT_NE(code, 0) << errors;
    EXPECT_NE(errors.find("Could not create Direct3D device."), std::string::npos) << errors;
}

TEST_F(GameRunTest, TheNullDeviceWritesItsCallLog) {
    const fs::path trace = dir.Path() / "calls.txt";
    std::string errors;
    // 60 frames: past the level's 30-frame fade in, whose full-screen quad is
    // one more square on each frame while it runs.
    EXPECT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}, {"VEMRA_GFX_TRACE", trace.string()}, {"VEMRA_FRAMES", "60"}}, &errors),
              0)
        << errors;
    const std::string log = ReadFile(trace);
    EXPECT_NE(log.find("\nPresent\n"), std::string::npos) << log.substr(0, 2000);
    EXPECT_NE(log.find("SetRenderState 137 0\n"), std::string::npos);
    // The default render context samples depth from its INTZ depth buffer.
    EXPECT_NE(log.find("SetPixelShaderConstantF 3 0 1 0 0\n"), std::string::npos);
    // Every drawn frame binds the shadow atlas on sampler 14 (the demo's spot
    // light casts shadows, though nothing casts into it yet).
    int presents = 0, atlasBinds = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        presents += line == "Present";
        atlasBinds += line.rfind("SetTexture 14 ", 0) == 0 && line != "SetTexture 14 0";
    }
    EXPECT_GT(presents, 0);
    EXPECT_GE(atlasBinds, presents);

    // The demo model's file loads while the first frames draw; from then on
    // every frame draws squares (four vertices, two triangles): the model in
    // the depth pass and in the colour pass, and its shadow-casting copy in
    // both and, before them, in the spot light's shadow pass (the store this
    // run wrote has shadows on), the one square drawn into the spot's 1,024
    // tile: the receiving model casts nothing. The first frame has no model yet.
    // The crates' fountain particles and, since the following camera's view
    // holds the crates (behind the demo square), their glows are the run's
    // only additive draws (alpha blending on, destination blend one):
    // batches of quads on the fountains' texture, one quad on the glows',
    // counted apart from the squares.
    std::vector<int> squares(1, 0), tileSquares(1, 0);
    bool inTile = false, blending = false, additive = false;
    std::map<std::string, long long> additiveQuads, additiveDraws;
    std::string texture0;
    std::istringstream frames(log);
    for (std::string line; std::getline(frames, line);) {
        if (line == "Present") {
            squares.push_back(0);
            tileSquares.push_back(0);
            continue;
        }
        if (line.rfind("SetViewport ", 0) == 0) inTile = line.rfind("SetViewport 0 0 1024 1024 ", 0) == 0;
        if (line.rfind("SetTexture 0 ", 0) == 0) texture0 = line.substr(sizeof("SetTexture 0 ") - 1);
        unsigned state = 0, value = 0;
        if (std::sscanf(line.c_str(), "SetRenderState %u %u", &state, &value) == 2) {
            if (state == 27) blending = value != 0;
            if (state == 20) additive = value == 2;
        }
        unsigned type = 0, minIndex = 0, vertices = 0, start = 0, count = 0;
        int base = 0;
        if (std::sscanf(line.c_str(), "DrawIndexedPrimitive %u %d %u %u %u %u", &type, &base, &minIndex, &vertices,
                        &start, &count) != 6)
            continue;
        if (blending && additive) {
            EXPECT_EQ(vertices, 2 * count) << "additive quads: " << line;
            additiveQuads[texture0] += vertices / 4;
            ++additiveDraws[texture0];
        } else if (vertices == 4 && count == 2) {
            ++squares.back();
            tileSquares.back() += inTile;
        }
    }
    // Every quad the particle draw jobs counted reaches the device.
    long long drawnQuads = -1;
    const size_t drawnAt = errors.find(", particles drawn ");
    ASSERT_NE(drawnAt, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + drawnAt, ", particles drawn %lld", &drawnQuads), 1) << errors;
    ASSERT_EQ(additiveQuads.size(), 2u) << "the fountains' texture and the glows'";
    auto fountains = additiveQuads.begin(), glows = std::next(fountains);
    if (glows->second > fountains->second) std::swap(fountains, glows);
    EXPECT_GT(fountains->second, 0);
    EXPECT_EQ(fountains->second, drawnQuads);
    long long liveGlows = 0;
    const size_t glowsAt = errors.find(", glows ");
    ASSERT_NE(glowsAt, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + glowsAt, ", glows %lld", &liveGlows), 1) << errors;
    ASSERT_GT(liveGlows, 0);
    EXPECT_EQ(glows->second, additiveDraws[glows->first]) << "one quad a glow";
    EXPECT_EQ(glows->second % liveGlows, 0) << "every glow in every frame that draws them";
    // Loading frames before the player is in set up no view and draw no
    // world: the first world frame is the first that draws anything. It is
    // drawn while the level still loads; the play frames also draw the play
    // state's one-space screen-text line (one square more).
    size_t first = 0;
    while (first < squares.size() && squares[first] == 0) ++first;
    ASSERT_GE(squares.size(), first + 3);
    EXPECT_EQ(squares[squares.size() - 2] - squares[first], 5 + 1) << "the last whole frame against the first";
    EXPECT_EQ(tileSquares[tileSquares.size() - 2], 1) << "the last whole frame's shadow pass";
    EXPECT_EQ(tileSquares[first], 0);
}

TEST_F(GameRunTest, TheDemoModelIsLitByTheOmniLightInSlotThree) {
    // The omni light (red, intensity 0.5, range 1,000, the first falloff row)
    // takes light slot 3: its five pixel constants from c193, of which c195
    // holds 1 / range, 0, the apex term 0 and the row's texture coordinate,
    // and c197 the colour x intensity and its luminance.
    const fs::path trace = dir.Path() / "lit.txt";
    std::string errors;
    EXPECT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}, {"VEMRA_GFX_TRACE", trace.string()}}, &errors), 0) << errors;
    const std::string log = ReadFile(trace);
    std::vector<float> slot;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("SetPixelShaderConstantF 193 ", 0) != 0) continue;
        std::istringstream values(line.substr(sizeof("SetPixelShaderConstantF 193 ") - 1));
        slot.clear();
        for (float v; values >> v;) slot.push_back(v);
    }
    ASSERT_EQ(slot.size(), 20u) << "no light in slot 3";
    const float c195[4] = {0.001f, 0.0f, 0.0f, 0.00390625f};
    const float c197[4] = {0.5f, 0.0f, 0.0f, 0.15f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(slot[8 + i], c195[i], 1e-6f) << "c195." << i;
        EXPECT_NEAR(slot[16 + i], c197[i], 1e-6f) << "c197." << i;
    }
}

TEST_F(GameRunTest, ShotOfTheRunningGameShowsTheDemoModelTheClearColourAndTheYellowBandOnTop) {
    // Pixels sampled across the picture of a 60-frame OpenGL run (past the
    // level's 30-frame fade in from black) with the demo model in the middle, and
    // full-screen effects and depth of field set on or off in the settings store:
    // the clear colour (0.25, 0.5, 0.75) truncated to bytes, except the yellow
    // band the layer draws on top (x from a quarter to three quarters of the
    // width, the top sixteenth); two pixels either side of its edges are not
    // judged. With the effects on, the demo's environment record swaps red and
    // blue over the views' picture. Shadows are off, so the square is one colour
    // (the spot light's shadow over its centre has its own test below).
    auto check = [&](const fs::path& shot, bool effects) {
        qel::SettingsStore store;
        ASSERT_TRUE(store.Load((config / "settings.txt").string()));
        const char* graphics = "SOFTWARE\\Vantorel\\Quarrystone\\Graphics";
        store.WriteDword(graphics, "EnableFullscreenEffects", effects ? 1 : 0);
        store.WriteDword(graphics, "EnableDepthOfField", effects ? 1 : 0);
        store.WriteDword(graphics, "EnableShadows", 0);
        ASSERT_TRUE(store.Save());
        std::string errors;
        ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "gl"}, {"VEMRA_FRAMES", "60"}, {"VEMRA_SHOT", shot.string()}}, &errors), 0)
            << errors;
        const std::string image = ReadFile(shot);
        unsigned width = 0, height = 0, depth = 0;
        int header = 0;
        ASSERT_EQ(std::sscanf(image.c_str(), "P6 %u %u %u%n", &width, &height, &depth, &header), 3) << image.substr(0, 40);
        ASSERT_EQ(depth, 255u);
        ASSERT_GT(width * height, 0u);
        const size_t start = static_cast<size_t>(header) + 1;
        ASSERT_EQ(image.size(), start + size_t{3} * width * height);
        auto near = [](size_t v, size_t edge) { return v + 2 >= edge && v <= edge + 2; };
        // The demo square (20 units wide, 50 before a 60-degree camera) in the
        // middle: a square of 0.3464 x the height in pixels, in the texture's
        // colour (0x80, 0x90, 0xA0) lit by the demo's red lights: red only,
        // the same all over (the falloff curves are flat).
        const double squareHalf = 0.5 * 20.0 / (2.0 * 50.0 * std::tan(1.0471976 / 2.0)) * height;
        const double cx = width / 2.0, cy = height / 2.0;
        auto inSquare = [&](double x, double y, double margin) {
            return std::abs(x + 0.5 - cx) < squareHalf + margin && std::abs(y + 0.5 - cy) < squareHalf + margin;
        };
        // The shadow caster above it: a square of 5 units at depth 25, its
        // centre 10 above the view's axis.
        const double perUnitAt25 = 1.0 / (25.0 * std::tan(1.0471976 / 2.0)) * (height / 2.0);
        const double casterHalf = 2.5 * perUnitAt25, casterY = cy - 10.0 * perUnitAt25;
        auto inCaster = [&](double x, double y, double margin) {
            return std::abs(x + 0.5 - cx) < casterHalf + margin && std::abs(y + 0.5 - casterY) < casterHalf + margin;
        };
        const auto* centre = reinterpret_cast<const unsigned char*>(
            image.data() + start + 3 * (size_t{height / 2} * width + width / 2));
        const std::array<int, 3> square{centre[0], centre[1], centre[2]};
        const int lit = effects ? square[2] : square[0];
        EXPECT_GT(lit, 0) << "the demo model lit red" << (effects ? " (effects on)" : " (effects off)");
        EXPECT_EQ(square[1], 0);
        EXPECT_EQ(effects ? square[0] : square[2], 0);
        const std::array<int, 3> clear = effects ? std::array<int, 3>{191, 127, 63} : std::array<int, 3>{63, 127, 191};
        // The band is drawn by the overlay pass, after the views' full-screen
        // effects: yellow either way.
        const std::array<int, 3> band{255, 255, 0};
        // The demo terrain's strip: the middle half of the bottom eighth, in
        // its texture's green (unchanged by the red-blue swap).
        const std::array<int, 3> green{0, 255, 0};
        // The demo crates stand about 700 before the following camera (900
        // from the hero), on the yard's floor below the view's axis: their
        // fountains rise from below the demo square up to its bottom edge,
        // left of the middle, within half the square's height of it (not
        // judged), and the right eighth at mid-height, where they used to
        // add their soft spots, is clear (judged after the loop).
        auto inFountain = [&](size_t x, size_t y) {
            const double px = x + 0.5, py = y + 0.5;
            const bool belowSquare = px > cx - squareHalf && px < cx && py > cy + squareHalf - 2.0 &&
                                     py < cy + 1.5 * squareHalf;
            return belowSquare || (x >= 7 * size_t{width} / 8 && y >= height / 3 && y <= 2 * size_t{height} / 3);
        };
        // The yard's model draws unlit in its own colours: its floor fills the
        // lower half but for what stands on it (the platform at the left, the
        // ledge wall at the right), its enclosing wall stands along the
        // horizon under the sky, which keeps the clear colour above it.
        auto rgb = [&](uint32_t argb) {
            const int r = static_cast<int>(argb >> 16 & 0xFF), g = static_cast<int>(argb >> 8 & 0xFF),
                      b = static_cast<int>(argb & 0xFF);
            return effects ? std::array<int, 3>{b, g, r} : std::array<int, 3>{r, g, b};
        };
        const std::array<int, 3> floor = rgb(datagen::kYardFloorColour);
        const std::array<std::array<int, 3>, 4> yard{floor, rgb(datagen::kYardWallColour),
                                                     rgb(datagen::kYardStructureColour), clear};
        auto inYard = [&](const std::array<int, 3>& c) { return std::find(yard.begin(), yard.end(), c) != yard.end(); };
        auto pixel = [&](size_t x, size_t y) {
            const auto* p = reinterpret_cast<const unsigned char*>(image.data() + start + 3 * (y * width + x));
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        // Where two of the yard's pieces (or the yard and the sky) meet, the
        // full-screen effects' filtering blends their colours: pixels within
        // two of a change are not judged.
        auto atEdge = [&](size_t x, size_t y) {
            const std::array<int, 3> c = pixel(x, y);
            for (size_t v = y >= 2 ? y - 2 : 0; v <= y + 2 && v < height; ++v)
                for (size_t u = x >= 2 ? x - 2 : 0; u <= x + 2 && u < width; ++u)
                    if (pixel(u, v) != c) return true;
            return false;
        };
        int yellow = 0, strip = 0, lower = 0, floorSamples = 0;
        for (size_t i = 0; i < size_t{width} * height; i += 997) {
            const size_t x = i % width, y = i / width;
            if (near(x, width / 4) || near(x, 3 * width / 4) || near(y, height / 16) || near(y, height - height / 8))
                continue;
            if (inFountain(x, y)) continue;
            if (inSquare(x, y, 2.0) && !inSquare(x, y, -2.0)) continue;
            if (inCaster(x, y, 2.0)) continue;
            if (inSquare(x, y, -2.0)) {
                const auto* p = reinterpret_cast<const unsigned char*>(image.data() + start + 3 * i);
                ASSERT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), square)
                    << "pixel " << x << ", " << y << (effects ? " (effects on)" : " (effects off)");
                continue;
            }
            const bool inBand = x > width / 4 && x < 3 * width / 4 && y < height / 16;
            const bool inStrip = x > width / 4 && x < 3 * width / 4 && y > height - height / 8;
            const auto* p = reinterpret_cast<const unsigned char*>(image.data() + start + 3 * i);
            const std::array<int, 3> c{p[0], p[1], p[2]};
            if (inBand || inStrip || y < height / 4)
                ASSERT_EQ(c, inBand ? band : inStrip ? green : clear)
                    << "pixel " << x << ", " << y << (effects ? " (effects on)" : " (effects off)");
            else
                ASSERT_TRUE(inYard(c) || atEdge(x, y))
                    << "pixel " << x << ", " << y << ": " << c[0] << " " << c[1] << " " << c[2]
                    << (effects ? " (effects on)" : " (effects off)");
            if (!inBand && !inStrip && y >= height / 2) {
                ++lower;
                floorSamples += c == floor;
            }
            yellow += inBand;
            strip += inStrip;
        }
        EXPECT_GT(yellow, 0);
        EXPECT_GT(strip, 0);
        EXPECT_GT(floorSamples * 4, lower * 3) << "the floor fills most of the lower half: " << floorSamples << " of "
                                               << lower;
        // Nothing brightens the right eighth at mid-height, where the crates'
        // fountains used to add their soft spots: only the sky and the yard.
        for (size_t y = height / 3; y <= 2 * size_t{height} / 3; ++y)
            for (size_t x = 7 * size_t{width} / 8; x < width; ++x) {
                ASSERT_TRUE(inYard(pixel(x, y)) || atEdge(x, y))
                    << "pixel " << x << ", " << y << (effects ? " (effects on)" : " (effects off)");
            }
        const auto* casterCentre = reinterpret_cast<const unsigned char*>(
            image.data() + start + 3 * (static_cast<size_t>(casterY) * width + width / 2));
        EXPECT_EQ((std::array<int, 3>{casterCentre[0], casterCentre[1], casterCentre[2]}), square)
            << "the caster above the square, lit as it is";
        const auto* bottom = reinterpret_cast<const unsigned char*>(
            image.data() + start + 3 * (size_t{height - 1} * width + width / 2));
        EXPECT_EQ((std::array<int, 3>{bottom[0], bottom[1], bottom[2]}), green) << "the demo terrain at the bottom centre";
        const auto* corner = reinterpret_cast<const unsigned char*>(image.data() + start + 3 * (size_t{width} * height - 1));
        EXPECT_EQ((std::array<int, 3>{corner[0], corner[1], corner[2]}), floor) << "the yard's floor at the corner";
        // The world scene's second demo square stands in "side", which no
        // portal reaches: the left eighth at mid-height shows the yard only.
        for (size_t x = 2; x + 2 < width / 8; x += 3) {
            ASSERT_TRUE(inYard(pixel(x, height / 2)) || atEdge(x, height / 2)) << "pixel " << x << " at mid-height";
        }
        // Every frame renders the scene once and draws the square in the corridor.
        unsigned long long renders = 0, drawn = 0;
        const size_t at = errors.find(", scene renders ");
        ASSERT_NE(at, std::string::npos) << errors;
        ASSERT_EQ(std::sscanf(errors.c_str() + at, ", scene renders %llu, entities drawn %llu", &renders, &drawn), 2);
        EXPECT_GT(renders, 0u);
        EXPECT_GT(drawn, renders / 2);
    };

    // A first run on the same backend writes the settings store the checks then edit.
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "gl"}}, &errors), 0) << errors;
    check(dir.Path() / "off.ppm", false);
    check(dir.Path() / "on.ppm", true);
}

// Sets "EnableShadows" and the two full-screen effects (off, so the picture
// keeps its red) in the run's settings store. The store must come from a run
// on the same backend: a store naming another adapter is not valid for the
// device, which then starts with the default settings (shadows and effects on).
namespace {
void WriteShadowSettings(const fs::path& file, bool shadows) {
    qel::SettingsStore store;
    ASSERT_TRUE(store.Load(file.string()));
    const char* graphics = "SOFTWARE\\Vantorel\\Quarrystone\\Graphics";
    store.WriteDword(graphics, "EnableShadows", shadows ? 1 : 0);
    store.WriteDword(graphics, "EnableFullscreenEffects", 0);
    store.WriteDword(graphics, "EnableDepthOfField", 0);
    ASSERT_TRUE(store.Save());
}
}  // namespace

TEST_F(GameRunTest, WithShadowsOnTheNullDeviceDrawsTheSpotLightsTileEveryFrame) {
    // The spot light's 1,024 tile at the atlas's corner, its shadow
    // parameters in c4 and the atlas on sampler 14 every frame.
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}}, &errors), 0) << errors;
    WriteShadowSettings(config / "settings.txt", true);
    const fs::path trace = dir.Path() / "shadows.txt";
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}, {"VEMRA_GFX_TRACE", trace.string()}}, &errors), 0) << errors;
    const std::string log = ReadFile(trace);
    int presents = 0, atlasBinds = 0, tiles = 0, biases = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        presents += line == "Present";
        atlasBinds += line.rfind("SetTexture 14 ", 0) == 0 && line != "SetTexture 14 0";
        tiles += line.rfind("SetViewport 0 0 1024 1024 ", 0) == 0;
        float c[4];
        if (std::sscanf(line.c_str(), "SetPixelShaderConstantF 4 %g %g %g %g", &c[0], &c[1], &c[2], &c[3]) == 4)
            biases += c[0] == 1.0f / 65536.0f && c[1] == 2.2f && c[2] == 0.0f && c[3] == 0.0f;
    }
    EXPECT_GT(presents, 0);
    EXPECT_GE(atlasBinds, presents);
    EXPECT_GT(tiles, 0) << log.substr(0, 2000);
    EXPECT_GT(biases, 0);
}

TEST_F(GameRunTest, WithShadowsOnTheCasterShadowsTheDemoModelsCentre) {
    // OpenGL: the centre's red with shadows is at most three quarters of its
    // red without; green and blue stay 0. Without shadows the spot light adds
    // its red to the level light's (128 in all); with them only the level
    // light reaches the centre (64). Both are lights of the start unit,
    // switched by the frame's unit light update, that the light pass hands
    // the square, and the caster is a scene entity the pass links as the
    // spot's shadow caster. The caster (its centre 10 units above the
    // view's axis at depth 25) does not shadow itself: both lights reach it
    // either way.
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "gl"}}, &errors), 0) << errors;
    struct Pixels {
        std::array<int, 3> centre{-1, -1, -1}, caster{-1, -1, -1};
    };
    auto shoot = [&](bool shadows) {
        WriteShadowSettings(config / "settings.txt", shadows);
        const fs::path shot = dir.Path() / (shadows ? "shadowed.ppm" : "lit.ppm");
        std::string runErrors;
        EXPECT_EQ(RunToEnd({}, {{"VEMRA_GFX", "gl"}, {"VEMRA_FRAMES", "40"}, {"VEMRA_SHOT", shot.string()}}, &runErrors), 0)
            << runErrors;
        const std::string image = ReadFile(shot);
        unsigned width = 0, height = 0, depth = 0;
        int header = 0;
        Pixels out;
        if (std::sscanf(image.c_str(), "P6 %u %u %u%n", &width, &height, &depth, &header) != 3 ||
            image.size() < static_cast<size_t>(header) + 1 + size_t{3} * width * height)
            return out;
        auto at = [&](size_t x, size_t y) {
            const auto* p = reinterpret_cast<const unsigned char*>(image.data() + header + 1 + 3 * (y * width + x));
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        const double perUnitAt25 = 1.0 / (25.0 * std::tan(1.0471976 / 2.0)) * (height / 2.0);
        out.centre = at(width / 2, height / 2);
        out.caster = at(width / 2, static_cast<size_t>(height / 2.0 - 10.0 * perUnitAt25));
        return out;
    };
    const Pixels lit = shoot(false);
    const Pixels shadowed = shoot(true);
    EXPECT_GT(lit.centre[0], 0);
    EXPECT_EQ(lit.centre[1], 0);
    EXPECT_EQ(lit.centre[2], 0);
    EXPECT_GT(shadowed.centre[0], 0) << "the omni light still reaches the centre";
    EXPECT_LE(shadowed.centre[0] * 4, lit.centre[0] * 3) << "lit " << lit.centre[0] << ", shadowed " << shadowed.centre[0];
    EXPECT_EQ(shadowed.centre[1], 0);
    EXPECT_EQ(shadowed.centre[2], 0);
    EXPECT_NEAR(lit.centre[0], 128, 3);
    EXPECT_NEAR(shadowed.centre[0], 64, 3);
    EXPECT_EQ(lit.caster, lit.centre);
    EXPECT_EQ(shadowed.caster, lit.centre) << "the caster lit by both lights";
}

TEST_F(GameRunTest, TheDemoSquaresInstanceIsDrawnLitInTheMiddleOfEveryView) {
    // OpenGL, effects, depth of field and shadows off, 60 frames: the square
    // of the corridor's "demo_square" instance, behind the portal, lit by
    // both lights in the centre; the clear colour in the corners and at the
    // left eighth of mid-height, where the square of "side" would stand if
    // the view reached that cell. Its instance drawable draws in every view.
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "gl"}}, &errors), 0) << errors;
    WriteShadowSettings(config / "settings.txt", false);
    const fs::path shot = dir.Path() / "square.ppm";
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "gl"}, {"VEMRA_FRAMES", "60"}, {"VEMRA_SHOT", shot.string()}}, &errors), 0)
        << errors;
    const std::string image = ReadFile(shot);
    unsigned width = 0, height = 0, depth = 0;
    int header = 0;
    ASSERT_EQ(std::sscanf(image.c_str(), "P6 %u %u %u%n", &width, &height, &depth, &header), 3) << image.substr(0, 40);
    ASSERT_GE(image.size(), static_cast<size_t>(header) + 1 + size_t{3} * width * height);
    auto at = [&](size_t x, size_t y) {
        const auto* p = reinterpret_cast<const unsigned char*>(image.data() + header + 1 + 3 * (y * width + x));
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> centre = at(width / 2, height / 2);
    EXPECT_NEAR(centre[0], 128, 3);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[2], 0);
    // The sky in the top corners; the yard's floor in the bottom ones, and
    // what stands on it (not the square's red) where the square of "side"
    // would be.
    const std::array<int, 3> clear{63, 127, 191};
    const std::array<int, 3> floor{static_cast<int>(datagen::kYardFloorColour >> 16 & 0xFF),
                                   static_cast<int>(datagen::kYardFloorColour >> 8 & 0xFF),
                                   static_cast<int>(datagen::kYardFloorColour & 0xFF)};
    EXPECT_EQ(at(1, 1), clear);
    EXPECT_EQ(at(width - 2, 1), clear);
    EXPECT_EQ(at(1, height - 2), floor);
    EXPECT_EQ(at(width - 2, height - 2), floor);
    EXPECT_NE(at(width / 16, height / 2)[1], 0) << "the square of \"side\" is not in view";
    unsigned long long frames = 0, views = 0, drawn = 0;
    const size_t exitAt = errors.find(", rendered frames ");
    ASSERT_NE(exitAt, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + exitAt, ", rendered frames %llu, views %llu, instances drawn %llu", &frames,
                          &views, &drawn),
              3)
        << errors;
    EXPECT_GT(views, 0u);
    EXPECT_LE(views, frames);
    EXPECT_GE(drawn, views);
}

TEST_F(GameRunTest, TheDemoTerrainDrawsItsTwoEntriesAsOneCallOfFourTriangles) {
    // Once the start unit is in, the scene draws the terrain its cell "main"
    // places in every frame: the strip (six vertices) in one indexed call of
    // four triangles, its node's two draw entries (indices 0-5 and 6-11)
    // merged; never two calls of two.
    const fs::path trace = dir.Path() / "terrain.txt";
    std::string errors;
    EXPECT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}, {"VEMRA_GFX_TRACE", trace.string()}}, &errors), 0) << errors;
    const std::string log = ReadFile(trace);
    std::vector<int> merged(1, 0);
    int split = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line == "Present") {
            merged.push_back(0);
            continue;
        }
        unsigned type = 0, minIndex = 0, vertices = 0, first = 0, count = 0;
        int base = 0;
        if (std::sscanf(line.c_str(), "DrawIndexedPrimitive %u %d %u %u %u %u", &type, &base, &minIndex, &vertices,
                        &first, &count) != 6 || vertices != 6)
            continue;
        merged.back() += count == 4;
        split += count == 2;
    }
    ASSERT_GE(merged.size(), 7u) << log.substr(0, 2000);
    for (size_t back = 2; back <= 6; ++back)
        EXPECT_GE(merged[merged.size() - back], 1) << "whole frame " << back - 1 << " from the end draws the terrain";
    EXPECT_EQ(split, 0);
}

TEST_F(GameRunTest, ShotOnTheNullDeviceWritesNothingAndSaysSo) {
    const fs::path shot = dir.Path() / "null.ppm";
    std::string errors;
    EXPECT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}, {"VEMRA_SHOT", shot.string()}, {"VEMRA_LOG", "1"}}, &errors), 0)
        << errors;
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_NE(errors.find("[Render] VEMRA_SHOT: the null graphics device draws nothing"), std::string::npos) << errors;
}

// ---- The UI text harness: VEMRA_UI_TEXT puts its text on the screen ----
namespace {
struct Picture {
    unsigned width = 0, height = 0;
    std::string rgb;
    std::array<int, 3> At(unsigned x, unsigned y) const {
        const auto* p = reinterpret_cast<const unsigned char*>(rgb.data() + 3 * (size_t{y} * width + x));
        return {p[0], p[1], p[2]};
    }
};
Picture ReadPicture(const fs::path& file) {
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
}  // namespace

TEST_F(GameRunTest, UiTextIsPrintedOnItsBoxNearTheBottomAndDrawnOrangeByItsWidgetInTheMiddle) {
    // OpenGL, effects off, 30 passes, with and without the switch: below 0.7
    // of the picture only one band differs, (line height 17 + 8) / 448 of the
    // picture high and centred across it, the box darkening to three
    // quarters and the glyphs lightening the box; above it only the middle
    // band (40 to 60 % of the height) differs, where the harness screen's
    // debug text draws the text orange, faded in by then, and the meter's
    // band near the top.
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}}, &errors), 0) << errors;
    WriteShadowSettings(config / "settings.txt", false);
    const fs::path plainShot = dir.Path() / "plain.ppm", textShot = dir.Path() / "text.ppm";
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "gl"}, {"VEMRA_FRAMES", "30"}, {"VEMRA_SHOT", plainShot.string()}}, &errors), 0)
        << errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "gl"}, {"VEMRA_FRAMES", "30"}, {"VEMRA_SHOT", textShot.string()},
                            {"VEMRA_UI_TEXT", "HELLO"}},
                       &errors),
              0)
        << errors;
    const Picture plain = ReadPicture(plainShot), text = ReadPicture(textShot);
    ASSERT_GT(plain.width, 0u);
    ASSERT_EQ(text.width, plain.width);
    ASSERT_EQ(text.height, plain.height);
    const unsigned w = plain.width, h = plain.height;
    unsigned top = h, bottom = 0, left = w, right = 0, boxPixels = 0, glyphPixels = 0;
    for (unsigned y = static_cast<unsigned>(0.7 * h); y < h; ++y) {
        for (unsigned x = 0; x < w; ++x) {
            const std::array<int, 3> a = plain.At(x, y), b = text.At(x, y);
            if (a == b) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
            bool darkened = true, lighter = false;
            for (int c = 0; c < 3; ++c) {
                if (std::abs(b[c] - 0.75 * a[c]) > 0.05 * 255) darkened = false;
                if (b[c] > 0.75 * a[c] + 8) lighter = true;
            }
            if (darkened) ++boxPixels;
            else if (lighter) ++glyphPixels;
            else ADD_FAILURE() << "neither box nor glyph at " << x << " " << y;
        }
    }
    ASSERT_LT(top, bottom) << "the band is drawn";
    EXPECT_NEAR(bottom + 1 - top, 25.0 / 448.0 * h, 2.0);
    EXPECT_NEAR((left + right + 1) * 0.5, w * 0.5, 2.0);
    EXPECT_GT(boxPixels, glyphPixels);
    EXPECT_GT(glyphPixels, 0u);
    // The harness's meter: a bar 0.6 of the root square (the picture's
    // height) wide and 0.05 high about 0.2 of the height, its left quarter in
    // the fill colour (204, 153, 102) and the rest white.
    const unsigned barTop = static_cast<unsigned>(0.175 * h) - 2, barBottom = static_cast<unsigned>(0.225 * h) + 2;
    unsigned barLeft = w, barRight = 0;
    for (unsigned y = barTop; y <= barBottom; ++y)
        for (unsigned x = 0; x < w; ++x)
            if (plain.At(x, y) != text.At(x, y)) {
                barLeft = std::min(barLeft, x);
                barRight = std::max(barRight, x);
            }
    ASSERT_LT(barLeft, barRight) << "the meter is drawn";
    EXPECT_NEAR(barRight + 1 - barLeft, 0.6 * h, 2.0);
    EXPECT_NEAR((barLeft + barRight + 1) * 0.5, w * 0.5, 2.0);
    const double quarter = barLeft + (barRight + 1 - barLeft) * 0.25;
    auto near = [](const std::array<int, 3>& c, std::array<int, 3> want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(c[i] - want[i]) > 8) return false;
        return true;
    };
    unsigned filled = 0, empty = 0;
    for (unsigned y = barTop; y <= barBottom; ++y) {
        for (unsigned x = barLeft; x <= barRight; ++x) {
            if (plain.At(x, y) == text.At(x, y)) continue;
            if (x + 1.0 < quarter) {
                EXPECT_TRUE(near(text.At(x, y), {204, 153, 102})) << "fill at " << x << " " << y;
                ++filled;
            } else if (x > quarter + 1.0) {
                EXPECT_TRUE(near(text.At(x, y), {255, 255, 255})) << "empty part at " << x << " " << y;
                ++empty;
            }
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(filled, 0u);
    EXPECT_NEAR(static_cast<double>(empty) / filled, 3.0, 0.2);
    unsigned middle = 0, orange = 0;
    for (unsigned y = 0; y < static_cast<unsigned>(0.7 * h); ++y) {
        if (y >= barTop && y <= barBottom) continue;
        for (unsigned x = 0; x < w; ++x) {
            const std::array<int, 3> a = plain.At(x, y), b = text.At(x, y);
            if (a == b) continue;
            ASSERT_GE(y, static_cast<unsigned>(0.4 * h)) << "above the middle band at " << x << " " << y;
            ASSERT_LT(y, static_cast<unsigned>(0.6 * h)) << "below the middle band at " << x << " " << y;
            ++middle;
            if (b == std::array<int, 3>{255, 128, 0}) ++orange;
        }
    }
    EXPECT_GT(middle, 0u);
    EXPECT_GT(orange, middle / 4) << "the glyphs' dots in the text colour";
}

TEST_F(GameRunTest, ALostDeviceDropsFramesResetsAndPresentsAgain) {
    const fs::path trace = dir.Path() / "lost.txt";
    std::string errors;
    EXPECT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}, {"VEMRA_GFX_FAULT", "lost:10"}, {"VEMRA_FRAMES", "30"},
                            {"VEMRA_GFX_TRACE", trace.string()}},
                       &errors),
              0)
        << errors;
    const std::string log = ReadFile(trace);
    const size_t reset = log.find("\nReset ");
    ASSERT_NE(reset, std::string::npos) << log.substr(0, 3000);
    EXPECT_NE(log.find("TestCooperativeLevel 1\n"), std::string::npos);
    EXPECT_NE(log.find("\nPresent\n", reset), std::string::npos) << "presents after the reset";
}

TEST_F(GameRunTest, RefusedDeviceScenesDrawNothingButStillPresent) {
    const fs::path trace = dir.Path() / "scenes.txt";
    std::string errors;
    EXPECT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}, {"VEMRA_GFX_FAULT", "beginscene:3"}, {"VEMRA_FRAMES", "20"},
                            {"VEMRA_GFX_TRACE", trace.string()}},
                       &errors),
              0)
        << errors;
    const std::string log = ReadFile(trace);
    auto count = [&](const std::string& line) {
        size_t n = 0;
        for (size_t at = log.find("\n" + line + "\n"); at != std::string::npos; at = log.find("\n" + line + "\n", at + 1))
            ++n;
        return n;
    };
    const size_t begins = count("BeginScene"), ends = count("EndScene"), presents = count("Present");
    ASSERT_GT(begins, 3u) << log.substr(0, 3000);
    EXPECT_EQ(ends, begins - 3) << "the three refused scenes are never ended";
    EXPECT_GE(presents, begins) << "every submitted frame is presented, drawn or not";
    // The refused frames are the first three, and each was presented.
    const size_t firstEnd = log.find("\nEndScene\n");
    ASSERT_NE(firstEnd, std::string::npos);
    size_t presentedBefore = 0;
    for (size_t at = log.find("\nPresent\n"); at < firstEnd; at = log.find("\nPresent\n", at + 1)) ++presentedBefore;
    EXPECT_GE(presentedBefore, 3u);
}

TEST_F(GameRunTest, AutosaveIsWrittenAndLoadedBackAndADamagedSaveIsRefused) {
    const fs::path saves = dir.Path() / "saves";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_SAVE_DIR", saves.string()}, {"VEMRA_AUTOSAVE_AT", "2"}, {"VEMRA_FRAMES", "40"},
                            {"VEMRA_LOG", "1"}},
                       &errors),
              0)
        << errors;
    const fs::path file = saves / "autosave.vemrasave";
    ASSERT_TRUE(fs::exists(file)) << errors;
    EXPECT_NE(errors.find("wrote"), std::string::npos) << errors;
    const std::string bytes = ReadFile(file);
    ASSERT_GT(bytes.size(), 8232u + 40 + 0x180000u);
    EXPECT_EQ(bytes.substr(0, 4), "RGMH");
    EXPECT_EQ(bytes.substr(8232, 4), "PCUD");
    EXPECT_EQ(bytes.substr(8240, 4), "JOWK");
    // The level icon became the thumbnail.
    const uint32_t thumbnail = static_cast<uint8_t>(bytes[20]) | static_cast<uint8_t>(bytes[21]) << 8;
    EXPECT_GT(thumbnail, 0u);
    EXPECT_EQ(bytes.substr(8232 + 40 + 1, 3), "PNG");

    ASSERT_EQ(RunToEnd({}, {{"VEMRA_SAVE_DIR", saves.string()}, {"VEMRA_LOAD_SAVE", "autosave"}, {"VEMRA_FRAMES", "20"},
                            {"VEMRA_LOG", "1"}},
                       &errors),
              0)
        << errors;
    EXPECT_NE(errors.find("loaded"), std::string::npos) << errors;

    // A byte changed inside the part fails its CRC: the load is refused, the
    // game runs on.
    std::string damaged = bytes;
    damaged[damaged.size() - 100] ^= 0x5A;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_SAVE_DIR", saves.string()}, {"VEMRA_LOAD_SAVE", "autosave"}, {"VEMRA_FRAMES", "20"},
                            {"VEMRA_LOG", "1"}},
                       &errors),
              0)
        << errors;
    EXPECT_EQ(errors.find("loaded"), std::string::npos) << errors;
    EXPECT_NE(errors.find("could not load"), std::string::npos) << errors;
}

TEST_F(GameRunTest, TheGameStepRunsTheEffectPassesEveryFrame) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "130"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    EXPECT_NE(errors.find("[Render] Effects frame 60: "), std::string::npos) << errors;
    EXPECT_NE(errors.find("[Render] Effects frame 120: "), std::string::npos) << errors;
}

TEST_F(GameRunTest, TheDemoLevelLoadsWithItsNeighbourAndPlays) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    EXPECT_NE(errors.find("Loaded unit: Obn_1_aa_beginning"), std::string::npos) << errors;
    EXPECT_NE(errors.find("Loaded unit: obn_1_aa_corridor"), std::string::npos) << errors;
    // The second crate waits for the first; it comes in with the first gameplay frame.
    const size_t first = errors.find("Introduced crate_a (intro 101) in Obn_1_aa_beginning");
    const size_t opened = errors.find("Local instances introduced");
    const size_t second = errors.find("Introduced crate_b (intro 102) in Obn_1_aa_beginning");
    ASSERT_NE(first, std::string::npos) << errors;
    ASSERT_NE(second, std::string::npos) << errors;
    EXPECT_LT(first, opened);
    EXPECT_GT(second, opened);
    // The level opens after the loading passes; every later pass is a gameplay frame.
    EXPECT_NE(errors.find("vemra: passes 30, gameplay frames 29, flow state 1, main unit Obn_1_aa_beginning"),
              std::string::npos)
        << errors;
    // The level-wide wind of the start unit's settings is a live region, brought
    // up to the field's clock by the particle step of every gameplay frame.
    EXPECT_NE(errors.find("wind regions 1 updated 1"), std::string::npos) << errors;
    // The enemy step after the process pass publishes the threat code every
    // frame (no enemies: 255), and the start unit carries its moving platform.
    EXPECT_NE(errors.find("threat code 255, terrain groups 1"), std::string::npos) << errors;
    // The world scene holds its two built-in cell groups and one group a loaded unit.
    EXPECT_NE(errors.find(", scene groups 4"), std::string::npos) << errors;
    // It renders the player's view every frame and draws the demo square seen
    // through the portal of "main", never the one in "side".
    unsigned long long renders = 0, drawn = 0;
    const size_t at = errors.find(", scene renders ");
    ASSERT_NE(at, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + at, ", scene renders %llu, entities drawn %llu", &renders, &drawn), 2);
    EXPECT_GE(renders, 30u);
    EXPECT_GT(drawn, renders / 2);
    // The beginning unit's light lights "main" and, through the portal, the
    // corridor (later units may add lights and cells).
    int lights = 0, lit = 0;
    const size_t lightsAt = errors.find(", scene lights ");
    ASSERT_NE(lightsAt, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + lightsAt, ", scene lights %d, lit cells %d", &lights, &lit), 2);
    EXPECT_GE(lights, 1);
    EXPECT_GE(lit, 2);
    // Player 0 ends the run unhurt, at its health block's maximum.
    EXPECT_NE(errors.find(", lit cells " + std::to_string(lit) + ", player health 100/100, rendered frames "), std::string::npos) << errors;
}

// The game step renders one frame a gameplay frame and sets up the first
// player's view in each once the player is in; loading frames before that
// set up no view.
TEST_F(GameRunTest, EveryGameFrameSetsUpThePlayersView) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}, {"VEMRA_FRAMES", "60"}}, &errors), 0) << errors;
    int gameplay = 0;
    const size_t gameplayAt = errors.find(", gameplay frames ");
    ASSERT_NE(gameplayAt, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + gameplayAt, ", gameplay frames %d", &gameplay), 1);
    unsigned long long frames = 0, views = 0, drawn = 0;
    const size_t at = errors.find(", rendered frames ");
    ASSERT_NE(at, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + at, ", rendered frames %llu, views %llu, instances drawn %llu", &frames,
                          &views, &drawn),
              3)
        << errors;
    EXPECT_GT(views, 0u);
    EXPECT_LE(views, frames);
    EXPECT_GE(views, static_cast<unsigned long long>(gameplay)) << "one view a gameplay frame";
    EXPECT_GE(drawn, views) << "the demo square's instance is drawn in every view";
    // The views fog with the start unit's environment.
    EXPECT_NE(errors.find(", instances drawn " + std::to_string(drawn) + ", fog 63 127 191"), std::string::npos)
        << errors;
    // The start unit's directional light became the frame's key light.
    unsigned long long keyLights = 0;
    const size_t keyAt = errors.find(", key lights ");
    ASSERT_NE(keyAt, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + keyAt, ", key lights %llu", &keyLights), 1) << errors;
    EXPECT_GE(keyLights, 1u);
    // The particle jobs update every live particle of every frame.
    int live = -1;
    long long updates = -1;
    const size_t particlesAt = errors.find(", particles live ");
    ASSERT_NE(particlesAt, std::string::npos) << errors;
    long long drawnQuads = -1;
    ASSERT_EQ(std::sscanf(errors.c_str() + particlesAt, ", particles live %d, particle updates %lld, particles drawn %lld",
                          &live, &updates, &drawnQuads),
              3)
        << errors;
    // The demo crates start their fountain from their birth instruction: its
    // particles live, are updated and drawn.
    EXPECT_GT(live, 0);
    EXPECT_GT(updates, static_cast<long long>(live));
    EXPECT_GT(drawnQuads, 0);
}

// With particles living to the last pass the game still ends cleanly: the
// particle system's jobs are waited for before the job workers stop.
TEST_F(GameRunTest, LiveParticlesAtTheLastPassLetTheGameEndCleanly) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}, {"VEMRA_FRAMES", "120"}}, &errors), 0) << errors;
    int live = 0;
    const size_t at = errors.find(", particles live ");
    ASSERT_NE(at, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + at, ", particles live %d", &live), 1) << errors;
    EXPECT_GT(live, 0);
    EXPECT_EQ(errors.find("Job chain"), std::string::npos) << errors;
}

// The demo crates' birth events run the effect instruction that starts the
// emitter of their effect tables: it still lives after 120 frames and its
// particles are drawn, on the null device too.
TEST_F(GameRunTest, TheCratesBirthInstructionStartsAnEmitterThatLivesAndDraws) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}, {"VEMRA_FRAMES", "120"}}, &errors), 0) << errors;
    long long drawn = -1;
    const size_t drawnAt = errors.find(", particles drawn ");
    ASSERT_NE(drawnAt, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + drawnAt, ", particles drawn %lld", &drawn), 1) << errors;
    int effects = -1;
    const size_t effectsAt = errors.find(", effects ");
    ASSERT_NE(effectsAt, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + effectsAt, ", effects %d", &effects), 1) << errors;
    EXPECT_GE(effects, 1);
    EXPECT_GT(drawn, 0);
    // Their birth events also give each crate a light of its own.
    int lights = -1;
    const size_t lightsAt = errors.find(", dynamic lights ");
    ASSERT_NE(lightsAt, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + lightsAt, ", dynamic lights %d", &lights), 1) << errors;
    EXPECT_GE(lights, 1);
}

// The crates' birth events also start the white glow of their glow row: it
// lives after 60 frames on either device, though the crates stand outside
// the view.
TEST_F(GameRunTest, TheCratesBirthInstructionStartsAGlowThatLives) {
    for (const char* device : {"null", "gl"}) {
        std::string errors;
        ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", device}, {"VEMRA_FRAMES", "60"}}, &errors), 0) << errors;
        int glows = -1;
        const size_t at = errors.find(", glows ");
        ASSERT_NE(at, std::string::npos) << errors;
        ASSERT_EQ(std::sscanf(errors.c_str() + at, ", glows %d", &glows), 1) << errors;
        EXPECT_GE(glows, 1) << device;
    }
}

// Each live crate's birth events also start a ring and a pulse, counted on
// the exit line beside the beams (none in the demo).
TEST_F(GameRunTest, TheCratesBirthInstructionsStartARingAndAPulse) {
    for (const char* device : {"null", "gl"}) {
        std::string errors;
        ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", device}, {"VEMRA_FRAMES", "60"}}, &errors), 0) << errors;
        int beams = -1, rings = -1;
        const size_t at = errors.find(", beams ");
        ASSERT_NE(at, std::string::npos) << errors;
        ASSERT_EQ(std::sscanf(errors.c_str() + at, ", beams %d, rings %d", &beams, &rings), 2) << errors;
        EXPECT_EQ(beams, 0) << device;
        EXPECT_GE(rings, 1) << device;
    }
}

// The start unit's under-water ray builds its mesh from its 4 x 4 grid when
// the unit loads, on the null device too.
TEST_F(GameRunTest, TheDemoUnitsUnderWaterRayBuildsItsMesh) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}, {"VEMRA_FRAMES", "60"}}, &errors), 0) << errors;
    unsigned long long meshes = 0;
    const size_t at = errors.find(", ray meshes ");
    ASSERT_NE(at, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + at, ", ray meshes %llu", &meshes), 1) << errors;
    EXPECT_GE(meshes, 1u);
}

// The start unit's water terrain in "main" registers its plane while each
// view's world is drawn, and the next view reflects the world about it: every
// view after the first begins one reflection scene (the views of the loading
// frames before the player is in set up none).
TEST_F(GameRunTest, EveryViewAfterTheFirstReflectsTheStartUnitsWaterPlane) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}, {"VEMRA_FRAMES", "60"}}, &errors), 0) << errors;
    unsigned long long frames = 0, views = 0, reflections = 0;
    const size_t viewsAt = errors.find(", rendered frames ");
    ASSERT_NE(viewsAt, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + viewsAt, ", rendered frames %llu, views %llu", &frames, &views), 2) << errors;
    const size_t at = errors.find(", reflections ");
    ASSERT_NE(at, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + at, ", reflections %llu", &reflections), 1) << errors;
    EXPECT_GT(views, 2u);
    EXPECT_GE(reflections + 2, views);
    EXPECT_LE(reflections, views) << "one reflection a view at most";
}

// The start unit's unit objects (the demo model's and the yard's) find their
// models in (the shader library carries them) when the unit streams in, so
// each gets its scene entity then and keeps it while the unit stays.
TEST_F(GameRunTest, TheStartUnitsUnitObjectHoldsItsSceneEntity) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}, {"VEMRA_FRAMES", "60"}}, &errors), 0) << errors;
    int unitObjects = -1;
    const size_t at = errors.find(", unit objects ");
    ASSERT_NE(at, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + at, ", unit objects %d", &unitObjects), 1) << errors;
    EXPECT_EQ(unitObjects, 2);
}

// Both demo units hand their floor graph to the path-finding kit as their
// objects are set up; the player, which comes in 200 above its start, finds
// no walkable point within reach while it falls and the floor's area under it
// once it stands there.
TEST_F(GameRunTest, TheDemoUnitsGraphsAreWithTheKitAndThePlayerStandsOnAnArea) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", "null"}, {"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "navigation"}}, &errors), 0)
        << errors;
    int graphs = -1, areas = -1;
    const size_t at = errors.find(", navigation graphs ");
    ASSERT_NE(at, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + at, ", navigation graphs %d, areas %d", &graphs, &areas), 2) << errors;
    EXPECT_EQ(graphs, 2);
    // The start unit's floor graph reaches out under the patrol path of the
    // enemy behind the player.
    EXPECT_EQ(areas, 2800);
    bool fellWithout = false, stoodOn = false;
    for (size_t from = 0; (from = errors.find("trace navigation pass ", from)) != std::string::npos; ++from) {
        unsigned pass = 0;
        int player = -1;
        unsigned area = 0;
        float x = 0, y = 0, z = 1;
        if (std::sscanf(errors.c_str() + from, "trace navigation pass %u player %d area %u point %f %f %f", &pass, &player,
                        &area, &x, &y, &z) == 6) {
            if (pass >= 50) stoodOn = stoodOn || (z == 0.0f && std::fabs(y + 200.0f) < 100.0f);
        } else if (errors.compare(errors.find("area", from), 6, "area -") == 0 && pass < 5) {
            fellWithout = true;
        }
    }
    EXPECT_TRUE(stoodOn) << errors;
    EXPECT_TRUE(fellWithout) << errors;
}

// The demo's drop box is born with a rigid body 600 units up and falls under
// gravity -3.0 a frame squared, its box geometry with it, onto the start
// unit's floor mesh at height 0: a fast landing may push it in by up to half
// its inner radius (15), the solver lifts it to rest on the floor (centre 30
// less at most the slop) and it falls asleep for good. The physics trace
// follows both step by step and the world is made once and destroyed at
// shutdown.
TEST_F(GameRunTest, TheDemoDropBoxFallsOntoTheFloorMeshAndSleepsThere) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "120"}, {"VEMRA_LOG", "2"}, {"VEMRA_TRACE", "physics"}}, &errors), 0)
        << errors;
    // Made at start-up, and made again by the level load, which first destroys
    // what was there; destroyed at shutdown, after the last step.
    const size_t created = errors.find("MultibodySystem::Create, result ");
    ASSERT_NE(created, std::string::npos) << errors;
    const size_t again = errors.find("MultibodySystem::Create", created + 1);
    ASSERT_NE(again, std::string::npos) << errors;
    EXPECT_EQ(errors.find("MultibodySystem::Create", again + 1), std::string::npos) << "made twice";
    const size_t beforeLoad = errors.find("MultibodySystem::Destroy(");
    ASSERT_NE(beforeLoad, std::string::npos) << errors;
    EXPECT_LT(beforeLoad, again);
    const size_t destroyed = errors.rfind("MultibodySystem::Destroy(");
    EXPECT_GT(destroyed, errors.rfind("trace physics step")) << "destroyed at shutdown, after the last step";
    EXPECT_NE(errors.find("gameplay frames 119,"), std::string::npos) << errors;
    // The drop box, the demo wall's intact body, the demo door's slab, the
    // demo bike's body, the demo uber object's hinged section (its sleeping
    // section has faded out and is gone with its body by the end), the
    // free torch, the ledge crate, the box floating in the demo water and the
    // demo lift's platform, and each demo enemy's proxy capsule.
    EXPECT_NE(errors.find(", bodies 11, world steps 119"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("translating too fast"), std::string::npos) << errors;

    std::istringstream lines(errors);
    std::string line;
    float dt = 0.0f, z = 600.0f, v = 0.0f, last = 600.0f;
    int32_t steps = 0, bodies = 0, boxes = 0, landedAt = -1, asleepAt = -1;
    // Its contact message from the floor mesh: the body lines seen before the
    // first one (it is posted inside the step whose body line follows).
    int32_t posts = 0, firstPostAfter = -1;
    while (std::getline(lines, line)) {
        unsigned counter = 0;
        if (line.rfind("trace physics post ", 0) == 0) {
            // The demo wall's intact body rests on the floor too.
            if (line.size() < 15 || line.compare(line.size() - 15, 15, " demo_dropbox00") != 0) continue;
            EXPECT_EQ(line, "trace physics post 59 demo_dropbox00");
            if (posts++ == 0) firstPostAfter = bodies;
            continue;
        }
        if (std::sscanf(line.c_str(), "trace physics step %u %f", &counter, &dt) == 2) {
            EXPECT_GT(dt, 0.0f) << line;
            EXPECT_LE(dt, 2.0f) << line;
            ++steps;
            continue;
        }
        char name[64] = {};
        float p[3], vel[3];
        unsigned flags = 0;
        int type = -1, cls = -1;
        float lo[3], hi[3];
        if (std::sscanf(line.c_str(), "trace physics geom %63s %d %d %x %f %f %f %f %f %f", name, &type, &cls, &flags,
                        &lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]) == 10) {
            if (std::string(name) != "demo_dropbox00") continue;
            // Its box geometry, 60 on a side, in the broad phase 1 unit past it.
            ++boxes;
            EXPECT_EQ(type, 0) << line;
            EXPECT_EQ(cls, 1) << line;
            EXPECT_EQ(flags, 0xFu) << line;  // mesh and pair contacts, ray casts, fast mesh check
            EXPECT_NEAR(lo[1], 150.0f - 31.0f, 1e-2f) << line;
            EXPECT_NEAR(hi[2] - lo[2], 62.0f, 1e-2f) << line;
            EXPECT_NEAR(lo[2], last - 31.0f, 0.2f + 1e-3f * std::fabs(last)) << line;
            continue;
        }
        if (std::sscanf(line.c_str(), "trace physics body %63s %f %f %f %f %f %f %x", name, &p[0], &p[1], &p[2],
                        &vel[0], &vel[1], &vel[2], &flags) != 8)
            continue;
        if (std::string(name) != "demo_dropbox00") continue;
        ++bodies;
        last = p[2];
        EXPECT_NEAR(p[0], 0.0f, 1e-3f) << line;
        EXPECT_NEAR(p[1], 150.0f, 1e-3f) << line;
        EXPECT_GE(p[2], 15.0f) << "never through the floor: " << line;
        if (landedAt < 0) {
            // v += g dt, then p += v dt, until the floor stops it.
            v += -3.0f * dt;
            z += v * dt;
            if (std::fabs(vel[2] - v) > 1e-3f * (1.0f - v)) {
                landedAt = bodies;
                EXPECT_LT(p[2], 60.0f) << "stopped near the floor: " << line;
            } else {
                EXPECT_NEAR(p[2], z, 1e-3f * (1.0f + std::fabs(z))) << line;
                EXPECT_EQ(flags & 1u, 0u) << "a falling body never sleeps: " << line;
            }
        }
        if (flags & 1u) {
            if (asleepAt < 0) asleepAt = bodies;
        } else {
            EXPECT_LT(asleepAt, 0) << "once asleep it stays asleep: " << line;
        }
    }
    EXPECT_GE(steps, 119);
    EXPECT_EQ(bodies, steps) << "one body line after every step";
    EXPECT_EQ(boxes, steps) << "and its geometry's line";
    ASSERT_GT(landedAt, 0);
    ASSERT_GT(asleepAt, landedAt);
    EXPECT_LE(asleepAt - landedAt, 120) << "asleep within 120 frames of landing";
    EXPECT_GT(posts, 0) << "the floor mesh tells it it touches";
    EXPECT_EQ(firstPostAfter + 1, landedAt) << "from the step it first touches, never while it falls";
    EXPECT_GE(last, 28.9f);
    EXPECT_LE(last, 30.1f);
}

// The ledge crate falls from 300 with its body onto the floor; its
// two-segment ledge, 30 above and 30 before its centre, rides on it: the
// markup-move trace gives the body's velocity, the ledge's last segment where
// the crate was placed at the frame's start (the bones are built before the
// world steps) and that segment's box reaching 30 steps along the velocity.
TEST_F(GameRunTest, TheLedgeCratesLedgeMovesWithTheFallingCrateAndRestsWithIt) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "120"}, {"VEMRA_TRACE", "markup-move"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    int32_t count = 0, lastPass = -1, item = -1;
    float firstZ = 0.0f, lowest = 1e9f, fastest = 0.0f, lastZ = 0.0f, lastVz = 1.0f;
    while (std::getline(lines, line)) {
        unsigned pass = 0;
        int id = -1;
        float v[3], ext[3], a[3], b[3], lo[3], hi[3];
        if (std::sscanf(line.c_str(),
                        "trace markup-move pass %u item %d vel %f %f %f ext %f %f %f seg %f %f %f %f %f %f box %f %f %f "
                        "%f %f %f",
                        &pass, &id, &v[0], &v[1], &v[2], &ext[0], &ext[1], &ext[2], &a[0], &a[1], &a[2], &b[0], &b[1],
                        &b[2], &lo[0], &lo[1], &lo[2], &hi[0], &hi[1], &hi[2]) != 20)
            continue;
        // The yard's push block carries its grab ledge too, standing still
        // far from the crate.
        if (a[0] > 1000.0f) {
            EXPECT_EQ(v[2], 0.0f) << "the block stands: " << line;
            continue;
        }
        if (item < 0) item = id;
        EXPECT_EQ(id, item) << "one moving item: " << line;
        EXPECT_GT(static_cast<int32_t>(pass), lastPass) << line;
        lastPass = static_cast<int32_t>(pass);
        // The second segment: from the crate's middle to its right edge, level.
        EXPECT_NEAR(a[0], -140.0f, 0.1f) << line;
        EXPECT_NEAR(b[0], -110.0f, 0.1f) << line;
        EXPECT_NEAR(a[1], -180.0f, 0.1f) << line;
        EXPECT_NEAR(b[2] - a[2], 0.0f, 0.1f) << line;
        if (count++ == 0) firstZ = a[2];
        lastZ = a[2];
        lastVz = v[2];
        lowest = std::min(lowest, a[2]);
        fastest = std::min(fastest, v[2]);
        // The box holds the segment and the segment 30 steps on.
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(lo[k], std::min(a[k], a[k] + 30.0f * v[k]) + 1e-2f) << line;
            EXPECT_GE(hi[k], std::max(b[k], b[k] + 30.0f * v[k]) - 1e-2f) << line;
        }
    }
    EXPECT_GE(count, 118) << errors;
    EXPECT_NEAR(firstZ, 330.0f, 1.0f) << "placed 300 up, the ledge 30 above its centre";
    EXPECT_LT(fastest, -10.0f) << "the ledge falls with the crate";
    // The crate's centre lands 30 up, pushed in by a fast landing by at most
    // 15: the ledge comes down to the floor with it.
    EXPECT_GE(lowest, 45.0f - 0.5f) << "never through the floor";
    EXPECT_LE(lowest, 60.5f) << "down on the floor";
    // Its landing does not bounce: at the end it lies on the floor, still.
    EXPECT_NEAR(lastZ, 60.0f, 1.5f) << "resting on the floor";
    EXPECT_NEAR(lastVz, 0.0f, 1e-3f) << "at rest";
}

TEST_F(GameRunTest, TheDemoTurntableTurnsItsSecondBoneAboutItsRoot) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "200"}, {"VEMRA_TRACE", "bone=demo_turntable"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    std::map<int32_t, std::array<float, 16>> bones;   // of the frame being read
    float time = 0.0f, highest = 0.0f;
    int32_t frames = 0, checked = 0;
    auto check = [&]() {
        if (bones.size() < 3 || time < 100.0f) return;
        const auto& root = bones[-1];
        const auto& b0 = bones[0];
        const auto& b1 = bones[1];
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(b0[k], root[k], 1e-4f) << "bone 0 is the root at t " << time;
        // bone 1 = [rotation about z by 2 pi t / 3000; (0, 0, z)] x bone 0.
        const double angle = 2.0 * M_PI * time / 3000.0;
        const float c = static_cast<float>(std::cos(angle)), s = static_cast<float>(std::sin(angle));
        const float local[3][3] = {{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}};
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                const float expected = local[r][0] * b0[col] + local[r][1] * b0[4 + col] + local[r][2] * b0[8 + col];
                EXPECT_NEAR(b1[4 * r + col], expected, 1e-4f) << "row " << r << " at t " << time;
            }
        // Its translation is bone 0's moved along bone 0's z row.
        const float z = b1[12 + 2] - b0[12 + 2];
        for (int col = 0; col < 3; ++col) EXPECT_NEAR(b1[12 + col], b0[12 + col] + z * b0[8 + col], 1e-3f) << time;
        ++checked;
    };
    while (std::getline(lines, line)) {
        char name[64] = {};
        int32_t frame = 0, bone = 0;
        float t = 0.0f;
        std::array<float, 16> m{};
        if (std::sscanf(line.c_str(),
                        "trace bone %63s frame %d t %f bone %d %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f", name,
                        &frame, &t, &bone, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9],
                        &m[10], &m[11], &m[12], &m[13], &m[14], &m[15]) != 20)
            continue;
        EXPECT_STREQ(name, "demo_turntable");
        if (bone == -1) {
            check();
            bones.clear();
            time = t;
            ++frames;
            if (t > highest) highest = t;
        }
        bones[bone] = m;
    }
    check();
    EXPECT_GT(frames, 150);
    EXPECT_GT(checked, 100);
    EXPECT_GT(highest, 1600.0f) << "the turn passes the data's wrap at pi";
}

TEST_F(GameRunTest, TheDemoUnitsMarkupComesAndGoesWithIt) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "120"}, {"VEMRA_LOG", "3"}}, &errors), 0) << errors;
    auto count = [&errors](const std::string& part) {
        int n = 0;
        for (size_t at = errors.find(part); at != std::string::npos; at = errors.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("ERROR: Bad Markup Type, disabling markup: j:1 id:25 flag:80000000"), 1) << errors;
    EXPECT_EQ(count("Adding 10 markup items for Obn_1_aa_beginning"), 1) << errors;
    EXPECT_EQ(count("Adding 1 markup2 items for Obn_1_aa_beginning"), 1) << errors;
    EXPECT_EQ(count("Removing 10 markup items for Obn_1_aa_beginning"), 1) << errors;
    // Seven records (the corner ledge and the ledge it joins among them),
    // the yard's ledge, ladder and beam, and one source make eleven items;
    // the player's two query boxes make thirteen, the ledge crate's ledge
    // fourteen, the demo water's box fifteen, the yard block's grab ledge
    // and the yard pool's water box seventeen, the shallow water's eighteen.
    EXPECT_NE(errors.find("main unit Obn_1_aa_beginning, markup items 18"), std::string::npos) << errors;
}

// Placed objects run their birth events (a disabled entry never), the
// generator spawns its quota one at a time (each spawn destroying itself),
// then goes itself, and a placed spline puts its object on its first key.
TEST_F(GameRunTest, BirthEventsRunAndTheGeneratorSpawnsItsQuota) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "300"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    auto count = [&](const std::string& line) {
        int n = 0;
        for (size_t at = errors.find(line); at != std::string::npos; at = errors.find(line, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("[ScriptLog] demo: birth event\n"), 1) << errors;
    EXPECT_EQ(count("demo: never"), 0);
    EXPECT_EQ(count("[ScriptLog] demo: spawned\n"), 3) << errors;
    EXPECT_EQ(count("[ScriptLog] demo: generator destroyed\n"), 1) << errors;
    EXPECT_GT(errors.find("demo: generator destroyed"), errors.rfind("demo: spawned"));
    // The spline box stands where its spline's first key puts it.
    EXPECT_EQ(count("[ScriptLog] demo: spline at 10.000000 20.000000 30.000000\n"), 1) << errors;
}

// The demo's players script reads the player banks through a multiplayer data
// value, then waits while there are no players: the first player's character
// comes in with the level, so the wait ends and it says so once.
TEST_F(GameRunTest, TheDemoPlayersScriptReadsTheBanksAndWaitsForPlayers) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    size_t previous = 0;
    for (const char* line : {"[ScriptLog] demo: characters 3\n", "[ScriptLog] demo: weapon demo sword\n",
                             "[ScriptLog] demo: object id 10\n", "[ScriptLog] demo: artifacts -1\n",
                             "[ScriptLog] demo: next byte 0\n"}) {
        const size_t at = errors.find(line);
        EXPECT_NE(at, std::string::npos) << line << errors;
        if (at != std::string::npos) {
            EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << "once: " << line;
            EXPECT_GT(at, previous) << "in order: " << line;
            previous = at;
        }
    }
    const size_t present = errors.find("demo: players present");
    ASSERT_NE(present, std::string::npos) << errors;
    EXPECT_EQ(errors.find("demo: players present", present + 1), std::string::npos) << "once";
}

// The HUD's screen object exists from start-up: a hint the demo level shows
// reaches it and it prints the level's title, once.
TEST_F(GameRunTest, TheHudScreenObjectHearsTheDemoLevelsHint) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    const std::string line = "[ScriptLog] demo: hud hint demo level one\n";
    const size_t at = errors.find(line);
    ASSERT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << "once";
}

// The demo's trigger volume binds the first spinner, tracks it (twice: one
// node), and reports itself enabled, then switched off.
TEST_F(GameRunTest, TheDemoTriggerReportsItselfEnabledThenSwitchedOff) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "200"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    const std::string on = "[ScriptLog] demo: trigger enabled 1\n", off = "[ScriptLog] demo: trigger enabled 0\n";
    const size_t at = errors.find(on);
    ASSERT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(on, at + 1), std::string::npos);
    const size_t offAt = errors.find(off);
    ASSERT_NE(offAt, std::string::npos) << errors;
    EXPECT_GT(offAt, at);
    EXPECT_EQ(errors.find(off, offAt + 1), std::string::npos);
    EXPECT_EQ(errors.find("StartTrackingInstance failed"), std::string::npos);
    EXPECT_EQ(errors.find("Bind FAILED"), std::string::npos);
}

// demoprobe's occupancy value (id 1 in the start unit) is saved in the first
// profile record: count 1, the pair {1, 1}, the other pairs empty, and the
// second profile record's copy of the area untouched.
TEST_F(GameRunTest, TheProbesOccupancyValueIsSavedInTheFirstProfileRecord) {
    const fs::path saves = dir.Path() / "saves";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_SAVE_DIR", saves.string()}, {"VEMRA_AUTOSAVE_AT", "30"}, {"VEMRA_FRAMES", "60"},
                            {"VEMRA_LOG", "1"}},
                       &errors),
              0)
        << errors;
    const std::string bytes = ReadFile(saves / "autosave.vemrasave");
    auto u32 = [&](size_t at) { return LoadLE32At(bytes, at); };
    // The rich header, the container header, then the part table's first
    // entry {size, offset, crc}: the part starts with the first profile record.
    ASSERT_GT(bytes.size(), 8232u + 40u);
    const size_t part = u32(8232 + 28 + 4);
    constexpr size_t kProfileSize = 26064;
    ASSERT_GE(bytes.size(), part + 2 * kProfileSize) << errors;
    EXPECT_EQ(u32(part + 22036), 1u) << errors;
    EXPECT_EQ(u32(part + 22040), 1u) << "the demo unit";
    EXPECT_EQ(u32(part + 22044), 1u) << "the value's id";
    EXPECT_EQ(bytes.substr(part + 22048, 26040 - 22048), std::string(26040 - 22048, '\0'));
    EXPECT_EQ(bytes.substr(part + kProfileSize + 22036, 26040 - 22036), std::string(26040 - 22036, '\0'));
}

// A save stores the players' gear first: the first profile record's progress
// table holds the demo player's spear as owned weapon 0 and the default gear's
// counted item as carried item 0, and with nothing acquired the kind byte
// reads none (4); the score slot and the pool counter of player 0 are filled.
TEST_F(GameRunTest, TheAutosavesFirstProfileHoldsTheDemoPlayersGear) {
    const fs::path saves = dir.Path() / "saves";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_SAVE_DIR", saves.string()}, {"VEMRA_AUTOSAVE_AT", "100"}, {"VEMRA_FRAMES", "120"},
                            {"VEMRA_LOG", "1"}},
                       &errors),
              0)
        << errors;
    const std::string bytes = ReadFile(saves / "autosave.vemrasave");
    ASSERT_GT(bytes.size(), 8232u + 40u);
    const size_t part = LoadLE32At(bytes, 8232 + 28 + 4);
    constexpr size_t kProfileSize = 26064;
    ASSERT_GE(bytes.size(), part + kProfileSize) << errors;
    EXPECT_EQ(static_cast<uint8_t>(bytes[part + 12006]) & 1u, 1u) << "weapon 0 owned";
    // The spear (the character's own slot-0 weapon) is no carried item; the
    // default gear's counted item (object 3500 in list 3, entry 0) is item 0.
    EXPECT_EQ(LoadLE32At(bytes, part + 12024), 3501u) << "carried item 0: the gear's object id + 1";
    EXPECT_EQ(static_cast<uint8_t>(bytes[part + 12028]), 1u) << "its entry index + 1";
    EXPECT_EQ(LoadLE32At(bytes, part + 12032), 0u) << "nothing else carried";
    EXPECT_EQ(static_cast<uint8_t>(bytes[part + 12312]), 4u);
    EXPECT_GE(LoadLE32At(bytes, part + 560 + 124), 1u) << "score slot 0 holds the multiplier";
    EXPECT_EQ(LoadLE32At(bytes, part + 568) & 0xFFFFu, 20u) << "pool counter 0 of player 0";
}

// The demo level's two spinner crates each start once (the placement that
// repeats the first one's unique id is not born again; the crate without a
// script of its own gets the default class), and shutting down dumps the units,
// which tears both spinners down after they started.
TEST_F(GameRunTest, TheDemoSpinnersStartOnceEachAndAreTornDownAtShutdown) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    auto count = [&](const std::string& text) {
        int n = 0;
        for (size_t at = errors.find(text); at != std::string::npos; at = errors.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("demo: spinner started"), 2) << errors;
    EXPECT_EQ(count("demo: spinner destroyed"), 2) << errors;
    EXPECT_LT(errors.rfind("demo: spinner started"), errors.find("demo: spinner destroyed")) << errors;
    EXPECT_NE(errors.find("Introduced crate_c (intro 103)"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("crate_a_again"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Could not find script"), std::string::npos) << errors;
}

TEST_F(GameRunTest, TheMainMenuStartLoadsNoLevel) {
    std::string errors;
    ASSERT_EQ(RunToEnd({"-main_menu"}, {{"VEMRA_FRAMES", "10"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    EXPECT_EQ(errors.find("Loaded unit:"), std::string::npos) << errors;
    EXPECT_NE(errors.find("vemra: passes 10, gameplay frames 0, flow state 7, main unit none"), std::string::npos)
        << errors;
    // The UI managers and screens are made one by one at start, each reported.
    size_t at = 0;
    for (const char* name : {"DefaultMenuManager", "PopupQueue", "HudMenuScreen", "PauseScreen", "LoadScreen",
                             "ScriptInfoScreen"}) {
        at = errors.find(std::string("[UILOG] ") + name + " initialised\n", at);
        ASSERT_NE(at, std::string::npos) << name << " in order\n" << errors;
    }
}

TEST_F(GameRunTest, TheDemoSoundTriggersFireOnceWhenTheLevelLoads) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_LOG", "2"}}, &errors), 0) << errors;
    const std::string line = "Unknown Trigger Action 7 at 100.000000, 200.000000, 300.000000\n";
    const size_t at = errors.find(line);
    ASSERT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << "logged once";
}

TEST_F(GameRunTest, TheDemoCratesFirstBirthPrintsItsFittedPoseModel) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_LOG", "3"}}, &errors), 0) << errors;
    // One line per coefficient row: two "%.6f " values.
    int32_t rows = 0;
    size_t at = 0;
    while ((at = errors.find("[Instance] ", at)) != std::string::npos) {
        const size_t end = errors.find('\n', at);
        const std::string line = errors.substr(at + 11, end - at - 11);
        at = end;
        float a = 0.0f, b = 0.0f;
        char rest = 0;
        if (std::sscanf(line.c_str(), "%f %f %c", &a, &b, &rest) != 2) continue;
        EXPECT_EQ(line.find("nan"), std::string::npos) << line;
        EXPECT_EQ(line.find("inf"), std::string::npos) << line;
        ++rows;
    }
    EXPECT_EQ(rows, 10) << errors;
}

// The demo swing placed in the start unit sets up its chain and its spring
// from its object model's bones at its class set-up.
TEST_F(GameRunTest, TheDemoSwingSetsUpItsChainAndSpringFromItsBones) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "10"}, {"VEMRA_LOG", "3"}}, &errors), 0) << errors;
    const std::string line = "[Instance] Bone motion: 1 chains, 1 springs on 9 bones\n";
    const size_t at = errors.find(line);
    ASSERT_NE(at, std::string::npos) << errors;
    EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << "one swing";
    EXPECT_NE(errors.find("Introduced swing (intro 705)"), std::string::npos);
}

// The demo swing's cloth strand (4 particles, the first pinned, edges of
// length 10) simulates on the job workers every frame: the physics trace shows
// each particle after the frame's wait. The pin never moves; the strand ends
// hanging below it, each particle within an edge's length of the one above.
TEST_F(GameRunTest, TheDemoSwingsClothStrandHangsFromItsPin) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "200"}, {"VEMRA_TRACE", "physics"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    std::vector<std::array<float, 3>> last(4);
    std::array<float, 3> pin{};
    int32_t frames = 0;
    while (std::getline(lines, line)) {
        int piece = -1, particle = -1;
        std::array<float, 3> p{};
        if (std::sscanf(line.c_str(), "trace physics cloth %d %d %f %f %f", &piece, &particle, &p[0], &p[1], &p[2]) !=
            5)
            continue;
        ASSERT_EQ(piece, 0) << line;
        ASSERT_GE(particle, 0) << line;
        ASSERT_LT(particle, 4) << line;
        if (particle == 0 && frames++ == 0) pin = p;
        if (particle == 0) EXPECT_EQ(p, pin) << "the pinned particle never moves: " << line;
        last[static_cast<size_t>(particle)] = p;
    }
    EXPECT_GT(frames, 150) << "the strand simulates every frame";
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_LT(last[i][2], pin[2]) << "particle " << i << " ends below the pin";
        const float dx = last[i][0] - last[i - 1][0], dy = last[i][1] - last[i - 1][1], dz = last[i][2] - last[i - 1][2];
        EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 10.0f * 1.001f) << "particle " << i;
    }
}

// The demo swing's four cloth bones (5-8) stand where its strand's particles
// are: after every frame's wait the bone trace shows each at the particle the
// physics trace gave for that frame, and every traced matrix stays finite.
TEST_F(GameRunTest, TheDemoSwingsClothBonesFollowItsParticles) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "120"}, {"VEMRA_TRACE", "bone=demo_swing,physics"}}, &errors), 0)
        << errors;
    std::istringstream lines(errors);
    std::string line;
    std::vector<std::array<float, 3>> particles(4);
    std::vector<bool> seen(4, false);
    int32_t bonesRead = 0, clothBonesChecked = 0;
    while (std::getline(lines, line)) {
        int piece = -1, particle = -1;
        std::array<float, 3> p{};
        if (std::sscanf(line.c_str(), "trace physics cloth %d %d %f %f %f", &piece, &particle, &p[0], &p[1], &p[2]) ==
                5 &&
            piece == 0 && particle >= 0 && particle < 4) {
            particles[static_cast<size_t>(particle)] = p;
            seen[static_cast<size_t>(particle)] = true;
            continue;
        }
        char name[64] = {};
        int32_t frame = 0, bone = 0;
        float t = 0.0f;
        std::array<float, 16> m{};
        if (std::sscanf(line.c_str(),
                        "trace bone %63s frame %d t %f bone %d %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f %f", name,
                        &frame, &t, &bone, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7], &m[8], &m[9],
                        &m[10], &m[11], &m[12], &m[13], &m[14], &m[15]) != 20)
            continue;
        ++bonesRead;
        for (float v : m) ASSERT_TRUE(std::isfinite(v)) << line;
        const int32_t at = bone - 5;
        if (at < 0 || at >= 4 || !seen[static_cast<size_t>(at)]) continue;
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_NEAR(m[static_cast<size_t>(12 + k)], particles[static_cast<size_t>(at)][static_cast<size_t>(k)],
                        1e-3f)
                << line;
        ++clothBonesChecked;
    }
    EXPECT_GT(bonesRead, 9 * 100) << "ten matrices (root and nine bones) a frame";
    EXPECT_GT(clothBonesChecked, 4 * 100) << errors.substr(0, 2000);
}

namespace {

// The first player's character comes in at the start unit's player start
// before the unit's own intros, and the stream groups follow it from the
// level's opening on; play runs on with it.
TEST_F(GameRunTest, TheFirstPlayerComesInAtThePlayerStartAndTheStreamGroupsFollowIt) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    const size_t placed = errors.find("_IntroducePlayers: player 0 placed at intro 9060 in Obn_1_aa_beginning");
    ASSERT_NE(placed, std::string::npos) << errors;
    EXPECT_EQ(errors.find("_IntroducePlayers: player 1"), std::string::npos) << "one player offline";
    EXPECT_LT(placed, errors.find("Local instances introduced"));
    EXPECT_EQ(errors.find("Introduced player_start"), std::string::npos) << "the start is no placed object";
    EXPECT_NE(errors.find("New streaming set [player pos:(0.000000, -200.000000, 200.000000), unit:Obn_1_aa_beginning, "
                          "cell:main, streamgroup:obn_1_aa_beginning_main]"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("vemra: passes 30, gameplay frames 29, flow state 1, main unit Obn_1_aa_beginning"),
              std::string::npos)
        << errors;
}

}  // namespace

// The instance value types of the demo scripts: the game-globals class holds a
// spline member it cannot bind (it is no instance class), so the member
// reports once and reads unbound; each spinner reads its crate's full health.
TEST_F(GameRunTest, InstanceValueMembersBindOnlyInInstanceScripts) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_LOG", "9"}}, &errors), 0) << errors;
    auto count = [&](const std::string& text) {
        int n = 0;
        for (size_t at = errors.find(text); at != std::string::npos; at = errors.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("[ScriptLog] demo: spline style -1\n"), 1) << errors;
    EXPECT_GT(count("demo: spinner started"), 0) << errors;
    EXPECT_EQ(count("[ScriptLog] demo: health 300 100.000000\n"), count("demo: spinner started")) << errors;
    EXPECT_EQ(count("This Spline data was defined in a script of type 1, which does not derive from script type "
                    "Instance"),
              1)
        << errors;
}

// The camera value types of the demo unit's script: its spline member reads
// the start unit's spline's blend times and its focus point member the
// enabled bit before and after clearing it, once (the other units' members
// name nothing and print nothing).
TEST_F(GameRunTest, TheDemoUnitScriptReadsItsCameraSplineAndFocusPoint) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    auto count = [&](const std::string& text) {
        int n = 0;
        for (size_t at = errors.find(text); at != std::string::npos; at = errors.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("[ScriptLog] demo: spline blend 0.75 0.25\n"), 1) << errors;
    EXPECT_EQ(count("[ScriptLog] demo: focus 1 0\n"), 1) << errors;
}

// The demo checkpoint stands at the player start: the player takes it as soon
// as both are in, which commits the game with the checkpoint as the continue
// point, so the autosave written later holds that progression in its first
// save area (one player).
TEST_F(GameRunTest, TheDemoCheckpointIsTakenAndItsProgressGoesIntoTheAutosave) {
    const fs::path saves = dir.Path() / "saves";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_SAVE_DIR", saves.string()}, {"VEMRA_AUTOSAVE_AT", "30"}, {"VEMRA_FRAMES", "60"},
                            {"VEMRA_LOG", "9"}},
                       &errors),
              0)
        << errors;
    EXPECT_NE(errors.find("CHECKPOINT_Save SAVING demo_checkpoint9100"), std::string::npos) << errors;
    const std::string bytes = ReadFile(saves / "autosave.vemrasave");
    auto u32 = [&](size_t at) { return LoadLE32At(bytes, at); };
    ASSERT_GT(bytes.size(), 8232u + 40u);
    const size_t part = u32(8232 + 28 + 4);
    constexpr size_t kProfileSize = 26064;
    const size_t area = part + 2 * kProfileSize;
    ASSERT_GE(bytes.size(), area + 848) << errors;
    EXPECT_EQ(static_cast<uint8_t>(bytes[part + 2378]) & 1, 1) << "first save area present";
    EXPECT_EQ(u32(area + 160), 9100u) << "the continue checkpoint";
    EXPECT_EQ(bytes.substr(area + 164, 18), std::string("Obn_1_aa_beginning")) << "its unit";
    EXPECT_EQ(static_cast<uint8_t>(bytes[area + 832]), 2) << "one player's area";
}

// The lever catches fire at birth (burn 1) and leaves reaction state 0 for 1
// once it has been 30 frame ticks in it.
// The demo wall (family 30) stays one intact body of three pieces; the demo
// door (family 34), awake at birth, keeps its one piece on its hinge while
// its motor opens it up to the limit at 80 degrees.
TEST_F(GameRunTest, TheDemoWallStaysIntactAndTheDemoDoorStaysOnItsHinge) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "physics,family=demo_door,family=demo_wall"}}, &errors),
              0)
        << errors;
    std::istringstream lines(errors);
    std::string line;
    int32_t walls = 0, slabs = 0;
    struct Sample {
        double time;
        float angle;
    };
    std::vector<Sample> door;
    while (std::getline(lines, line)) {
        // The slab turns about its hinge, placed at (-260, 300, 50): its
        // centre stays 30 from the hinge's upright line at the hinge's height.
        float p[3];
        if (std::sscanf(line.c_str(), "trace physics body demo_door00 %f %f %f", &p[0], &p[1], &p[2]) == 3) {
            ++slabs;
            EXPECT_NEAR(std::hypot(p[0] + 260.0f, p[1] - 300.0f), 30.0f, 1.0f) << line;
            EXPECT_NEAR(p[2], 50.0f, 1.0f) << line;
            continue;
        }
        if (line.find(" pieces ") == std::string::npos) continue;
        if (line.rfind("trace family demo_wall ", 0) == 0) {
            ++walls;
            EXPECT_NE(line.find(" fam 30 "), std::string::npos) << line;
            EXPECT_NE(line.find(" body 1 mass 216 "), std::string::npos) << line;
            EXPECT_NE(line.find(" pieces 3 broken 0"), std::string::npos) << line;
        } else if (line.rfind("trace family demo_door ", 0) == 0) {
            EXPECT_NE(line.find(" fam 34 "), std::string::npos) << line;
            Sample s{0.0, 1000.0f};
            const size_t t = line.find(" t ");
            const size_t at = line.find(" pieces 1 broken 0 angle ");
            ASSERT_NE(t, std::string::npos) << line;
            ASSERT_NE(at, std::string::npos) << line;
            ASSERT_EQ(std::sscanf(line.c_str() + t, " t %lf", &s.time), 1) << line;
            ASSERT_EQ(std::sscanf(line.c_str() + at, " pieces 1 broken 0 angle %f", &s.angle), 1) << line;
            door.push_back(s);
        }
    }
    EXPECT_GT(walls, 50) << errors;
    EXPECT_GT(slabs, 50) << errors;
    ASSERT_GT(door.size(), 50u) << errors;
    // The motor opens the door from shut at 90 degrees a second of game
    // time; the limit at 80 stops it (the joint settles within its angular
    // margin of 0.035 radians past the limit) and it stays there.
    EXPECT_LT(door.front().angle, 5.0f);
    const auto first = [&](float angle) {
        return std::find_if(door.begin(), door.end(), [angle](const Sample& s) { return s.angle >= angle; });
    };
    const auto from = first(10.0f), to = first(60.0f);
    ASSERT_NE(to, door.end()) << errors;
    ASSERT_GT(to->time, from->time);
    const double rate = (to->angle - from->angle) / (to->time - from->time);
    EXPECT_GT(rate, 75.0) << errors;
    EXPECT_LT(rate, 105.0) << errors;
    for (size_t i = 1; i < door.size(); ++i) EXPECT_GE(door[i].angle, door[i - 1].angle - 0.05f) << i;
    for (const Sample& s : door) EXPECT_LE(s.angle, 80.0f + 2.5f) << s.time;
    const Sample& last = door.back();
    EXPECT_GE(last.angle, 79.5f) << errors;
    EXPECT_LT(door[door.size() - 10].angle, last.angle + 0.1f);
    EXPECT_GT(door[door.size() - 10].angle, last.angle - 0.1f);
}

// The demo bike is a vehicle born parked: animation 2 on its section 0, its
// two wheels, mode 0, and once it is slower than 1.0 a navigation obstacle.
// The yard's traversal course is born with the unit: the push block is an
// engagement object (family 6) that stands where it was placed while nobody
// holds it, its grab ledge riding on it along its top edges 150 up; the pool
// is a water volume (family 33) filled to its level of 200 and resting there.
TEST_F(GameRunTest, TheYardsPushBlockStandsAndItsPoolRestsAtItsLevel) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "markup-move,family=yard_block,family=yard_pool"}},
                       &errors),
              0)
        << errors;
    std::istringstream lines(errors);
    std::string line;
    int32_t blocks = 0, pools = 0, edges = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("trace family yard_block ", 0) == 0) {
            ++blocks;
            EXPECT_NE(line.find(" fam 6 "), std::string::npos) << line;
        } else if (line.rfind("trace family yard_pool ", 0) == 0) {
            ++pools;
            EXPECT_NE(line.find(" fam 33 "), std::string::npos) << line;
            EXPECT_NE(line.find(" surface 200.00 target 200.00 rate 0.00 "), std::string::npos) << line;
        }
        unsigned pass = 0;
        int id = -1;
        float v[3], ext[3], a[3], b[3];
        if (std::sscanf(line.c_str(), "trace markup-move pass %u item %d vel %f %f %f ext %f %f %f seg %f %f %f %f %f %f",
                        &pass, &id, &v[0], &v[1], &v[2], &ext[0], &ext[1], &ext[2], &a[0], &a[1], &a[2], &b[0], &b[1],
                        &b[2]) != 14 ||
            a[0] < 1000.0f)
            continue;
        // The closed ledge's last edge: the block's west top edge.
        ++edges;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(v[k], 0.0f) << line;
        EXPECT_NEAR(a[0], 1550.0f - 75.0f, 0.01f) << line;
        EXPECT_NEAR(b[0], 1550.0f - 75.0f, 0.01f) << line;
        EXPECT_NEAR(std::fabs(b[1] - a[1]), 150.0f, 0.01f) << line;
        EXPECT_NEAR(a[2], 150.0f, 0.01f) << line;
        EXPECT_NEAR(b[2], 150.0f, 0.01f) << line;
    }
    EXPECT_GT(blocks, 50) << errors;
    EXPECT_GT(pools, 50) << errors;
    EXPECT_GT(edges, 50) << errors;
}

TEST_F(GameRunTest, TheDemoBikeIsBornParkedOnTwoWheelsAndBecomesAnObstacle) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "family=demo_bike"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    int32_t seen = 0;
    bool obstacle = false;
    while (std::getline(lines, line)) {
        if (line.rfind("trace family demo_bike ", 0) != 0) continue;
        ++seen;
        EXPECT_NE(line.find(" fam 29 "), std::string::npos) << line;
        EXPECT_NE(line.find(" anim 2 "), std::string::npos) << line;
        const size_t at = line.find(" ride ");
        ASSERT_NE(at, std::string::npos) << line;
        int32_t ride = -1, mode = -1, wheels = -1, blocks = -1;
        float speed = -1.0f;
        ASSERT_EQ(std::sscanf(line.c_str() + at, " ride %d mode %d wheels %d speed %f obstacle %d", &ride, &mode,
                              &wheels, &speed, &blocks),
                  5)
            << line;
        EXPECT_EQ(ride, 3) << line;
        EXPECT_EQ(mode, 0) << line;
        EXPECT_EQ(wheels, 2) << line;
        if (speed < 1.0f && blocks == 1) obstacle = true;
        EXPECT_TRUE(blocks == 0 || speed < 1.0f) << "only a settled bike blocks: " << line;
    }
    EXPECT_GT(seen, 50) << errors;
    EXPECT_TRUE(obstacle) << errors;
}

TEST_F(GameRunTest, TheDemoLeverBurnsAndChangesItsReactionStateAfterThirtyTicks) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "family=demo_lever"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    int32_t seen = 0, lastState = 0;
    double lastTime = 0.0;
    bool changed = false;
    while (std::getline(lines, line)) {
        if (line.rfind("trace family demo_lever ", 0) != 0) continue;
        ++seen;
        EXPECT_NE(line.find(" fam 6 "), std::string::npos) << line;
        EXPECT_NE(line.find(" burn 1"), std::string::npos) << line;
        const size_t at = line.find(" react ");
        ASSERT_NE(at, std::string::npos) << line;
        int32_t state = -1;
        double time = 0.0;
        ASSERT_EQ(std::sscanf(line.c_str() + at, " react %d rt %lf", &state, &time), 2) << line;
        if (state == 0) EXPECT_LT(time, 30.0) << line;
        if (state == 1 && lastState == 0) {
            changed = true;
            EXPECT_GE(lastTime + 1.5, 30.0) << "it changes as its time reaches 30: " << line;
        }
        EXPECT_TRUE(state == 0 || state == 1) << line;
        lastState = state;
        lastTime = time;
    }
    EXPECT_GT(seen, 50) << errors;
    EXPECT_TRUE(changed) << errors;
}

// The checkpoint runs through its family's table row: fam 5 with all five
// handlers, its state flags 0x1001 and the born bit from the first line;
// once the player (born at the checkpoint) takes it, it plays its activated
// animation (1) and then settles (2).
TEST_F(GameRunTest, TheDemoCheckpointRunsOnItsFamilyRowAndPlaysActivatedThenSettled) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "family=demo_checkpoint"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    std::vector<int32_t> anims;
    bool first = true;
    while (std::getline(lines, line)) {
        if (line.rfind("trace family demo_checkpoint ", 0) != 0) continue;
        EXPECT_NE(line.find(" fam 5 slots PCLQM "), std::string::npos) << line;
        uint32_t iflags = 0;
        int32_t anim = -2;
        const size_t at = line.find(" iflags ");
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + at, " iflags %x anim %d", &iflags, &anim), 2) << line;
        EXPECT_NE(iflags & 0x2000u, 0u) << "born: " << line;
        if (first) EXPECT_NE(line.find(" flags 0x1001 "), std::string::npos) << line;
        first = false;
        if (anims.empty() || anims.back() != anim) anims.push_back(anim);
    }
    EXPECT_EQ(anims, (std::vector<int32_t>{0, 1, 2})) << errors;
    // The exit line counts the instances with family user data, the
    // checkpoint's among them.
    int families = -1;
    const size_t familiesAt = errors.find(", families ");
    ASSERT_NE(familiesAt, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + familiesAt, ", families %d", &families), 1) << errors;
    EXPECT_GE(families, 1) << errors;
}

// The demo uber object is a hidden composite of two sections, traced under
// its object's name; section 0 goes 0, 1, 0 ... each time its time in the
// state has reached a second (less 0.001), with one frame in transition
// (state -1) between; section 1 stays in state 0 with the sleeping body its
// record asks for (section 0 has none).
TEST_F(GameRunTest, TheDemoUberObjectsFirstSectionTogglesItsStatesEverySecond) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "120"}, {"VEMRA_TRACE", "family=demo_uber"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    int32_t composites = 0;
    struct Sample {
        int32_t state;
        double time;
    };
    std::vector<Sample> first, second;
    while (std::getline(lines, line)) {
        if (line.rfind("trace family demo_uber ", 0) != 0) continue;
        EXPECT_NE(line.find(" fam 79 "), std::string::npos) << line;
        if (line.find(" sections 3") != std::string::npos) {
            ++composites;
            uint32_t iflags = 0;
            const size_t at = line.find(" iflags ");
            ASSERT_NE(at, std::string::npos) << line;
            ASSERT_EQ(std::sscanf(line.c_str() + at, " iflags %x", &iflags), 1) << line;
            EXPECT_NE(iflags & 0x200u, 0u) << "hidden: " << line;
            continue;
        }
        const size_t at = line.find(" sec ");
        ASSERT_NE(at, std::string::npos) << line;
        int32_t index = -1;
        Sample s{};
        ASSERT_EQ(std::sscanf(line.c_str() + at, " sec %d state %d st %lf", &index, &s.state, &s.time), 3) << line;
        if (index == 2) continue;   // the hinged section (its own run below)
        if (index < 0) continue;    // section 1 on its way out, let go by the composite (its own run below)
        (index == 0 ? first : second).push_back(s);
        EXPECT_EQ(line.find(" body 1 ") != std::string::npos, index == 1) << line;
        if (index == 1) EXPECT_NE(line.find(" asleep 1 "), std::string::npos) << line;
    }
    EXPECT_GT(composites, 100) << errors;
    ASSERT_GT(first.size(), 100u) << errors;
    for (const Sample& s : second) EXPECT_EQ(s.state, 0);
    std::vector<int32_t> visited;
    for (size_t i = 0; i < first.size(); ++i) {
        const Sample& s = first[i];
        if (visited.empty() || visited.back() != s.state) visited.push_back(s.state);
        if (s.state != -1) continue;
        // The frame before took the test with a second in the state; the one
        // before that had not reached it.
        ASSERT_GE(i, 2u);
        EXPECT_GE(first[i - 1].time, 1.0 - 0.001) << i;
        EXPECT_LT(first[i - 2].time, 1.0 - 0.001) << i;
        ASSERT_LT(i + 1, first.size());
        EXPECT_NE(first[i + 1].state, -1) << "one frame in transition";
        EXPECT_EQ(first[i + 1].time, 0.0);
    }
    ASSERT_GE(visited.size(), 5u) << errors;
    EXPECT_EQ(std::vector<int32_t>(visited.begin(), visited.begin() + 5), (std::vector<int32_t>{0, -1, 1, -1, 0}));
}

// The demo torch, a carryable object nobody holds, lies free with its
// dynamic body at rest from birth to the end.
TEST_F(GameRunTest, TheDemoTorchLiesFreeWithASleepingBody) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "family=demo_torch"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    int32_t seen = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("trace family demo_torch ", 0) != 0) continue;
        ++seen;
        EXPECT_NE(line.find(" fam 50 "), std::string::npos) << line;
        EXPECT_NE(line.find(" carry 0 body 1 asleep 1"), std::string::npos) << line;
        EXPECT_NE(line.find(" burn 0"), std::string::npos) << line;
    }
    EXPECT_GT(seen, 50) << errors;
}

// The demo gear item in the world has no holder at birth: it lies loose, with
// nothing to use and no cooldown, for the whole run; the player's own copy
// (its default gear) is born to it with its refill.
TEST_F(GameRunTest, TheDemoGearLiesLooseWithCountZero) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "family=demo_gear"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    int32_t seen = 0, held = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("trace family demo_gear ", 0) != 0) continue;
        ++seen;
        EXPECT_NE(line.find(" fam 35 slots PCLQM "), std::string::npos) << line;
        // The one in the world has count 0; the player's default-gear copy
        // starts with its refill of 2 and, picked up by the inventory that
        // files it, is no longer loose.
        const bool lying = line.find(" count 0 loose 1 cooldown 0.000") != std::string::npos;
        const bool carried = line.find(" count 2 loose 0 cooldown 0.000") != std::string::npos;
        EXPECT_TRUE(lying || carried) << line;
        held += carried ? 1 : 0;
    }
    EXPECT_GT(seen, 100) << errors;
    EXPECT_GT(held, 50) << "the carried copy is traced each frame";
}

// Each time the demo uber object's section 0 enters state 1 it spawns one
// "demo_spawned" at its root frame: the live count of that object rises by
// one in that frame.
TEST_F(GameRunTest, TheDemoUberObjectSpawnsOneObjectEachTimeSectionZeroEntersStateOne) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "160"}, {"VEMRA_TRACE", "family=demo_uber,family=demo_spawned"}}, &errors),
              0)
        << errors;
    std::istringstream lines(errors);
    std::string line;
    std::map<int32_t, int32_t> spawned;   // frame -> live "demo_spawned"
    std::vector<int32_t> entries;         // frames where section 0 entered state 1
    int32_t lastState = 0;
    while (std::getline(lines, line)) {
        int32_t frame = -1;
        const size_t f = line.find(" frame ");
        if (f == std::string::npos || std::sscanf(line.c_str() + f, " frame %d", &frame) != 1) continue;
        if (line.rfind("trace family demo_spawned ", 0) == 0) {
            ++spawned[frame];
            continue;
        }
        if (line.rfind("trace family demo_uber ", 0) != 0 || line.find(" sec 0 ") == std::string::npos) continue;
        int32_t state = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + line.find(" sec 0 "), " sec 0 state %d", &state), 1) << line;
        if (state == 1 && lastState != 1) entries.push_back(frame);
        lastState = state;
    }
    ASSERT_GE(entries.size(), 2u) << errors;
    for (const int32_t e : entries) {
        const int32_t before = spawned.count(e - 1) ? spawned[e - 1] : 0;
        EXPECT_EQ(spawned[e], before + 1) << "frame " << e;
    }
}

// The demo uber object's script reports its sections' health once they are
// all born: section 0 has none (-1), section 1 is born without any (0). With
// no health left, section 1 runs its end sequence, a fade of a second, and is
// gone about a second after its birth; the composite stays to the end.
TEST_F(GameRunTest, TheDemoUberObjectsSectionWithoutHealthFadesOutAndIsGone) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "120"}, {"VEMRA_LOG", "1"}, {"VEMRA_TRACE", "family=demo_uber"}}, &errors),
              0)
        << errors;
    EXPECT_NE(errors.find("demo: uber health -1.000000 0.000000"), std::string::npos) << errors;
    std::istringstream lines(errors);
    std::string line;
    int32_t lastComposite = -1, firstSection1 = -1, lastSection1 = -1;
    while (std::getline(lines, line)) {
        if (line.rfind("trace family demo_uber ", 0) != 0) continue;
        int32_t frame = -1;
        const size_t f = line.find(" frame ");
        ASSERT_NE(f, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + f, " frame %d", &frame), 1) << line;
        if (line.find(" sections 3") != std::string::npos) lastComposite = frame;
        if (line.find(" sec 1 ") != std::string::npos) {
            if (firstSection1 < 0) firstSection1 = frame;
            lastSection1 = frame;
        }
    }
    ASSERT_GE(firstSection1, 0) << errors;
    EXPECT_NEAR(lastSection1 - firstSection1, 30, 4) << "a second at 30 frames a second";
    EXPECT_GT(lastComposite, 110) << errors;
}

// The uber object's section 2 turns on its motorised hinge at about 45
// degrees a second (the composite's `angle`, query 258 of link 0) while in
// state 0; once the angle reaches 60 its watch takes it through a transition
// into state 1, which stops the motor, so the angle stays where it is.
TEST_F(GameRunTest, TheDemoUberObjectsHingedSectionTurnsUntilItsWatchSeesSixtyDegrees) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "120"}, {"VEMRA_TRACE", "family=demo_uber"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    struct Frame {
        int32_t state = -2;
        int32_t angle = 0;
        int32_t links = 0;
    };
    std::map<int32_t, Frame> frames;
    while (std::getline(lines, line)) {
        if (line.rfind("trace family demo_uber ", 0) != 0) continue;
        int32_t frame = -1;
        const size_t f = line.find(" frame ");
        ASSERT_NE(f, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + f, " frame %d", &frame), 1) << line;
        if (const size_t at = line.find(" sections "); at != std::string::npos) {
            int32_t sections = 0;
            ASSERT_EQ(std::sscanf(line.c_str() + at, " sections %d links %d angle %d", &sections, &frames[frame].links,
                                  &frames[frame].angle),
                      3)
                << line;
            EXPECT_EQ(sections, 3) << line;
        } else if (const size_t sec = line.find(" sec 2 state "); sec != std::string::npos) {
            ASSERT_EQ(std::sscanf(line.c_str() + sec, " sec 2 state %d", &frames[frame].state), 1) << line;
        }
    }
    ASSERT_GT(frames.size(), 100u) << errors;
    int32_t reached = -1, entered = -1, previous = 0;
    for (const auto& [frame, f] : frames) {
        EXPECT_EQ(f.links, 1) << frame;
        if (reached < 0 && f.angle >= 60) reached = frame;
        if (entered < 0 && f.state == 1) entered = frame;
        if (entered < 0) {
            EXPECT_GE(f.angle, previous) << "rising at frame " << frame;
            if (frame < reached || reached < 0) EXPECT_EQ(f.state, 0) << frame;
        }
        previous = f.angle;
    }
    ASSERT_GT(reached, 0) << errors;
    // About 45 degrees a second at 30 frames a second: 60 degrees near frame 40.
    EXPECT_NEAR(reached, 40, 6);
    ASSERT_GT(entered, reached) << errors;
    EXPECT_LE(entered, reached + 2) << "the watch reports it in the next frame, the state follows";
    const int32_t held = frames[entered].angle;
    for (const auto& [frame, f] : frames) {
        if (frame < entered) continue;
        EXPECT_EQ(f.state, 1) << frame;
        EXPECT_NEAR(f.angle, held, 1) << "the stopped motor holds it at frame " << frame;
    }
}

// An autosave written at pass 200, loaded by a second run: once the file is
// read the saved game is restored and play is left to load the level from it,
// so the level starts again with the uber object as it was saved (section 2
// in state 1 with its hinge where the motor stopped it, section 1 gone after
// its fade) instead of as placed (section 2 turning in state 0 from angle 0,
// section 1 fading out for a second).
TEST_F(GameRunTest, ALoadedAutosaveRestartsTheLevelWithTheUberObjectAsSaved) {
    const fs::path saves = dir.Path() / "saves";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_SAVE_DIR", saves.string()}, {"VEMRA_AUTOSAVE_AT", "200"}, {"VEMRA_FRAMES", "205"},
                            {"VEMRA_TRACE", "family=demo_uber"}},
                       &errors),
              0)
        << errors;
    ASSERT_TRUE(fs::exists(saves / "autosave.vemrasave")) << errors;
    // What the uber object looked like from a line's section or composite
    // fields.
    struct Seen {
        std::vector<int32_t> section2States, angles;
        int32_t section1Lines = 0;
    };
    auto collect = [](const std::string& text, size_t from) {
        Seen seen;
        std::istringstream lines(text.substr(from));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("trace family demo_uber ", 0) != 0) continue;
            if (const size_t at = line.find(" sections 3 links 1 angle "); at != std::string::npos) {
                int32_t angle = 0;
                if (std::sscanf(line.c_str() + at, " sections 3 links 1 angle %d", &angle) == 1) seen.angles.push_back(angle);
            } else if (const size_t sec = line.find(" sec 2 state "); sec != std::string::npos) {
                int32_t state = -2;
                if (std::sscanf(line.c_str() + sec, " sec 2 state %d", &state) == 1) seen.section2States.push_back(state);
            } else if (line.find(" sec 1 ") != std::string::npos) {
                ++seen.section1Lines;
            }
        }
        return seen;
    };
    const Seen saved = collect(errors, 0);
    ASSERT_FALSE(saved.angles.empty()) << errors;
    ASSERT_FALSE(saved.section2States.empty()) << errors;
    ASSERT_EQ(saved.section2States.back(), 1) << "the hinge had stopped before the save";
    ASSERT_GT(saved.section1Lines, 0) << "section 1 lived a while after birth";
    const int32_t savedAngle = saved.angles.back();
    ASSERT_GE(savedAngle, 60);

    ASSERT_EQ(RunToEnd({}, {{"VEMRA_SAVE_DIR", saves.string()}, {"VEMRA_LOAD_SAVE", "autosave"}, {"VEMRA_FRAMES", "60"},
                            {"VEMRA_LOG", "1"}, {"VEMRA_TRACE", "family=demo_uber"}},
                       &errors),
              0)
        << errors;
    EXPECT_NE(errors.find("loaded "), std::string::npos) << errors;
    EXPECT_NE(errors.find("restoring the loaded one-player game"), std::string::npos) << errors;
    // The level loads twice: at the start, then from the save.
    const std::string playing = "GameFlow: state 2 -> 1";
    const size_t first = errors.find(playing);
    ASSERT_NE(first, std::string::npos) << errors;
    const size_t again = errors.find(playing, first + 1);
    ASSERT_NE(again, std::string::npos) << "the level was not loaded from the save: " << errors;
    const Seen before = collect(errors.substr(0, again), first);
    ASSERT_FALSE(before.section2States.empty()) << errors;
    EXPECT_EQ(before.section2States.front(), 0) << "as placed before the load";

    const Seen restored = collect(errors, again);
    ASSERT_GT(restored.section2States.size(), 30u) << errors;
    ASSERT_GT(restored.angles.size(), 30u) << errors;
    for (const int32_t state : restored.section2States) EXPECT_EQ(state, 1);
    for (const int32_t angle : restored.angles) EXPECT_NEAR(angle, savedAngle, 3);
    EXPECT_EQ(restored.section1Lines, 0) << "section 1 stays gone";
}

TEST_F(GameRunTest, TheDemoGraphPropLoopsBlendsIntoItsFastStateAndComesBackAtItsEnd) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "300"}, {"VEMRA_TRACE", "graph=demo_graphprop"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    std::vector<uint32_t> kinds;
    std::vector<double> times;
    while (std::getline(lines, line) && kinds.size() < 10) {
        double time = 0.0;
        uint32_t kind = 0;
        if (std::sscanf(line.c_str(), "trace graph demo_graphprop time %lf kind %u", &time, &kind) != 2) continue;
        kinds.push_back(kind);
        times.push_back(time);
    }
    // Activated, looped, the transition (the new state activated first), the
    // blend's end, the old state left, the play-once end, and back.
    ASSERT_EQ(kinds, (std::vector<uint32_t>{0, 3, 0, 5, 6, 1, 2, 1, 0, 5})) << errors;
    EXPECT_DOUBLE_EQ(times[1], 3000.0) << "the loop at the clip's end";
    EXPECT_GE(times[3], 4500.0) << "45 frames in the first state";
    EXPECT_LE(times[3], 4500.0 + 100.0 * 1.5) << "within a frame step of it";
    EXPECT_NEAR(times[6] - times[3], 1500.0, 0.01) << "the rate-2 clip ends 1500 later";
}

TEST_F(GameRunTest, TheInputTraceShowsBothPlayersMapsAndNoPressesWithoutInput) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_TRACE", "input"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    int counts[2] = {0, 0};
    uint32_t lastTick[2] = {0, 0};
    int deviceLines[2] = {0, 0};
    while (std::getline(lines, line)) {
        if (line.rfind("trace input ", 0) != 0) continue;
        // A player's device line comes when the device changes: once here,
        // without pads or a window.
        int devicePlayer = -1, consumed = 0;
        if (std::sscanf(line.c_str(), "trace input %d device %n", &devicePlayer, &consumed) == 1 && consumed > 0) {
            EXPECT_NE(line.find(" avail "), std::string::npos) << line;
            ASSERT_TRUE(devicePlayer == 0 || devicePlayer == 1) << line;
            ++deviceLines[devicePlayer];
            continue;
        }
        int player = -1;
        unsigned tick = 0, entries = 0;
        float frames = 0.0f;
        char groups[16] = {}, pressed[64] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "trace input %d tick %u frames %f groups %15s entries %u pressed %63s",
                              &player, &tick, &frames, groups, &entries, pressed),
                  6)
            << line;
        ASSERT_TRUE(player == 0 || player == 1) << line;
        // Binding table 0 of the demo bank, groups 0-21 with 18 switched off.
        EXPECT_EQ(entries, 24u) << line;
        EXPECT_STREQ(groups, "fffbffff") << line;
        EXPECT_STREQ(pressed, "-") << line;
        // Frames are the milliseconds since the player's last update, in
        // thirtieths of a second.
        const float expected = static_cast<float>(tick - lastTick[player]) * 0.03f;
        EXPECT_NEAR(frames, expected, 0.01f + expected * 1e-5f) << line;
        lastTick[player] = tick;
        ++counts[player];
    }
    EXPECT_GE(counts[0], 30);
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(deviceLines[0], 1);
    EXPECT_EQ(deviceLines[1], 1);
}

TEST_F(GameRunTest, HeadlessRunsAreDrivenByTheirPassesAndRepeatExactly) {
    // The exit line and the trace lines of a run: its whole observable course.
    auto runOnce = [&](std::vector<std::string>* course) {
        std::string errors;
        ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "150"}, {"VEMRA_TRACE", "clock,input"}}, &errors), 0) << errors;
        std::istringstream lines(errors);
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("trace ", 0) == 0 || line.rfind("vemra: passes ", 0) == 0) course->push_back(line);
    };
    std::vector<std::string> first, second;
    runOnce(&first);
    runOnce(&second);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back().rfind("vemra: passes 150, ", 0), 0u) << first.back();
    EXPECT_EQ(first, second);

    // Past the level load every pass moves the clock one nominal step of
    // 1/30 second, exact over the run, and the frame timer measures that.
    std::vector<long long> times;
    for (const std::string& line : first) {
        long long time = 0;
        int ms = 0;
        float step = 0.0f;
        if (std::sscanf(line.c_str(), "trace clock time %lld frame ms %d step %f", &time, &ms, &step) != 3) continue;
        times.push_back(time);
    }
    ASSERT_GE(times.size(), 150u);
    const size_t from = times.size() - 100;
    for (size_t i = from; i < times.size(); ++i) {
        const long long delta = times[i] - times[i - 1];
        EXPECT_TRUE(delta == 33333 || delta == 33334) << "step " << i << ": " << delta;
    }
    EXPECT_EQ((times.back() - times[from - 1] + 1) / 100, 33333) << "no drift over 100 steps";
    const std::string steady = "frame ms 33 step 1.0000";
    size_t nominal = 0;
    for (const std::string& line : first) nominal += line.find(steady) != std::string::npos;
    EXPECT_GE(nominal, 100u);
}

namespace {

// The "sc" trace lines of a run: pass, player, agent, state, from, transition.
struct StateTraceLine {
    unsigned pass = 0;
    int player = -1, agent = -1, transition = -2, cs = -1;
    float rate = -1.0f;
    std::string state, from;
};
std::vector<StateTraceLine> StateTrace(const std::string& errors) {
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

}  // namespace

TEST_F(GameRunTest, AScriptedPressMovesThePlayersStateControlAndAReleaseMovesItBack) {
    const fs::path script = dir.Path() / "input.txt";
    std::ofstream(script) << "# press the pad's A button (action 54) at pass 40, let go at 70\n"
                          << "40 A_Button 1\n"
                          << "70 a_button 0   # any case, '_' for a space\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "100"}, {"VEMRA_TRACE", "sc"}, {"VEMRA_INPUT", script.string()}}, &errors),
              0)
        << errors;
    const std::vector<StateTraceLine> trace = StateTrace(errors);
    ASSERT_EQ(trace.size(), 4u) << errors;
    // Both agents start in their initial states.
    EXPECT_EQ(trace[0].agent, 0);
    EXPECT_EQ(trace[0].state, "hero_idle");
    EXPECT_EQ(trace[0].from, "-");
    EXPECT_EQ(trace[1].agent, 1);
    EXPECT_EQ(trace[1].state, "demo_upper");
    // The press, then the release.
    EXPECT_EQ(trace[2].player, 0);
    EXPECT_EQ(trace[2].state, "demo_pressed");
    EXPECT_EQ(trace[2].from, "hero_idle");
    EXPECT_EQ(trace[2].transition, 1);
    EXPECT_TRUE(trace[2].pass == 40 || trace[2].pass == 41) << trace[2].pass;
    EXPECT_EQ(trace[0].cs, 0);
    EXPECT_EQ(trace[2].cs, 1) << "the pressed state holds the critical section";
    EXPECT_NE(errors.find("transition 1 cs 1 rate 1.500"), std::string::npos) << errors;
    EXPECT_EQ(trace[3].state, "hero_idle");
    EXPECT_EQ(trace[3].cs, 0);
    EXPECT_TRUE(trace[3].pass == 70 || trace[3].pass == 71) << trace[3].pass;
    EXPECT_NE(errors.find(", player state hero_idle/demo_upper, state changes 2"), std::string::npos) << errors;
}

TEST_F(GameRunTest, EnteringThePressedStateSearchesOnceForAJumpTargetAndFindsTheWallsLedge) {
    const fs::path script = dir.Path() / "input.txt";
    std::ofstream(script) << "40 A_Button 1\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "jump"}, {"VEMRA_INPUT", script.string()}}, &errors),
              0)
        << errors;
    std::vector<std::string> searches;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("trace jump ", 0) == 0) searches.push_back(line);
    ASSERT_EQ(searches.size(), 1u) << errors;
    unsigned pass = 0;
    int player = -1, record = -1, item = -1;
    float along = -1.0f, score = -1.0f;
    ASSERT_EQ(std::sscanf(searches[0].c_str(), "trace jump pass %u player %d record %d item %d along %f score %f", &pass,
                          &player, &record, &item, &along, &score),
              6)
        << searches[0];
    EXPECT_TRUE(pass == 40 || pass == 41) << pass;
    EXPECT_EQ(player, 0);
    EXPECT_EQ(record, 0);
    EXPECT_EQ(item, 12) << "the ledge along the wall's face";
    // The player stands in front of the ledge's middle point, the end of its
    // first segment.
    EXPECT_NEAR(along, 1.0f, 0.01f);
    EXPECT_GT(score, 0.0f);
}

// The stick's magnitude chooses the ground state: below the rest zone (0.2)
// the hero stands, up to the run zone (0.7) it walks, from there it runs.
TEST_F(GameRunTest, TheSticksMagnitudeChoosesStandingWalkingOrRunning) {
    const fs::path script = dir.Path() / "zones.txt";
    const struct {
        const char* push;
        const char* state;   // agent 0's state after the push, "" for none
    } cases[] = {{"-0.15", ""}, {"-0.3", "hero_walk_start"}, {"-0.65", "hero_walk_start"}, {"-0.75", "hero_run"},
                 {"-1", "hero_run"}};
    for (const auto& c : cases) {
        std::ofstream(script) << "20 axis1 " << c.push << "\n";
        std::string errors;
        ASSERT_EQ(
            RunToEnd({}, {{"VEMRA_FRAMES", "26"}, {"VEMRA_TRACE", "sc"}, {"VEMRA_INPUT", script.string()}}, &errors), 0)
            << errors;
        std::vector<std::string> states;
        for (const StateTraceLine& t : StateTrace(errors))
            if (t.agent == 0 && t.pass > 1) states.push_back(t.state);
        if (*c.state == '\0') {
            EXPECT_TRUE(states.empty()) << c.push << ": " << errors;
        } else {
            ASSERT_EQ(states.size(), 1u) << c.push << ": " << errors;
            EXPECT_EQ(states[0], c.state) << c.push;
        }
    }
}

TEST_F(GameRunTest, AForwardStickWalksAndItsReleaseIdles) {
    const fs::path script = dir.Path() / "stick.txt";
    // The move stick is the controller's axes 0 and 1 (a pad's left stick
    // reaches them through its remapping; the headless device is no pad).
    // Pushed all the way it runs at once; let go, the hero stops (the walk's
    // stop) and stands.
    std::ofstream(script) << "20 axis1 -1\n"
                          << "60 axis1 0\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "90"}, {"VEMRA_TRACE", "sc"}, {"VEMRA_INPUT", script.string()}}, &errors),
              0)
        << errors;
    const std::vector<StateTraceLine> trace = StateTrace(errors);
    ASSERT_EQ(trace.size(), 5u) << errors;
    EXPECT_EQ(trace[2].state, "hero_run");
    EXPECT_EQ(trace[2].from, "hero_idle");
    EXPECT_TRUE(trace[2].pass >= 20 && trace[2].pass <= 22) << trace[2].pass;
    EXPECT_EQ(trace[3].state, "hero_walk_stop");
    EXPECT_EQ(trace[3].from, "hero_run");
    EXPECT_TRUE(trace[3].pass >= 60 && trace[3].pass <= 62) << trace[3].pass;
    EXPECT_EQ(trace[4].state, "hero_idle");
    EXPECT_EQ(trace[4].pass, trace[3].pass + 13) << "the stop's 12 frames";

    // A sideways stick is not forward: the hero turns toward it in place,
    // then runs once it lies ahead.
    std::ofstream(script) << "20 axis0 1\n";
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "40"}, {"VEMRA_TRACE", "sc"}, {"VEMRA_INPUT", script.string()}}, &errors),
              0)
        << errors;
    const std::vector<StateTraceLine> sideways = StateTrace(errors);
    ASSERT_EQ(sideways.size(), 4u) << errors;
    EXPECT_EQ(sideways[2].state, "hero_turn_right");
    EXPECT_EQ(sideways[3].state, "hero_run");
    EXPECT_EQ(sideways[3].from, "hero_turn_right");
}

TEST_F(GameRunTest, TheWalkTurnsToTheStickThenMovesAtItsMaximumSpeed) {
    // Half the stick forward starts the walk, which gives way to the walk's
    // cycle after its 12 frames; both move the hero forward (-y) by the
    // movement requests (mode 8) at the cycles' speeds, the turn rate the
    // steering reports.
    const fs::path script = dir.Path() / "walk.txt";
    std::ofstream(script) << "20 axis1 -0.5\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "sc,move,player"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    const std::vector<StateTraceLine> states = StateTrace(errors);
    ASSERT_EQ(states.size(), 4u) << errors;
    ASSERT_EQ(states[2].state, "hero_walk_start");
    ASSERT_EQ(states[3].state, "hero_walk");
    EXPECT_EQ(states[3].pass, states[2].pass + 13);
    const unsigned entered = states[2].pass;
    std::map<unsigned, int> modes;
    std::map<unsigned, float> ys, xs;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        unsigned pass = 0;
        int player = -1, mode = -1;
        float speed = 0.0f, x = 0.0f, y = 0.0f;
        if (std::sscanf(line.c_str(), "trace move pass %u player %d mode %d speed %f", &pass, &player, &mode, &speed) ==
            4) {
            modes[pass] = mode;
            if (pass > entered) EXPECT_FLOAT_EQ(speed, 256.0f) << "pass " << pass;
        } else if (std::sscanf(line.c_str(), "trace player pass %u player %d pos %f %f", &pass, &player, &x, &y) == 4) {
            xs[pass] = x;
            ys[pass] = y;
        }
    }
    for (unsigned pass = 2; pass < entered; ++pass) EXPECT_EQ(modes[pass], 0) << "pass " << pass;
    for (unsigned pass = entered + 1; pass <= 60; ++pass) EXPECT_EQ(modes[pass], 8) << "pass " << pass;
    ASSERT_TRUE(ys.count(entered) && ys.count(60)) << errors;
    // The walk's cycle covers 5 units a frame, until the probes' wall 60
    // ahead of the start stops the hero a body's radius from it.
    const float walked = ys[entered] - ys[60];
    EXPECT_GT(walked, 25.0f) << errors;
    EXPECT_GT(ys[60], -260.0f) << "never through the wall";
    ASSERT_TRUE(ys.count(entered + 10));
    EXPECT_GT(ys[entered] - ys[entered + 10], 20.0f) << "the start gathers the walk's pace";
    EXPECT_NEAR(xs[60], xs[entered], 1e-2f) << "straight ahead";
    EXPECT_NE(errors.find(", player state hero_walk/demo_upper, state changes 2"), std::string::npos) << errors;
}

TEST_F(GameRunTest, WithoutScriptedInputThePlayerStaysIdleAndAHeldPressShowsOnTheExitLine) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}}, &errors), 0) << errors;
    EXPECT_NE(errors.find(", player state hero_idle/demo_upper, state changes 0"), std::string::npos) << errors;

    const fs::path script = dir.Path() / "hold.txt";
    std::ofstream(script) << "40 A_Button 1\n";
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_INPUT", script.string()}}, &errors), 0) << errors;
    EXPECT_NE(errors.find(", player state demo_pressed/demo_upper, state changes 1"), std::string::npos) << errors;
}

TEST_F(GameRunTest, EnteringThePressedStateSendsThePlayerAStateMessageThatReachesItsHandler) {
    auto stateMessages = [](const std::string& errors) {
        const size_t at = errors.find(", state messages ");
        return at == std::string::npos ? -1 : std::atoi(errors.c_str() + at + std::strlen(", state messages "));
    };
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}}, &errors), 0) << errors;
    EXPECT_EQ(stateMessages(errors), 0) << errors;
    const fs::path script = dir.Path() / "press.txt";
    std::ofstream(script) << "40 A_Button 1\n";
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_INPUT", script.string()}, {"VEMRA_TRACE", "player-event"}},
                       &errors),
              0)
        << errors;
    EXPECT_GE(stateMessages(errors), 1) << errors;
    // The message went round the player's queue into its state control.
    EXPECT_NE(errors.find(" id 258 "), std::string::npos) << errors;
}

TEST_F(GameRunTest, ThePlayerTraceFollowsTheDemoPlayerAndTheExitLineCountsItsPlayer) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_TRACE", "player"}}, &errors), 0) << errors;
    EXPECT_NE(errors.find(", players 1"), std::string::npos) << errors;
    std::istringstream lines(errors);
    std::string line;
    int32_t traced = 0, lastPass = 0;
    while (std::getline(lines, line)) {
        unsigned pass = 0, flags = 0, flags3 = 0;
        int player = -1, tracks0 = -1, tracks1 = -1;
        float x, y, z, yaw;
        if (std::sscanf(line.c_str(), "trace player pass %u player %d pos %f %f %f yaw %f flags %x flags3 %x tracks %d/%d",
                        &pass, &player, &x, &y, &z, &yaw, &flags, &flags3, &tracks0, &tracks1) != 10)
            continue;
        ++traced;
        EXPECT_EQ(player, 0) << line;
        EXPECT_GT(static_cast<int32_t>(pass), lastPass) << "one line a pass: " << line;
        lastPass = static_cast<int32_t>(pass);
        EXPECT_EQ(flags3, 0x2d9u) << line;
        // The idle variations play one-track requests on the first processor;
        // the second keeps the set-up's 21 tracks.
        EXPECT_EQ(tracks1, 21) << line;
    }
    EXPECT_GT(traced, 20) << errors;
}

// The pad's left stick at full right (the headless run has no pad: the
// script's stick reaches the move axis as a pad's would) turns the wanted
// heading a quarter turn from the reference; one press and one release give
// one event each.
TEST_F(GameRunTest, ThePlayersStickAndButtonEventsOfTheFrame) {
    const fs::path script = dir.Path() / "stick.txt";
    std::ofstream(script) << "1 Left_Stick_X 1\n100 A_Button 1\n104 A_Button 0\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "120"}, {"VEMRA_TRACE", "player,player-event"},
                            {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    std::istringstream lines(errors);
    std::string line;
    int32_t traced = 0, presses = 0, releases = 0;
    while (std::getline(lines, line)) {
        unsigned pass = 0, flags = 0, flags3 = 0, id = 0, data = 0;
        int player = -1, tracks0 = -1, tracks1 = -1;
        float x, y, z, yaw, sx, sy, mag, ref, heading;
        if (std::sscanf(line.c_str(), "trace player-event pass %u player %d id %x data %x", &pass, &player, &id, &data) ==
            4) {
            if (id == 0x2000036u) {
                ++presses;
                EXPECT_EQ(pass, 100u) << line;
            }
            if (id == 0x8000036u) {
                ++releases;
                EXPECT_EQ(pass, 104u) << line;
            }
            continue;
        }
        if (std::sscanf(line.c_str(),
                        "trace player pass %u player %d pos %f %f %f yaw %f flags %x flags3 %x tracks %d/%d stick %f %f "
                        "mag %f ref %f heading %f",
                        &pass, &player, &x, &y, &z, &yaw, &flags, &flags3, &tracks0, &tracks1, &sx, &sy, &mag, &ref,
                        &heading) != 15 ||
            pass < 5)
            continue;
        ++traced;
        EXPECT_FLOAT_EQ(mag, 1.0f) << line;
        // A stick pushed right asks for a quarter turn to the right.
        const float want = std::fmod(ref + 4.712389f, 6.2831855f);
        EXPECT_NEAR(heading, want, 1e-4f) << line;
    }
    EXPECT_GT(traced, 100) << errors;
    EXPECT_EQ(presses, 1) << errors;
    EXPECT_EQ(releases, 1) << errors;
}

TEST_F(GameRunTest, ABadInputScriptEndsTheStartUpNamingFileAndLine) {
    const fs::path script = dir.Path() / "bad.txt";
    struct Case {
        const char* text;
        const char* says;
    } cases[] = {
        {"# fine\n10 A_Button 1\n20 Z_Button 1\n", ":3: unknown control name \"Z_Button\""},
        {"10 A_Button yes\n", ":1: bad number"},
        {"10 left_stick_x 2\n", ":1: value out of range"},
        {"10 A_Button\n", ":1: expected <pass> <control name> <value>"},
    };
    for (const Case& c : cases) {
        std::ofstream(script) << c.text;
        std::string errors;
        EXPECT_EQ(RunToEnd({}, {{"VEMRA_INPUT", script.string()}}, &errors), 2) << c.text;
        EXPECT_NE(errors.find("VEMRA_INPUT " + script.string() + c.says), std::string::npos) << errors;
        EXPECT_EQ(errors.find("vemra: passes"), std::string::npos) << "the game never started";
    }
    std::string errors;
    EXPECT_EQ(RunToEnd({}, {{"VEMRA_INPUT", (dir.Path() / "missing.txt").string()}}, &errors), 2);
    EXPECT_NE(errors.find("missing.txt: cannot be read"), std::string::npos) << errors;
}

// The demo player holds its two foot locks from its first pass, and its idle
// animation's command at frame 10 fades the model to 0.4 through the
// player's animation-command handler.
TEST_F(GameRunTest, TheDemoPlayerHoldsItsFootLocksAndItsIdleFadesTheModel) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "player-anim,limb"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    int32_t locks = 0, fades = 0;
    while (std::getline(lines, line)) {
        unsigned pass = 0;
        int player = -1, n = -1, active = -1, opcode = -1, argument = 0;
        float fade = -1.0f;
        if (std::sscanf(line.c_str(), "trace limb pass %u player %d locks %d active %d", &pass, &player, &n, &active) ==
            4) {
            EXPECT_EQ(n, 2) << line;
            EXPECT_EQ(active, 2) << line;
            ++locks;
        } else if (std::sscanf(line.c_str(), "trace player-anim pass %u player %d command %d %d fade %f", &pass, &player,
                               &opcode, &argument, &fade) == 5) {
            EXPECT_EQ(opcode, 2) << line;
            EXPECT_EQ(argument, 40) << line;
            EXPECT_FLOAT_EQ(fade, 0.4f) << line;
            ++fades;
        }
    }
    EXPECT_GT(locks, 50) << errors;
    EXPECT_GE(fades, 1) << errors;
    EXPECT_NE(errors.find(", players 1"), std::string::npos) << errors;
}

// The demo player starts 200 above the start unit's floor and falls with its
// physics proxy onto it: after the post-physics handler the proxy
// displacement taken is 0 or above 0.1 and at most 316.05, the model height
// spring stays within its limits (+-20), and the player ends on the floor.
TEST_F(GameRunTest, ThePlayerFallsOntoTheFloorWithItsProxy) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "120"}, {"VEMRA_TRACE", "player-move"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    int32_t traced = 0;
    float first = -1.0f, last = -1.0f;
    while (std::getline(lines, line)) {
        unsigned pass = 0;
        int player = -1, mode = -1;
        float x, y, z, dx, dy, dz, smooth;
        if (std::sscanf(line.c_str(), "trace player-move pass %u player %d mode %d pos %f %f %f proxy %f %f %f smooth %f",
                        &pass, &player, &mode, &x, &y, &z, &dx, &dy, &dz, &smooth) != 10)
            continue;
        if (traced++ == 0) first = z;
        last = z;
        const float taken = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_TRUE(taken == 0.0f || (taken > 0.1f && taken <= 316.05f + 1e-3f)) << line;
        EXPECT_GE(smooth, -20.0f) << line;
        EXPECT_LE(smooth, 20.0f) << line;
        EXPECT_GE(z, -1e-3f) << "never left below the floor: " << line;
    }
    EXPECT_GT(traced, 100) << errors;
    EXPECT_GT(first, 150.0f) << errors;
    EXPECT_NEAR(last, 0.0f, 1e-3f) << errors;
}

// Standing at the start, the demo player's edge pass gathers the ledge on the
// wall 60 in front of it: once on the floor every pass's first gathered record
// lies on that ledge, 150 up at the wall's face.
TEST_F(GameRunTest, ThePlayerStandingAtTheStartGathersTheLedgeInFrontOfIt) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "edge"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    std::string line;
    int32_t traced = 0, onFloor = 0;
    while (std::getline(lines, line)) {
        unsigned pass = 0;
        int player = -1, count = -1, valid = -1;
        float fx, fy, fz, ax, ay, az, a[6], param, px, py, pz;
        char rule[16] = {};
        if (std::sscanf(line.c_str(),
                        "trace edge pass %u player %d feet %f %f %f axis %f %f %f count %d item %f %f %f %f %f %f "
                        "param %f point %f %f %f rule %15s valid %d",
                        &pass, &player, &fx, &fy, &fz, &ax, &ay, &az, &count, &a[0], &a[1], &a[2], &a[3], &a[4],
                        &a[5], &param, &px, &py, &pz, rule, &valid) != 21)
            continue;
        ++traced;
        EXPECT_TRUE(valid == 0 || valid == 1) << line;
        if (fz > 1.0f) continue;
        ++onFloor;
        EXPECT_EQ(count, 1) << line;
        EXPECT_NEAR(py, -260.0f, 1e-3f) << line;
        EXPECT_NEAR(pz, 150.0f, 1e-3f) << line;
        EXPECT_NEAR(a[1], -260.0f, 1e-3f) << line;
        EXPECT_NEAR(a[4], -260.0f, 1e-3f) << line;
        EXPECT_GE(param, 0.0f) << line;
        EXPECT_LE(param, 1.0f) << line;
    }
    EXPECT_GT(traced, 50) << errors;
    EXPECT_GT(onFloor, 30) << errors;
}

// Held long enough, the pressed state takes off: the jump and the air state
// both run the velocity frame and the in-air process, the flight keeps the
// ledge the search found as its target, and the air state lands by time
// (the instance itself does not move without a movement step).
TEST_F(GameRunTest, AHeldPressTakesOffIntoTheAirKeepsTheLedgeAsTargetAndLandsByTime) {
    const fs::path script = dir.Path() / "input.txt";
    std::ofstream(script) << "40 A_Button 1\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "140"}, {"VEMRA_TRACE", "sc,jump"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    std::vector<StateTraceLine> body;
    for (const StateTraceLine& t : StateTrace(errors))
        if (t.agent == 0) body.push_back(t);
    ASSERT_EQ(body.size(), 5u) << errors;
    EXPECT_EQ(body[1].state, "demo_pressed");
    EXPECT_EQ(body[2].state, "demo_jump");
    EXPECT_EQ(body[2].from, "demo_pressed");
    EXPECT_GE(body[2].pass, body[1].pass + 45) << "the take-off waits for the hold";
    EXPECT_EQ(body[3].state, "demo_air");
    EXPECT_EQ(body[3].from, "demo_jump");
    EXPECT_EQ(body[4].state, "hero_idle");
    EXPECT_EQ(body[4].from, "demo_air");
    EXPECT_GE(body[4].pass, body[3].pass + 30) << "the air state ends by its time-out";
    // Every frame of the flight names its target.
    int32_t flight = 0;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);) {
        unsigned pass = 0;
        int player = -1, mode = -1;
        char item[16] = {};
        float time = -1.0f;
        if (std::sscanf(line.c_str(), "trace jump pass %u player %d air %d item %15s time %f", &pass, &player, &mode,
                        item, &time) != 5)
            continue;
        ++flight;
        EXPECT_TRUE(pass > body[2].pass && pass <= body[4].pass) << line;
        EXPECT_EQ(mode, 0) << line;
        EXPECT_STREQ(item, "12") << "the ledge stays the target: " << line;
        EXPECT_GE(time, 0.0f) << line;
    }
    EXPECT_EQ(flight, static_cast<int32_t>(body[4].pass - body[2].pass)) << errors;
    EXPECT_NE(errors.find(", player state hero_idle/demo_upper, state changes 4"), std::string::npos) << errors;
}

// The demo crates' birth instructions set weather level A: drops fall in front
// of the player, and the weather pass draws them as flakes on either device.
TEST_F(GameRunTest, TheDemoDropsAreDrawnAsWeatherFlakes) {
    for (const char* device : {"null", "gl"}) {
        std::string errors;
        ASSERT_EQ(RunToEnd({}, {{"VEMRA_GFX", device}, {"VEMRA_FRAMES", "120"}}, &errors), 0) << errors;
        long long drawn = -1;
        const size_t at = errors.find(", weather items drawn ");
        ASSERT_NE(at, std::string::npos) << errors;
        ASSERT_EQ(std::sscanf(errors.c_str() + at, ", weather items drawn %lld", &drawn), 1) << errors;
        EXPECT_GT(drawn, 0) << device;
    }
}

// The demo lift rides its path joint up its two keys (200 units in 60
// frames), turns at the top (end state 2, direction 1) and comes back down to
// turn again at the bottom (end state 1, direction 0); its driven value, the
// platform's speed along the path, moves while it travels.
// The start unit's stream portal links its cell into the corridor's: each
// unit's portal quad finds the neighbour's portal cell around its middle.
// Play time runs while the game plays: a drop box that has come to rest
// checks again after a while and holds its navigation obstacle.
TEST_F(GameRunTest, ARestingDropBoxHoldsItsNavigationObstacle) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "320"}, {"VEMRA_TRACE", "family=demo_dropbox"}}, &errors), 0) << errors;
    std::istringstream lines(errors);
    int32_t resting = 0, holding = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("trace family demo_dropbox ", 0) != 0) continue;
        int frame = 0;
        const size_t at = line.find(" frame ");
        if (at == std::string::npos || std::sscanf(line.c_str() + at, " frame %d", &frame) != 1 || frame < 300) continue;
        resting += line.find(" asleep 1 ") != std::string::npos;
        holding += line.find(" obstacle 1 ") != std::string::npos;
    }
    EXPECT_GT(resting, 0) << errors;
    EXPECT_EQ(holding, resting) << errors;
}

TEST_F(GameRunTest, TheStartUnitsPortalLinksIntoTheCorridor) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_LOG", "1"}, {"VEMRA_FRAMES", "10"}}, &errors), 0) << errors;
    EXPECT_NE(errors.find("STREAM_LinkPortalCell(Obn_1_aa_beginning, 0, obn_1_aa_corridor)"), std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("no cell found for streamsignal"), std::string::npos) << errors;
}

TEST_F(GameRunTest, TheDemoLiftPingPongsAlongItsPathJoint) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "200"}, {"VEMRA_TRACE", "family=demo_lift"}}, &errors), 0) << errors;
    struct Sample {
        int32_t frame, end, direction, value;
    };
    std::vector<Sample> lift;
    std::istringstream lines(errors);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("trace family demo_lift ", 0) != 0) continue;
        const size_t at = line.find(" pathend ");
        const size_t frame = line.find(" frame ");
        if (at == std::string::npos || frame == std::string::npos) continue;
        EXPECT_NE(line.find(" fam 34 "), std::string::npos) << line;
        Sample s{};
        ASSERT_EQ(std::sscanf(line.c_str() + frame, " frame %d", &s.frame), 1) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + at, " pathend %d dir %d value %d", &s.end, &s.direction, &s.value), 3)
            << line;
        lift.push_back(s);
    }
    ASSERT_GT(lift.size(), 150u) << errors;
    EXPECT_EQ(lift.front().end, 1) << "set up at its start";
    // The end state is that of the step's start, the turn is taken as soon
    // as the lift stands at the end: the two are at most a frame apart.
    const auto turn = std::find_if(lift.begin(), lift.end(), [](const Sample& s) { return s.direction == 1; });
    const auto top = std::find_if(lift.begin(), lift.end(), [](const Sample& s) { return s.end == 2; });
    ASSERT_NE(top, lift.end()) << errors;
    ASSERT_NE(turn, lift.end()) << errors;
    EXPECT_LE(std::abs(top->frame - turn->frame), 1);
    EXPECT_EQ(top->direction, 1);
    const auto bottom = std::find_if(top, lift.end(), [](const Sample& s) { return s.end == 1; });
    ASSERT_NE(bottom, lift.end()) << errors;
    EXPECT_EQ(bottom->direction, 0);
    // About two seconds a leg.
    EXPECT_NEAR(top->frame - lift.front().frame, 60, 4);
    EXPECT_NEAR(bottom->frame - top->frame, 60, 4);
    for (auto s = lift.begin(); s != turn; ++s) EXPECT_EQ(s->direction, 0) << s->frame;
    const auto moving = [](auto from, auto to, int32_t sign) {
        return std::any_of(from, to, [sign](const Sample& s) { return s.value * sign > 0; });
    };
    EXPECT_TRUE(moving(lift.begin(), turn, 1)) << "rising";
    EXPECT_TRUE(moving(top, bottom, -1)) << "sinking";
}

// The small families in the start unit: the fade object's value falls from 1
// toward 0 and its lines end 2.0 s after its first; the holder rests active
// at full health; the prop runs on its row; until its script destroys it,
// the generator counts as spawned exactly the demo's spawned objects traced
// live in the same frame but those the uber object spawned (one each time its
// section 0 entered state 1; they stay to the end).
TEST_F(GameRunTest, TheSmallFamiliesFadeRestAndCountTheirSpawns) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "120"},
                            {"VEMRA_TRACE", "family=demo_fade,family=demo_holder,family=demo_prop,family=demo_generator,"
                                            "family=demo_spawned,family=demo_uber"}},
                       &errors),
              0)
        << errors;
    std::istringstream lines(errors);
    std::string line;
    double firstFade = -1.0, lastFade = -1.0, lastTime = 0.0;
    float lastValue = 2.0f;
    int32_t holders = 0, props = 0, generators = 0;
    std::map<int32_t, int32_t> spawnedLines, spawnedCounts, uberSpawns;
    int32_t uberState = 0, uberEntries = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("trace family ", 0) != 0) continue;
        int32_t frame = -1;
        double t = 0.0;
        const size_t at = line.find(" frame ");
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_EQ(std::sscanf(line.c_str() + at, " frame %d t %lf", &frame, &t), 2) << line;
        lastTime = std::max(lastTime, t);
        if (line.rfind("trace family demo_fade ", 0) == 0) {
            EXPECT_NE(line.find(" fam 59 "), std::string::npos) << line;
            float value = -1.0f;
            const size_t f = line.find(" fade ");
            ASSERT_NE(f, std::string::npos) << line;
            ASSERT_EQ(std::sscanf(line.c_str() + f, " fade %f", &value), 1) << line;
            EXPECT_LE(value, 1.0f) << line;
            EXPECT_GT(value, 0.0f) << line;
            EXPECT_LE(value, lastValue) << "it never rises: " << line;
            lastValue = value;
            if (firstFade < 0.0) firstFade = t;
            lastFade = t;
        } else if (line.rfind("trace family demo_holder ", 0) == 0) {
            ++holders;
            EXPECT_NE(line.find(" fam 15 "), std::string::npos) << line;
            EXPECT_NE(line.find(" hstate 3 health 20.00"), std::string::npos) << line;
        } else if (line.rfind("trace family demo_prop ", 0) == 0) {
            ++props;
            EXPECT_NE(line.find(" fam 37 slots PCLQM "), std::string::npos) << line;
        } else if (line.rfind("trace family demo_generator ", 0) == 0) {
            ++generators;
            int32_t spawned = -1;
            const size_t s = line.find(" spawned ");
            ASSERT_NE(s, std::string::npos) << line;
            ASSERT_EQ(std::sscanf(line.c_str() + s, " spawned %d", &spawned), 1) << line;
            spawnedCounts[frame] = spawned;
        } else if (line.rfind("trace family demo_spawned ", 0) == 0) {
            ++spawnedLines[frame];
        } else if (line.rfind("trace family demo_uber ", 0) == 0) {
            const size_t sec = line.find(" sec 0 state ");
            if (sec == std::string::npos) continue;
            int32_t state = 0;
            ASSERT_EQ(std::sscanf(line.c_str() + sec, " sec 0 state %d", &state), 1) << line;
            if (state == 1 && uberState != 1) ++uberEntries;
            uberState = state;
            uberSpawns[frame] = uberEntries;
        }
    }
    ASSERT_GE(firstFade, 0.0) << errors;
    EXPECT_LT(lastValue, 0.05f) << "it reaches nearly 0 before it goes";
    EXPECT_NEAR(lastFade - firstFade, 2.0, 0.1) << errors;
    EXPECT_GT(lastTime, lastFade + 1.0) << "the run goes on without it";
    EXPECT_GT(holders, 100) << errors;
    EXPECT_GT(props, 100) << errors;
    EXPECT_GT(generators, 0) << errors;   // the demo's script destroys it after its spawn
    bool sawSpawn = false;
    for (const auto& [frame, count] : spawnedCounts) {
        EXPECT_EQ(count, spawnedLines[frame] - uberSpawns[frame]) << "frame " << frame;
        if (count > 0) sawSpawn = true;
    }
    EXPECT_TRUE(sawSpawn) << errors;
}

TEST_F(GameRunTest, TheAimStickMakesTheDemoPlayerAimUntilItIsReleased) {
    const fs::path script = dir.Path() / "aim.txt";
    // The controller's axis 2 is the aim stick's horizontal axis (a pad's
    // right stick reaches it through its remapping; the headless device is
    // no pad).
    std::ofstream(script) << "20 axis2 0.8\n"
                          << "60 axis2 0\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "80"}, {"VEMRA_TRACE", "targeting"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    std::istringstream in(errors);
    int lines = 0, firstAim = -1, lastAim = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("trace targeting ", 0) != 0) continue;
        unsigned pass = 0;
        int player = -1, aiming = -1;
        float ax = 0.0f, ay = 0.0f;
        char point[64] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "trace targeting pass %u player %d aim %f %f aiming %d point %63s", &pass,
                              &player, &ax, &ay, &aiming, point),
                  6)
            << line;
        ++lines;
        EXPECT_EQ(player, 0) << line;
        EXPECT_NE(line.find(" target -"), std::string::npos) << "no override or current reference: " << line;
        if (std::string(point) != "-") {
            float x = 0.0f, y = 0.0f, z = 0.0f;
            ASSERT_EQ(std::sscanf(line.c_str() + line.find(" point ") + 7, "%f %f %f", &x, &y, &z), 3) << line;
            EXPECT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) << line;
        }
        if (aiming == 1) {
            if (firstAim < 0) firstAim = static_cast<int>(pass);
            lastAim = static_cast<int>(pass);
            EXPECT_NEAR(ax, 0.8f, 1e-3f) << line;
        }
        if (static_cast<int>(pass) < 20 || static_cast<int>(pass) > 61) EXPECT_EQ(aiming, 0) << line;
        if (pass >= 22 && pass <= 58) EXPECT_EQ(aiming, 1) << line;
    }
    EXPECT_GE(lines, 70) << errors;
    EXPECT_TRUE(firstAim == 20 || firstAim == 21) << firstAim;
    EXPECT_TRUE(lastAim == 59 || lastAim == 60) << lastAim;
}

// A script naming the mouse's left button stands in for a mouse: held, it
// puts the player in keyboard-and-mouse use, and with the demo data's
// mouse-aim byte the demo player aims while it is down.
TEST_F(GameRunTest, HoldingTheMousesAimButtonMakesTheDemoPlayerAimUntilItIsReleased) {
    const fs::path script = dir.Path() / "mouse.txt";
    std::ofstream(script) << "20 button96 1\n"
                          << "60 button96 0\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "80"}, {"VEMRA_TRACE", "targeting"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    std::istringstream in(errors);
    int lines = 0, firstAim = -1, lastAim = -1;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("trace targeting ", 0) != 0) continue;
        unsigned pass = 0;
        int player = -1, aiming = -1;
        float ax = 0.0f, ay = 0.0f;
        ASSERT_EQ(std::sscanf(line.c_str(), "trace targeting pass %u player %d aim %f %f aiming %d", &pass, &player, &ax,
                              &ay, &aiming),
                  5)
            << line;
        ++lines;
        EXPECT_TRUE(std::isfinite(ay) && ay >= -1.0f && ay <= 1.0f) << line;
        if (aiming == 1) {
            if (firstAim < 0) firstAim = static_cast<int>(pass);
            lastAim = static_cast<int>(pass);
        }
    }
    EXPECT_GE(lines, 70) << errors;
    EXPECT_TRUE(firstAim == 20 || firstAim == 21) << firstAim;
    EXPECT_TRUE(lastAim == 59 || lastAim == 60) << lastAim;
}

// The demo player's idle is a type-27 blend of four direction tracks with
// its parameters fixed at (0.3, 0.6): forward takes 0.6/0.9, right 0.3/0.9.
TEST_F(GameRunTest, TheDemoIdleBlendsItsDirectionTracksByTheStatesParameters) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "player-blend"}}, &errors), 0) << errors;
    std::istringstream in(errors);
    int32_t lines = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("trace player-blend ", 0) != 0) continue;
        unsigned pass = 0;
        int player = -1, type = -1;
        float p[3] = {}, w[4] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "trace player-blend pass %u player %d type %d p %f %f %f w %f %f %f %f", &pass,
                              &player, &type, &p[0], &p[1], &p[2], &w[0], &w[1], &w[2], &w[3]),
                  10)
            << line;
        ++lines;
        EXPECT_EQ(player, 0) << line;
        EXPECT_EQ(type, 27) << line;
        EXPECT_FLOAT_EQ(p[0], 0.3f) << line;
        EXPECT_FLOAT_EQ(p[1], 0.6f) << line;
        EXPECT_NEAR(w[0], 0.0f, 1e-6f) << "back: " << line;
        EXPECT_NEAR(w[1], 0.0f, 1e-6f) << "left: " << line;
        EXPECT_NEAR(w[2], 0.3f / 0.9f, 1e-5f) << "right: " << line;
        EXPECT_NEAR(w[3], 0.6f / 0.9f, 1e-5f) << "forward: " << line;
    }
    EXPECT_GE(lines, 1) << errors;
}

TEST_F(GameRunTest, List0OfTheDemoPlayerHoldsOneNodePerPointCrateOnEveryPass) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "pointlist"}}, &errors), 0) << errors;
    std::istringstream in(errors);
    int lines = 0;
    unsigned lastPass = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("trace pointlist ", 0) != 0) continue;
        unsigned pass = 0;
        int player = -1, list = -1, nodes = -1;
        char chosen[24] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "trace pointlist pass %u player %d list %d nodes %d chosen %23s", &pass,
                              &player, &list, &nodes, chosen),
                  5)
            << line;
        EXPECT_EQ(player, 0) << line;
        EXPECT_GT(nodes, 0) << "only lists with nodes are written: " << line;
        if (list != 0) continue;
        ++lines;
        EXPECT_EQ(nodes, 3) << "the three point crates, nothing else: " << line;
        EXPECT_GT(pass, lastPass) << "one line per pass: " << line;
        lastPass = pass;
    }
    EXPECT_GE(lines, 55) << errors;
}

TEST_F(GameRunTest, TheDemoPlayersMeterFillsAtItsBaseRateToItsMaximumAndIsReadyFromHalfway) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "360"}, {"VEMRA_TRACE", "meter"}}, &errors), 0) << errors;
    std::istringstream in(errors);
    int lines = 0, full = 0;
    double expected = 0.0;   // the meter's default
    unsigned lastPass = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("trace meter ", 0) != 0) continue;
        unsigned pass = 0, flags = 0;
        int player = -1;
        double frame = 0.0, meter = 0.0;
        ASSERT_EQ(std::sscanf(line.c_str(), "trace meter pass %u player %d frame %lf meter %lf flags %x", &pass, &player,
                              &frame, &meter, &flags),
                  5)
            << line;
        ++lines;
        EXPECT_EQ(player, 0) << line;
        EXPECT_GE(pass, lastPass) << "in pass order: " << line;
        lastPass = pass;
        // 10 a second of real play, a frame unit being a thirtieth.
        expected = std::min(100.0, expected + frame / 30.0 * 10.0);
        EXPECT_NEAR(meter, expected, 1e-3) << line;
        EXPECT_LE(meter, 100.0) << line;
        EXPECT_EQ((flags & 0x2) != 0, meter >= 50.0) << line;
        EXPECT_EQ(flags & ~0x2u, 0u) << "never active nor suppressed: " << line;
        if (meter == 100.0) ++full;
    }
    EXPECT_GE(lines, 350) << errors;
    EXPECT_GE(full, 10) << "the meter reaches its maximum and stays there";
}

TEST_F(GameRunTest, TheAimStickHeldForwardAimsWithItsVerticalAxis) {
    const fs::path script = dir.Path() / "aim-forward.txt";
    // The controller's axis 3 is the aim stick's vertical axis (up is
    // negative), as axis 2 is its horizontal one.
    std::ofstream(script) << "40 axis3 -0.8\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "80"}, {"VEMRA_TRACE", "targeting,reticle"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    std::istringstream in(errors);
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("trace reticle ", 0) == 0) {
            // Where the demo gives a target, its reticle lies inside the screen or on its edge.
            float sx = 0.0f, sy = 0.0f;
            ASSERT_EQ(std::sscanf(line.c_str() + line.find(" screen ") + 8, "%f %f", &sx, &sy), 2) << line;
            EXPECT_TRUE(std::fabs(sx) <= 256.0f && std::fabs(sy) <= 224.0f) << line;
            continue;
        }
        if (line.rfind("trace targeting ", 0) != 0) continue;
        unsigned pass = 0;
        int player = -1, aiming = -1;
        float ax = 0.0f, ay = 0.0f;
        ASSERT_EQ(std::sscanf(line.c_str(), "trace targeting pass %u player %d aim %f %f aiming %d", &pass, &player, &ax,
                              &ay, &aiming),
                  5)
            << line;
        ++lines;
        EXPECT_FLOAT_EQ(ax, 0.0f) << line;
        if (pass < 40) {
            EXPECT_FLOAT_EQ(ay, 0.0f) << line;
            EXPECT_EQ(aiming, 0) << line;
        }
        if (pass >= 42) {
            EXPECT_NEAR(ay, -0.8f, 1e-3f) << line;
            EXPECT_EQ(aiming, 1) << line;
        }
    }
    EXPECT_GE(lines, 70) << errors;
}

// Aiming forward, point list 0 chooses the crate 300 in front of the start
// (intro 3611, its target point 50 above it) and the reticle follows it: on
// the screen inside 256 x 224 and in front, else on an edge with the other
// coordinate kept clear of the corners by the demo's margins of 16.
TEST_F(GameRunTest, AimingForwardChoosesTheCrateAheadAndItsReticleKeepsToTheScreensEdges) {
    const fs::path script = dir.Path() / "aim-crate.txt";
    std::ofstream(script) << "40 axis3 -0.8\n"
                          << "120 axis3 0\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "140"}, {"VEMRA_TRACE", "pointlist,reticle"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    std::istringstream in(errors);
    int reticles = 0, chosenWhileAiming = 0;
    for (std::string line; std::getline(in, line);) {
        unsigned pass = 0;
        int player = -1;
        if (line.rfind("trace pointlist ", 0) == 0) {
            int list = -1, nodes = -1;
            char chosen[24] = {};
            ASSERT_EQ(std::sscanf(line.c_str(), "trace pointlist pass %u player %d list %d nodes %d chosen %23s", &pass,
                                  &player, &list, &nodes, chosen),
                      5)
                << line;
            if (list != 0 || pass < 42 || pass > 120) continue;
            EXPECT_STREQ(chosen, "3611") << line;
            ++chosenWhileAiming;
            continue;
        }
        if (line.rfind("trace reticle ", 0) != 0) continue;
        float x = 0.0f, y = 0.0f, z = 0.0f, sx = 0.0f, sy = 0.0f;
        int on = -1, front = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "trace reticle pass %u player %d target %f %f %f screen %f %f on %d front %d",
                              &pass, &player, &x, &y, &z, &sx, &sy, &on, &front),
                  9)
            << line;
        EXPECT_EQ(player, 0) << line;
        EXPECT_NEAR(x, 0.0f, 1e-3f) << line;
        EXPECT_NEAR(y, -500.0f, 1e-3f) << line;
        EXPECT_NEAR(z, 50.0f, 1e-3f) << line;
        ASSERT_TRUE(std::isfinite(sx) && std::isfinite(sy)) << line;
        if (on == 1) {
            EXPECT_EQ(front, 1) << line;
            EXPECT_LE(std::fabs(sx), 256.0f) << line;
            EXPECT_LE(std::fabs(sy), 224.0f) << line;
        } else {
            EXPECT_EQ(on, 0) << line;
            const bool topOrBottom = std::fabs(sy) == 224.0f && std::fabs(sx) < 240.0f;
            const bool side = std::fabs(sx) == 256.0f && std::fabs(sy) <= 208.0f;
            EXPECT_TRUE(topOrBottom || side) << line;
        }
        if (pass >= 42 && pass <= 120) ++reticles;
    }
    EXPECT_GE(chosenWhileAiming, 75) << errors;
    EXPECT_GE(reticles, 75) << errors;
}

TEST_F(GameRunTest, TheStickPulledBackTurnsThePlayerOnTheSpotUntilItRests) {
    const fs::path script = dir.Path() / "turn.txt";
    // Axis 1 at +1 is the move stick pulled back (-1 pushes it up).
    std::ofstream(script) << "20 axis1 1\n"
                          << "40 axis1 0\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "sc,move,player"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    // The turn holds until the stick lies ahead (the stick is read as the
    // camera sees it, so half a turn brings it there), then the hero runs
    // toward it; let go, it stops and stands.
    const std::vector<StateTraceLine> states = StateTrace(errors);
    ASSERT_EQ(states.size(), 6u) << errors;
    ASSERT_EQ(states[2].state, "hero_turn_back");
    EXPECT_EQ(states[2].from, "hero_idle");
    EXPECT_TRUE(states[2].pass >= 20 && states[2].pass <= 22) << states[2].pass;
    ASSERT_EQ(states[3].state, "hero_run");
    EXPECT_EQ(states[3].from, "hero_turn_back");
    EXPECT_EQ(states[4].state, "hero_walk_stop");
    EXPECT_TRUE(states[4].pass >= 40 && states[4].pass <= 42) << states[4].pass;
    EXPECT_EQ(states[5].state, "hero_idle");
    const unsigned entered = states[2].pass, left = states[3].pass;

    struct Pass {
        int mode = -1, facing = -1;
        float speed = 0.0f, x = 0.0f, y = 0.0f, yaw = 0.0f;
        bool moved = false, placed = false;
    };
    std::map<unsigned, Pass> passes;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        unsigned pass = 0;
        int player = -1;
        Pass m{};
        float heading = 0.0f, z = 0.0f;
        if (std::sscanf(line.c_str(), "trace move pass %u player %d mode %d speed %f heading %f facing %d", &pass,
                        &player, &m.mode, &m.speed, &heading, &m.facing) == 6) {
            Pass& p = passes[pass];
            p.mode = m.mode;
            p.speed = m.speed;
            p.facing = m.facing;
            p.moved = true;
        } else if (std::sscanf(line.c_str(), "trace player pass %u player %d pos %f %f %f yaw %f", &pass, &player, &m.x,
                               &m.y, &z, &m.yaw) == 6) {
            Pass& p = passes[pass];
            p.x = m.x;
            p.y = m.y;
            p.yaw = m.yaw;
            p.placed = true;
        }
    }
    ASSERT_TRUE(passes.count(entered - 1) && passes[entered - 1].placed) << errors;
    const Pass start = passes[entered - 1];
    EXPECT_EQ(start.facing, 0);
    constexpr float kStep = 3.14159265f / 8.0f;   // the demo object's rate, 256 a turn of 4096
    float yaw = start.yaw;
    for (unsigned pass = entered; pass < left; ++pass) {
        ASSERT_TRUE(passes[pass].moved && passes[pass].placed) << "pass " << pass;
        const Pass& p = passes[pass];
        // The player stays where it stands.
        EXPECT_FLOAT_EQ(p.x, start.x) << "pass " << pass;
        EXPECT_FLOAT_EQ(p.y, start.y) << "pass " << pass;
        const float turned = std::remainder(p.yaw - yaw, 2.0f * 3.14159265f);
        yaw = p.yaw;
        {
            // Turning in place: the facing's turn on the spot toward the
            // stick behind, one step a pass the same way (the hero's turn
            // animation carries its own root turn, so the ground turn asks
            // for no speed of its own).
            EXPECT_EQ(p.mode, 10) << "pass " << pass;
            EXPECT_GE(p.speed, 0.0f) << "pass " << pass;
            EXPECT_EQ(p.facing, 16) << "pass " << pass;
            EXPECT_NEAR(turned, kStep, 1e-3f) << "pass " << pass;
        }
    }
    EXPECT_NEAR(std::fabs(std::remainder(yaw - start.yaw, 2.0f * 3.14159265f)), 3.14159265f, 1e-3f)
        << "half a turn on the spot";
    EXPECT_NE(errors.find(", player state hero_idle/demo_upper, state changes 4"), std::string::npos) << errors;
}

// The hero's senses switch on with its first state: the walkthrough stops
// the hero in the lever's engagement cylinder, where the lever is its
// engagement candidate at the lever's own spot, until it moves on; the run
// ends in the shallow water (the priority-1 volume, not the pool's).
TEST_F(GameRunTest, TheWalkthroughWadesThroughTheShallowWaterAndStopsAtTheLever) {
    const fs::path script = data / "walkthrough.txt";
    ASSERT_TRUE(fs::exists(script));
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "340"}, {"VEMRA_TRACE", "engage"}, {"VEMRA_INPUT", script.string()}}, &errors),
              0)
        << errors;
    int lines = 0, engaged = 0, wading = 0, sensed = 0;
    bool leftTheLever = false;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);) {
        unsigned pass = 0;
        int player = -1, n = 0;
        char who[16] = {}, water[16] = {};
        float x = 0, y = 0, z = 0, surface = 0;
        if (std::sscanf(line.c_str(), "trace engage pass %u player %d sensed %d engaged %15s point %f %f %f water %15s surface %f",
                        &pass, &player, &n, who, &x, &y, &z, water, &surface) != 9)
            continue;
        ++lines;
        sensed += n > 0 ? 1 : 0;
        if (std::string(who) == "717") {
            ++engaged;
            EXPECT_NEAR(x, 725.0f, 0.01f) << line;
            EXPECT_NEAR(y, -145.0f, 0.01f) << line;
        } else if (engaged > 0) {
            leftTheLever = true;
        }
        if (std::string(water) == "4949") {
            ++wading;
            EXPECT_NEAR(surface, 17.0f, 0.01f) << line;
        } else {
            EXPECT_EQ(std::string(water), "-") << line;
            EXPECT_EQ(surface, -16384000.0f) << line;
        }
    }
    EXPECT_GT(lines, 330);
    EXPECT_GT(sensed, 0);
    EXPECT_GT(engaged, 10) << "the hero stands in the lever's cylinder while it stops";
    EXPECT_TRUE(leftTheLever);
    EXPECT_GT(wading, 10);
}

// The walkthrough datagen writes beside the demo data drives the hero through
// the yard: its full-body states in the script's order, the distance it
// covers walking and running (faster running), the quarter turn to the right
// and its height on the floor; two runs give the same lines.
TEST_F(GameRunTest, TheWalkthroughTakesTheHeroThroughItsStatesAcrossTheYard) {
    const fs::path script = data / "walkthrough.txt";
    ASSERT_TRUE(fs::exists(script));
    const std::map<std::string, std::string> env = {
        {"VEMRA_FRAMES", "340"}, {"VEMRA_TRACE", "player,sc"}, {"VEMRA_INPUT", script.string()}};
    std::string errors, again;
    ASSERT_EQ(RunToEnd({}, env, &errors), 0) << errors;
    ASSERT_EQ(RunToEnd({}, env, &again), 0) << again;
    auto traceLines = [](const std::string& text) {
        std::string out;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("trace ", 0) == 0) out += line + "\n";
        return out;
    };
    EXPECT_EQ(traceLines(errors), traceLines(again)) << "two runs, the same lines";

    std::vector<std::string> order;
    std::map<unsigned, std::string> stateAt;   // agent 0's state from each change on
    for (const StateTraceLine& t : StateTrace(errors))
        if (t.agent == 0) {
            order.push_back(t.state);
            stateAt[t.pass] = t.state;
        }
    const std::vector<std::string> expected = {
        "hero_idle",      "hero_turn_left", "hero_idle", "hero_walk_start", "hero_walk",     "hero_run",
        "hero_walk_stop", "hero_idle",      "hero_turn_right", "hero_idle", "hero_run",      "hero_run_jump",
        "hero_fall",      "hero_land",      "hero_idle", "hero_run",        "hero_drop",     "hero_fall",
        "hero_land",      "hero_idle",      "hero_run",  "hero_walk_stop",  "hero_idle"};
    EXPECT_EQ(order, expected) << errors;

    struct Place {
        float x = 0.0f, y = 0.0f, z = 0.0f, yaw = 0.0f;
    };
    std::map<unsigned, Place> at;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        unsigned pass = 0;
        int player = -1;
        Place p;
        if (std::sscanf(line.c_str(), "trace player pass %u player %d pos %f %f %f yaw %f", &pass, &player, &p.x, &p.y,
                        &p.z, &p.yaw) == 6 &&
            player == 0)
            at[pass] = p;
    }
    ASSERT_GE(at.size(), 339u) << errors;
    // The state each pass ran in: the last change at or before it.
    auto stateOf = [&](unsigned pass) {
        auto it = stateAt.upper_bound(pass);
        return it == stateAt.begin() ? std::string() : std::prev(it)->second;
    };
    float walked = 0.0f, ran = 0.0f;
    unsigned walkPasses = 0, runPasses = 0;
    for (unsigned pass = 2; pass <= 340; ++pass) {
        if (!at.count(pass) || !at.count(pass - 1)) continue;
        const float step = std::hypot(at[pass].x - at[pass - 1].x, at[pass].y - at[pass - 1].y);
        const std::string state = stateOf(pass);
        if (state == "hero_walk") {
            walked += step;
            ++walkPasses;
        } else if (state == "hero_run") {
            ran += step;
            ++runPasses;
        }
    }
    ASSERT_GT(walkPasses, 0u);
    ASSERT_GT(runPasses, 0u);
    EXPECT_GE(walked + ran, 1000.0f) << "walked " << walked << " ran " << ran;
    EXPECT_GT(ran / static_cast<float>(runPasses), walked / static_cast<float>(walkPasses)) << "faster running";
    // The turn to the right in place: a quarter turn (within 5 degrees), on
    // the spot.
    unsigned turnFrom = 0, turnTo = 0;
    for (const auto& [pass, state] : stateAt) {
        if (state == "hero_turn_right") turnFrom = pass;
        if (turnFrom != 0 && turnTo == 0 && pass > turnFrom) turnTo = pass;
    }
    ASSERT_TRUE(turnFrom != 0 && turnTo != 0) << errors;
    const float turned = std::remainder(at[turnTo].yaw - at[turnFrom - 1].yaw, 2.0f * 3.14159265f);
    EXPECT_NEAR(turned, -3.14159265f / 2.0f, 5.0f * 3.14159265f / 180.0f) << "to the right";
    // Nearly on the spot: the stop's last step of velocity carries the
    // turn's first frames a few units along.
    EXPECT_NEAR(at[turnTo].x, at[turnFrom - 1].x, 10.0f);
    EXPECT_NEAR(at[turnTo].y, at[turnFrom - 1].y, 10.0f);
    // On the floor from the landing at the start until the jump; on the
    // platform's top (120) from a few passes into the landing on it (the
    // landing's first frames settle its feet) until the run leaves its edge;
    // back on the floor a few passes into the second landing, to the end.
    std::vector<unsigned> lands, drops;
    unsigned jump = 0;
    for (const auto& [pass, state] : stateAt) {
        if (state == "hero_land") lands.push_back(pass);
        if (state == "hero_drop") drops.push_back(pass);
        if (state == "hero_run_jump") jump = pass;
    }
    ASSERT_EQ(lands.size(), 2u) << errors;
    ASSERT_EQ(drops.size(), 1u) << errors;
    ASSERT_NE(jump, 0u);
    float top = -1e9f;
    for (const auto& [pass, place] : at) {
        if (pass >= 20 && pass <= jump) EXPECT_NEAR(place.z, 0.0f, 5.0f) << "pass " << pass;
        if (pass > jump && pass < drops[0]) top = std::max(top, place.z);
        if (pass >= lands[0] + 3 && pass < drops[0]) EXPECT_NEAR(place.z, 120.0f, 5.0f) << "pass " << pass;
        if (pass >= lands[1] + 3) EXPECT_NEAR(place.z, 0.0f, 5.0f) << "pass " << pass;
    }
    EXPECT_GT(top, 120.0f) << "the jump rises over the platform's top";
    // The exit line's horizontal distance covers the walking and running.
    const size_t travelledAt = errors.find(", hero travelled ");
    ASSERT_NE(travelledAt, std::string::npos) << errors;
    long long travelled = 0;
    ASSERT_EQ(std::sscanf(errors.c_str() + travelledAt, ", hero travelled %lld", &travelled), 1);
    EXPECT_GE(static_cast<float>(travelled), walked + ran - 1.0f);
}

// Sound: the headless mixer mixes in step with the game's clock, and the dump
// of its master mix holds exactly the samples the exit line counts.
TEST_F(GameRunTest, TheAudioDumpHoldsTheMixedSamplesOfTheRun) {
    const fs::path wav = dir.Path() / "a.wav";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_AUDIO_DUMP", wav.string()}}, &errors), 0) << errors;
    const size_t at = errors.find("mixer samples ");
    ASSERT_NE(at, std::string::npos) << errors;
    const unsigned long long samples = std::strtoull(errors.c_str() + at + 14, nullptr, 10);
    EXPECT_GT(samples, 0u);
    const std::string bytes = ReadFile(wav);
    ASSERT_EQ(bytes.size(), 44 + samples * 4) << "16-bit stereo frames after the header";
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(LoadLE32At(bytes, 24), 48000u) << "the mixer rate";
    EXPECT_FALSE(std::all_of(bytes.begin() + 44, bytes.end(), [](char c) { return c == 0; })) << "the demo tone";
    EXPECT_NE(errors.find(", waves 2"), std::string::npos) << "the start unit's two waves are loaded";
}

// ---- The game flow and the menus ----

// The flow trace shows each state switch and menu switch: the front-end start
// goes through the start-up screen (which requests the global objects again)
// to the main menu with the first menu open; a plain start loads the level
// and plays. The exit line names the current menu.
TEST_F(GameRunTest, TheFlowTraceShowsHowEachStartReachesItsState) {
    std::string menu;
    ASSERT_EQ(RunToEnd({"-main_menu"}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "flow"}, {"VEMRA_LOG", "3"}}, &menu),
              0)
        << menu;
    for (const char* line : {"trace flow menu 0 -1 0\n", "trace flow 1 0 8\n", "trace flow 2 8 7\n",
                             "[Stream] Loaded object: watervolume\n", ", flow state 7,", ", menu state 2,"})
        EXPECT_NE(menu.find(line), std::string::npos) << line << "\n" << menu;
    EXPECT_EQ(menu.find("trace flow 2 0 2"), std::string::npos) << menu;
    std::string play;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "flow"}}, &play), 0) << play;
    for (const char* line : {"trace flow 1 0 2\n", "trace flow 1 2 1\n", ", flow state 1,", ", menu state -1,"})
        EXPECT_NE(play.find(line), std::string::npos) << line << "\n" << play;
    EXPECT_EQ(play.find("trace flow menu"), std::string::npos) << play;
}

// Entering the first menu opens its screen, whose script hears the entry
// once (menu-enter, old id -1, new id 0): it adds a popup and finds it, asks
// for the main menu and for flow request 9, which is no request code, so the
// code stays 0; the next menu update switches to the main menu.
TEST_F(GameRunTest, TheFirstMenuScreenHearsItsEntryAndLeadsToTheMainMenu) {
    std::string errors;
    ASSERT_EQ(RunToEnd({"-main_menu"}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_LOG", "1"}, {"VEMRA_TRACE", "flow"}}, &errors),
              0)
        << errors;
    const size_t entered = errors.find("demo: menu enter -1 0\n");
    ASSERT_NE(entered, std::string::npos) << errors;
    EXPECT_EQ(errors.find("demo: menu enter", entered + 1), std::string::npos) << "once";
    const size_t popup = errors.find("demo: popup 1\n", entered);
    const size_t flow = errors.find("demo: flow request 0\n", entered);
    EXPECT_NE(popup, std::string::npos) << errors;
    EXPECT_NE(flow, std::string::npos) << errors;
    EXPECT_NE(errors.find(" 0 2\n", errors.find("trace flow menu 1 ")), std::string::npos) << errors;
    EXPECT_NE(errors.find(", menu state 2,"), std::string::npos) << errors;
    EXPECT_NE(errors.find(", top screen menu2,"), std::string::npos) << errors;
}

// The first menu asks for the intro as the front end opens: the movie player
// shows its 30 frames in order, and with subtitles on (language 0 in the
// settings) the cue at 0.5 s shows its two lines; with them off, none.
TEST_F(GameRunTest, TheFrontEndPlaysTheIntroWithItsSubtitles) {
    std::string plain;
    ASSERT_EQ(RunToEnd({"-main_menu"}, {{"VEMRA_FRAMES", "120"}, {"VEMRA_TRACE", "movie"}}, &plain), 0) << plain;
    size_t at = 0;
    for (int frame = 0; frame < 30; ++frame) {
        at = plain.find("trace movie intro frame " + std::to_string(frame) + "\n", at);
        ASSERT_NE(at, std::string::npos) << frame << "\n" << plain;
    }
    EXPECT_EQ(plain.find("trace movie intro frame 30"), std::string::npos) << plain;
    EXPECT_NE(plain.find(", movie frames 30"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("trace movie subtitle"), std::string::npos) << plain;

    fs::create_directories(config);
    std::ofstream(config / "settings.txt", std::ios::binary)
        << "[SOFTWARE\\Vantorel\\Quarrystone]\nSubtitleLanguage = dword:0\n";
    std::string subtitled;
    ASSERT_EQ(RunToEnd({"-main_menu"}, {{"VEMRA_FRAMES", "120"}, {"VEMRA_TRACE", "movie"}}, &subtitled), 0)
        << subtitled;
    const size_t hello = subtitled.find("trace movie subtitle Hello\n");
    ASSERT_NE(hello, std::string::npos) << subtitled;
    EXPECT_NE(subtitled.find("trace movie subtitle World\n", hello), std::string::npos) << subtitled;
    EXPECT_GT(hello, subtitled.find("trace movie intro frame 14\n")) << "not before 0.5 s";
}

// The demo's load screen is a script screen: its class prints when the level
// load opens it and again when play starts and closes it, taking its root off
// the focus stack, so no screen is on top at exit.
TEST_F(GameRunTest, TheLoadScreenOpensForTheLoadAndClosesWhenPlayStarts) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    const size_t opened = errors.find("demo: screen load opened\n");
    const size_t closed = errors.find("demo: screen load closed\n");
    ASSERT_NE(opened, std::string::npos) << errors;
    ASSERT_NE(closed, std::string::npos) << errors;
    EXPECT_LT(opened, closed);
    EXPECT_EQ(errors.find("demo: screen load opened", opened + 1), std::string::npos) << "once";
    EXPECT_NE(errors.find(", top screen NULL,"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("is not a menu"), std::string::npos) << "the demo's menu list holds menus only";
}

// ---- The cameras ----

// The player sees through its camera manager's game camera, which follows
// the demo hero: the camera trace shows it once a gameplay frame with the
// player as its target, and the exit line names its mode.
namespace {
struct CameraTraceLine {
    int frame = -1, mode = -1, layer = -1;
    float pos[3] = {}, fwd[3] = {}, fov = 0.0f, target[3] = {}, look[3] = {};
};
std::vector<CameraTraceLine> CameraTrace(const std::string& errors) {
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
float Length3(const float a[3], const float b[3]) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}
}  // namespace

TEST_F(GameRunTest, TheGameCameraStandsBehindTheHeroLookingAtItFromTheFirstFrames) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "camera"}}, &errors), 0) << errors;
    EXPECT_NE(errors.find(", camera mode 11"), std::string::npos) << errors;
    const std::vector<CameraTraceLine> trace = CameraTrace(errors);
    ASSERT_GT(trace.size(), 50u) << errors;
    int32_t lastFrame = -1;
    for (const CameraTraceLine& t : trace) {
        EXPECT_GT(t.frame, lastFrame) << "one line a frame";
        lastFrame = t.frame;
        EXPECT_EQ(t.mode, 11);
        EXPECT_EQ(t.layer, 0);
        EXPECT_EQ(t.target[0], 0.0f) << "the demo player";
        EXPECT_EQ(t.target[1], -200.0f);
        // 900 from its look point, the point 150 above the player's model
        // (which the physics step moves a frame before the model follows),
        // while the player falls and stands, looking at it, with 60 degrees:
        // the settings' mode entry for situation 1 wins over the record's
        // 1,200.
        EXPECT_NEAR(Length3(t.pos, t.look), 900.0f, 1.0f) << "frame " << t.frame;
        const float d = Length3(t.look, t.pos);
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_NEAR(t.fwd[k], (t.look[k] - t.pos[k]) / d, 0.001f) << "frame " << t.frame << " axis " << k;
        EXPECT_NEAR(t.fov, 1.0472f, 1e-4f);
        // Standing (from frame 12 on), 900 from the player's position raised
        // by 150, whose model stands the proxy's 2.9 above it.
        if (t.frame < 12) continue;
        const float raised[3] = {t.target[0], t.target[1], t.target[2] + 150.0f};
        EXPECT_NEAR(Length3(t.pos, raised), 900.0f, 1.0f) << "frame " << t.frame;
        EXPECT_NEAR(Length3(t.look, raised), 0.0f, 3.0f) << "frame " << t.frame;
    }
    // Standing still, it keeps its place.
    const CameraTraceLine& a = trace[trace.size() - 20];
    const CameraTraceLine& b = trace.back();
    EXPECT_NEAR(Length3(a.pos, b.pos), 0.0f, 0.01f);
}

TEST_F(GameRunTest, TheRightStickTurnsTheGameCameraAboutTheHeroAtItsDistance) {
    // The controller's axis 2, its right stick across (a script names it
    // so: the headless device is no pad), held from pass 40.
    const fs::path script = dir.Path() / "look.txt";
    {
        std::ofstream out(script);
        out << "40 axis2 1\n";
    }
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "100"}, {"VEMRA_TRACE", "camera"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    const std::vector<CameraTraceLine> trace = CameraTrace(errors);
    ASSERT_GT(trace.size(), 90u) << errors;
    auto bearing = [](const CameraTraceLine& t) { return std::atan2(t.pos[1] - t.look[1], t.pos[0] - t.look[0]); };
    const CameraTraceLine* before = nullptr;
    for (const CameraTraceLine& t : trace)
        if (t.frame <= 37) before = &t;
    ASSERT_NE(before, nullptr);
    const CameraTraceLine& after = trace.back();
    EXPECT_GT(std::fabs(std::remainder(bearing(after) - bearing(*before), 2.0f * 3.14159265f)), 30.0f * 3.14159265f / 180.0f)
        << "turned about the pivot";
    // Its distance stays until the turn brings the probe objects about the
    // start between camera and hero; they pull it in, never out.
    for (const CameraTraceLine& t : trace) {
        if (t.frame <= 46) EXPECT_NEAR(Length3(t.pos, t.look), 900.0f, 1.0f) << "the distance stays, frame " << t.frame;
        EXPECT_LE(Length3(t.pos, t.look), 901.0f) << "frame " << t.frame;
    }
}

// The yard's wall keeps the camera in: the hero runs toward the camera to
// the wall behind it, then the right stick tips the camera down until the
// wall (400 high) stands between them. The camera comes toward the hero,
// its probe (radius 20) on the yard's side of the wall, and never stands
// inside the wall's box.
TEST_F(GameRunTest, TheYardsWallPullsTheGameCameraTowardTheHero) {
    const fs::path script = dir.Path() / "wall.txt";
    std::ofstream(script) << "20 axis1 1\n130 axis1 0\n160 axis3 -1\n176 axis3 0\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "200"}, {"VEMRA_TRACE", "camera"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    const std::vector<CameraTraceLine> trace = CameraTrace(errors);
    ASSERT_GT(trace.size(), 190u) << errors;
    for (const CameraTraceLine& t : trace) {
        const bool inWall = t.pos[1] > 2000.0f - 1.0f && t.pos[2] < 400.0f;
        EXPECT_FALSE(inWall) << "frame " << t.frame << " at " << t.pos[1] << ", " << t.pos[2];
    }
    const CameraTraceLine& last = trace.back();
    EXPECT_GT(last.look[1], 1000.0f) << "the hero near the wall";
    EXPECT_LT(last.pos[2], 400.0f) << "below the wall's top";
    EXPECT_LT(last.pos[1], 2000.0f - 19.0f) << "the probe's radius from the wall";
    EXPECT_LT(Length3(last.pos, last.look), 900.0f - 50.0f) << "pulled toward the hero";
    EXPECT_GT(Length3(last.pos, last.look), 100.0f - 1.0f) << "no nearer than the settings' minimum";
}

// The demo's two enemies are born with their data blocks: every gameplay
// frame traces each with its data's maximum health (the difficulty factor is
// 1 without a table), its first component set's key and its standing
// processes in their lists, and the exit line counts them. The one in front,
// born 60 above the floor, stands on it from its birth on at one height, and
// both proxies are capsules of radius 100 and cylinder length 248. Each birth
// builds the ground enemies' tree: 46 nodes in one arena of the root and their
// registered sizes. With nothing to fight or fear, each enemy's first
// evaluation chooses its peaceful branch's Idle, which stands it in the
// "Idle" state: one main-layer switch each, traced, and counted on the exit
// line with the trees' evaluations.
TEST_F(GameRunTest, TheDemoEnemiesAreBornWithTheirBlocksAndHoldAWeaponFromTheirFirstInitTurn) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_TRACE", "enemy,sense"}}, &errors), 0) << errors;
    std::map<std::string, int> lines;
    std::map<int, int> armed;   // enemies holding their weapon, by frame
    std::set<float> frontHeights;
    std::istringstream in(errors);
    std::map<std::string, int> trees;
    std::map<std::string, int> switched;
    // Each record that follows a target is a process of its own.
    std::map<std::pair<int, std::string>, int> expectedProcs, busyRecords;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("trace sense frame ", 0) == 0) {
            int frame = 0;
            char name[64] = {};
            ASSERT_EQ(std::sscanf(line.c_str(), "trace sense frame %d %63s", &frame, name), 2) << line;
            ++busyRecords[{frame, name}];
            continue;
        }
        if (line.rfind("trace enemy tree ", 0) == 0) {
            char name[64] = {}, kind[16] = {};
            int nodes = 0, bytes = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "trace enemy tree %63s %15s nodes %d bytes %d", name, kind, &nodes, &bytes),
                      4)
                << line;
            EXPECT_STREQ(kind, "ground") << line;
            EXPECT_EQ(nodes, 46) << line;
            EXPECT_EQ(bytes, 39 * 48 + 64 + 96 + 2 * (64 + 96 + 64))
                << "the root, 38 nodes of 48 bytes, Spawn's 64, Puppet's 96 and two of Patrol's 64, PatrolMove's 96 "
                   "and PatrolAnim's 64: "
                << line;
            ++trees[name];
            continue;
        }
        if (line.rfind("trace enemy switch ", 0) == 0) {
            char name[64] = {}, from[32] = {}, to[32] = {}, leaf[32] = {};
            int layer = -1;
            ASSERT_EQ(std::sscanf(line.c_str(), "trace enemy switch %63s layer %d %31s -> %31s leaf %31s", name, &layer,
                                  from, to, leaf),
                      5)
                << line;
            EXPECT_EQ(layer, 0) << line;
            // Each stands in "Idle" first; the one behind then walks its
            // patrol path.
            if (switched[name] == 0) {
                EXPECT_STREQ(from, "(none)") << line;
                EXPECT_STREQ(to, "Idle") << line;
                EXPECT_STREQ(leaf, "Idle") << line;
            } else {
                EXPECT_STREQ(name, "demo_enemy01") << line;
                EXPECT_STREQ(leaf, "PatrolMove") << line;
            }
            ++switched[name];
            continue;
        }
        if (line.rfind("trace enemy frame ", 0) != 0) continue;
        int frame = 0, key = -1, health = 0, maximum = 0, procs = 0, onscreen = -1, weapon = -1;
        char name[64] = {};
        unsigned long long flags = 0;
        unsigned ground = 0;
        float x, y, z, radius = 0.0f, length = 0.0f;
        int navState = -1, navValid = -1;
        ASSERT_EQ(std::sscanf(line.c_str(),
                              "trace enemy frame %d %63s flags %llx pos %f %f %f key %d health %d/%d procs %d "
                              "onscreen %d weapon %d ground %x proxy %f %f nav %d %d",
                              &frame, name, &flags, &x, &y, &z, &key, &health, &maximum, &procs, &onscreen, &weapon,
                              &ground, &radius, &length, &navState, &navValid),
                  17)
            << line;
        // Both stand on the navigation mesh: the one behind, beyond the
        // floor, on the part laid under its patrol path (from its first
        // frame's navmesh update on).
        EXPECT_EQ(navState, 0) << line;
        if (frame > 0) EXPECT_EQ(navValid, 1) << line;
        EXPECT_EQ(radius, 100.0f) << line;
        EXPECT_EQ(length, 248.0f) << line;
        if (std::string(name) == "demo_enemy00") {
            EXPECT_EQ(ground & 0xAu, 0xAu) << "on the ground, its landing recorded: " << line;
            EXPECT_LT(std::fabs(z), 0.01f) << line;
            frontHeights.insert(z);
        }
        EXPECT_EQ(key, 0) << line;
        EXPECT_EQ(health, 100) << line;
        EXPECT_EQ(maximum, 100) << line;
        // The weapon's process leaves "Init" once it has made the weapon.
        expectedProcs[{frame, name}] = procs - (weapon == 1 ? 13 : 14);
        // The one behind the player stands behind the camera too.
        if (std::string(name) == "demo_enemy01") EXPECT_EQ(onscreen, 0) << line;
        armed[frame] += weapon;
        ++lines[name];
    }
    for (const auto& [key, extra] : expectedProcs)
        EXPECT_EQ(extra, busyRecords[key]) << "frame " << key.first << " " << key.second;
    // One weapon is made per frame for all enemies: the first on frame 0,
    // the second on frame 1, and both are held from then on.
    EXPECT_EQ(armed[0], 1);
    for (const auto& [frame, count] : armed)
        if (frame >= 1) EXPECT_EQ(count, 2) << "frame " << frame;
    EXPECT_GT(lines["demo_enemy00"], 20);
    EXPECT_EQ(lines["demo_enemy00"], lines["demo_enemy01"]);
    EXPECT_EQ(frontHeights.size(), 1u) << "the same height every frame";
    EXPECT_EQ(trees, (std::map<std::string, int>{{"demo_enemy00", 1}, {"demo_enemy01", 1}}));
    int enemies = -1;
    const size_t at = errors.find(", enemies ");
    ASSERT_NE(at, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + at, ", enemies %d", &enemies), 1) << errors;
    EXPECT_EQ(enemies, 2);
    // Each enemy's tree is evaluated whenever its behaviour process runs (every
    // frame this near the camera); the one in front switches once, into
    // "Idle", and stays.
    long long switches = -1, evaluations = -1;
    int frames = 0;
    const size_t decided = errors.find(", enemy switches ");
    ASSERT_NE(decided, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + decided, ", enemy switches %lld, enemy evaluations %lld", &switches,
                          &evaluations),
              2)
        << errors;
    const size_t framesAt = errors.find(", gameplay frames ");
    ASSERT_NE(framesAt, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + framesAt, ", gameplay frames %d", &frames), 1) << errors;
    EXPECT_EQ(switches, switched["demo_enemy00"] + switched["demo_enemy01"]);
    EXPECT_EQ(switched["demo_enemy00"], 1);
    EXPECT_GE(switched["demo_enemy01"], 3) << "Idle, then MoveIdle and MoveToPosition towards its first waypoint";
    EXPECT_GE(evaluations, frames);
    EXPECT_LE(evaluations, 2LL * frames);
}

// A fresh run's session code keeps its defaults in the settings store and
// ends idle; a lobby named on the command line that no host keeps is not
// joined, so the run ends idle too.
TEST_F(GameRunTest, TheSessionStoresItsDefaultSettingsAndEndsIdle) {
    for (const bool connect : {false, true}) {
        std::string errors;
        const std::vector<std::string> args =
            connect ? std::vector<std::string>{"+connect_lobby", "0180000100000abc"} : std::vector<std::string>{};
        ASSERT_EQ(RunToEnd(args, {{"VEMRA_GFX", "null"}}, &errors), 0) << errors;
        const size_t at = errors.find(", net state ");
        ASSERT_NE(at, std::string::npos) << errors;
        int state = -1;
        ASSERT_EQ(std::sscanf(errors.c_str() + at, ", net state %d", &state), 1) << errors;
        EXPECT_EQ(state, 0) << connect;
        qel::SettingsStore store;
        ASSERT_TRUE(store.Load((config / "settings.txt").string()));
        uint32_t timeout = 0, interval = 0;
        EXPECT_TRUE(store.ReadDword("SOFTWARE\\Vantorel\\Quarrystone", "NetworkTimeout", timeout));
        EXPECT_TRUE(store.ReadDword("SOFTWARE\\Vantorel\\Quarrystone", "PingInterval", interval));
        EXPECT_EQ(timeout, 3000u);
        EXPECT_EQ(interval, 16u);
    }
}

// The demo shaker's animation starts the "camerashakes" key 7 once, after the
// pictures are taken: for its 2 s the settled game camera sways along its own right
// axis, 31.605 x sin(2 pi t) with t the shake's time before the frame's step,
// then stands where it stood.
TEST_F(GameRunTest, TheDemoShakeSwaysTheCameraAlongItsRightAxisForTwoSeconds) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "135"}, {"VEMRA_TRACE", "camera"}}, &errors), 0) << errors;
    EXPECT_NE(errors.find(", shakes started 1"), std::string::npos) << errors;
    struct Line {
        float dt;
        float pos[3], right[3];
    };
    std::map<int32_t, Line> frames;
    std::istringstream lines(errors);
    std::string line;
    while (std::getline(lines, line)) {
        int frame = -1, mode = -1, layer = -1;
        Line l{};
        if (std::sscanf(line.c_str(), "trace camera frame %d dt %f mode %d layer %d pos %f %f %f right %f %f %f", &frame,
                        &l.dt, &mode, &layer, &l.pos[0], &l.pos[1], &l.pos[2], &l.right[0], &l.right[1],
                        &l.right[2]) == 10)
            frames[frame] = l;
    }
    // The game camera settles behind the standing player within the first
    // frames; the shake then moves it off that pose along its right axis only.
    ASSERT_TRUE(frames.count(40)) << errors;
    const Line settled = frames[40];
    auto offset = [&](const Line& l, int32_t k) { return l.pos[k] - settled.pos[k]; };
    auto along = [&](const Line& l) {
        return offset(l, 0) * settled.right[0] + offset(l, 1) * settled.right[1] + offset(l, 2) * settled.right[2];
    };
    int32_t first = -1;
    for (const auto& [frame, l] : frames)
        if (frame > 40 && std::fabs(along(l)) > 0.01f && first < 0) first = frame;
    ASSERT_GT(first, 61) << "after the pictures: " << errors;
    // The frame before the first swaying one played t = 0.
    float t = 0.0f;
    int32_t swaying = 0;
    for (auto it = frames.find(first - 1); it != frames.end(); ++it) {
        const Line& l = it->second;
        const float expected = t < 2.0f ? 31.605f * std::sin(2.0f * 3.14159265f * t) : 0.0f;
        EXPECT_NEAR(along(l), expected, 0.6f) << "frame " << it->first << " t " << t;
        const float off[3] = {offset(l, 0) - along(l) * settled.right[0], offset(l, 1) - along(l) * settled.right[1],
                              offset(l, 2) - along(l) * settled.right[2]};
        EXPECT_NEAR(std::sqrt(off[0] * off[0] + off[1] * off[1] + off[2] * off[2]), 0.0f, 0.05f)
            << "frame " << it->first;
        if (t < 2.0f) ++swaying;
        t += l.dt;
    }
    EXPECT_GE(swaying, 59);
    EXPECT_GT(t, 2.2f) << "the run goes on past the shake";
}

namespace {
// A 48 kHz stereo dump's left channel in quarter second `q`: the amplitude of
// its `hz` component (one frequency, so other tones mixed in do not count) and
// its root-mean-square level; 0 past the dump's end.
double QuarterLevel(const std::string& wav, int q, double hz, double* rms = nullptr) {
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
}  // namespace

// Sound definitions play as trees: the start marker's trigger plays the demo
// tone (an assignment over a sequence of two passes of the 1 s 440 Hz wave)
// when the unit loads, on one voice at a time (the other voice at the peak is
// the demo speech stream's).
TEST_F(GameRunTest, TheDemoToneFromTheStartMarkerPlaysTwoPassesOf440HzOnOneVoice) {
    const fs::path wav = dir.Path() / "tone.wav";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "150"}, {"VEMRA_AUDIO_DUMP", wav.string()}}, &errors), 0) << errors;
    EXPECT_NE(errors.find(", voices peak 2"), std::string::npos) << errors;
    const std::string bytes = ReadFile(wav);
    ASSERT_GT(bytes.size(), 44u + 48000u * 4u * 3u);
    int toneQuarters = 0;
    // It starts once the unit has loaded: within the first 2.5 s, two passes
    // of 1 s (a short gap between them where the second voice starts).
    for (int q = 0; q < 10; ++q)
        if (QuarterLevel(bytes, q, 440.0) > 3000.0) ++toneQuarters;
    EXPECT_GE(toneQuarters, 6) << "the tone fills at least six quarter seconds";
    double rms = 0.0;
    QuarterLevel(bytes, 14, 440.0, &rms);
    EXPECT_EQ(rms, 0.0) << "after its two passes the tone has ended";
}

// Multiplexed streams: the start marker's second trigger plays the streamed
// demo speech, whose file is opened, its header and blocks read to the file's
// end, made ready and played: its 2 s of 660 Hz are in the dump, never
// starved and never buffering again once playing.
TEST_F(GameRunTest, TheDemoSpeechStreamIsReadToItsEndAndGoesFromItsHeaderToPlaying) {
    const fs::path wav = dir.Path() / "speech.wav";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "150"}, {"VEMRA_TRACE", "stream"}, {"VEMRA_AUDIO_DUMP", wav.string()}},
                       &errors),
              0)
        << errors;
    EXPECT_NE(errors.find(", streams opened 1"), std::string::npos) << errors;
    std::vector<int> states;
    unsigned long long lastRead = 0;
    size_t at = 0;
    while ((at = errors.find("trace stream ", at)) != std::string::npos) {
        unsigned pass = 0;
        char name[64] = {};
        int state = 0;
        unsigned long long read = 0;
        if (std::sscanf(errors.c_str() + at, "trace stream %u %63s state %d read %llu", &pass, name, &state, &read) == 4 &&
            std::string(name) == "demo_speech") {
            if (states.empty() || states.back() != state) states.push_back(state);
            lastRead = read;
        }
        ++at;
    }
    ASSERT_GE(states.size(), 4u) << errors;
    EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + 4), (std::vector<int>{1, 2, 3, 4}));
    // The file: its 2048-byte header area, three audio blocks of 200 units
    // (7,232 bytes each), one of 90 (3,280) and the skipped block (64).
    EXPECT_EQ(lastRead, 27088u) << "read to the file's end";
    EXPECT_EQ(std::find(states.begin() + 4, states.end(), 2), states.end()) << "no buffering once playing";
    EXPECT_EQ(errors.find("starved"), std::string::npos) << errors;
    const std::string bytes = ReadFile(wav);
    int speech = 0;
    for (int q = 0; q < 20; ++q)
        if (QuarterLevel(bytes, q, 660.0) > 3000.0) ++speech;
    EXPECT_GE(speech, 7) << "the speech's 2 s";
    EXPECT_LE(speech, 9);
}

// The demo music: the globals script plays it once in slot 0, its sequence
// starts key 69 every 0.75 s and the dump holds its 440 Hz sample there.
TEST_F(GameRunTest, TheGlobalsScriptPlaysTheDemoMusicARepeating440HzNote) {
    const fs::path wav = dir.Path() / "music.wav";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "180"}, {"VEMRA_LOG", "1"}, {"VEMRA_TRACE", "music"},
                            {"VEMRA_AUDIO_DUMP", wav.string()}},
                       &errors),
              0)
        << errors;
    size_t said = 0;
    for (size_t at = 0; (at = errors.find("[ScriptLog] demo: music playing\n", at)) != std::string::npos; ++at) ++said;
    EXPECT_EQ(said, 1u) << errors;
    std::vector<unsigned> passes;
    for (size_t at = 0; (at = errors.find("trace music ", at)) != std::string::npos; ++at) {
        unsigned pass = 0;
        int channel = -1, key = -1, velocity = -1;
        ASSERT_EQ(std::sscanf(errors.c_str() + at, "trace music %u note %d %d %d", &pass, &channel, &key, &velocity), 4);
        EXPECT_EQ(channel, 0);
        EXPECT_EQ(key, 69);
        EXPECT_EQ(velocity, 100);
        passes.push_back(pass);
    }
    ASSERT_GE(passes.size(), 3u) << errors;
    for (size_t i = 1; i < passes.size(); ++i) EXPECT_NEAR(static_cast<double>(passes[i] - passes[i - 1]), 22.5, 1.5);
    // The left channel in tenths of a second after the start marker's tone
    // (3.75 s on): each note fills a few of them with 440 Hz.
    const std::string bytes = ReadFile(wav);
    const size_t frames = (bytes.size() - 44) / 4;
    constexpr size_t kTenth = 4800;
    int noteTenths = 0;
    for (size_t first = 180000; first + kTenth <= frames; first += kTenth) {
        int crossings = 0;
        int16_t last = 0;
        double sum = 0.0;
        for (size_t i = first; i < first + kTenth; ++i) {
            int16_t v = 0;
            std::memcpy(&v, bytes.data() + 44 + 4 * i, 2);
            sum += static_cast<double>(v) * v;
            if (i > first && (v < 0) != (last < 0)) ++crossings;
            last = v;
        }
        if (std::sqrt(sum / kTenth) > 1000.0 && std::fabs(crossings / 2.0 / 0.1 - 440.0) <= 20.0) ++noteTenths;
    }
    EXPECT_GE(noteTenths, 6) << "at least two notes' worth";
}

// Two machines on one computer: the host creates its lobby at its first pass,
// the other joins it by the start-up option; both name each other as joined,
// and a SIGTERM ends each as a closed window does, connected.
TEST_F(GameRunTest, TwoMachinesMeetInTheHostsLobbyAndEndConnected) {
    const fs::path shared = dir.Path() / "online";
    const auto machine = [&](const char* user, const char* name) {
        fs::create_directories(dir.Path() / name / "runtime");
        return std::map<std::string, std::string>{{"USER", user},
                                                  {"XDG_DATA_HOME", shared.string()},
                                                  {"VEMRA_CONFIG_DIR", (dir.Path() / name / "config").string()},
                                                  {"XDG_RUNTIME_DIR", (dir.Path() / name / "runtime").string()},
                                                  {"VEMRA_GFX", "null"},
                                                  {"VEMRA_LOG", "1"},
                                                  {"VEMRA_FRAMES", "100000000"}};
    };
    const auto waitFor = [](const fs::path& log, const std::string& text, std::string* found = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string content = ReadFile(log);
            const size_t at = content.find(text);
            if (at != std::string::npos) {
                if (found != nullptr) *found = content.substr(at);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    std::map<std::string, std::string> hostEnv = machine("hostuser", "host");
    hostEnv["VEMRA_COOP"] = "host";
    const GameProcess host = Start({"-main_menu"}, hostEnv);
    std::string created;
    ASSERT_TRUE(waitFor(host.errorLog, "[OnlineMP] lobby ", &created)) << ReadFile(host.errorLog);
    char lobby[17] = {};
    ASSERT_EQ(std::sscanf(created.c_str(), "[OnlineMP] lobby %16s created", lobby), 1) << created;
    const GameProcess joiner = Start({"-main_menu", "+connect_lobby", lobby}, machine("joinuser", "joiner"));
    // Each plays the front end's intro at its second pass and switches its
    // flow after it: a window closed during the movie still ends that pass,
    // whose network step would hear the other machine's link close first.
    const bool met = waitFor(host.errorLog, "[OnlineMP] player joinuser joined") &&
                     waitFor(joiner.errorLog, "[OnlineMP] player hostuser joined") &&
                     waitFor(host.errorLog, "GameFlow: state 0 -> ") && waitFor(joiner.errorLog, "GameFlow: state 0 -> ");
    ::kill(host.pid, SIGTERM);
    ::kill(joiner.pid, SIGTERM);
    EXPECT_EQ(Wait(host), 0);
    EXPECT_EQ(Wait(joiner), 0);
    const std::string hostLog = ReadFile(host.errorLog);
    const std::string joinerLog = ReadFile(joiner.errorLog);
    ASSERT_TRUE(met) << hostLog << joinerLog;
    EXPECT_NE(joinerLog.find(std::string("[OnlineMP] entered lobby ") + lobby), std::string::npos) << joinerLog;
    EXPECT_NE(hostLog.find(", net state 2"), std::string::npos) << hostLog << joinerLog;
    EXPECT_NE(joinerLog.find(", net state 2"), std::string::npos) << hostLog << joinerLog;
}

// The front enemy, facing the player start 800 away, detects the player in
// its zone within 30 frames of its birth and tells the enemies around; the
// one behind, facing away 3000 off, never does. The demo unit's script
// switches its planner obstacle off on its first wait and on again later:
// one kit obstacle at pass 90, none at pass 30.
TEST_F(GameRunTest, TheFrontEnemySeesThePlayerAndThePlannerObstacleComesBack) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_TRACE", "sense"}}, &errors), 0) << errors;
    int firstDetection = -1;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("trace sense frame ", 0) != 0) continue;
        int frame = 0;
        char enemy[64] = {}, target[64] = {};
        unsigned flags = 0;
        float x, y, z;
        ASSERT_EQ(std::sscanf(line.c_str(), "trace sense frame %d %63s target %63s flags %x known %f %f %f", &frame,
                              enemy, target, &flags, &x, &y, &z),
                  7)
            << line;
        if (std::string(target) != "demo_player00") continue;
        // Every enemy is given the player's stimulus at its birth; the one
        // behind holds it without ever detecting the player.
        if (std::string(enemy) == "demo_enemy01")
            EXPECT_EQ(flags & 0x1u, 0u) << "the one behind never detects the player: " << line;
        if (firstDetection < 0 && (flags & 0x41u) == 0x41u) firstDetection = frame;
    }
    EXPECT_GE(firstDetection, 0) << errors;
    EXPECT_LT(firstDetection, 30);
    int events = -1, obstacles = -1;
    const size_t at = errors.find("sense events ");
    ASSERT_NE(at, std::string::npos) << errors;
    ASSERT_EQ(std::sscanf(errors.c_str() + at, "sense events %d", &events), 1);
    EXPECT_GE(events, 1);
    const size_t planner = errors.find("planner obstacles ");
    ASSERT_NE(planner, std::string::npos);
    ASSERT_EQ(std::sscanf(errors.c_str() + planner, "planner obstacles %d", &obstacles), 1);
    EXPECT_EQ(obstacles, 0) << "switched off on the script's first wait";
    std::string later;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "90"}}, &later), 0) << later;
    const size_t back = later.find("planner obstacles ");
    ASSERT_NE(back, std::string::npos);
    ASSERT_EQ(std::sscanf(later.c_str() + back, "planner obstacles %d", &obstacles), 1);
    EXPECT_EQ(obstacles, 1) << "one kit obstacle however often it was switched on";
}

// The front enemy takes the player for its current target from the turn after
// it detects it and keeps it, scored by the distance over its targeting
// distance of 6000 (some 800 to 900 to the player's aim point) and marked
// close from the tracker's next turn; the one behind never has a target.
TEST_F(GameRunTest, TheFrontEnemyTargetsThePlayerFromItsDetectionOn) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_TRACE", "sense,target"}}, &errors), 0) << errors;
    int detected = -1, targeted = -1, lines = 0;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);) {
        char enemy[64] = {}, target[64] = {};
        int frame = 0;
        unsigned flags = 0;
        float score = 0.0f;
        if (std::sscanf(line.c_str(), "trace sense frame %d %63s target %63s flags %x", &frame, enemy, target,
                        &flags) == 4) {
            if (std::string(target) == "demo_player00" && (flags & 0x1u) && detected < 0) detected = frame;
            continue;
        }
        if (line.rfind("trace target frame ", 0) != 0) continue;
        ASSERT_EQ(std::sscanf(line.c_str(), "trace target frame %d %63s current %63s score %f tactics %x", &frame,
                              enemy, target, &score, &flags),
                  5)
            << line;
        ++lines;
        if (std::string(enemy) == "demo_enemy01") {
            EXPECT_STREQ(target, "-") << line;
            continue;
        }
        // The senses hold the player from the enemy's birth on, so the
        // targeting takes a detection in the frame it is made.
        if (detected >= 0 && frame >= detected) {
            EXPECT_STREQ(target, "demo_player00") << line;
            EXPECT_GT(score, 85.0f) << line;
            EXPECT_LT(score, 87.0f) << line;
            // The tracker takes its turn before the targeting's: the flag
            // follows a frame later.
            if (targeted >= 0) EXPECT_NE(flags & 0x2000u, 0u) << "within 1000: " << line;
            if (targeted < 0) targeted = frame;
        } else {
            EXPECT_STREQ(target, "-") << "nothing before the detection: " << line;
        }
    }
    EXPECT_GE(lines, 2 * 29);
    ASSERT_GE(detected, 0) << errors;
    EXPECT_EQ(targeted, detected);
}
