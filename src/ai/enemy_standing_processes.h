// The standing processes of an enemy whose work the later enemy issues build:
// its position tracker ("PositionTracker", phase 3) and spawn data. Least forms:
// they take their turns and hold the fields the enemy's birth, frame and
// teardown use; a turn does nothing. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_process.h"

struct Instance;

// Keeps the enemy's places in the proximity list and the occupancy map
// current and measures how long its state flag 0x80 has been set or clear
// (in enemy-clock units). Registered in "PositionTracker" by its constructor
// (cost 1.0).
class EnemyPositionTracker : public EnemyProcess {
public:
    static constexpr float kOccupancyRadius = 320.0f;
    static constexpr uint32_t kBodyKey = 0x20000000u;
    static constexpr uint32_t kSecondKey = 0x40000000u;
    static constexpr uint32_t kTimedFlag = 0x80;
    explicit EnemyPositionTracker(Instance* owner);
    void Update() override;
    // At birth: the enemy's slot in the proximity list (`registered` says
    // whether it got one) and its body's disc in the occupancy map.
    void RegisterEnemy(Instance* enemy);
    GameTime lastFlagSetTime{};
    GameTime lastFlagClearTime{};
    float timeFlagClear = 0.0f;
    float timeFlagSet = 0.0f;
    uint8_t registered = 0;
};
// At teardown: the enemy leaves the proximity list and both its discs the
// occupancy map.
void ENEMY_UnregisterSpatial(Instance* enemy);

// Who spawned the enemy and how it enters; joins "FirstThings" (cost 0) on
// its animation event.
class EnemySpawnData : public EnemyProcess {
public:
    explicit EnemySpawnData(Instance* owner) : EnemyProcess(owner) {}
    void Update() override {}
    // While a remote enemy is hidden: whether it should show itself yet.
    void CheckNotice() {}
    qel::InstanceHandle spawner;
    int32_t spawnerValue = 0;
    int32_t spawnKind = -1;
};
