/*
 * Keeps one process-wide list of integer handles and swaps the handle stored in a level entry as
 * that entry is armed or released. Registration works only between create and destroy; outside
 * that span the list is empty, so lookups find nothing and releases change nothing.
 */
#include "ai/nav_entries.h"

#include <algorithm>
#include <vector>

#include "data/stream/level_record.h"

namespace {

struct EntryList {
    bool exists = false;
    int32_t nextHandle = 1;
    std::vector<int32_t> handles;
};

EntryList& List() {
    static EntryList s_list;
    return s_list;
}

}  // namespace

void NAV_CreateEntryList() {
    EntryList& list = List();
    list.exists = true;
    // nextHandle is left as it is, so handles given out before a restart do not match the first
    // ones registered after it.
    list.handles.clear();
}

void NAV_DestroyEntryList() {
    EntryList& list = List();
    list.exists = false;
    list.handles.clear();
}

bool NAV_EntryListExists() { return List().exists; }

int32_t NAV_RegisterEntry() {
    EntryList& list = List();
    if (!list.exists) return 0;
    // Handles are not reused, so a stale one held by a level never names a
    // newer registration.
    const int32_t handle = list.nextHandle++;
    if (list.nextHandle <= 0) list.nextHandle = 1;
    list.handles.push_back(handle);
    return handle;
}

bool NAV_IsEntryRegistered(int32_t handle) {
    const std::vector<int32_t>& handles = List().handles;
    return handle != 0 && std::find(handles.begin(), handles.end(), handle) != handles.end();
}

void NAV_ReleaseEntry(int32_t handle) {
    std::vector<int32_t>& handles = List().handles;
    const auto at = std::find(handles.begin(), handles.end(), handle);
    if (handle != 0 && at != handles.end()) handles.erase(at);
}

int32_t NAV_GetRegisteredEntryCount() { return static_cast<int32_t>(List().handles.size()); }

void EnemyRouting_RearmNavEntry(LevelNavEntry* entry, int32_t flag) {
    if (entry == nullptr) return;
    // Releasing first keeps one registration per entry: an entry holding 5 loses 5, then stores
    // the next number, or 0 when the flag is 0 or there is no list.
    NAV_ReleaseEntry(entry->handle);
    entry->handle = flag != 0 ? NAV_RegisterEntry() : 0;
}
