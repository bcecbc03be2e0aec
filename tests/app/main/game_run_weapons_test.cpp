// The running game's weapons: the player's default spear held, the loose
// spear and the rigid-body weapon lying in front of the player start.
#include "game_run_fixture.h"

namespace {

struct WeaponLine {
    unsigned pass = 0;
    unsigned id = 0;
    int family = -1;
    std::string state;
    std::string holder;
    int tracked = -1;
};

std::vector<WeaponLine> WeaponLines(const std::string& errors) {
    std::vector<WeaponLine> out;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        WeaponLine w;
        char state[48] = {}, holder[16] = {};
        if (std::sscanf(line.c_str(), "trace weapon pass %u id %u family %d state %47s holder %15s tracked %d", &w.pass,
                        &w.id, &w.family, state, holder, &w.tracked) == 6) {
            w.state = state;
            w.holder = holder;
            out.push_back(w);
        }
    }
    return out;
}

}  // namespace

namespace game_run {

// Every pass shows three weapons: the default spear held by the player
// (intro 9060), the loose spear (9201) resting and the rigid-body weapon
// (9202) lying loose; nothing has been dropped, so nothing is tracked.
TEST_F(GameRunTest, TheDefaultSpearIsHeldAndTheLooseWeaponsRest) {
    std::string errors;
    ASSERT_EQ(RunToEnd({}, {{"VEMRA_FRAMES", "4"}, {"VEMRA_TRACE", "weapon"}}, &errors), 0) << errors;
    const std::vector<WeaponLine> lines = WeaponLines(errors);
    ASSERT_FALSE(lines.empty()) << errors;
    std::map<unsigned, std::vector<WeaponLine>> byPass;
    for (const WeaponLine& w : lines) byPass[w.pass].push_back(w);
    for (const auto& [pass, weapons] : byPass) {
        ASSERT_EQ(weapons.size(), 3u) << pass;
        int held = 0;
        for (const WeaponLine& w : weapons) {
            EXPECT_EQ(w.tracked, 0);
            if (w.id == 9201) {
                EXPECT_EQ(w.family, 0);
                EXPECT_EQ(w.state, "WEAPON_StateResting");
                EXPECT_EQ(w.holder, "-");
            } else if (w.id == 9202) {
                EXPECT_EQ(w.family, 39);
                EXPECT_EQ(w.state, "RBWEAPON_StateLoose");
                EXPECT_EQ(w.holder, "-");
            } else {
                ++held;
                EXPECT_EQ(w.family, 0);
                EXPECT_EQ(w.state, "WEAPON_StateHeld");
                EXPECT_EQ(w.holder, "9060");
            }
        }
        EXPECT_EQ(held, 1) << pass;
    }
}

}  // namespace game_run
