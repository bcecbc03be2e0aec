// The running game in the yard's pool: a short route from the start runs
// north into the pool, swims, dives while the dive button is held, treads,
// turns east, swims up the step and climbs out onto the floor beyond.
#include "game_run_fixture.h"

#include "datagen/hero_water.h"
#include "datagen/yard_traversal.h"

namespace {

// The route: a left turn to face east, a run along the start's row (the
// stick's left: the demo cinematic's camera, looking south, shows the hero
// from pass 30 to 90), a stop
// and a left turn to face north, a run into the pool (the dive button held
// from just before the water until pass 225), a rest (treading) while the
// camera comes round, a right turn and the swim east up the step and out.
constexpr const char* kPoolRoute =
    "30 axis0 -1\n"
    "38 axis0 0\n"
    "45 axis0 -1\n"
    "131 axis0 0\n"
    "150 axis0 -1\n"
    "158 axis0 0\n"
    "165 axis1 -1\n"
    "200 B_Button 1\n"
    "225 B_Button 0\n"
    "265 axis1 0\n"
    "280 axis0 1\n"
    "285 axis0 0\n"
    "310 axis1 -1\n"
    "400 axis1 0\n";
constexpr int kPoolPasses = 425;

struct SwimLine {
    std::string water;
    float depth = 0.0f, breath = 0.0f, meter = 0.0f;
};

std::map<unsigned, SwimLine> SwimLines(const std::string& errors) {
    std::map<unsigned, SwimLine> out;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        unsigned pass = 0;
        int player = -1;
        char water[32] = {};
        SwimLine s;
        if (std::sscanf(line.c_str(), "trace swim pass %u player %d water %31s depth %f breath %f meter %f", &pass,
                        &player, water, &s.depth, &s.breath, &s.meter) == 6 &&
            player == 0) {
            s.water = water;
            out[pass] = s;
        }
    }
    return out;
}

struct Place {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

std::map<unsigned, Place> Places(const std::string& errors) {
    std::map<unsigned, Place> at;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        unsigned pass = 0;
        int player = -1;
        Place p;
        if (std::sscanf(line.c_str(), "trace player pass %u player %d pos %f %f %f", &pass, &player, &p.x, &p.y, &p.z) ==
                5 &&
            player == 0)
            at[pass] = p;
    }
    return at;
}

}  // namespace

// One run shows the pool whole: the hero swims only where the water is deep
// (floating at the surface, not walking on the pool's floor),
// its breath runs down a frame at a time while it dives and refills once it
// is back at the surface (the meter showing both), it climbs out where the
// step lifts it into wading water and ends standing on the floor outside the
// pool, out of the water.
TEST_F(GameRunTest, TheHeroSwimsDivesAndClimbsOutOfThePool) {
    const fs::path script = dir.Path() / "pool.txt";
    {
        std::ofstream out(script);
        out << kPoolRoute;
    }
    const std::map<std::string, std::string> env = {{"VEMRA_FRAMES", std::to_string(kPoolPasses)},
                                                    {"VEMRA_TRACE", "player,sc,swim"},
                                                    {"VEMRA_INPUT", script.string()}};
    std::string errors;
    ASSERT_EQ(RunToEnd({}, env, &errors), 0) << errors;

    std::vector<std::string> states;
    unsigned swimAt = 0, diveAt = 0, surfaceAt = 0, outAt = 0;
    for (const StateTraceLine& t : StateTrace(errors)) {
        if (t.agent != 0) continue;
        if (t.pass > 165) states.push_back(t.state);
        if (t.state == "hero_swim" && swimAt == 0) swimAt = t.pass;
        if (t.state == "hero_dive") diveAt = t.pass;
        if (t.state == "hero_swim" && t.from == "hero_dive") surfaceAt = t.pass;
        if (t.state == "hero_water_step_out") outAt = t.pass;
    }
    // From the run north: into the water, under it, up again, treading
    // while the camera comes round, the swim east and the climb out; on the
    // floor beyond the step the hero runs on and comes to rest.
    const std::vector<std::string> pool = {"hero_swim", "hero_dive",  "hero_swim", "hero_tread",
                                           "hero_swim", "hero_tread", "hero_swim", "hero_water_step_out"};
    ASSERT_GE(states.size(), pool.size()) << errors;
    EXPECT_EQ(std::vector<std::string>(states.begin(), states.begin() + static_cast<std::ptrdiff_t>(pool.size())), pool)
        << errors;
    EXPECT_EQ(states.back(), "hero_idle") << errors;
    ASSERT_NE(swimAt, 0u);
    ASSERT_NE(diveAt, 0u);
    ASSERT_NE(surfaceAt, 0u);
    ASSERT_NE(outAt, 0u);

    const std::map<unsigned, SwimLine> swim = SwimLines(errors);
    const std::map<unsigned, Place> at = Places(errors);
    ASSERT_TRUE(swim.count(swimAt) && swim.count(surfaceAt) && swim.count(outAt)) << errors;
    // The swim starts in the pool (intro 9405) with the feet at least the
    // swimming depth under its surface; the climb out where it is shallower.
    EXPECT_EQ(swim.at(swimAt).water, std::to_string(datagen::kYardPoolIntroId));
    EXPECT_GE(swim.at(swimAt).depth, datagen::kHeroSwimFromDepth);
    EXPECT_LT(swim.at(outAt).depth, datagen::kHeroWadeBelowDepth);
    EXPECT_EQ(swim.at(outAt).water, std::to_string(datagen::kYardPoolIntroId));
    // Under water the breath falls by a frame's worth each pass and the
    // meter with it; back at the surface it is full again within the refill
    // time.
    const float full = static_cast<float>(datagen::kHeroBreathFrames);
    ASSERT_TRUE(swim.count(surfaceAt - 1)) << errors;
    const float used = full - swim.at(surfaceAt - 1).breath;
    EXPECT_NEAR(used, static_cast<float>(surfaceAt - 1 - diveAt), 2.0f) << errors;
    EXPECT_LT(swim.at(surfaceAt - 1).meter, 100.0f);
    EXPECT_NEAR(swim.at(surfaceAt - 1).meter, 100.0f * swim.at(surfaceAt - 1).breath / full, 0.01f);
    const unsigned refilled = surfaceAt + static_cast<unsigned>(datagen::kHeroBreathRefillFrames);
    ASSERT_TRUE(swim.count(refilled)) << errors;
    EXPECT_FLOAT_EQ(swim.at(refilled).breath, full);
    EXPECT_FLOAT_EQ(swim.at(refilled).meter, 100.0f);
    // At the surface the swimmer floats with its feet the swimming depth
    // under it (it rises at most a few units a frame); diving it went down.
    const unsigned floated = surfaceAt + 30;
    ASSERT_TRUE(swim.count(floated)) << errors;
    EXPECT_NEAR(swim.at(floated).depth, datagen::kHeroSwimFeetDepth, 1.0f) << errors;
    EXPECT_GT(swim.at(surfaceAt - 1).depth, datagen::kHeroSwimFeetDepth + 20.0f) << errors;
    // The end: out of the water, on the floor east of the pool.
    const SwimLine& last = swim.rbegin()->second;
    EXPECT_EQ(last.water, "-") << errors;
    ASSERT_FALSE(at.empty());
    const Place& end = at.rbegin()->second;
    EXPECT_GT(end.x, datagen::kYardPool[2]) << errors;
    EXPECT_NEAR(end.z, 0.0f, 5.0f) << errors;
}
