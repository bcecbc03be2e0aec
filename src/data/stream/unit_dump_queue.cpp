/*
 * Keeps one global queue that collects units for a later dump step and owns the overlay lists
 * registered with it. Units go in through QueueDump and leave when DumpQueuedUnits passes them one
 * by one to STREAM_DumpUnit. Tearing the queue down flushes it, which leaves a pending mark that
 * STREAM_TakeDumpPending reads and clears.
 */
#include "data/stream/unit_dump_queue.h"

#include <algorithm>
#include <memory>

#include "data/res/resolve_object.h"
#include "data/stream/stream_unit.h"

namespace {
std::unique_ptr<UnitDumpQueue> s_queue;
bool s_dumpPending = false;
}  // namespace

void UnitDumpQueue::QueueDump(StreamUnit* unit) {
    if (unit == nullptr) return;
    if (std::find(dumpList.begin(), dumpList.end(), unit) == dumpList.end()) dumpList.push_back(unit);
}

UnitOverlayList* UnitDumpQueue::RegisterList(int32_t dataItemId) {
    auto* list = new UnitOverlayList;
    list->dataItemId = dataItemId;
    lists.push_back(list);
    return list;
}

void UnitDumpQueue::Flush() {
    for (UnitOverlayList* list : lists) {
        if (list == nullptr) continue;
        // Both callbacks get the list while it is still alive; onFlushed follows onDropped and
        // runs only for a dirty list, whose mark is already cleared.
        if (list->onDropped) list->onDropped(list);
        if (list->dirty) {
            list->dirty = false;
            if (list->onFlushed) list->onFlushed(list);
        }
        delete list;
    }
    lists.clear();
    ReleaseResolveObjectRef(&resource);
    s_dumpPending = true;
}

UnitDumpQueue* CreateUnitDumpQueue() {
    s_queue = std::make_unique<UnitDumpQueue>();
    return s_queue.get();
}

void DestroyUnitDumpQueue() {
    if (!s_queue) return;
    // The lists are raw pointers that resetting the queue would not delete, so Flush has to come
    // first.
    s_queue->Flush();
    s_queue.reset();
}

UnitDumpQueue* STREAM_GetUnitDumpQueue() { return s_queue.get(); }

bool STREAM_TakeDumpPending() {
    const bool pending = s_dumpPending;
    s_dumpPending = false;
    return pending;
}

void DumpStreamUnit(StreamUnit* unit, bool /*notify*/) {
    // Instances have no current-unit bookkeeping yet; the unit is dumped with
    // its saved state.
    if (unit == nullptr || !unit->InUse()) return;
    STREAM_DumpUnit(unit, true);
}

void DumpQueuedUnits() {
    UnitDumpQueue* queue = STREAM_GetUnitDumpQueue();
    if (queue == nullptr || queue->IsEmpty()) return;
    // Dumping may queue again; walk a copy and keep what was added meanwhile.
    std::vector<StreamUnit*> units;
    units.swap(queue->dumpList);
    for (StreamUnit* unit : units) DumpStreamUnit(unit, true);
}
