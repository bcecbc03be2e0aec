// The level-info bank: the level set of the base game ("levelinfosbank") or of
// a content pack ("levelinfosbank_pack%d_"), and the readers every user of the
// level set shares. The demo builder writes the bank from this header and the
// game reads it; this is the one definition.
//
// The bank is an object definition like every bank (the loader runs its
// object-loaded steps over its words); its `ownTables` word (byte 28)
// references the level-set record. Everything below is little-endian and fixed
// width, pointer slots are Ref32 written by table-0 fix-ups of the bank's own
// section, and LevelInfoBank_Check refuses a bank any of whose counts or
// references leaves the section.
//
// Level-set record (24 bytes):
//   0   u16 entry count of the unlock table
//   4   ref unlock table: that many 8-byte LevelSetEntry
//   8   u16 level count
//   12  ref level records (60 bytes each)
//   16  u8  order count
//   20  ref order: that many i32 level indices
//   24  u16 objective count
//   28  ref objective table: that many 4-byte LevelObjectiveScreenEntry
// Level record (60 bytes): see LevelInfoRecord. Bytes 2-3 and 50-55 belong to
// other readers (menus, loading) and are kept as written.
//
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memory/ref32.h"

// A list of {object, word} pairs that an item or objective names.
struct LevelObjectEntry {
    int32_t object;
    int32_t word;
};
static_assert(sizeof(LevelObjectEntry) == 8);

struct LevelObjectList {
    qel::Ref32<LevelObjectEntry> entries;
    uint32_t count;
};
static_assert(sizeof(LevelObjectList) == 8);

struct LevelHintEntry {
    int16_t textId;
    uint16_t pad;
    int32_t value;              // 4
};
static_assert(sizeof(LevelHintEntry) == 8);

struct LevelMessageEntry {
    uint16_t textId;
    uint16_t pad;
};
static_assert(sizeof(LevelMessageEntry) == 4);

struct LevelItemEntry {
    uint16_t nameTextId;        // 0
    uint16_t descriptionTextId; // 2
    int32_t value;              // 4
    int16_t thirdTextId;        // 8
    uint16_t pad;
    int32_t object;             // 12: a one-word object value
    LevelObjectList objects;    // 16
};
static_assert(sizeof(LevelItemEntry) == 24);
static_assert(offsetof(LevelItemEntry, object) == 12 && offsetof(LevelItemEntry, objects) == 16);

// A part objective: `target` parts complete it. With `pending` set, parts are
// held by the player's progression until the objective is complete.
struct LevelPartEntry {
    uint8_t pending;            // 0
    uint8_t pad1;
    uint16_t nameTextId;        // 2
    uint16_t descriptionTextId; // 4
    int16_t hintTextId;         // 6
    int16_t thirdTextId;        // 8
    uint16_t pad10;
    int32_t object;             // 12
    uint32_t target;            // 16
    uint16_t progressNameTextId; // 20
    uint16_t pad22;
    int32_t progressObject;     // 24
    LevelObjectList objects;    // 28
};
static_assert(sizeof(LevelPartEntry) == 36);
static_assert(offsetof(LevelPartEntry, target) == 16 && offsetof(LevelPartEntry, progressNameTextId) == 20 &&
              offsetof(LevelPartEntry, objects) == 28);

struct LevelFlagEntry {
    int16_t nameTextId;         // 0
    int16_t secondTextId;       // 2
    int32_t object;             // 4
    LevelObjectList objects;    // 8
};
static_assert(sizeof(LevelFlagEntry) == 16);

struct LevelInfoRecord {
    int16_t nameTextId;                        // 0
    uint8_t reserved2[2];                      // 2: other readers
    int32_t number;                            // 4
    int16_t titleTextId;                       // 8
    uint16_t hintCount;                        // 10
    qel::Ref32<LevelHintEntry> hints;          // 12
    uint16_t messageCount;                     // 16
    uint16_t pad18;
    qel::Ref32<LevelMessageEntry> messages;    // 20
    uint16_t itemCount;                        // 24
    uint16_t pad26;
    qel::Ref32<LevelItemEntry> items;          // 28
    uint16_t partCount;                        // 32
    uint16_t pad34;
    qel::Ref32<LevelPartEntry> parts;          // 36
    uint16_t flagCount;                        // 40
    uint16_t pad42;
    qel::Ref32<LevelFlagEntry> flags;          // 44
    uint16_t objectId;                         // 48: a name of the object list
    uint8_t reserved50[2];                     // 50: other readers
    // The key word of the level's own menu screen: the menu whose screen
    // class carries it in its name is the level's (null: none).
    qel::Ref32<const char> menuKey;            // 52: NUL-terminated, inside the bank
    int32_t linkedLevel;                       // 56: index of a linked level
};
static_assert(sizeof(LevelInfoRecord) == 60);
static_assert(offsetof(LevelInfoRecord, hintCount) == 10 && offsetof(LevelInfoRecord, messages) == 20 &&
              offsetof(LevelInfoRecord, items) == 28 && offsetof(LevelInfoRecord, parts) == 36 &&
              offsetof(LevelInfoRecord, flags) == 44 && offsetof(LevelInfoRecord, objectId) == 48 &&
              offsetof(LevelInfoRecord, menuKey) == 52 && offsetof(LevelInfoRecord, linkedLevel) == 56);

// An entry of the level set's unlock table: two text ids and what unlocking
// it costs in collected counts.
struct LevelSetEntry {
    int16_t nameTextId;
    int16_t descriptionTextId;
    int32_t cost;
};
static_assert(sizeof(LevelSetEntry) == 8);

// An entry of the level set's objective table: the script class (a resource
// id) of the objective screen that shows the objective. A level names its
// current entry (LevelRecord's objective block); the objective menu keeps a
// requested objective screen only when its class is the entry's.
struct LevelObjectiveScreenEntry {
    int32_t screenClassId;
};
static_assert(sizeof(LevelObjectiveScreenEntry) == 4);

struct LevelSetRecord {
    uint16_t entryCount;                       // 0
    uint16_t pad2;
    qel::Ref32<LevelSetEntry> entries;         // 4
    uint16_t count;                            // 8
    uint16_t pad10;
    qel::Ref32<LevelInfoRecord> levels;            // 12
    uint8_t orderCount;                        // 16
    uint8_t pad17[3];
    qel::Ref32<int32_t> order;                 // 20
    uint16_t objectiveCount;                   // 24
    uint16_t pad26;
    qel::Ref32<LevelObjectiveScreenEntry> objectives;   // 28
};
static_assert(sizeof(LevelSetRecord) == 32);
static_assert(offsetof(LevelSetRecord, count) == 8 && offsetof(LevelSetRecord, levels) == 12 &&
              offsetof(LevelSetRecord, orderCount) == 16 && offsetof(LevelSetRecord, order) == 20 &&
              offsetof(LevelSetRecord, objectiveCount) == 24 && offsetof(LevelSetRecord, objectives) == 28);

// Byte of the object definition whose Ref32 names the level set.
inline constexpr uint32_t kLevelInfoBankSetOffset = 28;

// The level set of a loaded bank (`data`, `size` bytes: the object's data
// block), with every count and reference checked against the block. Null with
// `why` set when anything leaves it.
const LevelSetRecord* LevelInfoBank_Check(const void* data, uint32_t size, std::string* why);

// ---- The level sets in use ---------------------------------------------------

inline constexpr int32_t kLevelSetSlots = 6;         // 0: the base game, 1-5: content packs
inline constexpr int32_t kLevelProgressEntries = 40; // level-progress entries per player

// Makes `set` (checked, or null) the level set of a content-pack slot.
void LevelSet_Install(int32_t pack, const LevelSetRecord* set);
const LevelSetRecord* LevelSet_Get(int32_t pack);
// The content pack whose level set is current (0 at start).
void ContentPack_SetCurrent(int32_t pack);
int32_t ContentPack_GetCurrent();

// The level-progress entry of a level: +15, +20, +25 for packs 1, 2, 3,
// nothing for any other pack; a negative result becomes 0.
int32_t ContentPack_OffsetIndex(int32_t level, int32_t pack);

// Readers of the current level set. Levels and entries are compared unsigned,
// so a negative one is out of range and reads 0.
uint16_t ContentPack_GetEntryCount();
const LevelInfoRecord* LevelInfo_GetRecord(int32_t level);
// The objective's target / pending marker.
uint32_t ContentPack_GetRowItemValue(int32_t level, int32_t objective);
uint8_t ContentPack_GetRowItemByte(int32_t level, int32_t objective);
// The hint's text id, sign-extended.
int32_t ContentPack_GetRowHintTextId(int32_t level, int32_t hint);
// Entry `index` of the current level set's unlock table; null out of range.
const LevelSetEntry* ContentPack_GetSetEntry(int32_t index);
// The level's part-objective count (0 past the level count).
int32_t LevelInfo_GetSubEntryCount(int32_t level);
// The level index at a position of the order; -1 past the order count.
int32_t LevelInfo_GetOrderEntry(int32_t position);
// The position of a level in the current level set's order; -1 when it is not
// there (or there is no current set).
int32_t LevelInfo_FindInLevelSetList(int32_t key);
// Entry `index` of the current level set's objective table; null out of
// range (compared unsigned) or without a current set.
const LevelObjectiveScreenEntry* ContentPack_GetObjectiveScreen(int32_t index);
