// Shared pieces of the multiplayer data player rows (0-85), split over two
// files.
#pragma once
#include "game/progress/multiplayer_data.h"

namespace qel {
namespace mpdata {

// Rows 11, 18-29, 31-40, 42-49, 51-69 and 75: the player's state, score,
// targeting, gear slots, carrying and abilities.
void MULTIPLAYERDATA_AddPlayerStateNatives(MultiPlayerDataRows& rows);

}  // namespace mpdata
}  // namespace qel
