/*
 * Holds the slot table and the object table as file-wide statics, each put back to its start by
 * its own call.
 */
#include "frame/timed_tables.h"

namespace {
TimedSlotTable s_slots;
TimedObjectEntry s_objects[kTimedObjectCount];
}  // namespace

TimedSlotTable& GetTimedSlots() { return s_slots; }
void TimedSlots_Clear() { s_slots = TimedSlotTable{}; }

TimedObjectEntry* GetTimedObject(int32_t i) { return i >= 0 && i < kTimedObjectCount ? &s_objects[i] : nullptr; }

void TimedObjects_Reset() {
    for (int32_t i = 0; i < kTimedObjectCount; ++i) {
        TimedObjectEntry& entry = s_objects[i];
        entry.index = static_cast<uint8_t>(i);
        ITimedObject* object = entry.object;
        // Emptied before Stop runs, so a Stop that looks at the table finds no object here.
        entry.object = nullptr;
        if (object != nullptr) object->Stop();
    }
}
