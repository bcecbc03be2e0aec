// The running game's patrol: the demo enemy behind the player walks the path
// its intro gives it, headless on the demo data.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "demo_data_copy.h"

namespace {

namespace fs = std::filesystem;

// The game's stderr after `frames` passes with `trace`, on fresh demo data.
std::string RunGame(const fs::path& dir, int frames, const std::string& trace, const std::string& env = "") {
    const fs::path data = dir / "data";
    if (!demo_data::CopyDemoData(data)) return "";
    fs::create_directories(dir / "runtime");
    const fs::path log = dir / "stderr.txt";
    const std::string run = "cd '" + data.string() + "' && env -u VEMRA_DATA -u VEMRA_ONLINE " + env + " VEMRA_HEADLESS=1 " +
                            "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VEMRA_GFX=null VEMRA_CONFIG_DIR='" +
                            (dir / "config").string() + "' XDG_RUNTIME_DIR='" + (dir / "runtime").string() +
                            "' XDG_STATE_HOME='" + (dir / "state").string() + "' VEMRA_FRAMES=" +
                            std::to_string(frames) + " VEMRA_TRACE=" + trace + " '" + VEMRA_EXE + "' >/dev/null 2>'" +
                            log.string() + "'";
    if (std::system(run.c_str()) != 0) return "";
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GamePatrol, TheEnemyBehindThePlayerSetsOffForItsFirstWaypoint) {
    const std::string dir = MakeTempDir((fs::temp_directory_path() / "vemra-patrol-XXXXXX").string());
    const std::string errors = RunGame(dir, 120, "enemy,route");
    ASSERT_NE(errors.find("vemra: passes 120"), std::string::npos) << errors;
    std::vector<std::string> moves;
    bool routed = false;
    std::istringstream lines(errors);
    std::string line;
    while (std::getline(lines, line)) {
        char name[64] = {}, from[32] = {}, to[32] = {}, leaf[32] = {};
        int layer = -1;
        if (std::sscanf(line.c_str(), "trace enemy switch %63s layer %d %31s -> %31s leaf %31s", name, &layer, from, to,
                        leaf) == 5 &&
            std::string(name) == "demo_enemy01" && std::string(leaf) == "PatrolMove")
            moves.push_back(std::string(from) + " -> " + to);
        int frame = 0, state = -1, points = 0;
        float start[3], goal[3];
        if (std::sscanf(line.c_str(), "trace route frame %d demo_enemy01 state %d start %f %f %f goal %f %f %f points %d",
                        &frame, &state, &start[0], &start[1], &start[2], &goal[0], &goal[1], &goal[2], &points) == 9 &&
            state == 2 && !routed) {
            // Its first waypoint lies 700 to its side; the first route
            // reaches it (later ones go on round the path).
            EXPECT_FLOAT_EQ(goal[0], -700.0f) << line;
            EXPECT_FLOAT_EQ(goal[1], 2800.0f) << line;
            EXPECT_GE(points, 2) << line;
            routed = true;
        }
    }
    EXPECT_TRUE(routed) << errors;
    ASSERT_GE(moves.size(), 2u) << errors;
    EXPECT_EQ(moves[0], "Idle -> MoveIdle");
    EXPECT_EQ(moves[1], "MoveIdle -> MoveToPosition");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// It walks on its walk's root motion: the first arrival (MoveToPosition to
// MoveIdle) lies within its stop distance of the first waypoint, 700 to its
// side, and the front enemy stays where it stands.
TEST(GamePatrol, TheEnemyBehindThePlayerWalksToItsFirstWaypoint) {
    const std::string dir = MakeTempDir((fs::temp_directory_path() / "vemra-patrol-XXXXXX").string());
    const std::string errors = RunGame(dir, 300, "enemy");
    ASSERT_NE(errors.find("vemra: passes 300"), std::string::npos) << errors;
    bool arrived = false;
    float frontX = 0.0f, frontY = 0.0f;
    int frontLines = 0;
    std::istringstream lines(errors);
    std::string line;
    while (std::getline(lines, line)) {
        char name[64] = {}, from[32] = {}, to[32] = {}, leaf[32] = {};
        int layer = -1;
        float at[3];
        if (!arrived &&
            std::sscanf(line.c_str(), "trace enemy switch %63s layer %d %31s -> %31s leaf %31s at %f %f %f", name,
                        &layer, from, to, leaf, &at[0], &at[1], &at[2]) == 8 &&
            std::string(name) == "demo_enemy01" && std::string(from) == "MoveToPosition" &&
            std::string(to) == "MoveIdle") {
            EXPECT_LT(std::hypot(at[0] + 700.0f, at[1] - 2800.0f), 40.0f + 10.0f) << line;
            arrived = true;
        }
        int frame = 0;
        float pos[3];
        if (std::sscanf(line.c_str(), "trace enemy frame %d %63s flags %*s pos %f %f %f", &frame, name, &pos[0],
                        &pos[1], &pos[2]) == 5 &&
            std::string(name) == "demo_enemy00") {
            if (frontLines++ == 0) {
                frontX = pos[0];
                frontY = pos[1];
            }
            EXPECT_FLOAT_EQ(pos[0], frontX) << line;
            EXPECT_FLOAT_EQ(pos[1], frontY) << line;
        }
    }
    EXPECT_TRUE(arrived) << errors;
    EXPECT_GT(frontLines, 0);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Round the path: the walks that end at a waypoint (MoveToPosition to MoveIdle,
// or to the waypoint's animation when the patrol saw the arrival before the
// walk's own end test did) lie at three places more than 100 apart, and the
// fourth comes back within 80 of the first: the cyclic path is approached from
// the same side every lap. Its script hears a waypoint reached at the end of
// each walk that ended well, and a lap each time the path came round. The
// waypoint animation holds the enemy where it began.
TEST(GamePatrol, TheEnemyBehindThePlayerWalksItsPathRound) {
#if defined(VEMRA_SANITIZE) && !defined(VEMRA_TSAN)
    // A long run (about half a minute under these sanitizers on two cores)
    // whose paths the whole walkthrough and the shorter enemy runs take there
    // too: the ThreadSanitizer build runs it, and keeps the cold run in its
    // budget.
    GTEST_SKIP() << "runs in the ThreadSanitizer build";
#endif
    const std::string dir = MakeTempDir((fs::temp_directory_path() / "vemra-patrol-XXXXXX").string());
    const std::string errors = RunGame(dir, 900, "enemy", "VEMRA_LOG=1");
    ASSERT_NE(errors.find("vemra: passes 900"), std::string::npos) << errors;
    std::vector<std::array<float, 2>> arrivals;
    int patrolMoves = 0, reached = 0, laps = 0;
    // Where the waypoint's animation began and where the enemy left it.
    std::vector<std::array<float, 2>> animatedAt, animatedLeft;
    std::istringstream lines(errors);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("demo: waypoint reached") != std::string::npos) ++reached;
        if (line.find("demo: patrol lap") != std::string::npos) ++laps;
        char name[64] = {}, from[32] = {}, to[32] = {}, leaf[32] = {};
        int layer = -1;
        float at[3];
        if (std::sscanf(line.c_str(), "trace enemy switch %63s layer %d %31s -> %31s leaf %31s at %f %f %f", name,
                        &layer, from, to, leaf, &at[0], &at[1], &at[2]) != 8 ||
            std::string(name) != "demo_enemy01")
            continue;
        if (std::string(to) == "MoveToPosition" && std::string(leaf) == "PatrolMove") ++patrolMoves;
        if (std::string(from) == "MoveToPosition" && (std::string(to) == "MoveIdle" || std::string(to) == "HostAnimation"))
            arrivals.push_back({at[0], at[1]});
        if (std::string(to) == "HostAnimation") animatedAt.push_back({at[0], at[1]});
        if (std::string(from) == "HostAnimation") animatedLeft.push_back({at[0], at[1]});
    }
    const auto apart = [&](size_t i, size_t j) {
        return std::hypot(arrivals[i][0] - arrivals[j][0], arrivals[i][1] - arrivals[j][1]);
    };
    ASSERT_GE(arrivals.size(), 4u) << errors;
    EXPECT_GE(patrolMoves, 4);
    EXPECT_GT(apart(0, 1), 100.0f);
    EXPECT_GT(apart(1, 2), 100.0f);
    EXPECT_GT(apart(0, 2), 100.0f);
    EXPECT_LT(apart(0, 3), 80.0f);
    int backAtFirst = 0;
    for (size_t i = 1; i < arrivals.size(); ++i) backAtFirst += apart(0, i) < 80.0f ? 1 : 0;
    EXPECT_EQ(laps, backAtFirst) << "one lap each time it came back to the first waypoint";
    EXPECT_GE(reached, 3);
    EXPECT_LE(reached, static_cast<int>(arrivals.size()));
    // The waypoint's animation replaces the walk: the enemy leaves it where
    // it began it (it slid on at the walk's pace before).
    ASSERT_GE(animatedLeft.size(), 1u);
    for (size_t i = 0; i < animatedLeft.size() && i < animatedAt.size(); ++i)
        EXPECT_LT(std::hypot(animatedLeft[i][0] - animatedAt[i][0], animatedLeft[i][1] - animatedAt[i][1]), 5.0f) << i;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
