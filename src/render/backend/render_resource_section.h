// The render resource section: textures, terrain and render models (section
// types 12 and 5, two instances), shared by id between the files that name them.
#pragma once
#include <cstdint>
#include <string>

#include "core/containers/hash_table.h"
#include "data/res/resolve_section.h"

namespace qel {

class PCTexture;
class RenderResource;

// Render resource sub-types.
enum RenderResourceType : uint8_t {
    kRenderResourceTexture = 5,
    kRenderResourceTerrain = 24,
    kRenderResourceModel = 26,
};

// Textures, terrain and render models, shared by id between every file that
// names them (reference counted). The handle of an entry is its id. Each
// resource is made through the render device's factories (without a started
// device, models keep their data and make no buffers), streamed into, and
// resolved once its fixups are in. Main thread only.
class RenderResourceSection : public ResolveSection {
public:
    struct Entry {
        RenderResource* resource = nullptr;  // null for a type this handler does not make
        int32_t refs = 0;
        uint32_t size = 0;
        bool loading = false;  // from creation until resolved
    };

    ~RenderResourceSection() override;

    // An id already held gains a reference and is not loaded again.
    int32_t StartTypedResource(uint32_t id, uint8_t subType, uint16_t arg, uint32_t size, bool* doNotLoad) override;
    // One reference less; the last releases the resource (the device deletes
    // it once no frame can still draw it).
    void ReleaseResource(int32_t handle) override;
    uint32_t HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) override;
    // Every byte is in and every fixup applied: the resource resolves.
    int32_t HandleResourceEnd(int32_t handle, const ResSectionRecord& record) override;
    // A cancelled load releases the resource, unless other files still hold
    // it: then it only loses this file's reference.
    void HandleResourceCancel(int32_t handle) override;
    // Both answer whether the record's type byte is 10 or 11.
    bool CanReplaceResource(const ResSectionRecord& record) override;
    bool SecondResourceQuery(const ResSectionRecord& record) override;
    void* GetBaseResourcePointer(int32_t handle) override;
    // The resource's streamed bytes, where fixups patch.
    void* GetResourceDataPointer(int32_t handle) override;
    uint32_t GetResourceSize(int32_t handle) override;
    int32_t GetRefCount(int32_t handle) override;
    int32_t FindResource(uint32_t id) override;
    void SetLoadingFileName(const char* name) override { m_loadingFile = name ? name : ""; }

    // Restarting a load calls the resource's restart hook.
    void RestartResource(int32_t handle);
    const Entry* FindEntry(uint32_t id) const { return m_renderResourceDB.Find(id); }
    // The texture held under `id` once it has resolved; null for an unknown
    // id, another kind of resource or one still loading.
    PCTexture* FindTexture(uint32_t id) const;
    int32_t Count() const { return m_renderResourceDB.Count(); }

private:
    Entry* Lookup(int32_t handle) { return m_renderResourceDB.Find(static_cast<uint32_t>(handle)); }
    void Remove(int32_t handle, Entry* entry);

    HashTable<uint32_t, Entry> m_renderResourceDB;
    std::string m_loadingFile;
};

// The texture of render resource `id` in the section handler of type 12 (see
// FindTexture); null when there is no such handler. Main thread only.
PCTexture* FindRenderTexture(uint32_t id);

}  // namespace qel
