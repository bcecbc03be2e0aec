// The running game on the yard's traversal course: the walkthrough's part
// after its first 340 passes takes the hero to the ledge wall, where it
// catches the ledge from a running jump, hangs, shimmies along it, hangs
// again, climbs up onto the walkway on the wall's top and walks on it.
#include "game_run_fixture.h"

#include "datagen/hero_states.h"
#include "datagen/hero_traversal.h"
#include "datagen/hero_writer.h"
#include "datagen/yard_traversal.h"

namespace {

struct PlayerPlace {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

std::map<unsigned, PlayerPlace> PlayerPlaces(const std::string& errors) {
    std::map<unsigned, PlayerPlace> at;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        unsigned pass = 0;
        int player = -1;
        PlayerPlace p;
        if (std::sscanf(line.c_str(), "trace player pass %u player %d pos %f %f %f", &pass, &player, &p.x, &p.y, &p.z) ==
                5 &&
            player == 0)
            at[pass] = p;
    }
    return at;
}

std::string TraceLines(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("trace ", 0) == 0) out += line + "\n";
    return out;
}

}  // namespace

// The running jump at the ledge wall: a search of the airborne states finds
// the ledge (markup 40) along the hands' arc, the hero catches it and hangs
// from it with its hands on the wall's top edge: its feet the hands' height
// below the ledge and the hands' reach out from it, held still there (no
// fall, no slide) with the ledge as its support. The stick to the left then
// shimmies it south along the ledge, its hands on the edge and its feet
// where they hung, and letting go hangs it still again. The stick ahead then
// climbs it up onto the walkway (the wall's top), where it lets go of the
// ledge, stands and walks on. The first 340 passes take the states they
// always took; two runs give the same lines.
TEST_F(GameRunTest, TheWalkthroughCatchesTheLedgeHangsShimmiesAndClimbsUpOntoTheWalkway) {
    const fs::path script = data / "walkthrough.txt";
    ASSERT_TRUE(fs::exists(script));
    const std::map<std::string, std::string> env = {{"VEMRA_FRAMES", std::to_string(datagen::kHeroWalkwayEndPass)},
                                                    {"VEMRA_TRACE", "player,sc,jump,markup-follow"},
                                                    {"VEMRA_INPUT", script.string()}};
    std::string errors, again;
    ASSERT_EQ(RunToEnd({}, env, &errors), 0) << errors;
    ASSERT_EQ(RunToEnd({}, env, &again), 0) << again;
    EXPECT_EQ(TraceLines(errors), TraceLines(again)) << "two runs, the same lines";

    std::vector<std::string> before, after;
    unsigned catchAt = 0, hangAt = 0, shimmyAt = 0, backAt = 0, climbAt = 0, standAt = 0;
    for (const StateTraceLine& t : StateTrace(errors)) {
        if (t.agent != 0) continue;
        (t.pass <= 340 ? before : after).push_back(t.state);
        if (t.state == "hero_ledge_catch") catchAt = t.pass;
        if (t.state == "hero_hang") (hangAt == 0 ? hangAt : backAt) = t.pass;
        if (t.state == "hero_shimmy_left") shimmyAt = t.pass;
        if (t.state == "hero_climb_up") climbAt = t.pass;
        if (t.state == "hero_idle" && climbAt != 0 && standAt == 0) standAt = t.pass;
    }
    const std::vector<std::string> first = {
        "hero_idle",      "hero_turn_left", "hero_idle", "hero_walk_start", "hero_walk",     "hero_run",
        "hero_walk_stop", "hero_idle",      "hero_turn_right", "hero_idle", "hero_run",      "hero_run_jump",
        "hero_fall",      "hero_land",      "hero_idle", "hero_run",        "hero_drop",     "hero_fall",
        "hero_land",      "hero_idle",      "hero_run",  "hero_walk_stop",  "hero_idle"};
    EXPECT_EQ(before, first) << errors;
    const std::vector<std::string> then = {"hero_turn_right", "hero_run",        "hero_walk_stop",
                                           "hero_idle",       "hero_turn_right", "hero_run",
                                           "hero_run_jump",   "hero_ledge_catch", "hero_hang",
                                           "hero_shimmy_left", "hero_hang",        "hero_climb_up",
                                           "hero_idle",       "hero_walk_start", "hero_walk",
                                           "hero_walk_stop",  "hero_idle"};
    EXPECT_EQ(after, then) << errors;
    EXPECT_EQ(shimmyAt, static_cast<unsigned>(datagen::kHeroShimmyStartPass)) << errors;
    EXPECT_EQ(backAt, static_cast<unsigned>(datagen::kHeroShimmyEndPass)) << errors;
    EXPECT_EQ(climbAt, static_cast<unsigned>(datagen::kHeroClimbStartPass)) << errors;
    // The climb lasts its animation, then the hero stands.
    EXPECT_EQ(standAt, climbAt + 1 + datagen::kHeroClimbUpKeys) << errors;
    ASSERT_NE(catchAt, 0u) << errors;
    // The catch lasts its frames (the state's time counts from its second
    // pass), then the hang.
    ASSERT_EQ(hangAt, catchAt + 1 + static_cast<unsigned>(datagen::kHeroCatchFrames)) << errors;

    // The search that found the ledge: item 40, on its second segment.
    bool foundLedge = false;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        unsigned pass = 0;
        int player = -1, record = -1, item = -1;
        float along = 0.0f;
        if (std::sscanf(line.c_str(), "trace jump pass %u player %d record %d item %d along %f", &pass, &player, &record,
                        &item, &along) != 5)
            continue;
        if (item == datagen::kYardLedgeMarkupId && pass < catchAt + 1) {
            foundLedge = true;
            EXPECT_GE(along, 1.0f) << line;
            EXPECT_LT(along, 2.0f) << line;
        }
    }
    EXPECT_TRUE(foundLedge) << errors;

    // Hanging: the support's attach point on the ledge (the wall's east top
    // edge) every pass; the same point until the shimmy, then south along
    // the edge pass by pass, at least 150 in all, then the same point again
    // until the climb. Standing on the top the hero holds the ledge no more.
    const float wallX = datagen::kYardLedgeWall[2], top = datagen::kYardLedgeWallHeight;
    std::map<unsigned, PlayerPlace> points;
    std::istringstream follow(errors);
    for (std::string line; std::getline(follow, line);) {
        unsigned pass = 0;
        int player = -1, item = -1;
        float param = 0.0f;
        PlayerPlace p;
        if (std::sscanf(line.c_str(), "trace markup-follow pass %u player %d item %d param %f point %f %f %f", &pass,
                        &player, &item, &param, &p.x, &p.y, &p.z) != 7 ||
            pass < hangAt)
            continue;
        EXPECT_LT(pass, standAt) << "let go once standing: " << line;
        if (pass >= climbAt) continue;
        points[pass] = p;
        EXPECT_NEAR(p.x, wallX, 0.01f) << line;
        EXPECT_NEAR(p.z, top, 0.01f) << line;
        EXPECT_GT(p.y, datagen::kYardLedgeWall[1]) << line;
        EXPECT_LT(p.y, datagen::kYardLedgeWall[3]) << line;
    }
    const unsigned end = static_cast<unsigned>(datagen::kHeroWalkwayEndPass);
    for (unsigned pass = hangAt; pass < climbAt; ++pass)
        ASSERT_TRUE(points.count(pass)) << "the ledge holds the hero, " << pass;
    const float hungY = points.at(hangAt).y, shimmiedY = points.at(climbAt - 1).y;
    for (unsigned pass = hangAt + 1; pass < climbAt; ++pass) {
        const float step = points.at(pass).y - points.at(pass - 1).y;
        if (pass <= shimmyAt || pass > backAt)
            EXPECT_NEAR(step, 0.0f, 0.01f) << "still, pass " << pass;
        else
            EXPECT_LT(step, 0.0f) << "south along the ledge, pass " << pass;
    }
    EXPECT_GE(hungY - shimmiedY, 150.0f);

    // The hero under its hands all along: its feet the hands' height below
    // the point, the hands' reach from it and outside the wall; still while
    // it hangs (a few passes into the hang, once the catch's pose settles).
    const std::map<unsigned, PlayerPlace> at = PlayerPlaces(errors);
    for (unsigned pass = hangAt + 15; pass < climbAt; ++pass) {
        ASSERT_TRUE(at.count(pass)) << pass;
        const PlayerPlace& hero = at.at(pass);
        const PlayerPlace& hands = points.at(pass);
        EXPECT_NEAR(hero.z, top - datagen::kHeroHandsHeight, 1.0f) << pass;
        EXPECT_NEAR(std::hypot(hero.x - hands.x, hero.y - hands.y), datagen::kHeroHandsReach, 1.0f) << pass;
        EXPECT_GT(hero.x, wallX) << "outside the wall, pass " << pass;
        if (pass > hangAt + 15 && (pass < shimmyAt || pass > backAt + 1)) {
            const PlayerPlace& before = at.at(pass - 1);
            EXPECT_NEAR(hero.x, before.x, 0.01f) << pass;
            EXPECT_NEAR(hero.y, before.y, 0.01f) << pass;
            EXPECT_NEAR(hero.z, before.z, 0.01f) << pass;
        }
    }

    // The climb: up from the hang, never below it, to the walkway's height
    // by its end, over the edge and onto the top (kHeroClimbOnto inside the
    // wall's edge); standing, walking and standing again there, on the wall
    // and at its height, the walk going on at least 100 along it.
    const PlayerPlace hung = at.at(climbAt - 1);
    for (unsigned pass = climbAt; pass < standAt; ++pass) {
        ASSERT_TRUE(at.count(pass)) << pass;
        EXPECT_GE(at.at(pass).z, hung.z - 1.0f) << "climbing, pass " << pass;
    }
    for (unsigned pass = standAt; pass < end; ++pass) {
        ASSERT_TRUE(at.count(pass)) << pass;
        const PlayerPlace& hero = at.at(pass);
        EXPECT_NEAR(hero.z, top, 1.0f) << "on the walkway, pass " << pass;
        EXPECT_LE(hero.x, wallX - datagen::kHeroClimbOnto + 1.0f) << pass;
        EXPECT_GT(hero.x, datagen::kYardLedgeWall[0]) << pass;
        EXPECT_GT(hero.y, datagen::kYardLedgeWall[1]) << pass;
        EXPECT_LT(hero.y, datagen::kYardLedgeWall[3]) << pass;
    }
    const PlayerPlace stood = at.at(standAt), walked = at.at(end - 1);
    EXPECT_NEAR(stood.x, wallX - datagen::kHeroClimbOnto, 1.0f) << errors;
    EXPECT_GE(std::hypot(walked.x - stood.x, walked.y - stood.y), 100.0f) << errors;
    EXPECT_NE(errors.find(", player state hero_idle/"), std::string::npos) << errors;
}
