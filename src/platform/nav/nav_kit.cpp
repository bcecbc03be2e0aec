/*
 * Holds the kit's process-wide state and the services its other parts build on: the arena
 * allocator, handle resolution, the search heap, start-up and shutdown, debug drawing and counted
 * area ids. NAVKIT_Create carves the Kit record and its tables out of the caller's buffer and
 * publishes them as g_kit, which the kit calls here test before touching kit state. Handles pack a
 * slot and a generation, so lookups such as GraphOf and IdSlot reject one whose slot has since
 * been freed or taken again. Components must be registered before their resource types. Obstacle
 * changes only raise a flag, and NAVKIT_Update applies them.
 */
#include "platform/nav/nav_kit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/nav/nav_internal.h"

namespace navkit {

Kit* g_kit = nullptr;

namespace {
// These three pointers live outside the kit, so they can be set before NAVKIT_Create and keep
// their values across NAVKIT_Destroy. Each object has to outlive its use here or be replaced with
// null.
PathLogDevice* s_device = nullptr;
NavRenderer* s_renderer = nullptr;
NavCollider* s_collider = nullptr;
uint32_t s_generation = 0;
constexpr size_t kAlign = 16;
size_t RoundUp(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }
}  // namespace

// One counter serves all kinds of slot and is not reset when a kit is destroyed, so handles from
// an earlier kit do not match slots of the next one until the counter wraps. With 14 index bits it
// has 18 bits: after 262143 it skips 0, which marks a free slot, and goes on at 1.
uint32_t NextGeneration() {
    s_generation = (s_generation + 1) & ((1u << (32 - kIndexBits)) - 1);
    if (s_generation == 0) s_generation = 1;
    return s_generation;
}

// Both ends are trimmed to 16 bytes. A base of 0x1008 with size 0x10000 starts at 0x1010, loses 8
// bytes, and its size rounds down to 0xFFF0. The whole range then becomes one free block.
void Arena::Init(void* base, size_t size) {
    const auto at = reinterpret_cast<uintptr_t>(base);
    const uintptr_t aligned = (at + kAlign - 1) & ~static_cast<uintptr_t>(kAlign - 1);
    m_base = reinterpret_cast<uint8_t*>(aligned);
    m_size = (size - (aligned - at)) & ~(kAlign - 1);
    m_free = reinterpret_cast<Block*>(m_base);
    m_free->size = m_size;
    m_free->next = nullptr;
}

// The size is rounded up to 16 and 16 more bytes go to the header, so a request for 20 takes 48.
void* Arena::Alloc(size_t bytes) {
    const size_t need = RoundUp(bytes) + kAlign;
    for (Block** link = &m_free; *link != nullptr; link = &(*link)->next) {
        Block* block = *link;
        if (block->size < need) continue;
        // A remainder is split off only if it can hold a header and 16 bytes of data. Taking 48
        // from a block of 80 leaves a free block of 32; taking 48 from 64 hands out all 64, and
        // block->size stays 64 so that Free returns the full amount.
        if (block->size - need >= 2 * kAlign) {
            auto* rest = reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(block) + need);
            rest->size = block->size - need;
            rest->next = block->next;
            *link = rest;
            block->size = need;
        } else {
            *link = block->next;
        }
        uint8_t* data = reinterpret_cast<uint8_t*>(block) + kAlign;
        std::memset(data, 0, block->size - kAlign);
        return data;
    }
    return nullptr;
}

// Finds the header 16 bytes before the data and puts the block back in address order, which is
// what lets adjoining free blocks be found by looking at the list neighbours alone.
void Arena::Free(void* data) {
    if (data == nullptr) return;
    auto* block = reinterpret_cast<Block*>(static_cast<uint8_t*>(data) - kAlign);
    Block** link = &m_free;
    while (*link != nullptr && *link < block) link = &(*link)->next;
    block->next = *link;
    *link = block;
    // The following block is absorbed first, so that the merge with the preceding one below
    // carries over the combined size and the right next pointer.
    if (block->next != nullptr && reinterpret_cast<uint8_t*>(block) + block->size == reinterpret_cast<uint8_t*>(block->next)) {
        block->size += block->next->size;
        block->next = block->next->next;
    }
    if (link != &m_free) {
        // Past the head of the list, link points at the next field of the preceding block, so
        // stepping back by that field's offset recovers the block itself.
        auto* before = reinterpret_cast<Block*>(reinterpret_cast<uint8_t*>(link) - offsetof(Block, next));
        if (reinterpret_cast<uint8_t*>(before) + before->size == reinterpret_cast<uint8_t*>(block)) {
            before->size += block->size;
            before->next = block->next;
        }
    }
}

// The sum counts headers and says nothing about the largest block: two separate free blocks of 64
// give 128, yet a request for 64 needs 80 and fails.
size_t Arena::FreeBytes() const {
    size_t total = 0;
    for (const Block* b = m_free; b != nullptr; b = b->next) total += b->size;
    return total;
}

Graph* GraphOf(uint32_t graphId) {
    if (g_kit == nullptr || graphId == 0) return nullptr;
    const int32_t slot = SlotOf(graphId);
    // An id whose low bits are 0 decodes to slot -1, hence the lower bound.
    if (slot < 0 || slot >= kMaxGraphs) return nullptr;
    const Kit::GraphSlot& s = g_kit->graphs[slot];
    return s.graph != nullptr && s.generation == GenerationOf(graphId) ? s.graph : nullptr;
}

// The caller must pass a slot inside the table while the kit exists; neither is checked.
uint32_t GraphIdOf(int32_t slot) { return MakeId(slot, g_kit->graphs[slot].generation); }

// Writes the graph to `out` only on success, so callers must test the result before using it.
NavAreaRecord* AreaOf(NavAreaRef ref, Graph** out) {
    Graph* graph = GraphOf(ref.graph);
    if (graph == nullptr || ref.area >= graph->areaCount) return nullptr;
    if (out != nullptr) *out = graph;
    return graph->Area(ref.area);
}

// Grows by doubling from 256, so a request for 1000 gives 1024. The old entries are not copied, so
// the heap's contents are lost whenever it grows.
bool EnsureHeap(uint32_t capacity) {
    if (g_kit->heapCapacity >= capacity) return true;
    uint32_t grown = g_kit->heapCapacity < 256 ? 256 : g_kit->heapCapacity;
    while (grown < capacity) grown *= 2;
    // The new heap is taken before the old one is freed: when the arena is full, the old heap and
    // its capacity stay usable.
    auto* heap = static_cast<Kit::HeapEntry*>(g_kit->arena.Alloc(sizeof(Kit::HeapEntry) * grown));
    if (heap == nullptr) return false;
    g_kit->arena.Free(g_kit->heap);
    g_kit->heap = heap;
    g_kit->heapCapacity = grown;
    return true;
}

}  // namespace navkit

using namespace navkit;

void PathLogDevice::Write(const char*) {}

void NAVKIT_SetLogDevice(PathLogDevice* device) { s_device = device; }
PathLogDevice* NAVKIT_GetLogDevice() { return s_device; }
void NAVKIT_SetRenderer(NavRenderer* renderer) { s_renderer = renderer; }
NavRenderer* NAVKIT_GetRenderer() { return s_renderer; }
void NAVKIT_SetCollider(NavCollider* collider) { s_collider = collider; }
NavCollider* NAVKIT_GetCollider() { return s_collider; }

// Needs a device but no kit. Text beyond 511 characters is cut off, and the final newline goes
// with it.
void NAVKIT_Warn(const char* format, ...) {
    if (s_device == nullptr) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    s_device->Write(text);
}

bool NAVKIT_Create(void* arena, size_t size) {
    if (g_kit != nullptr || arena == nullptr || size < kNavKitMinArena) return false;
    Arena blocks;
    blocks.Init(arena, size);
    void* at = blocks.Alloc(sizeof(Kit));
    if (at == nullptr) return false;
    auto* kit = new (at) Kit();
    // Copied only after the Kit's own block was taken, so the free list the kit inherits already
    // excludes the memory it sits in.
    kit->arena = blocks;
    // The arena's bookkeeping moved into the kit: allocate through it from now on.
    kit->links = static_cast<Link*>(kit->arena.Alloc(sizeof(Link) * kMaxLinks));
    kit->obstacles = static_cast<Obstacle*>(kit->arena.Alloc(sizeof(Obstacle) * kMaxObstacles));
    kit->areaIds = static_cast<AreaIdSlot*>(kit->arena.Alloc(sizeof(AreaIdSlot) * kMaxAreaIds));
    // g_kit is still null here, so a failed creation leaves no kit visible. The tables need no
    // further set-up: Alloc zeroes them, and generation 0 means a free slot.
    if (kit->links == nullptr || kit->obstacles == nullptr || kit->areaIds == nullptr) return false;
    g_kit = kit;
    return true;
}

bool NAVKIT_Exists() { return g_kit != nullptr; }

void NAVKIT_RegisterStandardComponents() {
    NAVKIT_RegisterComponent(kNavComponentGraph);
    NAVKIT_RegisterResourceType(kNavTypeNavGraph);
}

bool NAVKIT_RegisterComponent(uint32_t component) {
    // Component numbers are bit positions in a 32-bit mask, so 32 and above are refused along with
    // 0.
    if (g_kit == nullptr || component == 0 || component >= 32) return false;
    g_kit->components |= 1u << component;
    return true;
}

bool NAVKIT_RegisterResourceType(uint32_t type) {
    // The component is the upper half of the type: kNavTypeNavGraph is 1 << 16 and tests bit 1, so
    // registering the type before its component fails.
    if (g_kit == nullptr || (g_kit->components & (1u << ((type >> 16) & 31))) == 0) return false;
    for (int32_t i = 0; i < g_kit->typeCount; ++i)
        if (g_kit->types[i] == type) return true;
    if (g_kit->typeCount >= static_cast<int32_t>(sizeof g_kit->types / sizeof g_kit->types[0])) return false;
    g_kit->types[g_kit->typeCount++] = type;
    return true;
}

int32_t NAVKIT_Start() {
    if (g_kit == nullptr) return -1;
    g_kit->started = true;
    return 0;
}

void NAVKIT_Destroy() {
    if (g_kit == nullptr) return;
    // Resources are removed while g_kit is still set, because kit calls do nothing without it.
    for (int32_t r = 0; r < kMaxResources; ++r)
        if (g_kit->resources[r].generation != 0) NAVKIT_RemoveResource(static_cast<NavResourceHandle>(MakeId(r, g_kit->resources[r].generation)));
    // The Kit was built in place in the caller's buffer, so its destructor is called directly and
    // no memory is released.
    g_kit->~Kit();
    g_kit = nullptr;
}

void NAVKIT_SetDebugLayerMask(uint32_t mask) {
    if (g_kit != nullptr) g_kit->debugLayerMask = mask;
}
uint32_t NAVKIT_GetDebugLayerMask() { return g_kit != nullptr ? g_kit->debugLayerMask : 0; }

// However many obstacle changes came since the last update, they cost one recomputation.
void NAVKIT_Update(float) {
    if (g_kit == nullptr || !g_kit->obstaclesDirty) return;
    ApplyObstacles();
    g_kit->obstaclesDirty = false;
}

bool NAVKIT_CastRay(const float from[3], float to[3]) { return s_collider != nullptr && s_collider->RayCast(from, to); }

int32_t NAVKIT_GraphCount() {
    if (g_kit == nullptr) return 0;
    int32_t n = 0;
    for (const Layer& layer : g_kit->layers) n += layer.graphCount;
    return n;
}

int32_t NAVKIT_AreaCount() { return g_kit != nullptr ? static_cast<int32_t>(g_kit->areaCount) : 0; }

int32_t NAVKIT_LayerGraphCount(int32_t layer) {
    return g_kit != nullptr && layer >= 0 && layer < kNavLayerCount ? g_kit->layers[layer].graphCount : 0;
}

bool NAVKIT_LayerLoaded(int32_t layer) {
    return g_kit != nullptr && layer >= 0 && layer < kNavLayerCount && g_kit->layers[layer].loaded;
}

bool NAVKIT_LayerAgent(int32_t layer, float out[3]) {
    // The agent values come from a graph, so a layer holding none answers false and leaves `out`
    // untouched.
    if (g_kit == nullptr || layer < 0 || layer >= kNavLayerCount || g_kit->layers[layer].graphCount == 0) return false;
    std::memcpy(out, g_kit->layers[layer].agent, sizeof g_kit->layers[layer].agent);
    return true;
}

void NAVKIT_DebugDraw() {
    if (g_kit == nullptr || s_renderer == nullptr) return;
    constexpr int32_t kBatch = 64;
    NavDebugVertex lines[kBatch * 2];
    int32_t count = 0;
    auto flush = [&] {
        if (count > 0) s_renderer->DrawLines(lines, count, 0);
        count = 0;
    };
    auto line = [&](const float* a, const float* b, const float colour[4]) {
        for (int k = 0; k < 2; ++k) {
            std::memcpy(lines[count * 2 + k].position, k == 0 ? a : b, 3 * sizeof(float));
            std::memcpy(lines[count * 2 + k].colour, colour, 4 * sizeof(float));
        }
        // Flushing as soon as the 64th line is stored keeps the next write inside the 128-vertex
        // array; the call at the end draws a partial batch.
        if (++count == kBatch) flush();
    };
    const float areaColour[4] = {0.0f, 0.6f, 1.0f, 1.0f};
    const float blockedColour[4] = {1.0f, 0.2f, 0.2f, 1.0f};
    for (int32_t l = 0; l < kNavLayerCount; ++l) {
        if ((g_kit->debugLayerMask & (1u << l)) == 0) continue;
        const Layer& layer = g_kit->layers[l];
        for (int32_t g = 0; g < kNavGraphsPerLayer; ++g) {
            const Graph* graph = layer.graphs[g] != 0 ? g_kit->graphs[layer.graphs[g] - 1].graph : nullptr;
            for (uint32_t a = 0; graph != nullptr && a < graph->areaCount; ++a) {
                NavAreaRecord* area = graph->Area(a);
                const uint32_t edges = EdgeCount(area);
                const NavEdgeRecord* e = Edges(area);
                // The modulo closes the polygon: with 4 edges, edge 3 runs from vertex 3 back to
                // vertex 0.
                for (uint32_t k = 0; k < edges; ++k)
                    line(e[k].vertex, e[(k + 1) % edges].vertex, area->blockers != 0 ? blockedColour : areaColour);
            }
        }
    }
    const float linkColour[4] = {1.0f, 0.8f, 0.0f, 1.0f};
    for (int32_t i = 0; i < kMaxLinks; ++i) {
        const Link& link = g_kit->links[i];
        if (link.generation == 0) continue;
        float a[3], b[3];
        NAVKIT_LinkPoints(MakeId(i, link.generation), a, b);
        line(a, b, linkColour);
    }
    flush();
}

// ---- counted areas ----

NavAreaId NAVKIT_AcquireArea(NavAreaRef ref) {
    Graph* graph = nullptr;
    if (AreaOf(ref, &graph) == nullptr) return 0;
    // The per-area id table is made on the first acquire in a graph, so graphs with no counted
    // areas spend no arena on it.
    if (graph->areaIds == nullptr) {
        graph->areaIds = static_cast<uint32_t*>(g_kit->arena.Alloc(sizeof(uint32_t) * graph->areaCount));
        if (graph->areaIds == nullptr) return 0;
    }
    uint32_t& held = graph->areaIds[ref.area];
    // An area already counted reuses its slot, so repeated acquires give the same id with a higher
    // count.
    if (held == 0) {
        int32_t free = -1;
        for (int32_t i = 0; i < kMaxAreaIds && free < 0; ++i)
            if (g_kit->areaIds[i].generation == 0) free = i;
        if (free < 0) {
            NAVKIT_Warn("Area handle table full (%d areas held).\n", kMaxAreaIds);
            return 0;
        }
        AreaIdSlot& slot = g_kit->areaIds[free];
        slot.generation = NextGeneration();
        slot.count = 0;
        slot.graphId = ref.graph;
        slot.area = ref.area;
        held = static_cast<uint32_t>(free + 1);
    }
    const int32_t index = static_cast<int32_t>(held) - 1;
    AreaIdSlot& slot = g_kit->areaIds[index];
    slot.count = (slot.count + 1) & 0xFFFFFF;
    return MakeId(index, slot.generation);
}

namespace {
AreaIdSlot* IdSlot(NavAreaId id) {
    if (g_kit == nullptr || id == 0) return nullptr;
    const int32_t slot = SlotOf(id);
    if (slot < 0 || slot >= kMaxAreaIds) return nullptr;
    AreaIdSlot& s = g_kit->areaIds[slot];
    // The test against 0 matters: id 5 decodes to slot 4 with generation 0, which would otherwise
    // match that slot while it is free.
    return s.generation != 0 && s.generation == GenerationOf(id) ? &s : nullptr;
}
}  // namespace

void NAVKIT_RetainArea(NavAreaId id) {
    if (AreaIdSlot* s = IdSlot(id)) s->count = (s->count + 1) & 0xFFFFFF;
}

void NAVKIT_ReleaseArea(NavAreaId id) {
    AreaIdSlot* s = IdSlot(id);
    if (s == nullptr || s->count == 0) return;
    if (--s->count != 0) return;
    // The graph's entry is cleared before the slot is reset, since the slot names the graph and
    // area. If the graph is gone there is no entry left to clear, and only the slot is freed.
    if (Graph* graph = GraphOf(s->graphId); graph != nullptr && graph->areaIds != nullptr)
        graph->areaIds[s->area] = 0;
    *s = AreaIdSlot{};
}

bool NAVKIT_AreaIdValid(NavAreaId id) {
    const AreaIdSlot* s = IdSlot(id);
    return s != nullptr && GraphOf(s->graphId) != nullptr;
}

NavAreaRef NAVKIT_AreaOfId(NavAreaId id) {
    const AreaIdSlot* s = IdSlot(id);
    if (s == nullptr || GraphOf(s->graphId) == nullptr) return NavAreaRef{};
    return NavAreaRef{s->graphId, s->area};
}

uint32_t NAVKIT_AreaIdCount(NavAreaId id) {
    const AreaIdSlot* s = IdSlot(id);
    return s != nullptr ? s->count : 0;
}
