// The running game on the demo data (part 4 of 4; the fixture and shared
// helpers are in game_run_fixture.h).
#include "game_run_fixture.h"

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


TEST_F(GameRunTest, TheGameCameraStandsBehindTheHeroLookingAtItFromTheFirstFrames) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "camera"}}, &errors), 0) << errors;
    // The demo cinematic takes the camera from about frame 29 to the run's
    // end, so the exit line names the cinematic camera; the game camera's
    // frames are those before it.
    EXPECT_NE(errors.find(", camera mode 7"), std::string::npos) << errors;
    const std::vector<int> cinematic = CinematicCameraFrames(errors);
    ASSERT_FALSE(cinematic.empty()) << errors;
    EXPECT_EQ(cinematic.back() - cinematic.front() + 1, static_cast<int>(cinematic.size())) << "one run of frames";
    const std::vector<CameraTraceLine> trace = CameraTrace(errors);
    ASSERT_GT(trace.size(), 25u) << errors;
    EXPECT_EQ(trace.back().frame + 1, cinematic.front()) << "the game camera up to the cinematic";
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
    // Standing still, it keeps its place (the last ten frames before the
    // cinematic).
    const CameraTraceLine& a = trace[trace.size() - 10];
    const CameraTraceLine& b = trace.back();
    EXPECT_NEAR(Length3(a.pos, b.pos), 0.0f, 0.01f);
}

TEST_F(GameRunTest, TheRightStickTurnsTheGameCameraAboutTheHeroAtItsDistance) {
    // The controller's axis 2, its right stick across (a script names it
    // so: the headless device is no pad), held from pass 100, once the demo
    // cinematic (about frames 29 to 89) has given the game camera back.
    const fs::path script = dir.Path() / "look.txt";
    {
        std::ofstream out(script);
        out << "100 axis2 1\n";
    }
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "160"}, {"VEMRA_TRACE", "camera"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    const std::vector<CameraTraceLine> trace = CameraTrace(errors);
    ASSERT_GT(trace.size(), 90u) << errors;
    const std::vector<int> cinematic = CinematicCameraFrames(errors);
    ASSERT_FALSE(cinematic.empty()) << errors;
    ASSERT_LT(cinematic.back(), 97) << "the game camera back before the stick moves";
    auto bearing = [](const CameraTraceLine& t) { return std::atan2(t.pos[1] - t.look[1], t.pos[0] - t.look[0]); };
    const CameraTraceLine* before = nullptr;
    for (const CameraTraceLine& t : trace)
        if (t.frame <= 97) before = &t;
    ASSERT_NE(before, nullptr);
    const CameraTraceLine& after = trace.back();
    EXPECT_GT(std::fabs(std::remainder(bearing(after) - bearing(*before), 2.0f * 3.14159265f)), 30.0f * 3.14159265f / 180.0f)
        << "turned about the pivot";
    // Its distance stays until the turn brings the probe objects about the
    // start between camera and hero; they pull it in, never out.
    for (const CameraTraceLine& t : trace) {
        if (t.frame <= 106) EXPECT_NEAR(Length3(t.pos, t.look), 900.0f, 1.0f) << "the distance stays, frame " << t.frame;
        EXPECT_LE(Length3(t.pos, t.look), 901.0f) << "frame " << t.frame;
    }
}

// The yard's wall keeps the camera in: the hero runs toward the camera to
// the wall behind it, then the right stick tips the camera down until the
// wall (400 high) stands between them. The camera comes toward the hero,
// its probe (radius 20) on the yard's side of the wall, and never stands
// inside the wall's box. The run starts once the demo cinematic (about
// frames 29 to 89) has given the game camera back behind the hero.
TEST_F(GameRunTest, TheYardsWallPullsTheGameCameraTowardTheHero) {
    const fs::path script = dir.Path() / "wall.txt";
    std::ofstream(script) << "100 axis1 1\n210 axis1 0\n240 axis3 -1\n256 axis3 0\n";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "280"}, {"VEMRA_TRACE", "camera"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    const std::vector<CameraTraceLine> trace = CameraTrace(errors);
    ASSERT_GT(trace.size(), 210u) << errors;
    const std::vector<int> cinematic = CinematicCameraFrames(errors);
    ASSERT_FALSE(cinematic.empty()) << errors;
    ASSERT_LT(cinematic.back(), 97) << "the game camera back before the stick moves";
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
// registered sizes. Each enemy's first evaluation chooses its peaceful
// branch's Idle, which stands it in the "Idle" state; the one in front then
// detects the player and its Combat branch takes over with its own Idle (the
// chain line after each switch names the branch), while the one behind walks
// its patrol. The switches are counted on the exit line with the trees'
// evaluations.
TEST_F(GameRunTest, TheDemoEnemiesAreBornWithTheirBlocksAndHoldAWeaponFromTheirFirstInitTurn) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_TRACE", "enemy,sense"}}, &errors), 0) << errors;
    std::map<std::string, int> lines;
    std::map<int, int> armed;   // enemies holding their weapon, by frame
    std::set<float> frontHeights;
    std::istringstream in(errors);
    std::map<std::string, int> trees;
    std::map<std::string, int> switched;
    std::map<std::string, std::vector<std::string>> chains;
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
            EXPECT_EQ(bytes, 24 * 48 + 64 + 96 + 2 * (64 + 96 + 64) + 112 + 96 + 112 + 96 + 3 * 96 + 2 * 80 + 144 +
                                 64 + 2 * 96 + 2 * 80)
                << "the root, 23 nodes of 48 bytes, Spawn's 64, Puppet's 96, two of Patrol's 64, PatrolMove's 96 "
                   "and PatrolAnim's 64, CloseCombat's 112, RangedCombat's 96, Investigate's 112, "
                   "InvestigateMove's 96, three of Close's 96, two of MoveToGuardZone's 80, Flee's 144, "
                   "Melee's 64, two of MeleeZombie's 96, ReactGrenadeAttach's 80 and ReactToPlayerDeath's 80: "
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
            // Each stands in "Idle" first; the one in front then stands in
            // its combat branch's "Idle", the one behind walks its patrol
            // path.
            if (switched[name] == 0) {
                EXPECT_STREQ(from, "(none)") << line;
                EXPECT_STREQ(to, "Idle") << line;
                EXPECT_STREQ(leaf, "Idle") << line;
            } else if (std::string(name) == "demo_enemy00") {
                EXPECT_EQ(switched[name], 1) << line;
                EXPECT_STREQ(from, "Idle") << line;
                EXPECT_STREQ(to, "Idle") << line;
                EXPECT_STREQ(leaf, "Idle") << line;
            } else {
                EXPECT_STREQ(name, "demo_enemy01") << line;
                EXPECT_STREQ(leaf, "PatrolMove") << line;
            }
            ++switched[name];
            continue;
        }
        if (line.rfind("trace enemy chain ", 0) == 0) {
            char name[64] = {}, chain[128] = {};
            ASSERT_EQ(std::sscanf(line.c_str(), "trace enemy chain %63s %127s", name, chain), 2) << line;
            chains[name].push_back(chain);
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
    EXPECT_EQ(switched["demo_enemy00"], 2);
    EXPECT_EQ(chains["demo_enemy00"], (std::vector<std::string>{"NonCombat>Idle", "Combat>Idle"}))
        << "the Combat branch takes over once the player is detected";
    EXPECT_GE(switched["demo_enemy01"], 3) << "Idle, then MoveIdle and MoveToPosition towards its first waypoint";
    ASSERT_FALSE(chains["demo_enemy01"].empty());
    EXPECT_EQ(chains["demo_enemy01"].front(), "NonCombat>Idle");
    for (const std::string& chain : chains["demo_enemy01"])
        EXPECT_EQ(chain.rfind("NonCombat>", 0), 0u) << chain << ": the one behind never senses the player";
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
// pictures are taken: for its 2 s the camera player 0 looks through sways
// along its own right axis, 31.605 x sin(2 pi t) with t the shake's time
// before the frame's step, then stands where it stood. It starts while the
// demo cinematic holds the camera (frames about 29 to 89): the cinematic's
// shot keeps to the upright plane x = 0 through the hero with its right axis
// along -x (it pushes in along its line of sight), so the shake alone moves
// it across; it ends on the game camera, back behind the hero, whose pose
// at the run's end is the one it sways about.
TEST_F(GameRunTest, TheDemoShakeSwaysTheCameraAlongItsRightAxisForTwoSeconds) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "135"}, {"VEMRA_TRACE", "camera"}}, &errors), 0) << errors;
    EXPECT_NE(errors.find(", shakes started 1"), std::string::npos) << errors;
    struct Line {
        float dt;
        int mode;
        float pos[3], right[3];
    };
    std::map<int32_t, Line> frames;
    std::istringstream lines(errors);
    std::string line;
    while (std::getline(lines, line)) {
        int frame = -1, layer = -1;
        Line l{};
        if (std::sscanf(line.c_str(), "trace camera frame %d dt %f mode %d layer %d pos %f %f %f right %f %f %f", &frame,
                        &l.dt, &l.mode, &layer, &l.pos[0], &l.pos[1], &l.pos[2], &l.right[0], &l.right[1],
                        &l.right[2]) == 10)
            frames[frame] = l;
    }
    ASSERT_TRUE(frames.count(40)) << errors;
    ASSERT_EQ(frames[40].mode, 7) << "the cinematic's shot";
    ASSERT_FALSE(frames.empty());
    const Line settled = frames.rbegin()->second;
    ASSERT_EQ(settled.mode, 11) << "the game camera at the run's end";
    auto offset = [&](const Line& l, int32_t k) { return l.pos[k] - settled.pos[k]; };
    auto along = [&](const Line& l) {
        if (l.mode == 7) return -l.pos[0];
        return offset(l, 0) * settled.right[0] + offset(l, 1) * settled.right[1] + offset(l, 2) * settled.right[2];
    };
    int32_t first = -1;
    for (const auto& [frame, l] : frames)
        if (frame > 40 && std::fabs(along(l)) > 0.01f && first < 0) first = frame;
    ASSERT_GT(first, 61) << "after the pictures: " << errors;
    // The frame before the first swaying one played t = 0.
    float t = 0.0f;
    int32_t swaying = 0, cinematic = 0, game = 0;
    for (auto it = frames.find(first - 1); it != frames.end(); ++it) {
        const Line& l = it->second;
        const float expected = t < 2.0f ? 31.605f * std::sin(2.0f * 3.14159265f * t) : 0.0f;
        EXPECT_NEAR(along(l), expected, 0.6f) << "frame " << it->first << " t " << t;
        if (l.mode == 7) {
            EXPECT_NEAR(l.right[0], -1.0f, 1e-4f) << "frame " << it->first;
            ++cinematic;
        } else {
            const float off[3] = {offset(l, 0) - along(l) * settled.right[0], offset(l, 1) - along(l) * settled.right[1],
                                  offset(l, 2) - along(l) * settled.right[2]};
            EXPECT_NEAR(std::sqrt(off[0] * off[0] + off[1] * off[1] + off[2] * off[2]), 0.0f, 0.05f)
                << "frame " << it->first;
            ++game;
        }
        if (t < 2.0f) ++swaying;
        t += l.dt;
    }
    EXPECT_GE(swaying, 59);
    EXPECT_GT(cinematic, 10) << "the shake moves the cinematic camera";
    EXPECT_GT(game, 10) << "and the game camera after it";
    EXPECT_GT(t, 2.2f) << "the run goes on past the shake";
}

// Sound definitions play as trees: the start marker's trigger plays the demo
// tone (an assignment over a sequence of two passes of the 1 s 440 Hz wave)
// when the unit loads, on one voice at a time (the other voice at the peak is
// the demo speech stream's).
TEST_F(GameRunTest, TheDemoToneFromTheStartMarkerPlaysTwoPassesOf440HzOnOneVoice) {
    const fs::path wav = dir.Path() / "tone.wav";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "150"}, {"VEMRA_AUDIO_DUMP", wav.string()}}, &errors), 0) << errors;
    // The tone's two and the demo cinematic's stream voice.
    EXPECT_NE(errors.find(", voices peak 3"), std::string::npos) << errors;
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
    // The speech and the demo cinematic, which the globals script plays.
    EXPECT_NE(errors.find(", streams opened 2"), std::string::npos) << errors;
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
    std::map<std::string, std::string> joinerEnv = machine("joinuser", "joiner");
    joinerEnv["VEMRA_TRACE"] = "flow";
    const GameProcess joiner = Start({"-main_menu", "+connect_lobby", lobby}, joinerEnv);
    // Each plays the front end's intro at its second pass and switches its
    // flow after it: a window closed during the movie still ends that pass,
    // whose network step would hear the other machine's link close first.
    const bool met = waitFor(host.errorLog, "[OnlineMP] player joinuser joined") &&
                     waitFor(joiner.errorLog, "[OnlineMP] player hostuser joined") &&
                     waitFor(host.errorLog, "GameFlow: state 0 -> ") && waitFor(joiner.errorLog, "GameFlow: state 0 -> ") &&
                     waitFor(joiner.errorLog, "[ScriptLog] demo: online event 1\n") &&
                     waitFor(joiner.errorLog, "[ScriptLog] demo: lobby ");
    // The host ends first and alone: ended together, either machine's last
    // pass could hear the other's link close before its exit line. The
    // joiner then hears the host leave, and still ends cleanly.
    ::kill(host.pid, SIGTERM);
    EXPECT_EQ(Wait(host), 0);
    ::kill(joiner.pid, SIGTERM);
    EXPECT_EQ(Wait(joiner), 0);
    const std::string hostLog = ReadFile(host.errorLog);
    const std::string joinerLog = ReadFile(joiner.errorLog);
    ASSERT_TRUE(met) << hostLog << joinerLog;
    EXPECT_NE(joinerLog.find(std::string("[OnlineMP] entered lobby ") + lobby), std::string::npos) << joinerLog;
    // The joiner goes from the main menu to the join screen (the requests of
    // 19 and 22 on the way only fill the back history), whose online screen
    // hears the lobby joined there.
    const size_t toJoin = joinerLog.find(" 2 5\n");
    ASSERT_NE(toJoin, std::string::npos) << joinerLog;
    EXPECT_GT(joinerLog.find("[ScriptLog] demo: online event 1\n", toJoin), toJoin) << joinerLog;
    EXPECT_NE(joinerLog.find("[ScriptLog] demo: online event 1\n", toJoin), std::string::npos) << joinerLog;
    EXPECT_NE(hostLog.find(", net state 2"), std::string::npos) << hostLog << joinerLog;
    // The join screen's open event searched the lobbies before the join
    // went out (the menus run before the frame's network step): the host's
    // one, on one page.
    EXPECT_NE(joinerLog.find("[ScriptLog] demo: lobby hostuser pages 1\n"), std::string::npos) << joinerLog;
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

// ---- The enemies' AI switch and the level scripts' sensors ----

namespace {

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

size_t CountLines(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

}  // namespace

// Between the globals' two calls of the enemy-AI switch every enemy is
// disabled (flag bit 0) and hidden by that disable (bit 36 and the instance's
// hidden flag); before the first and after the second none is.
TEST_F(GameRunTest, TheGlobalsSwitchTheEnemyAiOffAndOnAndTheEnemiesHideMeanwhile) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "60"}, {"VEMRA_TRACE", "enemy"}, {"VEMRA_LOG", ""}}, &errors), 0) << errors;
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

// The demo enemies' script, the trigger around the player start and the
// unit script's range sensor each speak once.
TEST_F(GameRunTest, EnemyTriggerAndSensorEachSpeakOnce) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "120"}, {"VEMRA_LOG", "1"}, {"VEMRA_INPUT", ""}}, &errors), 0) << errors;
    EXPECT_EQ(CountLines(errors, "[ScriptLog] demo: enemy saw player\n"), 1u) << "the back enemy never sees the player";
    EXPECT_EQ(CountLines(errors, "[ScriptLog] demo: player inside\n"), 1u) << errors;
    EXPECT_EQ(CountLines(errors, "[ScriptLog] demo: sensor entered\n"), 1u) << "one shot";
    EXPECT_EQ(CountLines(errors, "[ScriptLog] demo: trigger enabled 1\n"), 1u);
    EXPECT_EQ(CountLines(errors, "[ScriptLog] demo: trigger enabled 0\n"), 1u);
    EXPECT_LT(errors.find("demo: trigger enabled 1"), errors.find("demo: trigger enabled 0"));
    EXPECT_EQ(errors.find("Sensor attach failed"), std::string::npos);
    EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
}
