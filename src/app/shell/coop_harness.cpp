/*
 * Reads the switch into two flags, which the tick then uses to ask the network manager for a game.
 */
#include "app/shell/coop_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/network_manager.h"

namespace {
bool g_host = false;
bool g_done = false;
}  // namespace

void CoopHarness_ReadEnvironment() {
    const char* coop = std::getenv("VEMRA_COOP");
    g_done = false;
    g_host = false;
    if (coop == nullptr || *coop == '\0') return;
    if (std::strcmp(coop, "host") == 0)
        g_host = true;
    else
        std::fprintf(stderr, "vemra: VEMRA_COOP=%s is not known (host)\n", coop);
}

void CoopHarness_Tick() {
    if (!g_host || g_done) return;
    // Set before the manager is looked up, so there is a single attempt even when no manager
    // exists yet.
    g_done = true;
    if (NetworkManagerPC* network = GetNetworkManager()) network->CreateGame();
}
