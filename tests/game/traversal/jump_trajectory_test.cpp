// The jump toward a markup target: the two closed-form solvers, the choice
// between them, the rising arrival and the landing values, and every solved
// arc flown frame by frame under the jump gravity onto its target.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/debug/trace.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "game/player/jump_arc.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_in_air.h"
#include "game/player/sc_test_data.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "support/test_players.h"
#include "game/player/test_player_object.h"
#include "game/player/player_accessors.h"

using qel::Vector3;

namespace {

constexpr float kG = -5.72443f;

// Flies the arc from `start` with launch `v` for `t` in whole frames (the
// last one shorter), as the game moves a body under constant gravity.
Vector3 Fly(const Vector3& start, const Vector3& v, float t) {
    Vector3 p = start, vel = v;
    float left = t;
    while (left > 0.0f) {
        const float dt = left < 1.0f ? left : 1.0f;
        p.x += vel.x * dt;
        p.y += vel.y * dt;
        p.z += vel.z * dt + 0.5f * kG * dt * dt;
        vel.z += kG * dt;
        left -= dt;
    }
    return p;
}

void ExpectLands(const Vector3& start, const Vector3& v, float t, const Vector3& target) {
    const Vector3 end = Fly(start, v, t);
    EXPECT_NEAR(end.x, target.x, 0.01f);
    EXPECT_NEAR(end.y, target.y, 0.01f);
    EXPECT_NEAR(end.z, target.z, 0.01f);
}

struct SolverCase {
    const char* name;
    bool flat;         // through the flat solver's entry point
    Vector3 v, d;
    bool rising;
    float minT;
    bool solved;
    float vz;          // expected launch vertical speed (NAN: not checked)
    float time;        // expected air time (NAN: not checked)
};

TEST(JumpTrajectorySolvers, SolveAndLandOnTheTargetFrameByFrame) {
    const float nan = std::nanf("");
    const float apex = std::sqrt(2.0f * 5.72443f * 100.0f);
    const SolverCase cases[] = {
        // A level jump from standing rises by the least amount.
        {"level from rest", false, Vector3(0, 0, 0), Vector3(50, 0, 0), false, 0.0f, true, 0.1f, 2.0f * 0.1f / 5.72443f},
        // ... unless the least air time is longer: then the arc takes it.
        {"level, long minimum", false, Vector3(0, 0, 0), Vector3(50, 0, 0), false, 3.0f, true, 3.0f * 5.72443f * 0.5f, 3.0f},
        // A target above the reach of the vertical speed is met at the apex.
        {"above reach", false, Vector3(0, 0, 2), Vector3(30, 40, 100), false, 0.0f, true, apex, apex / 5.72443f},
        // Rising and met before the apex: the earlier root.
        {"rising before apex", false, Vector3(0, 0, 40), Vector3(20, 0, 50), true, 0.0f, true, 40.0f,
         (40.0f - std::sqrt(1600.0f - 2.0f * 5.72443f * 50.0f)) / 5.72443f},
        // Rising asked, but the speed only reaches the height at the apex:
        // the falling branch.
        {"rising at apex falls", false, Vector3(0, 0, 3), Vector3(20, 0, 100), true, 0.0f, true, apex, apex / 5.72443f},
        // Not rising: the later root on the way down.
        {"falling branch", false, Vector3(0, 0, 40), Vector3(20, 0, 50), false, 0.0f, true, 40.0f,
         (40.0f + std::sqrt(1600.0f - 2.0f * 5.72443f * 50.0f)) / 5.72443f},
        // A drop from a downward launch.
        {"drop", false, Vector3(3, 0, -2), Vector3(60, 0, -200), false, 0.0f, true, -2.0f, nan},
        // The flat solver keeps a fast horizontal speed.
        {"flat keeps speed", true, Vector3(6, 8, 0), Vector3(100, 0, 20), false, 0.0f, true, nan, 10.0f},
        // Slow horizontally: the steep solver decides (and keeps vz).
        {"flat too slow", true, Vector3(3, 0, 20), Vector3(100, 0, 20), false, 0.0f, true, 20.0f, nan},
        // The flat vertical speed would be negative: the steep solver.
        {"flat negative vz", true, Vector3(10, 0, 5), Vector3(10, 0, -200), false, 0.0f, true, 5.0f, nan},
        // Straight above: the flat solver never divides by the zero run.
        {"flat straight up", true, Vector3(10, 0, 30), Vector3(0, 0, 40), false, 0.0f, true, 30.0f, nan},
    };
    for (const SolverCase& c : cases) {
        SCOPED_TRACE(c.name);
        Vector3 V(99, 99, 99), v = c.v;
        float T = -1.0f;
        const bool ok = c.flat ? Player::SolveFlatTrajectory(V, T, v, c.d, kG, c.rising, c.minT)
                               : Player::SolveSteepTrajectory(V, T, v, c.d, kG, c.rising, c.minT);
        ASSERT_EQ(ok, c.solved);
        EXPECT_TRUE(std::isfinite(V.x) && std::isfinite(V.y) && std::isfinite(V.z) && std::isfinite(T));
        if (!std::isnan(c.vz)) EXPECT_NEAR(V.z, c.vz, 1e-3f);
        if (!std::isnan(c.time)) EXPECT_NEAR(T, c.time, 1e-3f);
        if (c.flat && std::string(c.name) == "flat keeps speed") EXPECT_NEAR(std::hypot(V.x, V.y), 10.0f, 1e-4f);
        ExpectLands(Vector3(7, -3, 11), V, T, Vector3(7, -3, 11) + c.d);
    }
}

TEST(JumpTrajectorySolvers, AFailedSolveLeavesTheOutputs) {
    // Under a downward gravity every real root lies ahead; a gravity that
    // pulls up leaves no positive time, and nothing is written.
    Vector3 V(1, 2, 3), v(0, 0, 10);
    float T = 7.0f;
    EXPECT_FALSE(Player::SolveSteepTrajectory(V, T, v, Vector3(0, 0, 50), 5.72443f, false, 0.0f));
    EXPECT_EQ(V.x, 1.0f);
    EXPECT_EQ(V.z, 3.0f);
    EXPECT_EQ(T, 7.0f);
}

// A player whose object data holds a markup tuning table.
class JumpPlan : public ::testing::Test {
protected:
    void SetUp() override {
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        ASSERT_NE(player, nullptr);
        instance = player->m_instance;
        m_savedObject = instance->object;
        PlayerMarkupTuning steep{};
        steep.steepnessFactor = 10.0f;
        steep.minimumAirTime = 0.0f;
        steep.risingArrivalDistance = 0.0f;
        PlayerMarkupTuning flat{};
        flat.steepnessFactor = 0.5f;
        flat.minimumAirTime = 4.0f;
        flat.risingArrivalDistance = 300.0f;
        datagen::PlayerDataSpec spec;
        spec.markupTunings = {{7, {steep}}, {9, {flat}}, {7, {flat}}, {11, {}}};
        spec.risingArrivalDefault = 50.0f;
        spec.minimumAirTimeDefault = 1.5f;
        spec.landingValues[0] = 100;
        spec.landingValues[1] = 101;
        spec.landingValues[2] = 102;
        spec.landingValues[3] = 103;
        PlaceTestPlayerObject(data, object, "plan_player", spec);
        instance->object = &object;
        shape.type = 22;
        typed.shape = &shape;
    }
    void TearDown() override {
        instance->object = m_savedObject;
        test_players::SetPlayers(0);
    }
    PlayerObjectData* Data() { return const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance)); }

    Player* player = nullptr;
    Instance* instance = nullptr;
    SCTestData data;
    ObjectTrackerEntry object{};
    MarkupRecord shape{};
    MarkupItem typed{};

private:
    decltype(Instance::object) m_savedObject = nullptr;
};

TEST_F(JumpPlan, TuningLookupTakesTheFirstPairOfAKind) {
    ASSERT_NE(Data(), nullptr);
    const PlayerMarkupTuning* seven = player->FindMarkupTuningEntry(7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->steepnessFactor, 10.0f);
    EXPECT_EQ(player->FindMarkupTuning(9), player->FindMarkupTuningEntry(9));
    EXPECT_EQ(player->FindMarkupTuningEntry(9)->minimumAirTime, 4.0f);
    EXPECT_EQ(player->FindMarkupTuningEntry(11), nullptr);   // a pair without an entry
    EXPECT_EQ(player->FindMarkupTuningEntry(5), nullptr);
    Data()->markupTuningCount = 0;
    EXPECT_EQ(player->FindMarkupTuningEntry(7), nullptr);
}

TEST_F(JumpPlan, LandingValueAndRisingArrival) {
    MarkupRecord other{};
    other.type = 3;
    MarkupItem plain{};
    plain.shape = &other;
    EXPECT_EQ(player->GetLandingValue(nullptr), 100);
    EXPECT_EQ(player->GetLandingValue(&plain), 100);
    EXPECT_EQ(player->GetLandingValue(&typed), 101);
    EXPECT_EQ(Player_GetLandingValue(player, &typed), 101);
    // The flight keeps the jump target's landing value.
    player->m_jumpTarget.item = &typed;
    EXPECT_EQ(Player_GetLaunchValue(player), 101);
    player->m_jumpTarget.item = nullptr;
    EXPECT_EQ(Player_GetLaunchValue(player), 100);
    // The general value never arrives rising.
    EXPECT_FALSE(player->WantsRisingArrival(9, Vector3(10, 0, 0), &plain));
    // Kind 9's own distance (300), the default (50) for kind 7 (0 of its own)
    // and for a kind without an entry.
    EXPECT_TRUE(player->WantsRisingArrival(9, Vector3(200, 0, 0), &typed));
    EXPECT_FALSE(player->WantsRisingArrival(9, Vector3(300, 0, 0), &typed));
    EXPECT_FALSE(player->WantsRisingArrival(7, Vector3(60, 0, 0), &typed));
    EXPECT_TRUE(player->WantsRisingArrival(7, Vector3(0, 40, 0), &typed));
    EXPECT_TRUE(player->WantsRisingArrival(5, Vector3(30, 0, 0), &typed));
    // A type-1/22 value equal to either of the two others: never rising.
    for (int32_t k : {0, 2, 3}) {
        Data()->landingValues[1] = Data()->landingValues[k];
        EXPECT_FALSE(player->WantsRisingArrival(9, Vector3(10, 0, 0), &typed)) << k;
    }
}

struct PlanCase {
    const char* name;
    int32_t kind;
    Vector3 velocity, d;
    float vz, time;   // NAN: not checked
    bool horizontalKept;
};

TEST_F(JumpPlan, PlanChoosesTheSolverAndLandsOnTheTarget) {
    const float nan = std::nanf("");
    const PlanCase cases[] = {
        // Kind 7's factor 10: a rise of 60 over 30 is still flat (300 > 60),
        // the horizontal speed of 20 covering the run in 1.5.
        {"kind 7 flat", 7, Vector3(20, 0, 25), Vector3(30, 0, 60), nan, 1.5f, true},
        // Kind 9's factor 0.5: 15 < 20 is steep, and the vertical speed stays.
        {"steep keeps vz", 9, Vector3(20, 0, 25), Vector3(30, 0, 20), 25.0f, nan, false},
        // Kind 9 is flat while 0.5 x r is at least the height.
        {"flat keeps speed", 9, Vector3(12, 16, 5), Vector3(200, 0, 20), nan, 10.0f, true},
        // Kind 9's least air time (4) holds a short steep hop.
        {"steep minimum time", 9, Vector3(1, 0, 0), Vector3(10, 0, 40), nan, 4.0f, false},
        // No entry: steepness 0, so any rise or drop goes steep; the data's
        // least air time (1.5) applies.
        {"no entry rises steep", 5, Vector3(40, 0, 30), Vector3(500, 0, 1), 30.0f, nan, false},
        {"no entry level flat", 5, Vector3(40, 0, 30), Vector3(500, 0, 0), nan, 12.5f, true},
        {"no entry short hop", 5, Vector3(0, 0, 0), Vector3(3, 0, 0), nan, 1.5f, false},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        MarkupAttachRecord record;
        record.kind = c.kind;
        JumpArc arc;
        arc.start = Vector3(100, 200, 300);
        arc.velocity = c.velocity;
        arc.gravity = -0.001f;   // not read: the jump gravity is
        arc.timeLimit = 77.0f;
        const Vector3 target = arc.start + c.d;
        player->PlanTrajectoryToTarget(record, target, arc);
        if (!std::isnan(c.vz)) EXPECT_NEAR(arc.velocity.z, c.vz, 1e-3f);
        if (!std::isnan(c.time)) EXPECT_NEAR(arc.timeLimit, c.time, 1e-3f);
        if (c.horizontalKept)
            EXPECT_NEAR(std::hypot(arc.velocity.x, arc.velocity.y), std::hypot(c.velocity.x, c.velocity.y), 1e-3f);
        ExpectLands(arc.start, arc.velocity, arc.timeLimit, target);
    }
}

TEST_F(JumpPlan, EachPlannedArcIsTraced) {
    MarkupAttachRecord record;
    record.kind = 5;
    Data()->minimumAirTimeDefault = 0.0f;
    JumpArc arc;
    arc.start = Vector3(0, 0, 0);
    arc.velocity = Vector3(0, 0, 0);
    arc.timeLimit = 9.0f;
    qel::SetTraceSwitch("jump-plan");
    testing::internal::CaptureStderr();
    // A target at the start: the level lift gives a tiny hop that ends where
    // it began (never a division by the zero run).
    player->PlanTrajectoryToTarget(record, Vector3(0, 0, 0), arc);
    const std::string text = testing::internal::GetCapturedStderr();
    qel::SetTraceSwitch(nullptr);
    EXPECT_NEAR(arc.timeLimit, 2.0f * 0.1f / 5.72443f, 1e-5f);
    ExpectLands(arc.start, arc.velocity, arc.timeLimit, Vector3(0, 0, 0));
    EXPECT_NE(text.find("trace jump-plan pass "), std::string::npos) << text;
    EXPECT_NE(text.find(" player 0 target 0 0 0 v 0 0 0.100000001 time 0.0349"), std::string::npos) << text;
}

}  // namespace
