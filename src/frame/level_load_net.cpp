#include "frame/level_load_net.h"

#include <memory>

#include "core/debug/debug_channels.h"
#include "core/shell/shell_services.h"
#include "data/objects/object_list.h"
#include "data/objects/object_tracker.h"
#include "data/objects/stream_objects.h"
#include "data/save/save_buffer.h"
#include "data/fs/file_system.h"
#include "data/fs/multi_file_system.h"
#include "data/stream/stream_unit.h"
#include "frame/level_load.h"
#include "frame/player_intro.h"
#include "game/player/player_slots.h"
#include "net/level_load_packets.h"
#include "net/network_manager.h"
#include "platform/os/clock.h"
#include "ui/front_end_screens.h"
#include "ui/game_data_levels.h"

namespace {

NetworkManagerPC* InLobbyOrSession() {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return nullptr;
    return network->IsInLobby() || network->IsInOnlineSession() ? network : nullptr;
}

NetworkManagerPC* HostInSession() {
    NetworkManagerPC* network = InLobbyOrSession();
    return network != nullptr && network->IsHost() ? network : nullptr;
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
    // The front end's screens give way to the level, and the session's level
    // choice names the one that loads by its place in the progression order
    // (a level outside the order leaves the choice as it was).
    UI_CloseAllScreens(MenuScreenTable::Get());
    if (NetworkManagerPC* network = GetNetworkManager()) {
        const int32_t requested = GameData_FindProgressionByName(packet.Name());
        if (requested >= 0)
            network->StoreLevelSelection(requested, network->LevelSelectionByte(), network->LevelSelectionValue());
        // The partner's ready signal for this level may come before this
        // machine's level load begins.
        network->ResetReadyForRequestedLevel();
    }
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

void LEVEL_SessionLoadBegin() {
    NetworkManagerPC* network = InLobbyOrSession();
    if (network == nullptr) return;
    network->ClearGameplayTimerWait();
    // A machine alone has nobody to count down with, and a start the host
    // already sent for this level would find the flag raised after it.
    if (network->HasPartner() && (network->IsHost() || !network->StartReceivedForLevel()))
        network->RaiseHandshakeFlag();
    if (network->IsHost()) return;
    constexpr uint32_t kWaitStepMs = 50;
    while (!network->ExtraDataFlag() && network->ErrorState() == 0 && GetShellServices().IsRunning()) {
        network->Update();
        GetShellServices().UpdateWhileWaiting(false);
        if (network->ExtraDataFlag()) break;
        qel::SleepMilliseconds(kWaitStepMs);
    }
    if (const uint8_t* saved = SAVE_GetCommittedBuffer()) SAVE_ReadStickyVariables(saved);
}

void LEVEL_SessionRequestCharacters(const StreamUnit* unit) {
    if (InLobbyOrSession() == nullptr || !GetShellServices().IsRunning()) return;
    // Data without a shared "player" object (the demo names its hero's) has
    // nothing to ask for; asking by an unknown name is fatal.
    if (OBJLIST_FindObjectId("player") > 0) STREAM_RequestObjectByName("player");
    // The level's player starts in order: slot i takes the i-th, or the first.
    int32_t starts[PlayerSlotTable::kSlots] = {-1, -1, -1, -1};
    int32_t found = 0;
    if (unit != nullptr && unit->level != nullptr) {
        const LevelIntro* intros = unit->level->intros.first.Get();
        for (uint32_t i = 0; intros != nullptr && i < unit->level->intros.count && found < PlayerSlotTable::kSlots; ++i)
            if (STREAM_IsPlayerStartIntro(&intros[i])) starts[found++] = intros[i].objectId;
    }
    for (int32_t slot = 0; slot < PlayerSlotTable::kSlots; ++slot) {
        const PlayerSlot* entry = PLAYER_GetSlotTable().Get(slot);
        int32_t object = entry != nullptr ? entry->character : -1;
        if (object <= 0 || object > 0xFFFF) object = slot < found ? starts[slot] : starts[0];
        if (object > 0) STREAM_RequestObjectEntry(object);
    }
}
