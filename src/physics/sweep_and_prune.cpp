#include "physics/sweep_and_prune.h"

#include <algorithm>
#include <cmath>

#include "physics/physics_warning.h"

namespace {

bool Finite3(const qel::Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool Usable(const qel::Vector3& min, const qel::Vector3& max) {
    return Finite3(min) && Finite3(max) && !(max.x < min.x) && !(max.y < min.y) && !(max.z < min.z);
}

float DistanceSquared3(const qel::Vector3& a, const qel::Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

bool Passive(const SweepAndPruneBox* box) { return (box->flags & kSweepAndPrunePassive) != 0; }

}  // namespace

bool SweepAndPrune_Overlap(const qel::Vector3& minA, const qel::Vector3& maxA, const qel::Vector3& minB,
                           const qel::Vector3& maxB) {
    // Written as "the smaller difference is at least 0" so a NaN fails.
    return std::min(maxB.x - minA.x, maxA.x - minB.x) >= 0.0f && std::min(maxB.y - minA.y, maxA.y - minB.y) >= 0.0f &&
           std::min(maxB.z - minA.z, maxA.z - minB.z) >= 0.0f;
}

SweepAndPrune* SweepAndPrune::Create(int32_t boxCapacity, int32_t pairCapacity) {
    return new SweepAndPrune(boxCapacity, pairCapacity);
}

void SweepAndPrune::Destroy(SweepAndPrune* structure) { delete structure; }

SweepAndPrune::SweepAndPrune(int32_t boxCapacity, int32_t pairCapacity)
    : m_boxCapacity(std::max(boxCapacity, 0)), m_pairNodeCount(pairCapacity < 1 ? 0 : 2 * pairCapacity) {
    m_boxes = std::make_unique<SweepAndPruneBox[]>(static_cast<size_t>(m_boxCapacity));
    m_live = std::make_unique<SweepAndPruneBox*[]>(static_cast<size_t>(m_boxCapacity));
    for (int32_t i = m_boxCapacity - 1; i >= 0; --i) {
        m_boxes[i].nextFree = m_freeBoxes;
        m_freeBoxes = &m_boxes[i];
    }
    if (m_pairNodeCount > 0) {
        m_pairNodes = std::make_unique<SweepAndPrunePairNode[]>(static_cast<size_t>(m_pairNodeCount));
        for (int32_t i = m_pairNodeCount - 1; i >= 0; --i) {
            m_pairNodes[i].next = m_freePairNodes;
            m_freePairNodes = &m_pairNodes[i];
        }
    }
}

SweepAndPrune::~SweepAndPrune() = default;

void SweepAndPrune::LinkOneSide(SweepAndPruneBox* owner, SweepAndPruneBox* other) {
    if (Passive(owner)) return;
    for (SweepAndPrunePairNode* n = owner->pairs; n; n = n->next)
        if (n->box == other) return;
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
    if (Passive(a) && Passive(b)) return;
    LinkOneSide(b, a);
    LinkOneSide(a, b);
}

void SweepAndPrune::RemovePair(SweepAndPruneBox* a, SweepAndPruneBox* b) {
    UnlinkOneSide(a, b);
    UnlinkOneSide(b, a);
}

SweepAndPruneBox* SweepAndPrune::AddBox(const qel::Vector3& min, const qel::Vector3& max, bool passive) {
    SweepAndPruneBox* box = m_freeBoxes;
    if (box == nullptr) {
        ReportPhysicsWarning("WARNING: [SweepAndPrune] Out of space for boxes!\n");
        return nullptr;
    }
    m_freeBoxes = box->nextFree;
    const bool usable = Usable(min, max);
    box->min = box->refMin = usable ? min : qel::Vector3(-1.0f, -1.0f, -1.0f, 0.0f);
    box->max = box->refMax = usable ? max : qel::Vector3(1.0f, 1.0f, 1.0f, 0.0f);
    box->flags = passive ? kSweepAndPrunePassive : 0;
    box->userValue = 0;
    box->nextFree = nullptr;
    box->pairs = nullptr;
    for (int32_t i = 0; i < m_liveCount; ++i) {
        SweepAndPruneBox* other = m_live[i];
        if (SweepAndPrune_Overlap(box->min, box->max, other->min, other->max)) AddPair(box, other);
    }
    box->liveIndex = m_liveCount;
    m_live[m_liveCount++] = box;
    return box;
}

void SweepAndPrune::UpdateBox(SweepAndPruneBox* box, const qel::Vector3& min, const qel::Vector3& max) {
    if (box == nullptr || box->liveIndex < 0 || !Usable(min, max)) return;
    if (DistanceSquared3(min, box->refMin) < 0.01f && DistanceSquared3(max, box->refMax) < 0.01f) return;
    box->min = box->refMin = min;
    box->max = box->refMax = max;
    for (int32_t i = 0; i < m_liveCount; ++i) {
        SweepAndPruneBox* other = m_live[i];
        if (other == box) continue;
        if (SweepAndPrune_Overlap(box->min, box->max, other->min, other->max))
            AddPair(box, other);
        else
            RemovePair(box, other);
    }
}

void SweepAndPrune::RemoveBox(SweepAndPruneBox* box) {
    if (box == nullptr || box->liveIndex < 0) return;
    for (int32_t i = 0; i < m_liveCount; ++i)
        if (m_live[i] != box) RemovePair(box, m_live[i]);
    const int32_t index = box->liveIndex;
    m_live[index] = m_live[--m_liveCount];
    m_live[index]->liveIndex = index;
    box->liveIndex = -1;
    box->pairs = nullptr;
    box->nextFree = m_freeBoxes;
    m_freeBoxes = box;
}

int32_t SweepAndPrune::QueryBox(const qel::Vector3& min, const qel::Vector3& max, uintptr_t* out, int32_t capacity) {
    if (!Usable(min, max) || out == nullptr) return 0;
    int32_t written = 0;
    for (int32_t i = 0; i < m_liveCount && written < capacity; ++i) {
        const SweepAndPruneBox* box = m_live[i];
        if (SweepAndPrune_Overlap(min, max, box->min, box->max)) out[written++] = box->userValue;
    }
    return written;
}

void SweepAndPrune::ShiftOrigin(const qel::Vector3& offset) {
    if (!Finite3(offset)) return;
    for (int32_t i = 0; i < m_liveCount; ++i) {
        SweepAndPruneBox* box = m_live[i];
        box->min = qel::Vector3(box->min.x + offset.x, box->min.y + offset.y, box->min.z + offset.z,
                                box->min.w + offset.w);
        box->max = qel::Vector3(box->max.x + offset.x, box->max.y + offset.y, box->max.z + offset.z,
                                box->max.w + offset.w);
    }
}
