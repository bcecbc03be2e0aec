// Seeds of the shader-usage list reader: lists in the form the reader's header
// describes (u32 family id, mask numbers, 255; family 0 ends the list). No
// writer of usage lists exists yet, so they are laid out word by word here.
#include <initializer_list>

#include "seeds/seed_registry.h"

namespace {

fuzzseeds::Bytes Words(std::initializer_list<uint32_t> words) {
    fuzzseeds::Bytes out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return out;
}

}  // namespace

VEMRA_FUZZ_SEEDS(shaderusage) {
    seeds.Input("two-families", Words({7, 0, 1, 127, 255, 12, 64, 65, 255, 0}));
    seeds.Input("repeated-family", Words({3, 5, 255, 3, 5, 6, 255, 0}));
    seeds.Input("ignored-values", Words({9, 128, 1000, 2, 255, 0}));
    seeds.Input("cut-short", Words({4, 1, 2}));
    seeds.Input("empty-list", Words({0}));

    seeds.Word32("end_record", 255);
    seeds.Word32("end_list", 0);
    seeds.Word32("highest_mask", 127);
    seeds.Word32("first_ignored", 128);
}
