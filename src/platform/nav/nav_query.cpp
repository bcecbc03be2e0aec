// Area queries, reachability, links and box obstacles.
#include <cmath>
#include <cstring>

#include "platform/nav/nav_internal.h"
#include "platform/nav/nav_kit.h"

namespace navkit {
namespace {

float DistanceSq(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// Squared distance from p to an axis-aligned box, summed per axis from how far p lies outside it;
// it is 0 inside the box or on its faces. With lo 0 and hi 10 on one axis, p at 13 adds 3 * 3 = 9.
// No point within the box can be nearer than this, which is what lets NAVKIT_ClosestArea drop
// whole graphs and tree nodes.
float BoxDistanceSq(const float lo[3], const float hi[3], const float p[3]) {
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float d = p[k] < lo[k] ? lo[k] - p[k] : (p[k] > hi[k] ? p[k] - hi[k] : 0.0f);
        sum += d * d;
    }
    return sum;
}

// Positive when c lies to the left of the line from a to b seen from above, negative to the right,
// 0 on the line; z is ignored. For a (0,0), b (10,0) and c (4,3) it is 10 * 3 = 30.
float Cross2(const float a[3], const float b[3], const float c[3]) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Calls visit(areaIndex) for the areas under the tree nodes whose boxes pass
// `near(lo, hi)`; an overly deep tree is walked area by area instead.
template <typename Near, typename Visit>
void WalkTree(const Graph& g, Near&& near, Visit&& visit) {
    // One node comes off and at most two go on, so the stack grows by about one entry per level,
    // and the limit is met only in a tree more than a hundred levels deep.
    constexpr int32_t kStack = 128;
    uint32_t stack[kStack];
    int32_t top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const NavTreeNode& node = g.nodes[stack[--top]];
        // The box is tested when a node is popped, not when it is pushed, so a `near` whose limit
        // shrinks during the walk also rejects nodes that were already waiting.
        if (!near(node.boundsMin, node.boundsMax)) continue;
        // In a leaf, span without its flag bit is the number of areas and link the first of their
        // entries in indices. In an inner node link and span are the two children.
        if ((node.span & kNavTreeLeaf) != 0) {
            const uint32_t count = node.span & ~kNavTreeLeaf;
            for (uint32_t i = 0; i < count; ++i) visit(g.indices[node.link + i]);
            continue;
        }
        // Areas already visited are visited again here, and `near` is not asked, so visit must
        // bear both. The closest-area search does, as an equal distance changes nothing, and a
        // blocker counted twice still reads as nonzero.
        if (top + 2 > kStack) {
            for (uint32_t i = 0; i < g.areaCount; ++i) visit(i);
            return;
        }
        stack[top++] = node.span;
        stack[top++] = node.link;
    }
}

// Raising the stamp makes the marks of earlier searches stale without touching a node. When the
// counter wraps to 0 the nodes are cleared and counting restarts at 1, since an old mark could
// otherwise equal a new stamp and make an area look visited.
void NewStamp() {
    if (++g_kit->searchStamp != 0) return;
    for (Kit::GraphSlot& s : g_kit->graphs)
        if (s.graph != nullptr) std::memset(s.graph->search, 0, sizeof(SearchNode) * s.graph->areaCount);
    g_kit->searchStamp = 1;
}

// Turns a handle into its link, or null. The generation must match the one stored in the slot, so
// a handle to a removed link does not reach a newer link that took the same slot; generation 0
// marks a free slot.
Link* LinkOf(NavLinkHandle handle) {
    if (g_kit == nullptr || handle == 0) return nullptr;
    const int32_t slot = SlotOf(handle);
    if (slot < 0 || slot >= kMaxLinks) return nullptr;
    Link& link = g_kit->links[slot];
    return link.generation != 0 && link.generation == GenerationOf(handle) ? &link : nullptr;
}

// Same slot and generation test as LinkOf, for obstacles.
Obstacle* ObstacleOf(NavObstacleHandle handle) {
    if (g_kit == nullptr || handle == 0) return nullptr;
    const int32_t slot = SlotOf(handle);
    if (slot < 0 || slot >= kMaxObstacles) return nullptr;
    Obstacle& o = g_kit->obstacles[slot];
    return o.generation != 0 && o.generation == GenerationOf(handle) ? &o : nullptr;
}

void Middle(const float a[3], const float b[3], float out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = 0.5f * (a[k] + b[k]);
}

// Separating axes between the area's polygon and the box.
bool AreaOverlapsBox(NavAreaRecord* area, const Obstacle& box) {
    // Tries the box's three axes, the area's normal and the cross product of each edge with each
    // box axis: 4 + 3n in all, 16 for a four-sided area. One axis with a gap proves the two apart;
    // no gap on any means they overlap. This holds for convex polygons.
    const uint32_t n = EdgeCount(area);
    const NavEdgeRecord* e = Edges(area);
    auto separated = [&](const float axis[3]) {
        const float len = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
        // An edge parallel to a box axis gives a cross product near zero, which has no direction
        // to compare along, so it counts as not separating.
        if (len < 1e-12f) return false;
        float lo = INFINITY, hi = -INFINITY;
        for (uint32_t k = 0; k < n; ++k) {
            const float d = e[k].vertex[0] * axis[0] + e[k].vertex[1] * axis[1] + e[k].vertex[2] * axis[2];
            lo = std::fmin(lo, d);
            hi = std::fmax(hi, d);
        }
        // The axis need not have unit length: the polygon's range, the box's centre and its reach
        // r are all scaled by the same factor.
        const float c = box.centre[0] * axis[0] + box.centre[1] * axis[1] + box.centre[2] * axis[2];
        float r = 0.0f;
        for (int i = 0; i < 3; ++i)
            r += box.half[i] * std::fabs(box.axes[i][0] * axis[0] + box.axes[i][1] * axis[1] + box.axes[i][2] * axis[2]);
        // Strict comparisons, so touching counts as overlapping. A polygon spanning 0 to 10 and a
        // box centred at 13 are apart with reach 2 (10 < 11) but touch with reach 3 (10 < 10
        // fails).
        return hi < c - r || lo > c + r;
    };
    for (const auto& axis : box.axes)
        if (separated(axis)) return false;
    if (separated(area->normal)) return false;
    for (uint32_t k = 0; k < n; ++k) {
        const float* a = e[k].vertex;
        const float* b = e[(k + 1) % n].vertex;
        const float edge[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        for (const auto& u : box.axes) {
            const float axis[3] = {u[1] * edge[2] - u[2] * edge[1], u[2] * edge[0] - u[0] * edge[2],
                                   u[0] * edge[1] - u[1] * edge[0]};
            if (separated(axis)) return false;
        }
    }
    return true;
}

}  // namespace

// Returns the squared 3D distance and writes the point to out. Seen from above, a point over the
// polygon keeps its x and y and takes the height of the area's plane; otherwise the nearest of the
// edges' closest points is taken.
float ClosestPointOnArea(const NavAreaRecord* area, const float p[3], float out[3]) {
    const uint32_t n = EdgeCount(area);
    const NavEdgeRecord* e = Edges(const_cast<NavAreaRecord*>(area));
    bool inside = true;
    // The vertices run counter-clockwise seen from above, so a point within is left of every edge.
    // A point exactly on an edge gives 0 and counts as inside.
    for (uint32_t k = 0; k < n && inside; ++k) inside = Cross2(e[k].vertex, e[(k + 1) % n].vertex, p) >= 0.0f;
    if (inside) {
        const float* c = area->centre;
        const float* nz = area->normal;
        out[0] = p[0];
        out[1] = p[1];
        // Solves the plane through the centre for z. A normal with almost no z part belongs to a
        // near-vertical area, where the division would blow up, so the centre's height stands in.
        out[2] = std::fabs(nz[2]) > 1e-6f ? c[2] - (nz[0] * (p[0] - c[0]) + nz[1] * (p[1] - c[1])) / nz[2] : c[2];
        return DistanceSq(p, out);
    }
    float best = INFINITY;
    for (uint32_t k = 0; k < n; ++k) {
        const float* a = e[k].vertex;
        const float* b = e[(k + 1) % n].vertex;
        const float dx = b[0] - a[0], dy = b[1] - a[1];
        const float len = dx * dx + dy * dy;
        // Position along the edge from 0 to 1, worked out in x and y. An edge with no length on
        // the ground uses its first vertex instead of dividing by 0.
        float t = len > 0.0f ? ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len : 0.0f;
        t = std::fmin(1.0f, std::fmax(0.0f, t));
        // Height follows the edge at the same fraction. For a (0,0,0), b (10,0,5) and p (4,-3,0),
        // t is 0.4, q is (4,0,2) and the squared distance is 9 + 4 = 13.
        const float q[3] = {a[0] + t * dx, a[1] + t * dy, a[2] + t * (b[2] - a[2])};
        const float d = DistanceSq(p, q);
        if (d < best) {
            best = d;
            std::memcpy(out, q, sizeof q);
        }
    }
    return best;
}

// One flag shared with areaFilter shuts the area out: flags 0x3 fail against filter 0x2. An area
// with moverMask 0 admits any mover, otherwise one common bit is enough. Obstacles are not
// considered here; callers that care test blockers themselves.
bool AreaPasses(const NavAreaRecord* area, const NavSearchParams& params) {
    if ((AreaFlags(area) & params.areaFilter) != 0) return false;
    return area->moverMask == 0 || (area->moverMask & params.moverMask) != 0;
}

// Recounts from nothing how many boxes stand on each area, rather than adjusting old counts, so it
// also covers boxes that were destroyed and graphs that moved. The kit must exist.
void ApplyObstacles() {
    for (Kit::GraphSlot& s : g_kit->graphs) {
        if (s.graph == nullptr) continue;
        for (uint32_t i = 0; i < s.graph->areaCount; ++i) s.graph->Area(i)->blockers = 0;
    }
    for (int32_t o = 0; o < kMaxObstacles; ++o) {
        const Obstacle& box = g_kit->obstacles[o];
        if (box.generation == 0) continue;
        float lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            float r = 0.0f;
            // World-axis reach of the turned box: each half size times how much of its axis points
            // along k. A box with halves 1 and 1 turned 45 degrees reaches 0.707 + 0.707 = 1.414
            // along x.
            for (int i = 0; i < 3; ++i) r += box.half[i] * std::fabs(box.axes[i][k]);
            lo[k] = box.centre[k] - r;
            hi[k] = box.centre[k] + r;
        }
        auto overlaps = [&](const float* a, const float* b) {
            for (int k = 0; k < 3; ++k)
                if (b[k] < lo[k] || a[k] > hi[k]) return false;
            return true;
        };
        for (Kit::GraphSlot& s : g_kit->graphs) {
            Graph* g = s.graph;
            if (g == nullptr || !overlaps(g->record->boundsMin, g->record->boundsMax)) continue;
            // The world-aligned bounds pick candidates cheaply through the tree; the exact test
            // against the turned box then decides.
            WalkTree(*g, overlaps, [&](uint32_t i) {
                NavAreaRecord* area = g->Area(i);
                if (AreaOverlapsBox(area, box)) ++area->blockers;
            });
        }
    }
}

// Removes the links with an end on this graph. NAVKIT_RemoveResource calls it before emptying the
// graph's slot, because the id compared here and the link counts lowered in NAVKIT_RemoveLink both
// need the graph still in place.
void DetachGraph(int32_t graphSlot) {
    const uint32_t id = GraphIdOf(graphSlot);
    for (int32_t i = 0; i < kMaxLinks; ++i) {
        Link& link = g_kit->links[i];
        if (link.generation == 0 || (link.from.graph != id && link.to.graph != id)) continue;
        NAVKIT_RemoveLink(MakeId(i, link.generation));
    }
}

// Each end follows its own graph, so a link between two graphs has just one end shifted, and a
// link within one graph has both. The area references stay as they are, since moving a graph does
// not renumber its areas.
void MoveLinksOnGraph(uint32_t graphId, const float offset[3]) {
    for (int32_t i = 0; i < kMaxLinks; ++i) {
        Link& link = g_kit->links[i];
        if (link.generation == 0) continue;
        for (int k = 0; k < 3; ++k) {
            if (link.from.graph == graphId) link.start[0][k] += offset[k], link.start[1][k] += offset[k];
            if (link.to.graph == graphId) link.end[0][k] += offset[k], link.end[1][k] += offset[k];
        }
    }
}

}  // namespace navkit

using namespace navkit;

bool NAVKIT_AreaValid(NavAreaRef area) { return AreaOf(area) != nullptr; }

// Finds the nearest area on a layer that passes params, over all graphs placed there. With no
// match it returns false, out is unset and closest is not written. Blocked areas can be returned,
// as blockers are not tested.
bool NAVKIT_ClosestArea(int32_t layerIndex, const float point[3], const NavSearchParams& params, NavAreaRef& out,
                        float closest[3]) {
    out = NavAreaRef{};
    if (g_kit == nullptr || point == nullptr || layerIndex < 0 || layerIndex >= kNavLayerCount) return false;
    float best = INFINITY;
    const Layer& layer = g_kit->layers[layerIndex];
    for (int32_t s = 0; s < kNavGraphsPerLayer; ++s) {
        if (layer.graphs[s] == 0) continue;
        // The layer stores the graph slot plus one, so that 0 can mean an empty place.
        const int32_t slot = layer.graphs[s] - 1;
        const Graph* g = g_kit->graphs[slot].graph;
        if (BoxDistanceSq(g->record->boundsMin, g->record->boundsMax, point) >= best) continue;
        // best is captured by reference, so each nearer area found narrows the rest of the walk,
        // in this graph and in those after it.
        auto near = [&](const float* lo, const float* hi) { return BoxDistanceSq(lo, hi, point) < best; };
        WalkTree(*g, near, [&](uint32_t i) {
            const NavAreaRecord* area = g->Area(i);
            if (!AreaPasses(area, params)) return;
            float q[3];
            const float d = ClosestPointOnArea(area, point, q);
            if (d >= best) return;
            best = d;
            out = NavAreaRef{GraphIdOf(slot), i};
            if (closest != nullptr) std::memcpy(closest, q, sizeof q);
        });
    }
    return out.IsSet();
}

bool NAVKIT_ClosestPointInArea(NavAreaRef ref, const float point[3], float out[3]) {
    const NavAreaRecord* area = AreaOf(ref);
    if (area == nullptr || point == nullptr) return false;
    ClosestPointOnArea(area, point, out);
    return true;
}

bool NAVKIT_AreaNormal(NavAreaRef ref, float out[3]) {
    const NavAreaRecord* area = AreaOf(ref);
    if (area == nullptr) return false;
    std::memcpy(out, area->normal, sizeof area->normal);
    return true;
}

bool NAVKIT_AreaCentre(NavAreaRef ref, float out[3]) {
    const NavAreaRecord* area = AreaOf(ref);
    if (area == nullptr) return false;
    std::memcpy(out, area->centre, sizeof area->centre);
    return true;
}

int32_t NAVKIT_AreaEdgeCount(NavAreaRef ref) {
    const NavAreaRecord* area = AreaOf(ref);
    return area != nullptr ? static_cast<int32_t>(EdgeCount(area)) : 0;
}

// The neighbour is cleared before the checks, so a failed call or an outer edge leaves it unset.
// start and end are written on success only.
bool NAVKIT_AreaEdge(NavAreaRef ref, int32_t edge, float start[3], float end[3], NavAreaRef* neighbour) {
    if (neighbour != nullptr) *neighbour = NavAreaRef{};
    NavAreaRecord* area = AreaOf(ref);
    if (area == nullptr || edge < 0 || static_cast<uint32_t>(edge) >= EdgeCount(area)) return false;
    const NavEdgeRecord* e = Edges(area);
    // An edge runs from its own vertex to the next one, and the last closes the ring: with 4
    // edges, edge 3 ends at vertex 0.
    const uint32_t next = (static_cast<uint32_t>(edge) + 1) % EdgeCount(area);
    std::memcpy(start, e[edge].vertex, sizeof e[edge].vertex);
    std::memcpy(end, e[next].vertex, sizeof e[next].vertex);
    if (neighbour != nullptr && e[edge].neighbour != kNavNoNeighbour) {
        *neighbour = NavAreaRef{ref.graph, e[edge].neighbour};
        if (!NAVKIT_AreaValid(*neighbour)) *neighbour = NavAreaRef{};
    }
    return true;
}

// An unknown area gives 0, the same answer as an area without flags; NAVKIT_AreaValid tells the
// two apart.
uint16_t NAVKIT_AreaFlags(NavAreaRef ref) {
    const NavAreaRecord* area = AreaOf(ref);
    return area != nullptr ? AreaFlags(area) : 0;
}

// The layer field read here already includes the layerOffset given when the resource was added; -1
// means no such area.
int32_t NAVKIT_AreaLayer(NavAreaRef ref) {
    const NavAreaRecord* area = AreaOf(ref);
    return area != nullptr ? static_cast<int32_t>((area->bits & kNavAreaLayerMask) >> kNavAreaLayerShift) : -1;
}

// Reads the count left by the last ApplyObstacles. Creating or destroying an obstacle just marks
// the kit dirty and does not change this answer by itself.
bool NAVKIT_AreaBlocked(NavAreaRef ref) {
    const NavAreaRecord* area = AreaOf(ref);
    return area != nullptr && area->blockers != 0;
}

// Floods outward from `from` across shared edges and links, and keeps the areas within radius of
// point, nearest first. The start area is not put through the filter or the blocker test and may
// be among the results.
int32_t NAVKIT_ReachableAreas(NavAreaRef from, const float point[3], float radius, const NavSearchParams& params,
                              NavAreaRef* out, int32_t capacity) {
    Graph* startGraph = nullptr;
    if (AreaOf(from, &startGraph) == nullptr || point == nullptr || out == nullptr || capacity <= 0) return 0;
    // Each area enters the queue at most once, so room for the kit's total area count is enough,
    // and tail needs no bound check.
    if (!EnsureHeap(g_kit->areaCount)) return 0;
    NewStamp();
    const uint32_t stamp = g_kit->searchStamp;
    float distances[64];
    // The distances kept for sorting live in a fixed array, so a caller with more room still gets
    // at most 64 areas.
    if (capacity > 64) capacity = 64;
    int32_t found = 0;
    uint32_t head = 0, tail = 0;
    auto enqueue = [&](uint32_t graphId, uint32_t area) {
        Graph* g = GraphOf(graphId);
        SearchNode& node = g->search[area];
        if (node.stamp == stamp) return;
        node.stamp = stamp;
        // The path search's heap storage serves as a plain first-in first-out queue here; the cost
        // is left at 0 because nothing orders by it.
        g_kit->heap[tail++] = Kit::HeapEntry{0.0f, static_cast<uint16_t>(SlotOf(graphId)), area};
    };
    enqueue(from.graph, from.area);
    const float radiusSq = radius * radius;
    while (head < tail) {
        const Kit::HeapEntry at = g_kit->heap[head++];
        Graph* g = g_kit->graphs[at.graph].graph;
        const uint32_t graphId = GraphIdOf(at.graph);
        NavAreaRecord* area = g->Area(at.area);
        // An area whose every point lies farther than the radius (its centre
        // farther than its own extent plus the radius) cannot be found, and
        // the exact closest point is most of a search's cost on a large mesh.
        const float toCentre = std::sqrt(DistanceSq(point, area->centre));
        float q[3];
        const float d = toCentre > area->radius + radius ? INFINITY : ClosestPointOnArea(area, point, q);
        if (d <= radiusSq) {
            // Insertion into a list sorted by distance. With capacity 3 and distances 1, 4, 9, a
            // new 2 takes the last place, the 4 moves up and the result is 1, 2, 4, the 9 dropping
            // out. Equal distances keep the order in which they were found.
            int32_t place = found < capacity ? found++ : capacity;
            if (place < capacity || d < distances[capacity - 1]) {
                if (place == capacity) place = capacity - 1;
                while (place > 0 && distances[place - 1] > d) {
                    distances[place] = distances[place - 1];
                    out[place] = out[place - 1];
                    --place;
                }
                distances[place] = d;
                out[place] = NavAreaRef{graphId, at.area};
            }
        }
        // Neighbours are followed even from an area outside the radius, since the way to a nearby
        // area may lead around through a distant one.
        const NavEdgeRecord* e = Edges(area);
        for (uint32_t k = 0; k < EdgeCount(area); ++k) {
            if (e[k].neighbour == kNavNoNeighbour) continue;
            const NavAreaRecord* next = g->Area(e[k].neighbour);
            if (AreaPasses(next, params) && next->blockers == 0) enqueue(graphId, e[k].neighbour);
        }
        if (g->links > 0) {
            ForEachLinkFrom(graphId, at.area, [&](int32_t, const Link& link, bool reversed) {
                // A link of type 0 is open to any mover; otherwise its type must share a bit with
                // the mover's mask.
                if (link.params.type != 0 && (link.params.type & params.moverMask) == 0) return;
                const NavAreaRef to = reversed ? link.from : link.to;
                const NavAreaRecord* next = AreaOf(to);
                if (next != nullptr && AreaPasses(next, params) && next->blockers == 0) enqueue(to.graph, to.area);
            });
        }
    }
    return found;
}

// Walks a straight line over the mesh from area to area until the distance is used up or an edge
// cannot be crossed. True means the walk ended in one of these ways; out then holds the last area
// and point, and at a stop also the edge and the distance left over.
bool NAVKIT_ProbeArea(NavAreaRef start, const float from[3], const float direction[3], float distance,
                      const NavSearchParams& params, NavProbeHit& out) {
    out = NavProbeHit{};
    Graph* g = nullptr;
    NavAreaRecord* area = AreaOf(start, &g);
    if (area == nullptr || from == nullptr || direction == nullptr || !std::isfinite(distance) || distance < 0.0f)
        return false;
    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] +
                                   direction[2] * direction[2]);
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    // Per unit of the probe's length, the ground covered along x and y.
    const float d[2] = {direction[0] / length, direction[1] / length};
    // Zero for a probe aimed straight up or down. Such a probe crosses no edge, so it ends where
    // it starts. For direction (3,0,4) d is (0.6,0), and a distance of 10 covers 6 along x.
    const float ground = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    float p[3];
    ClosestPointOnArea(area, from, p);
    float remaining = distance;
    uint32_t areaIndex = start.area;
    // Convex areas each crossed once: a walk longer than the graph's areas is a
    // broken mesh.
    for (uint32_t step = 0; step <= g->areaCount; ++step) {
        const uint32_t n = EdgeCount(area);
        const NavEdgeRecord* e = Edges(area);
        float exitAt = INFINITY;
        int32_t exitEdge = -1;
        for (uint32_t k = 0; k < n && ground > 0.0f; ++k) {
            const float* a = e[k].vertex;
            const float* b = e[(k + 1) % n].vertex;
            // The outward normal of a counter-clockwise edge.
            const float nx = b[1] - a[1], ny = -(b[0] - a[0]);
            const float along = d[0] * nx + d[1] * ny;
            // Edges the probe runs parallel to or away from cannot be the way out.
            if (!(along > 0.0f)) continue;
            // Distance along the probe to the edge's line. With the edge at x = 10, p at x = 4 and
            // d[0] 0.6, t is 10. Rounding can leave p a little past the edge, and the clamp to 0
            // keeps the walk from stepping backwards.
            const float t = std::fmax(0.0f, ((a[0] - p[0]) * nx + (a[1] - p[1]) * ny) / along);
            if (t < exitAt) {
                exitAt = t;
                exitEdge = static_cast<int32_t>(k);
            }
        }
        const float step2 = std::fmin(exitAt, remaining);
        float q[3] = {p[0] + d[0] * step2, p[1] + d[1] * step2, p[2]};
        ClosestPointOnArea(area, q, q);
        std::memcpy(p, q, sizeof q);
        remaining -= step2;
        out.area = NavAreaRef{start.graph, areaIndex};
        std::memcpy(out.point, p, sizeof p);
        out.remaining = remaining;
        if (exitEdge < 0 || remaining <= 0.0f) {
            out.remaining = 0.0f;
            return true;
        }
        const uint32_t next = e[exitEdge].neighbour;
        // Having no neighbour, and having one the mover may not enter, end the probe alike, with
        // out.remaining keeping what was not travelled.
        NavAreaRecord* beyond = next != kNavNoNeighbour && next < g->areaCount ? g->Area(next) : nullptr;
        if (beyond == nullptr || !AreaPasses(beyond, params)) {
            out.stopEdge = exitEdge;
            return true;
        }
        area = beyond;
        areaIndex = next;
    }
    return false;
}

// ---- links ----

NavLinkHandle NAVKIT_CreateLink(const NavLinkDesc& desc) {
    // Both ends must lie near an area on the layer that passes the link's own params. Returns 0 on
    // failure, a value LinkOf rejects.
    if (g_kit == nullptr || desc.layer < 0 || desc.layer >= kNavLayerCount) return 0;
    float start[3], end[3];
    if (desc.segments) {
        Middle(desc.start[0], desc.start[1], start);
        Middle(desc.end[0], desc.end[1], end);
    } else {
        std::memcpy(start, desc.start[0], sizeof start);
        std::memcpy(end, desc.end[0], sizeof end);
    }
    float agent[3] = {0, 0, 0};
    NAVKIT_LayerAgent(desc.layer, agent);
    // An end may lie as far from its area as the agent is tall, and at least 100 units: height 180
    // allows 180, height 60 allows 100.
    const float reach = std::fmax(agent[2], 100.0f);
    NavAreaRef from, to;
    float q[3];
    // The second search runs only if the first end was found, so toFound alone stands for both.
    const bool fromFound = NAVKIT_ClosestArea(desc.layer, start, desc.params, from, q) && DistanceSq(q, start) <= reach * reach;
    const bool toFound = fromFound && NAVKIT_ClosestArea(desc.layer, end, desc.params, to, q) && DistanceSq(q, end) <= reach * reach;
    if (!toFound) {
        NAVKIT_Warn("Link from (%.1f, %.1f, %.1f) to (%.1f, %.1f, %.1f) has an end near no area of layer %d.\n", start[0],
                    start[1], start[2], end[0], end[1], end[2], desc.layer);
        return 0;
    }
    for (int32_t i = 0; i < kMaxLinks; ++i) {
        Link& link = g_kit->links[i];
        if (link.generation != 0) continue;
        link.generation = NextGeneration();
        link.from = from;
        link.to = to;
        // The caller's points are kept, not the closest points on the areas; NAVKIT_LinkPoints
        // gives them back.
        std::memcpy(link.start, desc.start, sizeof link.start);
        std::memcpy(link.end, desc.end, sizeof link.end);
        link.segments = desc.segments;
        link.enabled = true;
        link.params = desc.params;
        // One past the highest slot used so far. NAVKIT_RemoveLink does not lower it, so free
        // slots can lie below it.
        if (i >= g_kit->linkEnd) g_kit->linkEnd = i + 1;
        // A link within one graph counts twice on it, and NAVKIT_RemoveLink takes it off twice.
        // The count lets a search skip looking for links on a graph that has none.
        ++GraphOf(from.graph)->links;
        ++GraphOf(to.graph)->links;
        return MakeId(i, link.generation);
    }
    NAVKIT_Warn("No room for another link (%d held).\n", kMaxLinks);
    return 0;
}

bool NAVKIT_LinkExists(NavLinkHandle handle) { return LinkOf(handle) != nullptr; }

// A disabled link keeps its slot, handle and place in NAVKIT_LinkCount.
bool NAVKIT_EnableLink(NavLinkHandle handle, bool enabled) {
    Link* link = LinkOf(handle);
    if (link == nullptr) return false;
    link->enabled = enabled;
    return true;
}

bool NAVKIT_LinkEnabled(NavLinkHandle handle) {
    const Link* link = LinkOf(handle);
    return link != nullptr && link->enabled;
}

bool NAVKIT_RemoveLink(NavLinkHandle handle) {
    Link* link = LinkOf(handle);
    if (link == nullptr) return false;
    if (Graph* g = GraphOf(link->from.graph)) --g->links;
    if (Graph* g = GraphOf(link->to.graph)) --g->links;
    *link = Link{};
    return true;
}

int32_t NAVKIT_LinkCount() {
    if (g_kit == nullptr) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < kMaxLinks; ++i) n += g_kit->links[i].generation != 0 ? 1 : 0;
    return n;
}

bool NAVKIT_LinkPoints(NavLinkHandle handle, float start[3], float end[3]) {
    const Link* link = LinkOf(handle);
    if (link == nullptr) return false;
    // Same choice as when the link was made: the middle of each segment, or the first point alone.
    if (link->segments) {
        Middle(link->start[0], link->start[1], start);
        Middle(link->end[0], link->end[1], end);
    } else {
        std::memcpy(start, link->start[0], 3 * sizeof(float));
        std::memcpy(end, link->end[0], 3 * sizeof(float));
    }
    return true;
}

bool NAVKIT_LinkParams(NavLinkHandle handle, NavSearchParams& out) {
    const Link* link = LinkOf(handle);
    if (link == nullptr) return false;
    out = link->params;
    return true;
}

// ---- obstacles ----

NavObstacleHandle NAVKIT_CreateBoxObstacle(const float centre[3], const float half[3], const float q[4]) {
    // Takes the first free slot and returns 0 when there is none. The areas' blocker counts are
    // not updated here; that is left to ApplyObstacles.
    if (g_kit == nullptr || centre == nullptr || half == nullptr) return 0;
    for (int32_t i = 0; i < kMaxObstacles; ++i) {
        Obstacle& o = g_kit->obstacles[i];
        if (o.generation != 0) continue;
        float x = 0, y = 0, z = 0, w = 1;
        // No rotation, or one too short or not finite, leaves the box unturned. Others are scaled
        // to unit length, which the axis formulas below depend on.
        if (q != nullptr) {
            const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            if (std::isfinite(len) && len > 1e-6f) x = q[0] / len, y = q[1] / len, z = q[2] / len, w = q[3] / len;
        }
        // The box's axes: the rotation's columns, points turning as row vectors.
        const float axes[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                                  {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                                  {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
        o.generation = NextGeneration();
        for (int k = 0; k < 3; ++k) {
            o.centre[k] = centre[k];
            // A negative half size would shrink the reach in the overlap tests, so its sign is
            // dropped; one that is not finite becomes 0.
            o.half[k] = std::isfinite(half[k]) ? std::fabs(half[k]) : 0.0f;
        }
        std::memcpy(o.axes, axes, sizeof axes);
        g_kit->obstaclesDirty = true;
        return MakeId(i, o.generation);
    }
    NAVKIT_Warn("No room for another obstacle (%d held).\n", kMaxObstacles);
    return 0;
}

bool NAVKIT_DestroyObstacle(NavObstacleHandle handle) {
    Obstacle* o = ObstacleOf(handle);
    if (o == nullptr) return false;
    *o = Obstacle{};
    // The areas this box stood on keep their counts until ApplyObstacles runs again.
    g_kit->obstaclesDirty = true;
    return true;
}

int32_t NAVKIT_ObstacleCount() {
    if (g_kit == nullptr) return 0;
    int32_t n = 0;
    for (int32_t i = 0; i < kMaxObstacles; ++i) n += g_kit->obstacles[i].generation != 0 ? 1 : 0;
    return n;
}
