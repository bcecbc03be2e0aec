// The player banks: "playercharactersbank", "playerweaponsbank",
// "playerartifactsbank" and "playerrelicsbank". Each bank is an object
// definition (the loader runs its object-loaded steps over its words) whose
// `ownTables` word (byte 28) references the bank record. The demo builder
// writes the banks from this header and the game reads them; this is the one
// definition.
//
// Bank record (16 bytes): a u16 entry count and a reference to the entry array
// at bytes 0 and 4; the character bank keeps them at bytes 8 and 12 (its bytes
// 0-7 belong to other readers). Little-endian, fixed width; references are
// Ref32 written by table-0 fix-ups of the bank's own section.
//
// The readers check the record and its entry array (and each artifact's and
// relic's modifier rows) against the bank's loaded data on every use: a bank
// that is missing, too short or whose references leave it has no entries.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory/ref32.h"

// Entries: 36 bytes for characters, 28 for weapons, 24 for artifacts and
// relics.
// The character entries are the scripts' character table: an entry's index
// is also the character's unlock bit in the progress table.
struct PlayerCharacterEntry {
    int16_t id;            // 0: the character identifier (its object id)
    uint16_t pad2;
    int32_t slot;          // 4: the player slot the character belongs to (value A)
    int16_t nameTextId;    // 8: localised text id of its name
    uint16_t pad10;
    int32_t valueB;        // 12
    int32_t modelWords[2]; // 16, 20: the two model words (the second with the flag set)
    int32_t valueC;        // 24
    int32_t valueD;        // 28
    int32_t valueE;        // 32
};
static_assert(sizeof(PlayerCharacterEntry) == 36);
static_assert(offsetof(PlayerCharacterEntry, nameTextId) == 8 && offsetof(PlayerCharacterEntry, valueB) == 12 &&
              offsetof(PlayerCharacterEntry, modelWords) == 16 && offsetof(PlayerCharacterEntry, valueC) == 24 &&
              offsetof(PlayerCharacterEntry, valueE) == 32);

struct PlayerWeaponEntry {
    uint16_t key;          // 0
    uint16_t pad2;
    int32_t word1;         // 4
    int32_t word2;         // 8
    int16_t textId;        // 12
    uint16_t pad14;
    int32_t objects[3];    // 16, 20, 24: object ids; the first is the weapon's item
};
static_assert(sizeof(PlayerWeaponEntry) == 28);
static_assert(offsetof(PlayerWeaponEntry, textId) == 12 && offsetof(PlayerWeaponEntry, objects) == 16);

// One ammunition modifier: a kind (0-13 one ammunition type, 15 and 16 a
// group of types, 17 a weapon by weapon-table index, 18 an artifact, 19 a
// relic; others do nothing) and its value. Artifacts, relics and upgrades
// share the format.
struct PlayerAmmoModifier {
    int32_t kind;
    int32_t value;
};
static_assert(sizeof(PlayerAmmoModifier) == 8);
// A modifier list as the readers hold it.
struct AmmoModifierList {
    const PlayerAmmoModifier* rows = nullptr;
    uint32_t count = 0;
};

// An artifact or a relic: its modifier list is what equipping it applies.
struct PlayerTreasureEntry {
    int32_t word0;         // 0
    int32_t word1;         // 4
    int16_t textIds[3];    // 8, 10, 12
    uint16_t pad14;
    qel::Ref32<PlayerAmmoModifier> modifiers;   // 16: handed to scripts by address
    uint32_t modifierCount;                     // 20
    AmmoModifierList Modifiers() const {
        if (modifiers.IsNull() || modifierCount == 0) return {};
        return {modifiers.Get(), modifierCount};
    }
};
static_assert(sizeof(PlayerTreasureEntry) == 24);
static_assert(offsetof(PlayerTreasureEntry, textIds) == 8 && offsetof(PlayerTreasureEntry, modifiers) == 16);

struct PlayerBankRecord {
    uint16_t count;                 // 0
    uint16_t pad2;
    qel::Ref32<uint8_t> entries;    // 4
    uint8_t reserved8[8];
};
struct PlayerCharacterBankRecord {
    uint8_t reserved0[8];
    uint16_t count;                 // 8
    uint16_t pad10;
    qel::Ref32<uint8_t> entries;    // 12
};
static_assert(sizeof(PlayerBankRecord) == 16 && sizeof(PlayerCharacterBankRecord) == 16);
static_assert(offsetof(PlayerCharacterBankRecord, count) == 8 && offsetof(PlayerCharacterBankRecord, entries) == 12);

// Byte of the object definition whose Ref32 names the bank record.
inline constexpr uint32_t kPlayerBankRecordOffset = 28;

enum PlayerBankKind : int32_t {
    kPlayerBankCharacters,
    kPlayerBankWeapons,
    kPlayerBankArtifacts,
    kPlayerBankRelics,
};
inline constexpr uint32_t kPlayerBankEntrySize[4] = {36, 28, 24, 24};

// The entries of a bank as far as they lie inside its data.
struct PlayerBankView {
    uint32_t count = 0;
    const uint8_t* entries = nullptr;
    uint32_t entrySize = 0;
    // Entry i; null outside 0 .. count - 1.
    const void* Entry(int32_t i) const {
        return i >= 0 && static_cast<uint32_t>(i) < count ? entries + static_cast<size_t>(i) * entrySize : nullptr;
    }
};

// The checked view of a bank's data block (`size` bytes); an empty view with
// `why` set when the record or its entries leave the block.
PlayerBankView PlayerBank_Check(const void* data, uint32_t size, PlayerBankKind kind, std::string* why = nullptr);
// The view of the loaded bank (empty before the banks are loaded).
PlayerBankView PlayerBank_Get(PlayerBankKind kind);
// Installs a bank's data for the readers instead of the loaded one (tests,
// tools); null goes back to the loaded bank.
void PlayerBank_Override(PlayerBankKind kind, const void* data, uint32_t size);

// Entry `index` of a bank; null out of range.
const PlayerCharacterEntry* PlayerBank_Character(int32_t index);
const PlayerWeaponEntry* PlayerBank_WeaponAt(int32_t index);
const PlayerTreasureEntry* PlayerBank_Artifact(int32_t id);
const PlayerTreasureEntry* PlayerBank_Relic(int32_t id);
// The last weapon entry whose key equals `key`; null when none has it.
const PlayerWeaponEntry* PlayerBank_FindWeapon(int32_t key);
