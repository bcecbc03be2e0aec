/*
 * Keeps a fixed table of slot lists and one current index. Slot lookups go through that index, and
 * an entry counts as empty when its first text id equals the shared empty id.
 */
#include "data/save/save_slot_list.h"

namespace {
SaveSlotList s_lists[kSaveSlotListCount];
int32_t s_current = 0;
uint16_t s_emptyId = 0xFFFF;
}  // namespace

SaveSlotList& SAVE_GetSlotList(int32_t index) {
    if (index < 0) index = 0;
    if (index >= kSaveSlotListCount) index = kSaveSlotListCount - 1;
    return s_lists[index];
}
SaveSlotList& SAVE_GetCurrentSlotList() { return s_lists[s_current]; }
void SAVE_SetCurrentSlotList(int32_t index) {
    if (index >= 0 && index < kSaveSlotListCount) s_current = index;
}
uint16_t SAVE_GetEmptySlotId() { return s_emptyId; }
void SAVE_SetEmptySlotId(uint16_t id) { s_emptyId = id; }

const SaveSlotEntry* SAVE_GetCurrentSlot(int32_t slot) {
    const SaveSlotList& list = SAVE_GetCurrentSlotList();
    if (slot < 0 || slot >= list.Count()) return nullptr;
    return &list.entries[static_cast<size_t>(slot)];
}

// The id is compared unsigned at 32 bits: with the default 0xFFFF, an entry holding 65535 is
// empty, while one holding -1 (0xFFFFFFFF) is not.
bool SAVE_IsSlotEmpty(const SaveSlotEntry& entry) {
    return static_cast<uint32_t>(entry.textIds[0]) == SAVE_GetEmptySlotId();
}
