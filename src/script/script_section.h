// Section type 8: compiled script types. This least form keeps each type's bytes
// by identifier; the type loader takes them over with the script system.
#pragma once
#include "data/res/keyed_block_section.h"

class ScriptSection : public KeyedBlockSection {};
