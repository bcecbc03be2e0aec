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

EnemyLinkedObjectData::EnemyLinkedObjectData(const uint8_t* data, const uint8_t* begin, uint32_t size) {
    if (data == nullptr || begin == nullptr || data < begin) return;
    const uint64_t at = static_cast<uint64_t>(data - begin);
    if (at + kBytes > size) return;
    m_data = data;
    int32_t count;
    uint32_t offset;
    std::memcpy(&count, data + kRegenerationCount, sizeof count);
    std::memcpy(&offset, data + kRegenerations, sizeof offset);
    if (count <= 0 || offset == 0 || !qel::ArenaContains(begin)) return;
    // The list is an arena offset; it must lie inside the same section.
    const uint64_t base = qel::ArenaOffsetOf(begin);
    if (offset < base || offset - base + static_cast<uint64_t>(count) * sizeof(EnemyRegenerationEntry) > size) return;
    m_entries = reinterpret_cast<const EnemyRegenerationEntry*>(begin + (offset - base));
    m_entryCount = count;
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
