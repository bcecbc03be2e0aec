/*
 * Refreshes the banks of slots 1 to 5 in three passes: drop what the slots held, request the banks
 * of the mounted packs, then wait once and collect the data. The tables live in one shared object
 * that other code reads through GetContentPackBanks. A level-information bank is installed as a
 * level set only after LevelInfoBank_Check has accepted it.
 */
#include "data/objects/content_pack_banks.h"

#include <cstdio>
#include <string>

#include "core/debug/debug_channels.h"
#include "data/fs/multi_file_system.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/object_list.h"
#include "data/objects/stream_objects.h"

ContentPackBanks& GetContentPackBanks() {
    // Made on the first call and not deleted here, so the reference stays good during exit.
    static ContentPackBanks* s_banks = new ContentPackBanks();
    return *s_banks;
}

void LoadContentPackBanks(const qel::ContentPackTable* table) {
    ContentPackBanks& b = GetContentPackBanks();
    for (int32_t slot = 1; slot < kContentPackSlots; ++slot) {
        for (ObjectTrackerEntry** entry : {&b.levelInfo[slot], &b.contentPack[slot]}) {
            // The load is cancelled while the entry is still known; the slot is nulled right
            // after.
            if (*entry) STREAM_CancelObjectLoad(*entry);
            *entry = nullptr;
        }
        b.levelInfoData[slot] = nullptr;
        b.contentPackData[slot] = nullptr;
        // Without this, a pack that is no longer mounted would keep its former level set.
        LevelSet_Install(slot, nullptr);
    }
    bool requested = false;
    for (int32_t pack = 1; pack < kContentPackSlots; ++pack) {
        const bool mounted = table ? table->IsLayerMounted(pack) : IsArchiveLayerMounted(pack);
        if (!mounted) continue;
        char name[40];
        std::snprintf(name, sizeof name, "levelinfosbank_pack%d_", static_cast<int>(pack));
        // Pack 3 gives "levelinfosbank_pack3_". An id of 0 means no such object is listed: the
        // entry stays null and the last pass skips it.
        if (const int32_t id = OBJLIST_FindObjectId(name); id != 0) {
            b.levelInfo[pack] = STREAM_GetObjectEntry(id);
            requested = requested || b.levelInfo[pack] != nullptr;
        }
        std::snprintf(name, sizeof name, "contentpackbank_pack%d_", static_cast<int>(pack));
        if (const int32_t id = OBJLIST_FindObjectId(name); id != 0) {
            b.contentPack[pack] = STREAM_GetObjectEntry(id);
            requested = requested || b.contentPack[pack] != nullptr;
        }
    }
    if (requested) {
        // One wait covers the requests of all packs, and is skipped when none was made.
        if (qel::FileSystem* fs = GetMultiFileSystem()) fs->Synchronize();
    }
    for (int32_t pack = 1; pack < kContentPackSlots; ++pack) {
        if (b.levelInfo[pack]) {
            b.levelInfoData[pack] = STREAM_GetLoadedObjectData(b.levelInfo[pack]->objectId);
            // A pack whose level set leaves its bank gets no level set: its
            // levels read as absent rather than outside the data.
            std::string why;
            const LevelSetRecord* set = b.levelInfoData[pack]
                                            ? LevelInfoBank_Check(b.levelInfoData[pack], b.levelInfo[pack]->dataSize, &why)
                                            : nullptr;
            // Reported only for data that is present but refused; a bank without data gets a null
            // level set quietly.
            if (b.levelInfoData[pack] && !set)
                QEL_DPRINTF(g_dcStream, "levelinfosbank_pack%d_ is corrupt: %s\n", static_cast<int>(pack), why.c_str());
            LevelSet_Install(pack, set);
        }
        if (b.contentPack[pack]) b.contentPackData[pack] = STREAM_GetLoadedObjectData(b.contentPack[pack]->objectId);
    }
}
