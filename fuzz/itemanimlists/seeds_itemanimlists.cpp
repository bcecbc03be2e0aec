// Seeds of the item animation lists: a table with two characters' lists, a
// table whose list runs past its end and an empty table.
#include <cstdint>
#include <cstring>

#include "game/gear/item_anim_lists.h"
#include "seeds/seed_registry.h"

namespace {

void ItemAnimPut32(fuzzseeds::Bytes& out, uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ItemAnimPutEntry(fuzzseeds::Bytes& out, int32_t key, uint16_t type, uint16_t id, uint8_t byte) {
    ItemAnimEntry e{key, {type, id}, byte, {}};
    const auto* p = reinterpret_cast<const uint8_t*>(&e);
    out.insert(out.end(), p, p + sizeof e);
}

// Character 0's list of two entries and character 1's empty list.
fuzzseeds::Bytes ItemAnimTwoCharacters(uint32_t firstCount) {
    fuzzseeds::Bytes out;
    ItemAnimPut32(out, 2u << 16);
    ItemAnimPut32(out, 0);
    ItemAnimPut32(out, 20);
    ItemAnimPut32(out, 1);
    ItemAnimPut32(out, 48);
    ItemAnimPut32(out, firstCount);
    ItemAnimPutEntry(out, 3, 1, 40, 7);
    ItemAnimPutEntry(out, 6, 0, 41, 8);
    ItemAnimPut32(out, 0);
    return out;
}

}  // namespace

VEMRA_FUZZ_SEEDS(itemanimlists) {
    seeds.Input("two-characters", ItemAnimTwoCharacters(2));
    seeds.Input("list-past-end", ItemAnimTwoCharacters(9));
    fuzzseeds::Bytes empty;
    ItemAnimPut32(empty, 0);
    seeds.Input("no-characters", empty);
}
