/*
 * Keeps a list of raw pointers into level data, each held once, and drops those that lie in a
 * level block when its unit is dumped. The list owns nothing it points to. Installing the hooks is
 * what ties the release, and the navigation hand-over, to the streaming of units.
 */
#include "ai/level_records.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ai/nav_adapter.h"
#include "ai/nav_relocation.h"
#include "data/stream/stream_unit.h"

namespace {

// Made on first use, so a registration during static initialisation finds it ready.
std::vector<const void*>& Registered() {
    static std::vector<const void*> s_records;
    return s_records;
}

}  // namespace

void ENEMY_RegisterLevelRecord(const void* record) {
    if (record != nullptr && !ENEMY_IsLevelRecordRegistered(record)) Registered().push_back(record);
}

bool ENEMY_IsLevelRecordRegistered(const void* record) {
    const std::vector<const void*>& records = Registered();
    return std::find(records.begin(), records.end(), record) != records.end();
}

int32_t ENEMY_GetLevelRecordCount() { return static_cast<int32_t>(Registered().size()); }

void ENEMY_ReleaseLevelRecords(const void* level, uint32_t size) {
    if (level == nullptr) return;
    // Compared as integers, since the pointers may belong to unrelated blocks. The end is
    // exclusive: with a level at 0x1000 of 0x100 bytes, a record at 0x10FF goes and one at 0x1100
    // stays.
    const auto begin = reinterpret_cast<uintptr_t>(level);
    const uintptr_t end = begin + size;
    std::vector<const void*>& records = Registered();
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const void* r) {
                                     const auto at = reinterpret_cast<uintptr_t>(r);
                                     return at >= begin && at < end;
                                 }),
                  records.end());
}

void ENEMY_ResetLevelRecords() { Registered().clear(); }

void ENEMY_InstallStreamUnitHooks() {
    StreamUnitGameHooks& hooks = STREAM_GameUnitHooks();
    hooks.releaseLevelRecords = &ENEMY_ReleaseLevelRecords;
    hooks.relocateNavigation = &NAV_RelocateUnit;
    hooks.setUpNavigation = &NAV_AddPendingUnit;
    hooks.dumpNavigation = &NavRemoveUnitResources;
}
