/*
 * Gives bounds-checked access to one static table, so record pointers stay valid throughout the
 * run.
 */
#include "input/shared_slots.h"

namespace {
constinit SharedSlotRecord s_records[kSharedSlotRecordCount];
}  // namespace

SharedSlotRecord* INPUT_GetSharedSlotRecord(int32_t index) {
    return index >= 0 && index < kSharedSlotRecordCount ? &s_records[index] : nullptr;
}
