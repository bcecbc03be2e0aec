// The incremental garbage collector of script objects, executions, sequences
// and containers. One node per live object in a table that starts at 7,168
// nodes and grows by 1,024; node 0 is never used. Each collection marks from the
// rooted nodes (tracing through a 512-entry grey stack, rescanning when it
// overflows), finalises what stayed unmarked, then sweeps. The main loop
// advances it a little every frame under an object budget and a time budget of
// about 100 microseconds. Main thread only.
#pragma once
#include <cstdint>

#include "script/gc_handle.h"

namespace qel {

class GarbageCollector {
public:
    virtual ~GarbageCollector();
    // Runs whole collections until no collection is left to do; returns 0.
    virtual int32_t FullCollect() = 0;
    // Full collections until the live count stops changing; returns it.
    virtual int32_t CollectUntilStable() = 0;
    // Begins a collection when none runs.
    virtual void Start() = 0;
    // Does up to `budget` units of work (and at most about 100 microseconds);
    // returns the phase.
    virtual int32_t Step(int32_t budget) = 0;
    // Finalises and deletes the object now.
    virtual void Destroy(GCObject* object) = 0;
    virtual int32_t GetLiveCount() const = 0;
    // Logs every node in use on "ScriptCritical".
    virtual void Dump() = 0;
    // At shutdown: collects, and when objects still live dumps them and answers
    // false; otherwise frees the table.
    virtual bool Teardown() = 0;
    virtual void RegisterObject(GCObject* object) = 0;
};

// Creates the collector (one per process) unless it exists.
GarbageCollector* CreateGarbageCollector();
// Null before CreateGarbageCollector.
GarbageCollector* GetGarbageCollector();
// Tears the collector down and deletes it (objects still alive are dumped and
// left). Safe without a collector.
void ReleaseGarbageCollector();

// The process-wide byte that asks the main loop for a full collection.
bool GC_FullCollectionRequested();
void GC_RequestFullCollection(bool request);

// Destroys every object queued for deferred destruction; does nothing while a
// script execution runs.
void ProcessDeferredDestructions();
// Queues an object (holding a handle on its node) for ProcessDeferredDestructions.
void DeferDestruction(GCObject* object);

// Cycles per microsecond of the clock the time budget reads (measured once).
uint64_t GC_CyclesPerMicrosecond();

}  // namespace qel
