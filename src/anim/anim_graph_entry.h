// One entry of an animation graph as object data: the node factory makes a
// node from its type and parameter word. The object definition's graph record
// lists them; the layout is the file's.
#pragma once
#include <cstdint>

struct AnimGraphEntry {
    uint32_t nodeType;
    uint32_t parameter;
};
static_assert(sizeof(AnimGraphEntry) == 8);
