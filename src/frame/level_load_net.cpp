#include "frame/level_load_net.h"

#include <memory>

#include "core/debug/debug_channels.h"
#include "frame/level_load.h"
#include "net/level_load_packets.h"
#include "net/network_manager.h"

namespace {

NetworkManagerPC* HostInSession() {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr || !network->IsHost()) return nullptr;
    return network->IsInLobby() || network->IsInOnlineSession() ? network : nullptr;
}

void FlushAndUpdate(NetworkManagerPC* network) {
    network->FlushSendBuffers();
    network->Update();
}

void StartRequestedLevel(const LevelLoadPacket& packet) {
    QEL_DPRINTF(g_dcStream, "LevelLoadPacket: %s\n", packet.Name());
    Gameloop::StartLevel(packet.Name(), packet.ToStateTen(), packet.RequireImmediateAdjacent(), packet.CarryOver(),
                         packet.GrantItems());
}

}  // namespace

bool LEVEL_HostBroadcastLevelLoad(const char* name, bool toStateTen, bool requireImmediateAdjacent, bool carryOver,
                                  bool grantItems, bool noBuffers) {
    NetworkManagerPC* network = HostInSession();
    if (network == nullptr) return false;
    network->BroadcastPacket(LevelLoadPacket(name, toStateTen, requireImmediateAdjacent, carryOver, grantItems));
    if (noBuffers) network->BroadcastPacket(NotSendingBuffersPacket());
    FlushAndUpdate(network);
    return true;
}

bool LEVEL_HostSendNotSendingBuffers() {
    NetworkManagerPC* network = HostInSession();
    if (network == nullptr) return false;
    QEL_DPRINTF(g_dcStream, "Sending NotSendingBuffersPacket\n");
    network->BroadcastPacket(NotSendingBuffersPacket());
    FlushAndUpdate(network);
    return true;
}

bool LEVEL_HostAnnounceLevelChange(const char* name) {
    NetworkManagerPC* network = HostInSession();
    if (network == nullptr) return false;
    network->SetLoadingSaveGame(true);
    network->ClearPostResetFlag();
    network->SetJoiningInProgress(false);
    network->DisallowCreationPacketSends();
    network->DisallowSends();
    network->BroadcastPacket(LevelLoadPacket(name, false, true, true, false));
    FlushAndUpdate(network);
    return true;
}

void NET_InstallLevelLoadHandlers() { LevelLoadPacket::s_receiveHandler = &StartRequestedLevel; }
