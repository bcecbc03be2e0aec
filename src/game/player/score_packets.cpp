/*
 * Applies score changes to the player's own record and then broadcasts them, and applies the ones
 * that arrive from the network. A kill notice or a script reward changes the PlayerScore even with
 * no network, then sends the points, the place and the network id of the player's instance.
 * PLAYER_ReceiveScore turns that id back into a player and makes the same PlayerScore call,
 * sending no packet itself, so a change is not echoed. Totals overwrite the score instead of
 * adding to it, which brings a joining machine level. The install function connects both receiving
 * functions to their packet types.
 */
#include "game/player/score_packets.h"

#include <cmath>
#include <memory>

#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/messages/anchor.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_process.h"
#include "net/level_sync_packets.h"
#include "net/network_manager.h"

namespace {

// The controller that names the player's instance on the wire: its local one,
// else the one replicating it from the partner.
const InstanceNetworkController* PlayerController(const Player* player) {
    // A null player, a player without an instance and an instance without either controller all
    // give null, so callers need only one test before reading networkId.
    const Instance* instance = player != nullptr ? player->m_instance : nullptr;
    if (instance == nullptr) return nullptr;
    return instance->localController != nullptr ? instance->localController : instance->netController;
}

// The highest multiplier taken from a packet as it stands; a larger one is replaced by 1, not cut
// down to this limit.
constexpr uint32_t kHighestMultiplier = 100;
// What a scored object answers with the height its popup rises above it.
constexpr int32_t kQueryScoreLift = 214;

}  // namespace

bool PLAYER_SendScoreTotals() {
    NetworkManagerPC* network = GetNetworkManager();
    // Without a network there is nobody to answer, so the request counts as done and is not left
    // waiting.
    if (network == nullptr) return true;
    const int32_t count = PlayerManager::GetSessionPlayerCount();
    // All or nothing: a request that waits is answered again whole later.
    for (int32_t i = 0; i < count; ++i) {
        // Checking every player before the first broadcast also lets the second loop read
        // networkId without a null test.
        if (PlayerController(PlayerManager::GetPlayer(i)) == nullptr) return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const Player* player = PlayerManager::GetPlayer(i);
        ScorePacketPayload payload;
        payload.networkId = PlayerController(player)->networkId;
        payload.value = player->m_score.score;
        payload.kind = ScorePacketPayload::kKindTotal;
        network->BroadcastPacket(ScorePacket(payload));
    }
    return true;
}

void PLAYER_ReceiveScore(const ScorePacketPayload& payload) {
    const NetworkManagerPC* network = GetNetworkManager();
    // The id comes from another machine and may name an instance that does not exist here or has
    // no player; either way the packet is dropped.
    Instance* instance = network != nullptr ? network->GetInstanceByNetworkId(payload.networkId, 255) : nullptr;
    Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    if (player == nullptr) return;
    PlayerScore& score = player->m_score;
    const qel::Vector3 position(payload.position[0], payload.position[1], payload.position[2], payload.position[3]);
    switch (payload.kind) {
        case ScorePacketPayload::kKindEnemyKill:
            // Multiplier and progress are stored before AddEnemyKill so that they are in place
            // when it runs. A received 100 is kept, while 0 and 101 both become 1.
            score.multiplier =
                payload.multiplier == 0 || payload.multiplier > kHighestMultiplier ? 1 : payload.multiplier;
            score.multiplierProgress = payload.progress;
            score.AddEnemyKill(payload.value, position);
            break;
        case ScorePacketPayload::kKindReward: score.AddReward(payload.value, position); break;
        // A total replaces the score, so receiving the same one twice does no harm, whereas a
        // repeated kill or reward would be added again. Its position is not used.
        case ScorePacketPayload::kKindTotal: score.score = payload.value; break;
        default: break;
    }
}

void AddPlayerScoreEvent(Instance* instance, uint32_t points, const AnchorRef* anchor) {
    // A netController means the player is driven from the partner's machine; adding the reward
    // here as well would count it twice once the partner's packet arrives.
    if (instance == nullptr || anchor == nullptr || instance->netController != nullptr) return;
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    qel::Vector3 position;
    anchor->GetPosition(position);
    player->m_score.AddReward(points, position);
    NetworkManagerPC* network = GetNetworkManager();
    // The reward has already been added by now, so a missing network or controller only skips the
    // broadcast. The test above ruled out a netController, which leaves the local one as the only
    // source of the id.
    if (network == nullptr || instance->localController == nullptr) return;
    ScorePacketPayload payload;
    payload.position[0] = position.x;
    payload.position[1] = position.y;
    payload.position[2] = position.z;
    payload.position[3] = position.w;
    payload.networkId = instance->localController->networkId;
    payload.value = points;
    payload.kind = ScorePacketPayload::kKindReward;
    network->BroadcastPacket(ScorePacket(payload));
}

void PLAYER_ScriptReward(Instance* instance, uint32_t points, const Instance* at) {
    if (instance == nullptr || instance->netController != nullptr) return;
    // Tested before the position is read: a serial of 0 marks a freed instance, whose place means
    // nothing.
    if (at == nullptr || at->serial == 0 || (at->flags & kInstanceFlagKilled) != 0) return;
    Player* player = INSTANCE_GetPlayer(instance);
    if (player == nullptr) return;
    player->m_score.AddReward(points, at->position);
    NetworkManagerPC* network = GetNetworkManager();
    const InstanceNetworkController* controller = PlayerController(player);
    if (network == nullptr || controller == nullptr) return;
    ScorePacketPayload payload;
    payload.position[0] = at->position.x;
    payload.position[1] = at->position.y;
    payload.position[2] = at->position.z;
    payload.position[3] = at->position.w;
    payload.networkId = controller->networkId;
    payload.value = points;
    payload.kind = ScorePacketPayload::kKindReward;
    network->BroadcastPacket(ScorePacket(payload));
}

uint32_t PLAYER_GetScoreAward(Instance* player, const Instance* scored) {
    const PlayerObjectData* data = PLAYER_GetObjectData(player);
    const PlayerScoreAwards* awards = data != nullptr ? data->scoreAwards.Get() : nullptr;
    if (awards == nullptr || scored == nullptr) return 0;
    const int32_t family = INSTANCE_GetFamilyId(scored);
    const PlayerScoreAwardRow* rows = awards->rows.Get();
    // The first row with the family wins, so a later duplicate has no effect. The null test on
    // rows covers a table that has a count but no row data.
    for (uint32_t i = 0; rows != nullptr && i < awards->count; ++i)
        if (rows[i].family == family) return rows[i].points;
    return 0;
}

void PLAYER_ScoreNotice(Player* player, Instance* scored) {
    if (player == nullptr || player->m_instance == nullptr || scored == nullptr || scored->serial == 0) return;
    // A null network is let through here, since a game without one still counts its own kills; it
    // only stops the broadcast further down.
    NetworkManagerPC* network = GetNetworkManager();
    // In an online session the host counts the score and tells the partner.
    if (network != nullptr && network->IsInOnlineSession() && !network->IsHost()) return;
    // A copy, so raising it moves the popup and not the scored object.
    qel::Vector3 position = scored->position;
    const auto lift = static_cast<int32_t>(INSTANCE_Query(scored, kQueryScoreLift));
    // The sign of the answer is dropped: -40 and 40 both raise the place by 40.
    position.z += std::fabs(static_cast<float>(lift));
    const uint32_t points = PLAYER_GetScoreAward(player->m_instance, scored);
    PlayerScore& score = player->m_score;
    // Runs even when the award is 0, so an object without a row in the table still counts as a
    // kill.
    score.AddEnemyKill(points, position);
    const InstanceNetworkController* controller = PlayerController(player);
    if (network == nullptr || controller == nullptr) return;
    ScorePacketPayload payload;
    payload.position[0] = position.x;
    payload.position[1] = position.y;
    payload.position[2] = position.z;
    payload.position[3] = position.w;
    payload.networkId = controller->networkId;
    payload.value = points;
    payload.kind = ScorePacketPayload::kKindEnemyKill;
    // Read after AddEnemyKill, so the packet carries the multiplier and progress as that call left
    // them.
    payload.multiplier = score.multiplier;
    payload.progress = score.multiplierProgress;
    network->BroadcastPacket(ScorePacket(payload));
}

void PLAYER_InstallScorePacketHandlers() {
    RequestSaveDataPacket::s_receiveHandler = &PLAYER_SendScoreTotals;
    ScorePacket::s_receiveHandler = &PLAYER_ReceiveScore;
}
