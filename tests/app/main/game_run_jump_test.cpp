// The running game's jump links: the demo enemy behind the player jumps up
// onto the block by its third waypoint and lands on the link's end.
#include "game_run_fixture.h"

#include "datagen/demo_enemy.h"

namespace game_run {
namespace {

TEST_F(GameRunTest, ThePatrollingEnemyJumpsOntoTheBlockAndWalksOn) {
#if defined(VEMRA_SANITIZE) && !defined(VEMRA_TSAN)
    // A long run (about half a minute under these sanitizers on two cores)
    // whose paths the whole walkthrough and the shorter enemy runs take there
    // too: the ThreadSanitizer build runs it, and keeps the cold run in its
    // budget.
    GTEST_SKIP() << "runs in the ThreadSanitizer build";
#endif
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "700"}, {"VEMRA_TRACE", "enemy"}}, &errors), 0) << errors.substr(0, 4000);
    // The up link's end, from where the enemy stands at its birth (0, 2800).
    const float endX = datagen::kDemoJumpUp[1][0], endY = 2800.0f + datagen::kDemoJumpUp[1][1];
    std::vector<std::string> sequence;
    float landX = 0.0f, landY = 0.0f, landZ = -1.0f;
    std::istringstream lines(errors);
    std::string line;
    while (std::getline(lines, line)) {
        char name[64] = {}, from[32] = {}, to[32] = {}, leaf[32] = {};
        int layer = -1;
        float at[3];
        if (std::sscanf(line.c_str(), "trace enemy switch %63s layer %d %31s -> %31s leaf %31s at %f %f %f", name,
                        &layer, from, to, leaf, &at[0], &at[1], &at[2]) != 8 ||
            std::string(name) != "demo_enemy01" || layer != 0)
            continue;
        const std::string f = from, t = to;
        if (f.rfind("Jump", 0) == 0 || t.rfind("Jump", 0) == 0) sequence.push_back(f + " -> " + t);
        if (f == "JumpLand" && landZ < 0.0f) {
            landX = at[0], landY = at[1], landZ = at[2];
            EXPECT_EQ(t, "MoveIdle") << line;
        }
    }
    ASSERT_GE(sequence.size(), 4u) << errors.substr(0, 4000);
    EXPECT_TRUE(sequence[0] == "MoveToPosition -> JumpAlign" || sequence[0] == "MoveToPosition -> JumpStart")
        << sequence[0];
    const size_t loop = std::find(sequence.begin(), sequence.end(), "JumpStart -> JumpLoop") - sequence.begin();
    ASSERT_LT(loop + 1, sequence.size());
    EXPECT_EQ(sequence[loop + 1], "JumpLoop -> JumpLand");
    EXPECT_LT(std::hypot(landX - endX, landY - endY), 60.0f);
    EXPECT_NEAR(landZ, datagen::kDemoJumpBlockHeight, 1.0f) << "on the block's top";
}

}  // namespace
}  // namespace game_run
