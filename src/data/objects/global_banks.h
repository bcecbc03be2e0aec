// The global data banks loaded once at game initialisation, and where their
// data blocks are kept. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "data/objects/object_tracker.h"

// The twelve banks, in the order they are requested.
constexpr int32_t kGlobalBankCount = 12;
extern const char* const kGlobalBankNames[kGlobalBankCount];

struct GlobalBank {
    ObjectTrackerEntry* entry = nullptr;
    void* data = nullptr;
};

struct GlobalBanks {
    GlobalBank general;
    GlobalBank playerWeapons, playerArtifacts, playerRelics, playerCharacters;
    GlobalBank menuList, menuItems;
    GlobalBank onlineData;
    // The level-info banks, ended by a null entry, and their data blocks.
    std::vector<ObjectTrackerEntry*> levelInfoEntries;
    std::vector<void*> levelInfoData;
    void* globalSoundInfo = nullptr;
    uint32_t globalSoundInfoSize = 0;   // bytes of its data
    void* globalAnimInfo = nullptr;
    void* fingerprint = nullptr;
};
GlobalBanks& GetGlobalBanks();

// Requests every bank by name, waits until the multi file system has finished
// and stores the data blocks. A bank that did not load ends the game naming its
// file (later code reads the data unchecked).
void LoadGlobalBanks();

// Objects requested once at start and kept (none in the demo data).
std::vector<int32_t>& GetGlobalPreloadList();
