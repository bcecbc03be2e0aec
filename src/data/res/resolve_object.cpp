/*
 * Loads RES files section by section and keeps the objects in one list, where unfiltered ones are
 * shared by name and reference count. Load pairs a ResolveObject with a ResolveReceiver, a state
 * machine that ReceiveData drives through header, names and sections, asking each section's
 * handler for a handle, feeding it data and patching references. ReceiveCompleted moves the new
 * handles into the object's table, loads the files it names and calls back; ReceiveCancelled gives
 * started handles back instead. Reloads put a new receiver on an existing object.
 */
#include "data/res/resolve_object.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/fatal/fatal_error.h"
#include "core/debug/debug_channels.h"
#include "core/memory/arena.h"
#include "data/fs/multi_file_system.h"

namespace {

ResolveObject* s_resolveObjects = nullptr;

void DefaultCorruptHandler(const char* fileName, const char* reason) {
    FatalError("Corrupt RES file %s: %s\n", fileName, reason);
}

ResolveCorruptHandler s_corruptHandler = &DefaultCorruptHandler;
// Set by a handler's start call through ResolveRejectLoadingFile.
std::string s_startRejection;
bool s_startRejected = false;
ResolveDiagnosticHook s_diagnosticHook = nullptr;

void Diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Diagnostic(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    QEL_DPRINTF(g_dcResource, "%s", text);
    if (s_diagnosticHook) s_diagnosticHook(text);
}

// The file-name text of a receiver whose object may be gone.
const char* NameOf(const ResolveObject* object) { return object ? object->GetName() : "(released)"; }

void DependencyLoaded(void*, void*, void*, ResolveObject* object) {
    if (!object || object->GetResourceTable().empty()) return;
    const ResolveTableEntry& first = object->GetResourceTable().front();
    if (ResolveSection* handler = GetSectionHandler(first.type)) handler->SetResolveObject(first.handle, object);
}

void* FirstBasePointer(const std::vector<ResolveTableEntry>& table) {
    if (table.empty()) return nullptr;
    ResolveSection* handler = GetSectionHandler(table.front().type);
    return handler ? handler->GetBaseResourcePointer(table.front().handle) : nullptr;
}

// Entries still at kResHandleNew and entries of type 1 are passed over; ReceiveCancelled leaves
// both alone as well, so the two ways of giving handles back agree.
void ReleaseEntry(const ResolveTableEntry& e) {
    if (e.type == 1 || e.handle == kResHandleNew) return;
    if (ResolveSection* handler = GetSectionHandler(e.type)) handler->ReleaseResource(e.handle);
}

}  // namespace

void SetResolveCorruptHandler(ResolveCorruptHandler handler) {
    s_corruptHandler = handler ? handler : &DefaultCorruptHandler;
}

void SetResolveDiagnosticHook(ResolveDiagnosticHook hook) { s_diagnosticHook = hook; }

void ResolveRejectLoadingFile(const char* why) {
    if (s_startRejected) return;  // the first fault found is the one reported
    s_startRejected = true;
    s_startRejection = why ? why : "rejected by its section handler";
}

// ---------------------------------------------------------------------------
// ResolveObject

ResolveObject::ResolveObject(const char* name) : m_name(name ? name : "") {
    // Linked in before a read is requested, so a second Load of the same name finds this object
    // while its file is still loading and shares it.
    m_next = s_resolveObjects;
    s_resolveObjects = this;
}

ResolveObject::~ResolveObject() {
    Unlink();
    std::vector<ResolveObject*> dependencies;
    dependencies.swap(m_dependencies);
    for (ResolveObject* d : dependencies)
        if (d) d->Release();
}

void ResolveObject::Unlink() {
    for (ResolveObject** link = &s_resolveObjects; *link; link = &(*link)->m_next) {
        if (*link != this) continue;
        *link = m_next;
        break;
    }
    m_next = nullptr;
}

void ResolveObject::SetSectionFilter(const std::vector<ResolveSectionFilterEntry>& filter) {
    // The flag matters apart from the list: an empty filter selects no section, and a filtered
    // object is left out of FindResolveObject because it may hold just a part of its file.
    m_hasFilter = true;
    m_filter = filter;
}

// Returns an object with one more reference for the caller, or null when the file does not exist
// or no read can be requested. A shared object is returned as it is, perhaps still loading: the
// callback is not called for it, and outPointer is written just when its table has entries.
ResolveObject* ResolveObject::Load(const char* name, ResolveCallback callback, void* userData, void* context,
                                   void** outPointer, int32_t priority) {
    if (ResolveObject* shared = FindResolveObject(name)) {
        if (outPointer && !shared->m_table.empty()) *outPointer = FirstBasePointer(shared->m_table);
        ++shared->m_refCount;
        return shared;
    }
    qel::FileSystem* fs = GetMultiFileSystem();
    // The disk layer accepts a request for any name and retries the open for
    // ever; a file no layer has is refused here.
    if (!fs || !name || !fs->FileExists(name)) {
        QEL_DPRINTF(g_dcResource, "[ResolveObject::Load] %s not found\n", name ? name : "(null)");
        return nullptr;
    }
    auto* object = new ResolveObject(name);
    auto* receiver = new ResolveReceiver(object, kSectionFilterAll);
    receiver->m_callback = callback;
    receiver->m_userData = userData;
    receiver->m_context = context;
    receiver->m_outPointer = outPointer;
    object->m_receiver = receiver;
    qel::FileRequest* request = fs->RequestRead(receiver, name, 0);
    if (!request) {
        delete receiver;
        delete object;
        return nullptr;
    }
    object->m_request = request;
    receiver->m_request = request;
    request->Submit(priority);
    ++object->m_refCount;
    return object;
}

// Returns the number of references left; after the last one the object is deleted and the pointer
// must not be used. If a read is still running then, it is cancelled, and its receiver lives on
// without the object until the file system reports the end.
int32_t ResolveObject::Release() {
    if (m_refCount <= 0) return 0;
    if (m_refCount == 1 && m_request) {
        // The read's receiver releases what it began when it hears of the cancel.
        m_request->Cancel();
        // Tested because a cancel reported inside the call above would have cleared it. Handles
        // that a language reload has already released must leave m_table before it is walked
        // below, or they would be released twice. Clearing m_object keeps the receiver from
        // touching the deleted object.
        if (m_receiver) {
            m_receiver->DropReleasedFromObjectTable();
            m_receiver->m_object = nullptr;
        }
        m_request = nullptr;
        m_receiver = nullptr;
    }
    if (--m_refCount > 0) return m_refCount;
    std::vector<ResolveTableEntry> table;
    table.swap(m_table);
    for (const ResolveTableEntry& e : table) ReleaseEntry(e);
    delete this;
    return 0;
}

void ReleaseResolveObjectRef(ResolveObject** holder) {
    if (!holder || !*holder) return;
    if ((*holder)->Release() == 0) *holder = nullptr;
}

ResolveObject* FindResolveObject(const char* name) {
    if (!name) return nullptr;
    for (ResolveObject* o = s_resolveObjects; o; o = o->GetNext())
        if (!o->m_hasFilter && strcasecmp(o->GetName(), name) == 0) return o;
    return nullptr;
}

ResolveObject* FirstResolveObject() { return s_resolveObjects; }

// Takes over the receiver: it is deleted here if no request can be made, and by its own end
// callback otherwise. The object's m_request marks the reload as running, which keeps a second
// reload off and lets a final Release cancel it. No reference is added to the object.
void ResolveReceiver::StartReload(qel::FileSystem* fs, ResolveReceiver* receiver, int32_t priority) {
    ResolveObject* o = receiver->m_object;
    qel::FileRequest* request = fs->RequestRead(receiver, o->GetName(), 0);
    if (!request) {
        delete receiver;
        return;
    }
    receiver->m_request = request;
    o->m_request = request;
    o->m_receiver = receiver;
    request->Submit(priority);
}

void ReloadResolveObjects(uint8_t type, bool wait) {
    qel::FileSystem* fs = GetMultiFileSystem();
    if (!fs) return;
    for (ResolveObject* o = s_resolveObjects; o; o = o->m_next) {
        const int32_t state = o->m_request ? o->m_request->GetState() : -1;
        Diagnostic("Reloading RES %s (%s)\n", o->GetName(),
                   !o->m_request ? "loaded" : state == qel::kFileRequestReading ? "began load" : "queued");
        // A file still being read starts its sections of this type when the
        // read reaches them; a second reader would take over its request.
        if (o->m_request) continue;
        auto* receiver = new ResolveReceiver(o, type);
        ResolveReceiver::StartReload(fs, receiver, qel::kFilePriorityBackground);
    }
    if (wait) fs->Synchronize();
}

void ReloadResolveObjectsForLanguage(uint32_t oldMask, uint32_t newMask) {
    if (oldMask == newMask) return;
    qel::FileSystem* fs = GetMultiFileSystem();
    if (!fs) return;
    const uint32_t differing = oldMask ^ newMask;
    for (ResolveObject* o = s_resolveObjects; o; o = o->m_next) {
        // If every differing bit is set in all section masks, their validity is the same for both
        // language masks and no reload is needed. From mask 1 to mask 2 the differing bits are 3;
        // an m_languageAnd whose low two bits are 01 gives 1 instead of 3, so the file is read
        // again.
        if ((o->m_languageAnd & differing) == differing) continue;
        if (o->m_request) continue;  // see ReloadResolveObjects
        Diagnostic("Reloading RES %s\n", o->GetName());
        auto* receiver = new ResolveReceiver(o, kSectionFilterAll);
        receiver->m_reload = true;
        receiver->m_oldMask = oldMask;
        receiver->m_oldTable = o->m_table;
        ResolveReceiver::StartReload(fs, receiver, qel::kFilePriorityNormal);
    }
}

// ---------------------------------------------------------------------------
// ResolveReceiver

ResolveReceiver::ResolveReceiver(ResolveObject* object, uint8_t typeFilter)
    : m_object(object), m_typeFilter(typeFilter) {}

void ResolveReceiver::ReceiveStarted(qel::FileRequest* request, uint32_t totalSize) {
    if (!m_request) m_request = request;
    m_totalSize = totalSize;
    m_totalKnown = true;
}

// Reports the first fault and ignores later ones. If the handler returns, the receiver stays in
// kDone and the clean-up is left to ReceiveCancelled. Callers pass false for cancelRead when the
// read is already over and there is nothing to cancel.
void ResolveReceiver::Corrupt(const char* why, bool cancelRead) {
    if (m_corrupt) return;
    const char* name = NameOf(m_object);
    QEL_DPRINTF(g_dcResource, "[ResolveReceiver] %s: %s\n", name, why);
    s_corruptHandler(name, why);
    m_corrupt = true;
    m_state = kDone;
    if (cancelRead && m_request) m_request->Cancel();
}

void ResolveReceiver::BadVersion(uint32_t version) {
    if (s_corruptHandler == &DefaultCorruptHandler)
        FatalError("Wrong RES version data %x, code %x\nrebuild of %s needed\n", version, kResVersion,
                   NameOf(m_object));
    Corrupt("wrong version");
}

// Runs once the header and all records are collected. The layout check comes before a section is
// started, and m_handles and m_complete get one entry per section so that they can be indexed by
// section number.
bool ResolveReceiver::ParseHeader() {
    m_header = LoadResHeader(m_headerBytes.data());
    m_records.resize(m_header.sectionCount);
    for (uint32_t i = 0; i < m_header.sectionCount; ++i)
        m_records[i] = LoadResSectionRecord(m_headerBytes.data() + kResHeaderSize + size_t{20} * i);
    std::string why;
    if (!CheckResLayout(m_header, m_records, m_totalSize, &why)) {
        Reject(why);
        return false;
    }
    m_handles.assign(m_header.sectionCount, kResHandleNone);
    m_complete.assign(m_header.sectionCount, 0);
    return true;
}

// Asks the handler for a handle for section i. The handler can object by calling
// ResolveRejectLoadingFile during the call, which rejects the whole file. The handle is returned
// even then, because the callers record it as started and ReceiveCancelled has to give it back.
int32_t ResolveReceiver::StartSection(uint32_t i, bool* doNotLoad) {
    ResSectionRecord& r = m_records[i];
    ResolveSection* handler = GetSectionHandler(r.type);
    *doNotLoad = false;
    handler->SetLoadingFileName(NameOf(m_object));
    s_startRejected = false;
    int32_t handle;
    if (m_typeFilter == 6) {
        handle = handler->StartDeviceResource(r.id, r.handlerArg, r.dataSize, doNotLoad);
    } else {
        handle = handler->StartTypedResource(r.id, r.SubType(), r.handlerArg, r.dataSize, doNotLoad);
    }
    handler->SetLoadingFileName(nullptr);
    if (s_startRejected) {
        s_startRejected = false;
        Reject("section " + std::to_string(i) + ": " + s_startRejection);
        return handle;
    }
    // A single-type reload reads its sections whatever the handler answers,
    // except a device reload: a shared device resource another file created is
    // not this file's to overwrite.
    if (m_typeFilter != kSectionFilterAll && m_typeFilter != 6) *doNotLoad = false;
    return handle;
}

// Works in two passes: the first gives every record a handle state and a do-not-load flag, the
// second starts the chosen ones in record order. If the second stops early, the sections after it
// stay at kResHandleNew, which counts as not started.
void ResolveReceiver::SelectAndStart() {
    const uint32_t languages = GetMultiFileSystem() ? GetMultiFileSystem()->GetLanguageMask() : 0xFFFFFFFFu;
    m_newMask = languages;
    const uint32_t n = m_header.sectionCount;
    uint32_t languageAnd = 0xFFFFFFFFu;
    m_started.assign(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        ResSectionRecord& r = m_records[i];
        r.flags &= static_cast<uint8_t>(~kSectionDoNotLoad);
        const bool passes = Passes(r);
        // Every bit of the current language mask must be in the section's mask: with languages at
        // 2 a mask of 3 is valid and a mask of 1 is not.
        const bool valid = (r.languageMask & languages) == languages;
        // Sections that are not valid now are counted too, since a language change may bring them
        // in.
        if (passes) languageAnd &= r.languageMask;
        m_handles[i] = (passes && valid) ? kResHandleNew : kResHandleNone;
        if (m_handles[i] != kResHandleNew) r.flags |= kSectionDoNotLoad;
    }
    for (uint32_t i = 0; i < n && !m_corrupt; ++i) {
        if (m_handles[i] != kResHandleNew) continue;
        ResSectionRecord& r = m_records[i];
        if (!GetSectionHandler(r.type)) {
            Reject("section " + std::to_string(i) + " has type " + std::to_string(r.type) + ", which has no handler");
            return;
        }
        if (m_typeFilter == kSectionFilterAll && m_object && m_object->m_hasFilter) {
            const auto& filter = m_object->m_filter;
            const bool listed = std::any_of(filter.begin(), filter.end(), [&r](const ResolveSectionFilterEntry& f) {
                return f.id == r.id && f.type == r.type;
            });
            if (!listed) {
                r.flags |= kSectionDoNotLoad;
                continue;
            }
        }
        bool doNotLoad = false;
        m_handles[i] = StartSection(i, &doNotLoad);
        m_started[i] = 1;
        if (doNotLoad) r.flags |= kSectionDoNotLoad;
        // Added even when the handler wants no data, because the handle it returned has to be
        // released with the object. A language reload matches these entries to the records by
        // their order.
        m_newTable.push_back(ResolveTableEntry{m_handles[i], r.type, r.dataSize});
    }
    if (m_object) m_object->m_languageAnd = languageAnd;
}

// Takes an object from the old mask to the new one: sections valid for both keep their handles,
// those losing validity are replaced in place or released, and new ones are started. Starting
// waits for a second pass, because a new section can take over the handle of an old one further
// down the file.
void ResolveReceiver::SelectAndStartForLanguageReload() {
    const uint32_t newMask = GetMultiFileSystem() ? GetMultiFileSystem()->GetLanguageMask() : 0xFFFFFFFFu;
    m_newMask = newMask;
    const uint32_t n = m_header.sectionCount;
    auto validFor = [](const ResSectionRecord& r, uint32_t mask) { return (r.languageMask & mask) == mask; };
    auto listed = [this](const ResSectionRecord& r) {
        if (!m_object || !m_object->m_hasFilter) return true;
        const auto& f = m_object->m_filter;
        return std::any_of(f.begin(), f.end(), [&r](const auto& e) { return e.id == r.id && e.type == r.type; });
    };
    // The old table holds, in order, the sections valid for the old mask.
    std::vector<int32_t> oldHandle(n, kResHandleNone);
    // For three records of which the first and third were valid, a table of a, b gives oldHandle
    // a, none, b. Unlisted sections made no entry, so they must not advance k.
    size_t k = 0;
    for (uint32_t i = 0; i < n; ++i) {
        m_records[i].flags &= static_cast<uint8_t>(~kSectionDoNotLoad);
        if (validFor(m_records[i], m_oldMask) && listed(m_records[i]) && k < m_oldTable.size())
            oldHandle[i] = m_oldTable[k++].handle;
    }
    m_started.assign(n, 0);
    std::vector<int32_t> replacedBy(n, -1);  // new-only section -> handle it takes over
    std::vector<uint8_t> keep(n, 0);
    for (uint32_t i = 0; i < n && !m_corrupt; ++i) {
        ResSectionRecord& r = m_records[i];
        const bool vo = validFor(r, m_oldMask), vn = validFor(r, newMask);
        if (!GetSectionHandler(r.type)) {
            if (vo || vn) Reject("section type " + std::to_string(r.type) + " has no handler");
            continue;
        }
        if (vo && vn) {
            keep[i] = 1;
        } else if (vo && listed(r)) {
            ResolveSection* handler = GetSectionHandler(r.type);
            bool replaced = false;
            if (handler->CanReplaceResource(r)) {
                // Looks for a section valid just for the new mask, with the same id and type, that
                // no other old section has claimed. The handle passes to it unchanged, so whatever
                // stored the handle can keep it.
                for (uint32_t j = 0; j < n; ++j) {
                    const ResSectionRecord& q = m_records[j];
                    if (j == i || q.id != r.id || q.type != r.type || validFor(q, m_oldMask) || !validFor(q, newMask) ||
                        replacedBy[j] != -1)
                        continue;
                    handler->ReplaceResource(oldHandle[i], q);
                    replacedBy[j] = oldHandle[i];
                    replaced = true;
                    break;
                }
            }
            if (!replaced) {
                ReleaseEntry(ResolveTableEntry{oldHandle[i], r.type, r.dataSize});
                // The object's table still lists this released handle; the note lets
                // DropReleasedFromObjectTable remove it if the read does not complete.
                m_releasedOld.push_back(ResolveTableEntry{oldHandle[i], r.type, r.dataSize});
            }
        }
    }
    for (uint32_t i = 0; i < n && !m_corrupt; ++i) {
        ResSectionRecord& r = m_records[i];
        const bool vn = validFor(r, newMask);
        if (keep[i]) {
            m_handles[i] = oldHandle[i];
            r.flags |= kSectionDoNotLoad;
            m_newTable.push_back(ResolveTableEntry{oldHandle[i], r.type, r.dataSize});
        } else if (vn && replacedBy[i] != -1) {
            // The data will be read, as the do-not-load flag is clear, but the section is not
            // marked as started: until the read completes the handle belongs to the object's old
            // table, and a cancel must leave it there.
            m_handles[i] = replacedBy[i];
            m_newTable.push_back(ResolveTableEntry{m_handles[i], r.type, r.dataSize});
        } else if (vn && listed(r)) {
            bool doNotLoad = false;
            m_handles[i] = StartSection(i, &doNotLoad);
            m_started[i] = 1;
            if (doNotLoad) r.flags |= kSectionDoNotLoad;
            m_newTable.push_back(ResolveTableEntry{m_handles[i], r.type, r.dataSize});
        } else {
            m_handles[i] = kResHandleNone;
            r.flags |= kSectionDoNotLoad;
        }
    }
}

// Turns the references in the section just read into values that work in memory. Tables 0, 1 and 4
// store the arena offset of a target, tables 2 and 3 a handle found by id. False means the file
// was rejected; a target missing for table 1 or 4 is reported, stored as 0 and does not stop the
// load.
bool ResolveReceiver::ApplyFixups() {
    const ResSectionRecord& self = m_records[m_current];
    bool present[kSectionTypeCount];
    GetSectionHandlerPresence(present);
    std::vector<ResFixup> fixups;
    std::string why;
    if (!DecodeFixupBlock(m_fixups.data(), static_cast<uint32_t>(m_fixups.size()), m_current, m_records, present,
                          &fixups, &why)) {
        Reject("section " + std::to_string(m_current) + ": " + why);
        return false;
    }
    ResolveSection* handler = GetSectionHandler(self.type);
    auto* data = static_cast<uint8_t*>(handler->GetResourceDataPointer(m_handles[m_current]));
    if (!data) return true;  // nothing in memory to patch
    // The record's size bounded the patches above; the resource the handler
    // gave may be smaller (one shared with another file): both must hold them.
    const uint64_t room = handler->GetResourceDataSize(m_handles[m_current]);
    for (const ResFixup& f : fixups) {
        // The 64-bit sum cannot wrap for a large offset. A resource of 100 bytes accepts a patch
        // at 96 and refuses one at 97. This runs over all patches before the first word is
        // written.
        if (uint64_t{f.patchOffset} + 4 > room) {
            Reject("section " + std::to_string(m_current) + ": table " + std::to_string(f.table) +
                   " patches outside its resource (" + std::to_string(room) + " bytes)");
            return false;
        }
    }
    const char* name = NameOf(m_object);
    for (const ResFixup& f : fixups) {
        uint8_t* word = data + f.patchOffset;
        switch (f.table) {
            case 0:
                qel::StoreLE32(word, qel::ArenaOffsetOf(data + f.targetOffset));
                break;
            case 1: {
                const ResSectionRecord& other = m_records[f.section];
                const bool loaded = f.section < m_started.size() && m_started[f.section] &&
                                    m_handles[f.section] != kResHandleNew;
                uint8_t* base = nullptr;
                // In a language reload, kept and replaced sections have handles without being
                // marked as started, so any handle other than kResHandleNone is accepted there.
                if (loaded || (m_reload && m_handles[f.section] != kResHandleNone)) {
                    if (ResolveSection* h = GetSectionHandler(other.type))
                        base = static_cast<uint8_t*>(h->GetResourceDataPointer(m_handles[f.section]));
                }
                if (!base) {
                    Diagnostic("Resource %d (type %d, file %s) refers to section %u, which is not loaded\n",
                               static_cast<int32_t>(self.id), self.type, name, f.section);
                    qel::StoreLE32(word, 0);
                    break;
                }
                qel::StoreLE32(word, qel::ArenaOffsetOf(base + f.targetOffset));
                break;
            }
            case 2: {
                const uint32_t id = qel::LoadLE32(word);
                qel::StoreLE32(word, static_cast<uint32_t>(GetSectionHandler(f.type)->FindResource(id)));
                break;
            }
            case 3: {
                // The low half of the word holds the low 16 bits of the id, and the upper half is
                // kept. With idHigh 0x12 and a word of 0xABCD3456 the id is 0x123456, and a handle
                // of 7 makes the word 0xABCD0007.
                const uint32_t id = (f.idHigh << 16) + qel::LoadLE16(word);
                const uint32_t handle = static_cast<uint32_t>(GetSectionHandler(f.type)->FindResource(id));
                qel::StoreLE32(word, (qel::LoadLE32(word) & 0xFFFF0000u) | handle);
                break;
            }
            case 4: {
                const uint32_t id = qel::LoadLE32(word);
                if (!CheckFixupWord(f, id, qel::ArenaSize(), &why)) {
                    Reject("section " + std::to_string(m_current) + ": " + why);
                    return false;
                }
                ResolveSection* h = GetSectionHandler(f.type);
                const int32_t handle = h->FindResource(id);
                if (handle == kResHandleNew) {
                    Diagnostic("Resource %d (type %d, file %s) can't find resource %d (type %d)",
                               static_cast<int32_t>(self.id), self.type, name, static_cast<int32_t>(id), f.type);
                    qel::StoreLE32(word, 0);
                    break;
                }
                qel::StoreLE32(word, qel::ArenaOffsetOf(h->GetBaseResourcePointer(handle)));
                break;
            }
        }
    }
    return true;
}

void ResolveReceiver::NextSectionOrDone() {
    const ResSectionRecord& r = m_records[m_current];
    const bool last = m_current + 1 >= m_header.sectionCount;
    const uint64_t end = ResSectionEnd(m_sectionStart, r, last, Aligned());
    ++m_current;
    if (last) {
        m_state = kDone;
        return;
    }
    m_partEnd = end;
    m_afterSkip = kNextSection;
    m_state = kSkip;
}

void ResolveReceiver::FinishSection() {
    const ResSectionRecord& r = m_records[m_current];
    // Patching comes before HandleResourceEnd so that the handler finishes with resolved data. If
    // it fails the section stays incomplete, and ReceiveCancelled then calls HandleResourceCancel
    // for it instead of ReleaseResource.
    if (!m_fixups.empty() && !ApplyFixups()) return;
    GetSectionHandler(r.type)->HandleResourceEnd(m_handles[m_current], r);
    m_complete[m_current] = 1;
    m_fixups.clear();
    NextSectionOrDone();
}

// Uses as much of the offer as the current state allows and returns the number of bytes consumed,
// counted from offset. m_pos is the absolute file position, and a part can arrive split over
// several calls, so progress is kept in members. A return value above size makes the file system
// skip ahead. Without an object, or after a fault, offers are swallowed whole.
uint32_t ResolveReceiver::ReceiveData(const void* data, uint32_t size, uint32_t offset) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!m_object || m_corrupt) return size;
    if (offset != m_pos) {
        // Bytes were lost or repeated below: nothing here can be trusted.
        Corrupt("the read skipped bytes the parser needs");
        return size;
    }
    const uint64_t end = uint64_t{offset} + size;
    auto consumed = [&]() { return static_cast<uint32_t>(m_pos - offset); };
    for (;;) {
        if (m_corrupt) return size;
        const uint64_t avail = end - m_pos;
        const uint8_t* p = bytes + (m_pos - offset);
        switch (m_state) {
            case kHeader: {
                m_parsing = true;
                // Collected in two steps: the fixed header first, then, with the section count at
                // byte 20 known, the records behind it.
                size_t need = m_headerBytes.size() < kResHeaderSize
                                  ? kResHeaderSize
                                  : kResHeaderSize + size_t{kResSectionRecordSize} * LoadLE32At(20);
                const size_t n = std::min<uint64_t>(avail, need - m_headerBytes.size());
                m_headerBytes.insert(m_headerBytes.end(), p, p + n);
                m_pos += n;
                if (m_headerBytes.size() >= 4 && LoadLE32At(0) != kResVersion) {
                    BadVersion(LoadLE32At(0));
                    return size;
                }
                if (m_headerBytes.size() == kResHeaderSize) {
                    const uint64_t count = LoadLE32At(20);
                    // The 64-bit product cannot wrap, and the test keeps a huge count from making
                    // the receiver collect more records than the file can hold.
                    if (!m_totalKnown || count * kResSectionRecordSize > m_totalSize - kResHeaderSize) {
                        Corrupt("section records run past the end of the file");
                        return size;
                    }
                    need = kResHeaderSize + size_t{kResSectionRecordSize} * count;
                }
                if (m_headerBytes.size() < need) {
                    if (m_pos == end) return consumed();
                    continue;
                }
                if (!ParseHeader()) return size;
                if (m_reload)
                    SelectAndStartForLanguageReload();
                else
                    SelectAndStart();
                if (m_corrupt) return size;
                // The caller gets the address as soon as the handles exist, before the sections'
                // data has been read; an empty table gives null.
                if (m_object && m_outPointer) *m_outPointer = FirstBasePointer(m_newTable);
                m_names.clear();
                m_partEnd = m_pos + m_header.nameBlockSize;
                m_state = kNames;
                continue;
            }
            case kNames: {
                const uint64_t n = std::min<uint64_t>(avail, m_partEnd - m_pos);
                m_names.insert(m_names.end(), p, p + n);
                m_pos += n;
                if (m_pos < m_partEnd) return consumed();
                m_partEnd = ResSectionsStart(m_header);
                m_afterSkip = kNextSection;
                m_current = 0;
                m_state = kSkip;
                continue;
            }
            case kSkip: {
                // A skip past the end of the file ends the file (and keeps the
                // consumption within 32 bits).
                if (m_totalKnown && m_partEnd > std::max<uint64_t>(m_totalSize, end))
                    m_partEnd = std::max<uint64_t>(m_totalSize, end);
                if (m_partEnd > end) {
                    // Not all offered: the file system skips the rest unread.
                    m_pos = m_partEnd;
                    m_state = m_afterSkip;
                    // With 200 bytes offered at 1000 and m_partEnd at 5000 this returns 4000, and
                    // the next offer has to start at 5000 or it is taken for lost bytes.
                    return static_cast<uint32_t>(m_partEnd - offset);
                }
                m_pos = std::max(m_pos, m_partEnd);
                m_state = m_afterSkip;
                continue;
            }
            case kNextSection: {
                if (m_current >= m_header.sectionCount) {
                    m_state = kDone;
                    continue;
                }
                // Adds up a run of unwanted sections so that it is passed in one skip; if no
                // wanted section follows, the rest of the file is not parsed.
                uint64_t pos = m_pos;
                uint32_t i = m_current;
                for (; i < m_header.sectionCount && m_records[i].DoNotLoad(); ++i)
                    pos = ResSectionEnd(pos, m_records[i], i + 1 == m_header.sectionCount, Aligned());
                if (i >= m_header.sectionCount) {
                    m_current = i;
                    m_state = kDone;
                    continue;
                }
                m_current = i;
                m_partEnd = pos;
                m_afterSkip = kBeginSection;
                m_state = kSkip;
                continue;
            }
            case kBeginSection: {
                m_sectionStart = m_pos;
                m_fixups.clear();
                m_partEnd = m_pos + m_records[m_current].FixupSize();
                m_state = kFixups;
                continue;
            }
            case kFixups: {
                const uint64_t n = std::min<uint64_t>(avail, m_partEnd - m_pos);
                m_fixups.insert(m_fixups.end(), p, p + n);
                m_pos += n;
                if (m_pos < m_partEnd) return consumed();
                const ResSectionRecord& r = m_records[m_current];
                // A section without data is complete at once: its patches are dropped and
                // HandleResourceEnd is not called, though HandleResourceLoaded still is when the
                // read completes.
                if (r.dataSize == 0) {
                    m_fixups.clear();
                    m_complete[m_current] = 1;
                    NextSectionOrDone();
                    continue;
                }
                m_dataStart = ResSectionDataStart(m_sectionStart, r, Aligned());
                m_partEnd = m_dataStart;
                m_afterSkip = Passes(r) ? kData : kSkipData;
                m_state = kSkip;
                continue;
            }
            case kData: {
                const ResSectionRecord& r = m_records[m_current];
                const uint64_t dataEnd = m_dataStart + r.dataSize;
                const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(avail, dataEnd - m_pos));
                if (n) {
                    ResolveSection* handler = GetSectionHandler(r.type);
                    // The handler may take less than it is given: for 100 of 300 bytes m_pos moves
                    // by 100 and the rest is offered again later. The min keeps an answer above n
                    // from moving m_pos past the section's data.
                    const uint32_t taken = std::min(
                        n, handler->HandleResourceData(m_handles[m_current], p, n,
                                                       static_cast<uint32_t>(m_pos - m_dataStart)));
                    m_pos += taken;
                    if (taken < n) return consumed();
                }
                if (m_pos < dataEnd) return consumed();
                FinishSection();
                continue;
            }
            case kSkipData: {
                const ResSectionRecord& r = m_records[m_current];
                m_partEnd = m_dataStart + r.dataSize;
                m_afterSkip = kNextSection;
                m_state = kSkip;
                ++m_current;
                if (m_current >= m_header.sectionCount) m_state = kDone;
                continue;
            }
            case kDone:
            default: {
                // Nothing more is wanted: skip the rest of the file unread.
                const uint64_t rest = m_totalKnown && m_totalSize > end ? m_totalSize : end;
                m_pos = rest;
                return static_cast<uint32_t>(rest - offset);
            }
        }
    }
}

// Needed when a language reload ends early, by a cancel or by Release. One entry is removed per
// released handle, so a handle listed twice keeps its other entry.
void ResolveReceiver::DropReleasedFromObjectTable() {
    if (!m_object) return;
    auto& table = m_object->m_table;
    for (const ResolveTableEntry& gone : m_releasedOld) {
        auto it = std::find_if(table.begin(), table.end(), [&gone](const ResolveTableEntry& e) {
            return e.type == gone.type && e.handle == gone.handle;
        });
        if (it != table.end()) table.erase(it);
    }
    m_releasedOld.clear();
}

// Gives back what this read started and leaves the object's earlier table in place. The load
// callback is not called, and an object whose first read is cancelled stays in the list with an
// empty table until it is released.
void ResolveReceiver::ReceiveCancelled(qel::FileRequest* request) {
    DropReleasedFromObjectTable();
    if (m_parsing) {
        m_fixups.clear();
        for (uint32_t i = 0; i < m_started.size(); ++i) {
            if (!m_started[i] || m_handles[i] == kResHandleNew) continue;
            const ResSectionRecord& r = m_records[i];
            ResolveSection* handler = GetSectionHandler(r.type);
            if (!handler || r.type == 1) continue;
            // A finished section, or one the handler wanted no data for, is released like a loaded
            // resource; one cut off before its end is cancelled instead.
            if (m_complete[i] || r.DoNotLoad())
                handler->ReleaseResource(m_handles[i]);
            else
                handler->HandleResourceCancel(m_handles[i]);
        }
    }
    m_newTable.clear();
    if (m_object) {
        m_object->m_request = nullptr;
        m_object->m_receiver = nullptr;
    }
    (m_request ? m_request : request)->Release();
    delete this;
}

void ResolveReceiver::ReceiveCompleted(qel::FileRequest* request) {
    ResolveObject* object = m_object;
    if (!object) {
        // Released while the last bytes were in flight: behave as a cancel.
        ReceiveCancelled(request);
        return;
    }
    bool whole = m_handles.size() == m_header.sectionCount && !m_headerBytes.empty() && m_state != kHeader;
    for (uint32_t i = 0; whole && i < m_header.sectionCount; ++i)
        whole = m_records[i].DoNotLoad() || m_complete[i];
    if (!whole) {
        Corrupt("the file ended before its last section", false);
        // The read is over; a handler that returned gets the cancel path.
        ReceiveCancelled(request);
        return;
    }
    if (m_typeFilter != kSectionFilterAll) {
        // A single-type reload made entries for that type alone, so the other old entries are
        // carried over. Where a start returned the same handle again, the old entry's reference is
        // released, leaving one for the one entry. From A, B, C with B reloaded under its old
        // handle, the table becomes B, A, C.
        for (const ResolveTableEntry& old : object->m_table) {
            const bool twin = std::any_of(m_newTable.begin(), m_newTable.end(), [&old](const ResolveTableEntry& e) {
                return e.type == old.type && e.handle == old.handle;
            });
            if (twin)
                ReleaseEntry(old);
            else
                m_newTable.push_back(old);
        }
    }
    object->m_table = m_newTable;
    // Runs after all wanted sections are complete and the object's table is set, so a handler can
    // follow references into other sections of the file.
    for (uint32_t i = 0; i < m_header.sectionCount; ++i) {
        const ResSectionRecord& r = m_records[i];
        if (r.DoNotLoad()) continue;
        if (ResolveSection* handler = GetSectionHandler(r.type)) handler->HandleResourceLoaded(m_handles[i], r);
    }
    (m_request ? m_request : request)->Release();
    // Cleared before dependencies and the callback run: the object counts as loaded from here on,
    // so a Release made there does not try to cancel the finished request.
    object->m_request = nullptr;
    object->m_receiver = nullptr;
    for (size_t at = 0; at < m_names.size();) {
        const char* name = m_names.data() + at;
        // Names end with a zero byte and empty ones are passed over: the bytes a, 0, 0, b, 0 give
        // names at 0 and 3. The bound keeps a last name without its zero byte inside the buffer.
        const size_t len = strnlen(name, m_names.size() - at);
        at += len + 1;
        if (len == 0) continue;
        char path[512];
        std::snprintf(path, sizeof path, "%s%.*s.res", GetResolveDataRoot(), static_cast<int>(len), name);
        // A file naming itself would hold its own last reference.
        if (FindResolveObject(path) == object) continue;
        // Each dependency holds one reference, which the object's destructor gives back. The loads
        // are merely submitted here, so they can finish after the callback below; a file that is
        // not found gives null and is passed over.
        if (ResolveObject* dependency = ResolveObject::Load(path, &DependencyLoaded, nullptr, nullptr, nullptr,
                                                            qel::kFilePriorityNormal))
            object->m_dependencies.push_back(dependency);
    }
    const bool reload = m_reload || m_typeFilter != kSectionFilterAll;
    // Comes last because the callback may release the object, which is not used after it.
    if (!reload && m_callback) m_callback(FirstBasePointer(object->m_table), m_userData, m_context, object);
    delete this;
}
