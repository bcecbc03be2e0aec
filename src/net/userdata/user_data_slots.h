// The slot types of user data (saved games, screenshots, the profile): one
// row per type, registered at game-data start-up. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct UserDataSlotType {
    int32_t key = 0;
    std::string nameFormat;   // "savegame%02d"
    std::string extension;    // ".sav"
    int32_t slotCount = 1;    // at least 1
    uint32_t slotSize = 0;
    bool compressed = false;
    bool busy = false;
    std::vector<uint8_t> slotState;   // slotCount x 170 bytes
};

constexpr uint32_t kUserDataSlotStateSize = 170;

// Replaces the row whose key, name format or extension (without regard to
// case) matches; appends one otherwise.
void USERDATA_RegisterSlotType(int32_t key, const char* nameFormat, const char* extension, int32_t slots,
                               uint32_t size, bool compressed);
const std::vector<UserDataSlotType>& USERDATA_GetSlotTypes();
void USERDATA_ClearSlotTypes();
// The manager's start once the types are known; true once it ran.
void USERDATA_Init();
bool USERDATA_IsInitialised();
