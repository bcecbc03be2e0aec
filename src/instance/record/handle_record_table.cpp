/*
 * Keeps one static table whose records are handed out by pointer and emptied in place, so those
 * pointers stay valid.
 */
#include "instance/record/handle_record_table.h"

namespace {
HandleRecord g_records[kHandleRecordCount];
}  // namespace

HandleRecord* GetHandleRecord(int32_t index) {
    return index >= 0 && index < kHandleRecordCount ? &g_records[index] : nullptr;
}

void ReleaseHandleRecordTable() {
    for (HandleRecord& record : g_records) {
        record.first.Set(nullptr);
        record.second.Set(nullptr);
    }
}
