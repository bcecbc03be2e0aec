// Adding and removing navigation images: the header and checksum, the chunk
// walk, and the two payloads. An image is outside data: every size, count
// and reference is checked against what holds it before the kit takes
// anything from it, so a refusal leaves the kit as it was.
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/nav/nav_internal.h"
#include "platform/nav/nav_kit.h"

namespace navkit {
namespace {

uint32_t Swap(uint32_t v) { return __builtin_bswap32(v); }

// Names for the warnings in NAVKIT_AddResource; nothing is decided by them.
const char* ComponentName(uint32_t component) {
    switch (component) {
        case kNavComponentGraph: return "NavGraph";
        case kNavComponentVolume: return "VolumeGraph";
        default: return "unknown";
    }
}

// Compares the whole type word, component half included, with the types registered on the kit.
bool TypeRegistered(uint32_t type) {
    for (int32_t i = 0; i < g_kit->typeCount; ++i)
        if (g_kit->types[i] == type) return true;
    return false;
}

bool Finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// The graph record's layout checked against the `avail` bytes it may use.
enum class GraphCheck { kOk, kBad, kIslands };
// Checks a whole record before AddNavGraph takes pointers into it. The parts follow one another:
// area block, one offset per area, tree nodes, tree indices. The accessors and walks used later do
// not check bounds again, so what they rely on has to be refused here. The caller has already made
// sure that recordSize covers the fixed header.
GraphCheck CheckGraph(const uint8_t* at, uint32_t recordSize) {
    const auto* rec = reinterpret_cast<const NavGraphRecord*>(at);
    const uint64_t areas = rec->areaCount;
    // Summed in 64 bits, since counts from the image could wrap a 32-bit total and make an
    // oversized record appear to fit.
    const uint64_t need = uint64_t{kNavAreaBlockOffset} + rec->areaBlockSize + 4 * areas +
                          uint64_t{sizeof(NavTreeNode)} * rec->treeNodeCount + 4ull * rec->treeIndexCount;
    // WalkTree starts at node 0 without looking, so a graph needs at least one node. The area
    // block must be whole words because the offset table starts right at its end.
    if (areas == 0 || rec->treeNodeCount == 0 || need > recordSize || rec->areaBlockSize % 4 != 0) return GraphCheck::kBad;
    if (!std::isfinite(rec->agentRadius) || !std::isfinite(rec->stepHeight) || !std::isfinite(rec->agentHeight))
        return GraphCheck::kBad;
    const uint8_t* block = at + kNavAreaBlockOffset;
    const auto* offsets = reinterpret_cast<const uint32_t*>(block + rec->areaBlockSize);
    for (uint64_t i = 0; i < areas; ++i) {
        const uint32_t off = offsets[i];
        // The fixed part of the area must fit before its edge count may be read; the full size
        // with edges is tested after that.
        if (off % 4 != 0 || uint64_t{off} + sizeof(NavAreaRecord) > rec->areaBlockSize) return GraphCheck::kBad;
        const auto* area = reinterpret_cast<const NavAreaRecord*>(block + off);
        const uint32_t edges = EdgeCount(area);
        // Fewer than three edges enclose no surface, and the closest-point and probe code take
        // their next vertex modulo this count.
        if (edges < 3 || uint64_t{off} + NavAreaRecordBytes(edges) > rec->areaBlockSize) return GraphCheck::kBad;
        // An area's own index must agree with its place in the offset table.
        if (area->index != i || !Finite3(area->centre) || !Finite3(area->normal)) return GraphCheck::kBad;
        const auto* e = reinterpret_cast<const NavEdgeRecord*>(area + 1);
        for (uint32_t k = 0; k < edges; ++k) {
            if (!Finite3(e[k].vertex)) return GraphCheck::kBad;
            if (e[k].neighbour != kNavNoNeighbour && e[k].neighbour >= areas) return GraphCheck::kBad;
        }
        // Island numbers run from 0 to islandCount - 1. This case has its own result so that the
        // caller can give a separate warning.
        if ((area->place & kNavAreaIslandMask) >= rec->islandCount) return GraphCheck::kIslands;
    }
    // An edge back must name one of its neighbour's edges.
    for (uint64_t i = 0; i < areas; ++i) {
        const auto* area = reinterpret_cast<const NavAreaRecord*>(block + offsets[i]);
        const auto* e = reinterpret_cast<const NavEdgeRecord*>(area + 1);
        for (uint32_t k = 0; k < EdgeCount(area); ++k) {
            if (e[k].neighbour == kNavNoNeighbour) continue;
            const auto* other = reinterpret_cast<const NavAreaRecord*>(block + offsets[e[k].neighbour]);
            if (e[k].neighbourEdge >= EdgeCount(other)) return GraphCheck::kBad;
        }
    }
    // From here on the tree: a leaf's range must lie inside the index list, and an inner node's
    // children must have higher numbers than the node itself. That order rules out cycles, so
    // WalkTree comes to an end, and it lets RebuildBounds finish children before parents.
    const auto* nodes = reinterpret_cast<const NavTreeNode*>(offsets + areas);
    const auto* indices = reinterpret_cast<const uint32_t*>(nodes + rec->treeNodeCount);
    for (uint32_t n = 0; n < rec->treeNodeCount; ++n) {
        const NavTreeNode& node = nodes[n];
        if ((node.span & kNavTreeLeaf) != 0) {
            if (uint64_t{node.link} + (node.span & ~kNavTreeLeaf) > rec->treeIndexCount) return GraphCheck::kBad;
        } else if (node.link <= n || node.span <= n || node.link >= rec->treeNodeCount || node.span >= rec->treeNodeCount) {
            return GraphCheck::kBad;
        }
    }
    // Leaves reach areas through these entries, so each must name an area that exists.
    for (uint32_t i = 0; i < rec->treeIndexCount; ++i)
        if (indices[i] >= areas) return GraphCheck::kBad;
    return GraphCheck::kOk;
}

// Starting from lo at +infinity and hi at -infinity, the first point sets both corners and later
// ones widen the box.
void Grow(float lo[3], float hi[3], const float p[3]) {
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::fmin(lo[k], p[k]);
        hi[k] = std::fmax(hi[k], p[k]);
    }
}

// Every node's box from the areas under it (children come after their parent).
void RebuildBounds(Graph& g) {
    for (int k = 0; k < 3; ++k) {
        g.record->boundsMin[k] = INFINITY;
        g.record->boundsMax[k] = -INFINITY;
    }
    // The graph's own box is built from its areas directly, not from the root node.
    for (uint32_t i = 0; i < g.areaCount; ++i) {
        NavAreaRecord* area = g.Area(i);
        for (uint32_t k = 0; k < EdgeCount(area); ++k) Grow(g.record->boundsMin, g.record->boundsMax, Edges(area)[k].vertex);
    }
    // Runs from the last node to the first, so both children are done when their parent is
    // reached: with node 0 over leaves 1 and 2 the order is 2, 1, 0.
    for (uint32_t n = g.nodeCount; n-- > 0;) {
        NavTreeNode& node = g.nodes[n];
        for (int k = 0; k < 3; ++k) {
            node.boundsMin[k] = INFINITY;
            node.boundsMax[k] = -INFINITY;
        }
        if ((node.span & kNavTreeLeaf) != 0) {
            const uint32_t count = node.span & ~kNavTreeLeaf;
            for (uint32_t i = 0; i < count; ++i) {
                NavAreaRecord* area = g.Area(g.indices[node.link + i]);
                for (uint32_t k = 0; k < EdgeCount(area); ++k) Grow(node.boundsMin, node.boundsMax, Edges(area)[k].vertex);
            }
        } else {
            // Adding both corners of a child's box takes in the whole box.
            for (const uint32_t child : std::array<uint32_t, 2>{node.link, node.span}) {
                Grow(node.boundsMin, node.boundsMax, g.nodes[child].boundsMin);
                Grow(node.boundsMin, node.boundsMax, g.nodes[child].boundsMax);
            }
        }
    }
}

// Turns v about the z axis, then shifts it. With c 0 and s 1, a quarter turn, (1,0) becomes (0,1)
// before position is added. Both inputs are saved first because v[0] is overwritten before v[1] is
// worked out.
void Place(float v[3], float c, float s, const float position[3]) {
    const float x = v[0], y = v[1];
    v[0] = c * x - s * y + position[0];
    v[1] = s * x + c * y + position[1];
    v[2] += position[2];
}

// Turns the graph about the world origin, not its own centre, by an angle in radians, then shifts
// it. The areas are rewritten in place, so each call adds to the ones before it.
void Transform(Graph& g, float rotation, const float position[3]) {
    const float c = std::cos(rotation), s = std::sin(rotation);
    const float none[3] = {0, 0, 0};
    for (uint32_t i = 0; i < g.areaCount; ++i) {
        NavAreaRecord* area = g.Area(i);
        Place(area->centre, c, s, position);
        // A normal is a direction: it turns with the graph but must not be shifted.
        Place(area->normal, c, s, none);
        for (uint32_t k = 0; k < EdgeCount(area); ++k) Place(Edges(area)[k].vertex, c, s, position);
    }
    // Turned boxes would no longer line up with the axes, so they are computed anew from the
    // vertices.
    RebuildBounds(g);
}

int32_t FreeGraphSlot() {
    for (int32_t i = 0; i < kMaxGraphs; ++i)
        if (g_kit->graphs[i].graph == nullptr) return i;
    return -1;
}

// A layer has one agent size, set by its first graph. A later graph with other values is still
// added, and its values are reported and dropped.
void AgentNotice(const char* what, float given, float kept) {
    if (given != kept)
        NAVKIT_Warn("%s of %3.1f for new NavGraph differs from previous value of %3.1f.  Ignoring.\n", what, given, kept);
}

// One graph record of `size` bytes at `at`, on `layerIndex`.
void AddNavGraph(uint8_t* at, uint32_t size, int32_t layerIndex, int32_t resource, const float position[3],
                 float rotation, int32_t layerOffset, bool& layerTouched) {
    // Refusals come first: full layer, bad record, no slot or no memory. Up to then neither the
    // kit's tables nor the record have been changed, so a refused graph needs no undoing beyond
    // freeing what was allocated. layerTouched is set on success only.
    Layer& layer = g_kit->layers[layerIndex];
    if (layer.graphCount >= kNavGraphsPerLayer) {
        NAVKIT_Warn("Layer %d is full (max %d graphs per layer). AddNavGraph aborted.\n", layerIndex, kNavGraphsPerLayer);
        return;
    }
    switch (CheckGraph(at, size)) {
        case GraphCheck::kOk: break;
        case GraphCheck::kIslands:
            NAVKIT_Warn("Failed to create NavGraph on layer %d due to insufficient islands.\n", layerIndex);
            return;
        case GraphCheck::kBad: NAVKIT_Warn("Failed to create NavGraph. AddNavGraph aborted.\n"); return;
    }
    auto* rec = reinterpret_cast<NavGraphRecord*>(at);
    const int32_t slot = FreeGraphSlot();
    Graph* graph = slot >= 0 ? static_cast<Graph*>(g_kit->arena.Alloc(sizeof(Graph))) : nullptr;
    // A missing graph leaves search null too, so the one test below covers a full table and either
    // failed allocation.
    SearchNode* search = graph != nullptr ? static_cast<SearchNode*>(g_kit->arena.Alloc(sizeof(SearchNode) * rec->areaCount)) : nullptr;
    if (search == nullptr) {
        g_kit->arena.Free(graph);
        NAVKIT_Warn("Failed to create NavGraph. AddNavGraph aborted.\n");
        return;
    }
    new (graph) Graph();
    graph->resource = resource;
    graph->layer = layerIndex;
    // The graph points into the caller's image and does not copy it. The image must stay in
    // memory, at the same address, until the resource is removed.
    graph->record = rec;
    graph->areaBlock = at + kNavAreaBlockOffset;
    graph->areaCount = rec->areaCount;
    graph->offsets = reinterpret_cast<const uint32_t*>(graph->areaBlock + rec->areaBlockSize);
    graph->nodes = reinterpret_cast<NavTreeNode*>(const_cast<uint32_t*>(graph->offsets) + rec->areaCount);
    graph->nodeCount = rec->treeNodeCount;
    graph->indices = reinterpret_cast<const uint32_t*>(graph->nodes + rec->treeNodeCount);
    graph->indexCount = rec->treeIndexCount;
    graph->search = search;
    // Ends within the array because graphCount was found below the limit, and it goes up and down
    // together with the nonzero entries.
    int32_t layerSlot = 0;
    while (layer.graphs[layerSlot] != 0) ++layerSlot;
    graph->slot = layerSlot;
    // The areas carry their place within the layer and their layer number, which depend on where
    // the graph was put. A stored layer field of 2 with an offset of 3 becomes 5; a negative
    // offset wraps in unsigned arithmetic and still gives the right sum, and the mask drops the
    // carry.
    for (uint32_t i = 0; i < graph->areaCount; ++i) {
        NavAreaRecord* area = graph->Area(i);
        area->place = (area->place & ~kNavAreaSlotMask) | (static_cast<uint32_t>(layerSlot) << kNavAreaSlotShift);
        const uint32_t field = ((area->bits & kNavAreaLayerMask) >> kNavAreaLayerShift) + static_cast<uint32_t>(layerOffset);
        area->bits = (area->bits & ~kNavAreaLayerMask) | ((field << kNavAreaLayerShift) & kNavAreaLayerMask);
        // A count from the image would mean nothing here; obstaclesDirty below asks for a fresh
        // one.
        area->blockers = 0;
    }
    Transform(*graph, rotation, position);
    // Must be tested before graphCount is raised. The first graph on an empty layer sets the agent
    // size that NAVKIT_CreateLink later measures its reach with.
    if (layer.graphCount == 0) {
        layer.agent[0] = rec->agentRadius;
        layer.agent[1] = rec->stepHeight;
        layer.agent[2] = rec->agentHeight;
    } else {
        AgentNotice("Radius", rec->agentRadius, layer.agent[0]);
        AgentNotice("Step height", rec->stepHeight, layer.agent[1]);
        AgentNotice("Height", rec->agentHeight, layer.agent[2]);
    }
    Kit::GraphSlot& gs = g_kit->graphs[slot];
    gs.graph = graph;
    gs.generation = NextGeneration();
    // The graph holds the same generation as its slot.
    graph->generation = gs.generation;
    // Slot plus one, so that 0 stays free to mean an empty place.
    layer.graphs[layerSlot] = static_cast<uint16_t>(slot + 1);
    ++layer.graphCount;
    g_kit->areaCount += graph->areaCount;
    layerTouched = true;
    g_kit->obstaclesDirty = true;
}

void AddNavGraphPayload(uint8_t* payload, uint32_t size, int32_t resource, const float position[3], float rotation,
                        int32_t layerOffset) {
    // A payload is a header followed by graph records laid end to end. A graph that AddNavGraph
    // refuses is skipped and the next one tried, while a record with an impossible size ends the
    // walk.
    if (size < sizeof(NavGraphPayloadHeader)) {
        NAVKIT_Warn("NavGraph version is out of date. AddResource aborted.\n");
        return;
    }
    auto* words = reinterpret_cast<uint32_t*>(payload);
    // A nonzero first byte marks data in the other byte order. Every word after the first is
    // turned round in place, and the byte is cleared so that the payload now reads as native. The
    // chunk size was checked to be a whole number of words, so none is left over.
    if (payload[0] != 0) {
        for (uint32_t i = 1; i < size / 4; ++i) words[i] = Swap(words[i]);
        payload[0] = 0;
    }
    const auto* header = reinterpret_cast<const NavGraphPayloadHeader*>(payload);
    if (header->version != kNavGraphVersion) {
        NAVKIT_Warn("NavGraph version is out of date. AddResource aborted.\n");
        return;
    }
    bool touched[kNavLayerCount] = {};
    uint32_t at = sizeof(NavGraphPayloadHeader);
    for (uint32_t g = 0; g < header->graphCount; ++g) {
        // Does not wrap: each step forward is a recordSize that was found to be no larger than
        // what was left.
        const uint32_t left = size - at;
        if (left < sizeof(NavGraphRecord)) {
            NAVKIT_Warn("Failed to create NavGraph. AddNavGraph aborted.\n");
            break;
        }
        auto* rec = reinterpret_cast<NavGraphRecord*>(payload + at);
        // A record that does not lie inside the payload leaves no way to the next.
        if (rec->recordSize < sizeof(NavGraphRecord) || rec->recordSize > left || rec->recordSize % 4 != 0) {
            NAVKIT_Warn("Failed to create NavGraph. AddNavGraph aborted.\n");
            break;
        }
        // Added in 64 bits, so that a large layer number from the image plus the offset cannot
        // overflow before the range test.
        const int64_t layer = int64_t{rec->layer} + layerOffset;
        if (layer < 0 || layer >= kNavLayerCount) {
            NAVKIT_Warn("attempt to add layer with layerIndex=%d, which is outside the allowed 0-31 range\n",
                        static_cast<int32_t>(layer));
        } else {
            bool added = false;
            AddNavGraph(payload + at, rec->recordSize, static_cast<int32_t>(layer), resource, position, rotation,
                        layerOffset, added);
            touched[layer] = touched[layer] || added;
        }
        at += rec->recordSize;
    }
    // Done after the whole payload, and just for layers that gained a graph, so a layer whose
    // graphs were all refused is not marked loaded by this call.
    for (int32_t l = 0; l < kNavLayerCount; ++l)
        if (touched[l]) g_kit->layers[l].loaded = true;
}

// Walks one volume graph without keeping anything: header, volumes, then connections of varying
// length. `used` is 64-bit and is compared with recordSize before each further read, so large
// counts cannot wrap past the limit.
bool VolumeGraphOk(const uint8_t* at, uint32_t left) {
    if (left < sizeof(NavVolumeGraphHeader)) return false;
    const auto* h = reinterpret_cast<const NavVolumeGraphHeader*>(at);
    if (h->recordSize < sizeof(NavVolumeGraphHeader) || h->recordSize > left || h->recordSize % 4 != 0) return false;
    uint64_t used = sizeof(NavVolumeGraphHeader) + uint64_t{sizeof(NavVolumeRecord)} * h->volumeCount;
    if (used > h->recordSize) return false;
    const auto* volumes = reinterpret_cast<const NavVolumeRecord*>(h + 1);
    for (uint32_t v = 0; v < h->volumeCount; ++v)
        if (!Finite3(volumes[v].boundsMin) || !Finite3(volumes[v].boundsMax)) return false;
    for (uint32_t c = 0; c < h->connectionCount; ++c) {
        if (used + sizeof(NavConnectionHeader) > h->recordSize) return false;
        const auto* ch = reinterpret_cast<const NavConnectionHeader*>(at + used);
        // Connections name volumes by their position in this graph, so both ends must be below
        // volumeCount.
        if (ch->from >= h->volumeCount || ch->to >= h->volumeCount) return false;
        used += sizeof(NavConnectionHeader) + uint64_t{sizeof(NavConnectionEntry)} * ch->entryCount;
        if (used > h->recordSize) return false;
    }
    return true;
}

// The payload starts with two words, version and graph count. A payload that is too short or of
// another version adds nothing and gives no warning. If a later graph fails, the ones before it
// stay.
void AddVolumePayload(uint8_t* payload, uint32_t size, int32_t resource, const float position[3]) {
    if (size < 8) return;
    const auto* words = reinterpret_cast<const uint32_t*>(payload);
    if (words[0] != kNavVolumeGraphVersion) return;
    uint32_t at = 8;
    for (uint32_t g = 0; g < words[1]; ++g) {
        if (!VolumeGraphOk(payload + at, size - at)) {
            NAVKIT_Warn("Failed to create VolumeGraph. AddResource aborted.\n");
            return;
        }
        const auto* h = reinterpret_cast<const NavVolumeGraphHeader*>(payload + at);
        // A negative resource marks a free place in the volume table.
        int32_t slot = -1;
        for (int32_t i = 0; i < kMaxVolumeGraphs && slot < 0; ++i)
            if (g_kit->volumes[i].resource < 0) slot = i;
        // The extra record keeps the request above zero bytes for a graph without volumes, so null
        // means failure here.
        auto* copies = slot >= 0 ? static_cast<NavVolumeRecord*>(
                                       g_kit->arena.Alloc(sizeof(NavVolumeRecord) * (h->volumeCount + 1)))
                                 : nullptr;
        if (copies == nullptr) {
            NAVKIT_Warn("Failed to create VolumeGraph. AddResource aborted.\n");
            return;
        }
        // Volumes are copied because moving or enabling them changes the records; the image keeps
        // its originals. The header is still referred to inside the image.
        std::memcpy(copies, h + 1, sizeof(NavVolumeRecord) * h->volumeCount);
        const bool moved = position[0] != 0.0f || position[1] != 0.0f || position[2] != 0.0f;
        // Bounds are shifted but not turned: the resource's rotation is not passed to volumes.
        for (uint32_t v = 0; moved && v < h->volumeCount; ++v) {
            for (int k = 0; k < 3; ++k) {
                copies[v].boundsMin[k] += position[k];
                copies[v].boundsMax[k] += position[k];
            }
        }
        g_kit->volumes[slot] = VolumeGraph{resource, h, copies, h->volumeCount};
        at += h->recordSize;
    }
}

// Handles of 0 and below are refused first, which covers the -1 that a failed NAVKIT_AddResource
// returns. The generation test then turns away handles to resources already removed.
Resource* ResourceOf(NavResourceHandle handle) {
    if (g_kit == nullptr || handle <= 0) return nullptr;
    const int32_t slot = SlotOf(static_cast<uint32_t>(handle));
    if (slot < 0 || slot >= kMaxResources) return nullptr;
    Resource& r = g_kit->resources[slot];
    return r.generation != 0 && r.generation == GenerationOf(static_cast<uint32_t>(handle)) ? &r : nullptr;
}

// The chunks from `at` to `end` lie inside the body, each a whole number of
// words; bytes after the last chunk too few for a chunk header are padding.
bool ChunksFit(const uint8_t* image, uint32_t end, bool swapped) {
    // Runs before NAVKIT_AddResource changes a byte, so it turns sizes round in a local copy. `at`
    // cannot pass `end`, as a payload larger than the rest is refused, and so the unsigned
    // subtraction in the loop does not wrap.
    for (uint32_t at = sizeof(NavResourceHeader); end - at >= sizeof(NavChunkHeader);) {
        uint32_t payload = reinterpret_cast<const NavChunkHeader*>(image + at)->payloadSize;
        if (swapped) payload = Swap(payload);
        if (payload > end - at - sizeof(NavChunkHeader) || payload % 4 != 0) {
            NAVKIT_Warn("Chunk payload of %u bytes at %u runs past the resource body. AddResource aborted.\n", payload, at);
            return false;
        }
        at += sizeof(NavChunkHeader) + payload;
    }
    return true;
}

}  // namespace

// Frees what the kit allocated; the graph record belongs to the caller's image and is left alone.
// The Graph goes last because its fields are read for the frees before it.
void ReleaseGraphRecords(Graph* graph) {
    g_kit->arena.Free(graph->search);
    g_kit->arena.Free(graph->areaIds);
    g_kit->arena.Free(graph);
}

}  // namespace navkit

using namespace navkit;

// Validates the image as a whole, then adds its chunks one by one. Up to the point where the
// header is marked as added, a failure returns -1 with image and kit unchanged. After that a
// handle is always returned: a chunk that cannot be used draws at most a warning, and a handle
// does not prove that a graph was added.
NavResourceHandle NAVKIT_AddResource(void* data, uint32_t size, const float position[3], float rotation,
                                     int32_t layerOffset) {
    if (g_kit == nullptr || data == nullptr) return -1;
    auto* image = static_cast<uint8_t*>(data);
    for (const Resource& r : g_kit->resources) {
        if (r.generation != 0 && r.image == image) {
            NAVKIT_Warn("AddResource() was called on a resource which was already in use. AddResource aborted.\n");
            return -1;
        }
    }
    // Words are read straight from the image, so it must start on a 4-byte boundary.
    if (size < sizeof(NavResourceHeader) || reinterpret_cast<uintptr_t>(image) % 4 != 0) {
        NAVKIT_Warn("Resource of %u bytes holds no resource header. AddResource aborted.\n", size);
        return -1;
    }
    auto* header = reinterpret_cast<NavResourceHeader*>(image);
    const bool swapped = header->byteOrder != 0;
    const uint32_t version = swapped ? Swap(header->version) : header->version;
    const uint32_t bodySize = swapped ? Swap(header->bodySize) : header->bodySize;
    const uint32_t checksum = swapped ? Swap(header->checksum) : header->checksum;
    if (version != kNavResourceVersion) {
        NAVKIT_Warn("ResourceHeader version is out of date. AddResource aborted.\n");
        return -1;
    }
    // The mark stays in the image after NAVKIT_RemoveResource. Adding rewrites areas in place, so
    // a second placement would start from data already turned and shifted; loading the image
    // afresh gives one without the mark.
    if ((header->flags & kNavResourceAdded) != 0) {
        NAVKIT_Warn("This resource has been used previously and cannot be added again. AddResource aborted.\n");
        return -1;
    }
    // size was found to hold the header, so this subtraction does not wrap.
    if (bodySize > size - sizeof(NavResourceHeader)) {
        NAVKIT_Warn("Resource body of %u bytes runs past its %u-byte image. AddResource aborted.\n", bodySize, size);
        return -1;
    }
    // Covers the body as it was stored, so it has to come before any byte is swapped or any area
    // moved.
    if (NavChecksum(image + sizeof(NavResourceHeader), bodySize) != checksum) {
        NAVKIT_Warn("Checksum error. AddResource aborted.\n");
        return -1;
    }
    // Cuts the body down to whole words: a bodySize of 103 leaves 100 bytes to walk.
    const uint32_t end = static_cast<uint32_t>(sizeof(NavResourceHeader)) + (bodySize & ~3u);
    if (!ChunksFit(image, end, swapped)) return -1;
    int32_t slot = -1;
    for (int32_t i = 0; i < kMaxResources && slot < 0; ++i)
        if (g_kit->resources[i].generation == 0) slot = i;
    if (slot < 0) {
        NAVKIT_Warn("No room for another resource (%d held). AddResource aborted.\n", kMaxResources);
        return -1;
    }
    if (swapped) {
        header->version = version;
        header->bodySize = bodySize;
        header->checksum = checksum;
    }
    header->flags |= kNavResourceAdded;
    Resource& resource = g_kit->resources[slot];
    // Resource handles are non-negative int32: a generation of 17 bits.
    uint32_t generation = NextGeneration() & 0x1FFFF;
    // Masking can turn a valid generation into 0, as with 0x20000, and 0 means a free slot, so 1
    // is used instead.
    if (generation == 0) generation = 1;
    resource = Resource{generation, image, size};
    const float none[3] = {0, 0, 0};
    const float* at = position != nullptr ? position : none;
    for (uint32_t offset = sizeof(NavResourceHeader); end - offset >= sizeof(NavChunkHeader);) {
        auto* chunk = reinterpret_cast<NavChunkHeader*>(image + offset);
        if (swapped) {
            chunk->type = Swap(chunk->type);
            chunk->payloadSize = Swap(chunk->payloadSize);
            chunk->pointerWidth = Swap(chunk->pointerWidth);
        }
        uint8_t* payload = image + offset + sizeof(NavChunkHeader);
        const uint32_t payloadSize = chunk->payloadSize;
        // Moved on before the chunk is judged, so a refused chunk is stepped over like any other.
        offset += sizeof(NavChunkHeader) + payloadSize;
        // The upper half of the type is the component and the lower half the type within it:
        // 0x00030001 is component 3, type 1.
        const uint32_t component = chunk->type >> 16;
        if (chunk->pointerWidth != 0) {
            NAVKIT_Warn("Resource created using %s bit pointers is being loaded on a %s bit pointer machine. "
                        "AddResource aborted.\n", "64", "32");
        } else if (payloadSize == 0) {
        } else if (component >= 32 || (g_kit->components & (1u << component)) == 0) {
            NAVKIT_Warn("AddResource(): component \"%s\" has not been registered!\n", ComponentName(component));
        } else if (!TypeRegistered(chunk->type)) {
            NAVKIT_Warn("AddResource(): component \"%s\" has no resource type 0x%04X registered!\n",
                        ComponentName(component), chunk->type & 0xFFFF);
        } else if (chunk->type == kNavTypeNavGraph) {
            AddNavGraphPayload(payload, payloadSize, slot, at, rotation, layerOffset);
        } else if (chunk->type == kNavTypeVolumeGraph) {
            AddVolumePayload(payload, payloadSize, slot, at);
        }
    }
    return static_cast<NavResourceHandle>(MakeId(slot, resource.generation));
}

bool NAVKIT_HoldsResource(NavResourceHandle handle) { return ResourceOf(handle) != nullptr; }

// Takes out the graphs and volume graphs that name this slot as their resource. The image itself
// is not freed; it remains the caller's.
bool NAVKIT_RemoveResource(NavResourceHandle handle) {
    Resource* resource = ResourceOf(handle);
    if (resource == nullptr) return false;
    const int32_t slot = SlotOf(static_cast<uint32_t>(handle));
    for (int32_t i = 0; i < kMaxGraphs; ++i) {
        Graph* graph = g_kit->graphs[i].graph;
        if (graph == nullptr || graph->resource != slot) continue;
        // Comes before the slot is emptied and the records released: removing a link looks up the
        // graphs at both its ends to lower their counts.
        DetachGraph(i);
        Layer& layer = g_kit->layers[graph->layer];
        layer.graphs[graph->slot] = 0;
        // When its last graph goes, the layer is reset, loaded mark and agent size included, so
        // the next graph added sets the agent size again.
        if (--layer.graphCount == 0) layer = Layer{};
        g_kit->areaCount -= graph->areaCount;
        g_kit->graphs[i] = Kit::GraphSlot{};
        // Last, because the steps above still read the graph's layer, place and area count.
        ReleaseGraphRecords(graph);
    }
    for (VolumeGraph& v : g_kit->volumes) {
        if (v.resource != slot) continue;
        // Frees the copies made by AddVolumePayload.
        g_kit->arena.Free(v.volumes);
        v = VolumeGraph{};
    }
    *resource = Resource{};
    return true;
}

// Shifts everything the resource brought in, relative to where it is now: two moves by 5 along x
// come to 10. An unknown handle or null offset does nothing.
void NAVKIT_MoveResource(NavResourceHandle handle, const float offset[3]) {
    if (ResourceOf(handle) == nullptr || offset == nullptr) return;
    const int32_t slot = SlotOf(static_cast<uint32_t>(handle));
    for (int32_t i = 0; i < kMaxGraphs; ++i) {
        Graph* graph = g_kit->graphs[i].graph;
        if (graph == nullptr || graph->resource != slot) continue;
        Transform(*graph, 0.0f, offset);
        // Link points are kept in world positions outside the graph, so they would stay behind
        // without this.
        MoveLinksOnGraph(GraphIdOf(i), offset);
    }
    for (VolumeGraph& v : g_kit->volumes) {
        if (v.resource != slot) continue;
        for (uint32_t i = 0; i < v.volumeCount; ++i) {
            for (int k = 0; k < 3; ++k) {
                v.volumes[i].boundsMin[k] += offset[k];
                v.volumes[i].boundsMax[k] += offset[k];
            }
        }
    }
    // Obstacles do not move with the resource, so the moved areas may now lie under other boxes.
    g_kit->obstaclesDirty = true;
}

int32_t NAVKIT_VolumeGraphCount() {
    if (g_kit == nullptr) return 0;
    int32_t n = 0;
    for (const VolumeGraph& v : g_kit->volumes) n += v.resource >= 0 ? 1 : 0;
    return n;
}

namespace {
// Looks for the index stored in the record, not its position in the array, through each volume
// graph of the resource, and returns the first match. The pointer leads into the kit's own copies
// and is good until the resource is removed.
NavVolumeRecord* FindVolume(NavResourceHandle handle, uint32_t index) {
    if (ResourceOf(handle) == nullptr) return nullptr;
    const int32_t slot = SlotOf(static_cast<uint32_t>(handle));
    for (VolumeGraph& v : g_kit->volumes) {
        if (v.resource != slot) continue;
        for (uint32_t i = 0; i < v.volumeCount; ++i)
            if (v.volumes[i].index == index) return &v.volumes[i];
    }
    return nullptr;
}
}  // namespace

// Changes just the enabled bit, in the kit's copy of the volume; the image is untouched. False
// means no such resource or volume.
bool NAVKIT_SetVolumeEnabled(NavResourceHandle resource, uint32_t index, bool enabled) {
    NavVolumeRecord* v = FindVolume(resource, index);
    if (v == nullptr) return false;
    v->flags = enabled ? (v->flags | kNavVolumeEnabled) : (v->flags & ~kNavVolumeEnabled);
    return true;
}

// The return value says whether the volume was found, and enabled carries the answer; when nothing
// is found, enabled keeps the caller's value.
bool NAVKIT_VolumeEnabled(NavResourceHandle resource, uint32_t index, bool& enabled) {
    const NavVolumeRecord* v = FindVolume(resource, index);
    if (v == nullptr) return false;
    enabled = (v->flags & kNavVolumeEnabled) != 0;
    return true;
}
