// Data-table items: small resources addressed by a 15-bit identifier (1 to
// 0x7FFF), shared between every file that carries them and reference counted.
// A loaded item is read by identifier with DTP_GetLoadedData; its sub-type's
// qel::ResourceTypeHandler turns it into a runtime object (sounds, lights,
// camera shakes).
#pragma once
#include <cstdint>

#include "data/res/resolve_section.h"

constexpr uint32_t kDTPStoreSize = 0x8000;

// An entry as allocated: this header, then the data 16 bytes after its start.
struct DTPEntryHeader {
    int16_t refCount;
    uint16_t arg;
    uint8_t pending;  // 1 from start until HandleResourceLoaded
    uint8_t subType;
    uint8_t reserved[10];
};
static_assert(sizeof(DTPEntryHeader) == 16);

// Section type 7; the handle is the identifier itself.
class DTPDataSection : public ResolveSection {
public:
    // An identifier outside 1 .. 0x7FFF rejects the file being loaded as
    // damaged ("Out of range DTPData ID!"; fatal unless a corrupt-file handler
    // returns) and loads nothing.
    int32_t StartTypedResource(uint32_t id, uint8_t subType, uint16_t arg, uint32_t size, bool* doNotLoad) override;
    int32_t StartResource(uint32_t, uint16_t, uint32_t, bool*) override { return -1; }
    int32_t StartDeviceResource(uint32_t, uint16_t, uint32_t, bool*) override { return -1; }
    void ReplaceResource(int32_t id, const ResSectionRecord& record) override;
    void ReleaseResource(int32_t id) override;
    uint32_t HandleResourceData(int32_t id, const void* bytes, uint32_t count, uint32_t offset) override;
    int32_t HandleResourceEnd(int32_t id, const ResSectionRecord& record) override;
    void HandleResourceCancel(int32_t id) override;
    void HandleResourceLoaded(int32_t id, const ResSectionRecord& record) override;
    bool CanReplaceResource(const ResSectionRecord&) override { return true; }
    void* GetBaseResourcePointer(int32_t id) override;
    uint32_t GetResourceSize(int32_t id) override;
    // The item's data, behind its header.
    uint32_t GetResourceDataSize(int32_t id) override;
    int32_t GetRefCount(int32_t id) override;
    uint16_t GetResourceArg(int32_t id) override;
    int32_t FindResource(uint32_t id) override;
};

// The item's data, or null when there is none or it is still loading.
void* DTP_GetLoadedData(uint32_t id);
// The bytes a loaded item's data may be read over (at least what its file
// gave); 0 when there is none or it is still loading.
uint32_t DTP_GetLoadedDataSize(uint32_t id);
// Frees every item without hooks and empties the store.
void DTP_ClearStore();

// Called before an item of one of the sound sub-types (0, 18, 19, 20, 21, 25,
// 34) goes away, to stop every sound made from it. Installed by the sound layer.
using DTPSoundReleaseHook = void (*)(uint32_t id, void* data);
void SetDTPSoundReleaseHook(DTPSoundReleaseHook hook);
