#include "ai/unit_nav_entries.h"

#include "ai/nav_entries.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"

void UNIT_ResetNavEntries(StreamUnit* unit) {
    if (unit == nullptr || unit->level == nullptr || !NAV_EntryListExists()) return;
    LevelRecord* level = unit->level;
    LevelNavEntry* entries = level->navEntries.first.Get();
    for (uint32_t i = 0; entries != nullptr && i < level->navEntries.count; ++i) {
        LevelNavEntry& entry = entries[i];
        if ((entry.flags & kLevelNavEntryRearm) != 0) {
            EnemyRouting_RearmNavEntry(&entry, 1);
        } else if (NAV_IsEntryRegistered(entry.handle)) {
            NAV_ReleaseEntry(entry.handle);
            entry.handle = 0;
        }
    }
}
