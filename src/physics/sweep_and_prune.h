// A broad phase of axis-aligned boxes that keeps, for each box, the list of the
// boxes overlapping it and answers box queries. Everything lives in pools sized
// at creation. This form finds overlaps by scanning the live boxes, which is
// correct for any order of calls; the sorted-endpoint version replaces the body
// behind the same calls.
//
// Overlap is the closed test on x, y and z: boxes that merely touch overlap, and
// a NaN never does. Not thread-safe: one thread at a time.
#pragma once
#include <cstdint>
#include <memory>

#include "core/math/vector.h"

struct SweepAndPruneBox;

struct SweepAndPrunePairNode {
    SweepAndPruneBox* box = nullptr;   // the other box
    SweepAndPrunePairNode* next = nullptr;
};

struct SweepAndPruneBox {
    qel::Vector3 min, max;         // live extents
    qel::Vector3 refMin, refMax;   // extents at the last accepted placement (the move threshold)
    int32_t flags = 0;             // bit 0: passive (keeps no pair list of its own)
    uintptr_t userValue = 0;       // the owner's value; cleared by AddBox
    // Free-list link; while the box is in use it belongs to the owner (the markup
    // manager chains an item's boxes through it).
    SweepAndPruneBox* nextFree = nullptr;
    SweepAndPrunePairNode* pairs = nullptr;   // boxes overlapping this one (none when passive)
    int32_t liveIndex = -1;                   // slot in the live list; -1 when free
};

inline constexpr int32_t kSweepAndPrunePassive = 1;

class SweepAndPrune {
public:
    // pairCapacity 0 gives a structure that answers queries but records no pairs.
    static SweepAndPrune* Create(int32_t boxCapacity, int32_t pairCapacity);
    static void Destroy(SweepAndPrune* structure);   // null ignored

    // Null with "WARNING: [SweepAndPrune] Out of space for boxes!" when the pool is
    // empty. A non-finite or inverted box is placed as [-1, 1] on every axis.
    SweepAndPruneBox* AddBox(const qel::Vector3& min, const qel::Vector3& max, bool passive);
    // Ignored for a non-finite or inverted box, and when neither corner moved by
    // 0.1 units or more since the last accepted placement.
    void UpdateBox(SweepAndPruneBox* box, const qel::Vector3& min, const qel::Vector3& max);
    void RemoveBox(SweepAndPruneBox* box);   // null ignored
    // Writes the user value of every box overlapping [min, max], at most capacity;
    // returns the number written (0 for a non-finite or inverted box).
    int32_t QueryBox(const qel::Vector3& min, const qel::Vector3& max, uintptr_t* out, int32_t capacity);
    // Moves every box by the offset (non-finite offsets ignored); the reference
    // extents stay, so the next update of a moved box passes the threshold.
    void ShiftOrigin(const qel::Vector3& offset);

    int32_t BoxCount() const { return m_liveCount; }
    int32_t BoxCapacity() const { return m_boxCapacity; }
    int32_t PairNodesInUse() const { return m_pairNodesInUse; }

    SweepAndPrune(int32_t boxCapacity, int32_t pairCapacity);
    ~SweepAndPrune();
    SweepAndPrune(const SweepAndPrune&) = delete;
    SweepAndPrune& operator=(const SweepAndPrune&) = delete;

private:
    void AddPair(SweepAndPruneBox* a, SweepAndPruneBox* b);
    void RemovePair(SweepAndPruneBox* a, SweepAndPruneBox* b);
    void LinkOneSide(SweepAndPruneBox* owner, SweepAndPruneBox* other);
    void UnlinkOneSide(SweepAndPruneBox* owner, SweepAndPruneBox* other);

    int32_t m_boxCapacity;
    int32_t m_pairNodeCount;
    std::unique_ptr<SweepAndPruneBox[]> m_boxes;
    std::unique_ptr<SweepAndPrunePairNode[]> m_pairNodes;
    std::unique_ptr<SweepAndPruneBox*[]> m_live;
    SweepAndPruneBox* m_freeBoxes = nullptr;
    SweepAndPrunePairNode* m_freePairNodes = nullptr;
    int32_t m_liveCount = 0;
    int32_t m_pairNodesInUse = 0;
};

// The closed overlap test on x, y and z (false when any value is NaN).
bool SweepAndPrune_Overlap(const qel::Vector3& minA, const qel::Vector3& maxA, const qel::Vector3& minB,
                           const qel::Vector3& maxB);
