// The save-slot lists the save and load screens show: a small table of
// lists, each with its slot entries, and the index of the current one; and
// the empty-slot id an unused entry carries as its id word. Least form: the
// user-data code that fills the lists from the slot types' states is not
// built, so every list stays empty until a caller fills it. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// A slot entry (72 bytes as the slot states lay it out):
//   0   4 x i32  localised text ids of the slot's columns (the first also
//                the slot's id word)
//   16  u64      save time (low word at 16, high at 20)
//   24  u16      year, 26 u8 month, 27 u8 day
//   28  u8       hour, 29 minute, 30 second
//   31  u8       status byte
//   32  u32      flags (0x400 and 0x200 select status texts)
//   64  u8       key
struct SaveSlotEntry {
    int32_t textIds[4] = {};
    uint32_t timeLow = 0;
    uint32_t timeHigh = 0;
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t status = 0;
    uint32_t flags = 0;
    uint8_t reserved36[28] = {};
    uint8_t key = 0;
    uint8_t reserved65[7] = {};

    uint64_t Time() const { return static_cast<uint64_t>(timeHigh) << 32 | timeLow; }
};
static_assert(sizeof(SaveSlotEntry) == 72);
static_assert(offsetof(SaveSlotEntry, timeLow) == 16 && offsetof(SaveSlotEntry, timeHigh) == 20 &&
              offsetof(SaveSlotEntry, status) == 31 && offsetof(SaveSlotEntry, flags) == 32 &&
              offsetof(SaveSlotEntry, key) == 64);

struct SaveSlotList {
    std::vector<SaveSlotEntry> entries;
    int32_t Count() const { return static_cast<int32_t>(entries.size()); }
};

constexpr int32_t kSaveSlotListCount = 3;
// List `index` (held to the table); the current list.
SaveSlotList& SAVE_GetSlotList(int32_t index);
SaveSlotList& SAVE_GetCurrentSlotList();
void SAVE_SetCurrentSlotList(int32_t index);
// The id word of an empty slot.
uint16_t SAVE_GetEmptySlotId();
void SAVE_SetEmptySlotId(uint16_t id);
// Entry `slot` of the current list; null outside it.
const SaveSlotEntry* SAVE_GetCurrentSlot(int32_t slot);
bool SAVE_IsSlotEmpty(const SaveSlotEntry& entry);
