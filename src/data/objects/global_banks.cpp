#include "data/objects/global_banks.h"
#include "data/objects/online_data_bank.h"

#include <algorithm>
#include <string>

#include "core/fatal/fatal_error.h"
#include "data/fs/multi_file_system.h"
#include "data/objects/general_bank.h"
#include "data/objects/level_info_bank.h"
#include "data/objects/menu_list_bank.h"
#include "data/objects/object_list.h"
#include "data/objects/object_tracker.h"
#include "data/res/resolve_section.h"

const char* const kGlobalBankNames[kGlobalBankCount] = {
    "generalbank",          "playerweaponsbank", "playerartifactsbank", "playerrelicsbank",
    "playercharactersbank", "menulistbank",      "menuitemsbank",       "onlinedatabank",
    "levelinfosbank",       "globalsoundinfo",   "globalaniminfo",      "globalfingerprint",
};

namespace {
GlobalBanks s_banks;
std::vector<int32_t> s_preload;

void* LoadedData(ObjectTrackerEntry* entry, const char* name) {
    if (!entry || entry->state != kObjectStateLoaded || !entry->objectData)
        FatalError("Global data bank %s%s.res could not be loaded", GetResolveDataRoot(), name);
    return entry->objectData;
}
}  // namespace

GlobalBanks& GetGlobalBanks() { return s_banks; }
std::vector<int32_t>& GetGlobalPreloadList() { return s_preload; }

void LoadGlobalBanks() {
    ObjectTrackerEntry* entries[kGlobalBankCount];
    for (int32_t i = 0; i < kGlobalBankCount; ++i) entries[i] = STREAM_RequestObjectByName(kGlobalBankNames[i]);
    if (qel::FileSystem* fs = GetMultiFileSystem()) fs->Synchronize();
    void* data[kGlobalBankCount];
    for (int32_t i = 0; i < kGlobalBankCount; ++i) data[i] = LoadedData(entries[i], kGlobalBankNames[i]);
    // Input and the fonts read the general bank's record unchecked from here on.
    std::string why;
    const uint32_t generalSize = entries[0]->dataSize;
    if (!GeneralBank_Check(static_cast<const GeneralBankRecord*>(data[0]), generalSize, &why))
        FatalError("Global data bank %s%s.res is corrupt: %s", GetResolveDataRoot(), kGlobalBankNames[0], why.c_str());
    GlobalBank* pairs[] = {&s_banks.general,      &s_banks.playerWeapons, &s_banks.playerArtifacts,
                           &s_banks.playerRelics, &s_banks.playerCharacters, &s_banks.menuList,
                           &s_banks.menuItems,    &s_banks.onlineData};
    for (int32_t i = 0; i < 8; ++i) *pairs[i] = {entries[i], data[i]};
    // The gameplay frame reads the death-reset table of the online bank.
    if (!OnlineDataBank_Check(data[7], entries[7]->dataSize, &why))
        FatalError("Global data bank %s%s.res is corrupt: %s", GetResolveDataRoot(), kGlobalBankNames[7], why.c_str());
    // The menu screen table reads the menu list.
    if (!MenuListBank_Check(data[5], entries[5]->dataSize, &why))
        FatalError("Global data bank %s%s.res is corrupt: %s", GetResolveDataRoot(), kGlobalBankNames[5], why.c_str());
    // The level natives and menus index the level set; a bank whose counts or
    // references leave it is refused here, before anything reads it.
    const LevelSetRecord* levelSet = LevelInfoBank_Check(data[8], entries[8]->dataSize, &why);
    if (!levelSet)
        FatalError("Global data bank %s%s.res is corrupt: %s", GetResolveDataRoot(), kGlobalBankNames[8], why.c_str());
    LevelSet_Install(0, levelSet);
    s_banks.levelInfoEntries = {entries[8], nullptr};
    s_banks.levelInfoData = {data[8]};
    s_banks.globalSoundInfo = data[9];
    s_banks.globalSoundInfoSize = entries[9]->dataSize;
    s_banks.globalAnimInfo = data[10];
    s_banks.fingerprint = data[11];
    // The default effect object (whose model lends the effects their default
    // textures) comes in with the global data, ahead of any level.
    const int32_t effects = OBJLIST_FindObjectId(WellKnownObjectName(kDefaultEffectObjectWellKnownRow));
    if (effects > 0 && std::find(s_preload.begin(), s_preload.end(), effects) == s_preload.end())
        s_preload.push_back(effects);
}
