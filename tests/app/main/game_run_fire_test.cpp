// The running game's weapon discharge: the right trigger fires the player's
// spear once, three bolts fanned over -10, 0 and +10 degrees and one hitscan
// round, and the bolts fly.
#include "game_run_fixture.h"

namespace {

using namespace game_run;

struct ShotLine {
    unsigned pass = 0, weapon = 0;
    int type = 0, pellet = 0;
    float angle = 0.0f;
};

TEST_F(GameRunTest, TheRightTriggerFiresOneFanOfBoltsAndOneRound) {
    const fs::path script = dir.Path() / "fire.txt";
    // The trigger is down from 60 to 62, which sets the pass window checked below; the run goes on
    // to 70, so a repeat discharge would raise the shot count.
    std::ofstream(script) << "60 Right_Trigger 1\n62 Right_Trigger 0\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "70"}, {"VEMRA_TRACE", "shot,projectile"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    std::vector<ShotLine> shots;
    // A set, so a bolt traced as flying on several passes counts once.
    std::set<unsigned> flying;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        ShotLine s;
        // Only a line that yields all five fields is a shot; anything else falls through to the
        // projectile pattern.
        if (std::sscanf(line.c_str(), "trace shot pass %u weapon %u type %d pellet %d angle %f", &s.pass, &s.weapon,
                        &s.type, &s.pellet, &s.angle) == 5) {
            shots.push_back(s);
            continue;
        }
        unsigned pass = 0, id = 0;
        char state[32] = {};
        if (std::sscanf(line.c_str(), "trace projectile pass %u id %u state %31s", &pass, &id, state) == 3 &&
            std::string(state) == "flying")
            flying.insert(id);
    }
    // Stops the test here on a wrong count, since the checks below index shots[0] to shots[3].
    ASSERT_EQ(shots.size(), 4u) << errors;
    const float fan[] = {-10.0f, 0.0f, 10.0f};
    // Trace order matters: pellet 0 must come first at -10 degrees, and the round last, at index
    // 3.
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(shots[j].type, 2) << j;
        EXPECT_EQ(shots[j].pellet, j);
        EXPECT_FLOAT_EQ(shots[j].angle, fan[j]) << j;
    }
    EXPECT_EQ(shots[3].type, 1) << "the hitscan round";
    for (const ShotLine& s : shots) {
        EXPECT_GE(s.pass, 60u);
        EXPECT_LE(s.pass, 62u);
        EXPECT_EQ(s.weapon, shots[0].weapon);
    }
    EXPECT_EQ(flying.size(), 3u) << "three bolts born and flying";
    // Needed beside the count, as three flying ids could include this one.
    EXPECT_EQ(flying.count(7002u), 0u) << "the idle bolt stays where it is";
}

}  // namespace
