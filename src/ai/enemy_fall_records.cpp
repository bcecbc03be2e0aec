/*
 * Finds the fall and stun components of an enemy's current set, and builds a bounds-checked view
 * of its linked instance's object data. ENEMY_GetLinkedObjectData passes the linked data with its
 * section's start and size to the view's constructor, which checks the fixed part first and then
 * each list through ListInside. A failed list leaves only that list empty, while a failed fixed
 * part leaves the whole view empty.
 */
#include "ai/enemy_fall_records.h"

#include "ai/enemy_components.h"
#include "ai/enemy_data_block.h"
#include "core/memory/arena.h"
#include "data/objects/object_tracker.h"
#include "instance/record/instance.h"

const EnemyFallComponent* ENEMY_GetFallData(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyFallComponent>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotFall);
}

const EnemyStunComponent* ENEMY_GetStunData(const Instance* instance) {
    return ENEMY_FindComponentAs<EnemyStunComponent>(ENEMY_GetCurrentComponentSet(instance), kEnemySlotStun);
}

namespace {

// A counted list of the linked data: an arena offset that must lie, with all
// its records, inside the same section; null (count 0) otherwise.
const void* ListInside(const uint8_t* data, const uint8_t* begin, uint32_t size, uint32_t countAt, uint32_t offsetAt,
                       size_t recordSize, int32_t& outCount) {
    outCount = 0;
    int32_t count;
    uint32_t offset;
    std::memcpy(&count, data + countAt, sizeof count);
    std::memcpy(&offset, data + offsetAt, sizeof offset);
    if (count <= 0 || offset == 0 || !qel::ArenaContains(begin)) return nullptr;
    const uint64_t base = qel::ArenaOffsetOf(begin);
    // An offset below the base must be refused first, or the unsigned subtraction would wrap. The
    // sum is 64-bit, so a huge count cannot wrap it: 3 records of 16 bytes at 64 past the base
    // need a size of at least 112.
    if (offset < base || offset - base + static_cast<uint64_t>(count) * recordSize > size) return nullptr;
    outCount = count;
    return begin + (offset - base);
}

}  // namespace

EnemyLinkedObjectData::EnemyLinkedObjectData(const uint8_t* data, const uint8_t* begin, uint32_t size) {
    if (data == nullptr || begin == nullptr || data < begin) return;
    const uint64_t at = static_cast<uint64_t>(data - begin);
    // With size 100, data may start at 38 at the latest (38 + 62 = 100). Byte and Anim check
    // nothing themselves, so callers test the view first.
    if (at + kBytes > size) return;
    m_data = data;
    m_entries = static_cast<const EnemyRegenerationEntry*>(
        ListInside(data, begin, size, kRegenerationCount, kRegenerations, sizeof(EnemyRegenerationEntry), m_entryCount));
    m_reactions = static_cast<const EnemyLinkedReaction*>(
        ListInside(data, begin, size, kReactionCount, kReactions, sizeof(EnemyLinkedReaction), m_reactionCount));
}

EnemyLinkedObjectData ENEMY_GetLinkedObjectData(const Instance* instance) {
    const EnemyDataBlock* block = ENEMY_GetData(instance);
    if (block == nullptr) return {};
    const Instance* linked = block->linkedInstance.Get();
    if (linked == nullptr || (linked->flags & 0x80000000u) != 0 || linked->object == nullptr ||
        linked->objectData == nullptr)
        return {};
    const ObjectTrackerEntry* object = linked->object;
    return EnemyLinkedObjectData(static_cast<const uint8_t*>(linked->objectData),
                                 static_cast<const uint8_t*>(object->objectData), object->dataSize);
}
