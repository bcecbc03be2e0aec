// The running game over the whole walkthrough: after the walkway the hero
// steps onto the beam, walks it down to the platform, runs to the push
// block, pushes it and pulls it back, runs into the pool, dives and
// surfaces, swims across to the step at its east end, climbs out and stands
// on the floor beyond.
#include "game_run_fixture.h"

#include "datagen/hero_states.h"
#include "datagen/hero_traversal.h"
#include "datagen/hero_writer.h"
#include "datagen/yard_traversal.h"

namespace {

struct Point {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The block's body and the hero by main-loop pass (a physics line takes the
// pass of the player or state line before it), and the swim trace's breath.
struct Walk {
    std::map<unsigned, Point> block, hero;
    std::map<unsigned, float> breath;
    std::map<unsigned, int> water;
};

Walk Tracks(const std::string& errors) {
    Walk w;
    unsigned pass = 0;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        unsigned p = 0;
        int player = -1;
        Point at;
        char water[16] = {};
        float depth = 0.0f, breath = 0.0f;
        if (std::sscanf(line.c_str(), "trace player pass %u player %d pos %f %f %f", &p, &player, &at.x, &at.y,
                        &at.z) == 5) {
            pass = p;
            if (player == 0) w.hero[p] = at;
        } else if (std::sscanf(line.c_str(), "trace swim pass %u player %d water %15s depth %f breath %f", &p, &player,
                               water, &depth, &breath) == 5) {
            if (player != 0) continue;
            w.breath[p] = breath;
            w.water[p] = std::isdigit(static_cast<unsigned char>(water[0])) ? std::atoi(water) : -1;
        } else if (std::sscanf(line.c_str(), "trace sc pass %u", &p) == 1) {
            pass = p;
        } else if (std::sscanf(line.c_str(), "trace physics body yard_block00 %f %f %f", &at.x, &at.y, &at.z) == 3) {
            w.block[pass] = at;
        }
    }
    return w;
}

[[maybe_unused]] std::string TraceLines(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("trace ", 0) == 0) out += line + "\n";
    return out;
}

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

// The ledge course (the walkthrough's passes up to the walkway's end): the
// running jump at the ledge wall: a search of the airborne states finds
// the ledge (markup 40) along the hands' arc, the hero catches it and hangs
// from it with its hands on the wall's top edge: its feet the hands' height
// below the ledge and the hands' reach out from it, held still there (no
// fall, no slide) with the ledge as its support. The stick to the left then
// shimmies it south along the ledge, its hands on the edge and its feet
// where they hung, and letting go hangs it still again. The stick ahead then
// climbs it up onto the walkway (the wall's top), where it lets go of the
// ledge, stands and walks on. The first 340 passes take the states they
// always took.
void CheckLedgeCourse(const std::string& errors) {
    std::vector<std::string> before, after;
    unsigned catchAt = 0, hangAt = 0, shimmyAt = 0, backAt = 0, climbAt = 0, standAt = 0;
    const unsigned end = static_cast<unsigned>(datagen::kHeroWalkwayEndPass);
    for (const StateTraceLine& t : StateTrace(errors)) {
        if (t.agent != 0 || t.pass >= end) continue;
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
            pass < hangAt || pass >= end)
            continue;
        EXPECT_LT(pass, standAt) << "let go once standing: " << line;
        if (pass >= climbAt) continue;
        points[pass] = p;
        EXPECT_NEAR(p.x, wallX, 0.01f) << line;
        EXPECT_NEAR(p.z, top, 0.01f) << line;
        EXPECT_GT(p.y, datagen::kYardLedgeWall[1]) << line;
        EXPECT_LT(p.y, datagen::kYardLedgeWall[3]) << line;
    }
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
}

}  // namespace

// From the walkway on: the states come in the walkthrough's order; on the
// beam the hero's feet keep to its line from the walkway's height down to
// the platform's, where it stands once off it; the block stands still until
// the hero takes hold, goes at least 250 north under the
// push and at least 80 back under the pull and rests once let go; in the pool
// the hero swims, its breath falling while it dives and full again soon after
// it surfaces; it climbs out over the step and stands on the floor east of
// the pool. Then the ladder: caught at its top rung from a run jump, the
// hero climbs down, the feet falling along the rails, and steps off its foot
// onto the floor; caught again, it climbs up and over its top and ends
// standing on the platform. Two runs give the same lines (checked in the
// ThreadSanitizer build). The ledge course before the walkway is checked on the
// same run.
TEST_F(GameRunTest, TheWalkthroughCrossesTheBeamPushesThenPullsTheBlockAndSwimsAcrossThePool) {
    const fs::path script = data / "walkthrough.txt";
    ASSERT_TRUE(fs::exists(script));
    const std::map<std::string, std::string> env = {{"VEMRA_FRAMES", std::to_string(datagen::kHeroWalkthroughPasses)},
                                                    {"VEMRA_TRACE", "player,sc,swim,physics,jump,markup-follow"},
                                                    {"VEMRA_INPUT", script.string()}};
    std::string errors;
    ASSERT_EQ(RunToEnd({}, env, &errors), 0) << errors;
#if !defined(VEMRA_SANITIZE) || defined(VEMRA_TSAN)
    // The repeat is the ThreadSanitizer build's to check: under AddressSanitizer
    // one run of the whole walkthrough takes about a minute, and that stage's
    // shorter runs repeat exactly too (HeadlessRunsAreDriven...).
    std::string again;
    ASSERT_EQ(RunToEnd({}, env, &again), 0) << again;
    EXPECT_EQ(TraceLines(errors), TraceLines(again)) << "two runs, the same lines";
#endif
    // The ledge, its hang, the shimmy and the climb onto the walkway, from
    // this run's first passes.
    CheckLedgeCourse(errors);

    // The states after the walkway, in order: those of the block and the
    // pool among them, each where the walkthrough asks for it.
    std::vector<std::string> states;
    unsigned beamAt = 0, beamOffAt = 0, beamIdleAt = 0, grabAt = 0, pushAt = 0, pullAt = 0, letGoAt = 0, diveAt = 0, surfaceAt = 0, outAt = 0;
    unsigned downAt = 0, offBottomAt = 0, bottomIdleAt = 0, upAt = 0, offTopAt = 0, topIdleAt = 0;
    for (const StateTraceLine& t : StateTrace(errors)) {
        if (t.agent != 0 || t.pass <= static_cast<unsigned>(datagen::kHeroWalkwayEndPass)) continue;
        states.push_back(t.state);
        if (t.state == "hero_beam_walk") beamAt = t.pass;
        if (t.state == "hero_beam_off") beamOffAt = t.pass;
        if (t.state == "hero_idle" && t.from == "hero_beam_off") beamIdleAt = t.pass;
        if (t.state == "hero_push_grab" && grabAt == 0) grabAt = t.pass;
        if (t.state == "hero_push" && pushAt == 0) pushAt = t.pass;
        if (t.state == "hero_pull" && pullAt == 0) pullAt = t.pass;
        if (t.state == "hero_push_release") letGoAt = t.pass;
        if (t.state == "hero_dive") diveAt = t.pass;
        if (t.state == "hero_swim" && t.from == "hero_dive") surfaceAt = t.pass;
        if (t.state == "hero_water_step_out") outAt = t.pass;
        if (t.state == "hero_ladder_down" && downAt == 0) downAt = t.pass;
        if (t.state == "hero_ladder_off_bottom") offBottomAt = t.pass;
        if (t.state == "hero_idle" && t.from == "hero_ladder_off_bottom") bottomIdleAt = t.pass;
        if (t.state == "hero_ladder_up") upAt = t.pass;
        if (t.state == "hero_ladder_off_top") offTopAt = t.pass;
        if (t.state == "hero_idle" && t.from == "hero_ladder_off_top") topIdleAt = t.pass;
    }
    const std::vector<std::string> keys = {"hero_beam_mount", "hero_beam_walk", "hero_beam_off", "hero_drop",
                                           "hero_land",  "hero_push_grab", "hero_push",
                                           "hero_pull",  "hero_push_release", "hero_swim",   "hero_dive",
                                           "hero_swim",  "hero_tread",     "hero_swim",      "hero_water_step_out",
                                           "hero_run_jump", "hero_ladder_mount", "hero_ladder", "hero_ladder_down",
                                           "hero_ladder_off_bottom", "hero_idle", "hero_run_jump", "hero_ladder_mount",
                                           "hero_ladder", "hero_ladder_up", "hero_ladder_off_top", "hero_idle"};
    size_t k = 0;
    for (const std::string& s : states)
        if (k < keys.size() && s == keys[k]) ++k;
    EXPECT_EQ(k, keys.size()) << "missing from the order: " << (k < keys.size() ? keys[k] : "") << "\n" << errors;
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), "hero_idle");
    EXPECT_EQ(pushAt, static_cast<unsigned>(datagen::kHeroBlockPushPass));
    EXPECT_EQ(pullAt, static_cast<unsigned>(datagen::kHeroBlockPullPass));
    EXPECT_EQ(diveAt, static_cast<unsigned>(datagen::kHeroDivePass));
    EXPECT_EQ(surfaceAt, static_cast<unsigned>(datagen::kHeroSurfacePass));
    ASSERT_NE(letGoAt, 0u);
    ASSERT_GT(outAt, surfaceAt);
    ASSERT_NE(beamAt, 0u);
    ASSERT_GT(beamOffAt, beamAt);
    ASSERT_GT(beamIdleAt, beamOffAt);

    // On the beam: the feet on its line, which runs from the walkway's
    // north edge down to the platform's south edge, going along it; off
    // it, standing on the platform's top.
    const Walk w = Tracks(errors);
    const float beamY0 = datagen::kYardLedgeWall[3], beamY1 = datagen::kYardPlatform[1];
    const float beamZ0 = datagen::kYardLedgeWallHeight, beamZ1 = datagen::kYardPlatformHeight;
    for (unsigned pass = beamAt + 1; pass < beamOffAt; ++pass) {
        ASSERT_TRUE(w.hero.count(pass) && w.hero.count(pass - 1)) << pass;
        const Point& p = w.hero.at(pass);
        EXPECT_NEAR(p.x, datagen::kYardBeamX, 0.5f) << pass;
        EXPECT_GT(p.y, w.hero.at(pass - 1).y) << "along the beam, pass " << pass;
        const float along = (p.y - beamY0) / (beamY1 - beamY0);
        EXPECT_NEAR(p.z, beamZ0 + along * (beamZ1 - beamZ0), 3.0f) << "on the beam, pass " << pass;
    }
    ASSERT_TRUE(w.hero.count(beamOffAt - 1));
    EXPECT_GE(w.hero.at(beamOffAt - 1).y, beamY1 - 10.0f) << "the beam walked to its end";
    ASSERT_TRUE(w.hero.count(beamIdleAt));
    const Point onPlatform = w.hero.at(beamIdleAt);
    EXPECT_NEAR(onPlatform.z, beamZ1, 5.0f);
    EXPECT_GT(onPlatform.y, beamY1);
    EXPECT_LT(onPlatform.x, datagen::kYardPlatform[2]);

    // The block: where it was placed until the hero takes hold, then north
    // and back.
    ASSERT_FALSE(w.block.empty());
    ASSERT_NE(grabAt, 0u);
    const float startY = datagen::kYardBlockAt[1];
    float pushedY = startY;
    for (const auto& [pass, at] : w.block) {
        if (pass < grabAt) {
            EXPECT_NEAR(at.y, startY, 0.01f) << "still until taken hold of, pass " << pass;
            EXPECT_NEAR(at.x, datagen::kYardBlockAt[0], 0.01f) << pass;
        }
        if (pass <= pullAt) pushedY = std::max(pushedY, at.y);
    }
    const Point last = w.block.rbegin()->second;
    EXPECT_GE(pushedY - startY, 250.0f) << "pushed north";
    EXPECT_GE(pushedY - last.y, 80.0f) << "pulled back";
    EXPECT_NEAR(last.x, datagen::kYardBlockAt[0], 10.0f) << "on its line";
    const auto rest = w.block.lower_bound(letGoAt + 30);
    ASSERT_NE(rest, w.block.end());
    EXPECT_NEAR(rest->second.y, last.y, 2.0f) << "at rest once let go";

    // The breath: full in the pool, falling every pass of the dive once the
    // hero is under, full again within 60 passes of surfacing.
    ASSERT_TRUE(w.breath.count(diveAt) && w.breath.count(surfaceAt));
    EXPECT_EQ(w.water.at(diveAt), datagen::kYardPoolIntroId);
    for (unsigned pass = diveAt + 3; pass < surfaceAt; ++pass) {
        ASSERT_TRUE(w.breath.count(pass) && w.breath.count(pass - 1)) << pass;
        EXPECT_LT(w.breath.at(pass), w.breath.at(pass - 1)) << "under water, pass " << pass;
    }
    const float full = w.breath.at(diveAt);
    EXPECT_LT(w.breath.at(surfaceAt), full);
    ASSERT_TRUE(w.breath.count(surfaceAt + 60));
    EXPECT_EQ(w.breath.at(surfaceAt + 60), full) << "refilled at the surface";

    // Out of the pool: on the floor east of it, out of its water.
    const unsigned poolEnd = static_cast<unsigned>(datagen::kHeroPoolEndPass);
    ASSERT_TRUE(w.hero.count(poolEnd) && w.water.count(poolEnd));
    const Point outOfPool = w.hero.at(poolEnd);
    EXPECT_GT(outOfPool.x, datagen::kYardPool[2] + datagen::kYardPoolStepRun) << "past the step";
    EXPECT_NEAR(outOfPool.z, 0.0f, 5.0f) << "on the floor";
    EXPECT_EQ(w.water.at(poolEnd), -1) << "out of the water";

    // The ladder on the platform's east face: down it the feet fall pass by
    // pass, held off the rails in front of the face; off its foot the hero
    // stands on the floor outside the platform; over its top, on the
    // platform's top inside its face, where the walkthrough ends.
    ASSERT_TRUE(downAt > poolEnd && offBottomAt > downAt && bottomIdleAt > offBottomAt) << errors;
    ASSERT_TRUE(upAt > bottomIdleAt && offTopAt >= upAt && topIdleAt > offTopAt) << errors;
    const float face = datagen::kYardPlatform[2];
    for (unsigned pass = downAt + 2; pass < offBottomAt; ++pass) {
        ASSERT_TRUE(w.hero.count(pass) && w.hero.count(pass - 1)) << pass;
        EXPECT_LT(w.hero.at(pass).z, w.hero.at(pass - 1).z) << "climbing down, pass " << pass;
        EXPECT_GT(w.hero.at(pass).x, face + 20.0f) << "off the rails, pass " << pass;
        EXPECT_NEAR(w.hero.at(pass).y, datagen::kYardLadderY, 30.0f) << pass;
    }
    ASSERT_TRUE(w.hero.count(bottomIdleAt + 5) && w.hero.count(topIdleAt + 5));
    const Point atFoot = w.hero.at(bottomIdleAt + 5), onTop = w.hero.at(topIdleAt + 5);
    EXPECT_NEAR(atFoot.z, 0.0f, 5.0f) << "on the floor";
    EXPECT_GT(atFoot.x, face) << "outside the platform";
    EXPECT_NEAR(onTop.z, datagen::kYardPlatformHeight, 5.0f) << "on the platform's top";
    EXPECT_LT(onTop.x, face) << "inside its face";
    ASSERT_FALSE(w.hero.empty());
    const Point end = w.hero.rbegin()->second;
    EXPECT_NEAR(end.x, onTop.x, 1.0f) << "it stands there";
    EXPECT_NEAR(end.z, onTop.z, 1.0f);
}

// A pull the hero cannot finish: off the beam the route takes the hero down
// to the block's west face, where it takes hold and pulls the block west
// toward the platform. Backing up, the hero meets the platform's east face
// and stops there, and the block stops with it: while the stick still pulls
// neither moves on, and the block stays its length and the hero's stand-off
// from the face.
TEST_F(GameRunTest, APullStopsWhereTheHeroBacksIntoThePlatform) {
#if defined(VEMRA_SANITIZE) && !defined(VEMRA_TSAN)
    // A long run (about half a minute under these sanitizers on two cores)
    // whose paths the whole walkthrough and the shorter enemy runs take there
    // too: the ThreadSanitizer build runs it, and keeps the cold run in its
    // budget.
    GTEST_SKIP() << "runs in the ThreadSanitizer build";
#endif
    const fs::path walkthrough = data / "walkthrough.txt";
    ASSERT_TRUE(fs::exists(walkthrough));
    std::string lines;
    {
        std::ifstream in(walkthrough);
        for (std::string line; std::getline(in, line);) {
            unsigned pass = 0;
            if (std::sscanf(line.c_str(), "%u", &pass) == 1 && pass > 1004) break;
            lines += line + "\n";
        }
    }
    // From the landing east of the platform: north along its east side,
    // east to the block's west face, hold and pull for 170 passes.
    lines += "1004 axis1 0\n1030 axis0 -1\n1034 axis0 0\n1070 axis1 -1\n1092 axis1 0\n1120 axis0 1\n1124 axis0 0\n"
             "1160 axis1 -0.5\n1190 axis1 0\n1215 B_Button 1\n1230 axis1 1\n1400 axis1 0\n1405 B_Button 0\n";
    const fs::path script = dir.Path() / "pull.txt";
    {
        std::ofstream out(script);
        out << lines;
    }
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "1400"}, {"VEMRA_TRACE", "player,sc,physics"}, {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    unsigned pullAt = 0;
    for (const StateTraceLine& t : StateTrace(errors))
        if (t.agent == 0 && t.state == "hero_pull") pullAt = t.pass;
    ASSERT_NE(pullAt, 0u) << errors;
    const Walk w = Tracks(errors);
    ASSERT_TRUE(w.block.count(pullAt) && w.hero.count(pullAt)) << errors;
    // The pull goes west until the hero's back meets the platform's face.
    const float face = datagen::kYardPlatform[2];
    const unsigned last = w.block.rbegin()->first;
    ASSERT_TRUE(w.hero.count(last)) << last;
    const Point blockEnd = w.block.rbegin()->second, heroEnd = w.hero.at(last);
    EXPECT_LE(blockEnd.x, w.block.at(pullAt).x - 100.0f) << "pulled west";
    EXPECT_GT(heroEnd.x, face) << "the hero stays out of the platform";
    EXPECT_LT(heroEnd.x, face + 40.0f) << "backed up to its face";
    // Stopped there: the last 60 passes of the pull move neither.
    for (unsigned pass = last - 60; pass <= last; ++pass) {
        ASSERT_TRUE(w.hero.count(pass) && w.block.count(pass)) << pass;
        EXPECT_NEAR(w.hero.at(pass).x, heroEnd.x, 1.0f) << "the hero stopped, pass " << pass;
        EXPECT_NEAR(w.block.at(pass).x, blockEnd.x, 1.0f) << "the block stopped, pass " << pass;
    }
    EXPECT_GT(blockEnd.x - heroEnd.x, 0.5f * datagen::kYardBlockSize) << "the block stays in front of the hero";
}
