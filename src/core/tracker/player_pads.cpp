/*
 * Starts with no controller bound and entry n on pad n.
 */
#include "core/tracker/player_pads.h"

PlayerPadEntry gPlayerPads[kPlayerPadEntries] = {{-1, 0}, {-1, 1}, {-1, 2}, {-1, 3}};
