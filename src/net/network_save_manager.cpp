/*
 * Counts the checkpoint saves still waiting for the host and keeps a record per network id until a
 * confirmation arrives. A save starts recording, and a received confirmation empties the records
 * and lowers the count, with recording ending at zero.
 */
#include "net/network_save_manager.h"

#include "core/debug/debug_channels.h"
#include "net/network_manager.h"

SaveGamePacket::InstanceExists SaveGamePacket::s_instanceExists = nullptr;

void NetworkSaveManager::BeginSave() {
    if (m_pending < UINT16_MAX) ++m_pending;
    m_state = kStateRecording;
}

void NetworkSaveManager::InstanceAdd(uint16_t networkId, uint32_t introUniqueId, bool removed) {
    if (m_state != kStateRecording) return;
    // One record per id: an instance added and then removed leaves only the removal.
    m_records[networkId] = Record{introUniqueId, removed};
}

void NetworkSaveManager::ProcessSaveQueue() {
    for (const auto& [networkId, record] : m_records)
        QEL_DPRINTF(g_dcOnlineMP, "NetworkSaveManager: netId %u introId %u removed %d\n", static_cast<unsigned>(networkId),
                    static_cast<unsigned>(record.introUniqueId), record.removed ? 1 : 0);
    // All records go with the first confirmation, even if more saves are pending: with two
    // pending, the count drops to 1 and recording continues from an empty map.
    m_records.clear();
    if (m_pending > 0) --m_pending;
    if (m_pending == 0) m_state = kStateIdle;
}

bool SaveGamePacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return true;
    NetworkSaveManager& saves = network->SaveManager();
    const bool here = s_instanceExists == nullptr || s_instanceExists(CheckpointIntroId());
    // Until this machine records and the checkpoint is here, the
    // confirmation waits on the retry list.
    if (saves.State() != NetworkSaveManager::kStateRecording || !here) return false;
    saves.ProcessSaveQueue();
    return true;
}

void NET_CheckpointSaved(uint32_t checkpointIntroId) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr || !network->IsInOnlineSession()) return;
    // Recording has to start before the send, because the host's own copy is received inside
    // SendToAllPlayers and would otherwise find the manager idle and go to the retry list.
    network->SaveManager().BeginSave();
    if (network->IsHost()) network->SendToAllPlayers(SaveGamePacket(checkpointIntroId, 1));
}
