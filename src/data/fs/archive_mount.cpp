#include "data/fs/archive_mount.h"

#include <cstdio>

#include "data/fs/multi_file_system.h"

namespace qel {
namespace {

const ContentPackTable* s_mountedTable = nullptr;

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

void ContentPackTable::MountPack(FileSystem* diskFileSystem, int32_t slot, const char* fileName) {
    if (!diskFileSystem->FileExists(fileName)) return;
    const char* layerName = FileNamePart(fileName);
    auto record = std::make_unique<ContentPackRecord>();
    record->slot = slot;
    auto* archive = new ArchiveFileSystem(diskFileSystem);
    if (archive->OpenArchive(fileName, false) && m_multiFileSystem->AddLayer(archive, true)) {
        m_multiFileSystem->SetLayerName(archive, "%s", layerName);
        record->archive = archive;
    } else {
        delete archive;
    }
    m_records[slot] = std::move(record);
}

void MountArchives(ContentPackTable& table, FileSystem* diskFileSystem) {
    MultiFileSystem* multi = table.m_multiFileSystem;
    table.m_mainArchive = std::make_unique<ArchiveFileSystem>(diskFileSystem);
    table.m_mainArchive->OpenArchive("GAMEDATA.000", true);
    multi->AddLayer(table.m_mainArchive.get(), false);
    multi->SetLayerName(table.m_mainArchive.get(), "GAMEDATA.000");

    table.MountPack(diskFileSystem, kPatchSlot, "PATCH.000");
    char name[32];
    for (int32_t i = kFirstPackSlot; i <= kLastPackSlot; ++i) {
        std::snprintf(name, sizeof name, "PACK%i.000", i);
        table.MountPack(diskFileSystem, i, name);
    }
    std::snprintf(name, sizeof name, "PATCH.%03d", 1);
    table.MountPack(diskFileSystem, kNumberedPatchSlot, name);
    s_mountedTable = &table;
}

ArchiveFileSystem* MountExtraArchive(FileSystem* source, int32_t atFront, const char* name) {
    MultiFileSystem* multi = GetMultiFileSystemLayers();
    if (!source || !name || !multi || source == multi || source == GetMultiFileSystem()) return nullptr;
    if (!source->FileExists(name)) return nullptr;
    auto* archive = new ArchiveFileSystem(source);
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
