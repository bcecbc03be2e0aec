// The gameplay services' start-up and shutdown, each in its one fixed order:
// the fixed-block pools, the instance pools, the frame timer's start values,
// the enemy services with the occupancy map, the markup manager, the instance
// lights, the global player block, the distance-weighted registry, the trigger
// watcher pool, the pad table and the menu-state manager. The steps go through
// GameServiceSteps, whose default bodies call the subsystems; tests derive
// recording forms from it.
//
// Call sites: game initialisation runs the start-up right after the global
// banks are loaded (GameInitServices::LoadGlobalBanks), and ShutdownGame runs
// the shutdown right after every unit is dumped (FrameServices::DumpAllLevels).
#pragma once
#include <cstdint>

namespace qel {
class PCLightResource;
}

class GameServiceSteps {
public:
    virtual ~GameServiceSteps() = default;

    // Start-up, in order.
    virtual void InitFixedBlockPools();
    virtual void InitInstancePools();
    virtual void InitFrameTimer();
    virtual void InitEnemyClocks();
    virtual void CreateEnemySharedState();
    virtual void CreateEnemyServices();
    virtual void CreateEnemyTables();
    virtual void CreateMarkupManager();
    virtual void CreateInstanceLights();
    virtual void CreateGlobalPlayerBlock();
    virtual void CreateDistanceWeightedRegistry();
    virtual void CreateWatcherPool();
    virtual void InitPadTable();
    virtual void CreateMenuStateManager();

    // Shutdown, in order.
    virtual void ReleaseInstanceLights();
    virtual void DestroyMarkupManager();
    virtual void DestroyEnemyServices();
    virtual void DestroyCheckpointDebugDraw();
    virtual void ReleaseFixedBlockPools();
    virtual void FreeGlobalPlayerBlock();
    virtual void DestroyDistanceWeightedRegistry();
};

void GAME_StartServices(GameServiceSteps& steps);
void GAME_StartServices();
void GAME_ShutdownServices(GameServiceSteps& steps);
void GAME_ShutdownServices();

// The instance proximity list (with its broad phase of 128 boxes and 1,280
// pairs) and the occupancy map, each then stored in its global.
void CreateEnemyServices();
// Frees the enemy shared state, then the proximity list (broad phase first)
// and the occupancy map, clearing each global.
void DestroyEnemyServices();

// The instance lights' resources: omni (used for instance lights) and spot.
qel::PCLightResource* GAME_GetInstanceOmniLight();
qel::PCLightResource* GAME_GetInstanceSpotLight();

// Falloff value i of the instance lights' curve: 1 - (i / 255)^2.
float GAME_InstanceLightFalloff(int32_t i);
