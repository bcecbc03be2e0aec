// Routes and the planner: the route service's three routes a frame, its
// retries and their deadline, its full queue and its dead owners, a route
// over the demo floor around the demo's planner obstacle, a long route cut at
// 32 points; the planner's one kit obstacle per entry, its values' range and
// its feature flag; the stimulus source's records; the behaviours' path
// probes through the service and the movement definition's route flags.
#include "ai/enemy_routing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/enemy_data_block.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/enemy_fixture.h"
#include "ai/planner_obstacles.h"
#include "ai/sense.h"
#include "core/memory/allocator.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/demo_enemy.h"
#include "datagen/nav_image_writer.h"
#include "platform/nav/nav_kit.h"
#include "support/nav_kit_fixture.h"

namespace {

using qel::Vector3;

datagen::EnemyDataSpec WalkerData() {
    datagen::EnemyDataSpec data;
    datagen::EnemyComponentSetSpec set;
    set.movement = EnemyMovementComponent{};
    data.sets = {set};
    return data;
}

class Routes : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        GetRouteService().Clear();
        saved = g_enemyTime;
        g_enemyTime = GameTime{0, 5000};
        // A 10 x 10 floor of 100-unit squares from the origin.
        kit.Add(datagen::NavGridGraph(0.0f, 0.0f, 10, 10, 100.0f));
    }
    void TearDown() override {
        GetRouteService().Clear();
        enemies.clear();
        g_enemyTime = saved;
    }
    EnemyTestInstance& Enemy(const Vector3& at) {
        enemies.push_back(std::make_unique<EnemyTestInstance>(object));
        EnemyTestInstance& e = *enemies.back();
        e.instance->position = at;
        e.block->selector.current = object.Set(0);
        return e;
    }
    // A request from `at` to `goal` queued for the enemy.
    PathProbe& Ask(EnemyTestInstance& e, const Vector3& goal, uint32_t lifetime = 30) {
        PathProbe& r = e.block->routeRequest;
        r.Fill(AreaHandle(), AreaHandle(), e.instance->position, goal, 0, 100.0f, lifetime);
        GetRouteService().Enqueue(r);
        return r;
    }
    navtest::Kit kit;
    EnemyTestObject object{WalkerData()};
    std::vector<std::unique_ptr<EnemyTestInstance>> enemies;
    GameTime saved;
};

}  // namespace

TEST_F(Routes, ThreeRoutesAFrameTheRestNextFrameInOrder) {
    std::vector<PathProbe*> requests;
    for (int32_t i = 0; i < 5; ++i)
        requests.push_back(&Ask(Enemy(Vector3(50.0f + 100.0f * i, 50.0f, 0.0f)), Vector3(850.0f, 850.0f, 0.0f)));
    for (PathProbe* r : requests) EXPECT_EQ(r->state, PathProbe::kPending);
    RouteService& service = GetRouteService();
    service.Run();
    EXPECT_EQ(service.RoutesThisFrame(), 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(requests[i]->state, PathProbe::kDone) << i;
    ASSERT_EQ(service.QueueCount(), 2);
    EXPECT_EQ(service.QueuedAt(0), enemies[3]->instance);
    EXPECT_EQ(service.QueuedAt(1), enemies[4]->instance);
    service.Run();
    EXPECT_EQ(requests[3]->state, PathProbe::kDone);
    EXPECT_EQ(requests[4]->state, PathProbe::kDone);
    EXPECT_EQ(service.QueueCount(), 0);
    const EnemyPathRecord& path = enemies[0]->block->routing.path;
    ASSERT_GT(path.count, 1);
    EXPECT_NEAR(path.points[path.count - 1].point.x, 850.0f, 1e-3f);
}

TEST_F(Routes, AFailureIsRetriedBehindTheQueueUntilItsDeadline) {
    // A goal far from any area: no goal area, no route.
    PathProbe& failing = Ask(Enemy(Vector3(50.0f, 50.0f, 0.0f)), Vector3(50000.0f, 0.0f, 0.0f), 2);
    for (int32_t i = 0; i < 4; ++i) Ask(Enemy(Vector3(150.0f + 100.0f * i, 50.0f, 0.0f)), Vector3(850.0f, 850.0f, 0.0f));
    RouteService& service = GetRouteService();
    service.Run();
    EXPECT_EQ(failing.state, PathProbe::kPending) << "again, its deadline not passed";
    ASSERT_EQ(service.QueueCount(), 3);
    EXPECT_EQ(service.QueuedAt(0), enemies[3]->instance);
    EXPECT_EQ(service.QueuedAt(1), enemies[4]->instance);
    EXPECT_EQ(service.QueuedAt(2), enemies[0]->instance) << "behind the ones queued before it";
    // Past its deadline it stays failed.
    g_enemyTime.Add(3u);
    service.Run();
    EXPECT_EQ(failing.state, PathProbe::kFailed);
    EXPECT_EQ(service.QueueCount(), 0);
}

TEST_F(Routes, AFullQueueLeavesTheRequestIdleAndADeadOwnerCostsNothing) {
    EnemyTestInstance& e = Enemy(Vector3(50.0f, 50.0f, 0.0f));
    PathProbe& r = e.block->routeRequest;
    RouteService& service = GetRouteService();
    for (int32_t i = 0; i < RouteService::kQueue; ++i) {
        r.state = PathProbe::kIdle;
        service.Enqueue(r);
        EXPECT_EQ(r.state, PathProbe::kPending);
    }
    r.state = PathProbe::kIdle;
    service.Enqueue(r);
    EXPECT_EQ(r.state, PathProbe::kIdle) << "the 33rd";
    EXPECT_EQ(service.QueueCount(), RouteService::kQueue);
    service.Clear();
    // Its owner gone, the entry goes without a computation.
    Ask(e, Vector3(850.0f, 850.0f, 0.0f));
    e.instance->serial += 1;
    service.Run();
    EXPECT_EQ(service.RoutesThisFrame(), 0);
    EXPECT_EQ(service.QueueCount(), 0);
    e.instance->serial -= 1;
    // Taken out at teardown.
    Ask(e, Vector3(850.0f, 850.0f, 0.0f));
    service.Remove(e.instance);
    EXPECT_EQ(service.QueueCount(), 0);
}

// A behaviour asks every evaluation: the first call queues the probe and
// answers false, as does every call while it waits; once the service routed
// it the answer is true. An unreachable goal answers false once, which lets
// the probe go, so the next call asks again. A full queue leaves it idle.
TEST_F(Routes, APathProbeAnswersOnlyWhatTheServiceFound) {
    RouteService& service = GetRouteService();
    EnemyTestInstance& e = Enemy(Vector3(50.0f, 50.0f, 0.0f));
    PathProbe& probe = e.block->routeRequest;
    const Vector3 goal(850.0f, 850.0f, 0.0f);
    EXPECT_FALSE(UpdatePathProbe(e.instance, nullptr, goal));
    EXPECT_EQ(probe.state, PathProbe::kPending);
    EXPECT_EQ(probe.goal.x, goal.x);
    EXPECT_EQ(probe.start.x, 50.0f) << "from the enemy";
    EXPECT_EQ(probe.tolerance, 0.0f) << "no navigation settings in the data";
    EXPECT_EQ(probe.deadline, g_enemyTime.Plus(PathProbe::kProbeLifetime));
    EXPECT_FALSE(UpdatePathProbe(e.instance, nullptr, goal)) << "still pending";
    EXPECT_FALSE(IssuePathProbe(e.instance, nullptr, e.instance->position, goal, 100.0f));
    EXPECT_EQ(service.QueueCount(), 1) << "queued once";

    // A probe that can end near its goal.
    service.Clear();
    probe.state = PathProbe::kIdle;
    EXPECT_TRUE(IssuePathProbe(e.instance, nullptr, e.instance->position, goal, 100.0f));
    EXPECT_EQ(probe.tolerance, 100.0f);
    service.Run();
    EXPECT_EQ(probe.state, PathProbe::kDone);
    EXPECT_TRUE(UpdatePathProbe(e.instance, nullptr, goal));
    EXPECT_TRUE(UpdatePathProbe(e.instance, nullptr, goal));

    // Unreachable: retried by the service until the deadline, then failed.
    EnemyTestInstance& lost = Enemy(Vector3(150.0f, 50.0f, 0.0f));
    PathProbe& far = lost.block->routeRequest;
    const Vector3 nowhere(50000.0f, 0.0f, 0.0f);
    EXPECT_FALSE(UpdatePathProbe(lost.instance, nullptr, nowhere));
    service.Run();
    EXPECT_FALSE(UpdatePathProbe(lost.instance, nullptr, nowhere)) << "pending again behind the queue";
    g_enemyTime.Add(PathProbe::kProbeLifetime + 1);
    service.Run();
    ASSERT_EQ(far.state, PathProbe::kFailed);
    EXPECT_FALSE(UpdatePathProbe(lost.instance, nullptr, nowhere));
    EXPECT_EQ(far.state, PathProbe::kIdle) << "let go";
    EXPECT_EQ(far.previousGoal.x, nowhere.x);
    EXPECT_FALSE(UpdatePathProbe(lost.instance, nullptr, nowhere));
    EXPECT_EQ(far.state, PathProbe::kPending) << "asked again";

    // A full queue: the probe stays idle for the next evaluation.
    service.Clear();
    for (int32_t i = 0; i < RouteService::kQueue; ++i) {
        probe.state = PathProbe::kIdle;
        service.Enqueue(probe);
    }
    EnemyTestInstance& late = Enemy(Vector3(250.0f, 50.0f, 0.0f));
    EXPECT_FALSE(UpdatePathProbe(late.instance, nullptr, goal));
    EXPECT_EQ(late.block->routeRequest.state, PathProbe::kIdle);
    EXPECT_EQ(service.QueueCount(), RouteService::kQueue);
}

TEST(RouteFlags, EachAreaFilterInUseOfTheMovementDefinitionAddsItsFlag) {
    const struct {
        int16_t first, second;
        int32_t flags;
    } cases[] = {{-1, -1, 0}, {0, -1, 4}, {-1, 7, 2}, {3, 0, 6}};
    for (const auto& c : cases) {
        std::vector<uint8_t> definition(400, 0);
        std::memcpy(definition.data() + 152 + 10, &c.first, 2);
        std::memcpy(definition.data() + 220 + 10, &c.second, 2);
        EXPECT_EQ(ENEMY_RouteAvoidFlags(nullptr, definition.data()), c.flags) << c.first << " " << c.second;
    }
    EXPECT_EQ(ENEMY_RouteAvoidFlags(nullptr, nullptr), 0);
}

// The demo floor's graph and its planner obstacle, from the demo writers: a
// route from the front enemy's place to the player start goes around the box.
TEST_F(Routes, TheDemoRouteEndsAtThePlayerStartAroundThePlannerObstacle) {
    navtest::Kit demo;
    const float lo[2] = {-2000.0f, -2000.0f}, hi[2] = {2000.0f, 2000.0f};
    demo.Add(datagen::DemoFloorNavGraph(lo, hi, 0.0f));
    const float start[3] = {0.0f, -200.0f, 0.0f};
    const LevelPlannerObstacle obstacle = datagen::DemoPlannerObstacle(start);
    // The planner registers it from a unit's level data in the arena.
    auto* bytes = static_cast<uint8_t*>(
        qel::GetDefaultAllocator()->Alloc(sizeof(LevelRecord) + sizeof obstacle, qel::kMemTagMisc));
    std::memset(bytes, 0, sizeof(LevelRecord));
    auto* level = reinterpret_cast<LevelRecord*>(bytes);
    auto* entry = reinterpret_cast<LevelPlannerObstacle*>(bytes + sizeof(LevelRecord));
    *entry = obstacle;
    level->plannerObstacles.count = 1;
    level->plannerObstacles.first = qel::Ref32<LevelPlannerObstacle>(entry);
    StreamUnit unit;
    unit.level = level;
    const float offset[3] = {0.0f, 0.0f, 0.0f};
    PLANNER_RegisterUnitObstacles(&unit, offset);
    ASSERT_EQ(PLANNER_KitObstacleCount(), 1);
    NAVKIT_Update(0.0f);

    EnemyTestInstance& e = Enemy(Vector3(0.0f, -200.0f - datagen::kDemoEnemyFrontDistance, 0.0f));
    const Vector3 goal(start[0], start[1], start[2]);
    PathProbe& r = Ask(e, goal);
    GetRouteService().Run();
    ASSERT_EQ(r.state, PathProbe::kDone);
    const EnemyPathRecord& path = e.block->routing.path;
    ASSERT_GE(path.count, 2);
    const Vector3 last = path.points[path.count - 1].point;
    EXPECT_LT(std::hypot(last.x - goal.x, last.y - goal.y), 100.0f);
    // No segment enters the box (its inside, a unit in from its faces).
    const float h = datagen::kDemoPlannerObstacleHalfExtent - 1.0f;
    const float cx = entry->transform[3][0], cy = entry->transform[3][1];
    for (int32_t i = 0; i + 1 < path.count; ++i) {
        const Vector3 a = path.points[i].point, b = path.points[i + 1].point;
        for (int32_t step = 0; step <= 100; ++step) {
            const float t = static_cast<float>(step) / 100.0f;
            const float x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t;
            EXPECT_FALSE(std::fabs(x - cx) < h && std::fabs(y - cy) < h) << "segment " << i << " at " << x << " " << y;
        }
    }
    PLANNER_UnregisterUnitObstacles(&unit);
    qel::GetDefaultAllocator()->Free(bytes);
}

TEST_F(Routes, ARouteOfMoreThan32PointsEndsAtItsLastAndSaysSo) {
    // A strip of 40 areas, each carrying a flag: one area node each.
    navtest::Kit strip;
    datagen::NavGraphSpec graph = datagen::NavStripGraph(0.0f, 2000.0f, 40, 100.0f, 100.0f);
    for (datagen::NavAreaSpec& area : graph.areas) area.flags = 0x4;
    strip.Add(graph);
    EnemyTestInstance& e = Enemy(Vector3(50.0f, 2050.0f, 0.0f));
    EnemyLineCapture lines;
    PathProbe& r = Ask(e, Vector3(3950.0f, 2050.0f, 0.0f));
    GetRouteService().Run();
    ASSERT_EQ(r.state, PathProbe::kDone);
    const EnemyPathRecord& path = e.block->routing.path;
    EXPECT_EQ(path.count, EnemyPathRecord::kPoints);
    EXPECT_EQ(path.points[1].kind, 5 + 2) << "an area of flag bit 2";
    bool said = false;
    for (const std::string& line : EnemyLineCapture::Lines()) said = said || line.find("more than 32") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST(Planner, AnEntryHasOneKitObstacleAndValuesOutOfRangeDoNothing) {
    auto* bytes =
        static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(sizeof(LevelRecord) + sizeof(LevelPlannerObstacle),
                                                                qel::kMemTagMisc));
    std::memset(bytes, 0, sizeof(LevelRecord) + sizeof(LevelPlannerObstacle));
    auto* level = reinterpret_cast<LevelRecord*>(bytes);
    auto* entry = reinterpret_cast<LevelPlannerObstacle*>(bytes + sizeof(LevelRecord));
    for (int32_t k = 0; k < 4; ++k) entry->transform[k][k] = 1.0f;
    level->plannerObstacles.count = 1;
    level->plannerObstacles.first = qel::Ref32<LevelPlannerObstacle>(entry);
    StreamUnit unit;
    unit.level = level;
    const float offset[3] = {0.0f, 0.0f, 0.0f};

    // The feature flag clear: no registration, natives do nothing.
    PLANNER_FeatureFlag() = 0;
    PLANNER_RegisterUnitObstacles(&unit, offset);
    EXPECT_EQ(PLANNER_RegistrationCount(), 0);
    PLANNER_FeatureFlag() = 1;

    PLANNER_RegisterUnitObstacles(&unit, offset);
    EXPECT_EQ(PLANNER_RegistrationCount(), 1);
    EXPECT_EQ(PLANNER_KitObstacleCount(), 0) << "not active at load";
    NtPlannerObstacle value;
    value.index = 0;
    NtPlannerObstacle_Start(value, &unit);
    ASSERT_EQ(value.entry.Get(), entry);
    NtPlannerObstacle_Switch(value, true);
    NtPlannerObstacle_Switch(value, true);
    EXPECT_EQ(PLANNER_KitObstacleCount(), 1) << "on twice: one kit obstacle";
    NtPlannerObstacle_Switch(value, false);
    NtPlannerObstacle_Switch(value, false);
    EXPECT_EQ(PLANNER_KitObstacleCount(), 0);
    // An index beyond the unit's obstacles: no entry, the natives do nothing.
    NtPlannerObstacle beyond;
    beyond.index = 1;
    NtPlannerObstacle_Start(beyond, &unit);
    EXPECT_TRUE(beyond.entry.IsNull());
    EXPECT_EQ(beyond.level.Get(), level);
    NtPlannerObstacle_Switch(beyond, true);
    EXPECT_EQ(PLANNER_KitObstacleCount(), 0);
    NtPlannerVolume volume;
    volume.index = 0;
    NtPlannerVolume_Start(volume, &unit);
    EXPECT_TRUE(volume.entry.IsNull()) << "the unit has no volumes";
    PLANNER_UnregisterUnitObstacles(&unit);
    EXPECT_EQ(PLANNER_RegistrationCount(), 0);
    qel::GetDefaultAllocator()->Free(bytes);
}

TEST(StimulusSource, StimuliKeepTheirDurationInMillisecondsAndTheirRadiusSquared) {
    Sense sense;
    EXPECT_EQ(sense.Owner(), nullptr);
    int32_t data[2] = {};
    sense.AddStimulus(3, 1.5f, 1, 10.0f, &data[0]);
    sense.AddStimulus(1, 0.0f, 1, 0.0f, &data[1]);
    EXPECT_EQ(sense.GetStimulus(0).durationMs, 1500);
    EXPECT_FLOAT_EQ(sense.GetStimulus(0).radiusSquared, 100.0f);
    EXPECT_EQ(sense.GetStimulus(0).active, 0) << "added inactive";
    // Type 4: the array itself, no copy; another type: copies of its own.
    EXPECT_EQ(&sense.GetStimuliOfType(Sense::kAllTypes), &sense.stimuli);
    const qel::DynArray<Sense::Stimulus>& threes = sense.GetStimuliOfType(3);
    EXPECT_EQ(&threes, &sense.matches);
    ASSERT_EQ(threes.Count(), 1);
    EXPECT_EQ(threes[0].data, &data[0]);
    EXPECT_EQ(sense.GetStimuliOfType(2).Count(), 0);
}
