// Seeds of the enemy event-query target, written by the animation event-list
// writer: an empty list, a list with a sound entry, an alignment event and a
// keyed volume event, and the same list without its end mark.
#include <vector>

#include "datagen/object_writer.h"
#include "seeds/seed_registry.h"

namespace {
// A game command: its command and argument as the first two words.
datagen::AnimEventSpec Command(int16_t frame, uint16_t command, uint16_t argument) {
    datagen::AnimEventSpec e;
    e.eventClass = 2;
    e.frame = frame;
    e.data = {static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8), static_cast<uint8_t>(argument),
              static_cast<uint8_t>(argument >> 8)};
    return e;
}
}  // namespace

VEMRA_FUZZ_SEEDS(enemyevents) {
    seeds.Input("empty", datagen::AnimEventListBytes({}));
    datagen::AnimEventSpec sound;
    sound.frame = 5;
    const fuzzseeds::Bytes list = datagen::AnimEventListBytes({sound, Command(12, 8, 0), Command(20, 14, 3)});
    seeds.Input("events", list);
    // Without the end mark and its padding.
    seeds.Input("unended", fuzzseeds::Bytes(list.begin(), list.end() - 4));
}
