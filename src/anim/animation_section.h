// Section type 2: animation data. This least form keeps each animation's bytes
// by identifier; the animation table and its slots come with the animation code.
#pragma once
#include "data/res/keyed_block_section.h"

class AnimationSection : public KeyedBlockSection {};
