// Seeds of the shape-node builder: a segment, a sweep of a sphere and a box,
// and a wrap of a disc and a triangle, with child words as positions in the
// block (the target fixes them up).
#include <cstring>

#include "physics/shape_node.h"
#include "seeds/seed_registry.h"

namespace {

ShapeNodeRecord Node(int16_t kind, uint32_t left = 0, uint32_t right = 0) {
    ShapeNodeRecord n;
    std::memset(&n, 0, sizeof n);
    n.kind = kind;
    n.left = qel::Ref32<ShapeNodeRecord>::FromOffset(left);
    n.right = qel::Ref32<ShapeNodeRecord>::FromOffset(right);
    n.first[0] = 1.0f;
    n.second[0] = n.second[1] = n.second[2] = 1.0f;
    n.third[1] = 2.0f;
    return n;
}

fuzzseeds::Bytes Pack(std::initializer_list<ShapeNodeRecord> nodes) {
    fuzzseeds::Bytes out;
    for (const ShapeNodeRecord& n : nodes) {
        const auto* p = reinterpret_cast<const uint8_t*>(&n);
        out.insert(out.end(), p, p + sizeof n);
    }
    return out;
}

}  // namespace

VEMRA_FUZZ_SEEDS(shapenode) {
    constexpr uint32_t kSize = sizeof(ShapeNodeRecord);
    seeds.Input("segment", Pack({Node(kShapeNodeSegment)}));
    seeds.Input("sweep", Pack({Node(kShapeNodeSweep, kSize, 2 * kSize), Node(kShapeNodeSphere), Node(kShapeNodeBox)}));
    seeds.Input("wrap", Pack({Node(kShapeNodeWrap, kSize, 2 * kSize), Node(kShapeNodeDisc), Node(kShapeNodeTriangle)}));
    for (int16_t kind = 0; kind <= kShapeNodeTriangle; ++kind) seeds.Word("kind" + std::to_string(kind), std::string(reinterpret_cast<const char*>(&kind), 2));
}
