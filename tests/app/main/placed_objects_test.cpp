// The demo's placed objects in the running game: what they collide as.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "support/game_process.h"
#include "support/temp_dir.h"
#include "demo_data_copy.h"

namespace {

namespace fs = std::filesystem;

// The demo turntable's two collision primitives are the only placed-object
// geometries of the demo units: they exist from its birth to the last pass.
TEST(PlacedObjects, TheDemoTurntablesPrimitivesAreCollisionGeometriesInTheRunningGame) {
    const fs::path dir = MakeTempDir((fs::temp_directory_path() / "vemra-placed-XXXXXX").string());
    const fs::path data = dir / "data";
    ASSERT_TRUE(demo_data::CopyDemoData(data));
    fs::create_directories(dir / "runtime");
    const std::map<std::string, std::string> env = {
        {"VEMRA_HEADLESS", "1"},
        {"SDL_VIDEODRIVER", "dummy"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"VEMRA_GFX", "null"},
        {"VEMRA_FRAMES", "60"},
        {"VEMRA_CONFIG_DIR", (dir / "config").string()},
        {"XDG_RUNTIME_DIR", (dir / "runtime").string()},
        {"XDG_STATE_HOME", (dir / "state").string()},
        {"VEMRA_SAVE_DIR", (dir / "saves").string()},
        {"VEMRA_DATA", ""},
        {"VEMRA_ONLINE", ""},
        {"VEMRA_LOG", ""},
        {"VEMRA_INPUT", ""},
    };
    testing_game::ChildProcess game(VEMRA_EXE, {}, env, data, dir / "stderr.txt");
    ASSERT_EQ(game.Wait(180), 0) << game.Errors();
    const std::string errors = game.Errors();
    const size_t at = errors.find(", object geometries ");
    ASSERT_NE(at, std::string::npos) << errors;
    int geometries = -1;
    ASSERT_EQ(std::sscanf(errors.c_str() + at, ", object geometries %d", &geometries), 1) << errors;
    EXPECT_EQ(geometries, 2) << "the turntable's ball and sphere";
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
