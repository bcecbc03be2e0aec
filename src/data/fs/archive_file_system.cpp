#include "data/fs/archive_file_system.h"

#include <algorithm>
#include <cstring>

#include "core/fatal/fatal_error.h"
#include "core/debug/debug_channels.h"

namespace qel {
namespace {

// Copies a read into a fixed buffer, never past its end, and remembers how many
// bytes arrived and whether the read finished. Lives on the caller's stack for
// the duration of a synchronous read.
class BoundedBufferReceiver : public FileReceiver {
public:
    BoundedBufferReceiver(void* destination, uint32_t capacity)
        : m_destination(static_cast<uint8_t*>(destination)), m_capacity(capacity) {}

    uint32_t ReceiveData(const void* data, uint32_t size, uint32_t offset) override {
        if (offset < m_capacity) {
            const uint32_t n = std::min(size, m_capacity - offset);
            std::memcpy(m_destination + offset, data, n);
            m_received = std::max(m_received, offset + n);
        }
        return size;
    }
    void ReceiveCompleted(FileRequest*) override { m_completed = true; }
    void ReceiveCancelled(FileRequest*) override { m_cancelled = true; }

    uint32_t Received() const { return m_completed && !m_cancelled ? m_received : 0; }

private:
    uint8_t* m_destination;
    uint32_t m_capacity;
    uint32_t m_received = 0;
    bool m_completed = false;
    bool m_cancelled = false;
};

[[noreturn]] void ArchiveCorrupt(const std::string& partName, const std::string& reason) {
    FatalError("Archive %s is corrupt: %s", partName.c_str(), reason.c_str());
}

// Asks `part` for `size` bytes of the file from `offset` (inside the part) on,
// so the read ends where the archived file ends.
FileRequest* RequestEntryRead(qel::File* part, FileReceiver* receiver, const char* name,
                              const ArchiveEntry& entry, uint64_t offsetInPart, uint32_t offset) {
    // An empty remainder cannot be asked for: size 0 would mean "to the end of
    // the part", which is another file's bytes.
    if (offset >= entry.size) return nullptr;
    // The open check guarantees the entry ends inside a part no larger than
    // 4 GB, so this offset fits.
    FileRequest* request = part->RequestRead(receiver, name, static_cast<uint32_t>(offsetInPart + offset));
    if (request) request->SetSize(entry.size - offset);
    return request;
}

}  // namespace

ArchiveFileSystem::ArchiveFileSystem(FileSystem* underlying) : m_underlying(underlying) {}

ArchiveFileSystem::~ArchiveFileSystem() {
    for (qel::File* part : m_parts) delete part;
}

uint32_t ArchiveFileSystem::ReadIndexBytes(qel::File* firstPart, const char* partName, void* destination,
                                           uint32_t size) {
    BoundedBufferReceiver receiver(destination, size);
    FileRequest* request = firstPart->RequestRead(&receiver, partName, 0);
    if (!request) return 0;
    request->SetSize(size);
    request->Submit(kFilePriorityNormal);
    m_underlying->Synchronize();
    // The receiver lives on this stack: a read that is somehow still pending is
    // cancelled and finished here, so nothing calls it after we return.
    const int32_t state = request->GetState();
    if (state != kFileRequestDone && state != kFileRequestCancelled) {
        request->Cancel();
        m_underlying->Process();
    }
    request->Release();
    return receiver.Received();
}

bool ArchiveFileSystem::OpenArchive(const char* name, bool multiPart) {
    QEL_DPRINTF(g_dcRoot, "Opening distributed archive %s...\n", name);
    m_multiPart = multiPart;
    const std::string firstName = ArchivePartName(name, 0, multiPart);

    qel::File* first = m_underlying->OpenFile(firstName.c_str());
    if (!first) FatalError("Unable to open archive: %s", firstName.c_str());
    m_parts.push_back(first);

    const uint32_t firstSize = first->GetSize();
    uint8_t header[kArchiveHeaderSize] = {};
    if (firstSize < kArchiveHeaderSize)
        ArchiveCorrupt(firstName, "the file is too short to hold a table of contents");
    if (ReadIndexBytes(first, firstName.c_str(), header, sizeof header) != sizeof header)
        ArchiveCorrupt(firstName, "the table of contents could not be read");
    const uint32_t count = LoadArchiveWord(header);
    QEL_DPRINTF(g_dcRoot, "Num of files in big file %d\n", static_cast<int32_t>(count));

    // Checked before allocating: a damaged count must not ask for gigabytes.
    const uint64_t indexBytes = ArchiveIndexBytes(count);
    if (indexBytes > firstSize)
        ArchiveCorrupt(firstName, "its table of contents of " + std::to_string(count) +
                                      " entries does not fit in the file");
    std::vector<uint8_t> table(indexBytes);
    if (ReadIndexBytes(first, firstName.c_str(), table.data(), static_cast<uint32_t>(indexBytes)) !=
        indexBytes)
        ArchiveCorrupt(firstName, "the table of contents could not be read");
    const std::string error = m_index.Parse(table.data(), table.size());
    if (!error.empty()) ArchiveCorrupt(firstName, error);

    const std::vector<uint64_t> required = m_index.RequiredPartSizes(multiPart);
    for (uint32_t p = 1; p < required.size(); ++p) {
        const std::string partName = ArchivePartName(name, p, multiPart);
        qel::File* part = m_underlying->OpenFile(partName.c_str());
        if (!part) FatalError("Unable to open archive: %s", partName.c_str());
        m_parts.push_back(part);
    }
    // Every part must hold every byte of the files placed in it, so that no read
    // runs short or into the next part.
    for (uint32_t p = 0; p < required.size(); ++p) {
        if (m_parts[p]->GetSize() < required[p]) {
            FatalError("Archive %s isn't large enough! (should be at least %llu bytes)",
                       ArchivePartName(name, p, multiPart).c_str(),
                       static_cast<unsigned long long>(required[p]));
        }
    }
    return true;
}

const ArchiveEntry* ArchiveFileSystem::Lookup(const char* name) const {
    const ArchiveLookup found = m_index.Find(ArchivePathHash(name), m_languageMask);
    if (!found.hashFound) {
        QEL_DPRINTF(g_dcRoot, "* Archived file '%s' NOT found *\n", name);
        return nullptr;
    }
    return found.index < 0 ? nullptr : &m_index.EntryAt(static_cast<uint32_t>(found.index));
}

qel::File* ArchiveFileSystem::PartFor(const ArchiveEntry& entry, uint64_t* offsetInPart) const {
    const ArchivePlacement at = PlaceArchiveEntry(entry, m_multiPart);
    *offsetInPart = at.offset;
    return at.part < m_parts.size() ? m_parts[at.part] : nullptr;
}

FileRequest* ArchiveFileSystem::RequestRead(FileReceiver* receiver, const char* name, uint32_t offset) {
    const ArchiveEntry* entry = Lookup(name);
    if (!entry) return nullptr;
    uint64_t offsetInPart = 0;
    qel::File* part = PartFor(*entry, &offsetInPart);
    if (!part) return nullptr;
    FileRequest* request = RequestEntryRead(part, receiver, name, *entry, offsetInPart, offset);
    if (request) request->SetExtra(entry->extra);
    return request;
}

qel::File* ArchiveFileSystem::OpenFile(const char* name) {
    const ArchiveEntry* entry = Lookup(name);
    if (!entry) return nullptr;
    uint64_t offsetInPart = 0;
    qel::File* part = PartFor(*entry, &offsetInPart);
    return part ? new ArchiveFile(*entry, part, offsetInPart) : nullptr;
}

bool ArchiveFileSystem::FileExists(const char* name) { return Lookup(name) != nullptr; }

uint32_t ArchiveFileSystem::GetFileSize(const char* name) {
    const ArchiveEntry* entry = Lookup(name);
    return entry ? entry->size : 0;
}

int32_t ArchiveFileSystem::GetStatus() { return m_underlying->GetStatus(); }
void ArchiveFileSystem::Process() { m_underlying->Process(); }
void ArchiveFileSystem::Synchronize() { m_underlying->Synchronize(); }
void ArchiveFileSystem::Suspend() { m_underlying->Suspend(); }
bool ArchiveFileSystem::Resume() { return m_underlying->Resume(); }
bool ArchiveFileSystem::IsSuspended() { return m_underlying->IsSuspended(); }
void* ArchiveFileSystem::LockRequestBuffer(FileRequest* request, uint32_t* size) {
    return m_underlying->LockRequestBuffer(request, size);
}
void ArchiveFileSystem::UnlockRequestBuffer(FileRequest* request) {
    m_underlying->UnlockRequestBuffer(request);
}

FileRequest* ArchiveFile::RequestRead(FileReceiver* receiver, const char* name, uint32_t offset) {
    return RequestEntryRead(m_part, receiver, name, m_entry, m_offsetInPart, offset);
}

}  // namespace qel
