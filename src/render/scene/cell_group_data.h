// The scene block of a unit: its cells with their bounds, sub-cells, binary
// space partitions, portals, links, occluders and terrain placements, and the
// name table through which portals reach cells of other units. The demo
// builder (tools/datagen) writes it from this header, the level check reads it
// and the scene builds its cells and cell group in place on it; this is the one
// definition.
//
// The block lies in the unit's level section and is read in place: every
// pointer slot is a Ref32 written by a table-0 fixup (0 = none). A few words
// are written by the scene when the group is built: the name-table entries
// (offsets become references), the BSP children (indices become references),
// the runtime cell of a visible-cell set, the entry word of a placed object and
// the sides of a link record. All integers little-endian, floats IEEE single.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

namespace qel {

class SceneCell;
struct Matrix4;
struct CellData;
struct CellDesc;
struct CellGroupHeader;
struct CellBspNode;
struct GroupObjectData;

// A vector of four floats (x, y, z, w).
struct CellVector {
    float v[4];
};
static_assert(sizeof(CellVector) == 16);

// The root of a unit's scene block.
struct CellGroupData {
    Ref32<CellGroupHeader> header;    // 0x00
    Ref32<CellBspNode> bsp;           // 0x04: header->bspNodeCount nodes
    uint32_t reserved08;              // 0x08
    // 0x0C: header->nameCount entries; each an offset counted from the first
    // byte after the array, replaced by the reference it designates when the
    // group is built.
    Ref32<Ref32<char>> names;
    Ref32<Ref32<CellData>> cells;     // 0x10: header->cellCount references
    // 0x14: a uint32 count followed by that many TerrainPlacement records; 0 = none
    Ref32<uint32_t> exteriorTerrain;
    Ref32<GroupObjectData> objects;   // 0x18: header->objectCount records
    uint32_t dataWord;                // 0x1C: handed out unchanged
};
static_assert(sizeof(CellGroupData) == 0x20);
static_assert(offsetof(CellGroupData, header) == 0x00);
static_assert(offsetof(CellGroupData, bsp) == 0x04);
static_assert(offsetof(CellGroupData, names) == 0x0C);
static_assert(offsetof(CellGroupData, cells) == 0x10);
static_assert(offsetof(CellGroupData, exteriorTerrain) == 0x14);
static_assert(offsetof(CellGroupData, objects) == 0x18);
static_assert(offsetof(CellGroupData, dataWord) == 0x1C);

struct CellGroupHeader {
    uint32_t cellCount;        // 0x00: sub-cells included
    uint32_t topLevelCount;    // 0x04: the first this-many cells are the group's children
    uint32_t bspNodeCount;     // 0x08: 0 = no group BSP
    uint32_t reserved0C;
    uint32_t nameCount;        // 0x10: name-table entries
    uint32_t nameSearchBound;  // 0x14: entries 1 .. bound - 1 are the searchable cell names
    uint32_t reserved18;
    uint32_t objectCount;      // 0x1C: GroupObjectData records
};
static_assert(sizeof(CellGroupHeader) == 0x20);
static_assert(offsetof(CellGroupHeader, topLevelCount) == 0x04);
static_assert(offsetof(CellGroupHeader, bspNodeCount) == 0x08);
static_assert(offsetof(CellGroupHeader, nameCount) == 0x10);
static_assert(offsetof(CellGroupHeader, nameSearchBound) == 0x14);
static_assert(offsetof(CellGroupHeader, objectCount) == 0x1C);

// A terrain placed in a cell; 16 bytes. A null terrain makes the record inert.
struct TerrainPlacement {
    Ref32<void> terrain;       // 0x00: the terrain render resource
    uint32_t flags;            // 0x04: bit 0 = never tested against lights
    uint32_t word;             // 0x08: copied into the cell's terrain entry
    Ref32<void> descriptor;    // 0x0C: copied into the cell's terrain entry
};
static_assert(sizeof(TerrainPlacement) == 16);
static_assert(offsetof(TerrainPlacement, flags) == 0x04);
static_assert(offsetof(TerrainPlacement, word) == 0x08);
static_assert(offsetof(TerrainPlacement, descriptor) == 0x0C);

// A portal of a cell; 64 bytes. Its plane faces into the cell that owns it
// (an eye in that cell is in front of it), and its vertices run clockwise as
// seen from that side: the views clip through it only so.
struct PortalData {
    float plane[4];            // 0x00: normal x, y, z and distance
    float boxMin[4];           // 0x10
    float boxMax[4];           // 0x20
    // 0x30: 0 or more: a cell of this group; negative: bit 31 set and bits 0-30
    // a name-table entry holding "<unit scene name>:<one character><cell name>".
    int32_t target;
    uint16_t firstVertex;      // 0x34: into the cell's portal vertex array
    uint16_t vertexCount;      // 0x36
    Ref32<struct SceneLinkData> link;   // 0x38: shared with the facing portal
    uint32_t reserved3C;
};
static_assert(sizeof(PortalData) == 64);
static_assert(offsetof(PortalData, boxMin) == 0x10);
static_assert(offsetof(PortalData, boxMax) == 0x20);
static_assert(offsetof(PortalData, target) == 0x30);
static_assert(offsetof(PortalData, firstVertex) == 0x34);
static_assert(offsetof(PortalData, vertexCount) == 0x36);
static_assert(offsetof(PortalData, link) == 0x38);

inline constexpr uint32_t kPortalTargetByName = 0x80000000u;
inline constexpr uint32_t kPortalMinVertices = 3;
inline constexpr uint32_t kPortalMaxVertices = 64;

// The link record of a portal pair or of two linked cells; 12 bytes. The
// first side to register takes sides[0], the second sides[1].
inline constexpr uint32_t kSceneLinkCells = 2;
struct SceneLinkData {
    uint32_t kind;             // 0x00: kSceneLinkCells, anything else a portal pair
    Ref32<void> sides[2];      // 0x04, 0x08: written by the scene
};
static_assert(sizeof(SceneLinkData) == 12);
static_assert(offsetof(SceneLinkData, sides) == 0x04);

// An occluder edge: two vertices and the two faces it joins.
struct OccluderEdge {
    uint16_t vertex[2];
    uint16_t face[2];
};
static_assert(sizeof(OccluderEdge) == 8);

// The edges that meet at one occluder vertex.
struct OccluderVertexEdges {
    uint32_t count;
    Ref32<uint16_t> edges;
};
static_assert(sizeof(OccluderVertexEdges) == 8);

// A closed convex mesh that hides what lies behind it; several cells may list
// the same record. Its vertex count is edgeCount - faceCount + 2.
struct OccluderData {
    uint16_t faceCount;                   // 0x00
    uint16_t edgeCount;                   // 0x02
    Ref32<CellVector> faces;              // 0x04: outward planes
    Ref32<OccluderEdge> edges;            // 0x08
    Ref32<CellVector> vertices;           // 0x0C
    Ref32<OccluderVertexEdges> adjacency; // 0x10: one per vertex
    uint32_t useMark;                     // 0x14: 0 at rest; raised while a walk or a shift holds it
    uint8_t reserved18[8];
    float centre[3];                      // 0x20
    float sortKey;                        // 0x2C: written while sorting
};
static_assert(sizeof(OccluderData) == 0x30);
static_assert(offsetof(OccluderData, edgeCount) == 0x02);
static_assert(offsetof(OccluderData, faces) == 0x04);
static_assert(offsetof(OccluderData, edges) == 0x08);
static_assert(offsetof(OccluderData, vertices) == 0x0C);
static_assert(offsetof(OccluderData, adjacency) == 0x10);
static_assert(offsetof(OccluderData, useMark) == 0x14);
static_assert(offsetof(OccluderData, centre) == 0x20);
static_assert(offsetof(OccluderData, sortKey) == 0x2C);

inline uint32_t OccluderVertexCount(const OccluderData& o) {
    return static_cast<uint32_t>(o.edgeCount) + 2u - o.faceCount;
}

// A node of a group's or a cell's BSP; 32 bytes. A child slot holds the index
// of a node of the same array (-1 none) in the data and that node's reference
// once the container is built (-1 stays).
inline constexpr int32_t kBspNoChild = -1;
inline constexpr int32_t kBspLeafEmpty = -1;
inline constexpr int32_t kBspLeafSolid = -2;
inline constexpr uint32_t kBspLeafGridBox = 0x80000000u;
struct CellBspNode {
    float plane[4];                 // 0x00: front when dot(normal, p) - d > 0
    Ref32<CellBspNode> front;       // 0x10
    int32_t frontLeaf;              // 0x14
    Ref32<CellBspNode> back;        // 0x18
    int32_t backLeaf;               // 0x1C
};
static_assert(sizeof(CellBspNode) == 32);
static_assert(offsetof(CellBspNode, front) == 0x10);
static_assert(offsetof(CellBspNode, frontLeaf) == 0x14);
static_assert(offsetof(CellBspNode, back) == 0x18);
static_assert(offsetof(CellBspNode, backLeaf) == 0x1C);

// The deepest BSP a block may hold: the volume queries walk it recursively.
inline constexpr uint32_t kCellBspMaxDepth = 1024;

// The child index a child slot holds before its container is built.
inline int32_t BspChildIndex(Ref32<CellBspNode> slot) { return static_cast<int32_t>(slot.Offset()); }

// The cells one cell sees without a portal.
struct VisibleCellSet {
    uint8_t linkExterior;             // 0x00: link both ways with the exterior cell
    uint8_t keepDirectionalLights;    // 0x01
    uint8_t reserved02[2];
    uint32_t count;                   // 0x04
    Ref32<Ref32<VisibleCellSet>> sets;  // 0x08: the sets of the cells this cell sees
    uint8_t reserved0C[0x98 - 0x0C];
    Ref32<SceneCell> cell;            // 0x98: written by the scene: the runtime cell
};
static_assert(sizeof(VisibleCellSet) == 0x9C);
static_assert(offsetof(VisibleCellSet, count) == 0x04);
static_assert(offsetof(VisibleCellSet, sets) == 0x08);
static_assert(offsetof(VisibleCellSet, cell) == 0x98);

// Slots a built cell writes itself into (the first null one); shared by cells.
struct CellSlotTable {
    uint32_t reserved00;
    uint32_t slotCount;            // 0x04
    Ref32<Ref32<SceneCell>> slots; // 0x08
};
static_assert(sizeof(CellSlotTable) == 12);
static_assert(offsetof(CellSlotTable, slotCount) == 0x04);
static_assert(offsetof(CellSlotTable, slots) == 0x08);

// Further terrain of a cell, placed by the description's matrix.
struct CellExtraTerrain {
    uint32_t reserved00;
    uint32_t count;                         // 0x04
    Ref32<TerrainPlacement> placements;     // 0x08
};
static_assert(sizeof(CellExtraTerrain) == 12);

inline constexpr uint32_t kCellLinkExterior = 1u;   // CellDesc::flags

// A cell's description; the first 32 bytes are its bounds.
struct CellDesc {
    float centre[4];                   // 0x00
    float halfExtents[4];              // 0x10
    // 0x20: log2 of the grid boxes along x, y, z, then the bit position of the
    // z index in a box number.
    uint8_t grid[4];
    uint32_t reserved24;
    Ref32<char> name;                  // 0x28
    uint32_t terrainCount;             // 0x2C
    uint32_t portalCount;              // 0x30
    uint32_t reserved34;
    uint32_t linkedCount;              // 0x38
    uint32_t occluderCount;            // 0x3C
    uint32_t bspNodeCount;             // 0x40
    uint32_t subCellCount;             // 0x44
    uint32_t firstSubCell;             // 0x48
    uint32_t flags;                    // 0x4C: kCellLinkExterior
    Ref32<CellSlotTable> slotTable;    // 0x50
    uint32_t reserved54;
    Ref32<CellExtraTerrain> extraTerrain;  // 0x58: 0 = none
    Ref32<Matrix4> extraMatrix;        // 0x5C: places the extra terrain
    Ref32<VisibleCellSet> visibleSet;  // 0x60: 0 = none
};
static_assert(sizeof(CellDesc) == 0x64);
static_assert(offsetof(CellDesc, halfExtents) == 0x10);
static_assert(offsetof(CellDesc, grid) == 0x20);
static_assert(offsetof(CellDesc, name) == 0x28);
static_assert(offsetof(CellDesc, terrainCount) == 0x2C);
static_assert(offsetof(CellDesc, portalCount) == 0x30);
static_assert(offsetof(CellDesc, linkedCount) == 0x38);
static_assert(offsetof(CellDesc, occluderCount) == 0x3C);
static_assert(offsetof(CellDesc, bspNodeCount) == 0x40);
static_assert(offsetof(CellDesc, subCellCount) == 0x44);
static_assert(offsetof(CellDesc, firstSubCell) == 0x48);
static_assert(offsetof(CellDesc, flags) == 0x4C);
static_assert(offsetof(CellDesc, slotTable) == 0x50);
static_assert(offsetof(CellDesc, extraTerrain) == 0x58);
static_assert(offsetof(CellDesc, extraMatrix) == 0x5C);
static_assert(offsetof(CellDesc, visibleSet) == 0x60);

// The most grid boxes a cell may have (a + b + c at most 8).
inline constexpr uint32_t kCellGridMaxLog2 = 8;
inline constexpr uint32_t kCellGridMaxZShift = 31;

// One cell of the block.
struct CellData {
    Ref32<CellDesc> desc;                    // 0x00
    Ref32<TerrainPlacement> terrain;         // 0x04: desc->terrainCount
    Ref32<PortalData> portals;               // 0x08: desc->portalCount
    Ref32<CellVector> portalVertices;        // 0x0C
    Ref32<int32_t> linkedCells;              // 0x10: desc->linkedCount cell indices (only read)
    Ref32<Ref32<SceneLinkData>> links;       // 0x14: one per linked cell
    Ref32<Ref32<OccluderData>> occluders;    // 0x18: desc->occluderCount
    Ref32<CellBspNode> bsp;                  // 0x1C: desc->bspNodeCount
    Ref32<void> renderModel;                 // 0x20: the cell's own geometry; 0 = none
};
static_assert(sizeof(CellData) == 0x24);
static_assert(offsetof(CellData, terrain) == 0x04);
static_assert(offsetof(CellData, portals) == 0x08);
static_assert(offsetof(CellData, portalVertices) == 0x0C);
static_assert(offsetof(CellData, linkedCells) == 0x10);
static_assert(offsetof(CellData, links) == 0x14);
static_assert(offsetof(CellData, occluders) == 0x18);
static_assert(offsetof(CellData, bsp) == 0x1C);
static_assert(offsetof(CellData, renderModel) == 0x20);

// A placed object's render model: filed into cells when kind >= 2 and it has
// terrain pieces.
struct GroupObjectRenderModel {
    uint32_t kind;                      // 0x00: 2 or more
    uint8_t reserved04[0x10];
    uint32_t pieceCount;                // 0x14
    Ref32<TerrainPlacement> pieces;     // 0x18
};
static_assert(sizeof(GroupObjectRenderModel) == 0x1C);
static_assert(offsetof(GroupObjectRenderModel, pieceCount) == 0x14);
static_assert(offsetof(GroupObjectRenderModel, pieces) == 0x18);

// Kind 1: `model` names the terrain pieces the scene files into its cells.
// Kind 2: the word at 4 is the resource id of a render model that the
// render layer draws as one placed model.
struct GroupObjectModel {
    uint32_t kind;                            // 0x00: 1 or 2
    Ref32<GroupObjectRenderModel> model;      // 0x04
    uint32_t RenderModelId() const { return model.Offset(); }
};
static_assert(sizeof(GroupObjectModel) == 8);
inline constexpr uint32_t kGroupObjectModelPieces = 1;
inline constexpr uint32_t kGroupObjectModelDrawn = 2;

// The alternate transform of a placed object: the matrix the scene culls it
// with and the scale of its box.
struct GroupObjectTransform {
    float matrix[16];                   // 0x00
    float scale[4];                     // 0x40
};
static_assert(sizeof(GroupObjectTransform) == 80);

// One placed object of the unit; 112 bytes.
struct GroupObjectData {
    float matrix[16];                   // 0x00: the object's matrix
    Ref32<GroupObjectTransform> alternate;  // 0x40: 0 = none
    uint8_t reserved44[4];
    Ref32<GroupObjectModel> model;      // 0x48
    uint8_t reserved4C[4];
    uint32_t materialWords[4];          // 0x50: 0 keeps the model's own
    Ref32<float> shaderParams;          // 0x60: 14 floats; 0 = none
    uint32_t lightMask;                 // 0x64
    uint8_t mirrorView;                 // 0x68: 0 = not drawn in mirror views
    uint8_t reserved69[3];
    Ref32<void> entry;                  // 0x6C: written by the scene (kind 1) or the stream-in (kind 2)
};
static_assert(sizeof(GroupObjectData) == 112);
static_assert(offsetof(GroupObjectData, alternate) == 0x40);
static_assert(offsetof(GroupObjectData, model) == 0x48);
static_assert(offsetof(GroupObjectData, materialWords) == 0x50);
static_assert(offsetof(GroupObjectData, shaderParams) == 0x60);
static_assert(offsetof(GroupObjectData, lightMask) == 0x64);
static_assert(offsetof(GroupObjectData, mirrorView) == 0x68);
static_assert(offsetof(GroupObjectData, entry) == 0x6C);

// ---- Ambient probe sets ----------------------------------------------------
// The record the group's data word (0x1C) designates: a tree of probe nodes
// whose leaves name probes of probe blocks; all in the unit's scene block and
// checked with it (a set that fails counts as absent).
struct ProbeSetData {
    uint32_t enabledA;                 // 0x00: both words non-zero for the set to be used
    Ref32<struct ProbeNodeData> root;  // 0x04
    uint32_t enabledB;                 // 0x08
};
static_assert(sizeof(ProbeSetData) == 12);

struct ProbeNodeData {
    float centre[3];                         // 0x00
    float radius;                            // 0x0C
    Ref32<struct ProbeBlockData> block;      // 0x10
    uint32_t probeIndex;                     // 0x14: into the block's probes
    Ref32<Ref32<ProbeNodeData>> children;    // 0x18: null-terminated; a leaf's starts with null
};
static_assert(sizeof(ProbeNodeData) == 0x1C);
static_assert(offsetof(ProbeNodeData, block) == 0x10);
static_assert(offsetof(ProbeNodeData, probeIndex) == 0x14);
static_assert(offsetof(ProbeNodeData, children) == 0x18);

struct ProbeBlockSettings {
    uint8_t reserved00[0x4A];
    uint8_t red;                       // 0x4A
    uint8_t green;                     // 0x4B
    uint8_t blue;                      // 0x4C
    uint8_t reserved4D[3];
    float scale;                       // 0x50
    float offset;                      // 0x54
};
static_assert(sizeof(ProbeBlockSettings) == 0x58);
static_assert(offsetof(ProbeBlockSettings, red) == 0x4A);
static_assert(offsetof(ProbeBlockSettings, scale) == 0x50);
static_assert(offsetof(ProbeBlockSettings, offset) == 0x54);

struct ProbeBlockData {
    uint8_t reserved00[0x18];
    Ref32<ProbeBlockSettings> settings;  // 0x18
    uint32_t colourIndex;                // 0x1C: into the render layer's scene colour table
    // 0x20: how many probe references follow; the probe indices of the
    // nodes are checked against it.
    uint32_t probeCount;
    // 0x24: probeCount references follow.
    Ref32<struct ProbeData> probes[1];
};
static_assert(offsetof(ProbeBlockData, settings) == 0x18);
static_assert(offsetof(ProbeBlockData, colourIndex) == 0x1C);
static_assert(offsetof(ProbeBlockData, probeCount) == 0x20);
static_assert(offsetof(ProbeBlockData, probes) == 0x24);
inline constexpr uint32_t kProbeBlockHeaderSize = 0x24;

struct ProbeData {
    float position[3];              // 0x00
    float rgb[9][3];                // 0x0C: nine (red, green, blue) coefficients
    uint32_t neighbourCount;        // 0x78
    // 0x7C: neighbourCount references follow.
    Ref32<ProbeData> neighbours[1];
};
static_assert(offsetof(ProbeData, rgb) == 0x0C);
static_assert(offsetof(ProbeData, neighbourCount) == 0x78);
static_assert(offsetof(ProbeData, neighbours) == 0x7C);
inline constexpr uint32_t kProbeHeaderSize = 0x7C;

// Compares two names as the name table does: ':' ends either string, and the
// characters compare as signed bytes. Negative, 0 or positive.
inline int CellNameCompare(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const signed char ca = (*a == ':') ? 0 : static_cast<signed char>(*a);
        const signed char cb = (*b == ':') ? 0 : static_cast<signed char>(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

}  // namespace qel

namespace qel {

// ---- Reading and converting a block in place ---------------------------------
// The block must have passed the level check (LevelSceneBlock_Check).

// Turns every name-table entry from an offset into the reference it designates.
void CellGroupData_ResolveNames(CellGroupData& data);
// Turns the entries back into offsets, so the block can be checked and built
// again (a unit reloaded from data still in memory).
void CellGroupData_UnresolveNames(CellGroupData& data);
// Name-table entry `entry` (after ResolveNames).
const char* CellGroupData_Name(const CellGroupData& data, uint32_t entry);
// The name-table string of a portal target whose bit 31 is set.
const char* CellGroupData_PortalTargetName(const CellGroupData& data, int32_t target);
// Searches the cell names (after ResolveNames) as a binary tree from entry 1,
// ':' ending either string. True with the cell's index and the second value
// stored behind the name when found; a search bound of 0 or 1 finds nothing.
bool CellGroupData_FindCellName(const CellGroupData& data, const char* text, uint32_t* cellIndex, uint16_t* second);

// Turns the child indices of `count` nodes into node references (-1 stays).
void CellBsp_Resolve(CellBspNode* nodes, uint32_t count);
// Turns node references back into child indices.
void CellBsp_Unresolve(CellBspNode* nodes, uint32_t count);

// A cell is bounded unless its three half extents all lie strictly between
// -2^-14 and 2^-14.
bool CellDesc_IsBounded(const CellDesc& desc);
// 2^(a + b + c) from the grid word.
uint32_t CellDesc_GridBoxCount(const CellDesc& desc);
// Box `j` of the grid: centre C - E + (2i + 1, 2k + 1, 2l + 1) x E / 2^(a, b, c),
// with w C.w - E.w; half extents E / 2^(a, b, c) with w 0.
void CellDesc_GridBox(const CellDesc& desc, uint32_t j, float centre[4], float halfExtents[4]);

}  // namespace qel
