/*
 * Builds navigation images from the inside out: areas and their edges become a graph record,
 * records become a payload, and payloads become chunks behind a checksummed header. Neighbours
 * come from matching directed edges, islands from joining neighbours in a union-find, and the
 * search tree from splitting the area centres at their median. Everything is first written in the
 * machine's own byte order; the swapped form is made by turning words round in the finished
 * chunks. The grid, strip and floor helpers only produce specs, and they rely on bordering areas
 * having exactly equal vertex coordinates.
 */
#include "datagen/nav_image_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>
#include <utility>

namespace datagen {
namespace {

// A size of 0 adds nothing, so the data pointer of an empty vector may be passed. Structs go out
// as they lie in memory.
void Put(Bytes& out, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}
void PutU32(Bytes& out, uint32_t v) { Put(out, &v, 4); }
uint32_t SwapWord(uint32_t v) { return __builtin_bswap32(v); }
// Goes through memcpy because `at` need not be aligned for a uint32_t. Four bytes must exist from
// there on.
void SwapAt(Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    v = SwapWord(v);
    std::memcpy(b.data() + at, &v, 4);
}

// The two vectors run in parallel: edges[i] belongs to areas[i]. They stay apart until the area
// block is written, where each area is followed by its own edges.
struct Built {
    std::vector<NavAreaRecord> areas;
    std::vector<std::vector<NavEdgeRecord>> edges;
};

// Returns the root of i's set. On the way up each visited entry is pointed at its grandparent,
// which shortens later walks; `parent` therefore changes even on a lookup.
int32_t Find(std::vector<int32_t>& parent, int32_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
}

// The tree over `ids` (area indices), children after their parent.
void BuildTree(const std::vector<NavAreaRecord>& areas, std::vector<uint32_t> ids, std::vector<NavTreeNode>& nodes,
               std::vector<uint32_t>& indices) {
    // Nodes are kept by index, not by reference, because the recursive calls grow the vector and
    // may move it. With 9 areas, node 0 splits into 4 and 5: node 1 is a leaf of 4, node 2 splits
    // again into leaves 3 and 4 holding 2 and 3 areas.
    const size_t self = nodes.size();
    nodes.push_back(NavTreeNode{});
    // A leaf's link is its first place in `indices` and its span holds the leaf bit and the count.
    // An empty graph ends here too, with one leaf of count 0.
    if (ids.size() <= 4) {
        nodes[self].link = static_cast<uint32_t>(indices.size());
        nodes[self].span = kNavTreeLeaf | static_cast<uint32_t>(ids.size());
        indices.insert(indices.end(), ids.begin(), ids.end());
        return;
    }
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t id : ids)
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], areas[id].centre[k]), hi[k] = std::max(hi[k], areas[id].centre[k]);
    int axis = 0;
    // Splits along the widest spread of the centres; on a tie the lower axis stays.
    for (int k = 1; k < 3; ++k)
        if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
    const size_t half = ids.size() / 2;
    // Halving by count rather than by coordinate means that both sides are non-empty and the
    // recursion ends even when all centres coincide.
    std::nth_element(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(half), ids.end(),
                     [&](uint32_t a, uint32_t b) { return areas[a].centre[axis] < areas[b].centre[axis]; });
    std::vector<uint32_t> left(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(half));
    std::vector<uint32_t> right(ids.begin() + static_cast<std::ptrdiff_t>(half), ids.end());
    // For an inner node, link is the left child and span the right one. Each must be read from
    // nodes.size() just before its own call: the right child's index is known only once the whole
    // left subtree is in place.
    nodes[self].link = static_cast<uint32_t>(nodes.size());
    BuildTree(areas, std::move(left), nodes, indices);
    nodes[self].span = static_cast<uint32_t>(nodes.size());
    BuildTree(areas, std::move(right), nodes, indices);
}

}  // namespace

// Works in passes, since each needs the one before complete: collect all edges, fill areas and
// link neighbours, number the islands, build the tree from the centres, then write it all out.
Bytes BuildNavGraphRecord(const NavGraphSpec& spec) {
    const size_t count = spec.areas.size();
    Built b;
    b.areas.resize(count);
    b.edges.resize(count);
    using Key = std::array<float, 6>;
    std::map<Key, std::pair<uint32_t, uint32_t>> byEdge;
    for (size_t i = 0; i < count; ++i) {
        const auto& v = spec.areas[i].vertices;
        for (size_t k = 0; k < v.size(); ++k) {
            const auto& a = v[k];
            const auto& c = v[(k + 1) % v.size()];
            // The key is the edge's start and end vertex, compared exactly, so coordinates that
            // differ by rounding do not match. If two areas hold the same edge in the same
            // direction, the later one replaces the earlier.
            byEdge[Key{a[0], a[1], a[2], c[0], c[1], c[2]}] = {static_cast<uint32_t>(i), static_cast<uint32_t>(k)};
        }
    }
    std::vector<int32_t> parent(count);
    std::iota(parent.begin(), parent.end(), 0);
    for (size_t i = 0; i < count; ++i) {
        const NavAreaSpec& s = spec.areas[i];
        const auto& v = s.vertices;
        NavAreaRecord& area = b.areas[i];
        area = NavAreaRecord{};
        float n[3] = {0, 0, 0};
        for (size_t k = 0; k < v.size(); ++k) {
            const auto& p = v[k];
            const auto& q = v[(k + 1) % v.size()];
            // Sums the polygon's normal over its edges, which needs no choice of three good
            // vertices. A counter-clockwise 100-unit square at the origin gives n[2] = 20000,
            // twice its area, so the normal points up.
            n[0] += (p[1] - q[1]) * (p[2] + q[2]);
            n[1] += (p[2] - q[2]) * (p[0] + q[0]);
            n[2] += (p[0] - q[0]) * (p[1] + q[1]);
            for (int j = 0; j < 3; ++j) area.centre[j] += p[j] / static_cast<float>(v.size());
        }
        const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // An area without extent has no direction of its own and gets straight up, which also
        // avoids a division by zero.
        for (int j = 0; j < 3; ++j) area.normal[j] = len > 0.0f ? n[j] / len : (j == 2 ? 1.0f : 0.0f);
        for (const auto& p : v)
            area.radius = std::max(area.radius, std::hypot(p[0] - area.centre[0], p[1] - area.centre[1], p[2] - area.centre[2]));
        area.index = static_cast<uint32_t>(i);
        area.moverMask = s.moverMask;
        // The layer is cut to its low five bits here, while the graph record below keeps it whole.
        area.bits = (static_cast<uint32_t>(v.size()) & kNavAreaEdgeMask) | static_cast<uint32_t>(s.flags) << kNavAreaFlagShift |
                    (static_cast<uint32_t>(spec.layer) & 31u) << kNavAreaLayerShift;
        for (size_t k = 0; k < v.size(); ++k) {
            const auto& a = v[k];
            const auto& c = v[(k + 1) % v.size()];
            NavEdgeRecord e{{a[0], a[1], a[2]}, kNavNoNeighbour, kNavNoNeighbour, 0};
            // A neighbour walks the shared edge the other way, so the lookup swaps the ends. In a
            // grid of two squares, edge 1 of square 0 finds edge 3 of square 1. Without a match
            // both fields stay kNavNoNeighbour.
            const auto back = byEdge.find(Key{c[0], c[1], c[2], a[0], a[1], a[2]});
            if (back != byEdge.end()) {
                e.neighbour = back->second.first;
                e.neighbourEdge = back->second.second;
                parent[Find(parent, static_cast<int32_t>(i))] = Find(parent, static_cast<int32_t>(e.neighbour));
            }
            b.edges[i].push_back(e);
        }
    }
    std::map<int32_t, uint32_t> islands;
    for (size_t i = 0; i < count; ++i) {
        const int32_t root = Find(parent, static_cast<int32_t>(i));
        // Islands are numbered in the order their first area appears; emplace leaves the number
        // alone when the root is already known.
        const auto it = islands.emplace(root, static_cast<uint32_t>(islands.size())).first;
        b.areas[i].place = it->second & kNavAreaIslandMask;
    }
    std::vector<NavTreeNode> nodes;
    std::vector<uint32_t> indices;
    std::vector<uint32_t> ids(count);
    std::iota(ids.begin(), ids.end(), 0u);
    BuildTree(b.areas, ids, nodes, indices);

    Bytes block;
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < count; ++i) {
        // Offsets count from the start of the area block. They are needed because areas vary in
        // size with their edge count.
        offsets.push_back(static_cast<uint32_t>(block.size()));
        Put(block, &b.areas[i], sizeof(NavAreaRecord));
        Put(block, b.edges[i].data(), b.edges[i].size() * sizeof(NavEdgeRecord));
    }
    NavGraphRecord rec{};
    rec.layer = spec.layer;
    rec.areaBlockSize = static_cast<uint32_t>(block.size());
    rec.areaCount = static_cast<uint32_t>(count);
    rec.agentRadius = spec.agentRadius;
    rec.stepHeight = spec.stepHeight;
    rec.agentHeight = spec.agentHeight;
    // Without any vertices the bounds stay inverted, minimum above maximum.
    for (int k = 0; k < 3; ++k) rec.boundsMin[k] = INFINITY, rec.boundsMax[k] = -INFINITY;
    for (const auto& area : spec.areas)
        for (const auto& p : area.vertices)
            for (int k = 0; k < 3; ++k) rec.boundsMin[k] = std::min(rec.boundsMin[k], p[k]), rec.boundsMax[k] = std::max(rec.boundsMax[k], p[k]);
    rec.treeNodeCount = static_cast<uint32_t>(nodes.size());
    rec.treeIndexCount = static_cast<uint32_t>(indices.size());
    rec.islandCount = static_cast<uint32_t>(islands.size());
    // Has to cover the same five parts that are written below, in whatever way they change.
    rec.recordSize = static_cast<uint32_t>(sizeof rec + block.size() + 4 * offsets.size() + sizeof(NavTreeNode) * nodes.size() +
                                           4 * indices.size());
    Bytes out;
    Put(out, &rec, sizeof rec);
    Put(out, block.data(), block.size());
    Put(out, offsets.data(), 4 * offsets.size());
    Put(out, nodes.data(), sizeof(NavTreeNode) * nodes.size());
    Put(out, indices.data(), 4 * indices.size());
    return out;
}

Bytes BuildNavGraphPayload(const std::vector<Bytes>& records) {
    Bytes out;
    // This word stays 0 in the machine's order; BuildNavImage sets its first byte to 1 when it
    // swaps the payload.
    PutU32(out, 0);
    PutU32(out, kNavGraphVersion);
    PutU32(out, static_cast<uint32_t>(records.size()));
    for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

Bytes BuildNavGraphPayload(const std::vector<NavGraphSpec>& graphs) {
    std::vector<Bytes> records;
    for (const NavGraphSpec& g : graphs) records.push_back(BuildNavGraphRecord(g));
    return BuildNavGraphPayload(records);
}

Bytes BuildNavImage(const std::vector<std::pair<uint32_t, Bytes>>& chunks, bool swapped) {
    Bytes body;
    for (const auto& [type, payload] : chunks) {
        const size_t at = body.size();
        PutU32(body, type);
        PutU32(body, static_cast<uint32_t>(payload.size()));
        PutU32(body, 0);
        body.insert(body.end(), payload.begin(), payload.end());
        if (!swapped) continue;
        // The chunk header is swapped for each type, but only a navigation-graph payload is
        // swapped as well. Its first word is skipped as it carries the flag, and the rest is
        // turned in 32-bit units, so records must consist of 4-byte fields.
        for (size_t w = 0; w < 3; ++w) SwapAt(body, at + 4 * w);
        if (type == kNavTypeNavGraph && payload.size() >= 4) {
            body[at + 12] = 1;
            for (size_t w = at + 16; w + 4 <= at + 12 + payload.size(); w += 4) SwapAt(body, w);
        }
    }
    NavResourceHeader h{};
    h.byteOrder = swapped ? 1u : 0u;
    h.version = kNavResourceVersion;
    h.bodySize = static_cast<uint32_t>(body.size());
    // Taken over the body as it will be stored, after any swapping. It also reads h.bodySize, so
    // the header fields may be swapped only afterwards; byteOrder itself is left as it is.
    h.checksum = NavChecksum(body.data(), h.bodySize);
    if (swapped) {
        h.version = SwapWord(h.version);
        h.bodySize = SwapWord(h.bodySize);
        h.checksum = SwapWord(h.checksum);
    }
    Bytes out;
    Put(out, &h, sizeof h);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes BuildNavImage(const NavImageSpec& spec) {
    std::vector<std::pair<uint32_t, Bytes>> chunks;
    if (!spec.graphs.empty()) chunks.emplace_back(kNavTypeNavGraph, BuildNavGraphPayload(spec.graphs));
    if (!spec.volumeGraphs.empty()) {
        Bytes payload;
        PutU32(payload, kNavVolumeGraphVersion);
        PutU32(payload, static_cast<uint32_t>(spec.volumeGraphs.size()));
        for (const NavVolumeGraphSpec& g : spec.volumeGraphs) {
            // Volumes and connections are gathered first because the header in front of them needs
            // their total size, which includes the header.
            Bytes rest;
            Put(rest, g.volumes.data(), g.volumes.size() * sizeof(NavVolumeRecord));
            for (const NavConnectionSpec& c : g.connections) {
                const NavConnectionHeader ch{c.from, c.to, static_cast<uint32_t>(c.entries.size())};
                Put(rest, &ch, sizeof ch);
                Put(rest, c.entries.data(), c.entries.size() * sizeof(NavConnectionEntry));
            }
            NavVolumeGraphHeader h{};
            h.recordSize = static_cast<uint32_t>(sizeof h + rest.size());
            h.layer = g.layer;
            h.volumeCount = static_cast<uint32_t>(g.volumes.size());
            h.connectionCount = static_cast<uint32_t>(g.connections.size());
            Put(payload, &h, sizeof h);
            payload.insert(payload.end(), rest.begin(), rest.end());
        }
        chunks.emplace_back(kNavTypeVolumeGraph, std::move(payload));
    }
    return BuildNavImage(chunks, spec.swapped);
}

NavGraphSpec NavGridGraph(float x0, float y0, int32_t columns, int32_t rows, float cell, float z) {
    NavGraphSpec spec;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            // xb is computed by the same expression as the next column's xa, not as xa + cell, so
            // shared vertices come out equal and the edges match. Rows work alike.
            const float xa = x0 + cell * static_cast<float>(c), xb = x0 + cell * static_cast<float>(c + 1);
            const float ya = y0 + cell * static_cast<float>(r), yb = y0 + cell * static_cast<float>(r + 1);
            spec.areas.push_back(NavAreaSpec{{{xa, ya, z}, {xb, ya, z}, {xb, yb, z}, {xa, yb, z}}});
        }
    }
    return spec;
}

// Each area is a ramp, not a step: with length 100 and rise 20, area 1 runs from x0 + 100 to x0 +
// 200 and climbs from 20 to 40. Its low edge thus meets the high edge of area 0, which joins them.
NavGraphSpec NavStripGraph(float x0, float y0, int32_t count, float length, float width, float rise) {
    NavGraphSpec spec;
    for (int32_t i = 0; i < count; ++i) {
        const float xa = x0 + length * static_cast<float>(i), xb = x0 + length * static_cast<float>(i + 1);
        const float za = rise * static_cast<float>(i), zb = rise * static_cast<float>(i + 1);
        spec.areas.push_back(NavAreaSpec{{{xa, y0, za}, {xb, y0, zb}, {xb, y0 + width, zb}, {xa, y0 + width, za}}});
    }
    return spec;
}

// Rounds up to whole squares, so the floor may reach past `hi`: a box of 250 by 90 gets 3 by 1
// squares, covering 300 by 100. A box without extent still gets one square.
NavGraphSpec DemoFloorNavGraph(const float lo[2], const float hi[2], float z) {
    constexpr float kCell = 100.0f;
    const auto columns = static_cast<int32_t>(std::ceil((hi[0] - lo[0]) / kCell));
    const auto rows = static_cast<int32_t>(std::ceil((hi[1] - lo[1]) / kCell));
    return NavGridGraph(lo[0], lo[1], std::max(columns, 1), std::max(rows, 1), kCell, z);
}

}  // namespace datagen
