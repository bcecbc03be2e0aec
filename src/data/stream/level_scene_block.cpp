/*
 * Validates the scene block of a level section, and separately its probe set, so that code which
 * later follows their offsets stays inside the section. The main check goes from the root and
 * header to the names, the cell list and the group partition, then takes the cells in three
 * passes: descriptions, hierarchy, contents. Exterior terrain and placed objects come last. Later
 * steps index with counts and references that earlier steps proved, so the order matters. Ranges
 * that must not be shared are also entered in the section records; the probe walk enters none.
 * Both checks stop at the first fault and return false with its text in why.
 */
#include "data/stream/level_scene_block.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "render/layer/terrain_callbacks.h"
#include "render/scene/scene_terrain_callback.h"

using namespace qel;

namespace {

// Kinds of the scene block's records, numbered apart from the level's own.
enum SceneRecordKind : uint32_t {
    // kName serves both the strings of the name table and the names held by cell descriptions, and
    // kBsp both the group's partition and those of single cells.
    kRoot = 1000, kHeader, kNameTable, kName, kNameIndex, kCellList, kCellData, kCellDesc, kBsp, kOccluder,
    kOccluderFaces, kOccluderEdges, kOccluderVertices, kOccluderAdjacency, kPortalVertices, kLink, kSetCellWord,
    kObject,
};

// Carries what the helpers below share: the section bounds, the list of claimed ranges and the
// caller's fault text. It holds references and a pointer, so it must not outlive the call that
// builds it. Holds and String only answer yes or no; the caller picks the text and passes it to
// Fail.
struct Checker {
    const SectionSpan& span;
    SectionRecords& records;
    const char** why;

    // Returns false so that a caller can report and leave in one statement. Only the pointer is
    // stored, so the text has to outlive the check; string literals do.
    bool Fail(const char* text) {
        *why = text;
        return false;
    }
    // `count` records of `stride` bytes at `ref` inside the section.
    template <class T>
    bool Holds(Ref32<T> ref, uint64_t count, uint64_t stride) const {
        return span.Holds(ref.Offset(), count, stride, 4);
    }
    // A NUL-terminated string at `ref` inside the section; its length (without
    // the NUL) in `length`.
    bool String(Ref32<char> ref, uint32_t* length) const {
        // At least one byte must lie inside the section before the remaining room is asked for.
        // The search for the NUL is limited to that room, so an unterminated string fails at the
        // section's end instead of being read past it. On failure length is left unwritten.
        if (ref.IsNull() || !span.Holds(ref.Offset(), 1, 1)) return false;
        const uint32_t room = span.Remaining(ref.Offset());
        const void* end = std::memchr(ref.Get(), 0, room);
        if (end == nullptr) return false;
        *length = static_cast<uint32_t>(static_cast<const char*>(end) - ref.Get());
        return true;
    }
};

// A BSP of `nodeCount` nodes: children in range, a tree from node 0 (no node
// reached twice) of at most kCellBspMaxDepth levels (the queries walk it
// recursively), and leaf values naming one of `leafCount` cells or, when
// `gridBoxes` is not 0, one of that many grid boxes.
bool BspOk(const CellBspNode* nodes, uint32_t nodeCount, uint32_t leafCount, uint32_t gridBoxes) {
    // An empty partition passes before nodes is touched, so a null array is fine with a count of
    // 0.
    if (nodeCount == 0) return true;
    // A leaf of 0 or more is a cell index. A negative one is one of the two special values or a
    // grid box number once the flag bits are cleared. With gridBoxes 0 the last comparison cannot
    // hold, so box leaves are refused.
    auto leafOk = [&](int32_t leaf) {
        if (leaf >= 0) return static_cast<uint32_t>(leaf) < leafCount;
        if (leaf == kBspLeafEmpty || leaf == kBspLeafSolid) return true;
        return (static_cast<uint32_t>(leaf) & ~kBspLeafGridBox) < gridBoxes;
    };
    auto childOk = [&](Ref32<CellBspNode> slot) {
        const int32_t child = BspChildIndex(slot);
        return child == kBspNoChild || (child >= 0 && static_cast<uint32_t>(child) < nodeCount);
    };
    // This pass covers the whole array, also nodes that node 0 does not lead to. The walk below
    // can then use child indices without testing them again.
    for (uint32_t i = 0; i < nodeCount; ++i) {
        const CellBspNode& n = nodes[i];
        if (!childOk(n.front) || !childOk(n.back) || !leafOk(n.frontLeaf) || !leafOk(n.backLeaf)) return false;
    }
    // The walk keeps its own stack instead of recursing, so a malformed chain of nodes cannot
    // exhaust the call stack before the depth limit is seen.
    std::vector<uint8_t> seen(nodeCount, 0);
    std::vector<std::pair<uint32_t, uint32_t>> stack{{0, 1}};   // node, depth
    while (!stack.empty()) {
        const auto [i, depth] = stack.back();
        stack.pop_back();
        // A node popped a second time has two parents or lies on a loop. If node 0 names node 1 as
        // both front and back, 1 is pushed twice and the second pop fails here. Depth starts at 1
        // for the root, so a tree of exactly kCellBspMaxDepth levels still passes.
        if (seen[i] || depth > kCellBspMaxDepth) return false;
        seen[i] = 1;
        for (Ref32<CellBspNode> slot : {nodes[i].front, nodes[i].back}) {
            const int32_t child = BspChildIndex(slot);
            if (child != kBspNoChild) stack.push_back({static_cast<uint32_t>(child), depth + 1});
        }
    }
    return true;
}

// Checks one occluder from the outside in: the record, then its four arrays, then the indices
// inside them. Ranges are recorded only once the whole occluder has passed.
bool OccluderOk(Checker& c, Ref32<OccluderData> ref) {
    if (ref.IsNull() || !c.Holds(ref, 1, sizeof(OccluderData))) return false;
    const OccluderData& o = *ref;
    // The vertex count is derived by Euler's formula for a closed polyhedron, V = E - F + 2: a
    // cube with 12 edges and 6 faces gives 8. Signed 64-bit arithmetic keeps a bad pair from
    // wrapping: 1 edge and 4 faces give -1, which is refused.
    const int64_t vertexCount = int64_t{o.edgeCount} - o.faceCount + 2;
    if (vertexCount < 1) return false;
    const auto vertices = static_cast<uint32_t>(vertexCount);
    if (!c.Holds(o.faces, o.faceCount, sizeof(CellVector)) || !c.Holds(o.edges, o.edgeCount, sizeof(OccluderEdge)) ||
        !c.Holds(o.vertices, vertices, sizeof(CellVector)) ||
        !c.Holds(o.adjacency, vertices, sizeof(OccluderVertexEdges)))
        return false;
    for (uint32_t e = 0; e < o.edgeCount; ++e) {
        const OccluderEdge& edge = o.edges.Get()[e];
        if (edge.vertex[0] >= vertices || edge.vertex[1] >= vertices || edge.face[0] >= o.faceCount ||
            edge.face[1] >= o.faceCount)
            return false;
    }
    // There is one adjacency entry per vertex, with its own list of edge indices. The list must be
    // inside the section before its entries are read.
    for (uint32_t v = 0; v < vertices; ++v) {
        const OccluderVertexEdges& adjacent = o.adjacency.Get()[v];
        if (!c.Holds(adjacent.edges, adjacent.count, sizeof(uint16_t))) return false;
        for (uint32_t k = 0; k < adjacent.count; ++k)
            if (adjacent.edges.Get()[k] >= o.edgeCount) return false;
    }
    // A shift moves the centre, the planes and the vertices in place.
    c.records.Add(ref.Offset(), sizeof(OccluderData), kOccluder);
    c.records.Add(o.faces.Offset(), uint64_t{o.faceCount} * sizeof(CellVector), kOccluderFaces);
    c.records.Add(o.edges.Offset(), uint64_t{o.edgeCount} * sizeof(OccluderEdge), kOccluderEdges);
    c.records.Add(o.vertices.Offset(), uint64_t{vertices} * sizeof(CellVector), kOccluderVertices);
    c.records.Add(o.adjacency.Offset(), uint64_t{vertices} * sizeof(OccluderVertexEdges), kOccluderAdjacency);
    return true;
}

// A null link is a fault here, not an absence: a portal or linked cell without one is refused.
bool LinkOk(Checker& c, Ref32<SceneLinkData> link) {
    if (link.IsNull() || !c.Holds(link, 1, sizeof(SceneLinkData))) return false;
    c.records.Add(link.Offset(), sizeof(SceneLinkData), kLink);
    return true;
}

// The descriptor a placement may name (several may share one): whole inside
// the level, its material record too, and its unit, when it names one, the
// level record itself, which the terrain callback reads as the owner's.
const char* DescriptorFault(const Checker& c, Ref32<void> slot) {
    if (slot.IsNull()) return nullptr;
    // The slot is untyped, so its offset is rebound to the descriptor type. Nothing is recorded
    // for descriptors, because several placements may name the same one.
    const auto descriptor = Ref32<SceneTerrainDescriptor>::FromOffset(slot.Offset());
    if (!c.Holds(descriptor, 1, sizeof(SceneTerrainDescriptor))) return "scene terrain descriptor outside the level";
    if (!descriptor->material.IsNull() && !c.Holds(descriptor->material, 1, sizeof(TerrainMaterialRecord)))
        return "scene terrain material outside the level";
    // The level record sits at the start of the section, so the only unit offset accepted is
    // span.begin.
    if (!descriptor->unit.IsNull() && descriptor->unit.Offset() != c.span.begin)
        return "scene terrain descriptor names another unit";
    return nullptr;
}

// What is wrong with the descriptors of `count` placements already known to
// lie inside the level; null when they are sound.
const char* PlacementsFault(const Checker& c, const TerrainPlacement* placements, uint32_t count) {
    // Takes a plain pointer so that it also serves the exterior terrain, whose placements follow a
    // count word instead of having a reference of their own.
    for (uint32_t i = 0; i < count; ++i)
        if (const char* fault = DescriptorFault(c, placements[i].descriptor)) return fault;
    return nullptr;
}

// The placements and their descriptors inside the level; a bad descriptor
// also sets `fault`.
bool PlacementsOk(Checker& c, Ref32<TerrainPlacement> placements, uint32_t count, const char** fault) {
    // When the array itself is outside, fault is not written. Callers therefore start with it null
    // and use their own text if it is still null after a failure.
    if (!c.Holds(placements, count, sizeof(TerrainPlacement))) return false;
    *fault = PlacementsFault(c, placements.Get(), count);
    return *fault == nullptr;
}

}  // namespace

bool LevelSceneBlock_Check(const SectionSpan& span, SectionRecords& records, Ref32<CellGroupData> block,
                           uint32_t cellRecords, const char** why) {
    Checker c{span, records, why};
    // Without a scene block there is nothing to check or record, and cellRecords is not compared.
    if (block.IsNull()) return true;
    if (!c.Holds(block, 1, sizeof(CellGroupData))) return c.Fail("scene block outside the level");
    const CellGroupData& data = *block;
    if (data.header.IsNull() || !c.Holds(data.header, 1, sizeof(CellGroupHeader)))
        return c.Fail("scene block header outside the level");
    const CellGroupHeader& header = *data.header;
    records.Add(block.Offset(), sizeof(CellGroupData), kRoot);
    records.Add(data.header.Offset(), sizeof(CellGroupHeader), kHeader);
    const uint32_t cellCount = header.cellCount;
    if (cellCount != cellRecords) return c.Fail("scene cell count differs from the cell records");
    // Top-level cells are the first topLevelCount entries of the cell array. The group partition
    // and the sub-cell test both depend on this bound.
    if (header.topLevelCount > cellCount) return c.Fail("scene block names more top-level cells than cells");

    // Names: entry 0 is the unit's scene name, entries 1 .. bound - 1 the cell
    // names with their cell index behind them, the rest portal targets.
    const uint32_t nameCount = header.nameCount;
    if (nameCount == 0 || data.names.IsNull() || !c.Holds(data.names, nameCount, 4))
        return c.Fail("scene name table outside the level");
    if (header.nameSearchBound > nameCount) return c.Fail("scene name search bound past the name table");
    records.Add(data.names.Offset(), uint64_t{nameCount} * 4, kNameTable);
    // Name entries are offsets from the end of the table, not from the section. A table at 1000
    // with 5 entries puts the strings at 1020, so an entry of 12 means 1032. The sum is kept in 64
    // bits so that a large entry is caught below instead of wrapping to a low offset.
    const uint64_t stringsAt = uint64_t{data.names.Offset()} + uint64_t{nameCount} * 4;
    std::vector<uint32_t> nameLengths(nameCount);
    for (uint32_t i = 0; i < nameCount; ++i) {
        const uint64_t at = stringsAt + data.names.Get()[i].Offset();
        uint32_t length = 0;
        if (at > UINT32_MAX || !c.String(Ref32<char>::FromOffset(static_cast<uint32_t>(at)), &length))
            return c.Fail("scene name outside the level");
        const auto offset = static_cast<uint32_t>(at);
        records.Add(offset, uint64_t{length} + 1, kName);
        // Kept for the portal checks, which search a target name for its ':' within this length.
        nameLengths[i] = length;
        if (i == 0 || i >= header.nameSearchBound) continue;
        // The index word follows the NUL directly: the name "ab" at 1032 ends at 1034 and its word
        // starts at 1035. It can be unaligned, which is why it is copied with memcpy. Only its low
        // 16 bits are compared with the cell count.
        const uint32_t indexAt = offset + length + 1;
        if (!span.Holds(indexAt, 1, 4)) return c.Fail("scene cell name index outside the level");
        uint32_t word;
        std::memcpy(&word, Ref32<char>::FromOffset(indexAt).Get(), 4);
        if ((word & 0xFFFFu) >= cellCount) return c.Fail("scene cell name names no cell");
        records.Add(indexAt, 4, kNameIndex);
    }

    if (cellCount > 0 && (data.cells.IsNull() || !c.Holds(data.cells, cellCount, 4)))
        return c.Fail("scene cells outside the level");
    records.Add(data.cells.Offset(), uint64_t{cellCount} * 4, kCellList);
    if (!c.Holds(data.bsp, header.bspNodeCount, sizeof(CellBspNode)) || (header.bspNodeCount > 0 && data.bsp.IsNull()))
        return c.Fail("scene group partition outside the level");
    // Leaves of the group partition may name top-level cells only, and the 0 rules out grid boxes,
    // which belong to the partition of a single cell.
    if (!BspOk(data.bsp.Get(), header.bspNodeCount, header.topLevelCount, 0))
        return c.Fail("scene group partition is no tree of the group's cells");
    records.Add(data.bsp.Offset(), uint64_t{header.bspNodeCount} * sizeof(CellBspNode), kBsp);

    // First every cell's data and description, so that the sets and sub-cells
    // of any cell can be compared with the others.
    std::vector<const CellDesc*> descs(cellCount);
    for (uint32_t i = 0; i < cellCount; ++i) {
        const Ref32<CellData> ref = data.cells.Get()[i];
        if (ref.IsNull() || !c.Holds(ref, 1, sizeof(CellData))) return c.Fail("scene cell outside the level");
        if (ref->desc.IsNull() || !c.Holds(ref->desc, 1, sizeof(CellDesc)))
            return c.Fail("scene cell description outside the level");
        records.Add(ref.Offset(), sizeof(CellData), kCellData);
        records.Add(ref->desc.Offset(), sizeof(CellDesc), kCellDesc);
        descs[i] = ref->desc.Get();
    }

    // Sub-cells: inside the cell array, each below one cell only, never a
    // top-level cell, and no cell its own ancestor.
    constexpr uint32_t kNoParent = UINT32_MAX;
    std::vector<uint32_t> parent(cellCount, kNoParent);
    for (uint32_t i = 0; i < cellCount; ++i) {
        const CellDesc& d = *descs[i];
        // Added in 64 bits so that a huge first index cannot wrap into range. Once it passes, the
        // 32-bit end of the loop below cannot wrap either.
        if (uint64_t{d.firstSubCell} + d.subCellCount > cellCount) return c.Fail("scene sub-cells outside the cells");
        for (uint32_t s = d.firstSubCell; s < d.firstSubCell + d.subCellCount; ++s) {
            // With 2 top-level cells, a cell listing 2 sub-cells from index 2 claims 2 and 3.
            // Another cell claiming 3, or any cell claiming 0 or 1, fails here.
            if (s < header.topLevelCount || parent[s] != kNoParent)
                return c.Fail("scene sub-cell already placed in the group");
            parent[s] = i;
        }
    }
    for (uint32_t i = 0; i < cellCount; ++i) {
        uint32_t up = parent[i];
        for (uint32_t steps = 0; up != kNoParent; ++steps) {
            // Meeting the starting cell again shows a loop through it. The step limit ends walks
            // that run into a loop elsewhere: if the parent of 3 is 4, of 4 is 5 and of 5 is 4, a
            // walk from 3 never returns to 3.
            if (up == i || steps > cellCount) return c.Fail("scene cell is its own ancestor");
            up = parent[up];
        }
    }

    for (uint32_t i = 0; i < cellCount; ++i) {
        const CellData& cell = *data.cells.Get()[i];
        const CellDesc& d = *descs[i];
        uint32_t length = 0;
        if (!d.name.IsNull()) {
            if (!c.String(d.name, &length)) return c.Fail("scene cell name outside the level");
            records.Add(d.name.Offset(), uint64_t{length} + 1, kName);
        }
        // The first three grid values are base-2 logarithms that add up: 2, 2 and 1 give 5, so 32
        // boxes. The limit must be tested before the partition check below shifts 1 by this sum.
        const uint32_t log2 = uint32_t{d.grid[0]} + d.grid[1] + d.grid[2];
        if (log2 > kCellGridMaxLog2 || d.grid[3] > kCellGridMaxZShift) return c.Fail("scene cell grid too large");
        const char* fault = nullptr;
        if (!PlacementsOk(c, cell.terrain, d.terrainCount, &fault))
            return c.Fail(fault != nullptr ? fault : "scene cell terrain outside the level");

        if (!c.Holds(cell.portals, d.portalCount, sizeof(PortalData)))
            return c.Fail("scene cell portals outside the level");
        for (uint32_t p = 0; p < d.portalCount; ++p) {
            const PortalData& portal = cell.portals.Get()[p];
            if (portal.vertexCount < kPortalMinVertices || portal.vertexCount > kPortalMaxVertices)
                return c.Fail("scene portal vertex count out of range");
            // The cell's portals index one vertex array, 16 bytes per vertex, so a firstVertex of
            // 8 starts 128 bytes in. The offset is formed in 64 bits and tested before it is
            // narrowed.
            const uint64_t verticesAt = uint64_t{cell.portalVertices.Offset()} + uint64_t{portal.firstVertex} * 16;
            if (cell.portalVertices.IsNull() || verticesAt > UINT32_MAX ||
                !span.Holds(static_cast<uint32_t>(verticesAt), portal.vertexCount, sizeof(CellVector), 4))
                return c.Fail("scene portal vertices outside the level");
            // A shift moves the vertices in place: no two portals share one.
            records.Add(static_cast<uint32_t>(verticesAt), uint64_t{portal.vertexCount} * 16, kPortalVertices);
            if (portal.target >= 0) {
                if (static_cast<uint32_t>(portal.target) >= cellCount) return c.Fail("scene portal names no cell");
            } else {
                // A negative target is a name entry once its flag is cleared. Entry 0 is the
                // unit's own scene name and cannot be a target.
                const uint32_t entry = static_cast<uint32_t>(portal.target) & ~kPortalTargetByName;
                if (entry == 0 || entry >= nameCount) return c.Fail("scene portal names no name entry");
                // "<unit>:<character><cell>": the cell name starts two past the ':'.
                const uint32_t nameAt = static_cast<uint32_t>(stringsAt + data.names.Get()[entry].Offset());
                const char* text = Ref32<char>::FromOffset(nameAt).Get();
                const void* colon = std::memchr(text, ':', nameLengths[entry]);
                // At least one character must follow the ':', so that two past it is at most the
                // closing NUL. "u1:ac1" gives the cell name "c1", while "u1:" is refused.
                if (colon == nullptr || static_cast<const char*>(colon) + 1 >= text + nameLengths[entry])
                    return c.Fail("scene portal target is no unit and cell name");
            }
            if (!LinkOk(c, portal.link)) return c.Fail("scene portal link outside the level");
        }

        // The two arrays run in parallel under one count: entry k of links belongs to entry k of
        // linkedCells.
        if (!c.Holds(cell.linkedCells, d.linkedCount, 4) || !c.Holds(cell.links, d.linkedCount, 4))
            return c.Fail("scene linked cells outside the level");
        for (uint32_t k = 0; k < d.linkedCount; ++k) {
            const int32_t linked = cell.linkedCells.Get()[k];
            if (linked < 0 || static_cast<uint32_t>(linked) >= cellCount) return c.Fail("scene linked cell out of range");
            if (!LinkOk(c, cell.links.Get()[k])) return c.Fail("scene cell link outside the level");
        }

        if (!c.Holds(cell.occluders, d.occluderCount, 4)) return c.Fail("scene occluders outside the level");
        for (uint32_t k = 0; k < d.occluderCount; ++k)
            if (!OccluderOk(c, cell.occluders.Get()[k])) return c.Fail("scene occluder is malformed");

        if (!c.Holds(cell.bsp, d.bspNodeCount, sizeof(CellBspNode)) || (d.bspNodeCount > 0 && cell.bsp.IsNull()))
            return c.Fail("scene cell partition outside the level");
        // Leaves here are limited by the cell's own sub-cell count, not by the group's cell count.
        // With 3 sub-cells and a grid sum of 5, leaves 0 to 2 and boxes 0 to 31 are accepted.
        if (!BspOk(cell.bsp.Get(), d.bspNodeCount, d.subCellCount, 1u << log2))
            return c.Fail("scene cell partition is no tree of the cell's sub-cells");
        records.Add(cell.bsp.Offset(), uint64_t{d.bspNodeCount} * sizeof(CellBspNode), kBsp);

        if (!d.slotTable.IsNull()) {
            if (!c.Holds(d.slotTable, 1, sizeof(CellSlotTable)) ||
                !c.Holds(d.slotTable->slots, d.slotTable->slotCount, 4))
                return c.Fail("scene cell slot table outside the level");
        }
        if (!d.extraTerrain.IsNull()) {
            // The tests run in this order because the count can be read only once the record is
            // known to be inside. The matrix of 64 bytes is required only when there are
            // placements. The terrain check above left fault null, so a text found in it now comes
            // from these placements.
            if (!c.Holds(d.extraTerrain, 1, sizeof(CellExtraTerrain)) ||
                !PlacementsOk(c, d.extraTerrain->placements, d.extraTerrain->count, &fault) ||
                (d.extraTerrain->count > 0 && (d.extraMatrix.IsNull() || !c.Holds(d.extraMatrix, 1, 64))))
                return c.Fail(fault != nullptr ? fault : "scene cell extra terrain outside the level");
        }
        if (!d.visibleSet.IsNull()) {
            if (!c.Holds(d.visibleSet, 1, sizeof(VisibleCellSet)) ||
                !c.Holds(d.visibleSet->sets, d.visibleSet->count, 4))
                return c.Fail("scene visible cells outside the level");
            // Only the word that gets written is recorded, not the whole set, because other cells'
            // sets refer to this one.
            records.Add(d.visibleSet.Offset() + offsetof(VisibleCellSet, cell), 4, kSetCellWord);
            // Each entry is the set of a cell of this group: its runtime cell
            // is written when the group is built.
            for (uint32_t k = 0; k < d.visibleSet->count; ++k) {
                const Ref32<VisibleCellSet> seen = d.visibleSet->sets.Get()[k];
                bool found = false;
                // The reference is compared, not followed: it must equal the set of some cell in
                // this group, and that set is checked on its own cell's turn. This needs the
                // descriptions of later cells too, which the first pass collected.
                for (uint32_t j = 0; j < cellCount && !found; ++j) found = !seen.IsNull() && descs[j]->visibleSet == seen;
                if (!found) return c.Fail("scene visible cell out of range");
            }
        }
    }

    if (!data.exteriorTerrain.IsNull()) {
        // The block is a count word with the placements directly behind it, at offset 4. The word
        // must be inside before it is read as the count.
        if (!c.Holds(data.exteriorTerrain, 1, 4) ||
            !span.Holds(data.exteriorTerrain.Offset() + 4, *data.exteriorTerrain, sizeof(TerrainPlacement), 4))
            return c.Fail("scene exterior terrain outside the level");
        const auto* placements = reinterpret_cast<const TerrainPlacement*>(data.exteriorTerrain.Get() + 1);
        if (const char* fault = PlacementsFault(c, placements, *data.exteriorTerrain)) return c.Fail(fault);
    }
    if (!c.Holds(data.objects, header.objectCount, sizeof(GroupObjectData)))
        return c.Fail("scene placed objects outside the level");
    records.Add(data.objects.Offset(), uint64_t{header.objectCount} * sizeof(GroupObjectData), kObject);
    for (uint32_t i = 0; i < header.objectCount; ++i) {
        // An object whose model is missing or of another kind is not filed;
        // one that names records outside the level is refused.
        const GroupObjectData& object = data.objects.Get()[i];
        if (object.model.IsNull()) continue;
        if (!c.Holds(object.model, 1, sizeof(GroupObjectModel))) return c.Fail("scene object model outside the level");
        const Ref32<GroupObjectRenderModel> model = object.model->model;
        // Models of another kind are skipped before their render model is range-checked, since
        // that reference is not followed for them.
        if (object.model->kind != 1 || model.IsNull()) continue;
        if (!c.Holds(model, 1, sizeof(GroupObjectRenderModel)))
            return c.Fail("scene object render model outside the level");
        const char* fault = nullptr;
        // Pieces are checked only for render models of kind 2 and up; for lower kinds the piece
        // fields are not read.
        if (model->kind >= 2 && !PlacementsOk(c, model->pieces, model->pieceCount, &fault))
            return c.Fail(fault != nullptr ? fault : "scene object pieces outside the level");
    }
    return true;
}

// Checks the probe tree that the block's data word leads to. The block itself is dereferenced
// without a range test, so LevelSceneBlock_Check has to pass first.
bool LevelSceneBlock_CheckProbeSet(const SectionSpan& span, Ref32<CellGroupData> block, const char** why) {
    auto fail = [why](const char* text) {
        *why = text;
        return false;
    };
    if (block.IsNull() || block->dataWord == 0) return true;
    const auto set = Ref32<ProbeSetData>::FromOffset(block->dataWord);
    if (!span.Holds(set.Offset(), 1, sizeof(ProbeSetData), 4)) return fail("probe set outside the level");
    // If either switch is 0 the set passes at once and nothing below it is looked at.
    if (set->enabledA == 0 || set->enabledB == 0) return true;
    if (set->root.IsNull()) return true;

    // Probes are checked once each, with their neighbour lists, as leaves or
    // neighbours reach them.
    std::vector<uint32_t> probesSeen;
    std::vector<Ref32<ProbeData>> probeWork;
    // Accepts null, and a probe seen before, since probes may be reached many times. The header is
    // tested first because it holds the neighbour count. A new probe is queued instead of recursed
    // into, with its neighbour list already known to be in range.
    auto probeOk = [&](Ref32<ProbeData> probe) {
        if (probe.IsNull()) return true;
        if (std::find(probesSeen.begin(), probesSeen.end(), probe.Offset()) != probesSeen.end()) return true;
        if (!span.Holds(probe.Offset(), 1, kProbeHeaderSize, 4)) return false;
        if (!span.Holds(probe.Offset() + kProbeHeaderSize, probe->neighbourCount, 4, 4)) return false;
        probesSeen.push_back(probe.Offset());
        probeWork.push_back(probe);
        return true;
    };

    std::vector<uint32_t> nodesSeen;
    std::vector<Ref32<ProbeNodeData>> work{set->root};
    while (!work.empty()) {
        const Ref32<ProbeNodeData> node = work.back();
        work.pop_back();
        // Nodes must form a tree, so unlike a probe, a node met again is a fault. This also ends
        // the walk on a loop.
        if (std::find(nodesSeen.begin(), nodesSeen.end(), node.Offset()) != nodesSeen.end())
            return fail("probe node reached twice");
        nodesSeen.push_back(node.Offset());
        if (!span.Holds(node.Offset(), 1, sizeof(ProbeNodeData), 4)) return fail("probe node outside the level");
        const Ref32<Ref32<ProbeNodeData>> children = node->children;
        bool leaf = true;
        if (!children.IsNull()) {
            // The child list has no count; it ends at a null reference. Each word is tested before
            // it is read, so a list without an end fails at the section's border.
            for (uint32_t at = children.Offset();; at += 4) {
                if (!span.Holds(at, 1, 4, 4)) return fail("probe children not terminated inside the level");
                const Ref32<ProbeNodeData> child = *Ref32<Ref32<ProbeNodeData>>::FromOffset(at);
                if (child.IsNull()) break;
                leaf = false;
                work.push_back(child);
            }
        }
        // A node is a leaf when its list is null or starts with the null entry. Blocks named by
        // inner nodes are not looked at.
        if (!leaf) continue;
        const Ref32<ProbeBlockData> probes = node->block;
        if (probes.IsNull()) continue;
        if (!span.Holds(probes.Offset(), 1, kProbeBlockHeaderSize, 4) ||
            !span.Holds(probes.Offset() + kProbeBlockHeaderSize, probes->probeCount, 4, 4))
            return fail("probe block outside the level");
        if (!probes->settings.IsNull() && !span.Holds(probes->settings.Offset(), 1, sizeof(ProbeBlockSettings), 4))
            return fail("probe block settings outside the level");
        // The leaf uses one probe of its block, picked by this index. The block's other entries
        // are checked only if another leaf or a neighbour reaches them.
        if (node->probeIndex >= probes->probeCount) return fail("probe index past the block's probes");
        if (!probeOk(probes->probes[node->probeIndex])) return fail("probe outside the level");
    }
    // New neighbours join the queue while it drains. It still ends, because a probe is queued
    // once: if A and B are neighbours of each other, A brings in B, and B then finds A already
    // seen.
    while (!probeWork.empty()) {
        const Ref32<ProbeData> probe = probeWork.back();
        probeWork.pop_back();
        for (uint32_t i = 0; i < probe->neighbourCount; ++i)
            if (!probeOk(probe->neighbours[i])) return fail("probe neighbour outside the level");
    }
    return true;
}
