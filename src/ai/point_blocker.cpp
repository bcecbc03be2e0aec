#include "ai/point_blocker.h"

#include <cmath>

#include "game/player/player_manager.h"
#include "instance/record/instance.h"

bool ENEMY_FindPointBlocker(Instance** outBlocker, const qel::Vector3& point, Instance*, float radius, float height) {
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
    if (nearest == nullptr) return false;
    const qel::Vector3 d = nearest->position - point;
    return std::fabs(d.z) < height && d.x * d.x + d.y * d.y < radius * radius;
}
