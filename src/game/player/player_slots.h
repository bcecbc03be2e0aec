// The process-wide table of the four player slots: which character each slot
// plays and which pad it plays with. The front end fills it; the multiplayer
// data natives read and change it. Main thread only.
#pragma once
#include <cstdint>

inline constexpr int32_t kPlayerSlotCount = 4;

struct PlayerSlot {
    int32_t character = -1;   // the character identifier; -1 = none chosen
    int32_t pad = 0;
};

// Slot `slot`, or null outside 0-3.
PlayerSlot* PLAYER_GetSlot(int32_t slot);
// Slot i back on pad i without a character.
void PLAYER_ResetSlots();

// The slot mapping of pads and users (local play reads the slot table, an
// online session the players' pad words and the host's side):
//
// The slot a pad plays in: the user manager's user for the pad through
// PLAYER_GetLocalSlotForUser; else, online, -1 outside a session, otherwise
// the last player index 0-3 whose pad word is the pad (-1 when none); else
// slot 3, 2 or 1 whose pad value is the pad (tested in that order), 0 for slot
// 0's, -1 for none.
int32_t PLAYER_GetSlotForPad(int32_t pad);
// The user manager's user of the pad; else, outside an online session,
// PLAYER_GetSlotForPad; else -1.
int32_t PLAYER_GetUserSlotForPad(int32_t pad);
// Online: slots 0 and 1 swap when the partner is the host (this machine
// joined: 0 gives 1, anything else 0), else the slot itself. Otherwise the
// user slot of the slot's pad value, the slot itself when that is -1.
int32_t PLAYER_GetLocalSlot(int32_t slot);
// Online: the same swap. Otherwise the first slot whose pad value is the pad
// the user manager maps to the user, else the user itself.
int32_t PLAYER_GetLocalSlotForUser(int32_t user);
