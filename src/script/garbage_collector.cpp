#include "script/garbage_collector.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "core/fatal/fatal_error.h"
#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "core/memory/game_heap.h"
#include "platform/os/clock.h"
#include "script/script_exec.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace qel {

namespace detail {
int32_t g_gcPhase = kGCPhaseIdle;
}  // namespace detail

namespace {

constexpr uint32_t kGreyStackSize = 512;

uint64_t ReadCycles() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
#endif
}

// The phase lives where GC_GetPhase reads it inline (every script call asks).
int32_t& s_phase = detail::g_gcPhase;
bool s_greyOverflow = false;
bool s_rootDropped = false;
bool s_fullRequested = false;
std::vector<uint32_t> s_deferred;  // node indices, each holding one handle

}  // namespace

class GarbageCollectorImpl final : public GarbageCollector {
public:
    GarbageCollectorImpl();
    ~GarbageCollectorImpl() override;

    int32_t FullCollect() override;
    int32_t CollectUntilStable() override;
    void Start() override;
    int32_t Step(int32_t budget) override;
    void Destroy(GCObject* object) override;
    int32_t GetLiveCount() const override { return m_live; }
    void Dump() override;
    bool Teardown() override;
    void RegisterObject(GCObject* object) override;

    // (An empty table has a count of 0.)
    GCNode* Node(uint32_t index) { return (index > 0 && index < m_count) ? &m_nodes[index] : nullptr; }
    // Shades an object that is not marked yet (ShadeGCObject's test).
    void Shade(GCObject* object);
    // Kept out of line: the sweep calls it only off its common path, and
    // inlined it would make every caller save registers for its search.
    [[gnu::noinline]] void FreeNode(uint32_t index);
    // FreeNode for the node the sweep has just passed (the cursor is the next).
    void FreeSweptNode(GCNode& node, uint32_t index);
    void Unregister(GCObject* object);

private:
    void MarkUnit(uint32_t index);
    int32_t TraceGrey(int32_t budget, bool& outOfTime);
    // One stretch of the finalise scan and of the sweep from the cursor; each
    // returns its units of work. Timed: at most 32 nodes (free runs count as
    // one) or 32 swept nodes, then the step checks the time. Untimed (inside
    // FullCollect, where nothing checks it): up to the end of the table.
    template <bool kTimed>
    int32_t FinaliseWalk(bool& outOfTime);
    template <bool kTimed>
    int32_t SweepWalk();
    uint32_t NextRoot();
    void Grow();
    void FreeTable();
    // The time check: true once more cycles than the budget have passed. A
    // full collection runs to its end anyway, so it skips reading the clock;
    // under a driven clock a step ends by its units alone, so that how far it
    // gets does not depend on the machine's speed or load.
    bool OutOfTime() const { return !m_untimed && !m_unitsOnly && ReadCycles() - m_stepStart > m_timeBudget; }

    GCNode* m_nodes = nullptr;
    uint32_t m_count = 0;
    uint32_t m_freeHead = 0;
    int32_t m_live = 0;
    uint32_t m_cursor = 1;
    uint32_t m_freeHint = 0;  // last free node at or before the sweep cursor
    bool m_registered = false;
    bool m_finaliseScan = false;
    bool m_rescan = false;
    bool m_untimed = false;  // inside FullCollect
    bool m_unitsOnly = false;  // this step runs under a driven clock
    uint64_t m_timeBudget = 0;
    uint64_t m_stepStart = 0;
    uint32_t m_grey[kGreyStackSize] = {};
    uint32_t m_greyTop = kGreyStackSize;
};

namespace {
GarbageCollectorImpl* s_collector = nullptr;

// The collector is created by game initialisation; an object registered before
// that (tools, tests) creates it.
GarbageCollectorImpl* Collector() {
    if (!s_collector) CreateGarbageCollector();
    return s_collector;
}
}  // namespace

GarbageCollector::~GarbageCollector() = default;

uint64_t GC_CyclesPerMicrosecond() {
    static const uint64_t perMicro = [] {
        const auto t0 = std::chrono::steady_clock::now();
        const uint64_t c0 = ReadCycles();
        while (std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(10)) {
        }
        const uint64_t v = (ReadCycles() - c0) / 9999;
        return v == 0 ? uint64_t{500} : v;
    }();
    return perMicro;
}

GarbageCollectorImpl::GarbageCollectorImpl() {
    m_count = kGCNodeCount;
    m_nodes = static_cast<GCNode*>(GetDefaultAllocator()->Alloc(sizeof(GCNode) * m_count, kMemTagMisc));
    if (!m_nodes) FatalError("Script collector: no memory for %u nodes", m_count);
    std::memset(static_cast<void*>(m_nodes), 0, sizeof(GCNode) * m_count);
    for (uint32_t i = 1; i < m_count; ++i) m_nodes[i].flags = (i + 1 < m_count ? i + 1 : 0) * 2;
    m_nodes[1].runEnd = m_count;
    m_nodes[m_count - 1].runStart = 1;
    m_freeHead = 1;
    m_timeBudget = 100 * GC_CyclesPerMicrosecond();
}

GarbageCollectorImpl::~GarbageCollectorImpl() { FreeTable(); }

void GarbageCollectorImpl::FreeTable() {
    if (m_nodes) GetDefaultAllocator()->Free(m_nodes);
    m_nodes = nullptr;
    m_count = 0;
    m_freeHead = 0;
}

void GarbageCollectorImpl::Grow() {
    const uint64_t newCount = uint64_t{m_count} + kGCNodeGrowth;
    if (newCount > 0x7FFFFFFFu) FatalError("Script collector: node table cannot grow past %u nodes", m_count);
    auto* nodes = static_cast<GCNode*>(GetDefaultAllocator()->Alloc(sizeof(GCNode) * newCount, kMemTagMisc));
    if (!nodes) FatalError("Script collector: no memory to grow the node table past %u nodes", m_count);
    std::memcpy(static_cast<void*>(nodes), m_nodes, sizeof(GCNode) * m_count);
    std::memset(static_cast<void*>(nodes + m_count), 0, sizeof(GCNode) * kGCNodeGrowth);
    const auto n = static_cast<uint32_t>(newCount);
    for (uint32_t i = m_count; i < n; ++i) nodes[i].flags = (i + 1 < n ? i + 1 : 0) * 2;
    nodes[m_count].runEnd = n;
    nodes[n - 1].runStart = m_count;
    // Every old node is in use (the free list was empty), so the new run stands
    // alone at the end of the list.
    m_freeHead = m_count;
    GetDefaultAllocator()->Free(m_nodes);
    m_nodes = nodes;
    m_count = n;
}

void GarbageCollectorImpl::RegisterObject(GCObject* object) {
    if (m_freeHead == 0) Grow();
    const uint32_t index = m_freeHead;
    GCNode& node = m_nodes[index];
    const uint32_t next = node.flags >> 1;
    // The head of the free list is the first node of its run; the rest of the
    // run, if any, becomes a run of its own.
    if (node.runEnd > index + 1) {
        m_nodes[index + 1].runEnd = node.runEnd;
        m_nodes[node.runEnd - 1].runStart = index + 1;
    }
    m_freeHead = next;
    if (m_freeHint == index) m_freeHint = 0;
    const bool bornMarked = s_phase == kGCPhaseMarking || (s_phase == kGCPhaseSweeping && index >= m_cursor);
    node.flags = kGCNodeInUse | (bornMarked ? kGCNodeMarked : 0);
    node.runEnd = 0;
    node.object = object;
    object->m_gcWord = index * 2 | (bornMarked ? 1u : 0u);
    ++m_live;
    m_registered = true;
}

void GarbageCollectorImpl::FreeNode(uint32_t index) {
    GCNode& node = m_nodes[index];
    --m_live;
    // The last free node below this one: walk the free list run by run, from
    // the sweep's hint when it lies below.
    uint32_t prev = 0;
    uint32_t p = m_freeHead;
    if (m_freeHint != 0 && m_freeHint < index && !m_nodes[m_freeHint].InUse()) {
        prev = m_freeHint;
        p = m_nodes[m_freeHint].flags >> 1;
    }
    while (p != 0 && p < index) {
        uint32_t last = p;
        if (m_nodes[p].RunHead() && m_nodes[p].runEnd - 1 < index) last = m_nodes[p].runEnd - 1;
        prev = last;
        p = m_nodes[last].flags >> 1;
    }
    const uint32_t next = prev ? (m_nodes[prev].flags >> 1) : m_freeHead;
    node.flags = next * 2;
    node.runEnd = 0;
    node.object = nullptr;
    if (prev)
        m_nodes[prev].flags = index * 2;
    else
        m_freeHead = index;

    const bool left = prev != 0 && prev == index - 1;
    const bool right = next != 0 && next == index + 1;
    if (left && right) {
        const uint32_t head = m_nodes[index - 1].runStart;
        const uint32_t end = m_nodes[index + 1].runEnd;
        m_nodes[head].runEnd = end;
        m_nodes[end - 1].runStart = head;
        m_nodes[index + 1].runEnd = 0;
    } else if (left) {
        const uint32_t head = m_nodes[index - 1].runStart;
        m_nodes[head].runEnd = index + 1;
        node.runStart = head;
    } else if (right) {
        const uint32_t end = m_nodes[index + 1].runEnd;
        node.runEnd = end;
        m_nodes[end - 1].runStart = index;
        m_nodes[index + 1].runEnd = 0;
    } else {
        node.runEnd = index + 1;
        node.runStart = index;
    }
    if (s_phase == kGCPhaseSweeping && index <= m_cursor && index > m_freeHint) m_freeHint = index;
}

// Inline in the sweep, its one caller: a collection frees most nodes here.
inline __attribute__((always_inline)) void GarbageCollectorImpl::FreeSweptNode(GCNode& node, uint32_t index) {
    // The sweep's common case, a run of garbage: the node just below was the
    // last one freed, so it ends a free run, is this node's predecessor in the
    // free list, and the node joins its run (the node above is not free: the
    // sweep has not reached it). Anything else takes FreeNode.
    const uint32_t prev = m_freeHint;
    if (prev == 0 || prev + 1 != index) {
        FreeNode(index);
        return;
    }
    GCNode& left = (&node)[-1];
    const uint32_t leftFlags = left.flags;
    const uint32_t next = leftFlags >> 1;
    if ((leftFlags & kGCNodeInUse) || (next != 0 && next <= index + 1)) {
        FreeNode(index);
        return;
    }
    --m_live;
    node.flags = next * 2;
    node.runEnd = 0;
    left.flags = index * 2;
    const uint32_t head = left.runStart;
    m_nodes[head].runEnd = index + 1;
    node.runStart = head;
    m_freeHint = index;  // the cursor is index + 1
}

inline __attribute__((always_inline)) void GarbageCollectorImpl::Shade(GCObject* object) {
    const uint32_t index = object->GetGCNode();
    GCNode* node = Node(index);
    if (!node) return;
    object->m_gcWord |= 1;
    node->flags |= kGCNodeMarked;
    if (m_greyTop == 0) {
        s_greyOverflow = true;
        return;
    }
    m_grey[--m_greyTop] = index;
}

void GarbageCollectorImpl::MarkUnit(uint32_t index) {
    GCNode& node = m_nodes[index];
    if ((node.flags & kGCNodeTraced) && node.object) node.object->Trace();
}

int32_t GarbageCollectorImpl::TraceGrey(int32_t budget, bool& outOfTime) {
    // Traces grey nodes while the stack holds some, each one unit of work with
    // the time checked after it, up to the budget: the step loop would take
    // the same branch for each of them, so they run here without the trip
    // round it.
    int32_t units = 0;
    if (m_untimed) {
        // The same loop without the clock.
        do {
            MarkUnit(m_grey[m_greyTop++]);
            ++units;
        } while (m_greyTop < kGreyStackSize && units < budget && s_phase == kGCPhaseMarking);
        return units;
    }
    do {
        MarkUnit(m_grey[m_greyTop++]);
        ++units;
        if (OutOfTime()) {
            outOfTime = true;
            break;
        }
    } while (m_greyTop < kGreyStackSize && units < budget && s_phase == kGCPhaseMarking);
    return units;
}

uint32_t GarbageCollectorImpl::NextRoot() {
    // Walks by pointer with local copies (nothing here calls out, so the table
    // stays put) and reads a node's object only when its flags make it a
    // candidate.
    GCNode* const nodes = m_nodes;
    GCNode* const end = nodes + m_count;
    const bool rescan = m_rescan;
    GCNode* node = nodes + m_cursor;
    while (node < end) {
        const uint32_t flags = node->flags;
        if (!(flags & kGCNodeInUse)) {
            node = node->RunHead() ? nodes + node->runEnd : node + 1;
            continue;
        }
        GCNode& found = *node++;
        if (flags & kGCNodeMarked) {
            if (rescan && found.object) {
                m_cursor = static_cast<uint32_t>(node - nodes);
                return m_cursor - 1;
            }
            continue;
        }
        if ((flags & kGCRootMask) != 0 && found.object) {
            found.flags = flags | kGCNodeMarked;
            found.object->m_gcWord |= 1;
            m_cursor = static_cast<uint32_t>(node - nodes);
            return m_cursor - 1;
        }
    }
    m_cursor = static_cast<uint32_t>(node - nodes);
    return 0;
}

template <bool kTimed>
int32_t GarbageCollectorImpl::FinaliseWalk(bool& outOfTime) {
    // Finalises the unmarked nodes it passes. The walk keeps the table and its
    // position in locals and takes them again after a Finalize, which may
    // register objects (growing the table) or free nodes.
    int32_t units = 0;
    int32_t walked = 0;
    GCNode* nodes = m_nodes;
    GCNode* end = nodes + m_count;
    GCNode* node = nodes + m_cursor;
    while (node < end) {
        if constexpr (kTimed) {
            if (walked == 32) break;
            ++walked;
        }
        const uint32_t flags = node->flags;
        if (!(flags & kGCNodeInUse)) {
            node = node->RunHead() ? nodes + node->runEnd : node + 1;
            continue;
        }
        GCNode& condemned = *node++;
        if (flags & (kGCNodeMarked | kGCNodeDestroyed)) continue;
        condemned.flags = flags | kGCNodeDestroyed;
        ++units;
        if ((flags & kGCNodeFinalised) && condemned.object) {
            m_cursor = static_cast<uint32_t>(node - nodes);
            condemned.object->Finalize();
            outOfTime = OutOfTime();
            nodes = m_nodes;
            end = nodes + m_count;
            node = nodes + m_cursor;
            // Finalize may shade objects: trace them before walking on (only a
            // Finalize can fill the grey stack here).
            if (outOfTime || m_greyTop < kGreyStackSize) break;
        }
    }
    m_cursor = static_cast<uint32_t>(node - nodes);
    return units;
}

template <bool kTimed>
int32_t GarbageCollectorImpl::SweepWalk() {
    // As in the finalise walk: locals, taken again after a delete (a
    // destructor may grow the table, free nodes or register objects).
    int32_t swept = 0;
    GCNode* nodes = m_nodes;
    GCNode* end = nodes + m_count;
    GCNode* node = nodes + m_cursor;
    while (node < end && (!kTimed || swept < 32)) {
        const uint32_t flags = node->flags;
        if (!(flags & kGCNodeInUse)) {
            const uint32_t runEnd = node->RunHead() ? node->runEnd : static_cast<uint32_t>(node - nodes) + 1;
            m_freeHint = runEnd - 1;
            node = nodes + runEnd;
            continue;
        }
        GCNode& current = *node++;
        if (flags & kGCNodeMarked) {
            current.flags = flags & ~kGCNodeMarked;
            if (GCObject* object = current.object) object->m_gcWord &= ~1u;
            ++swept;
            continue;
        }
        GCObject* object = current.object;
        if (!object) continue;  // kept by handles, already deleted
        current.object = nullptr;
        current.flags = flags | kGCNodeDestroyed;
        const auto index = static_cast<uint32_t>(node - nodes) - 1;
        m_cursor = index + 1;
        if ((flags & kGCHandleMask) == 0) FreeSweptNode(current, index);
        object->m_gcWord = 0;
        delete object;
        nodes = m_nodes;
        end = nodes + m_count;
        node = nodes + m_cursor;
        ++swept;
    }
    m_cursor = static_cast<uint32_t>(node - nodes);
    return swept;
}

void GarbageCollectorImpl::Start() {
    if (s_phase != kGCPhaseIdle) return;
    s_phase = kGCPhaseMarking;
    m_cursor = 1;
}

int32_t GarbageCollectorImpl::Step(int32_t budget) {
    m_unitsOnly = IsClockDriven();
    m_stepStart = ReadCycles();
    while (s_phase != kGCPhaseIdle && budget > 0) {
        int32_t units = 0;
        bool outOfTime = false;
        if (s_phase == kGCPhaseMarking && !m_finaliseScan) {
            if (m_greyTop < kGreyStackSize) {
                units = TraceGrey(budget, outOfTime);
            } else {
                const uint32_t index = NextRoot();
                if (index == 0) {
                    m_cursor = 1;
                    m_finaliseScan = true;
                    continue;
                }
                MarkUnit(index);
                units = 1;
                outOfTime = OutOfTime();
            }
        } else if (s_phase == kGCPhaseMarking) {
            if (m_greyTop < kGreyStackSize) {
                units = TraceGrey(budget, outOfTime);
            } else if (s_greyOverflow) {
                s_greyOverflow = false;
                m_finaliseScan = false;
                m_rescan = true;
                m_cursor = 1;
                continue;
            } else if (m_cursor >= m_count) {
                m_finaliseScan = false;
                m_rescan = false;
                m_cursor = 1;
                m_freeHint = 0;
                s_phase = kGCPhaseSweeping;
                continue;
            } else {
                units = m_untimed ? FinaliseWalk<false>(outOfTime) : FinaliseWalk<true>(outOfTime);
                if (!outOfTime) outOfTime = OutOfTime();
                if (units == 0) units = 1;
            }
        } else {  // sweeping
            const int32_t swept = m_untimed ? SweepWalk<false>() : SweepWalk<true>();
            units = swept > 0 ? swept : 1;
            outOfTime = OutOfTime();
            if (m_cursor >= m_count) {
                s_phase = kGCPhaseIdle;
                m_cursor = 1;
                m_freeHint = 0;
                if (s_rootDropped) {
                    s_rootDropped = false;
                    Start();
                }
            }
        }
        budget -= units;
        if (outOfTime) budget = 0;
    }
    return s_phase;
}

int32_t GarbageCollectorImpl::FullCollect() {
    struct Untimed {
        bool& flag;
        bool saved;
        explicit Untimed(bool& f) : flag(f), saved(f) { flag = true; }
        ~Untimed() { flag = saved; }
    } untimed(m_untimed);
    bool wasRunning = s_phase != kGCPhaseIdle;
    for (;;) {
        Start();
        m_registered = false;
        while (s_phase != kGCPhaseIdle) {
            // An unlimited budget: the time check only ends this call, not the
            // collection.
            Step(INT32_MAX);
        }
        if (m_registered || wasRunning) {
            wasRunning = false;
            continue;
        }
        break;
    }
    return 0;
}

int32_t GarbageCollectorImpl::CollectUntilStable() {
    int32_t previous = -1;
    while (m_live != 0 && m_live != previous) {
        previous = m_live;
        FullCollect();
    }
    return m_live;
}

void GarbageCollectorImpl::Destroy(GCObject* object) {
    if (!object) return;
    const uint32_t index = object->GetGCNode();
    GCNode* node = Node(index);
    if (!node || !node->InUse() || node->object != object) return;
    object->m_gcWord &= ~1u;
    node->flags = (node->flags & ~kGCNodeMarked) | kGCNodeDestroyed;
    if (node->flags & kGCNodeFinalised) object->Finalize();
    object->m_gcWord = 0;
    delete object;
    node = Node(index);  // the destructor may have grown the table
    node->object = nullptr;
    if (node->HandleCount() == 0) FreeNode(index);
}

void GarbageCollectorImpl::Unregister(GCObject* object) {
    // An object deleted outside the collector (only while tearing down): its
    // node must not keep a dangling pointer.
    GCNode* node = Node(object->GetGCNode());
    if (!node || !node->InUse() || node->object != object) return;
    node->object = nullptr;
    node->flags |= kGCNodeDestroyed;
    if (node->HandleCount() == 0) FreeNode(object->GetGCNode());
}

void GarbageCollectorImpl::Dump() {
    QEL_DPRINTF(g_dcScriptCritical, "GarbageCollector: %d allocated nodes\n", m_live);
    for (uint32_t i = 1; i < m_count; ++i) {
        const GCNode& node = m_nodes[i];
        if (!node.InUse()) continue;
        const char* name = node.object ? node.object->GetTypeName() : "";
        if (node.flags & (kGCNodeMarked | kGCNodeDestroyed) && !(node.flags & kGCNodeMarked))
            QEL_DPRINTF(g_dcScriptCritical, "Node %u - Garbage: Roots=%u, Handles=%u, Name=%s\n", i, node.RootCount(),
                        node.HandleCount(), name);
        else
            QEL_DPRINTF(g_dcScriptCritical, "Node %u - Active:  Roots=%u, Handles=%u, Name=%s\n", i, node.RootCount(),
                        node.HandleCount(), name);
    }
}

bool GarbageCollectorImpl::Teardown() {
    if (m_live != 0) FullCollect();
    if (m_live != 0) {
        Dump();
        return false;
    }
    FreeTable();
    return true;
}

// --- free functions --------------------------------------------------------

GarbageCollector* CreateGarbageCollector() {
    if (!s_collector) {
        s_collector = new GarbageCollectorImpl();
        s_phase = kGCPhaseIdle;
        s_greyOverflow = s_rootDropped = false;
    }
    return s_collector;
}

GarbageCollector* GetGarbageCollector() { return s_collector; }

void ReleaseGarbageCollector() {
    if (!s_collector) return;
    ProcessDeferredDestructions();
    const bool clean = s_collector->Teardown();
    if (clean) {
        delete s_collector;
        s_collector = nullptr;
        s_deferred.clear();
        s_phase = kGCPhaseIdle;
    }
}

bool GC_FullCollectionRequested() { return s_fullRequested; }
void GC_RequestFullCollection(bool request) { s_fullRequested = request; }

void ProcessDeferredDestructions() {
    if (ScriptExec_GetDepth() != 0 || !s_collector) return;
    while (!s_deferred.empty()) {
        std::vector<uint32_t> list;
        list.swap(s_deferred);
        for (uint32_t index : list) {
            GCNode* node = s_collector->Node(index);
            if (!node) continue;
            GCObject* object = (node->flags & kGCNodeDestroyed) ? nullptr : node->object;
            node->flags -= kGCHandleStep;
            if (object) {
                s_collector->Destroy(object);
            } else if (node->HandleCount() == 0 && node->InUse() && !node->object) {
                s_collector->FreeNode(index);
            }
        }
    }
}

void DeferDestruction(GCObject* object) {
    GCNode* node = object ? Collector()->Node(object->GetGCNode()) : nullptr;
    if (!node) return;
    if ((node->flags & kGCHandleMask) == kGCHandleMask) FatalError("Script collector: handle count overflow");
    node->flags += kGCHandleStep;
    s_deferred.push_back(object->GetGCNode());
}

// --- objects, roots, handles -----------------------------------------------

GCObject::GCObject() { Collector()->RegisterObject(this); }

GCObject::~GCObject() {
    if (m_gcWord != 0 && s_collector) s_collector->Unregister(this);
}

void* GCObject::operator new(size_t size) { return GetDefaultAllocator()->Alloc(size, kMemTagMisc); }
void GCObject::operator delete(void* block) {
#if defined(VEMRA_SANITIZE)
    GetDefaultAllocator()->Free(block);
#else
    // The default allocator hands its blocks out of the game heap, as global
    // delete relies on too: the game heap's own free entry skips the virtual
    // call (the sweep deletes most collected objects here). Sanitizer builds
    // keep the checked path.
    detail::g_gameHeap.load(std::memory_order_acquire)->FreeDefault(block);
#endif
}

void ShadeUnmarkedGCObject(GCObject* object) {
    // Marks only mean something while marking: a mark set at another time would
    // keep the object from being traced in the next collection.
    if (s_phase == kGCPhaseMarking && s_collector) s_collector->Shade(object);
}

void StoreReference(Ref32<GCObject>* slot, GCObject* object) {
    *slot = object;
    if (object && s_phase == kGCPhaseMarking) ShadeGCObject(object);
}

void GC_SetPhase(int32_t phase) { s_phase = phase; }
bool GC_RootDropped() { return s_rootDropped; }
void GC_ClearRootDropped() { s_rootDropped = false; }
GCNode* GC_GetNode(uint32_t index) { return s_collector ? s_collector->Node(index) : nullptr; }

void GCRoot::Assign(GCObject* object) {
    if (object) {
        GCNode* node = GC_GetNode(object->GetGCNode());
        if (node) {
            if ((node->flags & kGCRootMask) == kGCRootMask)
                FatalError("Script collector: more than 8191 roots on one object");
            node->flags += kGCRootStep;
            if (s_phase == kGCPhaseMarking) ShadeGCObject(object);
        }
    }
    Release();
    m_object = object;
}

void GCRoot::Release() {
    if (!m_object) return;
    GCNode* node = GC_GetNode(m_object->GetGCNode());
    if (node && node->InUse() && node->object == m_object && (node->flags & kGCRootMask) != 0) {
        node->flags -= kGCRootStep;
        if ((node->flags & kGCRootMask) == 0 && s_phase != kGCPhaseIdle) s_rootDropped = true;
    }
    m_object = nullptr;
}

void GCHandle::AssignNode(uint32_t index) {
    if (index != 0) {
        GCNode* node = GC_GetNode(index);
        if (!node || !node->InUse()) {
            index = 0;
        } else {
            if ((node->flags & kGCHandleMask) == kGCHandleMask)
                FatalError("Script collector: more than 16383 handles on one object");
            node->flags += kGCHandleStep;
        }
    }
    Release();
    m_node = index;
}

void GCHandle::Assign(GCObject* object) { AssignNode(object ? object->GetGCNode() : 0); }

void GCHandle::Release() {
    if (m_node == 0) return;
    GCNode* node = GC_GetNode(m_node);
    if (node && node->InUse() && node->HandleCount() != 0) {
        node->flags -= kGCHandleStep;
        if (node->HandleCount() == 0 && !node->object) s_collector->FreeNode(m_node);
    }
    m_node = 0;
}

GCObject* GCHandle::Get() const {
    if (m_node == 0) return nullptr;
    const GCNode* node = GC_GetNode(m_node);
    if (!node || (node->flags & kGCNodeDestroyed)) return nullptr;
    return node->object;
}

}  // namespace qel
