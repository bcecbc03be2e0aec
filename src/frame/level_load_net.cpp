#include "frame/level_load_net.h"

#include <memory>

#include "core/debug/debug_channels.h"
#include "data/fs/file_system.h"
#include "data/fs/multi_file_system.h"
#include "data/stream/stream_unit.h"
#include "frame/level_load.h"
#include "net/level_load_packets.h"
#include "net/network_manager.h"
#include "ui/front_end_screens.h"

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

// A level is known when its main unit's resource file is in the file system.
bool LevelExists(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    qel::FileSystem* fs = qel::GetMultiFileSystem();
    char path[512];
    STREAM_MakeResPath(path, sizeof path, name);
    return fs != nullptr && fs->FileExists(path);
}

void StartRequestedLevel(const LevelLoadPacket& packet) {
    QEL_DPRINTF(g_dcStream, "LevelLoadPacket: %s\n", packet.Name());
    if (!LevelExists(packet.Name())) {
        // The partner's name is outside data: a level that is not here would
        // end this machine's game on the level-load fatal path. The session
        // ends instead and this machine stays where it is.
        QEL_DPRINTF(g_dcOnlineMP, "LevelLoadPacket refused: no level \"%s\" here; leaving the session\n",
                    packet.Name());
        if (NetworkManagerPC* network = GetNetworkManager()) network->SetPendingLeave();
        if (ErrorDisplayManager* errors = GetErrorDisplayManager())
            errors->ShowSessionLost(NetworkErrorManager::kKindConnectionLost);
        return;
    }
    // The partner's ready signal for this level may come before this
    // machine's level load begins.
    if (NetworkManagerPC* network = GetNetworkManager()) network->ResetReadyForRequestedLevel();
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
