// A section handler that keeps each resource in an engine block (the handle is
// the block's arena offset), finds resources by identifier and logs every call.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/res/resolve_section.h"

namespace restest {

// The two maps move together: a first start adds an entry to both, and Drop removes both when the
// last reference goes. A handle is therefore known exactly as long as its block is allocated.
class RecordingSection : public ResolveSection {
public:
    struct Resource {
        uint32_t id;
        uint32_t size;
        int32_t refs;
    };

    int32_t StartTypedResource(uint32_t id, uint8_t subType, uint16_t arg, uint32_t size, bool* doNotLoad) override {
        Log("start", id);
        lastSubType = subType;
        lastArg = arg;
        // A repeated identifier shares the existing block, whatever size is asked for now, and
        // tells the caller to skip the data.
        if (auto it = byId.find(id); it != byId.end()) {
            ++resources[it->second].refs;
            *doNotLoad = true;
            return it->second;
        }
        // An empty resource still gets 4 bytes, because its handle is the offset of a block and
        // must differ from that of other live resources.
        void* block = qel::GetDefaultAllocator()->Alloc(size ? size : 4, qel::kMemTagMisc);
        const auto handle = static_cast<int32_t>(qel::ArenaOffsetOf(block));
        resources[handle] = Resource{id, size, 1};
        byId[id] = handle;
        *doNotLoad = false;
        return handle;
    }
    void ReleaseResource(int32_t handle) override {
        // Logged before the drop, since afterwards IdOf could no longer name a resource that lost
        // its last reference.
        Log("release", IdOf(handle));
        Drop(handle);
    }
    void HandleResourceCancel(int32_t handle) override {
        Log("cancel", IdOf(handle));
        Drop(handle);
    }
    uint32_t HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) override {
        // Successive chunks for one resource are noted once, so a large section delivered in
        // several pieces still gives a single entry, while a return to an earlier resource adds a
        // new one.
        if (dataCalls.empty() || dataCalls.back() != IdOf(handle)) dataCalls.push_back(IdOf(handle));
        std::memcpy(static_cast<uint8_t*>(qel::ArenaPointer(static_cast<uint32_t>(handle))) + offset, bytes, count);
        bytesTaken += count;
        return count;
    }
    int32_t HandleResourceEnd(int32_t handle, const ResSectionRecord&) override {
        Log("end", IdOf(handle));
        return 0;
    }
    void HandleResourceLoaded(int32_t handle, const ResSectionRecord&) override { Log("loaded", IdOf(handle)); }
    void* GetBaseResourcePointer(int32_t handle) override {
        return resources.count(handle) ? qel::ArenaPointer(static_cast<uint32_t>(handle)) : nullptr;
    }
    uint32_t GetResourceSize(int32_t handle) override { return resources.count(handle) ? resources[handle].size : 0; }
    int32_t GetRefCount(int32_t handle) override { return resources.count(handle) ? resources[handle].refs : 0; }
    int32_t FindResource(uint32_t id) override {
        auto it = byId.find(id);
        return it == byId.end() ? -1 : it->second;
    }
    void SetResolveObject(int32_t handle, ResolveObject*) override { Log("resolve-object", IdOf(handle)); }

    uint8_t* Data(uint32_t id) {
        const int32_t h = FindResource(id);
        return h == -1 ? nullptr : static_cast<uint8_t*>(qel::ArenaPointer(static_cast<uint32_t>(h)));
    }
    int Count(const std::string& what) const {
        int n = 0;
        // The colon is part of the match, so "load" would not count "loaded:1".
        for (const auto& e : log)
            if (e.rfind(what + ":", 0) == 0) ++n;
        return n;
    }

    std::vector<std::string> log;
    std::vector<uint32_t> dataCalls;
    uint64_t bytesTaken = 0;
    std::map<int32_t, Resource> resources;
    std::map<uint32_t, int32_t> byId;
    uint8_t lastSubType = 0;
    uint16_t lastArg = 0;

private:
    // An unknown handle gives 0xFFFFFFFF, logged as 4294967295. A release after the resource has
    // gone thus leaves a trace that tests can search for.
    uint32_t IdOf(int32_t handle) { return resources.count(handle) ? resources[handle].id : 0xFFFFFFFFu; }
    void Log(const char* what, uint32_t id) { log.push_back(std::string(what) + ":" + std::to_string(id)); }
    void Drop(int32_t handle) {
        auto it = resources.find(handle);
        // An unknown handle changes nothing here; only the log entry made by the caller shows the
        // call.
        if (it == resources.end()) return;
        if (--it->second.refs > 0) return;
        // The identifier is read through the iterator, so this must come before the entry itself
        // is erased.
        byId.erase(it->second.id);
        qel::GetDefaultAllocator()->Free(qel::ArenaPointer(static_cast<uint32_t>(handle)));
        resources.erase(it);
    }
};

}  // namespace restest
