/*
 * Turns a loaded block of terrain data into checked, in-place tables and draws it through the
 * scene's lists. The block arrives through ReceiveData, and Resolve then validates it once,
 * replaces indices and offsets with arena references and creates the static buffers; until that
 * succeeds the other methods do nothing or answer empty. Draw walks the node tree, collects draw
 * entries into process-wide item lists, sorts them by packed keys and builds one drawable per run
 * in the frame heap. The scene later calls PCTerrainDrawable::Draw on those with a pass mask, and
 * it sets up the material, binds the buffers and issues the merged index ranges.
 */
#include "render/backend/pc_render_terrain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "core/memory/heap_allocator.h"
#include "render/backend/formats/material_format.h"
#include "render/backend/frame_heap.h"
#include "render/backend/pc_light.h"
#include "render/backend/pc_light_manager.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_shader_lib.h"
#include "render/backend/pc_state_manager.h"
#include "render/backend/pc_stream_decl.h"
#include "render/backend/pc_texture.h"
#include "render/backend/vertex_layout.h"
#include "render/scene/pc_scene.h"

namespace qel {

namespace {

// A size of 0 still asks for one byte, so the object has a block to free. The branch taken depends
// on the device, and the destructor must choose by the same test, or the block would go back to
// the wrong allocator.
void* AllocData(PCRenderDevice* device, uint32_t size) {
    if (device) return device->AllocResourceData(size ? size : 1, 16, kMemTagMisc);
    Allocator* heap = GetDefaultAllocator();
    if (auto* game = dynamic_cast<GameHeapAllocator*>(heap)) return game->AllocAligned(16, size ? size : 1, kMemTagMisc);
    return heap->Alloc(size ? size : 1, kMemTagMisc);
}

// Copies the bytes rather than casting, so the position needs no alignment.
uint32_t Load32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// A reference-table entry: a resource the loader placed, or 0 (also for an
// entry past the arena: a table nobody patched names nothing).
uint32_t TableEntry(const uint8_t* entries, uint32_t index) {
    const uint32_t ref = Load32(entries + 4 * index);
    return ref < ArenaSize() ? ref : 0;
}

// A byte range of the data; `rewritten` ranges are written by Resolve or by
// the draws and may share no byte with any other range.
struct Area {
    uint64_t begin;
    uint64_t end;
    bool rewritten;
};

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool StencilOn(const uint32_t* stencil) {
    // Only the low two bytes of word 10 count: 0x00000100 is on, while 0x00010000 is off.
    const uint32_t word = stencil[10];
    return (word & 0xFFu) != 0 || (word & 0xFF00u) != 0;
}

// The light table Draw copied (process-wide, game thread only).
PCRenderLight* s_lightTable[PCRenderTerrain::kMaxLights];

// The key packs what separates two drawables: bits 0 to 8 the light set number (511 for no
// lights), bits 9 to 18 the group's order rank, bit 19 the sub-scene. Special items leave the rank
// bits 0, because they are not sorted by key.
struct MainItem {
    const TerrainDrawEntry* entry;
    const TerrainNode* node;
    const LightSet* set;
    uint32_t key;
};

// Here the key holds the order rank in bits 0 to 9, the low six bits of the light record's frame
// index in bits 10 to 15 and the view mask in bits 16 to 19. The batch is kept beside it, as its
// 16 bits would not fit.
struct ShadowItem {
    const TerrainDrawEntry* entry;
    LightRecord* record;
    PCRenderLight* light;
    uint32_t key;
    uint16_t batch;
};

// The item lists (process-wide, emptied by every Draw).
std::vector<MainItem> s_main;
std::vector<MainItem> s_special;
std::vector<ShadowItem> s_shadow;
std::vector<uint32_t> s_keys, s_order, s_scratch;

// A drawable waiting for the frame's lists: added only once every drawable of
// the terrain found room, so a full frame heap draws nothing of it.
struct Pending {
    PCTerrainDrawable* drawable;
    PCScene* scene;
    int32_t list;
    int32_t secondList;
    LightRecord* record;
    PCRenderLight* light;
    uint32_t views;
};

}  // namespace

// Sorts indices, not the keys, by the low 20 bits in two stable passes of ten bits; higher bits
// are ignored. For keys 1025, 3, 1024 the first pass orders by the low digits 1, 3, 0 and gives
// indices 2, 0, 1; the second orders by the high digits 1, 0, 1 and gives 1, 2, 0, which is 3,
// 1024, 1025. Both arrays need room for `count` entries and must not overlap.
void TerrainRadixSort(const uint32_t* keys, uint32_t count, uint32_t* order, uint32_t* scratch) {
    uint32_t counts[1024];
    for (uint32_t i = 0; i < count; ++i) scratch[i] = i;
    uint32_t* from = scratch;
    uint32_t* to = order;
    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t shift = pass * 10u;
        std::memset(counts, 0, sizeof counts);
        for (uint32_t i = 0; i < count; ++i) ++counts[(keys[from[i]] >> shift) & 1023u];
        uint32_t sum = 0;
        // Turns the counts into the first output position of each digit; the loop after it
        // advances that position, which keeps equal digits in their incoming order. The second
        // pass relies on this to preserve the first one's work.
        for (uint32_t& c : counts) {
            const uint32_t n = c;
            c = sum;
            sum += n;
        }
        for (uint32_t i = 0; i < count; ++i) to[counts[(keys[from[i]] >> shift) & 1023u]++] = from[i];
        std::swap(from, to);
    }
    // Two passes end in `scratch`'s partner: `from` now holds the result.
    if (from != order) std::memcpy(order, from, sizeof(uint32_t) * count);
}

// Joins an entry to the last range only when it starts exactly where that range ends, so the
// drawing order is kept. Entries (0, 6), (6, 3) and (12, 3), as first index and count, become (0,
// 9) and (12, 3). The sum is taken in 64 bits so that it cannot wrap round to a small first index.
void TerrainMergeRuns(const TerrainDrawEntry* const* items, uint32_t count,
                      std::vector<std::pair<uint32_t, uint32_t>>* out) {
    out->clear();
    for (uint32_t i = 0; i < count; ++i) {
        const TerrainDrawEntry* e = items[i];
        if (!out->empty() && uint64_t{out->back().first} + out->back().second == e->firstIndex) {
            out->back().second += e->indexCount;
        } else {
            out->emplace_back(e->firstIndex, e->indexCount);
        }
    }
}

void* PCRenderTerrain::operator new(size_t size) { return GetDefaultAllocator()->Alloc(size, kMemTagMisc); }
void PCRenderTerrain::operator delete(void* block) { GetDefaultAllocator()->Free(block); }

PCRenderTerrain::PCRenderTerrain(PCRenderDevice* device, uint32_t size)
    : PCExternalResource(device ? device->ExternalResourceList() : nullptr), m_device(device), m_size(size) {
    m_data = static_cast<uint8_t*>(AllocData(device, size));
    // Zeroed data reads as null slots, so a block whose contents never arrived fails in Check
    // instead of being read as random offsets.
    std::memset(m_data, 0, size);
}

PCRenderTerrain::~PCRenderTerrain() {
    m_indexBuffer.reset();
    m_vertexBuffers.clear();
    // The states were built in a raw block by placement new, so each is destroyed by hand. Their
    // number is read from the header, which lies inside m_data, so this has to come before the
    // data is freed.
    if (m_states) {
        for (uint32_t g = 0; m_header && g < m_header->groupCount; ++g) m_states[g].~PrimGroupState();
        GetDefaultAllocator()->Free(m_states);
    }
    if (m_device) {
        m_device->FreeResourceData(m_data);
    } else {
        GetDefaultAllocator()->Free(m_data);
    }
}

// Drawables in the frame's lists point at this terrain and into its data, so with a device the
// deletion is deferred. Without one the object is deleted on the spot and must not be touched
// after the call.
void PCRenderTerrain::Release() {
    m_userWord = 0;
    if (m_device) {
        m_device->DeferRelease(this);
    } else {
        delete this;
    }
}

void PCRenderTerrain::ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset) {
    // Computed in 64 bits, so a large offset cannot wrap and pass. A piece that does not fit is
    // refused whole; nothing of it is copied.
    if (uint64_t{offset} + size > m_size) {
        QEL_DPRINTF(g_dcRender, "PCRenderTerrain: %u bytes at %u refused, the data holds %u (%s)\n", size, offset,
                    m_size, m_sourceName.c_str());
        return;
    }
    if (size) std::memcpy(m_data + offset, data, size);
}

// Returns false so that Check can report the reason and fail in one statement.
bool PCRenderTerrain::Unusable(const std::string& why) {
    m_unusable = why;
    QEL_DPRINTF(g_dcRender, "Terrain %s is not drawn: %s\n", m_sourceName.empty() ? "?" : m_sourceName.c_str(),
                why.c_str());
    return false;
}

// Proves the data can be used without further range tests, from the outside in: slots, header and
// tables first, then the arrays the header places, then the contents that refer to one another.
// The member pointers are set only at the end, so a refusal at any point leaves them null and the
// terrain unusable. The layouts are the one thing written before that, because their strides are
// needed for the checks.
bool PCRenderTerrain::Check() {
    if (m_size < kTerrainRecordWords * 4) return Unusable("shorter than its four words");
    const uint64_t base = ArenaOffsetOf(m_data);
    // Slot `word` as a position in the data; `found` false for a null slot.
    auto slot = [&](uint32_t word, uint64_t* pos, bool* found) {
        // Slots hold arena offsets, while the rest of the function works with positions in the
        // data, hence the subtraction of `base`. With base 4096 and size 1000, slot value 4196
        // becomes position 100, and 5096 is refused. A null slot returns true with `found` false,
        // and the caller decides whether that is allowed.
        const uint32_t ref = Load32(m_data + 4 * word);
        *found = ref != 0;
        if (ref == 0) return true;
        if (ref < base || ref - base >= m_size) return false;
        *pos = ref - base;
        return true;
    };
    std::vector<Area> areas;
    areas.push_back({0, kTerrainRecordWords * 4, false});
    uint64_t h = 0;
    bool found = false;
    if (!slot(1, &h, &found) || !found || h % 4 != 0 || h + sizeof(TerrainHeader) > m_size)
        return Unusable("the header slot names no header inside the data");
    areas.push_back({h, h + sizeof(TerrainHeader), false});
    TerrainHeader header;
    std::memcpy(&header, m_data + h, sizeof header);

    uint32_t tableCount[2] = {};
    const uint8_t* tableEntries[2] = {};
    for (uint32_t t = 0; t < 2; ++t) {
        uint64_t pos = 0;
        if (!slot(2 + t, &pos, &found)) return Unusable("a reference table slot names no place in the data");
        if (!found) continue;
        // Room for the count word is tested first, so the subtraction on the next check cannot go
        // below zero.
        if (pos % 4 != 0 || pos + 4 > m_size) return Unusable("a reference table lies outside the data");
        const uint32_t n = Load32(m_data + pos);
        if (uint64_t{n} * 4 > m_size - pos - 4) return Unusable("a reference table lies outside the data");
        // Table 0 holds textures and table 1 materials. A missing table keeps the count 0, so an
        // index into it fails the group checks below.
        tableCount[t] = n;
        tableEntries[t] = m_data + pos + 4;
        areas.push_back({pos, pos + 4 + uint64_t{n} * 4, false});
    }

    // `count` records of `stride` bytes at header offset `offset`, aligned to `align`.
    auto place = [&](uint32_t offset, uint64_t count, uint64_t stride, uint32_t align, uint64_t* at) {
        // Offsets in the header count from the header, not from the start of the data. The start
        // is tested before it is subtracted from the size, and the product is 64 bits wide, so
        // neither can wrap.
        const uint64_t start = h + offset;
        if (start % align != 0 || start > m_size || count * stride > m_size - start) return false;
        *at = start;
        return true;
    };
    uint64_t nodesAt = 0, groupsAt = 0, rowsAt = 0, listsAt = 0, indicesAt = 0;
    if (!place(header.nodes, header.nodeCount, sizeof(TerrainNode), 4, &nodesAt))
        return Unusable("the nodes lie outside the data");
    areas.push_back({nodesAt, nodesAt + uint64_t{header.nodeCount} * sizeof(TerrainNode), false});
    // The order rank has ten bits in the sort keys, which hold ranks 0 to 1023.
    if (header.groupCount > kTerrainMaxGroups) return Unusable("more than 1024 primitive groups");
    if (!place(header.groupRows, header.groupCount, sizeof(TerrainGroupRow), 4, &groupsAt))
        return Unusable("the primitive group rows lie outside the data");
    areas.push_back({groupsAt, groupsAt + uint64_t{header.groupCount} * sizeof(TerrainGroupRow), true});
    // Batch ids of unbatchable groups count on from the buffer count in 16 bits.
    if (header.vertexBufferCount > 0xFFFFu - kTerrainMaxGroups) return Unusable("too many vertex buffers");
    if (!place(header.vertexBufferRows, header.vertexBufferCount, sizeof(TerrainVertexBufferRow), 4, &rowsAt))
        return Unusable("the vertex buffer rows lie outside the data");
    areas.push_back({rowsAt, rowsAt + uint64_t{header.vertexBufferCount} * sizeof(TerrainVertexBufferRow), true});
    if (!place(header.drawLists, header.nodeCount, 4, 4, &listsAt)) return Unusable("the draw-list table lies outside the data");
    areas.push_back({listsAt, listsAt + uint64_t{header.nodeCount} * 4, true});
    if (!place(header.indexData, header.indexCount, 2, 2, &indicesAt)) return Unusable("the index data lies outside the data");
    areas.push_back({indicesAt, indicesAt + uint64_t{header.indexCount} * 2, false});

    // The vertex formats, one after the other; their hash is written in place.
    m_formatOffsets.clear();
    uint64_t formatAt = 0;
    if (!place(header.formats, 0, 1, 8, &formatAt)) return Unusable("the vertex formats lie outside the data");
    const uint64_t formatsBegin = formatAt;
    // Formats have no table: each one's length follows from its own element count, so the position
    // of the next is known only after reading this one. The positions are kept because vertex
    // buffer rows name formats by number.
    for (uint32_t f = 0; f < header.formatCount; ++f) {
        if (formatAt + kTerrainLayoutHeaderBytes > m_size) return Unusable("a vertex format lies outside the data");
        uint16_t n;
        std::memcpy(&n, m_data + formatAt + offsetof(VertexLayout, count), 2);
        const uint64_t bytes = kTerrainLayoutHeaderBytes + uint64_t{n} * kTerrainLayoutElementBytes;
        if (bytes > m_size - formatAt) return Unusable("a vertex format lies outside the data");
        m_formatOffsets.push_back(static_cast<uint32_t>(formatAt));
        formatAt += bytes;
    }
    areas.push_back({formatsBegin, formatAt, true});

    // Draw lists, and the table's offsets.
    for (uint32_t n = 0; n < header.nodeCount; ++n) {
        const uint32_t offset = Load32(m_data + listsAt + 4 * n);
        // Offset 0 stands for a node without a draw list, here and in DrawList.
        if (offset == 0) continue;
        uint64_t at = 0;
        if (!place(offset, 1, sizeof(TerrainDrawListHeader), 4, &at)) return Unusable("a draw list lies outside the data");
        uint16_t entries;
        std::memcpy(&entries, m_data + at, 2);
        if (uint64_t{entries} * sizeof(TerrainDrawEntry) > m_size - at - sizeof(TerrainDrawListHeader))
            return Unusable("a draw list lies outside the data");
        // Lists are marked as read-only ranges, so several nodes may share one; only overlaps with
        // a rewritten range are refused below.
        areas.push_back({at, at + sizeof(TerrainDrawListHeader) + uint64_t{entries} * sizeof(TerrainDrawEntry), false});
    }

    // Nothing read may share bytes with what is written.
    for (const Area& w : areas) {
        // Ranges are half open, so neighbours that merely touch pass, and empty ones share no byte
        // with anything. An overlap would let a later write change a value that has already been
        // checked.
        if (!w.rewritten || w.begin == w.end) continue;
        for (const Area& a : areas) {
            if (&a == &w || a.begin == a.end) continue;
            if (a.begin < w.end && w.begin < a.end) return Unusable("parts of the data that are rewritten overlap others");
        }
    }

    // The node tree: every subtree stays inside the nodes left.
    const auto* nodes = reinterpret_cast<const TerrainNode*>(m_data + nodesAt);
    for (uint32_t n = 0; n < header.nodeCount; ++n) {
        const uint32_t subtree = nodes[n].subtreeSize;
        // The lower bound makes the walk in Draw advance when it skips a subtree, and the upper
        // keeps it inside the array: with 10 nodes, node 7 may span at most 3. Nesting is not
        // tested, so a child's subtree may end beyond its parent's.
        if (subtree < 1 || subtree > header.nodeCount - n) return Unusable("a node's subtree leaves the nodes");
    }

    // Formats: finalised in place (strides and hash), then the rows that use them.
    for (uint32_t offset : m_formatOffsets) {
        auto* layout = reinterpret_cast<VertexLayout*>(m_data + offset);
        if (!FinaliseVertexLayout(layout)) return Unusable("a vertex format names a stream other than 0 or 1");
        // With stride 0 the size test for vertex data would pass for any vertex count.
        if (layout->stride0 == 0) return Unusable("a vertex format has no stride");
    }
    const auto* rows = reinterpret_cast<const TerrainVertexBufferRow*>(m_data + rowsAt);
    for (uint32_t r = 0; r < header.vertexBufferCount; ++r) {
        if (rows[r].format >= header.formatCount) return Unusable("a vertex buffer names a format that does not exist");
        const uint32_t stride = reinterpret_cast<const VertexLayout*>(m_data + m_formatOffsets[rows[r].format])->stride0;
        uint64_t at = 0;
        if (!place(rows[r].vertexData, rows[r].vertexCount, stride, 1, &at))
            return Unusable("vertex data lies outside the data");
    }
    const auto* groups = reinterpret_cast<const TerrainGroupRow*>(m_data + groupsAt);
    for (uint32_t g = 0; g < header.groupCount; ++g) {
        const TerrainGroupRow& row = groups[g];
        if (row.vertexBuffer >= header.vertexBufferCount) return Unusable("a group names a vertex buffer that does not exist");
        if (row.material >= tableCount[1]) return Unusable("a group's material lies outside the material table");
        // A material is required, and 0 here would end up as a null pointer in the group state. A
        // texture may be absent.
        if (TableEntry(tableEntries[1], row.material) == 0) return Unusable("a group has no material");
        for (uint32_t t : row.textures)
            if (t != kTerrainNoTexture && t >= tableCount[0]) return Unusable("a group's texture lies outside the texture table");
    }
    const auto* indices = reinterpret_cast<const uint16_t*>(m_data + indicesAt);
    for (uint32_t n = 0; n < header.nodeCount; ++n) {
        const uint32_t offset = Load32(m_data + listsAt + 4 * n);
        if (offset == 0) continue;
        const uint8_t* list = m_data + h + offset;
        uint16_t count;
        std::memcpy(&count, list, 2);
        const auto* entries = reinterpret_cast<const TerrainDrawEntry*>(list + sizeof(TerrainDrawListHeader));
        for (uint16_t e = 0; e < count; ++e) {
            const TerrainDrawEntry& entry = entries[e];
            // Group and buffer numbers were checked above, which is what allows the lookups below
            // to use them directly.
            if (entry.group >= header.groupCount) return Unusable("a draw entry names a group that does not exist");
            if (entry.indexCount % 3 != 0) return Unusable("a draw entry holds part of a triangle");
            if (uint64_t{entry.firstIndex} + entry.indexCount > header.indexCount)
                return Unusable("a draw entry reaches past the index data");
            const uint32_t vertices = rows[groups[entry.group].vertexBuffer].vertexCount;
            // Each index is compared with the vertex count of the group's own buffer, since draws
            // and captures later use the indices without looking at them again.
            for (uint32_t i = 0; i < entry.indexCount; ++i)
                if (indices[entry.firstIndex + i] >= vertices)
                    return Unusable("a draw entry's index lies past its vertex buffer");
        }
    }

    // Accepted: the parts in place.
    m_header = reinterpret_cast<TerrainHeader*>(m_data + h);
    m_nodes = reinterpret_cast<TerrainNode*>(m_data + nodesAt);
    m_groups = reinterpret_cast<TerrainGroupRow*>(m_data + groupsAt);
    m_vertexRows = reinterpret_cast<TerrainVertexBufferRow*>(m_data + rowsAt);
    m_drawLists = reinterpret_cast<uint32_t*>(m_data + listsAt);
    m_indices = indices;
    // Table indices become arena offsets in place, with 0 for no texture. From here on a row can
    // no longer be checked as an index, so this waits until nothing can fail any more.
    for (uint32_t g = 0; g < header.groupCount; ++g) {
        TerrainGroupRow& row = m_groups[g];
        row.material = TableEntry(tableEntries[1], row.material);
        for (uint32_t& t : row.textures) t = t == kTerrainNoTexture ? 0 : TableEntry(tableEntries[0], t);
    }
    return true;
}

void PCRenderTerrain::Resolve() {
    if (m_resolved) return;
    // Set before the check, so refused data is not tried again. Accepted data must not be either:
    // its rows no longer hold the indices and offsets that Check expects.
    m_resolved = true;
    if (!Check()) return;
    m_usable = true;

    const TerrainHeader& header = *m_header;
    PCStaticPool* pool = m_device ? m_device->StaticPool() : nullptr;
    m_vertexBuffers.reserve(header.vertexBufferCount);
    for (uint32_t r = 0; r < header.vertexBufferCount; ++r) {
        TerrainVertexBufferRow& row = m_vertexRows[r];
        const uint32_t layoutOffset = m_formatOffsets[row.format];
        const auto* layout = reinterpret_cast<const VertexLayout*>(m_data + layoutOffset);
        const uint8_t* vertices = reinterpret_cast<uint8_t*>(m_header) + row.vertexData;
        // The row is about to lose its offset to the vertices, and CaptureNode still needs them in
        // memory, so their address is kept under the same row number.
        m_vertexSources.push_back(vertices);
        // The format number gives way to the layout's arena offset, which Format turns straight
        // into a pointer.
        row.format = ArenaOffsetOf(layout);
        row.vertexData = 0;
        if (pool) {
            auto buffer = std::make_unique<PCStaticVertexBuffer>(pool);
            buffer->Init(vertices, layout->stride0, row.vertexCount, nullptr);
            m_vertexBuffers.push_back(std::move(buffer));
            // Stored after the push, so the number counts from 1 and 0 is free to mean no buffer:
            // the first row gets 1 and VertexBuffer subtracts it again. Without a pool the rows
            // stay 0 and nothing is drawn, though captures still work.
            row.vertexData = static_cast<uint32_t>(m_vertexBuffers.size());
        }
    }
    if (pool && header.indexCount) {
        m_indexBuffer = std::make_unique<PCStaticIndexBuffer>(pool);
        m_indexBuffer->Init(m_indices, header.indexCount);
    }
    // Offsets from the header become arena offsets, while 0 stays 0 so that DrawList still sees a
    // node without a list.
    for (uint32_t n = 0; n < header.nodeCount; ++n)
        if (m_drawLists[n]) m_drawLists[n] = ArenaOffsetOf(reinterpret_cast<uint8_t*>(m_header) + m_drawLists[n]);
    if (header.groupCount) {
        void* block = GetDefaultAllocator()->Alloc(sizeof(PrimGroupState) * header.groupCount, kMemTagMisc);
        m_states = static_cast<PrimGroupState*>(block);
        // One state per row, in the same order; the drawables find theirs by the group's position
        // in the row array.
        for (uint32_t g = 0; g < header.groupCount; ++g) {
            PrimGroupState* state = ::new (&m_states[g]) PrimGroupState;
            state->material = static_cast<IMaterial*>(ArenaPointer(m_groups[g].material));
            for (int t = 0; t < 4; ++t) state->textures[t] = static_cast<TextureMap*>(ArenaPointer(m_groups[g].textures[t]));
        }
    }
}

const TerrainDrawListHeader* PCRenderTerrain::DrawList(uint32_t node) const {
    // The usable test comes first because m_header is null until the data has been accepted.
    if (!m_usable || node >= m_header->nodeCount || m_drawLists[node] == 0) return nullptr;
    return static_cast<const TerrainDrawListHeader*>(ArenaPointer(m_drawLists[node]));
}

const VertexLayout* PCRenderTerrain::Format(const TerrainVertexBufferRow& row) const {
    return static_cast<const VertexLayout*>(ArenaPointer(row.format));
}

PCStaticVertexBuffer* PCRenderTerrain::VertexBuffer(const TerrainVertexBufferRow& row) const {
    // Row values are one-based, and 0 or a number past the list yields null, which makes the
    // drawable skip its draw.
    if (row.vertexData == 0 || row.vertexData > m_vertexBuffers.size()) return nullptr;
    return m_vertexBuffers[row.vertexData - 1].get();
}

PCMaterial* PCRenderTerrain::GroupMaterial(const TerrainGroupRow& row) const {
    // The arena pointer addresses the IMaterial part, so it is cast to that first. A direct cast
    // from void* to PCMaterial would miss any pointer adjustment between the two types.
    return static_cast<PCMaterial*>(static_cast<IMaterial*>(ArenaPointer(row.material)));
}

void PCRenderTerrain::GetBounds(float minimum[4], float maximum[4]) const {
    // An unusable terrain reports an empty box at the origin.
    if (!m_usable) {
        std::memset(minimum, 0, sizeof(float) * 4);
        std::memset(maximum, 0, sizeof(float) * 4);
        return;
    }
    std::memcpy(minimum, m_header->boundsMin, sizeof(float) * 4);
    std::memcpy(maximum, m_header->boundsMax, sizeof(float) * 4);
}

void PCRenderTerrain::SetConstant(int32_t index, const float value[4]) {
    if (!m_usable || index < 0 || index >= kConstantCount || !value) return;
    // The block is created on the first valid call, so a terrain without constants carries none.
    if (!m_constants) {
        m_constants = std::make_unique<ModelInstanceParams>();
    }
    std::memcpy(m_constants->params[index], value, sizeof(float) * 4);
}

// Sets one word in the state of all groups. Words 0 to 3 are textures, 4 the fade, 5 the render
// flags, 6 the stencil block, 7 and 8 the cached stream declarations. The fade arrives as the bits
// of a float: 0x3F800000 sets 1.0.
void PCRenderTerrain::SetGroupStateWord(int32_t word, uint32_t value) {
    if (!m_usable || word < 0 || word >= kGroupStateWords) return;
    // Pointer words take arena offsets: a value past the arena names nothing.
    if ((word <= 3 || word == 6) && value >= ArenaSize()) return;
    // The cached declarations can only be cleared, not replaced; the next draw that needs one
    // looks it up again.
    if (word >= 7 && value != 0) return;
    for (uint32_t g = 0; g < m_header->groupCount; ++g) {
        PrimGroupState& s = m_states[g];
        switch (word) {
        case 4: std::memcpy(&s.fade, &value, 4); break;
        case 5: s.renderFlags = value; break;
        case 6: s.stencil = static_cast<uint32_t*>(ArenaPointer(value)); break;
        case 7: s.layouts[0].Set(nullptr); break;
        case 8: s.layouts[1].Set(nullptr); break;
        default: s.textures[word] = static_cast<TextureMap*>(ArenaPointer(value)); break;
        }
    }
}

// Drawables keep a pointer to this copy until they are drawn later in the frame, so it has to live
// in the frame heap; the caller may change or free its matrix at once. On failure m_frameWorld
// becomes null instead of keeping a pointer from an earlier frame.
bool PCRenderTerrain::CopyWorld(const Matrix4* world) {
    FrameHeap* heap = m_device ? m_device->CurrentFrameHeap() : nullptr;
    void* block = heap ? heap->Alloc(sizeof(Matrix4)) : nullptr;
    if (!block) {
        m_frameWorld = nullptr;
        return false;
    }
    auto* copy = ::new (block) Matrix4;
    if (world) *copy = *world;
    m_frameWorld = copy;
    return true;
}

void PCRenderTerrain::SetWorldMatrix(const Matrix4* world) {
    if (!m_usable) return;
    CopyWorld(world);
}

// Gives each group a batch id and ranks the groups by it, so that sorting on the rank puts groups
// of one batch side by side. With 2 buffers and groups 0, 1, 2 on buffers 1, 0, 1, where group 0
// cannot batch, the ids are 2, 0, 1 and the ranks 2, 0, 1. It runs once, so state words 5 and 6
// count as they stand at the first Draw.
void PCRenderTerrain::EnsureGroupOrder() {
    if (!m_usable || m_orderComputed) return;
    m_orderComputed = true;
    const uint32_t groups = m_header->groupCount;
    const uint32_t buffers = m_header->vertexBufferCount;
    std::vector<std::pair<uint32_t, uint32_t>> order(groups);
    for (uint32_t g = 0; g < groups; ++g) {
        TerrainGroupRow& row = m_groups[g];
        const PCMaterial* material = GroupMaterial(row);
        const MaterialRecord* record = material ? material->Record() : nullptr;
        const PrimGroupState& state = m_states[g];
        // Groups in one batch share a depth or shadow drawable that is set up from the first
        // group's state alone. A group whose material or state needs its own set-up must therefore
        // stay apart.
        bool unbatchable = !record;
        if (record) {
            const uint32_t* stencil = state.stencil ? state.stencil : record->stencil;
            unbatchable = (record->flags & 0x88u) || (record->passWord & 2u) || (state.renderFlags & 0x40u) ||
                          StencilOn(stencil) || record->blendMode != 0;
        }
        // Ids of unbatchable groups start after the last buffer number, so they collide neither
        // with a shared batch nor with each other.
        row.batchId = static_cast<uint16_t>(unbatchable ? g + buffers : row.vertexBuffer);
        // The group number as second value breaks ties, so equal batches rank the same way on each
        // run.
        order[g] = {row.batchId, g};
    }
    std::sort(order.begin(), order.end());
    for (uint32_t rank = 0; rank < groups; ++rank) m_groups[order[rank].second].orderRank = static_cast<uint16_t>(rank);
}

// Hands a node's triangles out from the data in memory, not from the device buffers, so it needs
// no pool. The world matrix is the copy made by the latest SetWorldMatrix or Draw; the pointers
// are borrowed from the terrain and the frame heap.
void PCRenderTerrain::CaptureNode(ITriangleCapture* capture, uint32_t node) {
    const TerrainDrawListHeader* list = DrawList(node);
    if (!capture || !list) return;
    const auto* entries = reinterpret_cast<const TerrainDrawEntry*>(list + 1);
    for (uint16_t e = 0; e < list->entryCount; ++e) {
        const TerrainDrawEntry& entry = entries[e];
        const TerrainGroupRow& group = m_groups[entry.group];
        if (group.flags & kTerrainGroupNeverDrawn) continue;
        const TerrainVertexBufferRow& row = m_vertexRows[group.vertexBuffer];
        TerrainCaptureList captured{};
        captured.triangleCount = entry.indexCount / 3u;
        captured.indices = m_indices + entry.firstIndex;
        captured.vertices = m_vertexSources[group.vertexBuffer];
        captured.vertexCount = row.vertexCount;
        captured.stride = Format(row)->stride0;
        captured.world = m_frameWorld;
        capture->CaptureTriangleList(captured);
    }
}

// Queues the terrain for the current frame without drawing it: the walk fills three item lists,
// the runs in them become drawables, and these join the scene's lists at the very end. `inputs`
// needs one element per node. Resolve must have succeeded earlier, since it is not called from
// here.
void PCRenderTerrain::Draw(PCRenderLight* const* lights, int32_t lightCount, const Matrix4* world,
                           const TerrainNodeLights* inputs, bool shadowOnly) {
    if (!m_usable || !m_device || !inputs) return;
    PCScene* scene = m_device->CurrentScene();
    FrameHeap* heap = m_device->CurrentFrameHeap();
    if (!scene || !heap) return;
    // Has to precede the walk, because the keys are built from the order ranks.
    EnsureGroupOrder();
    s_main.clear();
    s_special.clear();
    s_shadow.clear();
    // Without room for the matrix the terrain draws nothing this frame.
    if (!CopyWorld(world)) return;
    const float* axis = scene->m_view.camera.m[2];
    const float* absAxis = scene->m_viewAxisExtents;
    // Node centres are local, so their view depth is the dot product with the axis plus this
    // offset. Only the translation row of the world matrix enters it.
    m_viewDepthOffset = Dot3(m_frameWorld->m[3], axis);
    const int32_t count = std::clamp(lightCount, 0, static_cast<int32_t>(kMaxLights));
    for (int32_t i = 0; i < count; ++i) s_lightTable[i] = lights ? lights[i] : nullptr;
    PCLightManager& lm = m_device->LightManager();
    // Starts from an empty selection and keeps the shadow view mask. `selected` then makes the
    // first node with a list choose its lights even if its mask equals the zeros in lastMask.
    lm.SetActiveLights(nullptr, 0, nullptr, 0, lm.ShadowViewMask());
    bool selected = false;
    uint64_t lastMask[2] = {};
    // Light sets numbered for the keys' 9 bits, in the order this draw meets them.
    std::vector<const LightSet*> sets;
    auto setId = [&sets](const LightSet* set) -> uint32_t {
        // Number 0 is kept for items without a set, so the first set met gets 1.
        if (!set) return 0;
        for (size_t i = 0; i < sets.size(); ++i)
            if (sets[i] == set) return static_cast<uint32_t>(i + 1);
        sets.push_back(set);
        return static_cast<uint32_t>(sets.size());
    };
    // Mask bits at or past the light count name no light.
    uint64_t valid[2] = {};
    for (int w = 0; w < 2; ++w) {
        const int32_t n = std::clamp(count - 64 * w, 0, 64);
        // 70 lights give a full first word and 0x3F in the second; 10 lights give 0x3FF and 0. The
        // case of 64 is separate because shifting a 64-bit value by 64 is undefined.
        valid[w] = n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1);
    }
    const float fogEnd = scene->m_fogVector[2];

    auto addMain = [&](uint32_t n, const TerrainNodeLights& in) {
        const TerrainDrawListHeader* list = DrawList(n);
        if (!list) return;
        const uint64_t m1 = in.lightMask[0] & valid[0];
        const uint64_t m2 = in.lightMask[1] & valid[1];
        // Neighbouring nodes often share their lights, so the selection is renewed only when the
        // masks change. It has to happen before GetLightSet below, which takes no arguments and
        // answers for the active lights.
        if (!selected || m1 != lastMask[0] || m2 != lastMask[1]) {
            PCRenderLight* chosen[kMaxLights];
            int32_t k = 0;
            for (int32_t i = 0; i < count; ++i)
                if (((i < 64 ? m1 : m2) >> (i & 63)) & 1u)
                    if (s_lightTable[i]) chosen[k++] = s_lightTable[i];
            lm.SetActiveLights(chosen, k, nullptr, 0, lm.ShadowViewMask());
            selected = true;
            lastMask[0] = m1;
            lastMask[1] = m2;
        }
        const TerrainNode& node = m_nodes[n];
        // Compares the nearest depth of the node's box with the fog limit. Centre depth 900,
        // offset 200 and projected extent 50 give 1050, which lies wholly beyond a limit of 1000.
        const bool beyondFog = Dot3(node.centre, axis) + m_viewDepthOffset - Dot3(node.extents, absAxis) > fogEnd;
        const auto* entries = reinterpret_cast<const TerrainDrawEntry*>(list + 1);
        for (uint16_t e = 0; e < list->entryCount; ++e) {
            const TerrainGroupRow& group = m_groups[entries[e].group];
            if (group.flags & kTerrainGroupNeverDrawn) continue;
            const PCMaterial* material = GroupMaterial(group);
            const MaterialRecord* record = material ? material->Record() : nullptr;
            if (!record) continue;
            // A light set is asked for only if the node has lights and the top bit of passWord is
            // set, which makes it negative as a signed number.
            const LightSet* set =
                ((m1 | m2) != 0 && static_cast<int32_t>(record->passWord) < 0) ? lm.GetLightSet() : nullptr;
            // 511 fills all nine light bits and marks the item as drawn without lights; the
            // drawables test for exactly this value.
            const uint32_t low = (beyondFog && record->detailMode == 1) ? 511u : setId(set);
            const uint32_t sub = in.subScene ? 0x80000u : 0u;
            if (record->blendMode > 3 || (record->passWord & 2u)) {
                s_special.push_back({&entries[e], &node, set, low | sub});
                // The extra main item brings a special material into the depth list. With a blend
                // mode of 4 or more the main loop makes no lit drawable from it, so it is not
                // drawn twice in colour.
                if (record->flags & 0x400u) s_main.push_back({&entries[e], &node, set, uint32_t{group.orderRank} << 9 | sub});
            } else {
                s_main.push_back({&entries[e], &node, set, uint32_t{group.orderRank} << 9 | low | sub});
            }
        }
    };
    auto addShadow = [&](uint32_t n, const TerrainNodeLights& in) {
        const TerrainDrawListHeader* list = DrawList(n);
        if (!list) return;
        const auto* entries = reinterpret_cast<const TerrainDrawEntry*>(list + 1);
        for (uint16_t e = 0; e < list->entryCount; ++e) {
            const TerrainGroupRow& group = m_groups[entries[e].group];
            const PCMaterial* material = GroupMaterial(group);
            const MaterialRecord* record = material ? material->Record() : nullptr;
            // Blend modes from 4 up cast no shadow, nor do materials without bit 0x40000000.
            // Groups marked as never drawn are not skipped here; shadows have a flag of their own.
            if (!record || record->blendMode >= 4 || (group.flags & kTerrainGroupNoShadow) ||
                !(record->passWord & 0x40000000u))
                continue;
            for (int32_t i = 0; i < count; ++i) {
                // Light 70 is bit 6 of word 1. An entry yields one item for each light that
                // reaches it, so the list can grow well beyond the number of entries.
                if (!(((in.shadowMask[i >> 6] & valid[i >> 6]) >> (i & 63)) & 1u)) continue;
                PCRenderLight* light = s_lightTable[i];
                if (!light || !light->CastsShadows()) continue;
                LightRecord* lr = light->GetRecord();
                if (!lr) continue;
                const uint32_t views = light->ShadowViewMask() & in.shadowKeyMask & 0xFu;
                // Rank 5, frame index 3 and views 0011 give (3 << 6 | 3) << 10 | 5 = 199685;
                // shifting right by 16 returns the views, 3.
                const uint32_t key = group.orderRank | ((views << 6) | (static_cast<uint32_t>(lr->frameIndex) & 63u)) << 10;
                s_shadow.push_back({&entries[e], lr, light, key, group.batchId});
            }
        }
    };

    // The node walk: invisible nodes (and all in shadow-only mode) walk their
    // subtree for shadows, skipping subtrees without shadow bits at once.
    const uint32_t nodeCount = m_header->nodeCount;
    uint32_t n = 0;
    // Nodes lie parent first with their descendants right behind, so node 4 with a subtree size of
    // 3 covers nodes 4 to 6. A visible node advances by one and lets its children decide for
    // themselves; an invisible one settles its whole subtree here.
    while (n < nodeCount) {
        const TerrainNodeLights& in = inputs[n];
        const TerrainNode& node = m_nodes[n];
        if (!in.visible || shadowOnly) {
            const uint32_t end = n + node.subtreeSize;
            uint32_t k = n;
            while (k < end) {
                const TerrainNodeLights& sub = inputs[k];
                if ((sub.shadowMask[0] | sub.shadowMask[1]) == 0) {
                    // Skipping relies on a node's shadow bits covering those of its descendants; a
                    // bit set only in a child would be missed.
                    k += m_nodes[k].subtreeSize;
                    continue;
                }
                if (m_nodes[k].hasDraws) addShadow(k, sub);
                ++k;
            }
            // A nested subtree may reach past `end`, and going back to `end` would then visit
            // nodes a second time.
            n = std::max(end, k);
            continue;
        }
        if (node.hasDraws) {
            addMain(n, in);
            if ((in.shadowMask[0] | in.shadowMask[1]) != 0) addShadow(n, in);
        }
        ++n;
    }

    // Drawables, kept aside until all of them found room.
    std::vector<Pending> pending;
    bool full = false;
    // `itemCount` is the room reserved; the drawable's own count starts at 0 and grows as the
    // caller fills it, so callers must not add more than they asked for. A failed allocation sets
    // `full`, which stops the loops below. What was already taken is left to the frame heap.
    auto make = [&](const TerrainGroupRow& group, const LightSet* set, uint32_t itemCount) -> PCTerrainDrawable* {
        void* block = heap->Alloc(sizeof(PCTerrainDrawable));
        void* items = heap->Alloc(sizeof(const TerrainDrawEntry*) * std::max<uint32_t>(itemCount, 1));
        if (!block || !items) {
            full = true;
            return nullptr;
        }
        auto* d = ::new (block) PCTerrainDrawable;
        d->scene = scene;
        d->terrain = this;
        d->group = const_cast<TerrainGroupRow*>(&group);
        d->items = static_cast<const TerrainDrawEntry**>(items);
        d->itemCount = 0;
        d->world = m_frameWorld;
        d->lightSet = set;
        const PCMaterial* material = GroupMaterial(group);
        const MaterialRecord* record = material ? material->Record() : nullptr;
        d->environment = (record && (record->passWord & 1u)) ? m_device->EnvironmentConstants() : nullptr;
        return d;
    };
    // Without a sub-scene, an item marked for one falls back to the current scene.
    auto target = [scene](uint32_t key) {
        return ((key & 0x80000u) && scene->m_firstSubScene) ? scene->m_firstSubScene : scene;
    };

    // Main list: runs of equal keys; lit runs draw on list 1, runs of one
    // batch gather into one depth drawable on list 0.
    auto sortItems = [](auto& items, auto keyOf) {
        const uint32_t total = static_cast<uint32_t>(items.size());
        s_keys.resize(total);
        s_order.resize(total);
        s_scratch.resize(total);
        // The mask matches the 20 bits the radix sort looks at. The result is left in s_order,
        // which the next call overwrites.
        for (uint32_t i = 0; i < total; ++i) s_keys[i] = keyOf(items[i]) & 0xFFFFFu;
        TerrainRadixSort(s_keys.data(), total, s_order.data(), s_scratch.data());
    };
    // Ascending keys order by sub-scene, then rank, then light set. Equal keys therefore mean one
    // group under one light set, and the groups of a batch follow each other.
    sortItems(s_main, [](const MainItem& i) { return i.key; });
    const std::vector<uint32_t> mainOrder = s_order;
    PCTerrainDrawable* depth = nullptr;
    uint32_t depthBatch = 0, depthSub = 0;
    for (uint32_t i = 0; i < mainOrder.size() && !full;) {
        const MainItem& first = s_main[mainOrder[i]];
        uint32_t j = i + 1;
        while (j < mainOrder.size() && s_main[mainOrder[j]].key == first.key) ++j;
        const TerrainGroupRow& group = m_groups[first.entry->group];
        const MaterialRecord* record = GroupMaterial(group)->Record();
        // Mode 4 and up were also queued as special items, so here they take part in depth alone.
        if (record->blendMode < 4) {
            PCTerrainDrawable* lit = make(group, first.set, j - i);
            if (!lit) break;
            lit->noLights = (first.key & 511u) == 511u;
            for (uint32_t k = i; k < j; ++k) lit->items[lit->itemCount++] = s_main[mainOrder[k]].entry;
            pending.push_back({lit, target(first.key), 1, -1, nullptr, nullptr, 0});
        }
        const uint32_t sub = first.key & 0x80000u;
        // Two groups of one batch with 2 and 3 items give two lit drawables but a single depth
        // drawable of 5 items.
        if (!depth || depthBatch != group.batchId || depthSub != sub) {
            // Counted to the end of the gathered runs.
            uint32_t end = j;
            while (end < mainOrder.size()) {
                const MainItem& next = s_main[mainOrder[end]];
                // This condition must stay the same as the one that starts a new depth drawable.
                // If it stopped earlier, later runs would be written past the reserved items.
                if (m_groups[next.entry->group].batchId != group.batchId || (next.key & 0x80000u) != sub) break;
                ++end;
            }
            depth = make(group, nullptr, end - i);
            if (!depth) break;
            depthBatch = group.batchId;
            depthSub = sub;
            pending.push_back({depth, target(first.key), 0, -1, nullptr, nullptr, 0});
        }
        for (uint32_t k = i; k < j; ++k) depth->items[depth->itemCount++] = s_main[mainOrder[k]].entry;
        i = j;
    }

    // Special list: one drawable per item, sorted by the scene by depth.
    for (const MainItem& item : s_special) {
        // Anything made so far is thrown away when the heap is full, so there is no point in going
        // on.
        if (full) break;
        const TerrainGroupRow& group = m_groups[item.entry->group];
        const MaterialRecord* record = GroupMaterial(group)->Record();
        PCTerrainDrawable* d = make(group, item.set, 1);
        if (!d) break;
        d->items[d->itemCount++] = item.entry;
        d->noLights = (item.key & 511u) == 511u;
        // Foreground terrain is lifted by 1e10, which sets it apart from ordinary depths in the
        // same list.
        d->sortDepth = Dot3(item.node->centre, axis) + m_viewDepthOffset + (m_foreground ? 1e10f : 0.0f);
        // Bit 2 of passWord selects list 5 instead of 3, and flag 2 of the record adds the
        // drawable to list 4 as well.
        pending.push_back({d, target(item.key), (record->passWord & 2u) ? 5 : 3, (record->flags & 2u) ? 4 : -1, nullptr,
                           nullptr, 0});
    }

    // Shadow list: runs of one light record, key and batch go to that
    // record's caster lists for the views the key names.
    sortItems(s_shadow, [](const ShadowItem& i) { return i.key; });
    for (uint32_t i = 0; i < s_order.size() && !full;) {
        const ShadowItem& first = s_shadow[s_order[i]];
        uint32_t j = i + 1;
        while (j < s_order.size()) {
            const ShadowItem& next = s_shadow[s_order[j]];
            // The rank is shifted out so that groups of one batch can join. The record is compared
            // as well because the key holds just six bits of its frame index: indices 1 and 65
            // look alike there.
            if ((next.key >> 10) != (first.key >> 10) || next.batch != first.batch || next.record != first.record) break;
            ++j;
        }
        PCTerrainDrawable* d = make(m_groups[first.entry->group], nullptr, j - i);
        if (!d) break;
        for (uint32_t k = i; k < j; ++k) d->items[d->itemCount++] = s_shadow[s_order[k]].entry;
        pending.push_back({d, nullptr, -1, -1, first.record, first.light, (first.key >> 16) & 0xFu});
        i = j;
    }

    if (full) {
        QEL_DPRINTF(g_dcRender, "Terrain %s: the frame heap is full; not drawn this frame\n", m_sourceName.c_str());
    } else {
        // Nothing can fail from here on, so the terrain enters the lists completely or not at all.
        for (const Pending& p : pending) {
            if (p.record) {
                p.record->hasCasters = 1;
                // A light with at most one view uses caster list 0 whatever its mask says.
                // Otherwise the mask chooses: views 0101 go to lists 0 and 2.
                if (p.light->ShadowViewCount() <= 1) {
                    p.record->casters[0].Add(p.drawable);
                } else {
                    for (uint32_t v = 0; v < 4; ++v)
                        if (p.views & (1u << v)) p.record->casters[v].Add(p.drawable);
                }
                continue;
            }
            p.scene->m_lists[p.list].Add(p.drawable);
            if (p.secondList >= 0) p.scene->m_lists[p.secondList].Add(p.drawable);
        }
    }
    // The items point into the terrain's data and the light records, which may be gone by the next
    // call. Clearing keeps the vectors' capacity for reuse.
    s_main.clear();
    s_special.clear();
    s_shadow.clear();
}

namespace {

// Yields null unless the manager exists and is running, so callers need a single test.
gfx::IGfxDevice* UsableDevice(PCDeviceManager* dm) {
    return dm && dm->State() == PCDeviceManager::kStateRunning ? dm->Device() : nullptr;
}

}  // namespace

// Draws the gathered entries for one pass. `previous` is the drawable drawn just before in the
// same list, or null for the first; state it already set is not sent again. Each early return
// leaves the drawable undrawn, possibly with some state already set.
void PCTerrainDrawable::Draw(uint32_t passMask, RenderDrawable* previous) {
    if (!terrain || !group || itemCount == 0) return;
    PCRenderDevice* rd = terrain->Device();
    PCDeviceManager* dm = GetDeviceManager();
    gfx::IGfxDevice* device = UsableDevice(dm);
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    if (!rd || !device || !sm) return;
    // Group states run parallel to the group rows, so the row's position finds the state.
    const uint32_t g = static_cast<uint32_t>(group - terrain->GroupRows());
    PrimGroupState& state = terrain->GroupStates()[g];
    const auto* material = static_cast<const PCMaterial*>(state.material);
    const MaterialRecord* record = material ? material->Record() : nullptr;
    if (!record) return;
    // The first drawable of a list cannot trust what the set-up cache
    // remembers: other drawables may have changed the device since.
    if (!previous) ResetMaterialSetupCache();
    // Other kinds of drawables share the lists.
    const auto* before = dynamic_cast<const PCTerrainDrawable*>(previous);
    // Drawables from one Draw share one matrix copy, so comparing pointers is enough to save the
    // upload. After another kind of drawable `before` is null and everything is sent again.
    if (!before || before->world != world) {
        const Matrix4& w = world ? *world : kMatrix4Identity;
        // Depth scale 0: the plain projection (any other value offsets depth).
        sm->SetWorldMatrix(w.m[0], 0.0f);
        sm->UploadMatrices();
        // The shaders take world x view-projection with m4x4, one register
        // per output coordinate: the rows of its transpose.
        Matrix4 viewProjection, product, columns;
        std::memcpy(viewProjection.m, sm->ViewProjection(), sizeof viewProjection.m);
        Matrix4Multiply(product, viewProjection, w);
        Matrix4CopyTransposed(columns, product);
        sm->SetVertexConstants(0, columns.m[0], 4);
    }
    // The viewport is applied again only when the surface's foreground setting differs from the
    // terrain's.
    if (PCColorSurface* surface = dm->CurrentColorSurface();
        surface && surface->Viewport().foreground != terrain->Foreground()) {
        surface->SetForeground(terrain->Foreground());
        surface->ApplyViewport();
    }
    const ModelInstanceParams* params = terrain->Params();
    switch (passMask) {
        case 1:
            material->SetupDepthPass(state, params, 0, false, 2);
            break;
        case 2:
            material->SetupShadowPass(state, params, 0);
            // A warm-up of the shadow view binds everything but draws nothing.
            if (!rd->LightManager().ShadowPass().drawing) return;
            break;
        case 128:
        case 256:
        case 512:
        case 1024:
            material->SetupColorPass(state, params, lightSet, 0, noLights ? 7u : 3u,
                                     passMask == 128 || passMask == 1024);
            // Selecting a light set is skipped when the previous terrain drawable used the same
            // one, and also for drawables beyond the fog, which have no lights.
            if (!noLights && lightSet && (!before || before->lightSet != lightSet))
                rd->LightManager().SelectLightSet(lightSet);
            if (environment && (!before || before->environment != environment))
                sm->SetPixelConstants(70, environment[0], 7);
            break;
        case 2048:
            if (!material->SetupExtraPass(state, params, 0)) return;
            break;
        default:
            return;
    }
    // One buffer serves all entries: groups batched together share their vertex buffer, and an
    // unbatchable group stands alone.
    const TerrainVertexBufferRow& row = terrain->VertexBufferRows()[group->vertexBuffer];
    PCStaticVertexBuffer* vb = terrain->VertexBuffer(row);
    PCStaticIndexBuffer* ib = terrain->IndexBuffer();
    if (!vb || !ib || !vb->GetD3DBuffer() || !ib->GetD3DBuffer()) return;
    PCStreamDeclCache* decls = rd->StreamDecls();
    const VertexLayout* format = terrain->Format(row);
    const MaterialSlotBlock* signature = material->SlotBlock(0);
    PCStreamDecl* decl = nullptr;
    if (signature && material->VertexLibrary()) {
        // Cached on the group state (the game thread may be copying it).
        const bool depthLike = passMask == 1 || passMask == 2 || passMask == 2048;
        // Depth-like passes and colour passes keep separate declarations for the same group, in
        // slots 0 and 1. These are the slots that state words 7 and 8 clear.
        CachedStreamDecl& cached = state.layouts[depthLike ? 0 : 1];
        decl = cached.Get();
        if (!decl && decls) {
            decl = decls->GetStreamDeclForSignature(format, signature, signature->count,
                                                    depthLike && record->blendMode == 0, true);
            cached.Set(decl);
        }
    } else {
        // Without a signature or vertex library there is nothing to match the layout against, so
        // the plain declaration is used with solid-colour shaders.
        decl = decls ? decls->GetStreamDecl(format) : nullptr;
        const float fallback[4] = {0.0f, 1.0f, 1.0f, 1.0f};
        rd->BindSolidColorShaders(0, fallback);
    }
    if (decl) decl->Apply(sm);
    sm->SetIndices(ib->GetD3DBuffer());
    sm->SetVertexBuffer(vb->GetD3DBuffer(), vb->GetStride());
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    // Entries that lie one after the other in the index data collapse into a single call, which is
    // where gathering a batch pays off.
    TerrainMergeRuns(items, itemCount, &calls);
    // The terrain's indices sit somewhere inside a shared buffer, so FirstIndex is added to each
    // range: range (0, 9) with a first index of 300 starts at 300 and draws 3 triangles. The base
    // vertex shifts the vertices in the same way.
    auto drawAll = [&] {
        for (const auto& [first, count] : calls)
            device->DrawIndexedPrimitive(gfx::kPrimTriangleList, static_cast<int32_t>(vb->GetBaseVertex()), 0,
                                         vb->GetVertexCount(), ib->FirstIndex() + first, count / 3);
    };
    // Such materials are drawn twice, first under cull preset 2 and then under preset 1, which
    // stays set afterwards.
    if (record->flags & 0x800u) {
        sm->SetCullPreset(2);
        drawAll();
        sm->SetCullPreset(1);
    }
    drawAll();
}

// Tells whether this drawable goes before `other`, which must also be a terrain drawable because
// the cast is unchecked. Pointers are compared just to bring equal state together, so the order
// between different ones carries no meaning.
bool PCTerrainDrawable::Compare(uint32_t passMask, const RenderDrawable* other) const {
    const auto* o = static_cast<const PCTerrainDrawable*>(other);
    auto materialOf = [](const PCTerrainDrawable* d) {
        return static_cast<const PCMaterial*>(d->terrain->GroupStates()[d->group - d->terrain->GroupRows()].material);
    };
    const PCMaterial* a = materialOf(this);
    const PCMaterial* b = materialOf(o);
    // Depth and shadow passes order by blend mode first, where a missing material counts as 0,
    // then by world matrix and group.
    if (passMask == 1 || passMask == 2) {
        const int32_t ba = a && a->Record() ? a->Record()->blendMode : 0;
        const int32_t bb = b && b->Record() ? b->Record()->blendMode : 0;
        if (ba != bb) return ba < bb;
        if (world != o->world) return reinterpret_cast<uintptr_t>(world) < reinterpret_cast<uintptr_t>(o->world);
        return reinterpret_cast<uintptr_t>(group) < reinterpret_cast<uintptr_t>(o->group);
    }
    // Colour passes put the material first, then the light set and the vertex buffer, so drawables
    // that can reuse the light set just selected tend to follow each other.
    if (passMask == 256 || passMask == 512 || passMask == 1024 || passMask == 2048) {
        if (a != b) return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
        if (lightSet != o->lightSet)
            return reinterpret_cast<uintptr_t>(lightSet) < reinterpret_cast<uintptr_t>(o->lightSet);
        return group->vertexBuffer < o->group->vertexBuffer;
    }
    return true;
}

}  // namespace qel
