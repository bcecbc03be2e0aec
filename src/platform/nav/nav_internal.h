// The kit's run-time records, shared by its files; nothing outside the kit
// includes this. Every record lives in the arena the kit was created in.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/nav/nav_format.h"
#include "platform/nav/nav_kit.h"

namespace navkit {

// First-fit blocks in the caller's arena, merged with their neighbours when freed.
class Arena {
public:
    void Init(void* base, size_t size);
    void* Alloc(size_t bytes);   // 16-byte aligned, zeroed; null when full
    void Free(void* block);
    size_t FreeBytes() const;

private:
    struct Block {
        size_t size;   // whole block, header included
        Block* next;   // free blocks only, in address order
    };
    uint8_t* m_base = nullptr;
    size_t m_size = 0;
    Block* m_free = nullptr;
};

inline constexpr int32_t kMaxGraphs = kNavLayerCount * kNavGraphsPerLayer;
inline constexpr int32_t kMaxResources = 256;
inline constexpr int32_t kMaxLinks = 512;
inline constexpr int32_t kMaxObstacles = 512;
inline constexpr int32_t kMaxAreaIds = 8192;
inline constexpr int32_t kMaxVolumeGraphs = 256;
inline constexpr uint32_t kIndexBits = 14;   // handles: slot + 1 in the low bits, generation above
inline constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;

inline uint32_t MakeId(int32_t slot, uint32_t generation) { return static_cast<uint32_t>(slot + 1) | generation << kIndexBits; }
inline int32_t SlotOf(uint32_t id) { return static_cast<int32_t>(id & kIndexMask) - 1; }
inline uint32_t GenerationOf(uint32_t id) { return id >> kIndexBits; }
// A fresh generation (never 0) for a slot taken again.
uint32_t NextGeneration();

// Per-area state of the path search, stamped so that a new search needs no clearing.
struct SearchNode {
    float g;
    float f;
    float entry[3];
    uint32_t stamp;
    int32_t heap;           // place in the open heap, -1 once closed
    uint32_t parentArea;
    uint16_t parentGraph;   // graph slot + 1; 0 at the start
    uint16_t viaLink;       // link slot + 1 when entered over a link
    uint8_t viaEdge;        // the parent's edge crossed
};

struct Graph {
    uint32_t generation = 0;      // 0: the slot is free
    int32_t resource = -1;
    int32_t layer = 0;
    int32_t slot = 0;             // place in the layer
    NavGraphRecord* record = nullptr;
    uint8_t* areaBlock = nullptr;
    const uint32_t* offsets = nullptr;
    NavTreeNode* nodes = nullptr;
    const uint32_t* indices = nullptr;
    uint32_t areaCount = 0;
    uint32_t nodeCount = 0;
    uint32_t indexCount = 0;
    SearchNode* search = nullptr;
    uint32_t* areaIds = nullptr;  // the counted id slot + 1 of each area, 0 none
    int32_t links = 0;            // links with an end on this graph

    NavAreaRecord* Area(uint32_t i) const { return reinterpret_cast<NavAreaRecord*>(areaBlock + offsets[i]); }
};

inline NavEdgeRecord* Edges(NavAreaRecord* area) { return reinterpret_cast<NavEdgeRecord*>(area + 1); }
inline uint32_t EdgeCount(const NavAreaRecord* area) { return area->bits & kNavAreaEdgeMask; }
inline uint16_t AreaFlags(const NavAreaRecord* area) {
    return static_cast<uint16_t>((area->bits & kNavAreaFlagMask) >> kNavAreaFlagShift);
}

struct Layer {
    int32_t graphCount = 0;
    bool loaded = false;
    float agent[3] = {0, 0, 0};   // radius, step height, height
    uint16_t graphs[kNavGraphsPerLayer] = {};   // by slot in the layer: graph table slot + 1, 0 empty
};

struct VolumeGraph {
    int32_t resource = -1;   // -1: free
    const NavVolumeGraphHeader* header = nullptr;
    NavVolumeRecord* volumes = nullptr;   // copies in the arena
    uint32_t volumeCount = 0;
};

struct Resource {
    uint32_t generation = 0;   // 0: free
    uint8_t* image = nullptr;
    uint32_t size = 0;
};

struct Link {
    uint32_t generation = 0;   // 0: free
    NavAreaRef from;
    NavAreaRef to;
    float start[2][3];
    float end[2][3];
    bool segments = false;
    bool enabled = true;
    NavSearchParams params;
};

struct Obstacle {
    uint32_t generation = 0;   // 0: free
    float centre[3];
    float half[3];
    float axes[3][3];          // the box's axes in the world
};

struct AreaIdSlot {
    uint32_t generation = 0;   // 0: free
    uint32_t count = 0;        // 24 bits
    uint32_t graphId = 0;
    uint32_t area = 0;
};

struct Kit {
    Arena arena;
    bool started = false;
    uint32_t components = 0;        // bit n: component n registered
    uint32_t types[8] = {};         // registered resource types
    int32_t typeCount = 0;
    uint32_t debugLayerMask = 0;
    bool obstaclesDirty = false;
    Layer layers[kNavLayerCount];
    struct GraphSlot {
        Graph* graph = nullptr;
        uint32_t generation = 0;
    } graphs[kMaxGraphs];
    Resource resources[kMaxResources];
    VolumeGraph volumes[kMaxVolumeGraphs];
    Link* links = nullptr;           // kMaxLinks
    // One past the highest link slot ever taken: links take the first free
    // slot, so the walks over every link (one per area a search visits) stop
    // here instead of at kMaxLinks.
    int32_t linkEnd = 0;
    Obstacle* obstacles = nullptr;   // kMaxObstacles
    AreaIdSlot* areaIds = nullptr;   // kMaxAreaIds
    uint32_t areaCount = 0;          // areas of every held graph
    uint32_t searchStamp = 0;
    struct HeapEntry {
        float f;
        uint16_t graph;
        uint32_t area;
    }* heap = nullptr;
    uint32_t heapCapacity = 0;
};

extern Kit* g_kit;

// The graph a reference names, or null when it is gone.
Graph* GraphOf(uint32_t graphId);
uint32_t GraphIdOf(int32_t slot);
NavAreaRecord* AreaOf(NavAreaRef ref, Graph** graph = nullptr);
// The nearest point of the area to `point` (height from the area's plane
// inside it, along the nearest edge outside) and its squared distance.
float ClosestPointOnArea(const NavAreaRecord* area, const float point[3], float out[3]);
bool AreaPasses(const NavAreaRecord* area, const NavSearchParams& params);
// Obstacles: the blocker counts of every held area recomputed.
void ApplyObstacles();
// A graph leaves: its links die and its counted areas go invalid.
void DetachGraph(int32_t graphSlot);
void ReleaseGraphRecords(Graph* graph);
// Links leaving an area of the graph, for the searches.
template <typename Visit>
void ForEachLinkFrom(uint32_t graphId, uint32_t area, Visit&& visit);
void MoveLinksOnGraph(uint32_t graphId, const float offset[3]);
bool EnsureHeap(uint32_t capacity);

template <typename Visit>
void ForEachLinkFrom(uint32_t graphId, uint32_t area, Visit&& visit) {
    for (int32_t i = 0; i < g_kit->linkEnd; ++i) {
        Link& link = g_kit->links[i];
        if (link.generation == 0 || !link.enabled) continue;
        if (link.from.graph == graphId && link.from.area == area) visit(i, link, false);
        else if (link.params.bidirectional && link.to.graph == graphId && link.to.area == area) visit(i, link, true);
    }
}

}  // namespace navkit
