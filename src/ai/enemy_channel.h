// The one channel of the enemy code's diagnostics ("Enemy"); the enemy core,
// its behaviours and its states all report there. It is made at game
// initialisation (ENEMY_InstallClassHandlers), after the engine's catalogue
// has its fixed slots.
#pragma once

#include "core/debug/debug_channel.h"

qel::DebugChannel& ENEMY_Channel();
