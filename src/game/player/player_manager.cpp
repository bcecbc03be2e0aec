#include "game/player/player_manager.h"

#include <memory>

namespace {
std::unique_ptr<PlayerManager> s_manager;
bool s_newLevel = false;

}  // namespace

void Player::SetInstance(Instance* character) {
    instance = m_character.Set(character);
    pointLists.owner = m_character;
}

Instance* Player::LiveInstance() {
    Instance* live = m_character.Get();
    if (live == nullptr) instance = nullptr;
    return live;
}

PlayerManager* PlayerManager::Create() {
    if (!s_manager) s_manager = std::make_unique<PlayerManager>();
    return s_manager.get();
}

void PlayerManager::Destroy() { s_manager.reset(); }

PlayerManager* PlayerManager::Get() { return s_manager.get(); }

void PlayerManager::SetNewLevel(bool on) { s_newLevel = on; }
bool PlayerManager::IsNewLevel() { return s_newLevel; }

Player* PlayerManager::GetPlayer(int32_t index) {
    if (!s_manager || index < 0 || index >= s_manager->m_count) return nullptr;
    return &s_manager->m_players[index];
}

qel::Vector3 PlayerManager::GetAveragePlayerPosition() {
    qel::Vector3 sum(0.0f, 0.0f, 0.0f);
    int32_t n = 0;
    for (int32_t i = 0; i < GetSessionPlayerCount(); ++i) {
        const Player* p = GetPlayer(i);
        if (p == nullptr || p->instance == nullptr) continue;
        sum.x += p->instance->position.x;
        sum.y += p->instance->position.y;
        sum.z += p->instance->position.z;
        ++n;
    }
    if (n == 0) return qel::Vector3(0.0f, 0.0f, 0.0f);
    const float inv = 1.0f / static_cast<float>(n);
    return qel::Vector3(sum.x * inv, sum.y * inv, sum.z * inv);
}

int32_t PlayerManager::GetSessionPlayerCount() { return s_manager ? s_manager->m_count : 0; }

void PlayerManager::SetSessionPlayerCount(int32_t count) {
    m_count = count < 0 ? 0 : (count > kMaxPlayers ? kMaxPlayers : count);
    for (int32_t i = 0; i < kMaxPlayers; ++i) m_players[i].padIndex = i;
}
