// The level records the enemy code registers while their unit is loaded: the
// level's handle records, its effect records and its two optional data
// blocks. A unit's dump releases every registration that lies in its level
// data, so nothing keeps a record of data about to be freed. Least form: the
// enemy code that registers these records is not built yet. Main thread only.
#pragma once
#include <cstdint>

// Registers a record (once; null is ignored).
void ENEMY_RegisterLevelRecord(const void* record);
bool ENEMY_IsLevelRecordRegistered(const void* record);
int32_t ENEMY_GetLevelRecordCount();
// Releases every registered record inside the `size` bytes at `level`.
void ENEMY_ReleaseLevelRecords(const void* level, uint32_t size);
// Forgets every registration (start of a game, tests).
void ENEMY_ResetLevelRecords();

// Installs the enemy code's entries of the streaming's unit hooks: a dumped
// unit's registrations go, a unit set up waits to hand its navigation data
// to the kit, a relocated unit's navigation data moves and a dumped unit's
// is taken back.
void ENEMY_InstallStreamUnitHooks();
