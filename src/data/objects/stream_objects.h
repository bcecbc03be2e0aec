// The streaming code's operations on the object tracker: requests that hand
// back entries, the loaded data of an object, cancelling a load, the permanent
// object list, and the streaming start-up. Main thread only.
#pragma once
#include <cstdint>

#include "data/objects/object_tracker.h"

// The entry of STREAM_RequestObject(id, true), or null.
ObjectTrackerEntry* STREAM_RequestObjectEntry(int32_t id);
// The entry of STREAM_RequestObject(id, false) (no reference added to an
// existing entry), or null.
ObjectTrackerEntry* STREAM_GetObjectEntry(int32_t id);
// The data of the loaded entry with that id, else null.
void* STREAM_GetLoadedObjectData(int32_t id);
// A loading entry is forgotten (freed when no reference and no data is left);
// a loaded one whose data is not kept (flag 0x100) loses one reference.
void STREAM_CancelObjectLoad(ObjectTrackerEntry* entry);
// Cancels every tracker entry still loading (state 1); the count cancelled.
int32_t STREAM_CancelPendingObjectLoads();

// Objects that stay loaded for the whole game: units never request or release
// them. At most kPermanentObjectCapacity ids; more are refused.
constexpr int32_t kPermanentObjectCapacity = 64;
bool STREAM_AddPermanentObject(uint16_t id);
bool STREAM_IsPermanentObject(int32_t id);
void STREAM_ClearPermanentObjects();

struct StreamUnit;

// The objects of a unit's intros (its level record, already checked by the unit
// load): every non-zero object id not on the permanent list is requested with a
// reference; then each intro with an object id is marked not tracked (state bit
// 0x2) when no tracker entry holds its object, and a handled intro (0x80) gets
// 0x8.
void STREAM_RequestUnitObjects(StreamUnit* unit);
// Releases what STREAM_RequestUnitObjects requested.
void STREAM_ReleaseUnitObjects(StreamUnit* unit);

// Once before the first level: clears the unit slots, the tracker and the
// well-known objects and reads the object lists. Nothing happens once
// objlist.dat has been read.
void STREAM_Init();
