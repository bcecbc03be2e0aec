#include "game/player/player_weak_records.h"

#include "core/memory/allocator.h"

bool PLAYER_EnsureWeakRefTable() {
    if (qel::WeakRef::IsSlotTableReady()) return false;
    qel::WeakRef::InitSlotTable(qel::kWeakRefSlotCount);
    return true;
}

namespace {

// The table comes first so the records never meet a missing one; their weak
// references are let go at exit, last record first.
struct WeakRefTableFirst {
    WeakRefTableFirst() { PLAYER_EnsureWeakRefTable(); }
};
struct PlayerWeakRecords : WeakRefTableFirst {
    PlayerWeakRecord records[kPlayerWeakRecordCount];
};
PlayerWeakRecords s_records;

}  // namespace

PlayerWeakRecord* PLAYER_GetWeakRecord(int32_t index) {
    if (index < 0 || index >= kPlayerWeakRecordCount) return nullptr;
    return &s_records.records[index];
}
