// Section handlers: each section of a resource file goes to the handler
// registered for its type, which creates the resource when the section starts,
// takes its bytes, finishes it, answers lookups for fixups and other code, and
// releases it.
//
// Handles are 32-bit values whose meaning belongs to the handler (an arena
// offset, a table index, the identifier itself). Two values are special to the
// loader: kResHandleNew (-1, "to be created"; FindResource's "not loaded") and 0
// ("not loaded" in a resource table). Memory a fixup may point into (what
// GetBaseResourcePointer and GetResourceDataPointer return) must come from the
// engine allocators, so that its address fits a Ref32.
#pragma once
#include <cstdint>

#include "data/res/res_format.h"

class ResolveObject;

constexpr int32_t kResHandleNew = -1;
constexpr int32_t kResHandleNone = 0;

class ResolveSection {
public:
    virtual ~ResolveSection();
    // Creates (or shares) the resource; *doNotLoad tells the loader to skip the
    // section's bytes. Base: -1.
    virtual int32_t StartResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad);
    // Base: StartResource without the sub-type.
    virtual int32_t StartTypedResource(uint32_t id, uint8_t subType, uint16_t arg, uint32_t size, bool* doNotLoad);
    // Used by single-type reloads of type 6. Base: -1.
    virtual int32_t StartDeviceResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad);
    // Replaces a resource in place, keeping its handle (language reloads).
    virtual void ReplaceResource(int32_t handle, const ResSectionRecord& record);
    virtual void ReleaseResource(int32_t handle) = 0;
    // Bytes of the section at `offset` within its data; returns the bytes taken
    // (fewer: the rest is offered again).
    virtual uint32_t HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) = 0;
    // All bytes are in and the fixups applied.
    virtual int32_t HandleResourceEnd(int32_t handle, const ResSectionRecord& record) = 0;
    // The read was cancelled before the section completed. Base: ReleaseResource.
    virtual void HandleResourceCancel(int32_t handle);
    // The whole file has been read.
    virtual void HandleResourceLoaded(int32_t handle, const ResSectionRecord& record);
    virtual bool CanReplaceResource(const ResSectionRecord& record);
    virtual bool SecondResourceQuery(const ResSectionRecord& record);
    virtual void* GetBaseResourcePointer(int32_t handle) = 0;
    // Where fixups patch. Base: GetBaseResourcePointer. Must hold the section's
    // data size in bytes.
    virtual void* GetResourceDataPointer(int32_t handle);
    virtual uint32_t GetResourceSize(int32_t handle) = 0;
    // Bytes at GetResourceDataPointer that fixups may patch. Base: GetResourceSize.
    virtual uint32_t GetResourceDataSize(int32_t handle);
    virtual int32_t GetRefCount(int32_t handle) = 0;
    virtual uint16_t GetResourceArg(int32_t handle);
    // -1 when not loaded.
    virtual int32_t FindResource(uint32_t id) = 0;
    // The file being parsed around a start call; null afterwards.
    virtual void SetLoadingFileName(const char* name);
    virtual void SetResolveObject(int32_t handle, ResolveObject* object);
    virtual void Notification0();
    virtual void Notification1();
};

// Type 0: keeps the bytes in a block of the resource allocator; the handle is
// the block's arena offset.
class GenericSection : public ResolveSection {
public:
    int32_t StartResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad) override;
    void ReleaseResource(int32_t handle) override;
    uint32_t HandleResourceData(int32_t handle, const void* bytes, uint32_t count, uint32_t offset) override;
    int32_t HandleResourceEnd(int32_t, const ResSectionRecord&) override { return 0; }
    void* GetBaseResourcePointer(int32_t handle) override;
    uint32_t GetResourceSize(int32_t handle) override;
    int32_t GetRefCount(int32_t) override { return 1; }
    int32_t FindResource(uint32_t id) override { return static_cast<int32_t>(id); }

private:
    // The resource being received and the size it asked for: its data comes
    // in many chunks, and asking the allocator for the block's size walks the
    // whole block under the heap poisoning (quadratic in a large resource).
    int32_t m_receiving = kResHandleNone;
    uint32_t m_receivingSize = 0;
};

// Type 1: never loaded; its handle 0 is never released by resource tables.
class EmptySection : public ResolveSection {
public:
    int32_t StartResource(uint32_t id, uint16_t arg, uint32_t size, bool* doNotLoad) override;
    void ReleaseResource(int32_t) override {}
    uint32_t HandleResourceData(int32_t, const void*, uint32_t count, uint32_t) override { return count; }
    int32_t HandleResourceEnd(int32_t, const ResSectionRecord&) override { return 0; }
    void* GetBaseResourcePointer(int32_t) override { return nullptr; }
    uint32_t GetResourceSize(int32_t) override { return 0; }
    int32_t GetRefCount(int32_t) override { return 1; }
    int32_t FindResource(uint32_t) override { return -1; }
};

namespace qel {

class Allocator;

// Turns a loaded data-table entry of one sub-type into a runtime object.
class ResourceTypeHandler {
public:
    virtual ~ResourceTypeHandler();
    // End of the entry's data; the result is HandleResourceEnd's.
    virtual int32_t EntryFinished(int32_t id);
    // The entry's file has loaded: build the runtime object.
    virtual void EntryLoaded(int32_t id);
    // The entry goes away: destroy the runtime object.
    virtual void EntryGoingAway(int32_t id);
};

constexpr int32_t kResourceTypeHandlerCount = 128;

}  // namespace qel

// The handler of a section type; null when none is registered (or type >= 14).
ResolveSection* GetSectionHandler(uint32_t type);
// Stores a handler (null clears the slot). Not owned.
void RegisterSectionHandler(uint32_t type, ResolveSection* handler);
// Which types have a handler now.
void GetSectionHandlerPresence(bool (&present)[kSectionTypeCount]);

qel::ResourceTypeHandler* GetResourceTypeHandler(uint32_t subType);
void RegisterResourceTypeHandler(uint32_t subType, qel::ResourceTypeHandler* handler);

// Creates the handlers of types 0 (generic), 1 (empty) and 7 (data table, its
// store cleared), keeps the data root (127 characters at most) that dependency
// paths are formed under and takes the game heap as the resource allocator.
// The other types are registered by their subsystems.
void InitResolveSections(const char* dataRoot);
// Unregisters and deletes what InitResolveSections created (tests, shutdown).
void ShutdownResolveSections();

const char* GetResolveDataRoot();
void SetResolveDataRoot(const char* dataRoot);
// The allocator of resource memory (the game heap).
qel::Allocator* GetResourceAllocator();
