/*
 * Keeps a table from resource id to material, streamed block and reference count. StartResource
 * makes or shares an entry, HandleResourceData copies pieces into its block, and HandleResourceEnd
 * passes the block to the material and clears the entry's pointer, so the section does not free
 * what the material now owns. The table belongs to the file, not to an instance, so all
 * MaterialSection objects work on the same entries.
 */
#include "render/backend/material_section.h"

#include <cstring>

#include "core/debug/debug_channels.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_render_device.h"

namespace {

// Keyed by resource id.
MaterialSection::DB s_MaterialDB;

bool UsableId(uint32_t id) { return id != 0 && id != 0xFFFFFFFFu; }

// The cast undoes the one in StartResource, so ids above 0x7FFFFFFF, whose handles are negative,
// are still found.
MaterialSection::Entry* Lookup(int32_t handle) { return s_MaterialDB.Find(static_cast<uint32_t>(handle)); }

}  // namespace

MaterialSection::MaterialSection() { s_MaterialDB.InitBuckets(1000); }

MaterialSection::~MaterialSection() {
    for (auto& entry : s_MaterialDB) qel::FreeMaterialData(entry.value.data);
    s_MaterialDB.Clear();
}

MaterialSection::DB& MaterialSection::Table() { return s_MaterialDB; }

int32_t MaterialSection::StartResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad) {
    if (!UsableId(id)) {
        QEL_DPRINTF(g_dcRender, "Material id %u cannot be held\n", id);
        if (doNotLoad) *doNotLoad = true;
        return kResHandleNew;
    }
    // A repeated request only adds a reference and tells the loader to skip the data; the size and
    // argument of the first one stay.
    if (Entry* e = s_MaterialDB.Find(id)) {
        ++e->refs;
        if (doNotLoad) *doNotLoad = true;
        return static_cast<int32_t>(id);
    }
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    qel::PCMaterial* material = device ? device->CreateMaterial() : new (std::nothrow) qel::PCMaterial();
    const uint32_t buckets = s_MaterialDB.BucketCount();
    s_MaterialDB.Insert(id, Entry{material, qel::AllocMaterialData(size), 1, size, arg});
    if (s_MaterialDB.BucketCount() != buckets && buckets != 0)
        QEL_DPRINTF(g_dcRender, "s_MaterialDB grew to bucket count %d\n", static_cast<int>(s_MaterialDB.BucketCount()));
    if (doNotLoad) *doNotLoad = false;
    return static_cast<int32_t>(id);
}

void MaterialSection::ReplaceResource(int32_t handle, const ResSectionRecord& record) {
    Entry* e = Lookup(handle);
    if (!e) return;
    // The material and the reference count are kept. The new block reaches the same material at
    // the next HandleResourceEnd.
    qel::FreeMaterialData(e->data);
    e->data = qel::AllocMaterialData(record.dataSize);
    e->size = record.dataSize;
    e->arg = record.handlerArg;
}

void MaterialSection::ReleaseResource(int32_t handle) {
    Entry* e = Lookup(handle);
    // The entry lives until the last reference goes. Erase comes last because e points into the
    // table.
    if (!e || --e->refs > 0) return;
    qel::FreeMaterialData(e->data);
    if (e->material) e->material->Release();
    s_MaterialDB.Erase(static_cast<uint32_t>(handle));
}

uint32_t MaterialSection::HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) {
    Entry* e = Lookup(handle);
    // The full count is returned even when nothing is stored, here and in the refusal below.
    if (!e || !e->data) return count;
    // Subtracting avoids a wrap in offset + count: in a block of 100, 20 bytes at 90 are refused
    // because 20 > 10.
    if (offset > e->size || count > e->size - offset) {
        QEL_DPRINTF(g_dcRender, "Material %d: %u bytes at %u pass its %u bytes; refused\n", handle, count, offset,
                    e->size);
        return count;
    }
    std::memcpy(static_cast<uint8_t*>(e->data) + offset, bytes, count);
    return count;
}

int32_t MaterialSection::HandleResourceEnd(int32_t handle, const ResSectionRecord&) {
    Entry* e = Lookup(handle);
    if (!e || !e->data) return 0;
    // Without a material the entry keeps the block, and ReleaseResource frees it.
    if (e->material) {
        e->material->SetData(e->data, e->size);
        e->data = nullptr;
    }
    return 0;
}

void* MaterialSection::GetBaseResourcePointer(int32_t handle) {
    Entry* e = Lookup(handle);
    return e ? e->material : nullptr;
}

void* MaterialSection::GetResourceDataPointer(int32_t handle) {
    Entry* e = Lookup(handle);
    return e ? e->data : nullptr;
}

uint32_t MaterialSection::GetResourceSize(int32_t handle) {
    Entry* e = Lookup(handle);
    return e ? e->size : 0;
}

int32_t MaterialSection::GetRefCount(int32_t handle) {
    Entry* e = Lookup(handle);
    return e ? e->refs : 0;
}

uint16_t MaterialSection::GetResourceArg(int32_t handle) {
    Entry* e = Lookup(handle);
    return e ? e->arg : 0;
}

int32_t MaterialSection::FindResource(uint32_t id) {
    return UsableId(id) && s_MaterialDB.Find(id) ? static_cast<int32_t>(id) : -1;
}
