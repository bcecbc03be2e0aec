/*
 * Keeps shader libraries in one file-wide table, so every ShaderLibSection object and the static
 * lookups work on the same entries. Starting an id either adds a reference or makes a library
 * through NewLibrary. The loader then streams chunks into it by handle, and the last release drops
 * both library and entry. An entry may hold a null library after a failed allocation, so its users
 * test the pointer as well as the entry.
 */
#include "render/backend/shader_lib_section.h"

#include "core/debug/debug_channels.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_shader_lib.h"

namespace {

// Keyed by resource id.
ShaderLibSection::DB s_ShaderLibDB;

bool UsableId(uint32_t id) { return id != 0 && id != 0xFFFFFFFFu; }

ShaderLibSection::Entry* Lookup(int32_t handle) { return s_ShaderLibDB.Find(static_cast<uint32_t>(handle)); }

qel::PCShaderLib* NewLibrary(uint32_t id, uint32_t size, const std::string& file) {
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    // Without a render device the library is allocated directly, and nothrow new turns exhaustion
    // into the null handled below.
    qel::PCShaderLib* library = device ? device->CreateShaderLib(size, id) : new (std::nothrow) qel::PCShaderLib(size, id);
    if (!library) QEL_DPRINTF(g_dcRender, "Shader library %u: out of memory for %u bytes\n", id, size);
    else library->SetSourceName(file.c_str());
    return library;
}

}  // namespace

ShaderLibSection::ShaderLibSection() { s_ShaderLibDB.InitBuckets(500); }

ShaderLibSection::~ShaderLibSection() { s_ShaderLibDB.Clear(); }

ShaderLibSection::DB& ShaderLibSection::Table() { return s_ShaderLibDB; }

int32_t ShaderLibSection::StartResource(uint32_t id, uint16_t, uint32_t size, bool* doNotLoad) {
    if (!UsableId(id)) {
        QEL_DPRINTF(g_dcRender, "Shader library id %u cannot be held\n", id);
        if (doNotLoad) *doNotLoad = true;
        return kResHandleNew;
    }
    if (Entry* e = s_ShaderLibDB.Find(id)) {
        ++e->refs;
        if (doNotLoad) *doNotLoad = true;
        return static_cast<int32_t>(id);
    }
    const uint32_t buckets = s_ShaderLibDB.BucketCount();
    // The entry is stored even when NewLibrary returned null: the handle stays valid and later
    // releases still find a count to lower.
    s_ShaderLibDB.Insert(id, Entry{NewLibrary(id, size, m_loadingFile), 1, size});
    if (s_ShaderLibDB.BucketCount() != buckets && buckets != 0)
        QEL_DPRINTF(g_dcRender, "s_ShaderLibDB grew to bucket count %d\n", static_cast<int>(s_ShaderLibDB.BucketCount()));
    if (doNotLoad) *doNotLoad = false;
    return static_cast<int32_t>(id);
}

// Holders keep their handle and the reference count is untouched; only the library and size
// change. Library pointers fetched earlier no longer match the entry, so fetch them again through
// the handle.
void ShaderLibSection::ReplaceResource(int32_t handle, const ResSectionRecord& record) {
    Entry* e = Lookup(handle);
    if (!e) return;
    if (e->library) e->library->Release();
    e->library = NewLibrary(static_cast<uint32_t>(handle), record.dataSize, m_loadingFile);
    e->size = record.dataSize;
}

void ShaderLibSection::ReleaseResource(int32_t handle) {
    Entry* e = Lookup(handle);
    // The count drops only when the entry exists. With two references, the first call leaves one
    // and returns; the second goes on to erase.
    if (!e || --e->refs > 0) return;
    if (e->library) e->library->Release();
    s_ShaderLibDB.Erase(static_cast<uint32_t>(handle));
}

uint32_t ShaderLibSection::HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) {
    Entry* e = Lookup(handle);
    // Reporting the whole chunk as consumed lets the load run on when there is no library to
    // receive it.
    if (!e || !e->library) return count;
    // Refused chunks (past the data size) are reported by the library.
    const bool last = uint64_t{offset} + count == e->size;
    e->library->ReceiveData(static_cast<const uint8_t*>(bytes), offset, count, last);
    return count;
}

void* ShaderLibSection::GetBaseResourcePointer(int32_t handle) {
    Entry* e = Lookup(handle);
    return e ? e->library : nullptr;
}

uint32_t ShaderLibSection::GetResourceSize(int32_t handle) {
    Entry* e = Lookup(handle);
    return e ? e->size : 0;
}

int32_t ShaderLibSection::GetRefCount(int32_t handle) {
    Entry* e = Lookup(handle);
    return e ? e->refs : 0;
}

int32_t ShaderLibSection::FindResource(uint32_t id) {
    return UsableId(id) && s_ShaderLibDB.Find(id) ? static_cast<int32_t>(id) : -1;
}

// Compares addresses without dereferencing the argument, so a stale pointer can be passed. The
// cost is a walk over the whole table.
bool ShaderLibSection::IsLoadedLibrary(const qel::PCShaderLib* library) {
    if (!library) return false;
    for (const auto& entry : s_ShaderLibDB)
        if (entry.value.library == library) return true;
    return false;
}
