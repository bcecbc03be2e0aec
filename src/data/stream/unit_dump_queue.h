// The unit dump queue: the overlay requests registered by scripts (each started
// when a unit whose name ends with the request's name finishes loading), the
// units waiting to be dumped by the frame update, and the id of the unit whose
// load-end steps are running. One instance, made by game initialisation and
// destroyed at shutdown. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct StreamUnit;
class ResolveObject;

// Overlay request flag bits.
constexpr uint8_t kOverlayRequestClearHold = 0x1;  // the started overlay's intros are not held
constexpr uint8_t kOverlayRequestStart = 0x2;      // an overlay to start

struct UnitOverlayRequest {
    uint8_t flags = 0;
    StreamUnit* unit = nullptr;   // set when started
    std::string name;
};

// One registered list of overlay requests (the loaded data item that holds its
// entries, by id), with its change marks.
struct UnitOverlayList {
    int32_t dataItemId = 0;
    std::vector<UnitOverlayRequest> requests;
    bool dirty = false;           // marked entries wait for a flush
    // Told when the list is dropped or flushed (script side; may be null).
    void (*onDropped)(UnitOverlayList*) = nullptr;
    void (*onFlushed)(UnitOverlayList*) = nullptr;
};

struct UnitDumpQueue {
    std::vector<UnitOverlayList*> lists;   // owned
    std::vector<StreamUnit*> dumpList;
    int32_t loadingUnitId = -1;
    ResolveObject* resource = nullptr;     // a reference the queue holds, if any

    bool IsEmpty() const { return dumpList.empty(); }
    // Queues a unit for the frame's dump step (once).
    void QueueDump(StreamUnit* unit);
    // A new list (owned by the queue).
    UnitOverlayList* RegisterList(int32_t dataItemId);
    // Drops every list (telling each), and the queue's resource reference.
    void Flush();
};

// Makes the queue (again after a destroy): no lists, no units, loading id -1.
UnitDumpQueue* CreateUnitDumpQueue();
// Flushes and frees the queue; the streaming code then knows a dump is pending.
void DestroyUnitDumpQueue();
// Null before CreateUnitDumpQueue and after DestroyUnitDumpQueue.
UnitDumpQueue* STREAM_GetUnitDumpQueue();
// Set by DestroyUnitDumpQueue; read (and cleared) by the level-load flow.
bool STREAM_TakeDumpPending();

// The frame update's step: dumps every queued unit with saving and empties the
// list.
void DumpQueuedUnits();
// Dumps one unit of the queue: the instances standing in it go to their home
// units (or leave it), then the unit is dumped with saving.
void DumpStreamUnit(StreamUnit* unit, bool notify);
