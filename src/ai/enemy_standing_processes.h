// The standing processes of an enemy whose work the later enemy issues build:
// its routing ("Route", phase 3), position tracker ("PositionTracker", phase
// 3), tactic tracker ("TacticTracker", phase 1) and spawn data. Least forms:
// they take their turns and hold the fields the enemy's birth, frame and
// teardown use; a turn does nothing. Main thread only.
#pragma once
#include <cstdint>

#include "ai/area_handle.h"
#include "ai/enemy_process.h"
#include "core/math/vector.h"

struct Instance;

// Registered in "Route" by its constructor (cost 1.0). `surfaceAligned`: the
// enemy routes along its own up axis.
class EnemyRouting : public EnemyProcess {
public:
    static constexpr int32_t kRecentPoints = 32;
    explicit EnemyRouting(Instance* owner);
    void Update() override {}
    // The navigation points the enemy passed, newest first (0 = newest).
    int32_t RecentPointCount() const { return recentCount < kRecentPoints ? recentCount : kRecentPoints; }
    qel::Vector3 RecentPoint(int32_t age) const {
        return recentPoints[(recentCount - 1 - age + kRecentPoints * 2) % kRecentPoints];
    }
    void AddRecentPoint(const qel::Vector3& point) { recentPoints[recentCount++ % kRecentPoints] = point; }
    uint8_t surfaceAligned = 0;
    AreaHandle area;                          // the area it stands on, empty when none
    qel::Vector3 recentPoints[kRecentPoints];
    int32_t recentCount = 0;
};

// Registered in "PositionTracker" by its constructor (cost 1.0).
class EnemyPositionTracker : public EnemyProcess {
public:
    explicit EnemyPositionTracker(Instance* owner);
    void Update() override {}
    // At birth: the enemy takes its place in the enemy list.
    void RegisterEnemy(Instance* enemy);
    uint8_t registered = 0;
};
// At teardown: the enemy leaves the enemy list.
void ENEMY_UnregisterSpatial(Instance* enemy);

// Registered in "TacticTracker" by its constructor (cost 1.0).
class EnemyTacticTracker : public EnemyProcess {
public:
    explicit EnemyTacticTracker(Instance* owner);
    void Update() override {}
};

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
