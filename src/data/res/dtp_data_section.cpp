/*
 * Keeps small data items in one fixed array indexed by identifier, each in a single allocator
 * block with a 16-byte header before its data. StartTypedResource makes an entry or takes another
 * reference to the one already there. HandleResourceData then fills it, HandleResourceEnd lets the
 * sub-type's handler finish it, and HandleResourceLoaded marks it readable, which is when the DTP_
 * getters begin to show it. ReleaseResource and HandleResourceCancel drop a reference and free the
 * block once none is left.
 */
#include "data/res/dtp_data_section.h"

#include <cstring>

#include "data/res/resolve_object.h"
#include "core/memory/allocator.h"

namespace {

DTPEntryHeader* s_store[kDTPStoreSize] = {};
DTPSoundReleaseHook s_soundReleaseHook = nullptr;

// The wide signed parameter takes signed handles and unsigned identifiers without wrapping: -1 and
// 0xFFFFFFFF both fall outside the range and give null.
DTPEntryHeader* Entry(int64_t id) { return (id > 0 && id < kDTPStoreSize) ? s_store[id] : nullptr; }
uint8_t* DataOf(DTPEntryHeader* e) { return reinterpret_cast<uint8_t*>(e) + sizeof(DTPEntryHeader); }

// Clears only the header; the data bytes stay as the allocator gave them until HandleResourceData
// writes them.
DTPEntryHeader* NewEntry(uint32_t size, uint16_t arg, uint8_t subType, int16_t refCount) {
    auto* e = static_cast<DTPEntryHeader*>(GetResourceAllocator()->Alloc(size + uint64_t{sizeof(DTPEntryHeader)},
                                                                         qel::kMemTagMisc));
    std::memset(e, 0, sizeof *e);
    e->refCount = refCount;
    e->arg = arg;
    e->pending = 1;
    e->subType = subType;
    return e;
}

bool IsSoundSubType(uint8_t subType) {
    switch (subType) {
        case 0: case 18: case 19: case 20: case 21: case 25: case 34:
            return true;
        default:
            return false;
    }
}

}  // namespace

int32_t DTPDataSection::StartTypedResource(uint32_t id, uint8_t subType, uint16_t arg, uint32_t size, bool* doNotLoad) {
    // The identifier comes from the file: the file is refused as damaged (by
    // default the loader's fatal exit, naming the file and this reason), and
    // the store, which has room for 1 .. 0x7FFF only, is never touched.
    if (id < 1 || id > 0x7FFF) {
        ResolveRejectLoadingFile("Out of range DTPData ID!");
        if (doNotLoad) *doNotLoad = true;
        return kResHandleNew;
    }
    // The entry keeps the size, argument and sub-type of its first file; those passed here are
    // ignored.
    if (DTPEntryHeader* e = s_store[id]) {
        ++e->refCount;
        if (doNotLoad) *doNotLoad = true;
        return static_cast<int32_t>(id);
    }
    s_store[id] = NewEntry(size, arg, subType & 0x7Fu, 1);
    if (doNotLoad) *doNotLoad = false;
    return static_cast<int32_t>(id);
}

void DTPDataSection::ReplaceResource(int32_t id, const ResSectionRecord& record) {
    DTPEntryHeader* old = Entry(id);
    if (!old) return;
    // The handler is told while the old entry is still in the store, so it can still look up the
    // data it is about to lose.
    if (qel::ResourceTypeHandler* h = GetResourceTypeHandler(old->subType)) h->EntryGoingAway(id);
    // Holders keep the same identifier, so their reference count moves to the new entry. It starts
    // pending again, and DTP_GetLoadedData gives null until the new data is loaded.
    DTPEntryHeader* e = NewEntry(record.dataSize, record.handlerArg, record.SubType(), old->refCount);
    GetResourceAllocator()->Free(old);
    s_store[id] = e;
}

void DTPDataSection::ReleaseResource(int32_t id) {
    DTPEntryHeader* e = Entry(id);
    if (!e) return;
    if (--e->refCount > 0) return;
    // Hook and handler both run before the block is freed and the slot cleared, because they may
    // still need the data.
    if (IsSoundSubType(e->subType) && s_soundReleaseHook) s_soundReleaseHook(static_cast<uint32_t>(id), DataOf(e));
    if (qel::ResourceTypeHandler* h = GetResourceTypeHandler(e->subType)) h->EntryGoingAway(id);
    GetResourceAllocator()->Free(e);
    s_store[id] = nullptr;
}

// The 16 header bytes count towards the limit. In a block of 128 bytes, 32 bytes at offset 80 just
// fit (80 + 32 + 16); at offset 96 they need 144 and are dropped, though still reported as taken.
uint32_t DTPDataSection::HandleResourceData(int32_t id, const void* bytes, uint32_t count, uint32_t offset) {
    DTPEntryHeader* e = Entry(id);
    // A shared item keeps the size its first file gave it: never write past it.
    if (e && uint64_t{offset} + count + sizeof(DTPEntryHeader) <= GetResourceAllocator()->GetBlockSize(e))
        std::memcpy(DataOf(e) + offset, bytes, count);
    return count;
}

int32_t DTPDataSection::HandleResourceEnd(int32_t id, const ResSectionRecord&) {
    DTPEntryHeader* e = Entry(id);
    if (!e) return 0;
    qel::ResourceTypeHandler* h = GetResourceTypeHandler(e->subType);
    // The entry is still pending here, so EntryFinished cannot get the data through
    // DTP_GetLoadedData.
    return h ? h->EntryFinished(id) : 0;
}

// Unlike ReleaseResource, tells neither the sound hook nor the handler.
void DTPDataSection::HandleResourceCancel(int32_t id) {
    DTPEntryHeader* e = Entry(id);
    if (!e) return;
    if (--e->refCount > 0) return;
    GetResourceAllocator()->Free(e);
    s_store[id] = nullptr;
}

void DTPDataSection::HandleResourceLoaded(int32_t id, const ResSectionRecord&) {
    DTPEntryHeader* e = Entry(id);
    if (!e) return;
    // Cleared before EntryLoaded, so that the handler can read the item with DTP_GetLoadedData.
    e->pending = 0;
    if (qel::ResourceTypeHandler* h = GetResourceTypeHandler(e->subType)) h->EntryLoaded(id);
}

// Answers for a pending entry too, unlike DTP_GetLoadedData.
void* DTPDataSection::GetBaseResourcePointer(int32_t id) {
    DTPEntryHeader* e = Entry(id);
    return e ? DataOf(e) : nullptr;
}

// The whole block as the allocator reports it, header included.
uint32_t DTPDataSection::GetResourceSize(int32_t id) {
    DTPEntryHeader* e = Entry(id);
    return e ? static_cast<uint32_t>(GetResourceAllocator()->GetBlockSize(e)) : 0;
}

uint32_t DTPDataSection::GetResourceDataSize(int32_t id) {
    const uint32_t size = GetResourceSize(id);
    return size > sizeof(DTPEntryHeader) ? static_cast<uint32_t>(size - sizeof(DTPEntryHeader)) : 0;
}

int32_t DTPDataSection::GetRefCount(int32_t id) {
    DTPEntryHeader* e = Entry(id);
    return e ? e->refCount : 0;
}

uint16_t DTPDataSection::GetResourceArg(int32_t id) {
    DTPEntryHeader* e = Entry(id);
    return e ? e->arg : 0;
}

int32_t DTPDataSection::FindResource(uint32_t id) {
    DTPEntryHeader* e = Entry(id);
    return (e && e->refCount > 0) ? static_cast<int32_t>(id) : -1;
}

void* DTP_GetLoadedData(uint32_t id) {
    DTPEntryHeader* e = Entry(id);
    return (e && !e->pending) ? DataOf(e) : nullptr;
}

uint32_t DTP_GetLoadedDataSize(uint32_t id) {
    DTPEntryHeader* e = Entry(id);
    if (!e || e->pending) return 0;
    const uint64_t block = GetResourceAllocator()->GetBlockSize(e);
    return block > sizeof(DTPEntryHeader) ? static_cast<uint32_t>(block - sizeof(DTPEntryHeader)) : 0;
}

void DTP_ClearStore() {
    for (auto& e : s_store) {
        if (e) GetResourceAllocator()->Free(e);
        e = nullptr;
    }
}

// Null turns the hook off; ReleaseResource tests for it.
void SetDTPSoundReleaseHook(DTPSoundReleaseHook hook) { s_soundReleaseHook = hook; }
