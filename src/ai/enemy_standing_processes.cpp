/*
 * Keeps an enemy's entries in the proximity list and the occupancy map in step with its position,
 * remembers where it has searched, and ties it to its spawner. RegisterEnemy adds the entries, the
 * tracker's Update refreshes them, and ENEMY_UnregisterSpatial takes them out under the same keys
 * built from the enemy's serial. RecordSearchedPoint and FlushSearched feed the ring that
 * IsSearched reads. The spawn data's Update has work only until the spawner is found, then leaves
 * its process list.
 */
#include "ai/enemy_standing_processes.h"

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "ai/enemy_object_data.h"
#include "ai/instance_proximity_list.h"
#include "game/markup/enemy_occupancy_map.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"

#include <cstring>

EnemyPositionTracker::EnemyPositionTracker(Instance* owner) : EnemyProcess(owner) {
    cost = 1.0f;
    RegisterEnemyProcess(owner, this, "PositionTracker", 3);
}

void EnemyPositionTracker::Update() {
    Instance* enemy = Owner();
    if (enemy == nullptr) return;
    if (InstanceProximityList* list = InstanceProximityList::Get()) list->Update(list->Find(enemy), enemy->position, -1.0f);
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) map->Update(enemy->position, kOccupancyRadius, enemy->serial + kBodyKey);
    const GameTime now = g_enemyTime;
    // Each branch stamps its own state with the current time, so the other stamp stays at the last
    // turn the flag was seen the other way, and the difference is the duration. Last seen clear at
    // 100 and now set at 103 gives timeFlagSet 3 and timeFlagClear 0.
    if (enemy->flags & kTimedFlag) {
        lastFlagSetTime = now;
        timeFlagClear = 0.0f;
        timeFlagSet = now.Subtract(lastFlagClearTime);
    } else {
        lastFlagClearTime = now;
        timeFlagClear = now.Subtract(lastFlagSetTime);
        timeFlagSet = 0.0f;
    }
}

void EnemyPositionTracker::RegisterEnemy(Instance* enemy) {
    if (enemy == nullptr) return;
    InstanceProximityList* list = InstanceProximityList::Get();
    registered = list != nullptr && list->Add(enemy, enemy->position) ? 1 : 0;
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) map->Add(enemy->position, kOccupancyRadius, enemy->serial + kBodyKey);
}

void EnemyPositionTracker::RecordSearchedPoint(const qel::Vector3& point) {
    // A second goal recorded before FlushSearched replaces the first, which then never enters the
    // ring.
    m_pending = point;
    m_hasPending = 1;
}

void EnemyPositionTracker::FlushSearched() {
    if (m_hasPending == 0) return;
    m_hasPending = 0;
    m_searched[m_searchedNext] = m_pending;
    // After slot 15 comes slot 0 again, which holds the oldest point by then; the count stays at
    // 16.
    m_searchedNext = (m_searchedNext + 1) % kMaxSearchedPoints;
    if (m_searchedCount < kMaxSearchedPoints) ++m_searchedCount;
}

bool EnemyPositionTracker::IsSearched(const qel::Vector3& point) const {
    // Squared lengths are compared, which saves a root. The limit itself is outside: an offset of
    // (60, 80, 0) gives 10000 and is not near.
    constexpr float kNear = kSearchedRadius * kSearchedRadius;
    auto near = [&](const qel::Vector3& p) {
        const float dx = p.x - point.x, dy = p.y - point.y, dz = p.z - point.z;
        return dx * dx + dy * dy + dz * dz < kNear;
    };
    if (m_hasPending != 0 && near(m_pending)) return true;
    for (int32_t i = 0; i < m_searchedCount; ++i)
        if (near(m_searched[i])) return true;
    return false;
}

void ENEMY_UnregisterSpatial(Instance* enemy) {
    if (enemy == nullptr) return;
    if (InstanceProximityList* list = InstanceProximityList::Get()) list->Remove(enemy);
    if (EnemyDataBlock* block = ENEMY_GetData(enemy)) block->positionTracker.registered = 0;
    if (EnemyOccupancyMap* map = EnemyOccupancyMap::Get()) {
        map->Remove(enemy->serial + EnemyPositionTracker::kBodyKey);
        // Every claim the enemy still holds on a tactical point goes with it.
        const uint32_t claim = enemy->serial + EnemyPositionTracker::kSecondKey;
        while (map->FindOccupant(claim) >= 0) map->Remove(claim);
    }
}


// ---- spawn data ----

namespace {

constexpr int32_t kMessageHandOverToSpawner = 255;
constexpr int32_t kMessageShowSpawned = 7;
constexpr uint8_t kSpawnFlagNotice = 0x2;

bool SpawnedLater(const Instance* instance) {
    const uint8_t* intro = ENEMY_GetIntroRecord(instance, kEnemyIntroFlags + 4);
    if (intro == nullptr) return false;
    uint32_t flags;
    std::memcpy(&flags, intro + kEnemyIntroFlags, sizeof flags);
    return (flags & kEnemyIntroSpawnedLater) != 0;
}

}  // namespace

EnemySpawnData::EnemySpawnData(Instance* owner) : EnemyProcess(owner), noticeTime(g_enemyTime.Plus(4u)) {}

void EnemySpawnData::Update() {
    Instance* enemy = Owner();
    if (enemy == nullptr || pendingSpawnerIntro == 0) {
        if (list != nullptr) list->Remove(this);
        return;
    }
    Instance* found = INSTANCE_FindByIntroUniqueID(static_cast<uint32_t>(pendingSpawnerIntro));
    if (found == nullptr) return;
    spawner.Set(found);
    // With the id back at 0, a further turn would only leave the list and not post the message
    // again.
    pendingSpawnerIntro = 0;
    INSTANCE_PostMessage(found, kMessageHandOverToSpawner, reinterpret_cast<uintptr_t>(enemy));
    if (list != nullptr) list->Remove(this);
}

void EnemySpawnData::CheckNotice() {
    Instance* enemy = Owner();
    if (enemy == nullptr) return;
    const auto* spawn = ENEMY_FindComponentAs<EnemySpawnComponent>(ENEMY_GetCurrentComponentSet(enemy), kEnemySlotSpawn);
    const bool notice = (spawn != nullptr && (spawn->flags & kSpawnFlagNotice) != 0) || SpawnedLater(enemy);
    // The stamp must lie strictly in the past. Returning here leaves it untouched, so a later call
    // tests both conditions afresh.
    if (!notice || !(noticeTime < g_enemyTime)) return;
    INSTANCE_PostMessage(enemy, kMessageShowSpawned, 0);
    // Never again: no clock reaches this stamp.
    noticeTime.whole = GameTime::kMaxWhole;
    noticeTime.fraction = 0xFFFFFFFFu;
}
