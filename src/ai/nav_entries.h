// The navigation entries of the loaded levels as the path-finding kit and the
// navigation adapter see them. Least form: the kit keeps no obstacle geometry
// yet, only the list of entries registered with it (a handle each), which
// exists from the navigation system's start to its release. Main thread only.
#pragma once
#include <cstdint>

struct LevelNavEntry;

// The kit's list of registered entries.
void NAV_CreateEntryList();
void NAV_DestroyEntryList();
bool NAV_EntryListExists();
// Registers a new entry: its handle (never 0, never given twice); 0 without
// the list.
int32_t NAV_RegisterEntry();
bool NAV_IsEntryRegistered(int32_t handle);
// Releases a registered entry; an unknown handle is left alone.
void NAV_ReleaseEntry(int32_t handle);
int32_t NAV_GetRegisteredEntryCount();

// The adapter's re-arm of a level entry: flag 1 makes its obstacle again (the
// old registration, if any, released first), flag 0 releases it. The entry's
// handle follows.
void EnemyRouting_RearmNavEntry(LevelNavEntry* entry, int32_t flag);
