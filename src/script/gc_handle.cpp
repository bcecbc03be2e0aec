/*
 * Gives each new object the next node of a fixed table and keeps native reference counts in that
 * node's flag word, roots in the top bits and handles below. Handles go through the node rather
 * than the object, so they outlive it and then read null.
 */
#include "script/gc_handle.h"

#include "core/fatal/fatal_error.h"

namespace qel {

namespace {
GCNode s_nodes[kGCNodeCount];
uint32_t s_nextNode = 1;  // node 0 is never used
int32_t s_phase = kGCPhaseIdle;
bool s_rootDropped = false;
}  // namespace

GCObject::GCObject() {
    if (s_nextNode >= kGCNodeCount) FatalError("Script collector node table is full (%u nodes)", kGCNodeCount);
    m_gcNode = s_nextNode++;
    s_nodes[m_gcNode] = GCNode{kGCNodeInUse, this};
}

GCObject::~GCObject() {
    // The handle count in the same word survives, so later releases still balance.
    s_nodes[m_gcNode].flags |= kGCNodeDestroyed;
    s_nodes[m_gcNode].object = nullptr;
}

GCNode* GC_GetNode(uint32_t index) { return (index > 0 && index < kGCNodeCount) ? &s_nodes[index] : nullptr; }
int32_t GC_GetPhase() { return s_phase; }
void GC_SetPhase(int32_t phase) { s_phase = phase; }
bool GC_RootDropped() { return s_rootDropped; }
void GC_ClearRootDropped() { s_rootDropped = false; }

void GCRoot::Assign(GCObject* object) {
    // Counting the new object first keeps its count above zero when it is also the old one, so
    // reassigning it raises no dropped-root flag.
    if (object != nullptr) s_nodes[object->GetGCNode()].flags += kGCRootStep;
    Release();
    m_object = object;
}

void GCRoot::Release() {
    if (m_object == nullptr) return;
    uint32_t& flags = s_nodes[m_object->GetGCNode()].flags;
    flags -= kGCRootStep;
    // Flags 0x80005 have just become 0x5: no roots, one handle.
    if (flags < kGCRootStep && s_phase != kGCPhaseIdle) s_rootDropped = true;
    m_object = nullptr;
}

void GCHandle::AssignNode(uint32_t node) {
    if (node != 0) s_nodes[node].flags += kGCHandleStep;
    Release();
    m_node = node;
}

void GCHandle::Assign(GCObject* object) { AssignNode(object != nullptr ? object->GetGCNode() : 0); }

void GCHandle::Release() {
    if (m_node == 0) return;
    s_nodes[m_node].flags -= kGCHandleStep;
    m_node = 0;
}

GCObject* GCHandle::Get() const {
    if (m_node == 0) return nullptr;
    const GCNode& node = s_nodes[m_node];
    return (node.flags & kGCNodeDestroyed) ? nullptr : node.object;
}

}  // namespace qel
