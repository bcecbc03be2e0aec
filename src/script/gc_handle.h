// Garbage-collected script objects and the references native code holds to
// them: strong roots (GCRoot) and handles by node index (GCHandle), both counted
// in the object's collector node, and the write barrier every store of a
// reference into script data goes through. The collector itself is in
// garbage_collector.h. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

namespace qel {

// Node word 0 while in use: bit 0 in use, bit 1 destroyed (finalised and deleted,
// or condemned by the finalise scan), bits 2-15 handle count (steps of 4), bit 16
// marked, bit 17 traced, bit 18 finalised, bits 19-31 root count (steps of
// 0x80000).
constexpr uint32_t kGCNodeInUse = 0x1;
constexpr uint32_t kGCNodeDestroyed = 0x2;
constexpr uint32_t kGCHandleStep = 4;
constexpr uint32_t kGCHandleMask = 0xFFFC;
constexpr uint32_t kGCNodeMarked = 0x10000;
constexpr uint32_t kGCNodeTraced = 0x20000;
constexpr uint32_t kGCNodeFinalised = 0x40000;
constexpr uint32_t kGCRootStep = 0x80000;
constexpr uint32_t kGCRootMask = 0xFFF80000u;
constexpr uint32_t kGCNodeCount = 7168;
constexpr uint32_t kGCNodeGrowth = 1024;

// Collector phases.
constexpr int32_t kGCPhaseIdle = 0;
constexpr int32_t kGCPhaseMarking = 1;
constexpr int32_t kGCPhaseSweeping = 2;

class GCObject;

// One entry of the collector's node table: 16 bytes, so that the walks over
// the table (root scan, finalise scan, sweep) read as little memory as they can.
// In use: `flags` as above and the object (null once the object was deleted
// while handles remain). Free: `flags` is the next free node's index x 2 (0 ends
// the list); the first node of a run of free nodes keeps the index of the next
// node in use after the run in `runEnd` (every other node keeps 0 there), the
// last node of a run the run's first index in `runStart`, in place of the
// object.
struct GCNode {
    uint32_t flags;
    uint32_t runEnd;
    union {
        GCObject* object;
        uint32_t runStart;
    };

    bool InUse() const { return (flags & kGCNodeInUse) != 0; }
    // A free node that starts a run (the walks jump from it to runEnd).
    bool RunHead() const { return runEnd != 0; }
    uint32_t HandleCount() const { return (flags & kGCHandleMask) >> 2; }
    uint32_t RootCount() const { return flags >> 19; }
};
static_assert(sizeof(GCNode) == 16 || sizeof(void*) != 8, "collector nodes stay 16 bytes");

class GCObject {
public:
    // Registers the object with the collector (which must exist).
    GCObject();
    virtual ~GCObject();
    GCObject(const GCObject&) = delete;
    GCObject& operator=(const GCObject&) = delete;

    // Shades every reference the object holds (base: none).
    virtual void Trace() {}
    // Called once before the collector deletes an unreachable object.
    virtual void Finalize() {}
    virtual const char* GetTypeName() const { return "EmptySymbol"; }

    // Index of this object's node.
    uint32_t GetGCNode() const { return m_gcWord >> 1; }
    bool IsMarked() const { return (m_gcWord & 1) != 0; }

    // Collected objects live in the engine arena, so script data can hold them
    // as Ref32.
    static void* operator new(size_t size);
    static void operator delete(void* block);

private:
    friend class GarbageCollectorImpl;
    uint32_t m_gcWord = 0;  // node index x 2, bit 0 = marked
};

// ShadeGCObject for an object not yet marked.
void ShadeUnmarkedGCObject(GCObject* object);
// Sets the object's mark and queues it for tracing; null or marked does nothing.
// Inline: most references a Trace shades are marked already.
inline void ShadeGCObject(GCObject* object) {
    if (object && !object->IsMarked()) ShadeUnmarkedGCObject(object);
}
// The write barrier: stores the reference into the slot and shades it while the
// collector marks.
void StoreReference(Ref32<GCObject>* slot, GCObject* object);
template <class T>
void StoreReference(Ref32<T>* slot, T* object) {
    StoreReference(reinterpret_cast<Ref32<GCObject>*>(slot), static_cast<GCObject*>(object));
}

namespace detail {
extern int32_t g_gcPhase;
}  // namespace detail
inline int32_t GC_GetPhase() { return detail::g_gcPhase; }
// For tests of code that drops roots: the phase as a collection would leave it,
// and the flag a root dropped during a collection raises.
void GC_SetPhase(int32_t phase);
bool GC_RootDropped();
void GC_ClearRootDropped();
// Node of an index; null outside the table.
GCNode* GC_GetNode(uint32_t index);

// A strong reference held by native code: keeps the object alive.
class GCRoot {
public:
    GCRoot() = default;
    explicit GCRoot(GCObject* object) { Assign(object); }
    GCRoot(const GCRoot& other) { Assign(other.m_object); }
    GCRoot& operator=(const GCRoot& other) {
        if (this != &other) Assign(other.m_object);
        return *this;
    }
    ~GCRoot() { Release(); }

    // Holds object strongly (shaded while marking), releasing the previous one.
    // More than 8,191 roots on one object is fatal.
    void Assign(GCObject* object);
    // Drops the root; the last root dropped during a collection makes the
    // collector run another one afterwards.
    void Release();
    GCObject* Get() const { return m_object; }
    template <class T>
    T* Get() const {
        return static_cast<T*>(m_object);
    }

private:
    GCObject* m_object = nullptr;
};

// A reference by node index that does not keep the object alive; 0 is none.
class GCHandle {
public:
    GCHandle() = default;
    explicit GCHandle(GCObject* object) { Assign(object); }
    GCHandle(const GCHandle& other) { AssignNode(other.m_node); }
    GCHandle& operator=(const GCHandle& other) {
        if (this != &other) AssignNode(other.m_node);
        return *this;
    }
    ~GCHandle() { Release(); }

    // Points the handle at the object's node (null clears it). More than 16,383
    // handles on one node is fatal.
    void Assign(GCObject* object);
    // Drops the handle; the last handle of a node whose object is gone frees it.
    void Release();
    // The object, or null once it is destroyed (or condemned) or gone.
    GCObject* Get() const;
    uint32_t GetNode() const { return m_node; }

private:
    void AssignNode(uint32_t node);
    uint32_t m_node = 0;
};

}  // namespace qel
