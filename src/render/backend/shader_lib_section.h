// The section handler of shader libraries: one library per resource id in
// s_ShaderLibDB, shared and reference counted. The handle of a resource is
// its id, so ids 0 and 0xFFFFFFFF (the loader's "not loaded" and "new") are
// refused. Main thread only.
//
// The loader's operations under the names the renderer uses for them:
// ReceiveResourceData is HandleResourceData, ResolveResource is
// HandleResourceEnd (the fix-ups are applied by then), RestartResource is
// ReplaceResource, FirstLoaderQuery is CanReplaceResource (true here),
// SecondLoaderQuery is SecondResourceQuery (the base's false), GetRequestValue
// is GetResourceArg and GetResourceData is GetResourceDataPointer.
#pragma once
#include <cstdint>
#include <string>

#include "core/containers/hash_table.h"
#include "data/res/resolve_section.h"

namespace qel {
class PCShaderLib;
}

class ShaderLibSection : public ResolveSection {
public:
    struct Entry {
        qel::PCShaderLib* library;
        int32_t refs;
        uint32_t size;
    };
    using DB = qel::HashTable<uint32_t, Entry>;

    // Sizes the table (500 requested) the first time.
    ShaderLibSection();
    // Forgets the entries left; their libraries belong to the render device's
    // resource list, which deletes them with the device.
    ~ShaderLibSection() override;

    int32_t StartResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad) override;
    // A new library of the record's size replaces the old one, same handle.
    void ReplaceResource(int32_t handle, const ResSectionRecord& record) override;
    bool CanReplaceResource(const ResSectionRecord&) override { return true; }
    void ReleaseResource(int32_t handle) override;
    uint32_t HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) override;
    int32_t HandleResourceEnd(int32_t, const ResSectionRecord&) override { return 0; }
    void* GetBaseResourcePointer(int32_t handle) override;
    // Nothing in a library is patched by fix-ups.
    void* GetResourceDataPointer(int32_t) override { return nullptr; }
    uint32_t GetResourceSize(int32_t handle) override;
    int32_t GetRefCount(int32_t handle) override;
    int32_t FindResource(uint32_t id) override;
    // The libraries started meanwhile come from this file.
    void SetLoadingFileName(const char* name) override { m_loadingFile = name != nullptr ? name : ""; }

    // Whether `library` is one the table holds now (material records name
    // libraries through data).
    static bool IsLoadedLibrary(const qel::PCShaderLib* library);
    static DB& Table();

private:
    std::string m_loadingFile;
};
