// The playable characters as script values ("playercharacter"): a character
// id looked up in the character table, the player character bank's entries
// (data/objects/player_banks.h). Where an id occurs more than once, value A
// and value B (+12) come from its first entry and the rest from its last;
// the last entry's index is also the character's unlock bit in the progress
// table. Main thread only.
#pragma once
#include <cstdint>

#include "script/native_script_type.h"

struct PlayerCharacterEntry;

// The value (eight bytes, the size compiled offsets expect): the id first.
struct NtPlayerCharacter {
    int32_t id = 0;
    uint32_t unused = 0;

    // The id of table entry `*index`; nothing for a null or missing index.
    static void FromIndex(NtPlayerCharacter* value, const int32_t* index);
    // The natives' lookups: null when no entry has the id.
    static const PlayerCharacterEntry* First(int32_t id);
    static const PlayerCharacterEntry* Last(int32_t id, int32_t* index = nullptr);

    int32_t GetValueA() const;    // 0 when absent
    int32_t GetValueB() const;    // the word at +12; 0 when absent
    int32_t GetValueC() const;    // -1 when absent
    int32_t GetValueD() const;    // -1 when absent
    int32_t GetValueE() const;    // -1 when absent
    // The localised name of the last entry; "" when absent.
    const char* GetName() const;
    // Bit (index of the last entry) of the slot's progress flags; false when
    // absent or past the flags.
    bool IsUnlocked(int32_t slot) const;
};
static_assert(sizeof(NtPlayerCharacter) == 8);

// Native 4 (flag): the last entry's word at +20 with the flag, else at +16;
// -1 when absent.
int32_t PlayerCharacter_GetModelWord(const NtPlayerCharacter& value, bool flag);
int32_t PlayerCharacter_GetWord12(const NtPlayerCharacter& value);   // native 3
int32_t PlayerCharacter_GetWord24(const NtPlayerCharacter& value);   // native 5
int32_t PlayerCharacter_GetWord32(const NtPlayerCharacter& value);   // native 7

// Joins "NtPlayerCharacter" to the native class registry (before the native
// types are registered).
void PLAYER_RegisterCharacterClass();

// Native 9 (player, on): sets (on) or clears the unlock bit of character `id`
// in player `player`'s progress table: the bit is the index of the character
// table's last entry with the id. Nothing when no entry has it (or the player
// has no table, or the index is past its flags).
void PlayerCharacter_SetUnlocked(int32_t id, int32_t player, bool on);
