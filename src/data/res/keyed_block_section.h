// A handler that keeps each resource's bytes in one block of the resource
// allocator, shared by identifier and reference counted. The handle is the
// block's arena offset, so fixups can point into it. The least form of the
// handlers whose subsystems build runtime objects from their sections later.
#pragma once
#include <cstdint>
#include <map>

#include "data/res/resolve_section.h"

class KeyedBlockSection : public ResolveSection {
public:
    ~KeyedBlockSection() override;

    int32_t StartResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad) override;
    void ReleaseResource(int32_t handle) override;
    uint32_t HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) override;
    int32_t HandleResourceEnd(int32_t, const ResSectionRecord&) override { return 0; }
    void* GetBaseResourcePointer(int32_t handle) override;
    uint32_t GetResourceSize(int32_t handle) override;
    int32_t GetRefCount(int32_t handle) override;
    uint16_t GetResourceArg(int32_t handle) override;
    int32_t FindResource(uint32_t id) override;

    // Resources held now.
    size_t GetResourceCount() const { return m_resources.size(); }

private:
    struct Resource {
        uint32_t id;
        uint32_t size;
        uint16_t arg;
        int32_t refs;
    };
    std::map<int32_t, Resource> m_resources;
    std::map<uint32_t, int32_t> m_byId;
};
