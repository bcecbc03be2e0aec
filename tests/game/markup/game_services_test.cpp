// Gameplay service start-up and shutdown: the fixed order of both routines,
// the reserved first block of the small pool, the instance lights' falloff
// curve, and the services a second start-up keeps.
#include "game/markup/game_services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/instance_proximity_list.h"
#include "core/memory/fixed_block_pool.h"
#include "core/tracker/player_pads.h"
#include "game/player/global_player_block.h"
#include "instance/record/checkpoint_debug_draw.h"
#include "game/markup/enemy_occupancy_map.h"
#include "instance/markup/markup_manager.h"
#include "instance/messages/trigger_watchers.h"
#include "render/backend/pc_light.h"

namespace {

// Checks gameplay service start-up and shutdown at two levels. Recording overrides the steps of
// GameServiceSteps so that they only append a name to `calls`, which lets the first test compare
// the order of both routines by name. The second test runs the real steps, inspects the pools,
// lights, player block and watcher pool they leave, then shuts down and expects the getters to
// return null. It works on process-wide state, so its start-up, checks and shutdown have to stay
// in that sequence.
class Recording : public GameServiceSteps {
public:
    std::vector<std::string> calls;
    void InitFixedBlockPools() override { calls.push_back("pools"); }
    void InitInstancePools() override { calls.push_back("instances"); }
    void InitFrameTimer() override { calls.push_back("timer"); }
    void InitEnemyClocks() override { calls.push_back("clocks"); }
    void CreateEnemySharedState() override { calls.push_back("shared"); }
    void CreateEnemyServices() override { calls.push_back("enemy"); }
    void CreateEnemyTables() override { calls.push_back("tables"); }
    void CreateMarkupManager() override { calls.push_back("markup"); }
    void CreateInstanceLights() override { calls.push_back("lights"); }
    void CreateGlobalPlayerBlock() override { calls.push_back("player"); }
    void CreateDistanceWeightedRegistry() override { calls.push_back("weighted"); }
    void CreateWatcherPool() override { calls.push_back("watchers"); }
    void InitPadTable() override { calls.push_back("pads"); }
    void CreateMenuStateManager() override { calls.push_back("menus"); }
    void ReleaseInstanceLights() override { calls.push_back("~lights"); }
    void DestroyMarkupManager() override { calls.push_back("~markup"); }
    void DestroyEnemyServices() override { calls.push_back("~enemy"); }
    void DestroyCheckpointDebugDraw() override { calls.push_back("~checkpoints"); }
    void ReleaseFixedBlockPools() override { calls.push_back("~pools"); }
    void FreeGlobalPlayerBlock() override { calls.push_back("~player"); }
    void DestroyDistanceWeightedRegistry() override { calls.push_back("~weighted"); }
};

}  // namespace

TEST(GameServices, BothRoutinesRunTheirStepsInOrder) {
    Recording r;
    GAME_StartServices(r);
    // The whole vector is compared, so a missing, extra or repeated step fails just as a swapped
    // pair does.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"pools", "instances", "timer", "clocks", "shared", "enemy", "tables",
                                                 "markup", "lights", "player", "weighted", "watchers", "pads", "menus"}));
    // Without this the fourteen start-up names would stand in front of the seven shutdown names
    // and the second comparison would fail.
    r.calls.clear();
    GAME_ShutdownServices(r);
    // Not simply start-up reversed: the block pools are released before the player block and the
    // weighted registry, although they were set up first.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"~lights", "~markup", "~enemy", "~checkpoints", "~pools", "~player",
                                                 "~weighted"}));
}

TEST(GameServices, StartUpMakesTheServicesAndShutdownReleasesThem) {
    GAME_StartServices();
    qel::FixedBlockPool& small = qel::GetFixedBlockPool112();
    EXPECT_EQ(small.taken, 1) << "block 0 is reserved";
    EXPECT_EQ(small.count, 2048);
    EXPECT_EQ(small.blockSize, 112);
    EXPECT_EQ(qel::GetFixedBlockPool400().count, 256);
    // Block 0 is already held, so the first free index is 1. The block goes straight back, which
    // leaves the pool as start-up made it.
    const int32_t next = small.Take();
    EXPECT_EQ(next, 1);
    small.Give(static_cast<uint16_t>(next));
    // Fatal on null, because the next check dereferences the list.
    ASSERT_NE(InstanceProximityList::Get(), nullptr);
    EXPECT_NE(InstanceProximityList::Get()->broadPhase, nullptr);
    EXPECT_NE(EnemyOccupancyMap::Get(), nullptr);
    EXPECT_NE(GetMarkupManager(), nullptr);
    for (int32_t i = 0; i < kPlayerPadEntries; ++i) {
        EXPECT_EQ(gPlayerPads[i].device, -1);
        EXPECT_EQ(gPlayerPads[i].padIndex, i);
    }
    const qel::PCLightResource* omni = GAME_GetInstanceOmniLight();
    ASSERT_NE(omni, nullptr);
    EXPECT_EQ(omni->Record().kind, 0u);
    EXPECT_EQ(GAME_GetInstanceSpotLight()->Record().kind, 1u);
    EXPECT_EQ(omni->Record().falloff[0], 1.0f);
    // The tolerance accepts 0.7475 to 0.7485. A straight line from 1 to 0 would give about 0.498
    // here (1 - 128/255), so this sample pins the curve's shape and not just its ends.
    EXPECT_NEAR(omni->Record().falloff[128], 0.748f, 0.0005f);
    EXPECT_EQ(GAME_InstanceLightFalloff(255), 0.0f);
    EXPECT_EQ(omni->Record().unused418, 0u) << "the 256th value lands in the word after the curve";

    GlobalPlayerBlock* block = PLAYER_GlobalBlock();
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(WATCHERS_PoolExists());
    GameServiceSteps steps;
    // Runs one real step again on its own, so the block is the only thing a wrong second creation
    // could replace.
    steps.CreateGlobalPlayerBlock();
    EXPECT_EQ(PLAYER_GlobalBlock(), block) << "a second start-up keeps the block";
    EXPECT_FALSE(WATCHERS_CreatePool()) << "and the watcher pool";

    GAME_ShutdownServices();
    EXPECT_EQ(InstanceProximityList::Get(), nullptr);
    EXPECT_EQ(EnemyOccupancyMap::Get(), nullptr);
    EXPECT_EQ(GetMarkupManager(), nullptr);
    EXPECT_EQ(GAME_GetInstanceOmniLight(), nullptr);
    EXPECT_EQ(PLAYER_GlobalBlock(), nullptr);
    // The pool object itself can still be reached after shutdown; the null buffer is what shows
    // that its memory was released.
    EXPECT_EQ(qel::GetFixedBlockPool112().buffer, nullptr);
    EXPECT_TRUE(qel::DPCheckptsHolder::Exists());
    // The holder outlives shutdown and only loses its object, so Get() can still be dereferenced
    // here.
    EXPECT_EQ(qel::DPCheckptsHolder::Get()->object, nullptr);
}
