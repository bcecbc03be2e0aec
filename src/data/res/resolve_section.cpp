/*
 * Keeps two lookup tables, from section type to ResolveSection and from sub-type to
 * ResourceTypeHandler, plus the data root string. InitResolveSections creates three handlers and
 * registers them at 0, 1 and 7; callers then fetch them with GetSectionHandler and take a resource
 * through StartResource, HandleResourceData and ReleaseResource. The tables only borrow their
 * pointers, while the three handlers made here are owned here until ShutdownResolveSections
 * deletes them.
 */
#include "data/res/resolve_section.h"

#include <cstdio>
#include <cstring>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/res/dtp_data_section.h"

namespace {

// Unregistered slots are null and lookups return that as it is, so a caller has to test the
// result.
ResolveSection* s_sectionHandlers[kSectionTypeCount] = {};
qel::ResourceTypeHandler* s_resourceTypeHandlers[qel::kResourceTypeHandlerCount] = {};
char s_dataRoot[128] = {};

// Owning pointers, kept apart from the table because a slot can be registered over while shutdown
// must still find the object to delete.
GenericSection* s_genericSection = nullptr;
EmptySection* s_emptySection = nullptr;
DTPDataSection* s_dtpDataSection = nullptr;

}  // namespace

ResolveSection::~ResolveSection() = default;
int32_t ResolveSection::StartResource(uint32_t, uint16_t, uint32_t, bool*) { return -1; }
int32_t ResolveSection::StartTypedResource(uint32_t id, uint8_t, uint16_t arg, uint32_t size, bool* doNotLoad) {
    return StartResource(id, arg, size, doNotLoad);
}
int32_t ResolveSection::StartDeviceResource(uint32_t, uint16_t, uint32_t, bool*) { return -1; }
void ResolveSection::ReplaceResource(int32_t, const ResSectionRecord&) {}
void ResolveSection::HandleResourceCancel(int32_t handle) { ReleaseResource(handle); }
void ResolveSection::HandleResourceLoaded(int32_t, const ResSectionRecord&) {}
bool ResolveSection::CanReplaceResource(const ResSectionRecord&) { return false; }
bool ResolveSection::SecondResourceQuery(const ResSectionRecord&) { return false; }
void* ResolveSection::GetResourceDataPointer(int32_t handle) { return GetBaseResourcePointer(handle); }
uint32_t ResolveSection::GetResourceDataSize(int32_t handle) { return GetResourceSize(handle); }
uint16_t ResolveSection::GetResourceArg(int32_t) { return 0; }
void ResolveSection::SetLoadingFileName(const char*) {}
void ResolveSection::SetResolveObject(int32_t, ResolveObject*) {}
void ResolveSection::Notification0() {}
void ResolveSection::Notification1() {}

int32_t GenericSection::StartResource(uint32_t, uint16_t, uint32_t size, bool* doNotLoad) {
    if (doNotLoad) *doNotLoad = false;
    // A zero size still asks for one byte, so an empty section gets a block and an offset of its
    // own.
    void* block = GetResourceAllocator()->Alloc(size ? size : 1, qel::kMemTagMisc);
    const int32_t handle = static_cast<int32_t>(qel::ArenaOffsetOf(block));
    // Remembers the latest start only; a resource started earlier falls back to asking the
    // allocator for its size.
    m_receiving = block != nullptr ? handle : kResHandleNone;
    m_receivingSize = size ? size : 1;
    return handle;
}

void GenericSection::ReleaseResource(int32_t handle) {
    if (handle == kResHandleNew || handle == kResHandleNone) return;
    // The allocator may hand the same offset out again, so the remembered size must not outlive
    // the block.
    if (handle == m_receiving) m_receiving = kResHandleNone;
    GetResourceAllocator()->Free(qel::ArenaPointer(static_cast<uint32_t>(handle)));
}

uint32_t GenericSection::HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) {
    const uint32_t size = handle == m_receiving ? m_receivingSize : GetResourceSize(handle);
    // Widened to 64 bits so the sum can't wrap: 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits and would
    // pass. With size 100, offset 90 accepts 10 bytes but not 11.
    if (uint64_t{offset} + count <= size)
        std::memcpy(static_cast<uint8_t*>(GetBaseResourcePointer(handle)) + offset, bytes, count);
    // A chunk that doesn't fit is dropped whole but still counted as taken, so it isn't offered
    // again.
    return count;
}

void* GenericSection::GetBaseResourcePointer(int32_t handle) {
    if (handle == kResHandleNew) return nullptr;
    return qel::ArenaPointer(static_cast<uint32_t>(handle));
}

uint32_t GenericSection::GetResourceSize(int32_t handle) {
    void* block = GetBaseResourcePointer(handle);
    return block ? static_cast<uint32_t>(GetResourceAllocator()->GetBlockSize(block)) : 0;
}

int32_t EmptySection::StartResource(uint32_t, uint16_t, uint32_t, bool* doNotLoad) {
    if (doNotLoad) *doNotLoad = true;
    return 0;
}

namespace qel {
ResourceTypeHandler::~ResourceTypeHandler() = default;
int32_t ResourceTypeHandler::EntryFinished(int32_t) { return 0; }
void ResourceTypeHandler::EntryLoaded(int32_t) {}
void ResourceTypeHandler::EntryGoingAway(int32_t) {}
}  // namespace qel

ResolveSection* GetSectionHandler(uint32_t type) {
    return type < kSectionTypeCount ? s_sectionHandlers[type] : nullptr;
}

void RegisterSectionHandler(uint32_t type, ResolveSection* handler) {
    // An out-of-range type is ignored silently, and a handler already in the slot is replaced, not
    // deleted.
    if (type < kSectionTypeCount) s_sectionHandlers[type] = handler;
}

void GetSectionHandlerPresence(bool (&present)[kSectionTypeCount]) {
    for (uint32_t i = 0; i < kSectionTypeCount; ++i) present[i] = s_sectionHandlers[i] != nullptr;
}

qel::ResourceTypeHandler* GetResourceTypeHandler(uint32_t subType) {
    return subType < qel::kResourceTypeHandlerCount ? s_resourceTypeHandlers[subType] : nullptr;
}

void RegisterResourceTypeHandler(uint32_t subType, qel::ResourceTypeHandler* handler) {
    if (subType < qel::kResourceTypeHandlerCount) s_resourceTypeHandlers[subType] = handler;
}

void InitResolveSections(const char* dataRoot) {
    SetResolveDataRoot(dataRoot);
    // Deletes the handlers of an earlier call, so initialising twice doesn't leak them; the root
    // set above is unaffected.
    ShutdownResolveSections();
    s_genericSection = new GenericSection;
    s_emptySection = new EmptySection;
    s_dtpDataSection = new DTPDataSection;
    DTP_ClearStore();
    RegisterSectionHandler(0, s_genericSection);
    RegisterSectionHandler(1, s_emptySection);
    RegisterSectionHandler(7, s_dtpDataSection);
}

void ShutdownResolveSections() {
    auto drop = [](uint32_t type, auto*& handler) {
        if (!handler) return;
        // Clears the slot only if it still holds this handler, so a replacement registered since
        // then stays. This precedes the delete so that the table never points at a dead object.
        if (GetSectionHandler(type) == handler) RegisterSectionHandler(type, nullptr);
        delete handler;
        // The parameter is a reference to the owning global, so a second shutdown finds null and
        // does nothing.
        handler = nullptr;
    };
    drop(0, s_genericSection);
    drop(1, s_emptySection);
    drop(7, s_dtpDataSection);
}

const char* GetResolveDataRoot() { return s_dataRoot; }

void SetResolveDataRoot(const char* dataRoot) {
    std::snprintf(s_dataRoot, sizeof s_dataRoot, "%s", dataRoot ? dataRoot : "");
}

qel::Allocator* GetResourceAllocator() { return qel::GetDefaultAllocator(); }
