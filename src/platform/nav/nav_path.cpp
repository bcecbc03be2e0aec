// Paths: A* over the areas, entering each at the middle of the edge it is
// reached through (or at a link's end), then each walked stretch between
// links pulled straight through its edges by a funnel in the ground plane.
#include <cmath>
#include <cstring>

#include "platform/nav/nav_internal.h"
#include "platform/nav/nav_kit.h"

namespace navkit {
namespace {

float Distance(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

float Cross2(const float a[3], const float b[3], const float c[3]) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

bool Same(const float a[3], const float b[3]) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// Where a search entering across the edge a-b from `from` steps in: where the
// line from `from` to the goal crosses the edge (in the ground plane), else
// the edge's end nearer that line, kept a little inside the edge.
void EdgeEntry(const float from[3], const float goal[3], const float a[3], const float b[3], float out[3]) {
    const float ex = b[0] - a[0], ey = b[1] - a[1];
    const float dx = goal[0] - from[0], dy = goal[1] - from[1];
    const float denom = dx * ey - dy * ex;
    float t = 0.5f;
    if (std::fabs(denom) > 1e-12f) t = (dx * (from[1] - a[1]) - dy * (from[0] - a[0])) / denom;
    if (!(t >= 0.02f)) t = 0.02f;   // also a t that is not a number
    if (t > 0.98f) t = 0.98f;
    for (int k = 0; k < 3; ++k) out[k] = a[k] + t * (b[k] - a[k]);
}

// The open list: a binary heap on f with each node's place kept in its SearchNode.
class OpenHeap {
public:
    explicit OpenHeap(Kit::HeapEntry* entries) : m_e(entries) {}
    bool Empty() const { return m_n == 0; }
    void Push(const Kit::HeapEntry& entry) {
        m_e[m_n] = entry;
        Up(m_n++);
    }
    // A node already in the heap whose f went down.
    void Lower(int32_t at, float f) {
        m_e[at].f = f;
        Up(static_cast<uint32_t>(at));
    }
    Kit::HeapEntry Pop() {
        const Kit::HeapEntry top = m_e[0];
        Node(top).heap = -1;
        if (--m_n > 0) {
            m_e[0] = m_e[m_n];
            Node(m_e[0]).heap = 0;
            Down(0);
        }
        return top;
    }

private:
    static SearchNode& Node(const Kit::HeapEntry& e) { return g_kit->graphs[e.graph].graph->search[e.area]; }
    void Set(uint32_t at, const Kit::HeapEntry& e) {
        m_e[at] = e;
        Node(e).heap = static_cast<int32_t>(at);
    }
    void Up(uint32_t at) {
        const Kit::HeapEntry e = m_e[at];
        while (at > 0) {
            const uint32_t parent = (at - 1) / 2;
            if (m_e[parent].f <= e.f) break;
            Set(at, m_e[parent]);
            at = parent;
        }
        Set(at, e);
    }
    void Down(uint32_t at) {
        const Kit::HeapEntry e = m_e[at];
        for (;;) {
            uint32_t child = 2 * at + 1;
            if (child >= m_n) break;
            if (child + 1 < m_n && m_e[child + 1].f < m_e[child].f) ++child;
            if (m_e[child].f >= e.f) break;
            Set(at, m_e[child]);
            at = child;
        }
        Set(at, e);
    }
    Kit::HeapEntry* m_e;
    uint32_t m_n = 0;
};

// One step of the found corridor, goal first as it is walked back.
struct Step {
    uint16_t graph;     // graph slot
    uint32_t area;
    uint8_t viaEdge;    // the previous area's edge crossed to get here
    uint16_t viaLink;   // link slot + 1 when reached over a link
};

struct Writer {
    NavPathNode* out;
    int32_t capacity;
    int32_t count = 0;
    void Put(uint8_t kind, const float point[3], NavAreaRef area, uint32_t link) {
        if (kind == kNavNodeWaypoint && count > 0 && count <= capacity && out[count - 1].kind == kNavNodeWaypoint &&
            Same(out[count - 1].point, point))
            return;
        if (count < capacity) {
            NavPathNode& node = out[count];
            node.kind = kind;
            std::memcpy(node.point, point, sizeof node.point);
            node.area = area;
            node.areaFlags = NAVKIT_AreaFlags(area);
            node.link = link;
        }
        ++count;
    }
};

// A portal of a stretch: the edge from the right end to the left end, and the
// area entered through it.
struct Portal {
    float left[3];
    float right[3];
    NavAreaRef area;
};

// Where the segment a-b crosses the portal (in the ground plane); false when it does not.
bool Crossing(const float a[3], const float b[3], const Portal& p, float out[3]) {
    const float d1 = Cross2(p.right, p.left, a), d2 = Cross2(p.right, p.left, b);
    if ((d1 > 0 && d2 > 0) || (d1 < 0 && d2 < 0) || d1 == d2) return false;
    const float t = d1 / (d1 - d2);
    for (int k = 0; k < 3; ++k) out[k] = a[k] + t * (b[k] - a[k]);
    return true;
}

// The funnel over portals[0 .. n-1], the first and last being the stretch's
// start and end (left = right); writes the corners, and before each corner
// the places where the straight line enters a flagged area.
void PullStraight(const Portal* portals, int32_t n, Writer& writer, bool writeFirst, bool writeLast) {
    const float* apex = portals[0].left;
    const float* left = portals[0].left;
    const float* right = portals[0].right;
    int32_t apexAt = 0, leftAt = 0, rightAt = 0;
    // Corners come out in order; each is written with the flagged-area
    // crossings between it and the corner before.
    int32_t lastCornerAt = 0;
    float last[3];
    std::memcpy(last, portals[0].left, sizeof last);
    auto corner = [&](const float* point, int32_t at, bool write) {
        for (int32_t i = lastCornerAt + 1; i <= at && i < n - 1; ++i) {
            if (NAVKIT_AreaFlags(portals[i].area) == 0) continue;
            float q[3];
            if (!Crossing(last, point, portals[i], q)) {
                for (int k = 0; k < 3; ++k) q[k] = 0.5f * (portals[i].left[k] + portals[i].right[k]);
            }
            writer.Put(kNavNodeArea, q, portals[i].area, 0);
        }
        // The stretch's end is written by the caller when a link follows.
        if (write && (at < n - 1 || writeLast)) writer.Put(kNavNodeWaypoint, point, portals[at].area, 0);
        lastCornerAt = at;
        std::memcpy(last, point, sizeof last);
    };
    if (writeFirst) writer.Put(kNavNodeWaypoint, portals[0].left, portals[0].area, 0);
    for (int32_t i = 1; i < n; ++i) {
        const float* l = portals[i].left;
        const float* r = portals[i].right;
        if (Cross2(apex, right, r) >= 0.0f) {
            if (Same(apex, right) || Cross2(apex, left, r) < 0.0f) {
                right = r;
                rightAt = i;
            } else {
                corner(left, leftAt, true);
                apex = right = left;
                apexAt = rightAt = leftAt;
                i = apexAt;
                continue;
            }
        }
        if (Cross2(apex, left, l) <= 0.0f) {
            if (Same(apex, left) || Cross2(apex, right, l) > 0.0f) {
                left = l;
                leftAt = i;
            } else {
                corner(right, rightAt, true);
                apex = left = right;
                apexAt = leftAt = rightAt;
                i = apexAt;
                continue;
            }
        }
    }
    corner(portals[n - 1].left, n - 1, writeLast);
}

}  // namespace
}  // namespace navkit

using namespace navkit;

int32_t NAVKIT_FindPath(NavAreaRef startRef, const float start[3], NavAreaRef goalRef, const float goal[3],
                        const NavSearchParams& params, NavPathNode* out, int32_t capacity) {
    Graph* startGraph = nullptr;
    Graph* goalGraph = nullptr;
    NavAreaRecord* goalArea = AreaOf(goalRef, &goalGraph);
    if (AreaOf(startRef, &startGraph) == nullptr || goalArea == nullptr || start == nullptr || goal == nullptr) return -1;
    if (!AreaPasses(goalArea, params) || (goalArea->blockers != 0 && !(goalRef == startRef))) return -1;
    if (out == nullptr) capacity = 0;
    Writer writer{out, capacity};
    if (startRef == goalRef) {
        writer.Put(kNavNodeWaypoint, start, startRef, 0);
        writer.Put(kNavNodeWaypoint, goal, goalRef, 0);
        return writer.count;
    }
    if (!EnsureHeap(g_kit->areaCount)) return -1;
    if (++g_kit->searchStamp == 0) {
        for (Kit::GraphSlot& s : g_kit->graphs)
            if (s.graph != nullptr) std::memset(s.graph->search, 0, sizeof(SearchNode) * s.graph->areaCount);
        g_kit->searchStamp = 1;
    }
    const uint32_t stamp = g_kit->searchStamp;
    const uint16_t startSlot = static_cast<uint16_t>(SlotOf(startRef.graph));
    const uint16_t goalSlot = static_cast<uint16_t>(SlotOf(goalRef.graph));
    OpenHeap open(g_kit->heap);
    {
        SearchNode& s = startGraph->search[startRef.area];
        s = SearchNode{};
        s.stamp = stamp;
        s.f = Distance(start, goal);
        std::memcpy(s.entry, start, sizeof s.entry);
        open.Push(Kit::HeapEntry{s.f, startSlot, startRef.area});
    }
    auto relax = [&](Graph* g, uint16_t slot, uint32_t area, const float entry[3], float cost, uint16_t fromSlot,
                     uint32_t fromArea, uint8_t viaEdge, uint16_t viaLink) {
        SearchNode& node = g->search[area];
        const float h = Distance(entry, goal);
        if (node.stamp == stamp) {
            if (node.heap < 0 || cost >= node.g) return;
        } else {
            node = SearchNode{};
            node.stamp = stamp;
            node.heap = -2;
        }
        node.g = cost;
        node.f = cost + h;
        std::memcpy(node.entry, entry, sizeof node.entry);
        node.parentGraph = static_cast<uint16_t>(fromSlot + 1);
        node.parentArea = fromArea;
        node.viaEdge = viaEdge;
        node.viaLink = viaLink;
        if (node.heap >= 0) open.Lower(node.heap, node.f);
        else open.Push(Kit::HeapEntry{node.f, slot, area});
    };
    bool found = false;
    while (!open.Empty()) {
        const Kit::HeapEntry at = open.Pop();
        if (at.graph == goalSlot && at.area == goalRef.area) {
            found = true;
            break;
        }
        Graph* g = g_kit->graphs[at.graph].graph;
        const SearchNode here = g->search[at.area];
        NavAreaRecord* area = g->Area(at.area);
        const NavEdgeRecord* e = Edges(area);
        const uint32_t edges = EdgeCount(area);
        for (uint32_t k = 0; k < edges; ++k) {
            const uint32_t nb = e[k].neighbour;
            if (nb == kNavNoNeighbour) continue;
            const NavAreaRecord* next = g->Area(nb);
            if (!AreaPasses(next, params) || next->blockers != 0) continue;
            float entry[3];
            EdgeEntry(here.entry, goal, e[k].vertex, e[(k + 1) % edges].vertex, entry);
            relax(g, at.graph, nb, entry, here.g + Distance(here.entry, entry), at.graph, at.area, static_cast<uint8_t>(k), 0);
        }
        if (g->links == 0) continue;
        const uint32_t graphId = GraphIdOf(at.graph);
        ForEachLinkFrom(graphId, at.area, [&](int32_t slot, const Link& link, bool reversed) {
            if (link.params.type != 0 && (link.params.type & params.moverMask) == 0) return;
            const NavAreaRef to = reversed ? link.from : link.to;
            Graph* tg = nullptr;
            const NavAreaRecord* next = AreaOf(to, &tg);
            if (next == nullptr || !AreaPasses(next, params) || (next->blockers != 0 && !(to == goalRef))) return;
            float a[3], b[3];
            NAVKIT_LinkPoints(MakeId(slot, link.generation), a, b);
            const float* take = reversed ? b : a;
            const float* land = reversed ? a : b;
            const float cost = here.g + Distance(here.entry, take) + Distance(take, land) + std::fmax(0.0f, link.params.cost);
            relax(tg, static_cast<uint16_t>(SlotOf(to.graph)), to.area, land, cost, at.graph, at.area, 0,
                  static_cast<uint16_t>(slot + 1));
        });
    }
    if (!found) return -1;

    // The corridor, walked back from the goal into the heap's room (the search is over).
    int32_t steps = 0;
    {
        uint16_t gs = goalSlot;
        uint32_t area = goalRef.area;
        for (;;) {
            ++steps;
            const SearchNode& node = g_kit->graphs[gs].graph->search[area];
            if (node.parentGraph == 0) break;
            gs = static_cast<uint16_t>(node.parentGraph - 1);
            area = node.parentArea;
        }
    }
    static_assert(sizeof(Kit::HeapEntry) * 2 >= sizeof(Step), "a step takes at most two heap entries");
    if (!EnsureHeap(static_cast<uint32_t>(steps) * 2 + 2)) return -1;
    auto* corridor = reinterpret_cast<Step*>(g_kit->heap);
    {
        uint16_t gs = goalSlot;
        uint32_t area = goalRef.area;
        for (int32_t i = steps - 1; i >= 0; --i) {
            const SearchNode& node = g_kit->graphs[gs].graph->search[area];
            corridor[i] = Step{gs, area, node.viaEdge, node.viaLink};
            gs = static_cast<uint16_t>(node.parentGraph - 1);
            area = node.parentArea;
        }
    }

    // Each stretch between links pulled straight; portals go in the search's
    // per-area room, one step at a time.
    float stretchStart[3];
    std::memcpy(stretchStart, start, sizeof stretchStart);
    int32_t first = 0;
    bool firstStretch = true;
    auto area = [&](int32_t i) { return NavAreaRef{GraphIdOf(corridor[i].graph), corridor[i].area}; };
    for (int32_t i = 1; i <= steps; ++i) {
        const bool linkNext = i < steps && corridor[i].viaLink != 0;
        if (i < steps && !linkNext) continue;
        // The stretch corridor[first .. i-1] ends at the goal or where the link is taken.
        float take[3], land[3];
        uint32_t linkId = 0;
        bool reversed = false;
        if (linkNext) {
            const int32_t slot = corridor[i].viaLink - 1;
            linkId = MakeId(slot, g_kit->links[slot].generation);
            NAVKIT_LinkPoints(linkId, take, land);
            reversed = !(g_kit->links[slot].from == area(i - 1));
            if (reversed) {
                float t[3];
                std::memcpy(t, take, sizeof t);
                std::memcpy(take, land, sizeof t);
                std::memcpy(land, t, sizeof t);
            }
        }
        const float* stretchEnd = linkNext ? take : goal;
        const int32_t n = i - first + 1;
        Portal* list = static_cast<Portal*>(g_kit->arena.Alloc(sizeof(Portal) * static_cast<size_t>(n)));
        if (list == nullptr) return -1;
        std::memcpy(list[0].left, stretchStart, sizeof list[0].left);
        std::memcpy(list[0].right, stretchStart, sizeof list[0].right);
        list[0].area = area(first);
        for (int32_t k = first + 1; k < i; ++k) {
            Graph* g = g_kit->graphs[corridor[k - 1].graph].graph;
            NavAreaRecord* prev = g->Area(corridor[k - 1].area);
            const NavEdgeRecord* e = Edges(prev);
            const uint32_t edges = EdgeCount(prev);
            const uint32_t edge = corridor[k].viaEdge;
            Portal& p = list[k - first];
            std::memcpy(p.right, e[edge].vertex, sizeof p.right);
            std::memcpy(p.left, e[(edge + 1) % edges].vertex, sizeof p.left);
            p.area = area(k);
        }
        std::memcpy(list[n - 1].left, stretchEnd, sizeof list[n - 1].left);
        std::memcpy(list[n - 1].right, stretchEnd, sizeof list[n - 1].right);
        list[n - 1].area = area(i - 1);
        PullStraight(list, n, writer, firstStretch, !linkNext);
        g_kit->arena.Free(list);
        if (linkNext) {
            writer.Put(kNavNodeLink, take, area(i - 1), linkId);
            writer.Put(kNavNodeLink, land, area(i), linkId);
        }
        if (linkNext) std::memcpy(stretchStart, land, sizeof stretchStart);
        first = i;
        firstStretch = false;
    }
    return writer.count;
}
