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

class OcclusionTree;
class Scene;
class SceneCell;
class SceneCellGroup;
class SceneLight;
struct ViewVolume;
struct TerrainPlacement;
struct TerrainDrawInfo;

inline constexpr uint32_t kTerrainChunkMaxNodes = 2048;
inline constexpr uint32_t kTerrainChunkMaxAncestors = 10;
inline constexpr uint32_t kTerrainMaxChunks = 64;
// Bit 0 of a placement's flags: never tested against lights.
inline constexpr uint32_t kTerrainNoLights = 1;
// The most lights one terrain draw takes (the width of the node masks).
inline constexpr uint32_t kTerrainMaxDrawLights = 128;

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
    // Set once a draw found the reach bits out of step with the terrain.
    uint8_t nodeMaskMismatchLogged = 0;

    // Draws the entry in the current render: the nodes the trees see (none
    // tested when lightOnly), the side of an active reflection plane, and per
    // node which of the pass lights (dynamic ones) and the entry's own static
    // lights light and shadow it (at most kTerrainMaxDrawLights lights).
    // Drawn light-only when no tree sees a node; not at all without
    // drawInfo, when light-only and the entry takes no light-only passes,
    // when its view mask fails the scene's entity filter, when its reach
    // bits do not cover every node (logged once), when the frame heap has
    // no room for the node records, and light-only without a light. The
    // frame heap is left as it was found.
    void Draw(Scene& scene, SceneCell* cell, const ViewVolume* volume, OcclusionTree* const* trees, int32_t treeCount,
              SceneLight* const* passLights, int32_t passLightCount, bool lightOnly);
};

// The entry's box as a culling volume (kind oriented box).
CullingVolume TerrainEntryBox(const TerrainEntry& entry);
// A node's box (centre and half extents) in the terrain's own frame.
CullingBox TerrainNodeBox(const TerrainNode& node);
// From world space into the terrain's frame when the entry is drawn at
// `position`: the inverse of its matrix with the position taken off first,
// or a shift by -position when it has none.
Matrix4 TerrainLocalMatrix(const TerrainEntry& entry, const Vector3& position);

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
