// Shape-node trees from arbitrary collision data: the block is loaded into the
// arena and every child word that holds a position inside it is fixed up to
// an arena reference, as the loader does. Building from any node must stay
// inside the block, end on cycles and deep trees, and leave nothing behind.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "physics/shape_node.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
    if (size < sizeof(ShapeNodeRecord) || size > (1u << 16)) return 0;
    auto* block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(size, qel::kMemTagMisc));
    std::memcpy(block, raw, size);
    const size_t nodes = size / sizeof(ShapeNodeRecord);
    for (size_t i = 0; i < nodes; ++i) {
        for (size_t w = 0; w < 2; ++w) {
            uint8_t* slot = block + i * sizeof(ShapeNodeRecord) + w * 4;
            uint32_t pos;
            std::memcpy(&pos, slot, 4);
            if (pos == 0 || pos >= size) continue;
            const uint32_t ref = qel::ArenaOffsetOf(block + pos);
            std::memcpy(slot, &ref, 4);
        }
    }
    for (size_t i = 0; i < nodes; ++i) {
        const auto* node = reinterpret_cast<const ShapeNodeRecord*>(block + i * sizeof(ShapeNodeRecord));
        if (qel::Geom* shape = BuildGeomFromShapeNode(node, block, size)) {
            qel::Vector3 out;
            shape->SupportPointWorld(out, qel::Vector3(1.0f, -1.0f, 0.5f, 0.0f));
            shape->GetCenter(out);
            delete shape;
        }
    }
    qel::GetDefaultAllocator()->Free(block);
    return 0;
}
