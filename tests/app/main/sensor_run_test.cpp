// The running game's sensors and triggers: on the demo data, the front enemy
// tells its script when it first sees the player, the sphere trigger around
// the player start tells its script the player is inside, and the unit's
// range sensor on the first spinner fires once; the placed trigger's own
// lines stay as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRunBoundSeconds = 180;

size_t Count(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

class SensorRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir((fs::temp_directory_path() / "vemra-sensors-XXXXXX").string());
        data = m_dir / "data";
        const std::string command = std::string("'") + VEMRA_DATAGEN_EXE + "' '" + data.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        fs::create_directories(m_dir / "runtime");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    int Run(const std::map<std::string, std::string>& extra, std::string* errors) {
        std::map<std::string, std::string> env = {
            {"VEMRA_HEADLESS", "1"},      {"SDL_VIDEODRIVER", "dummy"},
            {"SDL_AUDIODRIVER", "dummy"}, {"VEMRA_GFX", "null"},
            {"VEMRA_LOG", "1"},           {"VEMRA_CONFIG_DIR", (m_dir / "config").string()},
            {"XDG_RUNTIME_DIR", (m_dir / "runtime").string()}, {"XDG_STATE_HOME", (m_dir / "state").string()},
            {"VEMRA_SAVE_DIR", (m_dir / "saves").string()}, {"VEMRA_DATA", ""}, {"VEMRA_ONLINE", ""},
            {"VEMRA_INPUT", ""},
        };
        for (const auto& [k, v] : extra) env[k] = v;
        testing_game::ChildProcess game(VEMRA_EXE, {}, env, data, m_dir / "stderr.txt");
        const int code = game.Wait(kRunBoundSeconds);
        *errors = game.Errors();
        return code;
    }
    fs::path data;

private:
    fs::path m_dir;
};

}  // namespace

TEST_F(SensorRunTest, EnemyTriggerAndSensorEachSpeakOnce) {
    std::string errors;
    ASSERT_EQ(Run({{"VEMRA_FRAMES", "120"}}, &errors), 0) << errors;
    EXPECT_EQ(Count(errors, "[ScriptLog] demo: enemy saw player\n"), 1u) << "the back enemy never sees the player";
    EXPECT_EQ(Count(errors, "[ScriptLog] demo: player inside\n"), 1u) << errors;
    EXPECT_EQ(Count(errors, "[ScriptLog] demo: sensor entered\n"), 1u) << "one shot";
    EXPECT_EQ(Count(errors, "[ScriptLog] demo: trigger enabled 1\n"), 1u);
    EXPECT_EQ(Count(errors, "[ScriptLog] demo: trigger enabled 0\n"), 1u);
    EXPECT_LT(errors.find("demo: trigger enabled 1"), errors.find("demo: trigger enabled 0"));
    EXPECT_EQ(errors.find("Sensor attach failed"), std::string::npos);
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}
