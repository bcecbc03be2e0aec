#include "game/player/score_packets.h"

#include <memory>

#include "game/player/player_manager.h"
#include "instance/anchor.h"
#include "instance/instance.h"
#include "net/level_sync_packets.h"
#include "net/network_manager.h"

namespace {

// The controller that names the player's instance on the wire: its local one,
// else the one replicating it from the partner.
const NetworkController* PlayerController(const Player* player) {
    const Instance* instance = player != nullptr ? player->m_instance : nullptr;
    if (instance == nullptr) return nullptr;
    return instance->localController != nullptr ? instance->localController : instance->netController;
}

constexpr uint32_t kHighestMultiplier = 100;

}  // namespace

bool PLAYER_SendScoreTotals() {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return true;
    const int32_t count = PlayerManager::GetSessionPlayerCount();
    // All or nothing: a request that waits is answered again whole later.
    for (int32_t i = 0; i < count; ++i) {
        if (PlayerController(PlayerManager::GetPlayer(i)) == nullptr) return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const Player* player = PlayerManager::GetPlayer(i);
        ScorePacketPayload payload;
        payload.networkId = PlayerController(player)->networkId;
        payload.value = player->m_score.score;
        payload.kind = ScorePacketPayload::kKindTotal;
        network->BroadcastPacket(std::make_unique<ScorePacket>(payload));
    }
    return true;
}

void PLAYER_ReceiveScore(const ScorePacketPayload& payload) {
    const NetworkManagerPC* network = GetNetworkManager();
    Instance* instance = network != nullptr ? network->FindInstance(payload.networkId) : nullptr;
    Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    if (player == nullptr) return;
    PlayerScore& score = player->m_score;
    const qel::Vector3 position(payload.position[0], payload.position[1], payload.position[2], payload.position[3]);
    switch (payload.kind) {
        case ScorePacketPayload::kKindEnemyKill:
            score.multiplier =
                payload.multiplier == 0 || payload.multiplier > kHighestMultiplier ? 1 : payload.multiplier;
            score.multiplierProgress = payload.progress;
            score.AddEnemyKill(payload.value, position);
            break;
        case ScorePacketPayload::kKindReward: score.AddReward(payload.value, position); break;
        case ScorePacketPayload::kKindTotal: score.score = payload.value; break;
        default: break;
    }
}

void AddPlayerScoreEvent(Instance* instance, uint32_t points, const AnchorRef* anchor) {
    if (instance == nullptr || anchor == nullptr || instance->netController != nullptr) return;
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    qel::Vector3 position;
    anchor->GetPosition(position);
    player->m_score.AddReward(points, position);
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr || instance->localController == nullptr) return;
    ScorePacketPayload payload;
    payload.position[0] = position.x;
    payload.position[1] = position.y;
    payload.position[2] = position.z;
    payload.position[3] = position.w;
    payload.networkId = instance->localController->networkId;
    payload.value = points;
    payload.kind = ScorePacketPayload::kKindReward;
    network->BroadcastPacket(std::make_unique<ScorePacket>(payload));
}

void PLAYER_InstallScorePacketHandlers() {
    RequestSaveDataPacket::s_receiveHandler = &PLAYER_SendScoreTotals;
    ScorePacket::s_receiveHandler = &PLAYER_ReceiveScore;
}
