// Resource files as loaded objects. ResolveObject is one loaded (or loading)
// resource file, shared by name and reference counted; ResolveReceiver parses
// the file as it streams in through the multi file system, hands each section
// to its handler, applies the section's fixups and, when the file is complete,
// loads the files it depends on.
//
// Fixups write 32-bit words: where a pointer is meant, the word is the Ref32
// offset of the target (section data lives in the engine arena). A file whose
// layout or fixups point outside what was read ends the process with a message
// naming the file (tests and fuzzing may install a handler that returns: the
// read is then cancelled and every section begun is released).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/fs/file_system.h"
#include "data/res/resolve_section.h"

class ResolveReceiver;

// Called when a file has been read completely (not for reloads) with the base
// pointer of its first section's resource.
using ResolveCallback = void (*)(void* basePointer, void* userData, void* context, ResolveObject* object);

// {identifier, type}: a section filter entry.
struct ResolveSectionFilterEntry {
    uint32_t id;
    uint8_t type;
};

// One loaded section: its handle, type and the data size its section record
// gives. That size is what the file holds; a handler's resource size may be
// larger (an allocator block rounded up), so bounds on the data use this one.
struct ResolveTableEntry {
    int32_t handle;
    uint16_t type;
    uint32_t dataSize;
};

class ResolveObject {
public:
    // The shared object of `name`, a new reference, or null when the file cannot
    // be requested. A new load is submitted at `priority`; `outPointer` (when
    // given) receives the first section's base pointer once the header is parsed
    // (at once for a shared object that has one).
    static ResolveObject* Load(const char* name, ResolveCallback callback, void* userData, void* context,
                               void** outPointer, int32_t priority);
    // Drops a reference; the last one releases every section resource and the
    // dependencies, and cancels a read still going. Returns the references left.
    int32_t Release();
    // One more reference to an object already held.
    void AddRef() { ++m_refCount; }

    // Only listed sections are loaded, and the object is never shared by name.
    // Set before the header is parsed.
    virtual void SetSectionFilter(const std::vector<ResolveSectionFilterEntry>& filter);
    virtual ~ResolveObject();

    const char* GetName() const { return m_name.c_str(); }
    int32_t GetRefCount() const { return m_refCount; }
    bool IsLoading() const { return m_request != nullptr; }
    const std::vector<ResolveTableEntry>& GetResourceTable() const { return m_table; }
    const std::vector<ResolveObject*>& GetDependencies() const { return m_dependencies; }
    uint32_t GetLanguageAnd() const { return m_languageAnd; }
    ResolveObject* GetNext() const { return m_next; }

private:
    friend class ResolveReceiver;
    friend ResolveObject* FindResolveObject(const char* name);
    friend void ReloadResolveObjects(uint8_t type, bool wait);
    friend void ReloadResolveObjectsForLanguage(uint32_t oldMask, uint32_t newMask);
    explicit ResolveObject(const char* name);
    void Unlink();

    qel::FileRequest* m_request = nullptr;
    std::vector<ResolveTableEntry> m_table;
    ResolveObject* m_next = nullptr;
    uint32_t m_languageAnd = 0xFFFFFFFFu;
    int32_t m_refCount = 0;
    std::string m_name;
    std::vector<ResolveObject*> m_dependencies;
    bool m_hasFilter = false;
    std::vector<ResolveSectionFilterEntry> m_filter;
    ResolveReceiver* m_receiver = nullptr;
};

// Drops the reference `*holder` keeps and clears it when the object went away.
void ReleaseResolveObjectRef(ResolveObject** holder);
// The shared object of `name` (case-insensitive), skipping filtered ones.
ResolveObject* FindResolveObject(const char* name);
// The newest object; walk on with GetNext.
ResolveObject* FirstResolveObject();
// True for no object or one with no read in flight (nothing will change its
// sections under the caller).
inline bool ResourceObject_IsIdle(const ResolveObject* object) { return object == nullptr || !object->IsLoading(); }
// Re-reads the sections of one type in every resource file (after a device
// change, type 5, waiting).
void ReloadResolveObjects(uint8_t type, bool wait);
// Re-reads the language-dependent sections after the language changed.
void ReloadResolveObjectsForLanguage(uint32_t oldMask, uint32_t newMask);

// What happens to a file the loader finds damaged. The default ends the process
// ("Corrupt RES file %s: %s"); a handler that returns makes the loader cancel
// the read and release what it began.
using ResolveCorruptHandler = void (*)(const char* fileName, const char* reason);
void SetResolveCorruptHandler(ResolveCorruptHandler handler);

// For a section handler's start call: the section cannot be right (an
// identifier its type cannot have, ...). The file being parsed is then rejected
// as damaged, as if the loader had found the fault itself.
void ResolveRejectLoadingFile(const char* why);


// Diagnostics of the loader: the fixup-miss message goes here.
using ResolveDiagnosticHook = void (*)(const char* text);
void SetResolveDiagnosticHook(ResolveDiagnosticHook hook);

class ResolveReceiver final : public qel::FileReceiver {
public:
    ResolveReceiver(ResolveObject* object, uint8_t typeFilter);

    uint32_t ReceiveData(const void* data, uint32_t size, uint32_t offset) override;
    void ReceiveStarted(qel::FileRequest* request, uint32_t totalSize) override;
    void ReceiveCancelled(qel::FileRequest* request) override;
    void ReceiveCompleted(qel::FileRequest* request) override;

private:
    friend class ResolveObject;
    friend void ReloadResolveObjects(uint8_t type, bool wait);
    friend void ReloadResolveObjectsForLanguage(uint32_t oldMask, uint32_t newMask);

    // Starts a reload's read of its object's file; a file that can no longer be
    // read keeps what it has and the receiver is deleted.
    static void StartReload(qel::FileSystem* fs, ResolveReceiver* receiver, int32_t priority);

    enum State : int32_t {
        kHeader = 0, kNames = 1, kSkip = 2, kNextSection = 3, kBeginSection = 4, kFixups = 5,
        kData = 7, kSkipData = 8, kDone = 9,
    };

    bool ParseHeader();
    void SelectAndStart();
    void SelectAndStartForLanguageReload();
    int32_t StartSection(uint32_t index, bool* doNotLoad);
    bool ApplyFixups();
    void FinishSection();
    void NextSectionOrDone();
    // A language reload that ends early: the object's table forgets the old
    // sections this reload already released, so nothing releases them twice.
    void DropReleasedFromObjectTable();
    // A damaged file: the handler (fatal by default), then the read is dropped.
    void Corrupt(const char* why, bool cancelRead = true);
    void BadVersion(uint32_t version);
    uint32_t LoadLE32At(size_t offset) const { return qel::LoadLE32(m_headerBytes.data() + offset); }
    void Reject(const std::string& why) { Corrupt(why.c_str()); }
    bool Passes(const ResSectionRecord& r) const { return m_typeFilter == kSectionFilterAll || m_typeFilter == r.type; }
    bool Aligned() const { return (m_header.flags & qel::kResFlagAligned) != 0; }

    ResolveObject* m_object;
    std::vector<ResolveTableEntry> m_newTable;
    bool m_reload = false;
    uint32_t m_oldMask = 0;
    uint32_t m_newMask = 0;
    std::vector<ResolveTableEntry> m_oldTable;
    std::vector<ResolveTableEntry> m_releasedOld;  // old-only sections released by this reload
    int32_t m_state = kHeader;
    uint32_t m_current = 0;
    ResHeader m_header{};
    std::vector<uint8_t> m_headerBytes;
    std::vector<ResSectionRecord> m_records;
    std::vector<int32_t> m_handles;
    std::vector<uint8_t> m_complete;
    std::vector<uint8_t> m_started;  // started by this receiver
    uint64_t m_sectionStart = 0;     // file position of the current section's fixup block
    uint64_t m_pos = 0;          // file position of the next byte to parse
    uint64_t m_partEnd = 0;      // end of the current part (fixups, data or skip)
    uint64_t m_dataStart = 0;    // current section's data position
    std::vector<uint8_t> m_fixups;
    std::vector<char> m_names;
    int32_t m_afterSkip = kNextSection;
    uint8_t m_typeFilter;
    uint64_t m_totalSize = 0;
    bool m_totalKnown = false;
    bool m_parsing = false;
    bool m_corrupt = false;
    ResolveCallback m_callback = nullptr;
    void* m_userData = nullptr;
    void* m_context = nullptr;
    void** m_outPointer = nullptr;
    qel::FileRequest* m_request = nullptr;
};
