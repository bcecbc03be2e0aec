// The partner's side of the host's session packets that reach the game: its
// settings, its progression records and the session state a partner joins.
// Main thread only.
#include "frame/session_level_handlers.h"

#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/tracker/game_flow_state.h"
#include "game/player/player_progress.h"
#include "game/progress/difficulty.h"
#include "net/network_manager.h"
#include "net/session_packets.h"

namespace {

constexpr int32_t kMenuJoin = 5;

void TakeSettings(const SettingsPacket& packet) {
    // Both values are the host's: a difficulty index outside the table is
    // left alone, and any tutorial value above 0 (read unsigned) means on.
    const int32_t index = packet.Difficulty();
    const auto& table = GameTuning_GetDifficultyTable();
    if (index >= 0 && static_cast<size_t>(index) < table.size())
        GAME_GetDifficultySettings().modeOverride = index;
    else
        QEL_DPRINTF(g_dcOnlineMP, "SettingsPacket: difficulty %d is not in the table of %zu\n", index, table.size());
    GameFlow::SetTutorialsEnabled(packet.Tutorial() > 0);
    GAME_GetDifficultySettings().tutorialOverride = packet.Tutorial() > 0 ? 1 : 0;
}

void TakeLevelRecord(const SaveGameLevelInfoPacket& packet) {
    const uint32_t index = packet.Index();
    if (index >= static_cast<uint32_t>(SaveGameLevelInfoPacket::kRecordCount)) {
        QEL_DPRINTF(g_dcOnlineMP, "SaveGameLevelInfoPacket: record %u is outside the table\n", index);
        return;
    }
    if (NetworkManagerPC* network = GetNetworkManager()) network->SetPublicLobby(packet.PublicLobby() != 0);
    uint8_t* record = PlayerProgressData::GetForSlot(1).LevelRecord(static_cast<int32_t>(index));
    if (record != nullptr) std::memcpy(record, packet.LevelRecord(), SaveGameLevelInfoPacket::kRecordSize);
}

void TakeSessionInfo(const SessionInfoPacket& packet) {
    const NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr || network->IsHost() || packet.Rejoin() || NET_CurrentMenuState() == kMenuJoin) return;
    const SessionMenuHooks& menus = NET_SessionMenuHooks();
    if (menus.requestMenuState != nullptr) menus.requestMenuState(kMenuJoin);
    if (menus.updateMenus != nullptr) menus.updateMenus();
}

}  // namespace

void NET_InstallSessionLevelHandlers() {
    SettingsPacket::s_receiveHandler = &TakeSettings;
    SaveGameLevelInfoPacket::s_receiveHandler = &TakeLevelRecord;
    SessionInfoPacket::s_receiveHandler = &TakeSessionInfo;
}
