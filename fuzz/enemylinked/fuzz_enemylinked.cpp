// The object data of an enemy's linked instance as the enemy states read it:
// the view is built over the input as the linked object's whole section, and
// every regeneration and reaction record it offers is read. The list offsets
// of the input count from the section's start; they are moved into the arena
// as a loaded section holds them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ai/enemy_fall_records.h"
#include "ai/enemy_object_data.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"

namespace {

volatile uint8_t g_sink;

void Touch(const void* record, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(record);
    for (size_t i = 0; i < bytes; ++i) g_sink = g_sink ^ p[i];
}

void Rebase(uint8_t* section, uint32_t size, uint32_t at) {
    if (at + 4 > size) return;
    uint32_t offset;
    std::memcpy(&offset, section + at, 4);
    if (offset == 0) return;
    offset += qel::ArenaOffsetOf(section);
    std::memcpy(section + at, &offset, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1u << 20) return 0;
    const auto n = static_cast<uint32_t>(size);
    // Exactly the input bytes in the arena, so a read past them is caught.
    auto* section = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc));
    std::memcpy(section, data, size);
    Rebase(section, n, EnemyLinkedObjectData::kRegenerations);
    Rebase(section, n, EnemyLinkedObjectData::kReactions);
    if (const EnemyLinkedObjectData view(section, section, n); view) {
        Touch(section, EnemyLinkedObjectData::kBytes);
        for (int32_t i = 0; i < view.RegenerationCount(); ++i) Touch(&view.Regenerations()[i], sizeof(EnemyRegenerationEntry));
        for (int32_t i = 0; i < view.ReactionCount(); ++i) Touch(&view.Reactions()[i], sizeof(EnemyLinkedReaction));
    }
    qel::GetDefaultAllocator()->Free(section);
    return 0;
}
