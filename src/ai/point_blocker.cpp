#include "ai/point_blocker.h"

#include <cmath>

#include "ai/enemy_data_block.h"
#include "ai/enemy_registry.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"

namespace {
bool StandsAt(const Instance* character, const qel::Vector3& point, float radius, float height) {
    const qel::Vector3 d = character->position - point;
    return std::fabs(d.z) < height && d.x * d.x + d.y * d.y < radius * radius;
}
}  // namespace

bool ENEMY_FindPointBlocker(Instance** outBlocker, const qel::Vector3& point, Instance* asker, float radius,
                            float height) {
    if (outBlocker != nullptr) *outBlocker = nullptr;
    const Instance* nearest = nullptr;
    float nearestSq = INFINITY;
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i) {
        const Player* player = PlayerManager::GetPlayer(i);
        const Instance* character = player != nullptr ? player->m_instance : nullptr;
        if (character == nullptr) continue;
        const qel::Vector3 d = character->position - point;
        const float sq = d.x * d.x + d.y * d.y + d.z * d.z;
        if (sq < nearestSq) {
            nearestSq = sq;
            nearest = character;
        }
    }
    if (nearest != nullptr && StandsAt(nearest, point, radius, height)) return true;
    const EnemyDataBlock* block = ENEMY_GetData(asker);
    if (block == nullptr) return false;
    if (block->linkedInstance.Get() != nullptr) return false;
    Instance* occupant = nullptr;
    float occupantSq = INFINITY;
    EnemyIterator it;
    for (it.Begin(); !it.AtEnd(); it.Next()) {
        Instance* enemy = it.Get();
        if (enemy == nullptr || !StandsAt(enemy, point, radius, height)) continue;
        const qel::Vector3 d = enemy->position - point;
        const float sq = d.x * d.x + d.y * d.y + d.z * d.z;
        if (sq < occupantSq) {
            occupantSq = sq;
            occupant = enemy;
        }
    }
    if (occupant == nullptr) return false;
    if (outBlocker != nullptr) *outBlocker = occupant;
    return true;
}
