// The running game on the demo data (part 3 of 4; the fixture and shared
// helpers are in game_run_fixture.h).
#include "game_run_fixture.h"

// Held long enough, the pressed state takes off: the jump and the air state
// both run the velocity frame and the in-air process, the flight keeps the
// ledge the search found as its target, and the air state lands by time
// (the instance itself does not move without a movement step).
TEST_F(GameRunTest, AHeldPressTakesOffIntoTheAirKeepsTheLedgeAsTargetAndLandsByTime) {
    const fs::path script = dir.Path() / "input.txt";
    std::ofstream(script) << "40 button0 1\n";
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
