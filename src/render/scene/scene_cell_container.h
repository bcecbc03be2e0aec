// What cells and cell groups share: a run of cells (a group's top-level cells
// or a cell's sub-cells) and the BSP that tells them apart and, in a cell,
// names its grid boxes. The point query finds the deepest cell holding a
// point; the volume query finds every cell, or every grid box, a culling
// volume reaches. Queries allocate nothing: results go into the caller's
// array and duplicates are kept out by the mark bytes of cells and boxes,
// which are clear again when a query returns. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "render/scene/culling_volume.h"

namespace qel {

class Scene;
class SceneCell;
class SceneCellBlock;
class SceneCellGroup;
struct CellBspNode;

class SceneCellContainer {
public:
    class CellReceiver {
    public:
        virtual uint8_t OnCell(int32_t index) = 0;
        virtual uint8_t OnBlock(int32_t index) = 0;

    protected:
        ~CellReceiver() = default;
    };

    struct TraverseParams;
    // Walks the BSP from `node`, visiting the sides the volume reaches.
    using Walker = void (*)(const TraverseParams& params, const CellBspNode* node, CellReceiver& receiver,
                            bool& outside);

    // The state of one volume query; the volume is in the group's own space.
    struct TraverseParams {
        CullingVolume volume;
        Walker walker = nullptr;
        uint8_t reportBlocks = 0;
        void** out = nullptr;
        uint32_t* outCount = nullptr;
        uint32_t capacity = 0;
        uint8_t callerFlag = 0;
    };

    // The deepest cell holding the point (moved by the group's offset), or
    // null; a point on a node plane goes to the back side. Without a BSP the
    // first cell answers for every point.
    SceneCell* FindCell(const Vector4& point) const;
    // Every cell the volume reaches, each once: at most `capacity` written at
    // out[*outCount] on, while *outCount (0 on entry) counts every cell found.
    // True when the volume reaches space none of the cells covers. Volumes of
    // kind sphere, cone, capsule and oriented box only.
    bool GetCellsFromVolume(const CullingVolume& volume, SceneCell** out, uint32_t* outCount, uint32_t capacity,
                            uint8_t callerFlag) const;
    // The same query reporting grid boxes instead of cells; on a group that
    // has a group BSP.
    bool GetBlocksFromVolume(const CullingVolume& volume, SceneCellBlock** out, uint32_t* outCount,
                             uint32_t capacity, uint8_t callerFlag) const;
    // The query on this container alone; true when the volume reaches a part
    // none of its cells (or boxes) covers.
    bool InternalGetCellsFromVolume(const TraverseParams& params) const;

    Scene* m_scene = nullptr;
    SceneCellGroup* m_group = nullptr;
    SceneCell** m_cells = nullptr;
    uint32_t m_count = 0;
    uint32_t m_bspCount = 0;
    CellBspNode* m_bsp = nullptr;
    // The cell this container is part of; null for a group.
    SceneCell* m_ownerCell = nullptr;

protected:
    SceneCellContainer() = default;
    ~SceneCellContainer() = default;

private:
    bool Query(const CullingVolume& volume, void** out, uint32_t* outCount, uint32_t capacity, uint8_t callerFlag,
               uint8_t reportBlocks) const;
};

}  // namespace qel
