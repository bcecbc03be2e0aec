// Byte settings the menus store in the first player's live profile record.
// While an online game runs on a machine that is not the host, the host's
// profile rules: the byte is kept pending instead of written. Main thread only.
#pragma once
#include <cstdint>

struct PendingProfileByte {
    bool pending = false;
    int32_t offset = 0;
    uint8_t value = 0;
};

// Writes value at `offset` of the first live profile record, or keeps it
// pending while an online session runs and this machine is not the host.
// Returns true when the record was written; an offset outside the record
// changes nothing and returns false.
bool SAVE_SetProfileByteSetting(int32_t offset, uint8_t value);
// The byte kept while a guest of an online game.
const PendingProfileByte& SAVE_GetPendingProfileByte();
void SAVE_ClearPendingProfileByte();
