// The running game at the yard's block: a short route from the start runs
// east, then south up to the block's north face; holding the grab button the
// hero takes hold, pushes the block south, pulls it back and lets go.
#include "game_run_fixture.h"

#include "datagen/hero_push.h"
#include "datagen/yard_traversal.h"

namespace {

// The route: a left turn to face east, a run along the start's row to the
// block's column (the stick's left: the demo cinematic's camera, looking
// south, shows the hero from pass 30 to 90), a right turn to face south, a short run that stops a
// little short of the block, then the grab held from pass 215 to 435: the
// stick forward (a push) from 230, back (a pull) from 375, at rest from 430.
constexpr const char* kBlockRoute =
    "30 axis0 -1\n"
    "38 axis0 0\n"
    "45 axis0 -1\n"
    "148 axis0 0\n"
    "168 axis0 1\n"
    "176 axis0 0\n"
    "185 axis1 -1\n"
    "199 axis1 0\n"
    "215 B_Button 1\n"
    "230 axis1 -1\n"
    "375 axis1 1\n"
    "430 axis1 0\n"
    "435 B_Button 0\n";
constexpr int kBlockPasses = 470;

struct Point {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The block's body and the hero, by main-loop pass (the pass of the last
// player or state line before each physics line).
struct Track {
    std::map<unsigned, Point> block, hero;
};

Track Tracks(const std::string& errors) {
    Track t;
    unsigned pass = 0;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        unsigned p = 0;
        int player = -1;
        Point at;
        if (std::sscanf(line.c_str(), "trace player pass %u player %d pos %f %f %f", &p, &player, &at.x, &at.y,
                        &at.z) == 5) {
            pass = p;
            if (player == 0) t.hero[p] = at;
        } else if (std::sscanf(line.c_str(), "trace sc pass %u", &p) == 1) {
            pass = p;
        } else if (std::sscanf(line.c_str(), "trace physics body yard_block00 %f %f %f", &at.x, &at.y, &at.z) == 3) {
            t.block[pass] = at;
        }
    }
    return t;
}

}  // namespace

// One run shows the block whole: it stands still until the hero takes hold,
// moves at least 250 the way the hero faces while it pushes and comes back
// at least 80 while it pulls, staying on its line; the hero keeps to the
// face it holds; once let go the block comes to rest and the hero stands.
TEST_F(GameRunTest, TheHeroPushesAndPullsTheBlock) {
    const fs::path script = dir.Path() / "block.txt";
    {
        std::ofstream out(script);
        out << kBlockRoute;
    }
    const std::map<std::string, std::string> env = {{"VEMRA_FRAMES", std::to_string(kBlockPasses)},
                                                    {"VEMRA_TRACE", "player,sc,physics"},
                                                    {"VEMRA_INPUT", script.string()}};
    std::string errors;
    ASSERT_EQ(RunToEnd({}, env, &errors), 0) << errors.substr(0, 4000);

    std::vector<std::string> states;
    unsigned grabAt = 0, pushAt = 0, pullAt = 0, releaseAt = 0;
    for (const StateTraceLine& t : StateTrace(errors)) {
        if (t.agent != 0 || t.pass <= 212) continue;
        states.push_back(t.state);
        if (t.state == "hero_push_grab" && grabAt == 0) grabAt = t.pass;
        if (t.state == "hero_push") pushAt = t.pass;
        if (t.state == "hero_pull") pullAt = t.pass;
        if (t.state == "hero_push_release") releaseAt = t.pass;
    }
    const std::vector<std::string> expected = {"hero_push_grab", "hero_push",         "hero_pull",
                                               "hero_push_grab", "hero_push_release", "hero_idle"};
    EXPECT_EQ(states, expected);
    ASSERT_TRUE(grabAt != 0 && pushAt != 0 && pullAt != 0 && releaseAt != 0);

    const Track track = Tracks(errors);
    ASSERT_FALSE(track.block.empty());
    const auto blockAt = [&](unsigned pass) {
        auto it = track.block.upper_bound(pass);
        EXPECT_NE(it, track.block.begin());
        return std::prev(it)->second;
    };
    // Still where it was placed until the grab.
    for (const auto& [pass, at] : track.block) {
        if (pass >= grabAt) break;
        EXPECT_NEAR(at.x, datagen::kYardBlockAt[0], 1.0f) << "pass " << pass;
        EXPECT_NEAR(at.y, datagen::kYardBlockAt[1], 1.0f) << "pass " << pass;
    }
    // The push carries it south (the hero faces -y), the pull brings it back.
    const Point pushed = blockAt(pullAt), pulled = blockAt(releaseAt);
    EXPECT_LE(pushed.y, datagen::kYardBlockAt[1] - 250.0f);
    EXPECT_GE(pulled.y, pushed.y + 80.0f);
    for (const auto& [pass, at] : track.block) EXPECT_NEAR(at.x, datagen::kYardBlockAt[0], 5.0f) << "pass " << pass;
    // Through the push and the pull the hero stands off the block's north
    // face, the way it took hold.
    for (unsigned pass = pushAt + 5; pass < releaseAt; pass += 5) {
        ASSERT_TRUE(track.hero.count(pass));
        const Point hero = track.hero.at(pass), block = blockAt(pass);
        EXPECT_NEAR(hero.x, block.x, 5.0f) << "pass " << pass;
        EXPECT_NEAR(hero.y - block.y, 0.5f * datagen::kYardBlockSize + datagen::kYardBlockStandOff, 15.0f)
            << "pass " << pass;
    }
    // Let go, it comes to rest.
    const Point late = blockAt(kBlockPasses - 10), last = blockAt(kBlockPasses);
    EXPECT_NEAR(last.y, late.y, 2.0f);
    EXPECT_NEAR(last.x, late.x, 2.0f);
}
