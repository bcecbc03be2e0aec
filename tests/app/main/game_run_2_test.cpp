// The running game on the demo data (part 2 of 4; the fixture and shared
// helpers are in game_run_fixture.h).
#include "game_run_fixture.h"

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
    const std::string bytes = ReadSaveContainer(saves / "autosave.vemrasave");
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
    const std::string bytes = ReadSaveContainer(saves / "autosave.vemrasave");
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
    const std::string bytes = ReadSaveContainer(saves / "autosave.vemrasave");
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
        EXPECT_EQ(entries, 27u) << line;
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

TEST_F(GameRunTest, AScriptedPressMovesThePlayersStateControlAndAReleaseMovesItBack) {
    const fs::path script = dir.Path() / "input.txt";
    std::ofstream(script) << "# press player button 0 (action 1, the probe's) at pass 40, let go at 70\n"
                          << "40 button0 1\n"
                          << "70 BUTTON0 0   # any case\n";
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
    std::ofstream(script) << "40 button0 1\n";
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
    std::ofstream(script) << "40 button0 1\n";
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
    std::ofstream(script) << "40 button0 1\n";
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
