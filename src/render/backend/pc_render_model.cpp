/*
 * Holds one mesh blob and turns it, in place, into a drawable model. ReceiveData fills the zeroed
 * block; Resolve then checks it with CheckData, rewrites header-relative offsets and table indices
 * into arena offsets, copies vertices and indices into static buffers and builds the default state
 * of each group. The row, index and bone pointers point into m_data, so that block has to outlive
 * their use. The bounds and bone getters give neutral values until m_mesh is set.
 */
#include "render/backend/pc_render_model.h"

#include "render/backend/vertex_layout.h"

#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "core/memory/arena.h"
#include "core/memory/heap_allocator.h"
#include "render/backend/pc_render_device.h"

namespace qel {

namespace {

// A size of 0 is asked for as 1 byte, so an empty resource still requests a block. The 32-byte
// alignment is requested from the device or the game heap; a plain Allocator is given no
// alignment.
void* AllocData(PCRenderDevice* device, uint32_t size) {
    if (device) return device->AllocResourceData(size ? size : 1, 32, kMemTagMisc);
    Allocator* heap = GetDefaultAllocator();
    if (auto* game = dynamic_cast<GameHeapAllocator*>(heap)) return game->AllocAligned(32, size ? size : 1, kMemTagMisc);
    return heap->Alloc(size ? size : 1, kMemTagMisc);
}

// A header-relative offset as an arena offset (the in-place Ref32 form).
uint32_t ToRef(const MeshHeader* header, uint32_t offset) {
    return ArenaOffsetOf(reinterpret_cast<const uint8_t*>(header) + offset);
}

template <class T>
T* FromRef(uint32_t ref) {
    return static_cast<T*>(ArenaPointer(ref));
}

// A reference-table entry: a resource the loader placed, or 0. An entry past
// the arena (a damaged file whose table was never patched) names nothing.
uint32_t TableEntry(const uint32_t* entries, uint32_t index, uint32_t count) {
    if (index >= count) return 0;
    uint32_t ref;
    std::memcpy(&ref, entries + index, 4);
    return ref < ArenaSize() ? ref : 0;
}

}  // namespace

void* PCRenderModel::operator new(size_t size) { return GetDefaultAllocator()->Alloc(size, kMemTagMisc); }
void PCRenderModel::operator delete(void* block) { GetDefaultAllocator()->Free(block); }

PCRenderModel::PCRenderModel(PCRenderDevice* device, uint32_t size)
    : PCExternalResource(device ? device->ExternalResourceList() : nullptr), m_device(device), m_size(size) {
    m_data = static_cast<uint8_t*>(AllocData(device, size));
    // Bytes that are not received stay 0, and a slot of 0 reads as null in SlotPosition.
    std::memset(m_data, 0, size);
}

PCRenderModel::~PCRenderModel() {
    m_indexBuffer.reset();
    GetDefaultAllocator()->Free(m_defaults);
    m_defaults = nullptr;
    // The rows lie inside m_data, so they are touched before that block is freed further down.
    for (uint16_t r = 0; r < m_rowCount; ++r) m_rows[r].vertexBuffer = 0;
    m_vertexBuffers.clear();
    for (VertexLayout* layout : m_rowLayouts) FreeVertexLayout(layout);
    m_rowLayouts.clear();
    if (m_auxiliary) GetDefaultAllocator()->Free(m_auxiliary);
    if (m_device) {
        m_device->FreeResourceData(m_data);
    } else {
        GetDefaultAllocator()->Free(m_data);
    }
}

void PCRenderModel::Release() {
    if (m_device) {
        m_device->DeferRelease(this);
    } else {
        delete this;
    }
}

// Counts the data block at its allocated size, which may exceed m_size, plus the object itself.
// The static buffers and the group defaults are not part of the sum.
uint32_t PCRenderModel::GetMemorySize() const {
    return static_cast<uint32_t>(GetDefaultAllocator()->GetBlockSize(m_data) + sizeof(*this));
}

void PCRenderModel::ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset) {
    // Summed in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and pass
    // the test.
    if (uint64_t{offset} + size > m_size) {
        QEL_DPRINTF(g_dcRender, "PCRenderModel: %u bytes at %u refused, the data holds %u (%s)\n", size, offset, m_size,
                    m_sourceName.c_str());
        return;
    }
    if (size) std::memcpy(m_data + offset, data, size);
}

// Slots hold arena offsets, so the data's own arena offset is subtracted to get a position. With
// the data at 0x1000 and 0x200 bytes long, a ref of 0x1080 gives position 0x80, while 0x1200 is
// refused because a position has to be below m_size. A null slot also returns false, so a caller
// that accepts null tests for it first.
bool PCRenderModel::SlotPosition(uint32_t word, uint32_t* pos) const {
    if (m_size < kMeshRecordWords * 4) return false;
    uint32_t ref;
    std::memcpy(&ref, m_data + word * 4, 4);
    if (ref == 0) return false;
    const uint64_t base = ArenaOffsetOf(m_data);
    if (ref < base || ref - base >= m_size) return false;
    *pos = static_cast<uint32_t>(ref - base);
    return true;
}

// A table is a count word followed by that many 4-byte entries. The count has to fit before it is
// read, and the entries have to fit before a pointer to them is handed out. On failure the outputs
// stay 0 and null.
bool PCRenderModel::ReferenceTable(uint32_t word, uint32_t* count, const uint32_t** entries) const {
    *count = 0;
    *entries = nullptr;
    uint32_t ref;
    std::memcpy(&ref, m_data + word * 4, 4);
    if (ref == 0) return true;
    uint32_t pos;
    if (!SlotPosition(word, &pos) || (pos & 3) != 0 || !MeshRangeFits(pos, 1, 4, m_size)) return false;
    uint32_t n;
    std::memcpy(&n, m_data + pos, 4);
    if (!MeshRangeFits(pos + 4, n, 4, m_size)) return false;
    *count = n;
    *entries = reinterpret_cast<const uint32_t*>(m_data + pos + 4);
    return true;
}

// The detailed reason goes to the debug channel only; the fatal message carries the source name.
void PCRenderModel::Corrupt(const std::string& why) const {
    QEL_DPRINTF(g_dcRender, "PCRenderModel %s: %s\n", m_sourceName.c_str(), why.c_str());
    FatalError("Corrupt mesh data passed into PCRenderMesh constructor!\n%s", m_sourceName.c_str());
}

MeshVerdict PCRenderModel::CheckData(std::string* why) const {
    uint32_t headerPos = 0;
    if (!SlotPosition(0, &headerPos)) {
        if (why) *why = "the header slot names no place in the data";
        return MeshVerdict::kCorrupt;
    }
    MeshRewrittenAreas areas;
    const MeshVerdict verdict = CheckMeshLayout(m_data, m_size, headerPos, why, &areas);
    if (verdict == MeshVerdict::kCorrupt) return verdict;
    MeshHeader header{};
    std::memcpy(&header, m_data + headerPos, kMeshHeaderBytes);
    if (header.kind == kMeshKindUnusable) return verdict;
    uint32_t count;
    const uint32_t* entries;
    // Resolve rewrites the rows while it still reads the tables, so a table sharing bytes with a
    // row would change under it. The span tested includes the count word: 3 entries starting at
    // 0x104 give 0x100 to 0x110. An empty slot tests the span 0 to 0.
    for (uint32_t word : {1u, 2u}) {
        const bool inside = ReferenceTable(word, &count, &entries);
        const uint64_t begin = entries ? reinterpret_cast<const uint8_t*>(entries) - m_data - 4 : 0;
        if (!inside || !areas.Clear(begin, entries ? begin + 4 + uint64_t{count} * 4 : 0)) {
            if (why) *why = word == 1 ? "the texture table lies outside the data or overlaps the rows"
                                      : "the material table lies outside the data or overlaps the rows";
            return MeshVerdict::kCorrupt;
        }
    }
    return verdict;
}

void PCRenderModel::Resolve() {
    // Offsets become arena offsets in place: a second pass would read them as offsets.
    if (m_resolved) return;
    m_resolved = true;

    std::string why;
    const MeshVerdict verdict = CheckData(&why);
    // Corrupt does not return, so the code below can rely on the header slot naming a place in the
    // data.
    if (verdict == MeshVerdict::kCorrupt) Corrupt(why);
    uint32_t headerPos = 0;
    SlotPosition(0, &headerPos);
    // Set even for a mesh stored unusable, so its bounds stay readable while the row pointers stay
    // null and the counts 0.
    m_mesh = reinterpret_cast<MeshHeader*>(m_data + headerPos);
    if (m_mesh->kind == kMeshKindUnusable) return;  // stored unusable: left untouched

    uint32_t textureCount = 0, materialCount = 0;
    const uint32_t* textures = nullptr;
    const uint32_t* materials = nullptr;
    ReferenceTable(1, &textureCount, &textures);
    ReferenceTable(2, &materialCount, &materials);

    MeshHeader* mesh = m_mesh;
    bool materialMissing = false;
    bool layoutBad = false;
    m_groupCount = mesh->groupCount;
    if (m_groupCount) {
        // The pointer is taken before the field is overwritten: groupRows is header-relative until
        // the next line and an arena offset after it.
        m_groups = reinterpret_cast<MeshGroupRow*>(reinterpret_cast<uint8_t*>(mesh) + mesh->groupRows);
        mesh->groupRows = ArenaOffsetOf(m_groups);
        for (uint16_t g = 0; g < m_groupCount; ++g) {
            MeshGroupRow& row = m_groups[g];
            // A reference outside the table names no material: the mesh cannot be drawn.
            row.material = TableEntry(materials, row.material, materialCount);
            if (row.material == 0) materialMissing = true;
            // A missing texture becomes 0 and is tolerated, unlike a missing material, which makes
            // the whole model unusable.
            for (uint32_t& t : row.textures) t = TableEntry(textures, t, textureCount);
        }
    }

    m_rowCount = mesh->rowCount;
    if (m_rowCount) {
        m_rows = reinterpret_cast<MeshVertexRow*>(reinterpret_cast<uint8_t*>(mesh) + mesh->vertexRows);
        mesh->vertexRows = ArenaOffsetOf(m_rows);
        PCStaticPool* pool = m_device ? m_device->StaticPool() : nullptr;
        // A mesh judged unusable still has its references rewritten, but its vertices are not
        // copied into the pool.
        const bool buildBuffers = pool && verdict == MeshVerdict::kUsable;
        m_vertexBuffers.reserve(m_rowCount);
        m_rowLayouts.reserve(m_rowCount);
        for (uint16_t r = 0; r < m_rowCount; ++r) {
            MeshVertexRow& row = m_rows[r];
            row.vertexData = ToRef(mesh, row.vertexData);
            row.layout = ToRef(mesh, row.layout);
            row.vertexBuffer = 0;
            if (buildBuffers) {
                const uint8_t stride = FromRef<uint8_t>(row.layout)[kMeshLayoutStrideByte];
                auto buffer = std::make_unique<PCStaticVertexBuffer>(pool);
                buffer->Init(FromRef<uint8_t>(row.vertexData), stride, row.vertexCount, nullptr);
                m_vertexBuffers.push_back(std::move(buffer));
                // Taken after the push, so the number is one-based and 0 can mean no buffer: the
                // first row gets 1 and finds element 0 in both vectors.
                row.vertexBuffer = static_cast<uint32_t>(m_vertexBuffers.size());
                // The draw reads a finalised copy of the row's layout record:
                // finalising in place would rewrite resource bytes that other
                // parts of the data may share.
                const uint8_t* record = FromRef<uint8_t>(row.layout);
                uint16_t count;
                std::memcpy(&count, record + 8, sizeof count);
                std::vector<VertexLayoutElement> elements(count);
                if (count) std::memcpy(elements.data(), record + kMeshLayoutHeaderBytes, count * sizeof(VertexLayoutElement));
                VertexLayout* layout = BuildVertexLayout(elements.data(), count, stride);
                // A null layout is pushed all the same, which keeps m_rowLayouts in step with
                // m_vertexBuffers.
                if (!layout) layoutBad = true;
                m_rowLayouts.push_back(layout);
            }
            // An empty palette becomes 0 instead of an offset to unrelated bytes. Without the
            // skinned flag the field is left as stored.
            if (mesh->flags & kMeshSkinned) row.palette = row.paletteSize ? ToRef(mesh, row.palette) : 0;
        }
    }

    if (mesh->indexCount) {
        m_indices = reinterpret_cast<const uint16_t*>(reinterpret_cast<uint8_t*>(mesh) + mesh->indexData);
        PCStaticPool* pool = m_device ? m_device->StaticPool() : nullptr;
        if (pool && verdict == MeshVerdict::kUsable) {
            m_indexBuffer = std::make_unique<PCStaticIndexBuffer>(pool);
            m_indexBuffer->Init(m_indices, mesh->indexCount);
        }
    }
    if ((mesh->flags & kMeshSkinned) && mesh->boneCount)
        m_boneTable = reinterpret_cast<const uint32_t*>(reinterpret_cast<uint8_t*>(mesh) + mesh->boneTable);

    if (m_groupCount) {
        void* block = GetDefaultAllocator()->Alloc(sizeof(PrimGroupState) * m_groupCount, kMemTagMisc);
        m_defaults = static_cast<PrimGroupState*>(block);
        for (uint16_t g = 0; g < m_groupCount; ++g) {
            // The block is raw memory, so each state is constructed in place; that gives it a fade
            // of 1, no flags and empty layout caches before the material and textures are filled
            // in.
            PrimGroupState* state = ::new (&m_defaults[g]) PrimGroupState;
            state->material = FromRef<IMaterial>(m_groups[g].material);
            for (int t = 0; t < 4; ++t) state->textures[t] = FromRef<TextureMap>(m_groups[g].textures[t]);
        }
    }

    // One reason is kept, in the order layout verdict, missing material, bad vertex layout. The
    // kind is overwritten last, so IsUsable turns false although the rows and defaults have been
    // built.
    if (verdict == MeshVerdict::kUnusable) m_unusable = why;
    else if (materialMissing) m_unusable = "a group has no material";
    else if (layoutBad) m_unusable = "a vertex layout names a stream other than 0 or 1";
    if (!m_unusable.empty()) {
        QEL_DPRINTF(g_dcRender, "PCRenderModel %s: not drawn: %s\n", m_sourceName.c_str(), m_unusable.c_str());
        mesh->kind = kMeshKindUnusable;
    }
}

bool PCRenderModel::GetBoundingSphere(float centre[4], float* radius) const {
    if (!m_mesh) {
        std::memset(centre, 0, sizeof(float) * 4);
        *radius = 0.0f;
        return false;
    }
    std::memcpy(centre, m_mesh->sphereCentre, sizeof(float) * 4);
    *radius = m_mesh->sphereRadius;
    return true;
}

bool PCRenderModel::GetBoundingBox(float minimum[4], float maximum[4]) const {
    if (!m_mesh) {
        std::memset(minimum, 0, sizeof(float) * 4);
        std::memset(maximum, 0, sizeof(float) * 4);
        return false;
    }
    std::memcpy(minimum, m_mesh->boxMin, sizeof(float) * 4);
    std::memcpy(maximum, m_mesh->boxMax, sizeof(float) * 4);
    return true;
}

uint32_t PCRenderModel::GetBoneCount() const { return m_mesh ? m_mesh->boneCount : 0; }

uint32_t PCRenderModel::GetBoneId(uint32_t index) const {
    return (m_mesh && (m_mesh->flags & kMeshSkinned) && m_boneTable) ? m_boneTable[index] : 0;
}

// A rigid mesh takes a single matrix, and so does a model that is not resolved yet; a skinned mesh
// takes one for each bone.
uint32_t PCRenderModel::GetMatrixCount() const {
    return (m_mesh && (m_mesh->flags & kMeshSkinned)) ? m_mesh->boneCount : 1;
}

// Reads bytes 12 to 15, the fourth word of the leading record. It works before Resolve too, since
// it needs only the data block.
uint32_t PCRenderModel::GetResourceWord() const {
    if (m_size < kMeshRecordWords * 4) return 0;
    uint32_t word;
    std::memcpy(&word, m_data + 12, 4);
    return word;
}

// The stored number is one-based: 3 picks element 2, and 0 or a number past the vector gives null.
PCStaticVertexBuffer* PCRenderModel::RowVertexBuffer(const MeshVertexRow& row) const {
    if (row.vertexBuffer == 0 || row.vertexBuffer > m_vertexBuffers.size()) return nullptr;
    return m_vertexBuffers[row.vertexBuffer - 1].get();
}

const VertexLayout* PCRenderModel::RowLayout(const MeshVertexRow& row) const {
    if (row.vertexBuffer == 0 || row.vertexBuffer > m_rowLayouts.size()) return nullptr;
    return m_rowLayouts[row.vertexBuffer - 1];
}

}  // namespace qel
