// The section handler of materials: one material per resource id in
// s_MaterialDB, shared and reference counted. The section streams a
// resource's bytes into a data block and hands the fixed-up block to the
// material, which owns it from then on. The handle of a resource is its id,
// so ids 0 and 0xFFFFFFFF (the loader's "not loaded" and "new") are refused.
// Main thread only.
//
// The loader's operations under the names the renderer uses for them:
// ReceiveResourceData is HandleResourceData, ResolveResource is
// HandleResourceEnd (the fix-ups are applied by then), RestartResource is
// ReplaceResource, FirstLoaderQuery is CanReplaceResource (true here),
// SecondLoaderQuery is SecondResourceQuery (the base's false), GetRequestValue
// is GetResourceArg and GetResourceData is GetResourceDataPointer.
#pragma once
#include <cstdint>

#include "core/containers/hash_table.h"
#include "data/res/resolve_section.h"

namespace qel {
class PCMaterial;
}

class MaterialSection : public ResolveSection {
public:
    struct Entry {
        qel::PCMaterial* material;
        void* data;  // null once the material owns it
        int32_t refs;
        uint32_t size;
        uint16_t arg;
    };
    using DB = qel::HashTable<uint32_t, Entry>;

    // Sizes the table (1,000 requested) the first time.
    MaterialSection();
    // Forgets the entries left (their materials belong to the render device's
    // resource list) and frees blocks no material took.
    ~MaterialSection() override;

    int32_t StartResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad) override;
    // A new data block of the record's size and argument, same handle.
    void ReplaceResource(int32_t handle, const ResSectionRecord& record) override;
    bool CanReplaceResource(const ResSectionRecord&) override { return true; }
    void ReleaseResource(int32_t handle) override;
    // Bytes past the entry's data size are refused.
    uint32_t HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) override;
    // The record is complete and fixed up: the material takes it.
    int32_t HandleResourceEnd(int32_t handle, const ResSectionRecord& record) override;
    // The material (what other resources point at).
    void* GetBaseResourcePointer(int32_t handle) override;
    // The data block while the section holds it (where the record's own fix-ups patch).
    void* GetResourceDataPointer(int32_t handle) override;
    uint32_t GetResourceSize(int32_t handle) override;
    int32_t GetRefCount(int32_t handle) override;
    uint16_t GetResourceArg(int32_t handle) override;
    int32_t FindResource(uint32_t id) override;

    static DB& Table();
};
