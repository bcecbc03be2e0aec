/*
 * Turns a tree of fixed-size records into heap-allocated convex shapes. The entry point checks the
 * root against the data block and starts a recursion in which Build makes one shape and BuildChild
 * resolves and checks each child before Build reads it. The block bounds and the depth travel down
 * with the calls, and a failure travels up as null, freeing any sibling already built.
 */
#include "physics/shape_node.h"

#include <cmath>
#include <memory>

#include "core/debug/debug_channels.h"
#include "core/math/quat.h"

namespace {

struct Block {
    uintptr_t begin;
    uintptr_t end;
    // Works on integers so that an address outside the block can be compared. Testing at <= end
    // first keeps end - at from wrapping. In a block from 1000 to 1128, a record at 1064 has 64
    // bytes left and fits; one at 1072 has 56 and does not.
    bool Holds(const ShapeNodeRecord* node) const {
        const auto at = reinterpret_cast<uintptr_t>(node);
        return node != nullptr && at >= begin && at <= end && end - at >= sizeof(ShapeNodeRecord) &&
               at % alignof(ShapeNodeRecord) == 0;
    }
};

qel::Vector3 Triple(const float (&t)[3]) { return qel::Vector3(t[0], t[1], t[2], 0.0f); }

qel::Quat Euler(const float (&t)[3]) {
    qel::Quat q;
    qel::QuatFromEuler(q, Triple(t));
    return q;
}

// Declared ahead because Build and BuildChild call each other.
qel::Geom* Build(const ShapeNodeRecord* node, const Block& block, int32_t depth);

qel::Geom* BuildChild(qel::Ref32<ShapeNodeRecord> child, const Block& block, int32_t depth) {
    // The reference is read as an offset and only followed once it is known
    // to name a node inside the block.
    if (child.IsNull()) return nullptr;
    const auto* node = reinterpret_cast<const ShapeNodeRecord*>(qel::ArenaBase() + child.Offset());
    if (!block.Holds(node)) {
        QEL_DPRINTF(g_dcMultibodySystem, "Shape node child outside its collision data\n");
        return nullptr;
    }
    return Build(node, block, depth);
}

qel::Geom* Build(const ShapeNodeRecord* node, const Block& block, int32_t depth) {
    // The root has depth 0, so depths up to 16 are built. A cycle also ends here, as each step
    // down adds one.
    if (depth > kShapeNodeMaxDepth) {
        QEL_DPRINTF(g_dcMultibodySystem, "Shape node tree deeper than %d (or cyclic)\n", kShapeNodeMaxDepth);
        return nullptr;
    }
    const qel::Vector3 p = Triple(node->position);
    switch (node->kind) {
    case kShapeNodeSphere:
        return new qel::GeomSphere(p, node->first[0]);
    case kShapeNodeBox: {
        // For boxes and rects, first holds Euler angles and second the dimensions, whereas a
        // sphere takes its radius from first[0].
        auto* box = new qel::GeomBox(Triple(node->second));
        box->position = p;
        box->SetOrientation(Euler(node->first));
        return box;
    }
    case kShapeNodeRect: {
        auto* rect = new qel::GeomRect(qel::Vector3(node->second[0], node->second[1], 0.0f, 0.0f));
        rect->position = p;
        rect->SetOrientation(Euler(node->first));
        return rect;
    }
    case kShapeNodeDisc: {
        qel::Vector3 normal;
        // A disc is given by its normal: the local z axis turned by the node's angles.
        qel::QuatRotateVector(Euler(node->first), normal, qel::Vector3(0.0f, 0.0f, 1.0f, 0.0f));
        return new qel::GeomDisc(p, normal, node->second[0]);
    }
    case kShapeNodePoint:
        return new qel::GeomPoint(p);
    case kShapeNodeSweep:
    case kShapeNodeWrap: {
        // The unique_ptr frees the left shape if the right one fails. Both are released only once
        // the composite exists and has taken them over.
        std::unique_ptr<qel::Geom> a(BuildChild(node->left, block, depth + 1));
        if (!a) return nullptr;
        std::unique_ptr<qel::Geom> b(BuildChild(node->right, block, depth + 1));
        if (!b) return nullptr;
        qel::Geom* composite = node->kind == kShapeNodeSweep
                                   ? static_cast<qel::Geom*>(new qel::GeomSweep(a.get(), b.get()))
                                   : static_cast<qel::Geom*>(new qel::GeomWrap(a.get(), b.get()));
        a.release();
        b.release();
        composite->position = p;
        composite->SetOrientation(Euler(node->first));
        return composite;
    }
    case kShapeNodeSegment:
        // The points of segments and triangles are offsets from the node's position, so no
        // rotation is applied.
        return new qel::GeomSegment(p + Triple(node->first), p + Triple(node->second));
    case kShapeNodeTriangle:
        return new qel::GeomTriangle(p + Triple(node->first), p + Triple(node->second), p + Triple(node->third));
    default:
        QEL_DPRINTF(g_dcMultibodySystem, "Shape node of unknown kind %d\n", static_cast<int>(node->kind));
        return nullptr;
    }
}

}  // namespace

qel::Geom* BuildGeomFromShapeNode(const ShapeNodeRecord* node, const void* block, size_t blockSize) {
    const auto begin = reinterpret_cast<uintptr_t>(block);
    const Block bounds{begin, begin + blockSize};
    // Holds also refuses a null node, so Build can read the root without a check of its own.
    if (block == nullptr || !bounds.Holds(node)) {
        QEL_DPRINTF(g_dcMultibodySystem, "Shape node outside its collision data\n");
        return nullptr;
    }
    return Build(node, bounds, 0);
}
