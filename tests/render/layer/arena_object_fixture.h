// An object definition section built by datagen, copied into the arena with
// its references fixed up, and the tracker entry instances name it by: what
// the effect tests read rows and lists from.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "render/layer/fx_instance.h"

namespace testing_fx {

// Frees every effect still in the active list, as a test's tear-down must
// before the next test builds its own.
inline void FreeActiveEffects() {
    for (FXInstance* e = gActiveEffects; e != nullptr;) {
        FXInstance* next = e->next;
        FX_FreeInstance(e, nullptr);
        e = next;
    }
    gActiveEffects = nullptr;
}

struct ArenaObject {
    explicit ArenaObject(const datagen::ObjectDefinitionSpec& spec, uint32_t objectId = 77,
                         const char* name = "fxobject") {
        const datagen::ResSectionSpec section = datagen::BuildObjectSection(1, spec);
        size = static_cast<uint32_t>(section.data.size());
        bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc));
        std::memcpy(bytes, section.data.data(), size);
        for (const auto& f : section.table0) {
            const uint32_t word = qel::ArenaOffsetOf(bytes + f.targetOffset);
            std::memcpy(bytes + f.patchOffset, &word, 4);
        }
        entry.objectData = bytes;
        entry.dataSize = size;
        entry.objectId = objectId;
        entry.name = name;
    }
    ~ArenaObject() { qel::GetDefaultAllocator()->Free(bytes); }
    ArenaObject(const ArenaObject&) = delete;
    ArenaObject& operator=(const ArenaObject&) = delete;
    const ObjectDefinition* Definition() const { return reinterpret_cast<const ObjectDefinition*>(bytes); }
    FxEffectTableBlock* Tables() const { return Definition()->block->effects.Get(); }

    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    ObjectTrackerEntry entry;
};

}  // namespace testing_fx
