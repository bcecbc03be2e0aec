// Material records from arbitrary bytes, streamed through the material
// section: pointer words below the record size are turned into pointers into
// the record (as its own fix-ups would), the rest stay as they came. Whatever
// the record says, preparing it must stay inside it, and what survives the
// checks must fit.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory/arena.h"
#include "render/backend/material_section.h"
#include "render/backend/pc_material.h"
#include "render/backend/shader_lib_section.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    static ShaderLibSection libraries;
    static MaterialSection section;
    const uint32_t n = static_cast<uint32_t>(size);
    bool skip = false;
    const int32_t h = section.StartResource(77, 0, n, &skip);
    section.HandleResourceData(h, data, n, 0);
    auto* block = static_cast<uint8_t*>(section.GetResourceDataPointer(h));
    const uint32_t slots[] = {0x08, 0x0C, 0x10, 0x14, 0x18, 0x1C, 0x20, 0x24, 0x54, 0x5C, 0x6C};
    for (uint32_t at : slots) {
        if (at + 4 > n) break;
        uint32_t word;
        std::memcpy(&word, block + at, 4);
        if (word != 0 && word < n) {
            const uint32_t offset = qel::ArenaOffsetOf(block + word);
            std::memcpy(block + at, &offset, 4);
        }
    }
    section.HandleResourceEnd(h, ResSectionRecord{});
    auto* material = static_cast<qel::PCMaterial*>(section.GetBaseResourcePointer(h));
    if (const qel::MaterialRecord* r = material ? material->Record() : nullptr) {
        volatile float sink = 0;
        for (uint32_t i = 0; i < r->pixelConstantCount * 4; ++i) sink = sink + r->pixelConstants.Get()[i];
        for (uint32_t i = 0; i < r->vertexConstantCount * 4; ++i) sink = sink + r->vertexConstants.Get()[i];
        for (uint32_t kind = 0; kind < qel::MaterialRecord::kSlotCount; ++kind)
            if (const qel::MaterialSlotBlock* b = material->SlotBlock(kind))
                for (uint32_t i = 0; i < b->count; ++i) sink = sink + b->Entries()[i].defaults[3];
        if (material->VertexLibrary() || material->ColorPixelLibrary()) __builtin_trap();  // none is loaded
    }
    section.ReleaseResource(h);
    return 0;
}
