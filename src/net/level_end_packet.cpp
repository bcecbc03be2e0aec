// The session's level end: noted once, answered by a host that reached its
// own, and run once the level counts as complete. Main thread only.
#include "core/tracker/level_play_time.h"
#include "net/network_manager.h"
#include "net/packet_kinds.h"

bool (*LevelEndPacket::s_levelComplete)() = nullptr;
void (*LevelEndPacket::s_levelEndStep)() = nullptr;

bool LevelEndPacket::Receive(NetworkPlayer*) {
    NetworkManagerPC* network = GetNetworkManager();
    if (network == nullptr) return true;
    // The first end is the one noted: a later packet never replaces its time.
    if (!network->LevelEndNoted()) {
        if (!network->IsHost()) {
            network->NoteLevelEnd(PlayTimeMs());
        } else if (network->OwnLevelEndTimeMs() != 0) {
            network->NoteLevelEnd(network->OwnLevelEndTimeMs());
            network->BroadcastPacket(LevelEndPacket(GetLevelPlayTimeMs()));
        }
    }
    const bool complete = s_levelComplete == nullptr || s_levelComplete();
    if (!complete || !network->LevelEndNoted()) return false;
    if (s_levelEndStep != nullptr) s_levelEndStep();
    return true;
}
