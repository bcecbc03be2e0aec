/*
 * Builds vertex layouts as single heap blocks, a header followed directly by its elements. A block
 * starts zeroed, receives its elements, and is then finalised, which assigns offsets and strides
 * before hashing the result. The hash doubles as the finalised mark, so elements must be complete
 * before that step. Blocks belong to the caller and go back through the matching free function.
 */
#include "render/backend/vertex_layout.h"

#include <cstring>
#include <new>

#include "core/debug/debug_channels.h"
#include "core/util/crc32.h"
#include "render/backend/hash64.h"

namespace qel {

uint32_t VertexTypeSize(uint32_t type) {
    switch (type) {
        case 1: case 10: case 13: case 15: case 20: return 8;
        case 2: return 12;
        case 3: return 16;
        // Type 0 and the unlisted types up to 20 take 4 bytes.
        default: return type <= 20 ? 4 : 0;
    }
}

VertexLayout* CreateVertexLayout(uint16_t count, uint8_t stride) {
    const size_t bytes = sizeof(VertexLayout) + sizeof(VertexLayoutElement) * count;
    auto* memory = static_cast<uint8_t*>(::operator new(bytes, std::align_val_t{8}, std::nothrow));
    if (!memory) return nullptr;
    // Zeroing matters beyond tidiness: a zero hash marks the layout as not finalised, and the
    // header's unused word is part of the hashed bytes.
    std::memset(memory, 0, bytes);
    auto* layout = reinterpret_cast<VertexLayout*>(memory);
    layout->count = count;
    layout->stride0 = stride;
    return layout;
}

VertexLayout* BuildVertexLayout(const VertexLayoutElement* elements, uint16_t count, uint8_t stride) {
    VertexLayout* layout = CreateVertexLayout(count, stride);
    if (!layout) return nullptr;
    // Offsets copied here are provisional; finalising overwrites them. With a count of 0 the
    // element pointer is not touched.
    if (count) std::memcpy(layout->Elements(), elements, sizeof(VertexLayoutElement) * count);
    if (!FinaliseVertexLayout(layout)) {
        FreeVertexLayout(layout);
        return nullptr;
    }
    return layout;
}

bool FinaliseVertexLayout(VertexLayout* layout) {
    if (!layout) return false;
    if (layout->hash != 0) return true;
    VertexLayoutElement* e = layout->Elements();
    // Only streams 0 and 1 have a running offset.
    for (uint16_t i = 0; i < layout->count; ++i)
        if (e[i].stream > 1) {
            QEL_DPRINTF(g_dcRender, "Vertex layout: element %u names stream %u\n", i, e[i].stream);
            return false;
        }
    uint32_t running[2] = {0, 0};
    for (uint16_t i = 0; i < layout->count; ++i) {
        e[i].offset = static_cast<uint16_t>(running[e[i].stream]);
        running[e[i].stream] += VertexTypeSize(e[i].type);
    }
    // A stride given for stream 0 turns off the computation for both streams, so stride1 then
    // keeps its present value.
    if (layout->stride0 == 0) {
        layout->stride0 = static_cast<uint8_t>(running[0]);
        layout->stride1 = static_cast<uint8_t>(running[1]);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(layout);
    // The first 8 bytes are the hash itself and stay out of it. Offsets and strides must be final
    // by now, since they are hashed too.
    layout->hash = Hash64(bytes + 8, layout->Size() - 8);
    return true;
}

void FreeVertexLayout(VertexLayout* layout) {
    // The alignment has to match the one used in the allocation, so a plain delete would not do.
    if (layout) ::operator delete(layout, std::align_val_t{8});
}

VertexLayout* BuildBuiltinVertexLayout(BuiltinVertexLayout which) {
    auto element = [](VertexAttribute a, uint8_t type) { return VertexLayoutElement{VertexAttributeKey(a), 0, type, 0}; };
    switch (which) {
        case kLayoutA: {
            // Offsets come out as 0, 12, 16 and 24, and the computed stride as 32.
            const VertexLayoutElement e[] = {element(kAttrPosition, 2), element(kAttrColor1, 4),
                                             element(kAttrTexcoord1, 1), element(kAttrTexcoord2, 1)};
            return BuildVertexLayout(e, 4, 0);
        }
        case kLayoutB: {
            const VertexLayoutElement e[] = {element(kAttrPosition, 2), element(kAttrColor1, 4)};
            return BuildVertexLayout(e, 2, 0);
        }
        case kLayoutC: {
            const VertexLayoutElement e[] = {element(kAttrPosition, 2), element(kAttrTexcoord1, 1),
                                             element(kAttrNormal, 2)};
            return BuildVertexLayout(e, 3, 0);
        }
        case kLayoutD: {
            const VertexLayoutElement e[] = {element(kAttrPosition, 2), element(kAttrColor1, 4),
                                             element(kAttrTexcoord1, 1), element(kAttrNormal, 2)};
            // The elements fill 12 + 4 + 8 + 12 = 36 bytes; the given stride of 48 leaves 12
            // unused at the end of each vertex.
            return BuildVertexLayout(e, 4, 48);
        }
    }
    return nullptr;
}

}  // namespace qel
