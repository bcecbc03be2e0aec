/*
 * Leaves the row list as passed in, adding no natives.
 */
#include "game/player/multiplayer_data.h"

namespace qel {

void MULTIPLAYERDATA_AddPlayerNatives(MultiPlayerDataRows&) {}

}  // namespace qel
