// The level's timed tables: the 384-byte table of timed slots with its count
// of slots in use, and the sixteen timed objects, each with its index byte and
// the object it runs. A level that is prepared starts both again. Least form:
// the code that fills them is not built; the tables and their reset are.
// Main thread only.
#pragma once
#include <cstdint>

constexpr int32_t kTimedSlotTableBytes = 384;
struct TimedSlotTable {
    uint8_t bytes[kTimedSlotTableBytes] = {};
    int32_t count = 0;
};
TimedSlotTable& GetTimedSlots();
// Every byte and the count to 0.
void TimedSlots_Clear();

// What a timed object entry runs; stopped when the table is reset.
class ITimedObject {
public:
    virtual ~ITimedObject() = default;
    virtual void Stop() = 0;
};
constexpr int32_t kTimedObjectCount = 16;
struct TimedObjectEntry {
    uint8_t index = 0;
    ITimedObject* object = nullptr;   // not owned
};
// Entry i (0-15); null outside.
TimedObjectEntry* GetTimedObject(int32_t i);
// Each entry's index byte becomes its place in the table and its object, when
// it has one, is stopped (and let go).
void TimedObjects_Reset();
