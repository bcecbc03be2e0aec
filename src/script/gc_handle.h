// References into the script collector's node table. This is the least form the
// engine core needs of the collector: the node words that strong roots
// (GCRoot) and weak handles (GCHandle) count in, and the flags a dropped root
// raises. Marking, sweeping and the script objects themselves belong to the
// script system.
#pragma once
#include <cstdint>

namespace qel {

// Node flag word: bit 0 in use, bit 1 destroyed, bits 2-15 handle count (steps
// of 4), bits 19-31 root count (steps of 0x80000).
constexpr uint32_t kGCNodeInUse = 0x1;
constexpr uint32_t kGCNodeDestroyed = 0x2;
constexpr uint32_t kGCHandleStep = 4;
constexpr uint32_t kGCHandleMask = 0xFFFC;
constexpr uint32_t kGCRootStep = 0x80000;
constexpr uint32_t kGCNodeCount = 7168;

class GCObject;

struct GCNode {
    uint32_t flags;
    GCObject* object;
};

class GCObject {
public:
    GCObject();
    // The node stays (handles may still name it) with the destroyed bit set.
    virtual ~GCObject();
    GCObject(const GCObject&) = delete;
    GCObject& operator=(const GCObject&) = delete;
    // This object's node in the collector's table.
    uint32_t GetGCNode() const { return m_gcNode; }

private:
    uint32_t m_gcNode;
};

// Collector phases.
constexpr int32_t kGCPhaseIdle = 0;
constexpr int32_t kGCPhaseMarking = 1;
constexpr int32_t kGCPhaseSweeping = 2;

// Node 1 .. kGCNodeCount - 1; null otherwise.
GCNode* GC_GetNode(uint32_t index);
int32_t GC_GetPhase();
void GC_SetPhase(int32_t phase);
// Set when the last root of an object went while a collection ran, so the
// collector rescans its roots.
bool GC_RootDropped();
void GC_ClearRootDropped();

// A strong reference held by native code: one word, the object (or null).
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

    // Holds object strongly, releasing the previous one.
    void Assign(GCObject* object);
    // Drops the root count of the object's node; null does nothing.
    void Release();
    GCObject* Get() const { return m_object; }

private:
    GCObject* m_object = nullptr;
};

// A reference by collector node index that does not keep the object alive; 0 is
// no handle.
class GCHandle {
public:
    GCHandle() = default;
    GCHandle(const GCHandle& other) { AssignNode(other.m_node); }
    GCHandle& operator=(const GCHandle& other) {
        if (this != &other) AssignNode(other.m_node);
        return *this;
    }
    ~GCHandle() { Release(); }

    // Points the handle at object's node (null clears it), adjusting handle counts.
    void Assign(GCObject* object);
    // Drops one handle count of the node and clears the handle; 0 does nothing.
    void Release();
    // The object, or null once it is destroyed or gone.
    GCObject* Get() const;
    uint32_t GetNode() const { return m_node; }

private:
    void AssignNode(uint32_t node);
    uint32_t m_node = 0;
};

}  // namespace qel
