// The running game's projectiles: the demo bolt beside the player start
// idles through its 2.0 s lifetime and then fades, gone at once.
#include "game_run_fixture.h"

namespace {

using namespace game_run;

struct ProjectileLine {
    unsigned pass = 0, id = 0, clock = 0, flags = 0;
    std::string state;
};

// Keeps the log's order, so front() is the earliest trace and back() the last; a line that doesn't
// yield all five fields is skipped.
std::vector<ProjectileLine> ProjectileLines(const std::string& errors) {
    std::vector<ProjectileLine> out;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        ProjectileLine p;
        // sscanf can't write into a std::string; the 31 in the format leaves room for the
        // terminator.
        char state[32] = {};
        if (std::sscanf(line.c_str(), "trace projectile pass %u id %u state %31s clock %u flags %x", &p.pass, &p.id,
                        state, &p.clock, &p.flags) == 5) {
            p.state = state;
            out.push_back(p);
        }
    }
    return out;
}

TEST_F(GameRunTest, TheDemoBoltIdlesThroughItsLifetimeAndFades) {
    // The run must outlast the bolt's lifetime, or the exit count below would still include it.
    const std::map<std::string, std::string> env = {{"VEMRA_FRAMES", "100"}, {"VEMRA_TRACE", "projectile"}};
    std::string errors;
    ASSERT_EQ(RunToEnd({}, env, &errors), 0) << errors;
    const std::vector<ProjectileLine> lines = ProjectileLines(errors);
    ASSERT_FALSE(lines.empty()) << errors;
    // Times are judged from the first traced clock: if that is 500, no line may pass 2600 and the
    // last must reach at least 2400.
    const unsigned born = lines.front().clock;
    for (const ProjectileLine& p : lines) {
        EXPECT_EQ(p.id, 7002u) << "only the bolt flies in the demo";
        EXPECT_EQ(p.state, "idle") << "pass " << p.pass;
        EXPECT_LE(p.clock, born + 2100u) << "pass " << p.pass;
    }
    EXPECT_GE(lines.back().clock, born + 1900u) << errors;
    EXPECT_EQ(ExitLineField(errors, "projectiles"), 0) << errors;
}

}  // namespace
