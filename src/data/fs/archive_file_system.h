// One archive presented as a file system: the table of contents stays in
// memory, a name is found by the hash of its lower-cased path and the current
// language mask, and each read becomes a read of the right part file through
// the file system below (the disk file system).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "data/fs/archive_format.h"
#include "data/fs/file_system.h"

namespace qel {

class ArchiveFileSystem : public FileSystem {
public:
    // Reads its part files through `underlying` (not owned).
    explicit ArchiveFileSystem(FileSystem* underlying);
    // Deletes the part files (closing them) and the table of contents.
    ~ArchiveFileSystem() override;
    ArchiveFileSystem(const ArchiveFileSystem&) = delete;
    ArchiveFileSystem& operator=(const ArchiveFileSystem&) = delete;

    // Opens the archive and reads its table of contents. Multi-part: `name` is
    // the first part ("GAMEDATA.000") and the others follow as ".001", ...;
    // single-part: one file holds everything. Returns true; a missing part, a
    // part too short for the files placed in it or a corrupt table of contents
    // ends the process through FatalError, naming the file.
    bool OpenArchive(const char* name, bool multiPart);

    // A read of the named file's bytes from `offset` to its end (the caller may
    // SetSize a shorter read). Null when the name is absent, the file is empty
    // or `offset` is not below its size.
    FileRequest* RequestRead(FileReceiver* receiver, const char* name, uint32_t offset) override;
    // An ArchiveFile the caller deletes before this archive, or null.
    qel::File* OpenFile(const char* name) override;
    bool FileExists(const char* name) override;
    uint32_t GetFileSize(const char* name) override;
    // Lookups from then on need an entry serving every bit of the mask.
    void SetLanguageMask(uint32_t mask) override { m_languageMask = mask; }
    uint32_t GetLanguageMask() override { return m_languageMask; }
    // These go to the file system below, which runs the part files' requests.
    int32_t GetStatus() override;
    void Process() override;
    void Synchronize() override;
    void Suspend() override;
    bool Resume() override;
    bool IsSuspended() override;
    void* LockRequestBuffer(FileRequest* request, uint32_t* size) override;
    void UnlockRequestBuffer(FileRequest* request) override;

    // The entry serving the name in the current language, or null. A name whose
    // hash is not in the table at all is reported on the root debug channel
    // ("* Archived file '%s' NOT found *\n").
    const ArchiveEntry* Lookup(const char* name) const;

    uint32_t GetPartCount() const { return static_cast<uint32_t>(m_parts.size()); }
    const ArchiveIndex& GetIndex() const { return m_index; }
    bool IsMultiPart() const { return m_multiPart; }

private:
    qel::File* PartFor(const ArchiveEntry& entry, uint64_t* offsetInPart) const;
    uint32_t ReadIndexBytes(qel::File* firstPart, const char* partName, void* destination,
                            uint32_t size);

    FileSystem* m_underlying;
    uint32_t m_languageMask = 1;
    bool m_multiPart = false;
    std::vector<qel::File*> m_parts;
    ArchiveIndex m_index;
};

// An archived file opened for repeated reads: its entry, the part file holding
// it and the entry's offset within that part.
class ArchiveFile : public qel::File {
public:
    ArchiveFile(const ArchiveEntry& entry, qel::File* part, uint64_t offsetInPart)
        : m_entry(entry), m_part(part), m_offsetInPart(offsetInPart) {}

    // A read from `offset` within the file to its end unless the caller sets a
    // size; null when `offset` is not below the file's size.
    FileRequest* RequestRead(FileReceiver* receiver, const char* name, uint32_t offset) override;
    uint32_t GetSize() override { return m_entry.size; }

private:
    ArchiveEntry m_entry;
    qel::File* m_part;  // owned by the archive
    uint64_t m_offsetInPart;
};

}  // namespace qel

using qel::ArchiveFile;
using qel::ArchiveFileSystem;
