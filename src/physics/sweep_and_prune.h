// The broad phase: axis-aligned boxes kept in three sorted endpoint lists, one
// per axis, with for each box the list of boxes overlapping it; it answers box
// queries and walks a ray through the boxes in the order the ray enters them.
// The physics world owns one with a box per collision geometry; other
// subsystems make their own. Every pool is allocated once, at creation, from
// the default allocator.
//
// Overlap is the closed test on x, y and z: boxes that merely touch overlap, and
// a NaN never does. Searches keep their bookkeeping in the structure, so even a
// query must not run beside another call: one thread at a time.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct SweepAndPruneBox;

struct SweepAndPrunePairNode {
    SweepAndPruneBox* box = nullptr;   // the other box
    SweepAndPrunePairNode* next = nullptr;
};

struct SweepAndPruneBox {
    qel::Vector3 min, max;         // live extents
    qel::Vector3 refMin, refMax;   // extents at the last accepted placement (the move threshold)
    // Bit 0: passive (keeps no pair list of its own). Bit 1 is the owner's.
    int32_t flags = 0;
    uintptr_t userValue = 0;       // the owner's value; cleared by AddBox
    // Free-list link; while the box is in use it belongs to the owner (the markup
    // manager chains an item's boxes through it, the world's contact pass
    // queues boxes with it).
    SweepAndPruneBox* nextFree = nullptr;
    SweepAndPrunePairNode* pairs = nullptr;   // boxes overlapping this one (none when passive)
    int32_t minIndex[3] = {-1, -1, -1};       // places of the endpoints in each axis list
    int32_t maxIndex[3] = {-1, -1, -1};
    int32_t hitCount = 0;                     // search bookkeeping
    int32_t queryStamp = 0;
    bool inUse = false;
};

struct SweepAndPruneEndpoint {
    int32_t kind = 0;        // 0 min, 1 max
    float value = 0.0f;
    int32_t openCount = 0;   // boxes open just after this entry
    SweepAndPruneBox* box = nullptr;
    int32_t* indexSlot = nullptr;   // the box's minIndex or maxIndex entry for this axis
};

inline constexpr int32_t kSweepAndPrunePassive = 1;

class SweepAndPrune {
public:
    // pairCapacity below 1 gives a structure that answers queries but records no
    // pairs. Null when an allocation fails.
    static SweepAndPrune* Create(int32_t boxCapacity, int32_t pairCapacity);
    static void Destroy(SweepAndPrune* structure);   // null ignored

    // Allocates the pools (false when one fails); Release frees them.
    bool Init(int32_t boxCapacity, int32_t pairCapacity);
    void Release();

    // Null with "WARNING: [SweepAndPrune] Out of space for boxes!" when the pool is
    // empty. A non-finite or inverted box is placed as [-1, 1] on every axis.
    SweepAndPruneBox* AddBox(const qel::Vector3& min, const qel::Vector3& max, bool passive);
    // Ignored for a non-finite or inverted box, and when neither corner moved by
    // 0.1 units or more since the last accepted placement.
    void UpdateBox(SweepAndPruneBox* box, const qel::Vector3& min, const qel::Vector3& max);
    void RemoveBox(SweepAndPruneBox* box);   // null or a free box ignored
    // Writes the user value of every box overlapping [min, max], at most capacity;
    // returns the number written (0 for a non-finite or inverted box).
    int32_t QueryBox(const qel::Vector3& min, const qel::Vector3& max, uintptr_t* out, int32_t capacity);

    // Accepts one candidate box of a ray walk: lowers `fraction` when it takes
    // a nearer hit and returns true.
    using RayCallback = bool (*)(float& fraction, void* hit, const qel::Vector3& origin, const qel::Vector3& delta,
                                 uintptr_t userValue, void* userData);
    // Walks the segment origin + t delta (t in [0, fraction]) through the boxes
    // in the order it enters them, on the axes of axisMask (bit 0 x, 1 y, 2 z);
    // returns the user value of the last accepted candidate, or 0.
    uintptr_t RayCast(float& fraction, void* hit, const qel::Vector3& origin, const qel::Vector3& delta,
                      uint32_t axisMask, RayCallback callback, void* userData);

    // Moves every box by the offset (non-finite offsets ignored); the reference
    // extents stay, so the next update of a moved box passes the threshold.
    void ShiftOrigin(const qel::Vector3& offset);

    int32_t BoxCount() const { return m_boxCount; }
    int32_t BoxCapacity() const { return m_boxCapacity; }
    int32_t PairNodesInUse() const { return m_pairNodesInUse; }
    int32_t GetMemoryUsed() const { return m_memoryUsed; }
    // The endpoint list of one axis (2 x BoxCount() entries, sorted).
    const SweepAndPruneEndpoint* Axis(int32_t axis) const { return m_axes[axis]; }
    // Sets the search stamp (tests of its wrap).
    void SetQueryStamp(int32_t stamp) { m_queryStamp = stamp; }
    int32_t GetQueryStamp() const { return m_queryStamp; }

private:
    void BeginQuery();
    void Mark(SweepAndPruneBox* box, int32_t needed);
    void CollectOverlapsOnAxis(int32_t axis, int32_t n, float qmin, float qmax, int32_t& lo, int32_t& hi);
    void RewriteSlots(int32_t axis, int32_t from, int32_t to);
    void MoveMin(SweepAndPruneBox* box, int32_t axis, float value, const qel::Vector3& oldMin,
                 const qel::Vector3& oldMax);
    void MoveMax(SweepAndPruneBox* box, int32_t axis, float value, const qel::Vector3& oldMin,
                 const qel::Vector3& oldMax);
    void AddPair(SweepAndPruneBox* a, SweepAndPruneBox* b);
    void RemovePair(SweepAndPruneBox* a, SweepAndPruneBox* b);
    void LinkOneSide(SweepAndPruneBox* owner, SweepAndPruneBox* other);
    void UnlinkOneSide(SweepAndPruneBox* owner, SweepAndPruneBox* other);

    SweepAndPruneBox* m_boxPool = nullptr;
    SweepAndPruneBox* m_freeBoxes = nullptr;
    SweepAndPrunePairNode* m_pairNodePool = nullptr;
    SweepAndPrunePairNode* m_freePairNodes = nullptr;
    SweepAndPruneBox** m_results = nullptr;
    SweepAndPruneEndpoint* m_axes[3] = {};
    int32_t m_memoryUsed = 1;
    int32_t m_boxCapacity = 0;
    int32_t m_boxCount = 0;
    int32_t m_pairCapacity = 0;
    int32_t m_pairNodesInUse = 0;
    int32_t m_endpointCount = 0;
    int32_t m_resultCount = 0;
    int32_t m_queryStamp = 0;
};

// The closed overlap test on x, y and z (false when any value is NaN).
bool SweepAndPrune_Overlap(const qel::Vector3& minA, const qel::Vector3& maxA, const qel::Vector3& minB,
                           const qel::Vector3& maxB);
