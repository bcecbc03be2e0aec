// Two standing processes of an enemy: its position tracker
// ("PositionTracker", phase 3) and its spawn data. Main thread only.
#pragma once
#include <cstdint>

#include "ai/enemy_process.h"
#include "ai/game_time.h"
#include "core/math/vector.h"
#include "instance/record/instance_handle.h"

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
    // Searched points: a search move, once accepted, records its goal as
    // pending; the move's end flushes it into the last kMaxSearchedPoints
    // points searched (the oldest goes first). A point within
    // kSearchedRadius of a pending or searched one counts as searched, so the
    // search does not walk back to where it has been.
    static constexpr int32_t kMaxSearchedPoints = 16;
    static constexpr float kSearchedRadius = 100.0f;
    void RecordSearchedPoint(const qel::Vector3& point);
    void FlushSearched();
    bool IsSearched(const qel::Vector3& point) const;
    int32_t SearchedCount() const { return m_searchedCount; }
    bool HasPendingSearch() const { return m_hasPending != 0; }
    GameTime lastFlagSetTime{};
    GameTime lastFlagClearTime{};
    float timeFlagClear = 0.0f;
    float timeFlagSet = 0.0f;
    uint8_t registered = 0;

private:
    qel::Vector3 m_searched[kMaxSearchedPoints]{};
    qel::Vector3 m_pending{};
    int32_t m_searchedCount = 0;
    int32_t m_searchedNext = 0;
    uint8_t m_hasPending = 0;
};
// At teardown: the enemy leaves the proximity list and both its discs the
// occupancy map.
void ENEMY_UnregisterSpatial(Instance* enemy);

// Who spawned the enemy and how it enters. A restored enemy whose spawner is
// not born yet keeps the spawner's intro id and joins "FirstThings" (cost 0)
// to look for it each turn.
class EnemySpawnData : public EnemyProcess {
public:
    // Spawn kind -1; the first notice may come 4 enemy-clock units on.
    explicit EnemySpawnData(Instance* owner);
    // The live instance with the pending intro id becomes the spawner, hears
    // message 255 with the enemy, and the process leaves its list; not found
    // yet, it stays and searches again.
    void Update() override;
    // While a remote copy is hidden: once its time has come, a spawn
    // component of the current set onward with flag 0x2, or an intro record
    // spawned later, shows it (message 7), once.
    void CheckNotice();
    qel::InstanceHandle spawner;
    int32_t spawnerValue = 0;
    int32_t spawnKind = -1;
    int32_t pendingSpawnerIntro = 0;   // 0: none
    qel::Vector3 reserved{};
    uint32_t reservedWord = 0;
    GameTime noticeTime{};
};
