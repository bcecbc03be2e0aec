/*
 * Tracks reference-counted render resources in a table keyed by resource id; the handle is that id
 * cast to a signed integer. A load starts in StartTypedResource, which creates the object or adds
 * a reference, passes its bytes through HandleResourceData and finishes in HandleResourceEnd,
 * which resolves the object and clears the loading flag. HandleResourceCancel and ReleaseResource
 * each give back one reference, and the last one releases the object and erases the entry.
 */
#include "render/backend/render_resource_section.h"

#include "core/debug/debug_channels.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model.h"
#include "render/backend/pc_render_terrain.h"
#include "render/backend/pc_texture.h"

namespace qel {

namespace {

// Without a device, models and terrains are built with a null one. An unknown type yields null but
// its entry is still kept, which is why the methods below test `resource` before using it.
RenderResource* CreateResource(uint8_t type, uint32_t size, const std::string& file) {
    PCRenderDevice* device = GetPCRenderDevice();
    switch (type) {
        case kRenderResourceTexture:
            return device ? device->CreateTexture() : new PCTexture();
        case kRenderResourceTerrain: {
            PCRenderTerrain* terrain = device ? device->CreateTerrain(size) : new PCRenderTerrain(nullptr, size);
            terrain->SetSourceName(file.c_str());
            return terrain;
        }
        case kRenderResourceModel: {
            PCRenderModel* model = device ? device->CreateRenderModel(size) : new PCRenderModel(nullptr, size);
            model->SetSourceName(file.c_str());
            return model;
        }
        default:
            return nullptr;
    }
}

}  // namespace

// Resources still held at teardown are deleted, except models and terrains of
// a render device: the device deletes those itself when it shuts down (possibly first).
RenderResourceSection::~RenderResourceSection() {
    for (auto& entry : m_renderResourceDB) {
        RenderResource* resource = entry.value.resource;
        auto* model = dynamic_cast<PCRenderModel*>(resource);
        auto* terrain = dynamic_cast<PCRenderTerrain*>(resource);
        // Textures and null resources fail both casts and so reach the delete whatever the device;
        // deleting null does nothing.
        if ((!model || !model->Device()) && (!terrain || !terrain->Device())) delete resource;
    }
    m_renderResourceDB.Clear();
}

int32_t RenderResourceSection::StartTypedResource(uint32_t id, uint8_t subType, uint16_t, uint32_t size,
                                                  bool* doNotLoad) {
    const uint32_t buckets = m_renderResourceDB.BucketCount();
    auto [entry, inserted] = m_renderResourceDB.Insert(id, Entry{});
    if (inserted && buckets != 0 && m_renderResourceDB.BucketCount() != buckets)
        QEL_DPRINTF(g_dcRender, "m_renderResourceDB type %d grew to bucket count %d\n", subType,
                    static_cast<int32_t>(m_renderResourceDB.BucketCount()));
    // An id already held keeps its object and size; only the count rises. When two files start id
    // 7, the first gets refs 1 and doNotLoad false, the second refs 2 and doNotLoad true, and the
    // object lasts until both references are given back.
    if (entry->refs > 0) {
        ++entry->refs;
        if (doNotLoad) *doNotLoad = true;
        return static_cast<int32_t>(id);
    }
    entry->resource = CreateResource(subType, size, m_loadingFile);
    entry->size = size;
    entry->refs = 1;
    entry->loading = true;
    if (doNotLoad) *doNotLoad = false;
    return static_cast<int32_t>(id);
}

void RenderResourceSection::Remove(int32_t handle, Entry* entry) {
    // The entry lives in the table, so its resource is released before the erase; `entry` must not
    // be used afterwards.
    if (entry->resource) entry->resource->Release();
    m_renderResourceDB.Erase(static_cast<uint32_t>(handle));
}

void RenderResourceSection::ReleaseResource(int32_t handle) {
    Entry* entry = Lookup(handle);
    if (!entry || --entry->refs > 0) return;
    Remove(handle, entry);
}

void RenderResourceSection::RestartResource(int32_t handle) {
    if (Entry* entry = Lookup(handle); entry && entry->resource) entry->resource->OnRestart();
}

// Answers the full count even when the handle is unknown or has no object and the bytes are
// dropped.
uint32_t RenderResourceSection::HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) {
    if (Entry* entry = Lookup(handle); entry && entry->resource)
        entry->resource->ReceiveData(static_cast<const uint8_t*>(bytes), count, offset);
    return count;
}

int32_t RenderResourceSection::HandleResourceEnd(int32_t handle, const ResSectionRecord&) {
    Entry* entry = Lookup(handle);
    if (!entry) return 0;
    // Resolving comes before the flag is cleared because FindTexture answers null while an entry
    // is loading.
    if (entry->resource) entry->resource->Resolve();
    entry->loading = false;
    return 0;
}

void RenderResourceSection::HandleResourceCancel(int32_t handle) {
    Entry* entry = Lookup(handle);
    if (!entry) return;
    // Releasing a resource other files still hold would leave them a deleted object.
    if (entry->refs > 1) {
        --entry->refs;
        return;
    }
    Remove(handle, entry);
}

// Clearing the low bit accepts types 10 and 11 only: 11 becomes 10, while 12 stays 12.
bool RenderResourceSection::CanReplaceResource(const ResSectionRecord& record) { return (record.type & ~1u) == 10; }
bool RenderResourceSection::SecondResourceQuery(const ResSectionRecord& record) { return (record.type & ~1u) == 10; }

// The address is that of the RenderResource base, so a caller must cast it back to that type
// before any derived one.
void* RenderResourceSection::GetBaseResourcePointer(int32_t handle) {
    Entry* entry = Lookup(handle);
    return entry ? entry->resource : nullptr;
}

void* RenderResourceSection::GetResourceDataPointer(int32_t handle) {
    Entry* entry = Lookup(handle);
    return entry && entry->resource ? entry->resource->GetData() : nullptr;
}

uint32_t RenderResourceSection::GetResourceSize(int32_t handle) {
    Entry* entry = Lookup(handle);
    return entry ? entry->size : 0;
}

int32_t RenderResourceSection::GetRefCount(int32_t handle) {
    Entry* entry = Lookup(handle);
    return entry ? entry->refs : 0;
}

// Unlike FindTexture, this also finds an entry that is still loading or has no object.
int32_t RenderResourceSection::FindResource(uint32_t id) {
    return m_renderResourceDB.Find(id) ? static_cast<int32_t>(id) : -1;
}

PCTexture* RenderResourceSection::FindTexture(uint32_t id) const {
    const Entry* entry = FindEntry(id);
    return entry && !entry->loading ? dynamic_cast<PCTexture*>(entry->resource) : nullptr;
}

PCTexture* FindRenderTexture(uint32_t id) {
    // The cast gives null for a missing handler as well as for one of another class.
    const auto* section = dynamic_cast<const RenderResourceSection*>(GetSectionHandler(12));
    return section ? section->FindTexture(id) : nullptr;
}

}  // namespace qel
