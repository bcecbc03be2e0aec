// The running game's enemies on the demo data: the demo globals switch the
// enemy AI off and on again, and the enemy trace shows each enemy disabled
// and hidden in between.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_game::ChildProcess;

constexpr int kRunBoundSeconds = 180;

struct EnemyFrame {
    int frame = -1;
    std::string name;
    uint64_t flags = 0;
    int hidden = -1;
};

// The trace's per-frame lines: `trace enemy frame F NAME flags X ... hidden D`.
std::vector<EnemyFrame> EnemyFrames(const std::string& errors) {
    std::vector<EnemyFrame> frames;
    std::istringstream in(errors);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("trace enemy frame ", 0) != 0) continue;
        std::istringstream words(line);
        std::string word;
        EnemyFrame f;
        words >> word >> word >> word >> f.frame >> f.name;
        while (words >> word) {
            if (word == "flags") words >> std::hex >> f.flags >> std::dec;
            if (word == "hidden") words >> f.hidden;
        }
        frames.push_back(f);
    }
    return frames;
}

class EnemyRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir((fs::temp_directory_path() / "vemra-enemy-run-XXXXXX").string());
        data = m_dir / "data";
        const std::string command = std::string("'") + VEMRA_DATAGEN_EXE + "' '" + data.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        fs::create_directories(m_dir / "runtime");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    int Run(std::map<std::string, std::string> env, std::string* errors) {
        std::map<std::string, std::string> all = {
            {"VEMRA_HEADLESS", "1"},
            {"SDL_VIDEODRIVER", "dummy"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"VEMRA_GFX", "null"},
            {"VEMRA_CONFIG_DIR", (m_dir / "config").string()},
            {"XDG_RUNTIME_DIR", (m_dir / "runtime").string()},
            {"XDG_STATE_HOME", (m_dir / "state").string()},
            {"VEMRA_SAVE_DIR", (m_dir / "saves").string()},
            {"VEMRA_DATA", ""},
            {"VEMRA_ONLINE", ""},
            {"VEMRA_LOG", ""},
        };
        for (const auto& [k, v] : env) all[k] = v;
        ChildProcess game(VEMRA_EXE, {}, all, data, m_dir / "stderr.txt");
        const int code = game.Wait(kRunBoundSeconds);
        *errors = game.Errors();
        return code;
    }

    fs::path data;

private:
    fs::path m_dir;
};

}  // namespace

// Between the globals' two calls of the enemy-AI switch every enemy is
// disabled (flag bit 0) and hidden by that disable (bit 36 and the instance's
// hidden flag); before the first and after the second none is.
TEST_F(EnemyRunTest, TheGlobalsSwitchTheEnemyAiOffAndOnAndTheEnemiesHideMeanwhile) {
    std::string errors;
    ASSERT_EQ(Run({{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "enemy"}}, &errors), 0) << errors;
    const std::vector<EnemyFrame> frames = EnemyFrames(errors);
    ASSERT_FALSE(frames.empty()) << errors;
    constexpr uint64_t kOff = 1ull << 0 | 1ull << 36;
    std::map<std::string, std::set<int>> offFrames;
    std::set<int> allFrames;
    for (const EnemyFrame& f : frames) {
        ASSERT_NE(f.hidden, -1) << "no hidden field in frame " << f.frame;
        allFrames.insert(f.frame);
        const bool off = (f.flags & kOff) == kOff;
        EXPECT_EQ(off, f.hidden == 1) << f.name << " frame " << f.frame << " flags " << std::hex << f.flags;
        EXPECT_TRUE(off || (f.flags & kOff) == 0) << f.name << " frame " << f.frame << " carries only one of the bits";
        if (off) offFrames[f.name].insert(f.frame);
    }
    ASSERT_EQ(offFrames.size(), 2u) << "both enemies are switched off";
    const std::set<int>& first = offFrames.begin()->second;
    EXPECT_EQ(first, offFrames.rbegin()->second) << "they are switched together";
    // One unbroken run of frames, with frames before and after it.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(*first.rbegin() - *first.begin() + 1, static_cast<int>(first.size()));
    EXPECT_LT(*allFrames.begin(), *first.begin());
    EXPECT_GT(*allFrames.rbegin(), *first.rbegin());
}
