// Terrain entries of a cell: one per terrain placed in it, with where the
// terrain lies (an oriented box in world space, the placement's matrix and its
// inverse), the lights that reach it and, per node of the terrain's bounding
// hierarchy, which of those lights touch the node. The hierarchy is cut into
// chunks of fewer than 2048 nodes for the occlusion tests. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "render/backend/pc_render_terrain.h"
#include "render/scene/culling_volume.h"

namespace qel {

class SceneCell;
class SceneCellGroup;
class SceneLight;
struct TerrainPlacement;
struct TerrainDrawInfo;

inline constexpr uint32_t kTerrainChunkMaxNodes = 2048;
inline constexpr uint32_t kTerrainChunkMaxAncestors = 10;
inline constexpr uint32_t kTerrainMaxChunks = 64;
// Bit 0 of a placement's flags: never tested against lights.
inline constexpr uint32_t kTerrainNoLights = 1;

// One maximal subtree of fewer than 2048 nodes, with copies of its ancestors.
struct TerrainChunk {
    uint16_t ancestorCount = 0;
    uint8_t oddIndex = 0;
    uint32_t rootIndex = 0;
    uint32_t ancestorIndices[kTerrainChunkMaxAncestors] = {};
    uint64_t ancestorMasks[kTerrainChunkMaxAncestors] = {};
    TerrainNode ancestorNodes[kTerrainChunkMaxAncestors] = {};
    const TerrainNode* rootNode = nullptr;
    uint64_t* maskPair = nullptr;
};

struct TerrainEntry {
    IRenderTerrain* terrain = nullptr;
    uint32_t flags = 0;
    uint32_t word = 0;
    const void* descriptor = nullptr;
    // A light's position here is its light index for the entry (bit of nodeMasks).
    DynArray<SceneLight*> lights;
    DynArray<uint64_t> nodeMasks;
    DynArray<TerrainChunk> chunks;
    SceneCellGroup* owner = nullptr;
    // Three axes scaled by the half extents, then the centre.
    Vector4 box[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
    uint8_t hasMatrix = 0;
    Matrix4 matrix;
    Matrix4 inverseMatrix;
    TerrainDrawInfo* drawInfo = nullptr;
    uint32_t extra = 0;
};

// The entry's box as a culling volume (kind oriented box).
CullingVolume TerrainEntryBox(const TerrainEntry& entry);

// Fills a new entry from the placement: words, owner, the box from the
// terrain's root node (placed by the matrix when given, then moved by the
// owner's offset) and the chunks. Lights are not tested here.
void InitTerrainEntry(TerrainEntry& entry, const TerrainPlacement& placement, SceneCellGroup* owner,
                      const Matrix4* matrix);
// Appends an entry for the placement to the cell, gives the terrain the cell
// and, unless the placement is never lit, tests it against the cell's lights.
// A placement without a terrain adds nothing.
void AddTerrainEntry(SceneCell* cell, const TerrainPlacement& placement, SceneCellGroup* owner,
                     const Matrix4* matrix);
// Takes out the first entry of that terrain; nothing when there is none.
void RemoveTerrainEntry(SceneCell* cell, const IRenderTerrain* terrain);
// Moves the box of every entry owned by the group.
void ShiftTerrainOfGroup(SceneCell* cell, const SceneCellGroup* group, const Vector4& delta);
// Resizes the node masks to the node count and cuts the hierarchy into chunks
// of fewer than 2048 nodes. A hierarchy that would need more than 10 ancestor
// levels or 64 chunks keeps no chunks and gets one "Render" diagnostic.
void BuildChunks(TerrainEntry& entry);
// Adds the light to the entry when its volume reaches the root box and marks
// the nodes it reaches. With checkPresent a listed light changes nothing.
void TestLight(SceneCell* cell, SceneLight* light, TerrainEntry& entry, bool checkPresent);

}  // namespace qel
