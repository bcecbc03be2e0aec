// The demo hero in the running game: its standing jump and its skinned
// figure (the fixture and shared helpers are in game_run_fixture.h).
#include "game_run_fixture.h"

namespace {

struct HeroPlace {
    float x = 0.0f, y = 0.0f, z = 0.0f, yaw = 0.0f;
};

std::map<unsigned, HeroPlace> HeroPlaces(const std::string& errors) {
    std::map<unsigned, HeroPlace> at;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        unsigned pass = 0;
        int player = -1;
        HeroPlace p;
        if (std::sscanf(line.c_str(), "trace player pass %u player %d pos %f %f %f yaw %f", &pass, &player, &p.x, &p.y,
                        &p.z, &p.yaw) == 6 &&
            player == 0)
            at[pass] = p;
    }
    return at;
}

std::vector<StateTraceLine> BodyStates(const std::string& errors) {
    std::vector<StateTraceLine> body;
    for (const StateTraceLine& t : StateTrace(errors))
        if (t.agent == 0) body.push_back(t);
    return body;
}

}  // namespace

// The jump button on the ground, standing, jumps where the hero stands: the
// crouch on the floor, the rise above the platform's height, the jump's fall
// and the landing back on the floor, then the idle (the hero first turns left and
// runs on to the yard's east, away from the probes' ledge, which a search from the
// start finds: the stick's left, as the demo cinematic's camera, looking south,
// shows the hero from pass 30 to 90). Pressed while the hero still drops from its start it does
// nothing (the press is of its frame), and from the run it is the running
// jump (the run turned to the hero's right, where no ledge lies ahead: run
// straight at the probes' wall, the jump catches its ledge).
TEST_F(GameRunTest, TheJumpButtonJumpsWhereTheHeroStandsOnlyFromTheGround) {
    const struct {
        const char* name;
        const char* script;
        const char* frames;
        std::vector<std::string> states;   // agent 0's, after the first idle
    } cases[] = {
        {"standing", "30 axis0 -1\n34 axis0 0\n45 axis0 -1\n80 axis0 0\n100 A_Button 1\n102 A_Button 0\n", "140",
         {"hero_turn_left", "hero_idle", "hero_run", "hero_walk_stop", "hero_idle", "hero_jump", "hero_jump_rise",
          "hero_jump_fall", "hero_land", "hero_idle"}},
        {"in the start's drop", "3 A_Button 1\n5 A_Button 0\n", "60", {}},
        {"running", "20 axis0 1\n50 A_Button 1\n52 A_Button 0\n", "90",
         {"hero_turn_right", "hero_run", "hero_run_jump", "hero_fall", "hero_land", "hero_idle", "hero_run"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path script = dir.Path() / "jump.txt";
        std::ofstream(script) << c.script;
        std::string errors;
        ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", c.frames}, {"VEMRA_TRACE", "player,sc"}, {"VEMRA_INPUT", script.string()}},
                           &errors),
                  0)
            << errors;
        const std::vector<StateTraceLine> body = BodyStates(errors);
        ASSERT_FALSE(body.empty()) << errors;
        EXPECT_EQ(body[0].state, "hero_idle");
        std::vector<std::string> after;
        for (size_t i = 1; i < body.size(); ++i) after.push_back(body[i].state);
        ASSERT_EQ(after, c.states) << errors;
        if (std::string(c.name) != "standing") continue;
        const std::map<unsigned, HeroPlace> at = HeroPlaces(errors);
        const unsigned crouch = body[6].pass, rise = body[7].pass, land = body[9].pass;
        float top = -1e9f;
        for (const auto& [pass, place] : at) {
            if (pass >= crouch - 5 && pass <= rise) EXPECT_NEAR(place.z, 0.0f, 5.0f) << "on the floor, pass " << pass;
            if (pass > rise && pass < land) top = std::max(top, place.z);
            if (pass >= land + 3) EXPECT_NEAR(place.z, 0.0f, 5.0f) << "landed, pass " << pass;
        }
        EXPECT_GT(top, 120.0f) << "the rise";
        EXPECT_GE(rise, crouch + 8) << "the crouch holds on the floor first";
    }
}

// The hero is drawn through the skinning path: each draw of its figure hands
// the device its twenty skin matrices, four registers a bone from c85, and
// while it runs its animations move the legs, so a thigh's matrix changes
// from pass to pass where, standing, it barely does.
TEST_F(GameRunTest, TheHerosFigureIsSkinnedByItsAnimatedBones) {
    const fs::path script = dir.Path() / "run.txt";
    std::ofstream(script) << "30 axis0 -1\n34 axis0 0\n45 axis0 -1\n";
    const fs::path trace = dir.Path() / "gfx.txt";
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "80"}, {"VEMRA_GFX", "null"}, {"VEMRA_GFX_TRACE", trace.string()},
                            {"VEMRA_INPUT", script.string()}},
                       &errors),
              0)
        << errors;
    std::istringstream lines(ReadFile(trace));
    std::map<unsigned, unsigned> uploads;   // register -> times written
    std::set<std::string> thighStanding, thighRunning;
    // The passes counted by the presents from the first one that draws the
    // hero (the loading screens present before it).
    unsigned presents = 0, first = 0;
    constexpr unsigned kLeftThigh = 85 + 4 * 12;
    // Each draw's palette, bone by bone (16 floats, the rows), while the hero
    // stands on the floor after its start's drop (passes 20-29).
    std::vector<std::map<unsigned, std::vector<float>>> standing;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Present") ++presents;
        unsigned reg = 0;
        if (std::sscanf(line.c_str(), "SetVertexShaderConstantF %u", &reg) != 1 || reg < 85) continue;
        if (first == 0) first = presents + 1;
        const unsigned pass = presents + 1 - first;
        ++uploads[reg];
        if (reg == kLeftThigh && pass >= 15 && pass < 30) thighStanding.insert(line);
        if (reg == kLeftThigh && pass >= 50) thighRunning.insert(line);
        if (pass < 20 || pass >= 30) continue;
        if (reg == 85) standing.emplace_back();
        if (standing.empty() || (reg - 85) % 4 != 0) continue;
        std::istringstream values(line.substr(line.find(' ', sizeof("SetVertexShaderConstantF"))));
        std::vector<float>& m = standing.back()[(reg - 85) / 4];
        for (float v; values >> v;) m.push_back(v);
    }
    // A vertex at a bone's rest place lands where that bone stands: the head
    // (168 above the root at rest) above the root's place, the left foot 10
    // to the hero's side by the floor.
    ASSERT_FALSE(standing.empty());
    for (const auto& palette : standing) {
        ASSERT_EQ(palette.size(), 20u);
        for (const auto& [bone, m] : palette) ASSERT_EQ(m.size(), 16u) << bone;
        auto place = [&](unsigned bone, float x, float y, float z) {
            const std::vector<float>& m = palette.at(bone);
            return std::array<float, 3>{x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                                        x * m[2] + y * m[6] + z * m[10] + m[14]};
        };
        const std::array<float, 3> root = place(0, 0.0f, 0.0f, 0.0f);
        const std::array<float, 3> head = place(5, 0.0f, 0.0f, 168.0f);
        const std::array<float, 3> foot = place(14, 10.0f, 0.0f, 3.0f);
        EXPECT_NEAR(head[0], root[0], 3.0f);
        EXPECT_NEAR(head[1], root[1], 3.0f);
        EXPECT_NEAR(head[2], root[2] + 168.0f, 3.0f);
        EXPECT_NEAR(std::hypot(foot[0] - root[0], foot[1] - root[1]), 10.0f, 2.0f);
        // The foot lock holds the foot where it stood, a few units off.
        EXPECT_NEAR(foot[2], root[2] + 3.0f, 5.0f);
    }
    for (unsigned b = 0; b < 20; ++b) EXPECT_GT(uploads[85 + 4 * b], 10u) << "bone " << b;
    EXPECT_EQ(uploads.count(85 + 4 * 20), 0u) << "twenty bones, no more";
    EXPECT_GT(thighRunning.size(), 10u) << "the run swings the thigh";
    EXPECT_GT(thighRunning.size(), 2 * thighStanding.size()) << thighStanding.size() << " standing";
}
