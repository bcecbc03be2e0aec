// The running game on the demo data (part 1 of 4; the fixture and shared
// helpers are in game_run_fixture.h).
#include "game_run_fixture.h"

#include "datagen/hero_writer.h"
#include "render/layer/demo_render_items.h"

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
                            "[ScriptLog] ScenarioManager: 7\n", "[ScriptLog] demo: scenario activated\n",
                            "[ScriptLog] demo: pack 3\n", "[ScriptLog] demo: shots 0\n"};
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

    // Without its archive content pack 1 is not available.
    ASSERT_TRUE(std::filesystem::remove(data / "PACK1.000"));
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_LOG", "1"}, {"VEMRA_FRAMES", "10"}}, &errors), 0) << errors;
    EXPECT_NE(errors.find("[ScriptLog] demo: pack 0\n"), std::string::npos) << errors;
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
    // holds the crates (between it and the hero), their glows are the run's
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
    // level's 30-frame fade in from black) with the hero standing at its start
    // in the middle, the demo model right of it, and
    // full-screen effects and depth of field set on or off in the settings store:
    // in the top quarter (the sky) the clear colour (0.25, 0.5, 0.75) truncated
    // to bytes, except the yellow band the layer draws on top (x from a quarter
    // to three quarters of the width, the top sixteenth) and the caster; below
    // it the yard's colours, the hero's and the square's; two pixels either
    // side of the band's edges are not judged. With the effects on, the demo's environment record swaps red and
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
        // The demo square (20 units wide, 50 before a 60-degree camera, its
        // centre 15 right of the view's axis) at mid-height right of the
        // middle: a square of 0.3464 x the height in pixels, in the texture's
        // colour (0x80, 0x90, 0xA0) lit by the demo's red lights: red only,
        // the same all over (the falloff curves are flat).
        const double perUnitAt50 = 1.0 / (50.0 * std::tan(1.0471976 / 2.0)) * (height / 2.0);
        const double squareHalf = 10.0 * perUnitAt50;
        const double cx = width / 2.0, cy = height / 2.0;
        const double sx = cx + demo_render::kSquareAcross * perUnitAt50;
        auto inSquare = [&](double x, double y, double margin) {
            return std::abs(x + 0.5 - sx) < squareHalf + margin && std::abs(y + 0.5 - cy) < squareHalf + margin;
        };
        // The shadow caster above it: a square of 5 units at depth 25, its
        // centre 10 above the view's axis and halfway to the square across it
        // (straight above the square's centre in the picture).
        const double perUnitAt25 = 1.0 / (25.0 * std::tan(1.0471976 / 2.0)) * (height / 2.0);
        const double casterHalf = 2.5 * perUnitAt25, casterY = cy - 10.0 * perUnitAt25;
        auto inCaster = [&](double x, double y, double margin) {
            return std::abs(x + 0.5 - sx) < casterHalf + margin && std::abs(y + 0.5 - casterY) < casterHalf + margin;
        };
        const auto* centre = reinterpret_cast<const unsigned char*>(
            image.data() + start + 3 * (size_t{height / 2} * width + static_cast<size_t>(sx)));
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
        // fountains rise to the height of the hero's feet, left of the hero
        // in the middle (not judged), and the right eighth at mid-height,
        // where they used to add their soft spots, is clear (judged after the
        // loop).
        auto inFountain = [&](size_t x, size_t y) {
            const double px = x + 0.5, py = y + 0.5;
            const bool leftOfTheFeet = px > cx - squareHalf && px < cx && py > cy + 0.75 * squareHalf &&
                                       py < cy + 1.5 * squareHalf;
            return leftOfTheFeet || (x >= 7 * size_t{width} / 8 && y >= height / 3 && y <= 2 * size_t{height} / 3);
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
        // The hero, drawn unlit in its own colours, stands in the middle
        // third, its back to the camera.
        const std::array<int, 3> heroFront = rgb(datagen::kHeroFrontColour), heroBack = rgb(datagen::kHeroBackColour);
        auto isHero = [&](const std::array<int, 3>& c) { return c == heroFront || c == heroBack; };
        auto inMiddle = [&](size_t x, size_t y) {
            return x >= width / 3 && x < 2 * size_t{width} / 3 && y >= height / 3 && y < 2 * size_t{height} / 3;
        };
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
                ASSERT_TRUE(inYard(c) || (inMiddle(x, y) && isHero(c)) || atEdge(x, y))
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
        // The square leaves the hero in sight: its back colour covers at
        // least 1 % of the middle third, and none of it is the square's.
        size_t hero = 0, middle = 0, squareThere = 0;
        for (size_t y = height / 3; y < 2 * size_t{height} / 3; ++y)
            for (size_t x = width / 3; x < 2 * size_t{width} / 3; ++x) {
                hero += pixel(x, y) == heroBack;
                squareThere += pixel(x, y) == square && !inSquare(static_cast<double>(x), static_cast<double>(y), 2.0);
                ++middle;
            }
        EXPECT_GE(hero * 100, middle) << "the hero covers " << hero << " of " << middle
                                      << (effects ? " (effects on)" : " (effects off)");
        EXPECT_EQ(squareThere, 0u) << "the square's colour outside its place";
        // Nothing brightens the right eighth at mid-height, where the crates'
        // fountains used to add their soft spots: only the sky and the yard.
        for (size_t y = height / 3; y <= 2 * size_t{height} / 3; ++y)
            for (size_t x = 7 * size_t{width} / 8; x < width; ++x) {
                ASSERT_TRUE(inYard(pixel(x, y)) || atEdge(x, y))
                    << "pixel " << x << ", " << y << (effects ? " (effects on)" : " (effects off)");
            }
        const auto* casterCentre = reinterpret_cast<const unsigned char*>(
            image.data() + start + 3 * (static_cast<size_t>(casterY) * width + static_cast<size_t>(sx)));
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
    // OpenGL: the square's centre (at mid-height, 15 units right of the
    // view's axis at its depth of 50) has with shadows at most three quarters
    // of its red without; green and blue stay 0. Without shadows the spot light adds
    // its red to the level light's (128 in all); with them only the level
    // light reaches the centre (64). Both are lights of the start unit,
    // switched by the frame's unit light update, that the light pass hands
    // the square, and the caster is a scene entity the pass links as the
    // spot's shadow caster. The caster (its centre 10 units above the
    // view's axis at depth 25, straight above the square's centre in the
    // picture) does not shadow itself: both lights reach it either way.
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
        const double perUnitAt50 = perUnitAt25 / 2.0;
        const auto sx = static_cast<size_t>(width / 2.0 + demo_render::kSquareAcross * perUnitAt50);
        out.centre = at(sx, height / 2);
        out.caster = at(sx, static_cast<size_t>(height / 2.0 - 10.0 * perUnitAt25));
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

TEST_F(GameRunTest, TheDemoSquaresInstanceIsDrawnLitBesideTheHeroInEveryView) {
    // OpenGL, effects, depth of field and shadows off, 60 frames: the square
    // of the corridor's "demo_square" instance, behind the portal, lit by
    // both lights at its centre (at mid-height, 15 units right of the view's
    // axis at its depth of 50), the hero standing at its start in the middle
    // (its blue back between the square and the picture's middle); the clear
    // colour in the top corners, the floor in the bottom ones and at the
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
    const double perUnitAt50 = 1.0 / (50.0 * std::tan(1.0471976 / 2.0)) * (height / 2.0);
    const auto sx = static_cast<size_t>(width / 2.0 + demo_render::kSquareAcross * perUnitAt50);
    const std::array<int, 3> centre = at(sx, height / 2);
    EXPECT_NEAR(centre[0], 128, 3);
    EXPECT_EQ(centre[1], 0);
    EXPECT_EQ(centre[2], 0);
    // The hero's back crosses the row a little below the middle (its body,
    // 150 below the look point at the middle, reaches from about 1 % above
    // the middle to 14 % below it).
    const std::array<int, 3> back{static_cast<int>(datagen::kHeroBackColour >> 16 & 0xFF),
                                  static_cast<int>(datagen::kHeroBackColour >> 8 & 0xFF),
                                  static_cast<int>(datagen::kHeroBackColour & 0xFF)};
    size_t heroRow = 0;
    for (size_t x = width / 3; x < sx; ++x) heroRow += at(x, height / 2 + height / 20) == back;
    EXPECT_GT(heroRow, 0u) << "the hero stands beside the square, in sight";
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
    // Stored as a blob: its size word, then the zlib stream of the container.
    const std::string stored = ReadFile(file);
    ASSERT_GT(stored.size(), 4u);
    EXPECT_NE(stored.substr(0, 4), "RGMH");
    const std::string bytes = ReadSaveContainer(file);
    ASSERT_GT(bytes.size(), 8232u + 40 + 0x180000u);
    EXPECT_EQ(bytes.size(), static_cast<uint8_t>(stored[0]) | static_cast<uint8_t>(stored[1]) << 8 |
                                static_cast<uint8_t>(stored[2]) << 16 | static_cast<size_t>(static_cast<uint8_t>(stored[3])) << 24);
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

    // A byte changed inside the part of the container stored plain, as older
    // saves are, fails its CRC: the load is refused, the game runs on.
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
    // enemy behind the player; the 16 squares under the block on that path
    // give way to the block's top.
    EXPECT_EQ(areas, 2800 - 16 + 1);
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
    // free torch, the ledge crate, the box floating in the demo water, the
    // demo lift's platform and the yard's push block, and each demo enemy's
    // proxy capsule.
    EXPECT_NE(errors.find(", bodies 12, world steps 119"), std::string::npos) << errors;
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
