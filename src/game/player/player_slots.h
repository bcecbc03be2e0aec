// The four player slots of the front end (a character and a pad each) and
// the mapping between pads, users and slots that the menus and scripts use.
// Main thread only.
#pragma once
#include <cstdint>

struct PlayerSlot {
    int32_t character = -1;   // -1: none chosen
    int32_t pad = 0;
};

struct PlayerSlotTable {
    static constexpr int32_t kSlots = 4;
    PlayerSlot slots[kSlots];
    PlayerSlotTable() { Reset(); }
    // Slot i on pad i, no character.
    void Reset() {
        for (int32_t i = 0; i < kSlots; ++i) slots[i] = PlayerSlot{-1, i};
    }
    // The slot, or null outside 0-3.
    PlayerSlot* Get(int32_t slot) { return slot >= 0 && slot < kSlots ? &slots[slot] : nullptr; }
};
// The process-wide table.
PlayerSlotTable& PLAYER_GetSlotTable();

// The slot of a pad: the local slot of the pad's user when the user manager
// has one; in an online session the last player 0-3 on that pad (-1 without
// one); locally slot 3, 2, 1 or 0 whose pad it is, else -1.
int32_t PLAYER_GetSlotForPad(int32_t pad);
// The user manager's index for the pad; else, outside an online session, the
// slot of the pad; else -1.
int32_t PLAYER_GetUserSlotForPad(int32_t pad);
// The slot this machine shows a slot as: online the joining machine swaps
// slots 0 and 1 (its partner hosts); locally the user slot of the slot's pad,
// the slot itself when there is none.
int32_t PLAYER_GetLocalSlot(int32_t slot);
// The same for a user index: online the host swap; locally the first slot on
// the user's pad, else the index itself.
int32_t PLAYER_GetLocalSlotForUser(int32_t user);
