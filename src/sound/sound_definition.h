// Sound definitions: data-table items whose data begins with a sound value, the
// root of a tree of typed values that playing the sound turns into nodes.
// The demo builder writes them from this header and the sound layer reads
// them; this is the one definition.
//
// Little-endian, fixed width. Every pointer slot is a Ref32 written by a
// table-0 fix-up of the item's own section, so everything a definition names
// lies inside its item; readers check each slot against the item before they
// follow it.
//
// Sound value (8 bytes): 0 i32 node type, 4 ref the type's data.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"
#include "data/res/section_span.h"

struct SoundValue {
    int32_t type;
    qel::Ref32<uint8_t> data;
};
static_assert(sizeof(SoundValue) == 8);

// A definition found by its item id: its root value and the item's bytes.
struct SoundDefinition {
    int32_t id = -1;
    const SoundValue* value = nullptr;
    SectionSpan span;
};

// The definition of a loaded item (at least a whole sound value), or false.
bool SOUND_FindDefinition(int32_t id, SoundDefinition* out);
