#include "game/player/player_manager.h"

#include <memory>

#include "core/tracker/game_tracker.h"
#include "game/player/state_control.h"
#include "input/input_controller.h"

namespace {
std::unique_ptr<PlayerManager> s_manager;
bool s_newLevel = false;

}  // namespace

Player::~Player() { delete stateControl; }

namespace {
// The value agent `slot` holds for `id` while it is present and active.
const SCProperty* AgentValue(const PlayerStateControl* control, int32_t slot, int32_t id) {
    const Agent* agent = control->GetAgent(slot);
    return agent != nullptr && agent->IsActive() ? agent->GetPropertyValue(id) : nullptr;
}
bool AgentLive(const PlayerStateControl* control, int32_t slot) {
    const Agent* agent = control->GetAgent(slot);
    return agent != nullptr && agent->IsActive();
}
}  // namespace

const SCProperty* Player::GetSCProperty(int32_t property, int32_t agent) const {
    if (stateControl == nullptr || property < 0 || property >= kLinkCount) return nullptr;
    if (agent == 0 || agent == 1) return AgentValue(stateControl, agent, property);
    if (agent != 2) return nullptr;
    const bool live0 = AgentLive(stateControl, 0);
    const bool live1 = AgentLive(stateControl, 1);
    if (!live0 && !live1) return nullptr;
    if (!live0) return AgentValue(stateControl, 1, property);
    const Agent* full = stateControl->GetAgent(0);
    if (full->current != nullptr && full->current->forceProperties != 0) return AgentValue(stateControl, 0, property);
    const SCProperty* upper = live1 ? AgentValue(stateControl, 1, property) : nullptr;
    if (upper != nullptr && upper->type != kSCPropertyTypeInherit) return upper;
    return AgentValue(stateControl, 0, property);
}

bool Player::GetSCPropertyBool(int32_t property, int32_t agent, bool* found) const {
    const SCProperty* p = GetSCProperty(property, agent);
    if (found != nullptr) *found = p != nullptr;
    return SCPROPERTY_GetBool(p);
}

bool Player::GetSCPropertyBool(int32_t property, bool* out, int32_t agent) const {
    const SCProperty* p = GetSCProperty(property, agent);
    if (p == nullptr) return false;
    if (out != nullptr) *out = SCPROPERTY_GetBool(p);
    return true;
}

int32_t Player::GetSCPropertyInt(int32_t property, int32_t agent, bool* found) const {
    const SCProperty* p = GetSCProperty(property, agent);
    if (found != nullptr) *found = p != nullptr;
    return SCPROPERTY_GetInt(p);
}

float Player::GetSCPropertyFloat(int32_t property, int32_t agent, bool* found) const {
    const SCProperty* p = GetSCProperty(property, agent);
    if (found != nullptr) *found = p != nullptr;
    return SCPROPERTY_GetFloat(p);
}

InputController* Player::GetInputController() const {
    for (int32_t i = 0; i < PlayerManager::kMaxPlayers; ++i)
        if (PlayerManager::GetPlayer(i) == this) return gInputControllers[i];
    return nullptr;
}

bool Player::IsInputEnabled() const {
    return padIndex >= 0 && gInputEnabled && GetInputController() != nullptr && (flags & kFlagInputLocked) == 0 &&
           gGT.gameMode != kGameModeNoInput;
}

void Player::SetInstance(Instance* character) {
    instance = m_character.Set(character);
    if (character != nullptr) character->player = this;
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
