// Seeds of the enemy event-query target: an empty list, a list with a sound
// entry, an alignment event and a keyed volume event, and the same list
// without its end mark.
#include <vector>

#include "seeds/seed_registry.h"

namespace {
void Put16(fuzzseeds::Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// A game command with one extra word: header, frame, key and three bytes,
// then the command and its argument.
void Command(fuzzseeds::Bytes& b, uint16_t frame, uint16_t command, uint16_t argument) {
    Put16(b, 0x1002);
    Put16(b, frame);
    for (int i = 0; i < 4; ++i) b.push_back(0);
    Put16(b, command);
    Put16(b, argument);
}
}  // namespace

VEMRA_FUZZ_SEEDS(enemyevents) {
    fuzzseeds::Bytes empty(4, 0);
    Put16(empty, 0xFFFF);
    seeds.Input("empty", empty);
    fuzzseeds::Bytes list(4, 0);
    Put16(list, 0x0000);   // a sound entry of no extra words
    Put16(list, 5);
    for (int i = 0; i < 4; ++i) list.push_back(0);
    Command(list, 12, 8, 0);
    Command(list, 20, 14, 3);
    fuzzseeds::Bytes unended = list;
    Put16(list, 0xFFFF);
    seeds.Input("events", list);
    seeds.Input("unended", unended);
}
