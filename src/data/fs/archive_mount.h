// Start-up mounting of the archives as layers of the multi file system: the main
// archive last, patches and content packs in front of it, so that a file in a
// later archive hides the main archive's copy.
#pragma once
#include <cstdint>
#include <memory>

#include "data/fs/archive_file_system.h"

namespace qel {

class MultiFileSystem;

// Slots of the content-pack table: 0 is the multi file system itself, 1-5 the
// packs "PACK%i.000", 6 "PATCH.000", 7 the patch "PATCH.%03d" numbered 1.
constexpr int32_t kContentPackSlots = 8;
constexpr int32_t kFirstPackSlot = 1;
constexpr int32_t kLastPackSlot = 5;
constexpr int32_t kPatchSlot = 6;
constexpr int32_t kNumberedPatchSlot = 7;

// A mounted (or attempted) pack: its archive, null when it failed to open.
struct ContentPackRecord {
    ArchiveFileSystem* archive = nullptr;
    int32_t slot = 0;
};

// Made by the shell together with the multi file system. Owns the archives it
// mounts; destroying it takes their layers out of the multi file system first.
// Destroy it before the multi and the disk file systems: its archives hold open
// files of the disk file system.
class ContentPackTable {
public:
    explicit ContentPackTable(MultiFileSystem* multiFileSystem);
    ~ContentPackTable();
    ContentPackTable(const ContentPackTable&) = delete;
    ContentPackTable& operator=(const ContentPackTable&) = delete;

    MultiFileSystem* GetMultiFileSystem() const { return m_multiFileSystem; }
    ArchiveFileSystem* GetMainArchive() const { return m_mainArchive.get(); }
    // Null for slot 0, an empty slot or a slot outside the table.
    const ContentPackRecord* GetRecord(int32_t slot) const;
    // Slot 0 always; another slot when it holds a pack whose archive opened.
    bool IsLayerMounted(int32_t slot) const;

private:
    friend void MountArchives(ContentPackTable& table, FileSystem* diskFileSystem);
    friend bool ContentPack_Mount(ContentPackTable& table, MultiFileSystem* multiFileSystem, const char* archiveName,
                                  int32_t packIndex);
    friend void ContentPack_MountAll(ContentPackTable& table, FileSystem* diskFileSystem);
    FileSystem* m_diskFileSystem = nullptr;

    MultiFileSystem* m_multiFileSystem;
    std::unique_ptr<ArchiveFileSystem> m_mainArchive;
    std::unique_ptr<ContentPackRecord> m_records[kContentPackSlots];
};

// One step of the mounting: the archive's file name after its last '\\' or
// '/' is looked up on the disk file system the table mounts from and, when
// there, opened as the layer of slot `packIndex` + 1 (patches use pack index
// number + 5). A name that is empty or ".." after the cut, or a slot outside
// the table, is refused. False when nothing was mounted; a broken archive ends
// the process through FatalError.
bool ContentPack_Mount(ContentPackTable& table, MultiFileSystem* multiFileSystem, const char* archiveName,
                       int32_t packIndex);
// "PACK%i.000" for i = 1-5, pack index i - 1.
void ContentPack_MountAll(ContentPackTable& table, FileSystem* diskFileSystem);
// 3 (available) for the base game (0) and a pack 1-5 whose layer is mounted;
// 0 otherwise.
constexpr int32_t kContentPackStateAvailable = 3;
int32_t ContentPack_GetState(int32_t pack);

// Mounts "GAMEDATA.000" (multi-part, the last layer), then in front of it
// "PATCH.000", "PACK1.000" to "PACK5.000" and "PATCH.001", each single-part and
// only when the disk file system has it. Resulting search order: PATCH.001,
// PACK5 ... PACK1, PATCH.000, GAMEDATA.000. A missing or broken main archive,
// or a broken pack, ends the process through FatalError. Called once.
void MountArchives(ContentPackTable& table, FileSystem* diskFileSystem);

// An archive mounted later (content delivered after start): an archive file
// system reading `name` from `source`, added as a layer of the game's multi file
// system (in front when `atFront` is non-zero) and named after the archive; the
// name is taken as text, never as a format, and cut to 31 characters. The
// source must lie below the multi file system (the disk file system): one that
// reads through the multi file system itself would make every read and pump
// call itself. Null, with nothing mounted, when the source is the multi file
// system, the source has no such file or no layer is free; an archive that is
// there but broken ends the game as a broken pack does. The caller owns the
// result (RemoveLayer, then delete).
ArchiveFileSystem* MountExtraArchive(FileSystem* source, int32_t atFront, const char* name);

// Slot 0 always; else IsLayerMounted of the table most recently mounted.
bool IsArchiveLayerMounted(int32_t slot);

}  // namespace qel

using qel::ContentPack_GetState;
using qel::ContentPack_Mount;
using qel::ContentPack_MountAll;
using qel::ContentPackTable;
using qel::IsArchiveLayerMounted;
using qel::MountArchives;
using qel::MountExtraArchive;
