// Seeds of the linked object data: a view with one regeneration and two
// reaction records after it, and one whose reaction list runs past its end.
#include <cstdint>
#include <cstring>

#include "ai/enemy_fall_records.h"
#include "ai/enemy_object_data.h"
#include "seeds/seed_registry.h"

namespace {

fuzzseeds::Bytes Linked(int32_t reactions, uint32_t size) {
    fuzzseeds::Bytes bytes(size, 0);
    const auto put = [&](uint32_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); };
    constexpr uint32_t kRegenerationAt = 64;
    constexpr uint32_t kReactionsAt = kRegenerationAt + sizeof(EnemyRegenerationEntry);
    put(EnemyLinkedObjectData::kRegenerationCount, 1);
    put(EnemyLinkedObjectData::kRegenerations, kRegenerationAt);
    put(EnemyLinkedObjectData::kReactionCount, static_cast<uint32_t>(reactions));
    put(EnemyLinkedObjectData::kReactions, kReactionsAt);
    put(kReactionsAt, 1);                 // the first record's hit type
    bytes[kReactionsAt + 4] = 1;          // and its turn byte
    return bytes;
}

}  // namespace

VEMRA_FUZZ_SEEDS(enemylinked) {
    constexpr uint32_t kWhole = 64 + sizeof(EnemyRegenerationEntry) + 2 * sizeof(EnemyLinkedReaction);
    seeds.Input("two-reactions", Linked(2, kWhole));
    seeds.Input("reactions-past-end", Linked(3, kWhole));
    seeds.Word32("reaction-size", sizeof(EnemyLinkedReaction));
}
