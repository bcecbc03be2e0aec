/*
 * Serialises a scene description into a section layout and returns the offset of its root record.
 * Records are placed first and joined by references afterwards, so shared items such as names,
 * occluders, links and visible-cell sets are written before the cells that refer to them. The
 * helpers for BSP nodes, occluders and probes return offsets for the caller to link. BoxBsp works
 * apart from the layout, turning boxes into node lists that a scene description can hold.
 * Inconsistent indices caught along the way end the process instead of returning an error.
 */
#include "datagen/scene_block_writer.h"

#include <algorithm>
#include <limits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datagen/texture_writer.h"

namespace datagen {

using qel::CellBspNode;
using qel::CellData;
using qel::CellDesc;
using qel::CellGroupData;
using qel::CellGroupHeader;
using qel::OccluderData;
using qel::PortalData;
using qel::SceneLinkData;

namespace {

// Because this never returns, a check can stand as a plain statement and the code after it may
// rely on the condition.
[[noreturn]] void Refuse(const char* what) {
    std::fprintf(stderr, "vemra-datagen: scene block: %s\n", what);
    std::abort();
}

// Fills heap positions 1 .. n in order so that the in-order walk is `sorted`.
void FillSearchTree(const std::vector<uint32_t>& sorted, uint32_t k, size_t& next, std::vector<uint32_t>& tree) {
    // The children of position k are 2k and 2k + 1, and a position past the count ends the branch.
    // With sorted entries A, B, C, position 2 takes A, position 1 takes B and position 3 takes C.
    // The tree needs one slot more than the entries because slot 0 stays unused, and next must
    // start at 0.
    if (k > sorted.size()) return;
    FillSearchTree(sorted, 2 * k, next, tree);
    tree[k] = sorted[next++];
    FillSearchTree(sorted, 2 * k + 1, next, tree);
}

uint32_t WriteBsp(SectionLayout& layout, const std::vector<SceneBspNodeSpec>& nodes) {
    // The 0 returned here means that nothing was written, so callers test for an empty list before
    // they make a reference.
    if (nodes.empty()) return 0;
    const uint32_t at = layout.Reserve(nodes.size() * sizeof(CellBspNode), 16);
    for (size_t i = 0; i < nodes.size(); ++i) {
        CellBspNode n{};
        std::copy(nodes[i].plane.begin(), nodes[i].plane.end(), n.plane);
        // Child links are node indices within this array, stored directly in the field and not
        // registered as layout references. A child of -1 becomes 0xFFFFFFFF through the cast.
        n.front = qel::Ref32<CellBspNode>::FromOffset(static_cast<uint32_t>(nodes[i].front));
        n.frontLeaf = nodes[i].frontLeaf;
        n.back = qel::Ref32<CellBspNode>::FromOffset(static_cast<uint32_t>(nodes[i].back));
        n.backLeaf = nodes[i].backLeaf;
        layout.Put(at + static_cast<uint32_t>(i * sizeof n), n);
    }
    return at;
}

// A cube: vertex v has x, y, z signs from bits 0, 1, 2; face 2a + s is the
// side s (0 low, 1 high) of axis a; edge runs along one axis.
uint32_t WriteCubeOccluder(SectionLayout& layout, const SceneOccluderSpec& spec) {
    const float h = spec.halfSize;
    std::vector<qel::CellVector> faces(6), vertices(8);
    for (int a = 0; a < 3; ++a) {
        for (int s = 0; s < 2; ++s) {
            qel::CellVector& f = faces[2 * a + s];
            f = {};
            f.v[a] = s ? 1.0f : -1.0f;
            // Normals point outwards and the fourth value is the plane distance, so a point p is
            // inside when dot(normal, p) <= v[3]. With centre 5 and half size 2, the high face
            // stores 7 (x <= 7) and the low face -5 + 2 = -3 (-x <= -3, so x >= 3).
            f.v[3] = f.v[a] * spec.centre[a] + h;
        }
    }
    for (int v = 0; v < 8; ++v)
        for (int a = 0; a < 3; ++a) vertices[v].v[a] = spec.centre[a] + ((v >> a) & 1 ? h : -h), vertices[v].v[3] = 1;
    std::vector<qel::OccluderEdge> edges;
    std::vector<std::vector<uint16_t>> adjacent(8);
    for (int a = 0; a < 3; ++a) {
        for (int v = 0; v < 8; ++v) {
            // An edge is taken from its low end only, which gives four edges for each axis and
            // twelve in all; w is the same corner with the bit of axis a set.
            if ((v >> a) & 1) continue;
            const int b = (a + 1) % 3, c = (a + 2) % 3;
            const int w = v | (1 << a);
            qel::OccluderEdge e{};
            e.face[0] = static_cast<uint16_t>(2 * b + ((v >> b) & 1));
            e.face[1] = static_cast<uint16_t>(2 * c + ((v >> c) & 1));
            // The edge runs along cross(first face normal, second face normal),
            // so that silhouette loops of every occluder wind the same way.
            const bool along = ((v >> b) & 1) == ((v >> c) & 1);
            // For axis 0 and vertex 0 both faces are low, with normals -y and -z. Their cross
            // product is +x, so the edge runs from v to w. At vertex 2 the normals are +y and -z,
            // the product is -x and the ends swap.
            e.vertex[0] = static_cast<uint16_t>(along ? v : w);
            e.vertex[1] = static_cast<uint16_t>(along ? w : v);
            // Both ends record the edge before it is appended, so the current size is its index.
            // Each vertex ends up with three edges, one along each axis.
            adjacent[v].push_back(static_cast<uint16_t>(edges.size()));
            adjacent[w].push_back(static_cast<uint16_t>(edges.size()));
            edges.push_back(e);
        }
    }
    OccluderData o{};
    o.faceCount = 6;
    o.edgeCount = static_cast<uint16_t>(edges.size());
    std::copy(spec.centre.begin(), spec.centre.end(), o.centre);
    const uint32_t at = layout.Add(&o, sizeof o, 16);
    layout.Ref(at + offsetof(OccluderData, faces), layout.AddArray(faces, 16));
    layout.Ref(at + offsetof(OccluderData, edges), layout.AddArray(edges));
    layout.Ref(at + offsetof(OccluderData, vertices), layout.AddArray(vertices, 16));
    // The eight count-and-list slots form one block indexed by vertex number, and the lists
    // themselves are added after it.
    const uint32_t adjacencyAt = layout.Reserve(8 * sizeof(qel::OccluderVertexEdges));
    for (int v = 0; v < 8; ++v) {
        const uint32_t slot = adjacencyAt + static_cast<uint32_t>(v * sizeof(qel::OccluderVertexEdges));
        layout.Put(slot, static_cast<uint32_t>(adjacent[v].size()));
        layout.Ref(slot + offsetof(qel::OccluderVertexEdges, edges), layout.AddArray(adjacent[v]));
    }
    layout.Ref(at + offsetof(OccluderData, adjacency), adjacencyAt);
    return at;
}

// The set record, its settings, block, probes, nodes and children arrays.
uint32_t WriteProbeSet(SectionLayout& layout, const SceneProbeSetSpec& set) {
    qel::ProbeBlockSettings settings{};
    settings.red = set.colour[0];
    settings.green = set.colour[1];
    settings.blue = set.colour[2];
    settings.scale = set.scale;
    settings.offset = set.offset;
    const uint32_t settingsAt = layout.AddRecord(settings);
    const auto probeCount = static_cast<uint32_t>(set.probes.size());
    // The block header is followed by one 4-byte reference slot for each probe, filled in as the
    // probes are placed.
    const uint32_t blockAt = layout.Reserve(qel::kProbeBlockHeaderSize + 4 * size_t{probeCount});
    layout.Ref(blockAt + offsetof(qel::ProbeBlockData, settings), settingsAt);
    layout.Put(blockAt + offsetof(qel::ProbeBlockData, colourIndex), set.colourIndex);
    layout.Put(blockAt + offsetof(qel::ProbeBlockData, probeCount), probeCount);
    std::vector<uint32_t> probeAt(probeCount);
    for (uint32_t i = 0; i < probeCount; ++i) {
        const SceneProbeSpec& probe = set.probes[i];
        probeAt[i] = layout.Reserve(qel::kProbeHeaderSize + 4 * probe.neighbours.size());
        for (int k = 0; k < 3; ++k) layout.Put(probeAt[i] + 4 * k, probe.position[static_cast<size_t>(k)]);
        for (int k = 0; k < 27; ++k)
            layout.Put(probeAt[i] + offsetof(qel::ProbeData, rgb) + 4 * k, probe.rgb[static_cast<size_t>(k)]);
        layout.Put(probeAt[i] + offsetof(qel::ProbeData, neighbourCount), static_cast<uint32_t>(probe.neighbours.size()));
        layout.Ref(blockAt + qel::kProbeBlockHeaderSize + 4 * i, probeAt[i]);
    }
    // Neighbours are linked in a second pass because a probe may name one with a higher index,
    // whose offset is not known until the first pass has placed them all. Neighbour values are
    // indices into set.probes and must be in range.
    for (uint32_t i = 0; i < probeCount; ++i)
        for (size_t n = 0; n < set.probes[i].neighbours.size(); ++n)
            layout.Ref(probeAt[i] + qel::kProbeHeaderSize + 4 * static_cast<uint32_t>(n), probeAt[set.probes[i].neighbours[n]]);
    std::vector<uint32_t> nodeAt(set.nodes.size());
    // Nodes are all reserved before any is filled for the same reason: a child may come later in
    // the list than its parent.
    for (size_t i = 0; i < set.nodes.size(); ++i) nodeAt[i] = layout.Reserve(sizeof(qel::ProbeNodeData));
    for (size_t i = 0; i < set.nodes.size(); ++i) {
        const SceneProbeNodeSpec& node = set.nodes[i];
        for (int k = 0; k < 3; ++k) layout.Put(nodeAt[i] + 4 * k, node.centre[static_cast<size_t>(k)]);
        layout.Put(nodeAt[i] + offsetof(qel::ProbeNodeData, radius), node.radius);
        layout.Ref(nodeAt[i] + offsetof(qel::ProbeNodeData, block), blockAt);
        layout.Put(nodeAt[i] + offsetof(qel::ProbeNodeData, probeIndex), node.probe);
        // The child list has one slot more than there are children, and that last slot receives no
        // reference. A node with no children still gets a one-slot list.
        const uint32_t childrenAt = layout.Reserve(4 * (node.children.size() + 1));
        for (size_t c = 0; c < node.children.size(); ++c)
            layout.Ref(childrenAt + 4 * static_cast<uint32_t>(c), nodeAt[node.children[c]]);
        layout.Ref(nodeAt[i] + offsetof(qel::ProbeNodeData, children), childrenAt);
    }
    const qel::ProbeSetData record{1, {}, 1};
    const uint32_t setAt = layout.AddRecord(record);
    layout.Ref(setAt + offsetof(qel::ProbeSetData, root), nodeAt[0]);
    return setAt;
}

}  // namespace

// The vectors of offsets filled here (nameAt, cellNameAt, occluderAt, linkAt, setAt) carry results
// from the early passes to the cell loop at the end. Keep that order when adding a record kind
// that cells refer to.
uint32_t WriteSceneBlock(SectionLayout& layout, const SceneBlockSpec& spec, uint32_t levelRecordAt) {
    const auto cellCount = static_cast<uint32_t>(spec.cells.size());
    if (spec.topLevelCount > cellCount) Refuse("more top-level cells than cells");

    // The name table: the scene name, the named cells as a search tree, then
    // every by-name portal target.
    std::vector<std::string> names{spec.sceneName};
    std::vector<uint32_t> named;
    for (uint32_t i = 0; i < cellCount; ++i)
        if (!spec.cells[i].name.empty()) named.push_back(i);
    // The tree's in-order walk follows CellNameCompare, so this comparison decides which side of a
    // node a name falls on. Unnamed cells are left out of the tree.
    std::sort(named.begin(), named.end(), [&](uint32_t a, uint32_t b) {
        return qel::CellNameCompare(spec.cells[a].name.c_str(), spec.cells[b].name.c_str()) < 0;
    });
    std::vector<uint32_t> tree(named.size() + 1);
    size_t next = 0;
    FillSearchTree(named, 1, next, tree);
    for (size_t k = 1; k < tree.size(); ++k) names.push_back(spec.cells[tree[k]].name);
    // Entry 0 of the name table is the scene name, and tree slot 0 is unused, so name entry k and
    // tree slot k describe the same cell. With three named cells the bound is 4, and portal target
    // names start at entry 4.
    const auto searchBound = static_cast<uint32_t>(tree.size());
    std::vector<std::vector<uint32_t>> portalEntries(cellCount);
    for (uint32_t i = 0; i < cellCount; ++i) {
        for (const ScenePortalSpec& p : spec.cells[i].portals) {
            // The entry number is taken before the name is pushed, so it is the index the name
            // will get. A 0 stands for a portal without a target name and cannot clash, as entry 0
            // is the scene name. Repeated target names get separate entries.
            portalEntries[i].push_back(p.targetName.empty() ? 0 : static_cast<uint32_t>(names.size()));
            if (!p.targetName.empty()) names.push_back(p.targetName);
        }
    }

    const uint32_t root = layout.Reserve(sizeof(CellGroupData), 16);
    CellGroupHeader header{};
    header.cellCount = cellCount;
    header.topLevelCount = spec.topLevelCount;
    header.bspNodeCount = static_cast<uint32_t>(spec.bsp.size());
    header.nameCount = static_cast<uint32_t>(names.size());
    header.nameSearchBound = searchBound;
    layout.Ref(root + offsetof(CellGroupData, header), layout.AddRecord(header));
    layout.Put(root + offsetof(CellGroupData, dataWord), spec.dataWord);
    // The field holds a plain word or, when there are probe nodes, a reference to the probe set.
    // The test also keeps WriteProbeSet from reading node 0 of an empty list.
    if (!spec.probeSet.nodes.empty()) layout.Ref(root + offsetof(CellGroupData, dataWord), WriteProbeSet(layout, spec.probeSet));

    const uint32_t tableAt = layout.Reserve(names.size() * 4);
    // String offsets in the table are counted from the end of the table, not from the section
    // start; a table of ten entries ends 40 bytes after tableAt.
    const uint32_t stringsAt = tableAt + static_cast<uint32_t>(names.size() * 4);
    std::vector<uint32_t> nameAt(names.size());
    for (size_t e = 0; e < names.size(); ++e) {
        std::vector<uint8_t> blob(names[e].begin(), names[e].end());
        blob.push_back(0);
        // Just the search entries carry a cell index after the terminating zero; the scene name
        // and portal targets are plain strings. A cell named "hall" takes 4 + 1 + 4 = 9 bytes, and
        // the index is copied bytewise because it follows the string without padding.
        if (e >= 1 && e < searchBound) {
            const uint32_t index = tree[e];   // low 16 bits: the cell; high 16 bits: 0
            const auto* bytes = reinterpret_cast<const uint8_t*>(&index);
            blob.insert(blob.end(), bytes, bytes + 4);
        }
        nameAt[e] = layout.Add(blob.data(), blob.size(), 1);
        layout.Put(tableAt + static_cast<uint32_t>(e * 4), nameAt[e] - stringsAt);
    }
    layout.Ref(root + offsetof(CellGroupData, names), tableAt);
    // An offset of 0 can mark an unnamed cell because the root record was reserved before any
    // name.
    std::vector<uint32_t> cellNameAt(cellCount, 0);
    for (size_t k = 1; k < tree.size(); ++k) cellNameAt[tree[k]] = nameAt[k];

    const uint32_t cellsAt = layout.Reserve(cellCount * 4);
    if (cellCount) layout.Ref(root + offsetof(CellGroupData, cells), cellsAt);
    if (!spec.bsp.empty()) layout.Ref(root + offsetof(CellGroupData, bsp), WriteBsp(layout, spec.bsp));

    std::vector<uint32_t> occluderAt;
    for (const SceneOccluderSpec& o : spec.occluders) occluderAt.push_back(WriteCubeOccluder(layout, o));
    std::vector<uint32_t> linkAt;
    for (uint32_t kind : spec.links) linkAt.push_back(layout.AddRecord(SceneLinkData{kind, {}}));
    // A negative index makes a new link record of the given kind. Otherwise the shared record is
    // returned and the kind argument has no effect, as its kind was set from spec.links.
    auto linkFor = [&](int32_t shared, uint32_t kind) {
        if (shared < 0) return layout.AddRecord(SceneLinkData{kind, {}});
        if (static_cast<size_t>(shared) >= linkAt.size()) Refuse("link index out of range");
        return linkAt[static_cast<size_t>(shared)];
    };

    std::vector<uint32_t> setAt(cellCount, 0);
    // All sets get their offsets before any list is filled, since cells may see each other in both
    // directions.
    for (uint32_t i = 0; i < cellCount; ++i)
        if (spec.cells[i].visibleSet) setAt[i] = layout.AddRecord(qel::VisibleCellSet{});
    for (uint32_t i = 0; i < cellCount; ++i) {
        const std::vector<uint32_t>& sees = spec.cells[i].sees;
        if (sees.empty()) continue;
        if (!setAt[i]) Refuse("a cell without a visible-cell set sees cells");
        layout.Put(setAt[i] + offsetof(qel::VisibleCellSet, count), static_cast<uint32_t>(sees.size()));
        const uint32_t listAt = layout.Reserve(sees.size() * 4);
        layout.Ref(setAt[i] + offsetof(qel::VisibleCellSet, sets), listAt);
        for (size_t k = 0; k < sees.size(); ++k) {
            // The range test comes first, so setAt is not read past its end.
            if (sees[k] >= cellCount || !setAt[sees[k]]) Refuse("a seen cell has no visible-cell set");
            layout.Ref(listAt + static_cast<uint32_t>(k * 4), setAt[sees[k]]);
        }
    }

    for (uint32_t i = 0; i < cellCount; ++i) {
        const SceneCellSpec& s = spec.cells[i];
        const uint32_t dataAt = layout.AddRecord(CellData{});
        layout.Ref(cellsAt + i * 4, dataAt);
        CellDesc d{};
        std::copy(s.centre.begin(), s.centre.end(), d.centre);
        std::copy(s.halfExtents.begin(), s.halfExtents.end(), d.halfExtents);
        std::copy(s.grid.begin(), s.grid.end(), d.grid);
        // These counts come from the same lists that are written below, which keeps them in step
        // with the arrays. The sub-cell range is copied as given.
        d.portalCount = static_cast<uint32_t>(s.portals.size());
        d.linkedCount = static_cast<uint32_t>(s.linkedCells.size());
        d.occluderCount = static_cast<uint32_t>(s.occluders.size());
        d.bspNodeCount = static_cast<uint32_t>(s.bsp.size());
        d.subCellCount = s.subCellCount;
        d.firstSubCell = s.firstSubCell;
        d.flags = s.flags;
        d.terrainCount = static_cast<uint32_t>(s.terrain.size());
        const uint32_t descAt = layout.Reserve(sizeof d, 16);
        layout.Put(descAt, d);
        layout.Ref(dataAt + offsetof(CellData, desc), descAt);
        if (cellNameAt[i]) layout.Ref(descAt + offsetof(CellDesc, name), cellNameAt[i]);
        if (setAt[i]) layout.Ref(descAt + offsetof(CellDesc, visibleSet), setAt[i]);

        if (!s.portals.empty()) {
            std::vector<qel::CellVector> vertices;
            std::vector<PortalData> portals(s.portals.size());
            for (size_t p = 0; p < s.portals.size(); ++p) {
                const ScenePortalSpec& ps = s.portals[p];
                PortalData& pd = portals[p];
                pd = PortalData{};
                std::copy(ps.plane.begin(), ps.plane.end(), pd.plane);
                for (int k = 0; k < 3; ++k) {
                    // The box starts at the first vertex and not at zero: a portal spanning 5 to 8
                    // on an axis would otherwise get a box from 0 to 8. A portal without vertices
                    // keeps a zero box.
                    pd.boxMin[k] = ps.vertices.empty() ? 0.0f : ps.vertices[0][k];
                    pd.boxMax[k] = pd.boxMin[k];
                }
                for (const auto& v : ps.vertices) {
                    for (int k = 0; k < 3; ++k) {
                        pd.boxMin[k] = std::min(pd.boxMin[k], v[k]);
                        pd.boxMax[k] = std::max(pd.boxMax[k], v[k]);
                    }
                }
                // A named target stores its name table entry with the by-name flag set; an unnamed
                // one stores targetCell unchanged.
                pd.target = ps.targetName.empty() ? ps.targetCell
                                                  : static_cast<int32_t>(portalEntries[i][p] | qel::kPortalTargetByName);
                // The portals of a cell share one vertex array, so the start is the number of
                // vertices gathered so far. Two portals of four vertices get starts 0 and 4. Start
                // and count are both stored in 16 bits.
                pd.firstVertex = static_cast<uint16_t>(vertices.size());
                pd.vertexCount = static_cast<uint16_t>(ps.vertices.size());
                for (const auto& v : ps.vertices) vertices.push_back({{v[0], v[1], v[2], 1.0f}});
            }
            const uint32_t portalsAt = layout.AddArray(portals, 16);
            layout.Ref(dataAt + offsetof(CellData, portals), portalsAt);
            layout.Ref(dataAt + offsetof(CellData, portalVertices), layout.AddArray(vertices, 16));
            // Links are attached after the portal array is placed, because a reference needs the
            // final offset of the field it patches.
            for (size_t p = 0; p < s.portals.size(); ++p)
                layout.Ref(portalsAt + static_cast<uint32_t>(p * sizeof(PortalData) + offsetof(PortalData, link)),
                           linkFor(s.portals[p].link, 1));
        }
        if (!s.linkedCells.empty()) {
            layout.Ref(dataAt + offsetof(CellData, linkedCells), layout.AddArray(s.linkedCells));
            // This array runs parallel to linkedCells: link k belongs to linked cell k, and each
            // one is a new record, never one of the shared links.
            const uint32_t linksAt = layout.Reserve(s.linkedCells.size() * 4);
            layout.Ref(dataAt + offsetof(CellData, links), linksAt);
            for (size_t k = 0; k < s.linkedCells.size(); ++k)
                layout.Ref(linksAt + static_cast<uint32_t>(k * 4), linkFor(-1, qel::kSceneLinkCells));
        }
        if (!s.occluders.empty()) {
            const uint32_t listAt = layout.Reserve(s.occluders.size() * 4);
            layout.Ref(dataAt + offsetof(CellData, occluders), listAt);
            for (size_t k = 0; k < s.occluders.size(); ++k) {
                if (s.occluders[k] >= occluderAt.size()) Refuse("occluder index out of range");
                layout.Ref(listAt + static_cast<uint32_t>(k * 4), occluderAt[s.occluders[k]]);
            }
        }
        if (!s.bsp.empty()) layout.Ref(dataAt + offsetof(CellData, bsp), WriteBsp(layout, s.bsp));
        if (!s.terrain.empty()) {
            std::vector<qel::TerrainPlacement> placements(s.terrain.size());
            for (size_t k = 0; k < s.terrain.size(); ++k) {
                placements[k] = qel::TerrainPlacement{};
                // The word holds the terrain's identifier for now; the RefById call below
                // registers it as an identifier of a texture section.
                placements[k].terrain = qel::Ref32<void>::FromOffset(s.terrain[k].terrainId);
                placements[k].flags = s.terrain[k].flags;
                placements[k].word = s.terrain[k].word;
            }
            const uint32_t placementsAt = layout.AddArray(placements);
            layout.Ref(dataAt + offsetof(CellData, terrain), placementsAt);
            for (size_t k = 0; k < s.terrain.size(); ++k) {
                const uint32_t placementAt = placementsAt + static_cast<uint32_t>(k * sizeof(qel::TerrainPlacement));
                // The offset of the placement itself is passed, so terrain has to remain the first
                // field of TerrainPlacement.
                layout.RefById(placementAt, kTextureSectionType);
                const SceneTerrainSpec& t = s.terrain[k];
                // A placement that is not described keeps its identifier, flags and word, and gets
                // no descriptor reference.
                if (!t.described) continue;
                qel::SceneTerrainDescriptor descriptor;
                for (int c = 0; c < 4; ++c) descriptor.reference[c] = t.reference[c];
                for (int c = 0; c < 3; ++c) descriptor.offset[c] = t.offset[c];
                const uint32_t descriptorAt = layout.AddRecord(descriptor);
                layout.Ref(placementAt + offsetof(qel::TerrainPlacement, descriptor), descriptorAt);
                layout.Ref(descriptorAt + offsetof(qel::SceneTerrainDescriptor, material), layout.AddRecord(t.material));
                // Without a level record the descriptor's unit field stays unlinked.
                if (levelRecordAt != kNoLevelRecord)
                    layout.Ref(descriptorAt + offsetof(qel::SceneTerrainDescriptor, unit), levelRecordAt);
            }
        }
    }
    return root;
}

namespace {

// A side of a node: a child node, or a leaf value when `node` is -1.
struct BspSide {
    // With both values at -1 the side is a region that no box reaches.
    int32_t node = -1;
    int32_t leaf = -1;
};

// The partition of `region` among `order` (box indices, first wins): the
// first box's faces cut the region until what is left lies inside it; boxes
// go on to each half they reach.
BspSide PartitionBoxes(std::vector<SceneBspNodeSpec>& nodes, const std::vector<std::array<float, 6>>& boxes,
                       const std::vector<int32_t>& leaves, const std::vector<size_t>& order,
                       std::array<float, 6> region) {
    if (order.empty()) return {};
    const std::array<float, 6>& box = boxes[order[0]];
    for (int face = 0; face < 6; ++face) {
        // A box stores its three minima and then its three maxima, so face 4 is the maximum on
        // axis 1.
        const size_t axis = static_cast<size_t>(face % 3);
        const bool maxFace = face >= 3;
        // A face the region does not pass is skipped, so a face that has already clipped the
        // region adds no second node.
        const float at = box[static_cast<size_t>(face)];
        // Does the region reach past this face?
        if (maxFace ? !(region[axis + 3] > at) : !(region[axis] < at)) continue;
        // The node is remembered by index because the recursive calls append to nodes and may move
        // its storage. Taking the index before recursing also puts the first node made at index 0,
        // the root.
        const int32_t self = static_cast<int32_t>(nodes.size());
        nodes.emplace_back();
        nodes[static_cast<size_t>(self)].plane = {0, 0, 0, 0};
        // The normal points out of the box, so the front side is the outside. A minimum of 2 on
        // axis 0 gives the plane (-1, 0, 0, -2): for x = 1, -1 is greater than -2, which is in
        // front.
        nodes[static_cast<size_t>(self)].plane[axis] = maxFace ? 1.0f : -1.0f;
        nodes[static_cast<size_t>(self)].plane[3] = maxFace ? at : -at;
        std::array<float, 6> inside = region, outside = region;
        std::vector<size_t> in, out;
        for (size_t b : order) {
            const std::array<float, 6>& c = boxes[b];
            // The inner test includes boxes that touch the plane and the outer test does not. The
            // first box therefore never goes outside its own face, so the outer list gets shorter
            // while the inner region is clipped, and the recursion ends.
            const bool reachesIn = maxFace ? c[axis] <= at : c[axis + 3] >= at;
            const bool reachesOut = maxFace ? c[axis + 3] > at : c[axis] < at;
            if (reachesIn) in.push_back(b);
            if (reachesOut) out.push_back(b);
        }
        if (maxFace) {
            inside[axis + 3] = at;
            outside[axis] = at;
        } else {
            inside[axis] = at;
            outside[axis + 3] = at;
        }
        const BspSide back = PartitionBoxes(nodes, boxes, leaves, in, inside);
        const BspSide front = PartitionBoxes(nodes, boxes, leaves, out, outside);
        SceneBspNodeSpec& node = nodes[static_cast<size_t>(self)];
        node.back = back.node;
        node.backLeaf = back.leaf;
        node.front = front.node;
        node.frontLeaf = front.leaf;
        return {self, -1};
    }
    // No face cuts the region any more, so it lies wholly within the first box, whose leaf wins
    // over any later box that overlaps it.
    return {-1, leaves[order[0]]};
}

}  // namespace

std::vector<SceneBspNodeSpec> BoxBsp(const std::vector<std::array<float, 6>>& boxes, std::vector<int32_t> leaves) {
    // Without given leaves each box gets its own index; given ones are looked up by box index, so
    // there must be one for each box.
    if (leaves.empty())
        for (size_t i = 0; i < boxes.size(); ++i) leaves.push_back(static_cast<int32_t>(i));
    std::vector<SceneBspNodeSpec> nodes;
    std::vector<size_t> order(boxes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const float inf = std::numeric_limits<float>::infinity();
    // The start region is unbounded, so one finite box yields a chain of six nodes, one for each
    // face. Their fronts are empty and the back of the last holds the leaf. An empty box list
    // yields no nodes.
    PartitionBoxes(nodes, boxes, leaves, order, {-inf, -inf, -inf, inf, inf, inf});
    return nodes;
}

}  // namespace datagen
