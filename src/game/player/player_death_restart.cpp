#include "game/player/player_death_restart.h"

#include <memory>

#include "core/fade/fade_channel.h"
#include "core/tracker/game_tracker.h"
#include "net/level_load_packets.h"
#include "net/network_manager.h"

namespace {

// The screen fade the restart waits for.
constexpr int32_t kDeathFadeChannel = 1;

bool FadeDone() {
    const FadeChannel* fade = FadeChannel_Get(kDeathFadeChannel);
    return fade != nullptr && fade->current == fade->target;
}

}  // namespace

void PLAYER_DeathRestartStep() {
    gGT.levelFlags |= kLevelFlagDeathResetAnimation;
    if (!FadeDone()) return;
    NetworkManagerPC* network = GetNetworkManager();
    const bool inSession = network != nullptr && network->IsInOnlineSession();
    if (!inSession) {
        gGT.levelFlags |= kLevelFlagDeathReset;
        return;
    }
    if (!network->IsHost()) return;
    // The step runs every frame until the reset takes the request; one packet
    // per request keeps the partner from restarting twice.
    if ((gGT.levelFlags & kLevelFlagDeathReset) != 0) return;
    gGT.levelFlags |= kLevelFlagDeathReset;
    network->BroadcastPacket(PlayerDeathResetPacket());
}
