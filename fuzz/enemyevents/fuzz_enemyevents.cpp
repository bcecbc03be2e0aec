// An arbitrary animation event list (its id word, then entries up to an end
// mark or not) through the enemy's event queries: any key and exact key, so
// an entry whose length runs past the list, or a list without its end mark,
// is found if it is read past.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ai/enemy_anim_queries.h"
#include "anim/anim_track.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    // A copy of exactly the input's length, so a read past it is reported.
    const std::vector<uint8_t> bytes(data, data + size);
    const AnimEventList list{bytes.data(), bytes.data() + bytes.size()};
    float time = 0.0f;
    for (int32_t id : {8, 14}) {
        ENEMY_FindEventInList(time, list, id, kAnimEventAnyKey, false);
        ENEMY_FindEventInList(time, list, id, 3, true);
    }
    return 0;
}
