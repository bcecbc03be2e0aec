// Section type 8: compiled script types. Each section's payload becomes the
// image of a qel::ScriptType, shared by resource id between the files that hold
// it; a finished image is checked, registered in its package and linked when its
// file has loaded. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/containers/weak_ref.h"
#include "data/res/resolve_section.h"

namespace qel {
class ScriptType;
}

class ScriptSection : public ResolveSection {
public:
    ScriptSection();
    ~ScriptSection() override;

    int32_t StartResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad) override;
    void ReleaseResource(int32_t handle) override;
    uint32_t HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) override;
    // Checks and registers the type; a version other than 4 or a broken image
    // takes the failure path (fatal unless a test installed another).
    int32_t HandleResourceEnd(int32_t handle, const ResSectionRecord& record) override;
    // Drops this file's reference only; a type the file created and never
    // finished is destroyed.
    void HandleResourceCancel(int32_t handle) override;
    // Links every pending type.
    void HandleResourceLoaded(int32_t handle, const ResSectionRecord& record) override;
    void* GetBaseResourcePointer(int32_t handle) override;
    void* GetResourceDataPointer(int32_t handle) override;
    uint32_t GetResourceSize(int32_t) override { return 0; }
    // The image: fixups patch inside it.
    uint32_t GetResourceDataSize(int32_t handle) override;
    int32_t GetRefCount(int32_t handle) override;
    int32_t FindResource(uint32_t id) override;

    // The live type of a resource id, or null.
    static qel::ScriptType* FindScriptType(uint32_t id);
    // Links the pending types now (the loader's resolve step).
    void LinkPending();
    // Types waiting for the link step.
    size_t GetPendingCount() const;
};

// The first section handler made (null before).
ScriptSection* GetScriptSection();
// Makes a handler unless one exists and registers it for section type 8.
ScriptSection* InitScriptSection();
// At shutdown, for the resource files that are not released one by one: drops
// the file references still held (a file released earlier dropped its own);
// types still used by live objects stay until those go.
void ScriptSection_ReleaseLoadedTypes();
// Unregisters the handler, deletes the one InitScriptSection made, forgets
// every type and deletes the refused ones.
void ShutdownScriptSection();

// Called by a type's destructor: forgets its map entry and pending link.
void ScriptSection_Forget(qel::ScriptType* type);

// What a broken image does: the default takes the fatal path. Tests and fuzzing
// install a handler that returns; the type is then dropped.
using ScriptImageFailureHandler = void (*)(uint32_t resourceId, const char* reason);
void SetScriptImageFailureHandler(ScriptImageFailureHandler handler);
