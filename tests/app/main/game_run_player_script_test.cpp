// The running game's player script natives: the demo's player script takes
// player 0 through the multiplayer data and reads its health, its pool
// maximum and a character's name, once.
#include "game_run_fixture.h"

namespace {

using namespace game_run;

TEST_F(GameRunTest, TheDemoReadsPlayerZerosHealthPoolAndACharactersName) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "30"}, {"VEMRA_LOG", "1"}}, &errors), 0) << errors;
    for (const char* line : {"[ScriptLog] demo: player health 100 100\n", "[ScriptLog] demo: pool max 20\n",
                             "[ScriptLog] demo: character demo hero\n"}) {
        const size_t at = errors.find(line);
        ASSERT_NE(at, std::string::npos) << line << errors;
        EXPECT_EQ(errors.find(line, at + 1), std::string::npos) << "once: " << line;
    }
}

}  // namespace
