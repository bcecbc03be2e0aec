#include "app/shell/coop_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/shell/init_game.h"
#include "core/tracker/game_flow_state.h"
#include "frame/level_load.h"
#include "net/network_manager.h"

namespace {
bool g_host = false;
bool g_done = false;
bool g_levelStarted = false;
}  // namespace

void CoopHarness_ReadEnvironment() {
    const char* coop = std::getenv("VEMRA_COOP");
    g_done = false;
    g_host = false;
    g_levelStarted = false;
    if (coop == nullptr || *coop == '\0') return;
    if (std::strcmp(coop, "host") == 0)
        g_host = true;
    else
        std::fprintf(stderr, "vemra: VEMRA_COOP=%s is not known (host)\n", coop);
}

void CoopHarness_Tick() {
    if (!g_host) return;
    NetworkManagerPC* network = GetNetworkManager();
    if (!g_done) {
        g_done = true;
        if (network != nullptr) network->CreateGame();
        return;
    }
    // From the front end ("-main_menu"; a run without it plays the demo level
    // already), the lobby's start choice: once a partner is in the session the
    // default level starts on both machines.
    if (g_levelStarted || network == nullptr || !network->IsHost() ||
        network->SessionState() != NetworkManagerPC::kStateConnected)
        return;
    const int32_t flow = GameFlow::GetCurrentStateId();
    if (flow != GameFlow::kStateMainMenu && flow != GameFlow::kStateFrontEndUIFlow) return;
    g_levelStarted = true;
    // A run from the front end names no start level: the game's default one.
    const char* level = GameFlow::DefaultLevelName();
    Gameloop::StartLevel(level != nullptr && level[0] != '\0' ? level : kDefaultStartLevel, false, true, true, false);
}
