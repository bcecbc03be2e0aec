/*
 * Leaves the caller's row list unchanged, so it contributes no natives.
 */
#include "game/player/multiplayer_data.h"

namespace qel {

void MULTIPLAYERDATA_AddItemNatives(MultiPlayerDataRows&) {}

}  // namespace qel
