// The running game's foot probes: the hero lands from the start, then walks
// the first stretch of the walkthrough and jumps onto the platform.
#include "game_run_fixture.h"

namespace {

// After the landing each foot is planted once (event 4) before anything
// else, and a foot's events alternate: never two plants or two lifts in a
// row, whatever the walk and the jump do.
TEST_F(GameRunTest, EachFootIsPlantedOnceAfterTheLandingAndItsEventsAlternate) {
    const fs::path script = data / "walkthrough.txt";
    ASSERT_TRUE(fs::exists(script));
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "200"}, {"VEMRA_TRACE", "player-foot"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    std::map<int, std::vector<int>> events;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);) {
        unsigned pass = 0;
        int player = -1, foot = 0, event = 0;
        if (std::sscanf(line.c_str(), "trace player-foot pass %u player %d foot %d event %d", &pass, &player, &foot,
                        &event) == 4 &&
            player == 0)
            events[foot].push_back(event);
    }
    ASSERT_EQ(events.size(), 2u) << errors;
    for (const auto& [foot, list] : events) {
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front(), 4) << "foot " << foot << " lands first";
        for (size_t i = 1; i < list.size(); ++i) EXPECT_NE(list[i], list[i - 1]) << "foot " << foot << " event " << i;
        EXPECT_GE(list.size(), 2u) << "the jump lifts foot " << foot;
    }
}

}  // namespace
