// The level-information and content-pack banks of each content-pack slot
// (0: the base game, 1-5: packs), with their data blocks. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "data/fs/archive_mount.h"
#include "data/objects/object_tracker.h"

constexpr int32_t kContentPackSlots = 6;

struct ContentPackBanks {
    std::vector<ObjectTrackerEntry*> levelInfo = std::vector<ObjectTrackerEntry*>(kContentPackSlots, nullptr);
    std::vector<void*> levelInfoData = std::vector<void*>(kContentPackSlots, nullptr);
    std::vector<ObjectTrackerEntry*> contentPack = std::vector<ObjectTrackerEntry*>(kContentPackSlots, nullptr);
    std::vector<void*> contentPackData = std::vector<void*>(kContentPackSlots, nullptr);
};
ContentPackBanks& GetContentPackBanks();

// Drops the banks of packs 1-5 (slot 0 stays), then requests
// "levelinfosbank_pack%d_" and "contentpackbank_pack%d_" of every mounted pack
// that lists them, waits for the multi file system when any was requested and
// keeps each loaded bank's data. Null table: the table mounted last.
void LoadContentPackBanks(const qel::ContentPackTable* table);
