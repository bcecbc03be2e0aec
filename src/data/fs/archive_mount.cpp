/*
 * Opens archive files and stacks them as layers of the multi file system, recording packs and
 * patches in the slots of a ContentPackTable. MountArchives runs the start-up sequence through
 * ContentPack_Mount, and the order of its calls sets the search order because each pack or patch
 * goes in front of the layers already there. Only at its end does it publish the table in
 * s_mountedTable, which the state queries read. MountExtraArchive stands apart: its archives have
 * no slot and belong to the caller.
 */
#include "data/fs/archive_mount.h"

#include <cstdio>
#include <cstring>

#include "data/fs/multi_file_system.h"

namespace qel {
namespace {

// Borrowed, not owned: null until MountArchives ends, and null again once that table is destroyed.
const ContentPackTable* s_mountedTable = nullptr;

// Returns a pointer into path: "a/PACK1.000" gives "PACK1.000", and a path that ends in a
// separator gives an empty string.
const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

}  // namespace

ContentPackTable::ContentPackTable(MultiFileSystem* multiFileSystem) : m_multiFileSystem(multiFileSystem) {}

ContentPackTable::~ContentPackTable() {
    if (s_mountedTable == this) s_mountedTable = nullptr;
    for (auto& record : m_records) {
        if (record && record->archive) {
            // The layer goes before its archive is deleted, or the multi file system would keep a
            // pointer to freed memory. The main archive is freed by its unique_ptr after this
            // body.
            m_multiFileSystem->RemoveLayer(record->archive);
            delete record->archive;
        }
    }
    if (m_mainArchive) m_multiFileSystem->RemoveLayer(m_mainArchive.get());
}

const ContentPackRecord* ContentPackTable::GetRecord(int32_t slot) const {
    if (slot <= 0 || slot >= kContentPackSlots) return nullptr;
    return m_records[slot].get();
}

bool ContentPackTable::IsLayerMounted(int32_t slot) const {
    if (slot == 0) return true;
    const ContentPackRecord* record = GetRecord(slot);
    return record && record->archive;
}

bool ContentPack_Mount(ContentPackTable& table, MultiFileSystem* multiFileSystem, const char* archiveName,
                       int32_t packIndex) {
    FileSystem* disk = table.m_diskFileSystem;
    const int32_t slot = packIndex + 1;
    if (!disk || !multiFileSystem || !archiveName || slot < kFirstPackSlot || slot >= kContentPackSlots) return false;
    // Names come from archive name lists: only a file beside the main
    // archive may be mounted, never one a path climbs to.
    const char* fileName = FileNamePart(archiveName);
    if (*fileName == '\0' || std::strcmp(fileName, "..") == 0 || std::strcmp(fileName, ".") == 0) return false;
    if (!disk->FileExists(fileName)) return false;
    auto record = std::make_unique<ContentPackRecord>();
    record->slot = slot;
    auto* archive = new ArchiveFileSystem(disk);
    if (archive->OpenArchive(fileName, false) && multiFileSystem->AddLayer(archive, true)) {
        multiFileSystem->SetLayerName(archive, "%s", fileName);
        record->archive = archive;
    } else {
        delete archive;
    }
    if (table.m_records[slot] && table.m_records[slot]->archive) {
        multiFileSystem->RemoveLayer(table.m_records[slot]->archive);
        delete table.m_records[slot]->archive;
    }
    // Read before the move below empties record.
    const bool mounted = record->archive != nullptr;
    // Stored even when the archive did not mount: GetRecord then returns a record whose archive is
    // null.
    table.m_records[slot] = std::move(record);
    return mounted;
}

void ContentPack_MountAll(ContentPackTable& table, FileSystem* diskFileSystem) {
    table.m_diskFileSystem = diskFileSystem;
    char name[32];
    // Ascending order, with each pack put in front, leaves PACK5 searched first among the packs.
    // Packs that are not on disk are passed over.
    for (int32_t i = kFirstPackSlot; i <= kLastPackSlot; ++i) {
        std::snprintf(name, sizeof name, "PACK%i.000", i);
        ContentPack_Mount(table, table.m_multiFileSystem, name, i - 1);
    }
}

void MountArchives(ContentPackTable& table, FileSystem* diskFileSystem) {
    MultiFileSystem* multi = table.m_multiFileSystem;
    table.m_diskFileSystem = diskFileSystem;
    table.m_mainArchive = std::make_unique<ArchiveFileSystem>(diskFileSystem);
    table.m_mainArchive->OpenArchive("GAMEDATA.000", true);
    multi->AddLayer(table.m_mainArchive.get(), false);
    multi->SetLayerName(table.m_mainArchive.get(), "GAMEDATA.000");

    // Patches go through the same step at pack index number + 5.
    ContentPack_Mount(table, multi, "PATCH.000", kPatchSlot - 1);
    ContentPack_MountAll(table, diskFileSystem);
    char name[32];
    std::snprintf(name, sizeof name, "PATCH.%03d", 1);
    ContentPack_Mount(table, multi, name, kNumberedPatchSlot - 1);
    s_mountedTable = &table;
}

int32_t ContentPack_GetState(int32_t pack) {
    if (pack == 0) return kContentPackStateAvailable;
    // The patch slots 6 and 7 give 0 here even when mounted; IsArchiveLayerMounted does report
    // them.
    return pack >= kFirstPackSlot && pack <= kLastPackSlot && IsArchiveLayerMounted(pack) ? kContentPackStateAvailable
                                                                                          : 0;
}

ArchiveFileSystem* MountExtraArchive(FileSystem* source, int32_t atFront, const char* name) {
    MultiFileSystem* multi = GetMultiFileSystemLayers();
    if (!source || !name || !multi || source == multi || source == GetMultiFileSystem()) return nullptr;
    if (!source->FileExists(name)) return nullptr;
    auto* archive = new ArchiveFileSystem(source);
    // A failed open never reaches AddLayer, and after either failure the archive is still ours to
    // delete.
    if (!archive->OpenArchive(name, false) || !multi->AddLayer(archive, atFront != 0)) {
        delete archive;
        return nullptr;
    }
    multi->SetLayerName(archive, "%s", name);
    return archive;
}

bool IsArchiveLayerMounted(int32_t slot) {
    if (slot == 0) return true;
    return s_mountedTable && s_mountedTable->IsLayerMounted(slot);
}

}  // namespace qel
