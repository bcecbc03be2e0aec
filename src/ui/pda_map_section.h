// Section type 13: map data for the map screen, registered during game
// initialisation. This least form keeps each map's bytes by identifier.
#pragma once
#include "data/res/keyed_block_section.h"

class PDAMapSection : public KeyedBlockSection {};

// Creates the map section once and registers it as section type 13.
void RegisterPDAMapSection();
