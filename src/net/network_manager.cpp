#include "net/network_manager.h"

#include <memory>

namespace {
std::unique_ptr<NetworkManagerPC> g_networkManager;
UserManagerPC g_userManager;
Leaderboards_ManagerPC g_leaderboards;
}  // namespace

NetworkManagerPC* CreateNetworkManager() {
    if (!g_networkManager) g_networkManager = std::make_unique<NetworkManagerPC>();
    return g_networkManager.get();
}

NetworkManagerPC* GetNetworkManager() { return g_networkManager.get(); }
void DestroyNetworkManager() { g_networkManager.reset(); }

bool IsValidSteamId(uint64_t id) { return (id & 0xFFFFFFFFull) != 0; }

UserManagerPC* GetUserManager() { return &g_userManager; }
Leaderboards_ManagerPC* GetLeaderboardsManager() { return &g_leaderboards; }
