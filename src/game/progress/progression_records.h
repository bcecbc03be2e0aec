// Progress record operations that read other tables: the characters' unlock
// bits (kept with the character script values). Main thread only.
#pragma once
#include "game/player/player_character_script.h"
