/*
 * Answers point and volume queries by walking a container's BSP down to its leaves and then going
 * on into the sub-cells of the cells found there. A volume query copies the volume into the
 * group's space, picks a walker by volume kind and hands each leaf reached to a receiver, which
 * recurses or writes a result. One parameter block serves the whole recursion, so nested
 * containers fill the same array and count. Mark bytes raised while writing keep duplicates out,
 * and the two public volume queries lower them before they return.
 */
#include "render/scene/scene_cell_container.h"

#include <algorithm>

#include "render/scene/cell_group_data.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"

namespace qel {

namespace {

// Positive in front of the plane, negative behind. The walkers compare the result with radii,
// which needs plane normals of unit length.
float Side(const CellBspNode& node, const Vector3& p) {
    return node.plane[0] * p.x + node.plane[1] * p.y + node.plane[2] * p.z - node.plane[3];
}

bool HasChild(Ref32<CellBspNode> slot) { return BspChildIndex(slot) != kBspNoChild; }

// The receiver of one container's query.
class GeneralCR final : public SceneCellContainer::CellReceiver {
public:
    // Both arguments are kept by reference and must outlive the walk.
    GeneralCR(const SceneCellContainer& container, const SceneCellContainer::TraverseParams& params)
        : m_container(container), m_params(params) {}

    uint8_t OnCell(int32_t index) override {
        if (index < 0 || static_cast<uint32_t>(index) >= m_container.m_count) return 0;
        SceneCell* cell = m_container.m_cells[index];
        // The sub-cells are searched first. The cell itself is reported only when the volume
        // reaches a part they leave uncovered, which holds for a cell without sub-cells. A query
        // for boxes needs just the recursion, and the mark stops a cell named by several leaves
        // from being written twice.
        if (!cell->InternalGetCellsFromVolume(m_params) || m_params.reportBlocks || cell->m_mark) return 0;
        Write(cell, cell->m_mark);
        return 0;
    }
    uint8_t OnBlock(int32_t index) override {
        SceneCell* owner = m_container.m_ownerCell;
        if (owner == nullptr || index < 0 || static_cast<uint32_t>(index) >= owner->m_blockCount) return 0;
        SceneCellBlock* block = &owner->m_blocks[index];
        if (block->m_mark) return 0;
        Write(block, block->m_mark);
        return 0;
    }

private:
    void Write(void* result, uint8_t& mark) {
        uint32_t& count = *m_params.outCount;
        // The mark goes up only for results that are written, because the clearing loops see
        // nothing but the array; a mark raised past the capacity would stay up and hide the cell
        // or box from later queries.
        if (count < m_params.capacity) {
            m_params.out[count] = result;
            mark = 1;
        }
        ++count;
    }

    const SceneCellContainer& m_container;
    const SceneCellContainer::TraverseParams& m_params;
};

// One side of a node: true when the walker is to descend into the child.
bool VisitSide(const SceneCellContainer::TraverseParams& params, Ref32<CellBspNode> child, int32_t leaf,
               SceneCellContainer::CellReceiver& receiver, bool& outside) {
    // Without a child the leaf number is the content of this side: zero or more names a cell. A
    // negative number means uncovered space to a cell query, but a grid box to a box query, with
    // box 0 standing for the empty leaf.
    if (!HasChild(child)) {
        if (params.reportBlocks) {
            if (leaf == kBspLeafEmpty) receiver.OnBlock(0);
            else if (leaf < 0) receiver.OnBlock(static_cast<int32_t>(static_cast<uint32_t>(leaf) & ~kBspLeafGridBox));
            else receiver.OnCell(leaf);
        } else if (leaf < 0) {
            outside = true;
        } else {
            receiver.OnCell(leaf);
        }
        return false;
    }
    // A side can be marked solid and still have a child. A cell query counts it as uncovered and
    // stops there, while a box query descends to reach the boxes below.
    if (leaf == kBspLeafSolid && !params.reportBlocks) {
        outside = true;
        return false;
    }
    return true;
}

void WalkSphere(const SceneCellContainer::TraverseParams& params, const CellBspNode* node,
                SceneCellContainer::CellReceiver& receiver, bool& outside) {
    const Vector3& c = params.volume.rows[0];
    const float r = c.w;
    while (node != nullptr) {
        const float x = Side(*node, c);
        // Both tests are strict, so touching the plane is not reaching across it: with radius 2, a
        // centre at 1 visits both sides, one at 2 only the front. The back side recurses and the
        // front side continues the loop, so only back children deepen the stack.
        if (x < r && VisitSide(params, node->back, node->backLeaf, receiver, outside))
            WalkSphere(params, node->back.Get(), receiver, outside);
        if (!(x > -r)) return;
        node = VisitSide(params, node->front, node->frontLeaf, receiver, outside) ? node->front.Get() : nullptr;
    }
}

void WalkBox(const SceneCellContainer::TraverseParams& params, const CellBspNode* node,
             SceneCellContainer::CellReceiver& receiver, bool& outside) {
    const CullingInterval span =
        OrientedBoxInterval(params.volume, Vector3(node->plane[0], node->plane[1], node->plane[2]));
    const float d = node->plane[3];
    // The box is reduced to its extent along the plane normal: an extent from 1 to 5 visits both
    // sides of a plane at 3, but only the back of one at 5.
    if (d > span.minimum && VisitSide(params, node->back, node->backLeaf, receiver, outside))
        WalkBox(params, node->back.Get(), receiver, outside);
    if (d < span.maximum && VisitSide(params, node->front, node->frontLeaf, receiver, outside))
        WalkBox(params, node->front.Get(), receiver, outside);
}

// Cones and capsules as the segment from the start to the far end, with a
// radius at each end.
void WalkSegment(const SceneCellContainer::TraverseParams& params, const CellBspNode* node,
                 SceneCellContainer::CellReceiver& receiver, bool& outside) {
    const CullingVolume& v = params.volume;
    const Vector3& a = v.rows[0];
    const float length = v.rows[2].y;
    const Vector3 b(a.x + length * v.rows[1].x, a.y + length * v.rows[1].y, a.z + length * v.rows[1].z);
    const bool cone = v.kind == kCullingVolumeCone;
    // A capsule has the same radius at both ends; a cone has its own start radius.
    const float rA = cone ? v.rows[2].z : v.rows[2].x;
    const float rB = v.rows[2].x;
    while (node != nullptr) {
        const float sa = Side(*node, a), sb = Side(*node, b);
        // Testing the two ends is enough: distance and radius both change linearly along the
        // segment, so the furthest reach to either side is at an end. With start distance 1 and
        // radius 0, far distance 2 and radius 3, the far end alone reaches behind the plane.
        if ((rA > sa || rB > sb) && VisitSide(params, node->back, node->backLeaf, receiver, outside))
            WalkSegment(params, node->back.Get(), receiver, outside);
        if (!(-rA < sa || -rB < sb)) return;
        node = VisitSide(params, node->front, node->frontLeaf, receiver, outside) ? node->front.Get() : nullptr;
    }
}

SceneCellContainer::Walker WalkerFor(uint32_t kind) {
    switch (kind) {
        case kCullingVolumeSphere: return WalkSphere;
        case kCullingVolumeOrientedBox: return WalkBox;
        case kCullingVolumeCone:
        case kCullingVolumeCapsule: return WalkSegment;
        // Other kinds get no walker; on a container with a BSP the query then finds nothing and
        // reports uncovered space.
        default: return nullptr;
    }
}

}  // namespace

SceneCell* SceneCellContainer::FindCell(const Vector4& point) const {
    if (m_bspCount == 0) return m_count != 0 ? m_cells[0] : nullptr;
    const Vector4& offset = m_group->m_offset;
    // Nodes are stored without the group's offset, so moving a group leaves its BSP untouched.
    const Vector3 p(point.x - offset.x, point.y - offset.y, point.z - offset.z);
    const CellBspNode* node = m_bsp;
    int32_t answer = -1;
    while (true) {
        const bool front = Side(*node, p) > 0.0f;
        const Ref32<CellBspNode> child = front ? node->front : node->back;
        const int32_t leaf = front ? node->frontLeaf : node->backLeaf;
        if (!HasChild(child)) {
            answer = leaf;
            break;
        }
        if (leaf == kBspLeafSolid) return nullptr;
        node = child.Get();
    }
    if (answer < 0 || static_cast<uint32_t>(answer) >= m_count) return nullptr;
    SceneCell* cell = m_cells[answer];
    if (cell->m_count != 0) {
        // Passes the original point, since the inner call subtracts the offset itself. If no
        // sub-cell holds the point, the enclosing cell is the answer.
        if (SceneCell* inner = cell->SceneCellContainer::FindCell(point)) return inner;
    }
    return cell;
}

bool SceneCellContainer::Query(const CullingVolume& volume, void** out, uint32_t* outCount, uint32_t capacity,
                               uint8_t callerFlag, uint8_t reportBlocks) const {
    if (m_count == 0) return true;
    TraverseParams params;
    params.volume = volume;
    const Vector4& offset = m_group->m_offset;
    // An oriented box keeps its position in the row after its three axes, the other kinds in the
    // first row. The reference points into the copy, so the caller's volume is not changed.
    Vector3& position = params.volume.rows[volume.kind == kCullingVolumeOrientedBox ? 3 : 0];
    position.x -= offset.x;
    position.y -= offset.y;
    position.z -= offset.z;
    params.walker = WalkerFor(volume.kind);
    params.reportBlocks = reportBlocks;
    params.out = out;
    params.outCount = outCount;
    params.capacity = capacity;
    params.callerFlag = callerFlag;
    return InternalGetCellsFromVolume(params);
}

bool SceneCellContainer::GetCellsFromVolume(const CullingVolume& volume, SceneCell** out, uint32_t* outCount,
                                            uint32_t capacity, uint8_t callerFlag) const {
    const bool outside = Query(volume, reinterpret_cast<void**>(out), outCount, capacity, callerFlag, 0);
    // The count can exceed the capacity, and only the entries below both were written and marked.
    for (uint32_t i = 0; i < std::min(*outCount, capacity); ++i) out[i]->m_mark = 0;
    return outside;
}

bool SceneCellContainer::GetBlocksFromVolume(const CullingVolume& volume, SceneCellBlock** out, uint32_t* outCount,
                                             uint32_t capacity, uint8_t callerFlag) const {
    const bool outside = Query(volume, reinterpret_cast<void**>(out), outCount, capacity, callerFlag, 1);
    for (uint32_t i = 0; i < std::min(*outCount, capacity); ++i) out[i]->m_mark = 0;
    return outside;
}

bool SceneCellContainer::InternalGetCellsFromVolume(const TraverseParams& params) const {
    // Without sub-cells the whole cell counts as uncovered, which makes the caller report it. A
    // box query goes on, because such a cell still has boxes of its own.
    if (m_count == 0 && !params.reportBlocks) return true;
    if (m_bspCount != 0) {
        if (params.walker == nullptr) return true;
        bool outside = false;
        GeneralCR receiver(*this, params);
        params.walker(params, m_bsp, receiver, outside);
        return outside;
    }
    GeneralCR receiver(*this, params);
    // A single cell without a BSP is taken to fill its container, so the enclosing cell is not
    // reported as well.
    if (m_count == 1) {
        receiver.OnCell(0);
        return false;
    }
    if (params.reportBlocks) {
        receiver.OnBlock(0);
        return false;
    }
    // Several cells without a BSP cannot be told apart, so none is reported and the space counts
    // as uncovered.
    return true;
}

}  // namespace qel
