#include "render/backend/pc_material.h"

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "data/res/section_span.h"
#include "render/backend/hash64.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_shader_lib.h"
#include "render/backend/shader_lib_section.h"

namespace qel {

namespace {

PCExternalResource** DeviceResourceList() {
    PCRenderDevice* device = GetPCRenderDevice();
    return device ? device->ExternalResourceList() : nullptr;
}

}  // namespace

void* AllocMaterialData(uint32_t size) {
    if (PCRenderDevice* device = GetPCRenderDevice()) return device->AllocResourceData(size ? size : 1, 4, kMemTagMisc);
    return GetDefaultAllocator()->Alloc(size ? size : 1, kMemTagMisc);
}

void FreeMaterialData(void* block) {
    if (!block) return;
    if (PCRenderDevice* device = GetPCRenderDevice()) {
        device->FreeResourceData(block);
        return;
    }
    GetDefaultAllocator()->Free(block);
}

uint32_t CommonMaterial::GetId() const { return m_record && m_size >= 8 ? m_record->id : 0; }

void* PCMaterial::operator new(size_t size) {
    void* p = GetDefaultAllocator()->Alloc(size, kMemTagMisc);
    if (!p) throw std::bad_alloc();
    return p;
}
void* PCMaterial::operator new(size_t size, const std::nothrow_t&) noexcept {
    return GetDefaultAllocator()->Alloc(size, kMemTagMisc);
}
void PCMaterial::operator delete(void* p) { GetDefaultAllocator()->Free(p); }

PCMaterial::PCMaterial() : PCExternalResource(DeviceResourceList()) {}

PCMaterial::~PCMaterial() { FreeMaterialData(m_record); }

void PCMaterial::Release() {
    if (PCRenderDevice* device = GetPCRenderDevice()) {
        device->DeferRelease(this);
        return;
    }
    delete this;
}

void PCMaterial::DropLibraries() {
    m_record->depthPixelLib = nullptr;
    m_record->shadowPixelLib = nullptr;
    m_record->colorPixelLib = nullptr;
    m_record->vertexLib = nullptr;
}

// Every pointer the record holds must land inside it (what its own fix-ups
// point at) with room for what its counts say, and every library slot must
// name a loaded library. What fails is cleared so that nothing reads it.
bool PCMaterial::Check() {
    // Compared as arena offsets: a word that never went through a fix-up may
    // hold anything.
    const uint64_t begin = ArenaOffsetOf(m_record);
    const uint64_t size = m_size;
    auto inside = [&](uint32_t offset, uint64_t bytes) {
        if (offset == 0) return bytes == 0;
        return offset >= begin && offset - begin <= size && bytes <= size - (offset - begin) &&
               (offset - begin) % 4 == 0;
    };
    bool ok = true;
    for (Ref32<MaterialSlotBlock>& slot : m_record->slots) {
        if (!slot) continue;
        // The header first, then the entries its count names.
        if (!inside(slot.Offset(), sizeof(MaterialSlotBlock)) || !inside(slot.Offset(), slot->HashedSize() + 8)) {
            slot = nullptr;
            ok = false;
        }
    }
    if (!inside(m_record->bindings.Offset(), uint64_t{m_record->BindingCount()} * sizeof(MaterialTextureBinding)) ||
        !inside(m_record->pixelConstants.Offset(), uint64_t{m_record->pixelConstantCount} * 16) ||
        !inside(m_record->vertexConstants.Offset(), uint64_t{m_record->vertexConstantCount} * 16))
        ok = false;
    for (Ref32<PCShaderLib>* lib : {&m_record->vertexLib, &m_record->depthPixelLib, &m_record->shadowPixelLib,
                                    &m_record->colorPixelLib})
        if (*lib && (lib->Offset() >= ArenaSize() ||
                     !ShaderLibSection::IsLoadedLibrary(static_cast<PCShaderLib*>(ArenaPointer(lib->Offset())))))
            ok = false;
    // Slot hashes are written into the record: a block that shares bytes with
    // the header (its pointer words), another block, the bindings or the
    // constants would change them after this check. Bindings and constants
    // that failed are dropped below, so only the slots count then.
    enum Kind : uint32_t { kHeader, kSlot, kBindings, kPixelConstants, kVertexConstants };
    SectionRecords records;
    records.Add(static_cast<uint32_t>(begin), sizeof(MaterialRecord), kHeader);
    for (const Ref32<MaterialSlotBlock>& slot : m_record->slots)
        if (slot) records.Add(slot.Offset(), slot->HashedSize() + 8, kSlot);
    if (ok) {
        records.Add(m_record->bindings.Offset(), uint64_t{m_record->BindingCount()} * sizeof(MaterialTextureBinding),
                    kBindings);
        records.Add(m_record->pixelConstants.Offset(), uint64_t{m_record->pixelConstantCount} * 16, kPixelConstants);
        records.Add(m_record->vertexConstants.Offset(), uint64_t{m_record->vertexConstantCount} * 16,
                    kVertexConstants);
    }
    if (!records.Disjoint()) {
        QEL_DPRINTF(g_dcRender, "Material %u: parts of its record share bytes; drawn with the fallback\n",
                    m_record->id);
        for (Ref32<MaterialSlotBlock>& slot : m_record->slots) slot = nullptr;
        ok = false;
    }
    if (!ok) {
        QEL_DPRINTF(g_dcRender, "Material %u: its record reaches outside its %u bytes; drawn with the fallback\n",
                    m_record->id, m_size);
        DropLibraries();
        m_record->groupBindingCount = m_record->fixedBindingCount = m_record->globalBindingCount = 0;
        m_record->bindings = nullptr;
        m_record->pixelConstantCount = m_record->vertexConstantCount = 0;
        m_record->pixelConstants = nullptr;
        m_record->vertexConstants = nullptr;
    }
    return ok;
}

uint32_t g_materialDataGeneration = 0;

void PCMaterial::SetData(void* record, uint32_t size) {
    ++g_materialDataGeneration;
    if (m_record && m_record != record) FreeMaterialData(m_record);
    m_record = static_cast<MaterialRecord*>(record);
    m_size = record ? size : 0;
    if (!m_record) return;
    if (m_size < sizeof(MaterialRecord)) {
        QEL_DPRINTF(g_dcRender, "Material record of %u bytes is shorter than %u; drawn with the fallback\n", m_size,
                    static_cast<uint32_t>(sizeof(MaterialRecord)));
        return;
    }
    Check();
    for (Ref32<PCShaderLib> lib : {m_record->vertexLib, m_record->depthPixelLib, m_record->shadowPixelLib,
                                   m_record->colorPixelLib}) {
        const PCShaderTable* table = lib ? lib->Table() : nullptr;
        if (lib && (!table || table->VariantCount() == 0)) {
            DropLibraries();
            break;
        }
    }
    // Every hash is computed before any is written, so no write can change
    // what a later hash reads, even if the blocks were not kept apart.
    const uint64_t begin = ArenaOffsetOf(m_record);
    uint64_t hashes[MaterialRecord::kSlotCount] = {};
    for (uint32_t kind = 0; kind < MaterialRecord::kSlotCount; ++kind) {
        Ref32<MaterialSlotBlock>& slot = m_record->slots[kind];
        if (!slot) continue;
        // Checked again here: a slot the check kept must still lie in the record.
        const uint64_t at = slot.Offset();
        if (at < begin + sizeof(MaterialRecord) || at - begin > m_size ||
            sizeof(MaterialSlotBlock) > m_size - (at - begin) || slot->HashedSize() + 8 > m_size - (at - begin)) {
            slot = nullptr;
            continue;
        }
        hashes[kind] = Hash64(&slot->count, slot->HashedSize()) & ~uint64_t{1};
    }
    for (uint32_t kind = 0; kind < MaterialRecord::kSlotCount; ++kind)
        if (m_record->slots[kind]) m_record->slots[kind]->hash = hashes[kind];
}

const MaterialSlotBlock* PCMaterial::SlotBlock(uint32_t meshKind) const {
    const MaterialRecord* r = Record();
    return r && meshKind < MaterialRecord::kSlotCount ? r->slots[meshKind].Get() : nullptr;
}
PCShaderLib* PCMaterial::VertexLibrary() const { return Record() ? Record()->vertexLib.Get() : nullptr; }
PCShaderLib* PCMaterial::ColorPixelLibrary() const { return Record() ? Record()->colorPixelLib.Get() : nullptr; }
PCShaderLib* PCMaterial::DepthPixelLibrary() const { return Record() ? Record()->depthPixelLib.Get() : nullptr; }
PCShaderLib* PCMaterial::ShadowPixelLibrary() const { return Record() ? Record()->shadowPixelLib.Get() : nullptr; }

}  // namespace qel
