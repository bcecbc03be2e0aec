/*
 * Keeps boxes as min and max endpoints in three sorted arrays and updates the overlap pairs as
 * boxes come, move and go. Each endpoint carries the number of boxes open after it, so a search
 * walking back from an interval's low end knows when to stop. AddBox, RemoveBox and RayCast count
 * the axes on which they meet each box, under a stamp that BeginQuery advances. UpdateBox instead
 * slides endpoints past their neighbours and corrects pairs at the crossings. QueryBox walks one
 * axis and borrows m_results as scratch space. Boxes handed out point into the pool made by Init,
 * so Release ends their life.
 */
#include "physics/sweep_and_prune.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "core/memory/allocator.h"
#include "physics/physics_warning.h"

namespace {

// Serves both as the number of lists and as the hit count Mark must reach when a box has to be met
// on x, y and z.
constexpr int32_t kAllAxes = 3;

bool Finite3(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A flat box (min equal to max on an axis) passes; only an inverted or non-finite one is turned
// down. The sorted lists depend on this, since a NaN has no place in an ordering.
bool Usable(const qel::Vector3& min, const qel::Vector3& max) {
    return Finite3(min) && Finite3(max) && !(max.x < min.x) && !(max.y < min.y) && !(max.z < min.z);
}

float DistanceSquared3(const qel::Vector3& a, const qel::Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

float Lane(const qel::Vector3& v, int32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

bool Passive(const SweepAndPruneBox* box) { return (box->flags & kSweepAndPrunePassive) != 0; }

// Adds the block's size to memoryUsed only once the allocation has succeeded, then
// default-constructs each element in place, so links start out null and indexes at -1.
template <class T>
T* AllocPool(int32_t count, int32_t& memoryUsed) {
    const size_t bytes = sizeof(T) * static_cast<size_t>(count);
    void* block = qel::GetDefaultAllocator()->Alloc(bytes, 0);
    if (block == nullptr) return nullptr;
    memoryUsed += static_cast<int32_t>(bytes);
    T* first = static_cast<T*>(block);
    for (int32_t i = 0; i < count; ++i) ::new (&first[i]) T();
    return first;
}

// Nulls the caller's pointer, which makes a second call harmless and lets Release run on a
// structure whose Init stopped halfway. The memory count is not lowered here; Init restarts it.
template <class T>
void FreePool(T*& pool) {
    if (pool == nullptr) return;
    qel::GetDefaultAllocator()->Free(pool);
    pool = nullptr;
}

// First index of [0, n) whose value is at least v, and first whose value is above
// v. The halving steps choose without a branch: which half holds the answer is
// not predictable.
int32_t LowerBound(const SweepAndPruneEndpoint* e, int32_t n, float v) {
    // The loops below read base even when a single entry is left, so an empty list has to leave
    // first. With values 1, 3, 3, 5 and v = 3, the probes at 2 and 1 both leave base at 0, and the
    // final test (1 < 3) gives 1.
    if (n <= 0) return 0;
    const SweepAndPruneEndpoint* base = e;
    for (int32_t len = n; len > 1;) {
        const int32_t half = len >> 1;
        base = base[half].value < v ? base + half : base;
        len -= half;
    }
    return static_cast<int32_t>(base - e) + (base->value < v ? 1 : 0);
}

// Differs from LowerBound only in stepping over equal values. With 1, 3, 3, 5 and v = 3, the probe
// at 2 moves base there, the probe at 3 (value 5) does not, and the final test adds one: 3. The
// range [1, 3) then holds both equal entries.
int32_t UpperBound(const SweepAndPruneEndpoint* e, int32_t n, float v) {
    if (n <= 0) return 0;
    const SweepAndPruneEndpoint* base = e;
    for (int32_t len = n; len > 1;) {
        const int32_t half = len >> 1;
        base = base[half].value <= v ? base + half : base;
        len -= half;
    }
    return static_cast<int32_t>(base - e) + (base->value <= v ? 1 : 0);
}

// LowerBound at lows[a] and UpperBound at highs[a] of every axis list (each n
// entries): the six searches share their halving steps and run side by side.
void BoundsOnAllAxes(SweepAndPruneEndpoint* const axes[3], int32_t n, const float lows[3], const float highs[3],
                     int32_t lower[3], int32_t upper[3]) {
    const SweepAndPruneEndpoint* lo[3];
    const SweepAndPruneEndpoint* hi[3];
    for (int32_t a = 0; a < 3; ++a) lo[a] = hi[a] = axes[a];
    if (n <= 0) {
        for (int32_t a = 0; a < 3; ++a) lower[a] = upper[a] = 0;
        return;
    }
    // The step sizes depend on n alone, not on the values, which is why one len can drive six
    // searches over lists of equal length.
    for (int32_t len = n; len > 1;) {
        const int32_t half = len >> 1;
#pragma GCC unroll 3
        for (int32_t a = 0; a < 3; ++a) {
            lo[a] = lo[a][half].value < lows[a] ? lo[a] + half : lo[a];
            hi[a] = hi[a][half].value <= highs[a] ? hi[a] + half : hi[a];
        }
        len -= half;
    }
    for (int32_t a = 0; a < 3; ++a) {
        lower[a] = static_cast<int32_t>(lo[a] - axes[a]) + (lo[a]->value < lows[a] ? 1 : 0);
        upper[a] = static_cast<int32_t>(hi[a] - axes[a]) + (hi[a]->value <= highs[a] ? 1 : 0);
    }
}

// The closed overlap test on x, y and z with all lanes at once and no early
// exit: both differences of every lane at least 0 (a NaN fails).
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = int32_t __attribute__((vector_size(16)));

// Copies 16 bytes, so the vector's fourth component comes along in the last lane; ClosedOverlap
// leaves that lane out of its verdict. Going through memcpy asks no alignment of the source.
[[gnu::always_inline]] inline Lanes Load(const qel::Vector3& v) {
    Lanes r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}

// Finite corners (every stored box and every query is): b >= a is then exactly
// b - a >= 0, the form SweepAndPrune_Overlap uses.
[[gnu::always_inline]] inline bool ClosedOverlap(Lanes minA, Lanes maxA, const qel::Vector3& minB,
                                                 const qel::Vector3& maxB) {
    const LaneMask m = (Load(maxB) >= minA) & (maxA >= Load(minB));
#if defined(__SSE__)
    // Each comparison lane is all ones or all zeros, so its sign bit is the result. The mask with
    // 7 keeps the first three lanes: both 0111 and 1111 pass, whatever the fourth lane says.
    return (_mm_movemask_ps(reinterpret_cast<__m128>(m)) & 7) == 7;
#else
    return (m[0] & m[1] & m[2]) != 0;
#endif
}

}  // namespace

// On one axis, [0, 1] against [1, 2] gives min(2 - 0, 1 - 1) = 0, which passes, so touching
// counts. The endpoint lists follow the same rule by keeping a min ahead of the entries equal to
// it and a max behind them.
bool SweepAndPrune_Overlap(const qel::Vector3& minA, const qel::Vector3& maxA, const qel::Vector3& minB,
                           const qel::Vector3& maxB) {
    // Written as "the smaller difference is at least 0" so a NaN fails.
    return std::min(maxB.x - minA.x, maxA.x - minB.x) >= 0.0f && std::min(maxB.y - minA.y, maxA.y - minB.y) >= 0.0f &&
           std::min(maxB.z - minA.z, maxA.z - minB.z) >= 0.0f;
}

// ---- life ----

SweepAndPrune* SweepAndPrune::Create(int32_t boxCapacity, int32_t pairCapacity) {
    void* block = qel::GetDefaultAllocator()->Alloc(sizeof(SweepAndPrune), 0);
    if (block == nullptr) return nullptr;
    auto* structure = ::new (block) SweepAndPrune();
    // Init may fail with some pools already allocated; Destroy releases those along with the
    // structure itself.
    if (!structure->Init(boxCapacity, pairCapacity)) {
        Destroy(structure);
        return nullptr;
    }
    return structure;
}

void SweepAndPrune::Destroy(SweepAndPrune* structure) {
    if (structure == nullptr) return;
    // The class declares no destructor of its own, so the pools must be released before the
    // object's block goes back to the allocator.
    structure->Release();
    structure->~SweepAndPrune();
    qel::GetDefaultAllocator()->Free(structure);
}

bool SweepAndPrune::Init(int32_t boxCapacity, int32_t pairCapacity) {
    // Makes a repeated Init possible: the old pools go first, and every box pointer handed out
    // earlier dies with them. On a fresh object the pool pointers are null and nothing happens.
    Release();
    m_boxCapacity = std::max(boxCapacity, 0);
    m_pairCapacity = std::max(pairCapacity, 0);
    m_boxCount = m_pairNodesInUse = m_endpointCount = m_resultCount = m_queryStamp = 0;
    m_memoryUsed = 1;
    m_freeBoxes = nullptr;
    m_freePairNodes = nullptr;
    // A structure without capacity has no arrays at all. Its free list is empty, so AddBox returns
    // null, and its endpoint count stays 0, which keeps the searches from reading the null lists.
    if (m_boxCapacity == 0) return true;
    m_boxPool = AllocPool<SweepAndPruneBox>(m_boxCapacity, m_memoryUsed);
    if (m_boxPool == nullptr) return false;
    // Built from the back so that the first box handed out is the one at index 0.
    for (int32_t i = m_boxCapacity - 1; i >= 0; --i) {
        m_boxPool[i].nextFree = m_freeBoxes;
        m_freeBoxes = &m_boxPool[i];
    }
    if (m_pairCapacity >= 1) {
        // Two nodes for each pair, because both boxes list each other. A pair with one passive box
        // takes a single node, so a pairCapacity of 4 holds 4 pairs of active boxes or 8 with a
        // passive partner.
        m_pairNodePool = AllocPool<SweepAndPrunePairNode>(2 * m_pairCapacity, m_memoryUsed);
        if (m_pairNodePool == nullptr) return false;
        for (int32_t i = 2 * m_pairCapacity - 1; i >= 0; --i) {
            m_pairNodePool[i].next = m_freePairNodes;
            m_freePairNodes = &m_pairNodePool[i];
        }
    }
    // One slot more than boxes: the query's gathering writes one past its count.
    m_results = AllocPool<SweepAndPruneBox*>(m_boxCapacity + 1, m_memoryUsed);
    if (m_results == nullptr) return false;
    for (SweepAndPruneEndpoint*& axis : m_axes) {
        axis = AllocPool<SweepAndPruneEndpoint>(2 * m_boxCapacity, m_memoryUsed);
        if (axis == nullptr) return false;
    }
    return true;
}

void SweepAndPrune::Release() {
    FreePool(m_boxPool);
    FreePool(m_pairNodePool);
    FreePool(m_results);
    for (SweepAndPruneEndpoint*& axis : m_axes) FreePool(axis);
    m_freeBoxes = nullptr;
    m_freePairNodes = nullptr;
    m_boxCount = m_endpointCount = m_pairNodesInUse = m_resultCount = 0;
}

// ---- search bookkeeping ----

void SweepAndPrune::BeginQuery() {
    // Stamp 0 means "not met by any search", and BeginQuery never leaves the structure on it:
    // after -1 it goes to 1. The box stamps are cleared at that point because values from the
    // previous round would otherwise match again.
    if (m_queryStamp == -1) {
        m_queryStamp = 1;
        for (int32_t i = 0; i < m_boxCapacity; ++i) m_boxPool[i].queryStamp = 0;
        return;
    }
    // Goes through unsigned arithmetic since signed overflow is undefined; after the largest
    // positive value the stamp continues from the most negative one up to -1.
    m_queryStamp = static_cast<int32_t>(static_cast<uint32_t>(m_queryStamp) + 1u);
}

// A stale stamp means the count belongs to an earlier search, so it restarts at 1 instead of
// needing a reset of all boxes beforehand. Testing for equality with needed puts a box into
// m_results on the hit that completes it and not again on a later one. Callers set m_resultCount
// back to 0 when they have used the results.
void SweepAndPrune::Mark(SweepAndPruneBox* box, int32_t needed) {
    if (box->queryStamp == m_queryStamp) {
        ++box->hitCount;
    } else {
        box->queryStamp = m_queryStamp;
        box->hitCount = 1;
    }
    if (box->hitCount == needed && m_resultCount < m_boxCapacity) m_results[m_resultCount++] = box;
}

// Marks each box overlapping [qmin, qmax] on this axis exactly once: either its min lies in [lo,
// hi), or it opened before lo and has not closed by then. The bounds are handed back because
// AddBox inserts at those places. n is passed in, as the callers change the lists before they
// update m_endpointCount.
void SweepAndPrune::CollectOverlapsOnAxis(int32_t axis, int32_t n, float qmin, float qmax, int32_t& lo,
                                          int32_t& hi) {
    const SweepAndPruneEndpoint* e = m_axes[axis];
    lo = LowerBound(e, n, qmin);
    hi = UpperBound(e, n, qmax);
    for (int32_t i = lo; i < hi; ++i)
        if (e[i].kind == 0) Mark(e[i].box, kAllAxes);
    if (lo == 0) return;
    // Boxes that opened before the query's low end and are still open there.
    int32_t remaining = e[lo - 1].openCount;
    // The open count just before lo is the exact number of boxes to find, so the walk ends at the
    // last of them and not at the start of the list.
    for (int32_t i = lo - 1; i >= 0 && remaining > 0; --i) {
        if (e[i].kind != 0 || Lane(e[i].box->max, axis) < qmin) continue;
        Mark(e[i].box, kAllAxes);
        --remaining;
    }
}

// Needed after each block move, because boxes find their endpoints through minIndex and maxIndex.
// Each entry knows which of those slots is its own, so no lookup by kind is required.
void SweepAndPrune::RewriteSlots(int32_t axis, int32_t from, int32_t to) {
    SweepAndPruneEndpoint* e = m_axes[axis];
    for (int32_t i = from; i < to; ++i) *e[i].indexSlot = i;
}

// ---- pairs ----

void SweepAndPrune::LinkOneSide(SweepAndPruneBox* owner, SweepAndPruneBox* other) {
    if (Passive(owner)) return;
    // The same pair can be reported on several axes during one UpdateBox, so a link that already
    // exists is left alone.
    for (SweepAndPrunePairNode* n = owner->pairs; n; n = n->next)
        if (n->box == other) return;
    // With the pool empty this link is dropped after a warning while the boxes remain placed. The
    // two sides of a pair take their nodes separately.
    SweepAndPrunePairNode* node = m_freePairNodes;
    if (node == nullptr) {
        ReportPhysicsWarning("WARNING: [SweepAndPrune] Out of space for pairs!\n");
        return;
    }
    m_freePairNodes = node->next;
    node->box = other;
    node->next = owner->pairs;
    owner->pairs = node;
    ++m_pairNodesInUse;
}

void SweepAndPrune::UnlinkOneSide(SweepAndPruneBox* owner, SweepAndPruneBox* other) {
    // Walking the address of the link, not the node, lets the head of the list be removed like any
    // other entry. If other is not listed, nothing changes, which covers passive owners and links
    // that were never made.
    for (SweepAndPrunePairNode** link = &owner->pairs; *link; link = &(*link)->next) {
        SweepAndPrunePairNode* node = *link;
        if (node->box != other) continue;
        *link = node->next;
        node->box = nullptr;
        node->next = m_freePairNodes;
        m_freePairNodes = node;
        --m_pairNodesInUse;
        return;
    }
}

void SweepAndPrune::AddPair(SweepAndPruneBox* a, SweepAndPruneBox* b) {
    // A structure made without pair capacity answers queries only: it records no
    // pairs, so a pair it meets is not a missing node.
    if (m_pairCapacity < 1 || a == b || (Passive(a) && Passive(b))) return;
    LinkOneSide(b, a);
    LinkOneSide(a, b);
}

void SweepAndPrune::RemovePair(SweepAndPruneBox* a, SweepAndPruneBox* b) {
    if (a == b) return;
    UnlinkOneSide(a, b);
    UnlinkOneSide(b, a);
}

// ---- boxes ----

SweepAndPruneBox* SweepAndPrune::AddBox(const qel::Vector3& min, const qel::Vector3& max, bool passive) {
    SweepAndPruneBox* box = m_freeBoxes;
    if (box == nullptr) {
        ReportPhysicsWarning("WARNING: [SweepAndPrune] Out of space for boxes!\n");
        return nullptr;
    }
    const bool usable = Usable(min, max);
    const qel::Vector3 lo3 = usable ? min : qel::Vector3(-1.0f, -1.0f, -1.0f, 0.0f);
    const qel::Vector3 hi3 = usable ? max : qel::Vector3(1.0f, 1.0f, 1.0f, 0.0f);
    // A new stamp before the three searches keeps hits of an earlier search out of the count of
    // three.
    BeginQuery();
    m_freeBoxes = box->nextFree;
    box->min = box->refMin = lo3;
    box->max = box->refMax = hi3;
    box->flags = passive ? kSweepAndPrunePassive : 0;
    box->userValue = 0;
    box->nextFree = nullptr;
    box->pairs = nullptr;
    box->hitCount = 0;
    box->queryStamp = 0;
    box->inUse = true;
    const int32_t n = m_endpointCount;
    for (int32_t axis = 0; axis < kAllAxes; ++axis) {
        int32_t lo = 0, hi = 0;
        // Searches the list before the new endpoints go in, so the box cannot meet itself.
        CollectOverlapsOnAxis(axis, n, Lane(lo3, axis), Lane(hi3, axis), lo, hi);
        SweepAndPruneEndpoint* e = m_axes[axis];
        // The tail moves by two and the middle by one, tail first, or the middle would overwrite
        // the tail's first entry. This leaves gaps at lo and hi + 1 for the new min and max.
        std::memmove(&e[hi + 2], &e[hi], sizeof(SweepAndPruneEndpoint) * static_cast<size_t>(n - hi));
        std::memmove(&e[lo + 1], &e[lo], sizeof(SweepAndPruneEndpoint) * static_cast<size_t>(hi - lo));
        const int32_t openBefore = lo > 0 ? e[lo - 1].openCount : 0;
        e[lo] = SweepAndPruneEndpoint{0, Lane(lo3, axis), openBefore, box, &box->minIndex[axis]};
        // When nothing lies between the two ends, e[hi] is the new min itself. In an empty list
        // both entries start with count 0, and the increment below raises the min to 1, giving 1,
        // 0: open after the min, closed after the max.
        const int32_t openAtMax = e[hi].openCount;   // its new predecessor, before the increments
        e[hi + 1] = SweepAndPruneEndpoint{1, Lane(hi3, axis), openAtMax, box, &box->maxIndex[axis]};
        // The new box is open from its min up to the entry before its max, so only those counts
        // grow.
        for (int32_t i = lo; i <= hi; ++i) ++e[i].openCount;
        RewriteSlots(axis, lo, n + 2);
    }
    ++m_boxCount;
    m_endpointCount += 2;
    // Pairs are made once all axes are done; only boxes met on all three are in m_results.
    for (int32_t i = 0; i < m_resultCount; ++i) AddPair(m_results[i], box);
    m_resultCount = 0;
    return box;
}

void SweepAndPrune::RemoveBox(SweepAndPruneBox* box) {
    if (box == nullptr || !box->inUse) return;
    BeginQuery();
    const int32_t n = m_endpointCount;
    for (int32_t axis = 0; axis < kAllAxes; ++axis) {
        SweepAndPruneEndpoint* e = m_axes[axis];
        const int32_t a = box->minIndex[axis];
        const int32_t b = box->maxIndex[axis];
        // Closing the gap at a first shifts the max endpoint down one place, so the second move
        // starts from b - 1 and has n - b - 1 entries left to shift.
        std::memmove(&e[a], &e[a + 1], sizeof(SweepAndPruneEndpoint) * static_cast<size_t>(n - a - 1));
        // The max endpoint now sits at b - 1.
        std::memmove(&e[b - 1], &e[b], sizeof(SweepAndPruneEndpoint) * static_cast<size_t>(n - b - 1));
        RewriteSlots(axis, a, n - 2);
        // The entries that lay between the two endpoints now sit at a to b - 2 and lose one open
        // box. This comes before the search, which relies on those counts to know how many boxes
        // to look for.
        for (int32_t i = a; i < b - 1; ++i) --e[i].openCount;
        int32_t lo = 0, hi = 0;
        CollectOverlapsOnAxis(axis, n - 2, Lane(box->min, axis), Lane(box->max, axis), lo, hi);
    }
    m_endpointCount -= 2;
    --m_boxCount;
    // The neighbours are searched for because a passive box keeps no list of its own, while active
    // neighbours still name it in theirs.
    for (int32_t i = 0; i < m_resultCount; ++i) RemovePair(box, m_results[i]);
    m_resultCount = 0;
    // Whatever its own list still names (nothing while the lists are exact).
    while (box->pairs != nullptr) RemovePair(box, box->pairs->box);
    for (int32_t axis = 0; axis < kAllAxes; ++axis) box->minIndex[axis] = box->maxIndex[axis] = -1;
    // The box goes to the front of the free list, so the next AddBox hands out this same address;
    // a pointer kept after removal would then refer to the new box.
    box->inUse = false;
    box->nextFree = m_freeBoxes;
    m_freeBoxes = box;
}

// Slides the min endpoint through the list like one step of an insertion sort: it is held in
// moving while the passed entries shift over, and is written back at the end. Both directions stop
// in front of equal values. The box already holds its new extents, while oldMin and oldMax tell
// which pairs existed before the move.
void SweepAndPrune::MoveMin(SweepAndPruneBox* box, int32_t axis, float value, const qel::Vector3& oldMin,
                            const qel::Vector3& oldMax) {
    SweepAndPruneEndpoint* e = m_axes[axis];
    int32_t i = box->minIndex[axis];
    SweepAndPruneEndpoint moving = e[i];
    int32_t count = moving.openCount;
    if (value >= moving.value) {
        // A max passed on the way up means that box now ends below ours, so they part. The old
        // extents decide whether there was a pair to remove, which spares the list walk otherwise.
        // The passed entry now comes before our min, so its count loses our box.
        while (i + 1 < m_endpointCount && e[i + 1].value < value) {
            SweepAndPruneEndpoint& passed = e[i + 1];
            --passed.openCount;
            if (passed.kind == 1) {
                --count;
                if (SweepAndPrune_Overlap(oldMin, oldMax, passed.box->min, passed.box->max)) RemovePair(box, passed.box);
            } else {
                ++count;
            }
            e[i] = passed;
            *e[i].indexSlot = i;
            ++i;
        }
    } else {
        // A max passed on the way down starts an overlap on this axis only; the full test with the
        // new extents decides whether it is a pair.
        while (i > 0 && e[i - 1].value >= value) {
            SweepAndPruneEndpoint& passed = e[i - 1];
            ++passed.openCount;
            if (passed.kind == 1) {
                ++count;
                if (SweepAndPrune_Overlap(box->min, box->max, passed.box->min, passed.box->max)) AddPair(box, passed.box);
            } else {
                --count;
            }
            e[i] = passed;
            *e[i].indexSlot = i;
            --i;
        }
    }
    moving.value = value;
    moving.openCount = count;
    e[i] = moving;
    *moving.indexSlot = i;
}

// Mirrors MoveMin, but stops behind equal values. Take A = [0, 2] and B = [1, 3], with counts 1,
// 2, 1, 0. Lowering A's max to 0.5 passes B's min: B's count drops from 2 to 1, A's max from 1 to
// 0, and the pair is removed. The counts in list order are then 1, 0, 1, 0.
void SweepAndPrune::MoveMax(SweepAndPruneBox* box, int32_t axis, float value, const qel::Vector3& oldMin,
                            const qel::Vector3& oldMax) {
    SweepAndPruneEndpoint* e = m_axes[axis];
    int32_t i = box->maxIndex[axis];
    SweepAndPruneEndpoint moving = e[i];
    int32_t count = moving.openCount;
    if (value >= moving.value) {
        while (i + 1 < m_endpointCount && e[i + 1].value <= value) {
            SweepAndPruneEndpoint& passed = e[i + 1];
            ++passed.openCount;
            if (passed.kind == 0) {
                ++count;
                if (SweepAndPrune_Overlap(box->min, box->max, passed.box->min, passed.box->max)) AddPair(box, passed.box);
            } else {
                --count;
            }
            e[i] = passed;
            *e[i].indexSlot = i;
            ++i;
        }
    } else {
        while (i > 0 && e[i - 1].value > value) {
            SweepAndPruneEndpoint& passed = e[i - 1];
            --passed.openCount;
            if (passed.kind == 0) {
                --count;
                if (SweepAndPrune_Overlap(oldMin, oldMax, passed.box->min, passed.box->max)) RemovePair(box, passed.box);
            } else {
                ++count;
            }
            e[i] = passed;
            *e[i].indexSlot = i;
            --i;
        }
    }
    moving.value = value;
    moving.openCount = count;
    e[i] = moving;
    *moving.indexSlot = i;
}

void SweepAndPrune::UpdateBox(SweepAndPruneBox* box, const qel::Vector3& min, const qel::Vector3& max) {
    if (box == nullptr || !box->inUse || !Usable(min, max)) return;
    // Compares with the last accepted corners, so slow drift adds up. A step of 0.06 along one
    // axis is ignored (0.0036), but a second one reaches 0.12 (0.0144) and is taken.
    if (DistanceSquared3(min, box->refMin) < 0.01f && DistanceSquared3(max, box->refMax) < 0.01f) return;
    const qel::Vector3 oldMin = box->min;
    const qel::Vector3 oldMax = box->max;
    // All axes of the new extents are stored before any endpoint moves, because the overlap tests
    // in MoveMin and MoveMax look at the whole box at each crossing. The copies above keep the old
    // state for the removals.
    box->min = box->refMin = min;
    box->max = box->refMax = max;
    for (int32_t axis = 0; axis < kAllAxes; ++axis) {
        const float newMin = Lane(min, axis);
        const float newMax = Lane(max, axis);
        // A box that jumped up past its own old extent moves its max first, so
        // its min never passes its own max.
        if (newMin <= Lane(oldMax, axis)) {
            MoveMin(box, axis, newMin, oldMin, oldMax);
            MoveMax(box, axis, newMax, oldMin, oldMax);
        } else {
            MoveMax(box, axis, newMax, oldMin, oldMax);
            MoveMin(box, axis, newMin, oldMin, oldMax);
        }
    }
}

// ---- queries ----

int32_t SweepAndPrune::QueryBox(const qel::Vector3& min, const qel::Vector3& max, uintptr_t* out, int32_t capacity) {
    if (!Usable(min, max) || out == nullptr) return 0;
    BeginQuery();
    const int32_t n = m_endpointCount;
    // The joint search and the walk need at least one entry, so an empty structure answers here.
    if (n == 0 || capacity <= 0) return 0;
    // One axis is walked: the one with the fewest endpoints inside the query.
    // Every box overlapping the query on it either opens inside the query's
    // interval or is still open at its low end, so each candidate comes once
    // and is then tested on all three axes.
    const float lows[3] = {min.x, min.y, min.z};
    const float highs[3] = {max.x, max.y, max.z};
    int32_t lower[3], upper[3];
    BoundsOnAllAxes(m_axes, n, lows, highs, lower, upper);
    int32_t axis = 0;
    // With 40, 6 and 12 endpoints inside the query on x, y and z, the walk takes y. On a tie the
    // earlier axis stays.
    for (int32_t a = 1; a < kAllAxes; ++a)
        if (upper[a] - lower[a] < upper[axis] - lower[axis]) axis = a;
    const int32_t lo = lower[axis], hi = upper[axis];
    const SweepAndPruneEndpoint* e = m_axes[axis];
    const float qmin = Lane(min, axis);
    // The candidates are gathered first and tested after, both without a branch
    // on the outcome: which entries open a box and which boxes pass is not
    // predictable.
    SweepAndPruneBox** candidates = m_results;
    int32_t count = 0;
    if (lo > 0) {
        // Boxes that opened before the query's low end and are still open there.
        int32_t remaining = e[lo - 1].openCount;
        for (int32_t i = lo - 1; i >= 0 && remaining > 0; --i) {
            if (e[i].kind != 0 || Lane(e[i].box->max, axis) < qmin) continue;
            candidates[count++] = e[i].box;
            --remaining;
        }
    }
#pragma GCC unroll 4
    // Each entry is stored, but only a min advances count. For the kinds 0, 1, 0 the closing box
    // lands in slot 1 and is overwritten by the next opening one, leaving two candidates.
    for (int32_t i = lo; i < hi; ++i) {
        candidates[count] = e[i].box;
        count += e[i].kind == 0 ? 1 : 0;
    }
    // Copies: the stores to `out` could otherwise alias the query's corners.
    const Lanes qlo = Load(min), qhi = Load(max);
    int32_t written = 0;
    if (count <= capacity) {
        // `written` stays below `count`, so every store lies inside `out`.
        for (int32_t i = 0; i < count; ++i) {
            const SweepAndPruneBox* box = candidates[i];
            out[written] = box->userValue;
            written += ClosedOverlap(qlo, qhi, box->min, box->max) ? 1 : 0;
        }
        return written;
    }
    // With more candidates than room, the bound must be checked before each store. The results are
    // then the first overlapping boxes in gathering order, starting with those already open at the
    // low end.
    for (int32_t i = 0; i < count && written < capacity; ++i) {
        const SweepAndPruneBox* box = candidates[i];
        out[written] = box->userValue;
        written += ClosedOverlap(qlo, qhi, box->min, box->max) ? 1 : 0;
    }
    return written;
}

// Sweeps along the ray by always taking the nearest endpoint crossing among the active axes. A
// box's hit count is the number of active axes on which the ray is currently inside it, and the
// callback runs when that count becomes complete. Axes left out of axisMask are not tested at all.
uintptr_t SweepAndPrune::RayCast(float& fraction, void* hit, const qel::Vector3& origin, const qel::Vector3& delta,
                                 uint32_t axisMask, RayCallback callback, void* userData) {
    if (!Finite3(origin) || !Finite3(delta) || callback == nullptr) return 0;
    BeginQuery();
    int32_t active[kAllAxes];
    int32_t needed = 0;
    for (int32_t axis = 0; axis < kAllAxes; ++axis)
        if (axisMask & (1u << axis)) active[needed++] = axis;
    if (needed == 0) return 0;
    uintptr_t answer = 0;
    const int32_t n = m_endpointCount;
    int32_t cursor[kAllAxes] = {};
    float inv[kAllAxes] = {};
    float t[kAllAxes] = {};
    // Boxes that hold the origin on every active axis.
    for (int32_t k = 0; k < needed; ++k) {
        const int32_t axis = active[k];
        const SweepAndPruneEndpoint* e = m_axes[axis];
        const float o = Lane(origin, axis);
        const bool down = Lane(delta, axis) < 0.0f;
        // The cursor splits the list at the origin. Going up, entries equal to the origin count as
        // already passed; going down, they are still ahead. The filter on boxMax below follows the
        // same split, so it agrees with the open count taken at the cursor.
        cursor[k] = down ? LowerBound(e, n, o) : UpperBound(e, n, o);
        if (cursor[k] == 0) continue;
        int32_t remaining = e[cursor[k] - 1].openCount;
        for (int32_t i = cursor[k] - 1; i >= 0 && remaining > 0; --i) {
            if (e[i].kind != 0) continue;
            const float boxMax = Lane(e[i].box->max, axis);
            if (!(boxMax > o || (down && boxMax == o))) continue;
            Mark(e[i].box, needed);
            --remaining;
        }
    }
    // Boxes around the origin are offered first, since the ray crosses no endpoint to enter them.
    // The callback may already lower fraction here and so shorten the walk.
    for (int32_t i = 0; i < m_resultCount; ++i)
        if (callback(fraction, hit, origin, delta, m_results[i]->userValue, userData)) answer = m_results[i]->userValue;
    m_resultCount = 0;
    for (int32_t k = 0; k < needed; ++k) {
        const int32_t axis = active[k];
        const float d = Lane(delta, axis);
        const SweepAndPruneEndpoint* e = m_axes[axis];
        // Each t is the fraction of delta at which the axis reaches its next endpoint: from origin
        // 0 with delta 10, an endpoint at 4 gives 0.1 * 4 = 0.4. An axis without motion keeps
        // FLT_MAX and is never chosen.
        inv[k] = d != 0.0f ? 1.0f / d : 0.0f;
        t[k] = FLT_MAX;
        // Going down, the cursor rests on the entry to be crossed next; going up, it rests one
        // past it. The lookup of crossed in the loop depends on this difference.
        if (d < 0.0f && cursor[k] > 0) {
            --cursor[k];
            t[k] = inv[k] * (e[cursor[k]].value - Lane(origin, axis));
        } else if (d > 0.0f && cursor[k] < n) {
            t[k] = inv[k] * (e[cursor[k]].value - Lane(origin, axis));
            ++cursor[k];
        }
    }
    for (;;) {
        int32_t k = 0;
        for (int32_t j = 1; j < needed; ++j)
            if (t[j] < t[k]) k = j;
        // Reads fraction anew each round, so a hit accepted at 0.3 ends the walk before a crossing
        // at 0.4. A crossing exactly at fraction is still handled.
        if (fraction < t[k] || t[k] == FLT_MAX) break;
        t[k] = FLT_MAX;
        const int32_t axis = active[k];
        const SweepAndPruneEndpoint* e = m_axes[axis];
        const bool down = Lane(delta, axis) < 0.0f;
        const SweepAndPruneEndpoint& crossed = down ? e[cursor[k]] : e[cursor[k] - 1];
        SweepAndPruneBox* box = crossed.box;
        // Going down, a box is entered through its max and left through its min, the reverse of
        // going up.
        const bool enters = down ? crossed.kind == 1 : crossed.kind == 0;
        if (enters) {
            Mark(box, needed);
            if (box->hitCount == needed && callback(fraction, hit, origin, delta, box->userValue, userData))
                answer = box->userValue;
        } else if (box->queryStamp == m_queryStamp) {
            // Takes back the hit of this axis, so a box left on x before it is entered on y never
            // reaches the full count. The stamp check keeps a count from an earlier search
            // untouched.
            --box->hitCount;
        }
        if (down) {
            if (cursor[k] > 0) {
                --cursor[k];
                t[k] = inv[k] * (e[cursor[k]].value - Lane(origin, axis));
            }
        } else if (cursor[k] < n) {
            t[k] = inv[k] * (e[cursor[k]].value - Lane(origin, axis));
            ++cursor[k];
        }
    }
    // Mark also appended the boxes completed during the walk; they were answered on the spot, and
    // the next search must start with an empty list.
    m_resultCount = 0;
    return answer;
}

void SweepAndPrune::ShiftOrigin(const qel::Vector3& offset) {
    if (!Finite3(offset)) return;
    for (int32_t axis = 0; axis < kAllAxes; ++axis) {
        SweepAndPruneEndpoint* e = m_axes[axis];
        const float d = Lane(offset, axis);
        // Adding one offset to every value of a list cannot make it descend, so the places, open
        // counts and pairs are left as they are.
        for (int32_t i = 0; i < m_endpointCount; ++i) e[i].value += d;
    }
    const SweepAndPruneEndpoint* x = m_axes[0];
    // Each box in use has exactly one min entry on x, so this pass shifts every placed box once
    // and skips the free ones in the pool. The corners get the same sum as the endpoint values,
    // which later searches compare with each other.
    for (int32_t i = 0; i < m_endpointCount; ++i) {
        if (x[i].kind != 0) continue;
        SweepAndPruneBox* box = x[i].box;
        box->min = qel::Vector3(box->min.x + offset.x, box->min.y + offset.y, box->min.z + offset.z,
                                box->min.w + offset.w);
        box->max = qel::Vector3(box->max.x + offset.x, box->max.y + offset.y, box->max.z + offset.z,
                                box->max.w + offset.w);
    }
}
