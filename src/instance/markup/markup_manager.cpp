/*
 * Turns level and object markup data into pooled items and keeps their boxes in the broad phase,
 * where they can be found. Items pass between a free and a used chain through TakeItem and
 * ReleaseItem. The adders fill in a taken item and then call UpdateItemBounds, which inserts one
 * box per segment or one for the whole item. Items built from a source own a heap record and
 * polyline, while other items point into memory held elsewhere. RefreshAttachedItems later moves
 * the boxes of attached items in place. Records and sources must keep their addresses until
 * removed, because the remove calls find items by address.
 */
#include "instance/markup/markup_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/debug/trace.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "core/util/chain_animator.h"
#include "data/res/section_span.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance_game_hooks.h"
#include "instance/record/player_tuning.h"
#include "physics/body.h"
#include "physics/sweep_and_prune.h"
#include "render/scene/scene_cell_group.h"

namespace {

VQMarkupManager* s_markupManager = nullptr;

constexpr float kSqrt2 = 1.414214f;
// Fills the upper half of a box's user value where a segment box keeps its segment number.
// UpdateMovingItem reads it back as 65535, which is past the last segment, and skips the box in
// its segment loop.
constexpr uint32_t kWholeBox = 0xFFFF0000u;
constexpr uint32_t kTypeBitsMask = 0xFFFF8000u;   // the type bits (15..30) and the disabled bit

qel::Vector3 Min3(const qel::Vector3& a, const qel::Vector3& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z), 0.0f};
}
qel::Vector3 Max3(const qel::Vector3& a, const qel::Vector3& b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), 0.0f};
}
qel::Vector3 Vec(const float* v) { return {v[0], v[1], v[2], 0.0f}; }
qel::Vector3 TransformPoint(const qel::Matrix4& m, const qel::Vector3& p) {
    qel::Vector3 out;
    qel::Matrix4TransformPoint(out, m, p);
    return {out.x, out.y, out.z, 0.0f};
}
qel::Vector3 Abs3(const qel::Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), 0.0f}; }

// The comparison is exact, with no tolerance, so ends that nearly meet stay open. A single point
// equals itself and counts as closed.
bool FirstEqualsLast(const MarkupPolyline* polyline) {
    const int32_t n = polyline->count;
    if (n < 1) return false;
    const qel::Vector3 d = MARKUP_PolylinePoint(polyline, n - 1) - MARKUP_PolylinePoint(polyline, 0);
    return d.x == 0.0f && d.y == 0.0f && d.z == 0.0f;
}

// Radius of link `j` of a source's segment chain.
float ChainRadius(const MarkupSource* source, int32_t j) {
    // A missing chain or a link index outside the points gives radius 0, so the box margins shrink
    // to nothing instead of being read from foreign memory.
    if (source == nullptr || source->chain.IsNull()) return 0.0f;
    const MarkupChain* chain = source->chain.Get();
    if (chain->links.IsNull() || j < 0 || j >= source->pointCount) return 0.0f;
    float r;
    std::memcpy(&r, chain->links.Get() + static_cast<size_t>(j) * kMarkupChainLinkSize + kMarkupChainLinkRadius,
                sizeof r);
    return r;
}

// Items without the flag may carry a plain matrix in source, so the cast is made just for flagged
// ones; callers must handle null.
const MarkupSource* SourceOf(const MarkupItem* item) {
    return (item->flags & kMarkupFlagFromSource) != 0 ? static_cast<const MarkupSource*>(item->source) : nullptr;
}

qel::Vector3 UnitOffset(const StreamUnit* unit) { return MARKUP_GetUnitOffset(unit); }

bool PolylineInside(const SectionSpan& span, const MarkupRecord& record) {
    if (record.polyline.IsNull()) return true;
    // The header has to be inside the span before its count may be read. The count then sizes the
    // second check, which takes one extra slot for the header.
    if (!span.Holds(record.polyline.Offset(), 1, sizeof(MarkupPolyline), 4)) return false;
    const int32_t count = record.polyline->count;
    return count >= 0 && span.Holds(record.polyline.Offset(), 1 + static_cast<uint64_t>(count),
                                    kMarkupPolylinePointSize, 4);
}

// Every point of the record's polyline on the surfaces; else a line naming
// the record and its first point off them.
bool PolylineOnSurfaces(const MarkupSurfaces& surfaces, const MarkupRecord& record, int32_t index,
                        const char* unitName) {
    const MarkupPolyline* polyline = record.polyline.Get();
    for (int32_t k = 0; polyline != nullptr && k < polyline->count; ++k) {
        const qel::Vector3 p = MARKUP_PolylinePoint(polyline, k);
        if (MARKUP_PointOnSurfaces(surfaces, p, record.boneIndex)) continue;
        QEL_DPRINTF(g_dcMarkup,
                    "Refusing markup record %d (id %d, type %d) of %s: point %d (%g %g %g) lies off its collision mesh\n",
                    index, record.markupId, record.type, unitName != nullptr ? unitName : "an instance", k, p.x, p.y,
                    p.z);
        return false;
    }
    return true;
}

// Returns null when the source can be used, else the text for the log. Each pointer is checked
// before the data behind it is read, so the order of the tests matters. Kinds other than 1 have no
// chain to check.
const char* SourceProblem(const SectionSpan& span, const MarkupSource& source) {
    if (source.pointCount < 1) return "no points";
    if (!span.Holds(source.points.Offset(), static_cast<uint32_t>(source.pointCount), sizeof(MarkupSourcePoint), 4))
        return "points outside the unit";
    if (source.kind != 1) return nullptr;
    if (source.chain.IsNull() || !span.Holds(source.chain.Offset(), 1, sizeof(MarkupChain), 4))
        return "segment chain outside the unit";
    const MarkupChain& chain = *source.chain;
    // Segment k reads links k and k + 1: one link per point.
    if (!span.Holds(chain.links.Offset(), static_cast<uint32_t>(source.pointCount), kMarkupChainLinkSize, 4) ||
        chain.links.IsNull())
        return "chain links outside the unit";
    if (!chain.chainBlock.IsNull() && !span.Holds(chain.chainBlock.Offset(), 1, kMarkupChainBlockSize, 4))
        return "chain block outside the unit";
    return nullptr;
}

}  // namespace

VQMarkupManager* GetMarkupManager() { return s_markupManager; }
void SetMarkupManager(VQMarkupManager* manager) { s_markupManager = manager; }

// ---- pointer array ----

MarkupPointerArray::~MarkupPointerArray() { delete[] items; }

void MarkupPointerArray::Append(MarkupItem* item) { MarkupAppendPointer(items, count, capacity, 8, item); }

bool MarkupPointerArray::Contains(const MarkupItem* item) const {
    for (int32_t i = 0; i < count; ++i)
        if (items[i] == item) return true;
    return false;
}

// ---- base ----

MarkupManager::MarkupManager() {
    m_broadPhase = SweepAndPrune::Create(kBoxCapacity, kPairCapacity);
    m_items = new MarkupItem[kItemCount];
    // Counting down and pushing at the head leaves item 0 first in the free chain, so a new pool
    // hands out indices 0, 1, 2 in order.
    for (int32_t i = kItemCount - 1; i >= 0; --i) {
        m_items[i].index = i;
        m_items[i].next = m_free;
        if (m_free) m_free->prev = &m_items[i];
        m_free = &m_items[i];
    }
}

MarkupManager::~MarkupManager() {
    delete[] m_items;
    SweepAndPrune::Destroy(m_broadPhase);
}

void MarkupManager::DisAssociateInstance(MarkupItem* item) {
    if (item == nullptr || item->holder == nullptr || *item->holder == nullptr) {
        QEL_DPRINTF(g_dcMarkup, "Warning: In 'MarkupManager::DisAssociateInstance', no association to remove\n");
        return;
    }
    // Clears both directions of the link: the holder's pointer and the item's owner. The holder is
    // written through before the item forgets it, as its address is kept nowhere else in the item.
    item->owner = nullptr;
    *item->holder = nullptr;
    item->flags |= kMarkupFlagDisabled;
    item->holder = nullptr;
    ReleaseItem(item);
}

// ---- the game's manager ----

VQMarkupManager::VQMarkupManager() = default;

VQMarkupManager::~VQMarkupManager() {
    // Derived destructors run before base ones, so the items still exist here; the base destructor
    // then deletes the pool. A chain left registered would keep a pointer into freed memory.
    for (MarkupItem* item = m_used; item != nullptr; item = item->next) qel::ChainAnimator_Unregister(item);
}

// One bit per type, counting down: type 1 is 0x40000000, type 2 is 0x20000000, type 9 is 0x400000.
// Type 10 restarts at 0x100000, leaving bit 21 unused, and type 15 ends at 0x8000. Other types
// have no bit and give 0.
uint32_t VQMarkupManager::TypeToFlag(int32_t type) const {
    if (type >= 1 && type <= 9) return 0x40000000u >> (type - 1);
    if (type >= 10 && type <= 15) return 0x100000u >> (type - 10);
    return 0;
}

uint32_t VQMarkupManager::TypeDefaultFlags(int32_t type) const {
    // Types 10 and 21 start without the polyline flag. This test has to come first, because 10
    // also lies in the range 1 to 15 below.
    if (type == 10 || type == 21) return 0;
    if ((type >= 1 && type <= 15) || (type >= 22 && type <= 24)) return 0x1;
    if (type >= 16 && type <= 20) return kMarkupFlagTypes16To20;
    // A type outside the known ranges, 0 and negative ones included, starts disabled.
    return kMarkupFlagDisabled;
}

// Gives the segments to use, which can be fewer than the points allow, and marks the record itself
// as disabled when its shape does not suit its type. The result can be 0 or -1, for one point or
// none, so callers must test for less than 1.
int32_t VQMarkupManager::CountSegments(MarkupRecord* record) {
    if (record == nullptr || record->polyline.IsNull()) return 0;
    int32_t n = record->polyline->count - 1;
    // A record whose own flag word is 0 takes its type's flags for these tests.
    const uint32_t flags =
        record->flags != 0 ? record->flags : (TypeToFlag(record->type) | TypeDefaultFlags(record->type));
    bool disable = false;
    // Type 4 works with one segment. Three points (n = 2) are accepted and cut to one segment;
    // four points (n = 3) give 2 and disable the record.
    if ((flags & kMarkupFlagType4) != 0 && n != 1) {
        if (n == 2) {
            n = 1;
        } else {
            disable = true;
            if (n > 1) n -= 1;
        }
    }
    if (n <= 0) disable = true;
    if (n > 1 && (flags & kMarkupSingleSegmentTypes) != 0) disable = true;
    // These two kinds need exactly two segments, that is three points. MARKUP_SegmentNormal takes
    // the plane of such items from three points.
    if (n != 2 && (flags & kMarkupFlagType9) != 0) disable = true;
    if ((flags & kMarkupFlagTypes16To20) != 0 && n != 2) disable = true;
    if (disable) record->flags |= kMarkupFlagDisabled;
    return n;
}

// Moves the head of the free chain to the head of the used chain. Owner, shape, source, flags,
// velocity and the rest keep the values of the previous use, so the caller has to set them before
// the item is read.
MarkupItem* VQMarkupManager::TakeItem() {
    MarkupItem* item = m_free;
    if (item == nullptr) return nullptr;
    m_free = item->next;
    if (m_free) m_free->prev = nullptr;
    item->next = m_used;
    item->prev = nullptr;
    if (m_used) m_used->prev = item;
    m_used = item;
    ++m_usedCount;
    item->inUse = true;
    item->segmentCount = 0;
    item->holder = nullptr;
    item->entryBits = kMarkupEntryOffered;
    return item;
}

void VQMarkupManager::RemoveBoxes(MarkupItem* item) {
    SweepAndPruneBox* box = item->firstBox;
    while (box != nullptr) {
        // The link is read first because the next line clears it; the box leaves the item's chain
        // before the broad phase takes it back.
        SweepAndPruneBox* next = box->nextFree;
        box->nextFree = nullptr;
        m_broadPhase->RemoveBox(box);
        box = next;
    }
    item->firstBox = nullptr;
}

void VQMarkupManager::ReleaseItem(MarkupItem* item) {
    // The inUse test makes a second release harmless. Without it the item would enter the free
    // chain twice and be handed to two users.
    if (item == nullptr || !item->inUse) return;
    RemoveBoxes(item);
    // A pointer still held by someone now fails IsEnabled, at least until the item is taken again.
    item->flags |= kMarkupFlagDisabled;
    if (item->prev)
        item->prev->next = item->next;
    else if (m_used == item)
        m_used = item->next;
    if (item->next) item->next->prev = item->prev;
    item->prev = nullptr;
    // From here next leads into the free chain. A loop over the used chain must not step on from
    // an item it has just released.
    item->next = m_free;
    if (m_free) m_free->prev = item;
    m_free = item;
    item->inUse = false;
    --m_usedCount;
}

// The tail belongs to the caller and must start as null for a new chain. A refused box leaves tail
// and chain as they were, so later segments still link up. Chain position therefore says nothing
// about the segment; that is read from the user value.
void VQMarkupManager::InsertBox(MarkupItem* item, SweepAndPruneBox*& tail, const qel::Vector3& min,
                                const qel::Vector3& max, uint32_t userValue, bool passive) {
    SweepAndPruneBox* box = m_broadPhase->AddBox(min, max, passive);
    if (box == nullptr) return;   // a full broad phase: the item is simply not found
    box->userValue = userValue;
    if (tail == nullptr)
        item->firstBox = box;
    else
        tail->nextFree = box;
    tail = box;
}

namespace {
// The settings hold 13 extents triples {down, up, side} from this tuning offset.
constexpr int32_t kExtentsTable = 56;
constexpr int32_t kExtentsTripleSize = 12;
constexpr int32_t kExtentsDefault = 9;

void ReadExtentsTriple(int32_t triple, float out[3]) {
    // Three floats in a row, 12 bytes per triple: triple 7 starts at 56 + 12 * 7 = 140 and reads
    // offsets 140, 144 and 148.
    for (int k = 0; k < 3; ++k) out[k] = PLAYER_GetTuningFloat(kExtentsTable + kExtentsTripleSize * triple + 4 * k);
}
}  // namespace

namespace {
// The triple the kinds pick, compared as one value: an item of two kinds (or
// a disabled one) takes the default.
int32_t TripleOfKinds(const MarkupItem* item) {
    // The mask drops the low 16 bits, so polyline and closed flags do not disturb the match:
    // 0x4000001 gives triple 0. The type-15 bit is dropped as well, which is why
    // MARKUP_GetClearance handles it beforehand.
    switch (item->flags & 0xFFFF0000u) {
        case 0x4000000: return 0;
        case 0x8000000: return MARKUP_IsVerticalEnough(item) ? 0 : 7;
        case 0x80000: return 2;
        case 0x40000: return 3;
        case 0x20000: return 4;
        case 0x800000: return 5;
        case 0x400000: return 6;
        case 0x2000000: return 7;
        case 0x1000000: return 8;
        case 0x100000: return 10;
        case 0x20000000: return 11;
        default: return kExtentsDefault;
    }
}
}  // namespace

int32_t MARKUP_GetItemExtents(const MarkupItem* item, float out[3]) {
    int32_t triple = kExtentsDefault;
    // Type 21 has no flag bit of its own, so it has to be told by its type before the kinds are
    // compared. The type may come from the source or from the record.
    if (item != nullptr) triple = MarkupItem::GetMarkupType(item) == 21 ? 12 : TripleOfKinds(item);
    ReadExtentsTriple(triple, out);
    return triple;
}

void MARKUP_GetClearance(const MarkupItem* item, float out[3]) {
    // The bounds built at creation test the source's type byte for 21 and
    // also read the type-15 bit (bit 15), which has a triple of its own.
    int32_t triple = kExtentsDefault;
    const MarkupSource* source = item != nullptr ? SourceOf(item) : nullptr;
    if (source != nullptr && source->type == 21)
        triple = 12;
    else if (item != nullptr && (item->flags & 0x8000u) != 0)
        triple = (item->flags & kTypeBitsMask) == 0x8000u ? 1 : kExtentsDefault;
    else if (item != nullptr)
        triple = TripleOfKinds(item);
    ReadExtentsTriple(triple, out);
}

// Builds the item's boxes anew from its shape. It reads owner, source, flags and segment count, so
// these must be set before the call. Calling it again is allowed, because the old boxes are taken
// out first.
void VQMarkupManager::UpdateItemBounds(MarkupItem* item) {
    if (item == nullptr || item->shape == nullptr) return;
    RemoveBoxes(item);
    const MarkupRecord& record = *item->shape;
    const bool attached = MarkupItem::IsAttachedToInstance(item);
    const qel::Matrix4 world = MarkupItem::GetWorldMatrix(item);
    SweepAndPruneBox* tail = nullptr;

    if (record.polyline.IsNull() || item->segmentCount <= 0) {
        const qel::Vector3 centre = Vec(record.centre);
        qel::Vector3 lo = centre + Vec(record.minOffset);
        qel::Vector3 hi = centre + Vec(record.maxOffset);
        qel::Vector3 min, max;
        if ((item->flags & kMarkupFlagOriented) != 0) {
            const qel::Vector3 half = Abs3(hi - lo) * 0.5f;
            qel::Vector3 e;
            float* ek = &e.x;
            for (int k = 0; k < 3; ++k) {
                const qel::Vector3 row = Abs3(qel::Vector3(world.m[k][0], world.m[k][1], world.m[k][2]));
                ek[k] = qel::Vector3Dot(row, half);
            }
            min = centre - e;
            max = centre + e;
        } else {
            if (attached) {
                lo = TransformPoint(world, lo);
                hi = TransformPoint(world, hi);
            }
            // A turning matrix can swap which corner is lower on an axis, so the two are sorted
            // again before they become bounds.
            min = Min3(lo, hi);
            max = Max3(lo, hi);
        }
        InsertBox(item, tail, min, max, static_cast<uint32_t>(item->index) | kWholeBox, true);
        QEL_DPRINTF(g_dcMarkUpDet, "NON Polyline Markup box (%s) created with introID(%d), markupID(%d)\n",
                    item->owner != nullptr ? "instance" : "level", record.introName,
                    record.markupId);
        return;
    }

    float clearance[3];
    MARKUP_GetClearance(item, clearance);
    // The triples are stored as down, up, side. Multiplying by the square root of 2 widens a
    // margin of 10 to about 14.14.
    const float A = clearance[2] * kSqrt2, B = clearance[1] * kSqrt2, C = clearance[0] * kSqrt2;
    const MarkupSource* source = SourceOf(item);
    // Just source-built items of kind 1 and record types 1 to 3 take their margins from link
    // radii; other polylines use the tuning values.
    const bool chained = record.kind == 1 && source != nullptr && record.type >= 1 && record.type <= 3;
    struct Margin {
        float side, above, below;
    };
    Margin S, E;
    if (chained) {
        const float r0 = ChainRadius(source, 0);
        S = E = {r0, r0, -r0};
        if (record.type == 2) {
            const float r1 = ChainRadius(source, 1);
            E = {r1, r1, -r1};
        }
    } else {
        E = {A, B, C};
        const float b = std::max(B, 0.0f);
        // The start reaches down by no more than its upward margin less 1. With scaled up 10 and
        // down 20, the start gets 9 below and the end keeps 20; with down 5, both keep 5.
        S = {A, b, C > b - 1.0f ? b - 1.0f : C};
    }
    // Negative side and lower margins are raised to 0, so these margins cannot pull the minimum
    // corner inward past the points. The upper corner below takes its margins as they are.
    auto lo = [](const Margin& m) {
        const float s = std::max(m.side, 0.0f);
        return qel::Vector3(s, s, std::max(m.below, 0.0f));
    };
    auto hi = [](const Margin& m) { return qel::Vector3(m.side, m.side, m.above); };
    qel::Vector3 loS = lo(S), hiS = hi(S), loE = lo(E), hiE = hi(E);

    const MarkupPolyline* polyline = record.polyline.Get();
    // Points of attached items go through the owner's matrix; points of other items already lie in
    // the world and must not be moved again.
    auto point = [&](int32_t i) {
        const qel::Vector3 p = MARKUP_PolylinePoint(polyline, i);
        return attached ? TransformPoint(world, p) : p;
    };
    for (int32_t k = 0; k < item->segmentCount; ++k) {
        if (k > 0 && chained) {
            // The end margins of one segment become the start margins of the next, so neighbouring
            // boxes agree at the point they share. Segment k then takes its end radius from link k
            // + 1.
            loS = loE;
            hiS = hiE;
            const float r = ChainRadius(source, k + 1);
            loE = qel::Vector3(r, r, -r);
            hiE = qel::Vector3(r, r, r);
        }
        const qel::Vector3 P = point(k), Q = point(k + 1);
        qel::Vector3 min = Min3(P - loS, Q - loE);
        const qel::Vector3 max = Max3(P + hiS, Q + hiE);
        // Keeps the first box at least 1 unit tall by lowering its floor: a range from 5 to 5.5
        // becomes 4.5 to 5.5.
        if (k == 0 && min.z > max.z - 1.0f) min.z = max.z - 1.0f;
        // The lower half holds the pool index and the upper half the segment: segment 2 of item 5
        // is stored as 0x00020005.
        InsertBox(item, tail, min, max, static_cast<uint32_t>(item->index) | (static_cast<uint32_t>(k) << 16), true);
    }
}

int32_t VQMarkupManager::AddMarkupRecords(MarkupRecord* records, int32_t count, uint32_t mask, Instance* owner,
                                          const SectionSpan* bounds, const char* unitName,
                                          const MarkupSurfaces* surfaces) {
    // Walks the records one by one, and a bad record is skipped without stopping the others. The
    // items point at the records directly, so the caller must keep the array alive and in place
    // while they are in use.
    if (records == nullptr || count <= 0) return 0;
    MarkupList* list = owner != nullptr ? owner->markup : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        MarkupRecord* record = &records[i];
        // Has to come before the polyline is touched, since both the segment count and the closed
        // test read through its pointer.
        if (bounds != nullptr && !PolylineInside(*bounds, *record)) {
            QEL_DPRINTF(g_dcMarkup, "Skipping markup record %d of %s: polyline outside its data\n", i,
                        unitName != nullptr ? unitName : "?");
            continue;
        }
        uint32_t flags = record->flags;
        // A flag word in the record wins over its type. With flags 0, type 2 gives 0x20000000 | 1
        // = 0x20000001.
        if (flags == 0 && record->type != 0) {
            flags = TypeToFlag(record->type) | TypeDefaultFlags(record->type);
            if ((flags & kMarkupFlagDisabled) != 0)
                QEL_DPRINTF(g_dcMarkup, "ERROR: Bad Markup Type, disabling markup: j:%d id:%d flag:%x\n", i,
                            record->markupId, flags);
        }
        int32_t segments = 0;
        if (!record->polyline.IsNull()) {
            flags |= kMarkupFlagPolyline;
            segments = CountSegments(record);
            // A line of one point has nothing to hang from or walk along;
            // name it so the data can be mended.
            if (segments < 1) {
                QEL_DPRINTF(g_dcMarkup, "Refusing markup record %d (id %d, type %d) of %s: %d point(s), a line needs two\n",
                            i, record->markupId, record->type, unitName != nullptr ? unitName : "an instance",
                            record->polyline->count);
                continue;
            }
            if (surfaces != nullptr && MARKUP_HasSurfaces(*surfaces, record->boneIndex) &&
                !PolylineOnSurfaces(*surfaces, *record, i, unitName))
                continue;
            if (FirstEqualsLast(record->polyline.Get())) flags |= kMarkupFlagClosed;
        }
        // Tests the final flags, including the polyline and closed bits added above, so a mask of
        // 1 lets through records with a polyline. Placed before TakeItem, so a filtered record
        // uses up no pool item.
        if ((mask & flags) == 0) continue;
        MarkupItem* item = TakeItem();
        if (item == nullptr) {
            QEL_DPRINTF(g_dcMarkup, "Markup pool empty: record %d of %s skipped\n", i,
                        unitName != nullptr ? unitName : "an instance");
            continue;
        }
        item->extra[0] = item->extra[1] = 0.0f;
        item->parent = nullptr;
        item->owner = owner;
        item->velocity = qel::Vector3();
        item->shape = record;
        item->source = nullptr;
        item->streamUnit = nullptr;
        item->familyBox = nullptr;
        item->flags = flags;
        item->segmentCount = segments;
        // Comes after the fields above are set, because the bounds are worked out from them. The
        // list gets the item afterwards.
        UpdateItemBounds(item);
        if (list != nullptr) list->Append(item);
    }
    // This is the number of records given, not of items made; skipped records are counted too.
    return count;
}

// The polyline must already be set in the record, since the segment count and the closed flag come
// from it. Returns 0 without points.
int32_t VQMarkupManager::BuildRecordFromSource(MarkupRecord* record, const MarkupSource* source) {
    record->kind = static_cast<int8_t>(source->kind);
    record->type = 0;
    record->markupId = source->markupId;
    record->introName = source->secondId;
    // Picks out bit 2 of the source flags as 0 or 1: flags 6 give 1, flags 3 give 0.
    record->sourceWord = (source->flags >> 2) & 1u;
    // For kind 0 the record's own type stays 0 and the source type shows in the flags. Kind 1
    // takes its type from the chain and gets no type bits here.
    if (source->kind == 0)
        record->flags = TypeToFlag(source->type) | TypeDefaultFlags(source->type);
    else if (source->kind == 1 && !source->chain.IsNull())
        record->type = static_cast<int8_t>(source->chain->type);
    // Set before CountSegments, so the flag word is not 0 there and the count is judged by these
    // flags instead of by flags derived from the record's type.
    record->flags |= kMarkupFlagFromSource;
    const MarkupPolyline* polyline = record->polyline.Get();
    if (polyline == nullptr || polyline->count < 1) return 0;
    const int32_t segments = CountSegments(record);
    if (FirstEqualsLast(polyline)) record->flags |= kMarkupFlagClosed;
    return segments;
}

MarkupItem* VQMarkupManager::AddMarkupSource(StreamUnit* unit, const MarkupSource* source, const SectionSpan* bounds,
                                             int32_t sourceIndex) {
    if (source == nullptr) return nullptr;
    // With a span the whole source is checked against it. Without one, the caller vouches for the
    // data and just an empty source is refused.
    if (bounds != nullptr) {
        if (const char* why = SourceProblem(*bounds, *source)) {
            QEL_DPRINTF(g_dcMarkup, "Skipping markup source %d of %s: %s\n", sourceIndex,
                        unit != nullptr ? unit->name : "?", why);
            return nullptr;
        }
    } else if (source->pointCount < 1 || source->points.IsNull()) {
        return nullptr;
    }
    // Checked before anything is allocated, so a full pool leaves nothing to free, and TakeItem
    // further down cannot return null.
    if (m_free == nullptr) {
        QEL_DPRINTF(g_dcMarkup, "Markup pool empty: markup source %d of %s skipped\n", sourceIndex,
                    unit != nullptr ? unit->name : "?");
        return nullptr;
    }
    const int32_t n = source->pointCount;
    qel::Allocator* heap = qel::GetDefaultAllocator();
    auto* record = static_cast<MarkupRecord*>(heap->Alloc(sizeof(MarkupRecord), qel::kMemTagMisc));
    // One slot more than there are points: the header sits in front of them.
    const size_t polyBytes = (static_cast<size_t>(n) + 1) * kMarkupPolylinePointSize;
    auto* polyBlock = static_cast<uint8_t*>(heap->Alloc(polyBytes, qel::kMemTagMisc));
    // Either allocation may have failed alone, so the one that succeeded is given back.
    if (record == nullptr || polyBlock == nullptr) {
        if (record) heap->Free(record);
        if (polyBlock) heap->Free(polyBlock);
        return nullptr;
    }
    *record = MarkupRecord{};
    std::memset(polyBlock, 0, polyBytes);
    auto* polyline = reinterpret_cast<MarkupPolyline*>(polyBlock);
    polyline->count = n;

    qel::Matrix4 m;
    std::memcpy(&m, source->matrix, sizeof m);
    const qel::Vector3 o = UnitOffset(unit);
    const MarkupSourcePoint* points = source->points.Get();
    auto sourcePoint = [&](int32_t i) { return Vec(points[i].position); };
    auto storePoint = [&](int32_t slot, const qel::Vector3& p) {
        const float v[4] = {p.x, p.y, p.z, 0.0f};
        std::memcpy(polyBlock + sizeof(MarkupPolyline) + static_cast<size_t>(slot) * kMarkupPolylinePointSize, v,
                    sizeof v);
    };
    if (source->type == 10) {
        const qel::Vector3 p0 = sourcePoint(0), pn = sourcePoint(n - 1);
        // The centre is placed in the world, while the half sizes stay in the source's own axes.
        // Corners (0,0,0) and (4,2,6) give half sizes (2,1,3).
        const qel::Vector3 centre = o + TransformPoint(m, (p0 + pn) * 0.5f);
        const qel::Vector3 half = Abs3((pn - p0) * 0.5f);
        std::memcpy(record->centre, &centre.x, sizeof record->centre);
        const float minOffset[3] = {-half.x, -half.y, -half.z};
        const float maxOffset[3] = {half.x, half.y, half.z};
        std::memcpy(record->minOffset, minOffset, sizeof minOffset);
        std::memcpy(record->maxOffset, maxOffset, sizeof maxOffset);
        for (int32_t i = 0; i < n; ++i) storePoint(i, sourcePoint(i));
    } else {
        qel::Vector3 r0(m.m[0][0], m.m[0][1], m.m[0][2]), r1(m.m[1][0], m.m[1][1], m.m[1][2]),
            r2(m.m[2][0], m.m[2][1], m.m[2][2]);
        qel::Vector3 c;
        qel::Vector3Cross(c, r0, r1);
        // A negative product means the matrix mirrors. That reverses the winding of the points and
        // would turn the normals to the other side, so they are stored backwards: of 4 points,
        // point 0 goes to slot 3.
        const bool mirrored = qel::Vector3Dot(c, r2) < 0.0f;
        qel::Vector3 sum;
        // Starting from infinities lets the first point set both bounds. At least one point is
        // ensured above, so they cannot remain infinite.
        qel::Vector3 lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
        for (int32_t i = 0; i < n; ++i) {
            const qel::Vector3 w = o + TransformPoint(m, sourcePoint(i));
            storePoint(mirrored ? n - 1 - i : i, w);
            sum = sum + w;
            lo = Min3(lo, w);
            hi = Max3(hi, w);
        }
        // The mean of the points, not the middle of their bounds, so the offsets need not be
        // symmetric. Values 0, 0, 9 give centre 3 and offsets -3 and 6, which add back up to 0 and
        // 9.
        const qel::Vector3 centre = sum * (1.0f / static_cast<float>(n));
        const qel::Vector3 minOffset = lo - centre, maxOffset = hi - centre;
        std::memcpy(record->centre, &centre.x, sizeof record->centre);
        std::memcpy(record->minOffset, &minOffset.x, sizeof record->minOffset);
        std::memcpy(record->maxOffset, &maxOffset.x, sizeof record->maxOffset);
    }
    record->polyline = polyline;

    int32_t segments = BuildRecordFromSource(record, source);
    if ((record->flags & kMarkupFlagOriented) != 0) {
        // Clearing the pointer and the count sends UpdateItemBounds to its box branch. This must
        // wait until BuildRecordFromSource has read the point count from the block.
        record->polyline = nullptr;
        heap->Free(polyBlock);
        segments = 0;
    }

    MarkupItem* item = TakeItem();
    item->owner = nullptr;
    item->parent = nullptr;
    item->streamUnit = unit;
    item->source = source;
    item->shape = record;
    // Taken from the record after the count, so a disabled bit set by CountSegments reaches the
    // item.
    item->flags = record->flags;
    item->segmentCount = segments;
    item->extra[0] = item->extra[1] = 0.0f;
    item->velocity = qel::Vector3();
    item->familyBox = nullptr;
    UpdateItemBounds(item);

    if (source->kind == 1 && record->type >= 1 && record->type <= 3 && !source->chain.IsNull()) {
        uint8_t* block = source->chain->chainBlock.Get();
        uint32_t word8 = 0;
        if (block != nullptr) std::memcpy(&word8, block + 8, sizeof word8);
        // Registered last, when the item is complete. RemoveMarkupSources and the destructor take
        // it out again; a chain block whose word at byte 8 is 0 is not registered.
        if (word8 != 0) qel::ChainAnimator_Register(record->type + 2, block, item);
    }
    return item;
}

int32_t VQMarkupManager::AddInstanceMarkup(Instance* instance, MarkupRecord* records, int32_t count, uint32_t mask,
                                           const SectionSpan* bounds, const char* objectName,
                                           const MarkupSurfaces* surfaces) {
    if (instance == nullptr || records == nullptr || count <= 0) return 0;
    // The list has to exist first: IsAttachedToInstance tests for it, so without it the bounds
    // would be built from untransformed points, and AddMarkupRecords would have no list to append
    // to.
    MARKUP_GetOrCreateList(instance);
    return AddMarkupRecords(records, count, mask, instance, bounds, objectName, surfaces);
}

void VQMarkupManager::RemoveInstanceMarkup(Instance* instance) {
    if (instance == nullptr || instance->markup == nullptr) return;
    MarkupList* list = instance->markup;
    for (int32_t k = 0; k < list->count; ++k) {
        MarkupItem* item = list->items[k];
        // Only items still in use for this owner: a released item may have been
        // taken again by someone else.
        if (!item->inUse || item->owner != instance) continue;
        // The outside pointer is cleared first, so its holder does not go on pointing at an item
        // that may soon serve other markup.
        if (item->holder != nullptr) *item->holder = nullptr;
        item->holder = nullptr;
        ReleaseItem(item);
    }
    // The list and its array stay with the instance for later use; MARKUP_FreeList gives them
    // back.
    list->count = 0;
}

// Matches items by the address of their record, so the same array must be passed as when they were
// added. At most one item per record is released in a call, and the return value counts those
// found.
int32_t VQMarkupManager::RemoveMarkupRecords(const MarkupRecord* records, int32_t count, Instance* owner) {
    int32_t removed = 0;
    for (int32_t i = 0; records != nullptr && i < count; ++i) {
        for (MarkupItem* item = m_used; item != nullptr; item = item->next) {
            if (item->shape != &records[i] || (owner != nullptr && item->owner != owner)) continue;
            if (item->holder != nullptr) *item->holder = nullptr;
            item->holder = nullptr;
            // Taken out of the owner's list as well, so the list does not keep a pointer to an
            // item that returns to the pool.
            if (item->owner != nullptr && item->owner->markup != nullptr) item->owner->markup->Remove(item);
            ReleaseItem(item);
            ++removed;
            // Needed for more than speed: after ReleaseItem, next leads into the free chain and
            // the loop may not go on.
            break;
        }
    }
    return removed;
}

int32_t VQMarkupManager::RemoveMarkupSources(const MarkupSource* sources, int32_t count) {
    int32_t removed = 0;
    qel::Allocator* heap = qel::GetDefaultAllocator();
    for (int32_t i = 0; sources != nullptr && i < count; ++i) {
        for (MarkupItem* item = m_used; item != nullptr; item = item->next) {
            // The flag guards against an item whose source is a plain matrix; its shape was not
            // allocated by AddMarkupSource and must not be freed here.
            if (item->source != &sources[i] || (item->flags & kMarkupFlagFromSource) == 0) continue;
            qel::ChainAnimator_Unregister(item);
            MarkupRecord* record = item->shape;
            // The record is kept in a local because the item lets go of it below. Its polyline is
            // freed before the record, as the pointer to it lives there.
            ReleaseItem(item);
            item->shape = nullptr;
            item->source = nullptr;
            if (record != nullptr) {
                if (!record->polyline.IsNull()) heap->Free(record->polyline.Get());
                heap->Free(record);
            }
            ++removed;
            break;
        }
    }
    return removed;
}

// Works out the item's velocity and moves its existing boxes to match, stretched ahead along the
// motion. No box is added or removed, so an item without boxes gets just its velocity.
void VQMarkupManager::UpdateMovingItem(MarkupItem* item, float frameMultiplier) {
    if (item == nullptr || item->shape == nullptr) return;
    const MarkupRecord& record = *item->shape;
    const bool moving = MarkupItem::IsAttachedToInstance(item);
    const Instance* owner = item->owner;
    const bool polyline = !record.polyline.IsNull() && item->segmentCount > 0;
    qel::Vector3 v;
    // A physics body gives the velocity directly. Otherwise it comes from how far the first
    // polyline point moved between the previous and the current bone matrix; a box without a body
    // keeps zero.
    if (owner != nullptr && owner->rigidBody != nullptr) {
        const qel::Vector3& body = static_cast<const Body*>(owner->rigidBody)->GetLinearVelocity();
        v = qel::Vector3(body.x, body.y, body.z, 0.0f);
    } else if (moving && polyline && owner->boneMatrices != nullptr && owner->prevBoneMatrices != nullptr) {
        // A step of no time (or a broken one) gives no velocity, not a division by it.
        const int32_t bone = record.boneIndex;
        if (frameMultiplier > 0.0f && std::isfinite(frameMultiplier) && bone >= 0 &&
            bone < INSTANCE_GetBoneCount(owner)) {
            const qel::Vector3 p = MARKUP_PolylinePoint(record.polyline.Get(), 0);
            // A point that moved 2 units with a multiplier of 2 has velocity 1, which stretches
            // the box 30 units ahead.
            v = (TransformPoint(owner->boneMatrices[bone], p) - TransformPoint(owner->prevBoneMatrices[bone], p)) *
                (1.0f / frameMultiplier);
        }
    }
    item->velocity = v;
    const qel::Vector3 ahead = v * 30.0f;
    const qel::Matrix4 world = MarkupItem::GetWorldMatrix(item);
    auto place = [&](const qel::Vector3& p) { return moving ? TransformPoint(world, p) : p; };

    float extents[3];
    MARKUP_GetItemExtents(item, extents);
    SweepAndPruneBox* last = nullptr;
    qel::Vector3 lastA, lastB;
    if (polyline) {
        const float down = extents[0] * kSqrt2, up = extents[1] * kSqrt2, side = extents[2] * kSqrt2;
        const qel::Vector3 lo(side, side, down), hi(side, side, up);
        for (SweepAndPruneBox* box = item->firstBox; box != nullptr; box = box->nextFree) {
            const int32_t k = static_cast<int32_t>(box->userValue >> 16) & 0xFFFF;
            if (k >= item->segmentCount) continue;   // a whole-item box stands for no segment
            const qel::Vector3 A = place(MARKUP_PolylinePoint(record.polyline.Get(), k));
            const qel::Vector3 B = place(MARKUP_PolylinePoint(record.polyline.Get(), k + 1));
            // The box covers the segment where it is and where it would be after the stretch, so
            // both places are found. Margins go on afterwards: down lowers the floor, up raises
            // the ceiling.
            const qel::Vector3 min = Min3(Min3(A, A + ahead), Min3(B, B + ahead)) - lo;
            const qel::Vector3 max = Max3(Max3(A, A + ahead), Max3(B, B + ahead)) + hi;
            m_broadPhase->UpdateBox(box, min, max);
            last = box;
            lastA = A;
            lastB = B;
        }
    }
    if (item->firstBox == nullptr) return;
    // The chain's first box also stands for the whole item: its corners, swept.
    const qel::Vector3 centre = Vec(record.centre);
    const qel::Vector3 L = place(centre + Vec(record.minOffset));
    const qel::Vector3 U = place(centre + Vec(record.maxOffset));
    // Runs after the segment loop, so on a polyline these bounds replace the ones the loop gave
    // the first box. Its user value does not change.
    m_broadPhase->UpdateBox(item->firstBox, Min3(Min3(L, U), Min3(L + ahead, U + ahead)),
                            Max3(Max3(L, U), Max3(L + ahead, U + ahead)));


    if (moving && last != nullptr && qel::TraceEnabled("markup-move")) {
        const qel::Vector3& lo = last->min;
        const qel::Vector3& hi = last->max;
        qel::TracePrint("markup-move",
                        "pass %u item %d vel %.9g %.9g %.9g ext %.9g %.9g %.9g seg %.9g %.9g %.9g %.9g %.9g %.9g "
                        "box %.9g %.9g %.9g %.9g %.9g %.9g",
                        gMainLoopPass, item->index, v.x, v.y, v.z, extents[0], extents[1], extents[2], lastA.x,
                        lastA.y, lastA.z, lastB.x, lastB.y, lastB.z, lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
    }
}

void VQMarkupManager::RefreshAttachedItems(float frameMultiplier) {
    // UpdateMovingItem leaves the used chain as it is, so the walk can follow next. Items fixed in
    // the world are passed over and keep the boxes they were created with.
    for (MarkupItem* item = m_used; item != nullptr; item = item->next)
        if (MarkupItem::IsAttachedToInstance(item)) UpdateMovingItem(item, frameMultiplier);
}

MarkupItem* VQMarkupManager::FindInstanceItem(const Instance* instance, uint32_t flags) const {
    // TakeItem pushes at the head, so the latest item taken for the instance is found first. Flags
    // of 0 accept any item of the instance; otherwise one shared bit is enough.
    for (MarkupItem* item = m_used; item != nullptr; item = item->next)
        if (item->owner == instance && (flags == 0 || (item->flags & flags) != 0)) return item;
    return nullptr;
}

// ---- object-family markup ----

MarkupItem* VQMarkupManager::CreateFamilyItem(Instance* instance, MarkupFamilyBox* box, MarkupItem** holder,
                                              uint32_t flags) {
    // Both tests come before an item is taken, so a failed call uses up nothing. The bounds are
    // left to the caller, which may still have a polyline to fill in.
    if (instance == nullptr || box == nullptr) return nullptr;
    MarkupItem* item = TakeItem();
    if (item == nullptr) return nullptr;
    box->record = MarkupRecord{};
    box->record.flags = flags;
    // Keeps the low 16 bits of the id: 0x12345 becomes 0x2345.
    box->record.introName = static_cast<int16_t>(instance->introUniqueID & 0xFFFF);
    for (int k = 0; k < 3; ++k) {
        box->record.centre[k] = (&instance->position.x)[k] + box->offset[k];
        box->record.minOffset[k] = -box->half[k];
        box->record.maxOffset[k] = box->half[k];
    }
    item->owner = instance;
    // The record lives inside the caller's block, so the block must stay in place and outlive the
    // item.
    item->shape = &box->record;
    item->source = nullptr;
    item->flags = flags;
    item->parent = nullptr;
    item->velocity = qel::Vector3();
    item->familyBox = box;
    item->streamUnit = STREAM_GetStreamUnitWithID(instance->streamUnitID);
    if (holder != nullptr) *holder = item;
    // The link goes both ways: the holder points at the item, and the item remembers where that
    // pointer is so that a removal can clear it. With a null holder there is nothing to clear.
    item->holder = holder;
    return item;
}

MarkupItem* VQMarkupManager::CreateBoxMarkup(Instance* instance, MarkupFamilyBox* box, MarkupItem** holder,
                                             uint32_t flags) {
    // This writes into the caller's block, so a value put in the third offset beforehand is lost.
    if (box != nullptr) box->offset[2] = box->offset[0];   // the box block's (a, b, a)
    MarkupItem* item = CreateFamilyItem(instance, box, holder, flags);
    if (item != nullptr) UpdateItemBounds(item);
    return item;
}

MarkupItem* VQMarkupManager::CreateSegmentMarkup(Instance* instance, MarkupFamilyBox* box, MarkupItem** holder,
                                                 uint32_t flags) {
    constexpr uint8_t kObjectSegmentMarkup = 0x80;   // object flag byte at offset 112
    if (instance == nullptr || instance->objectData == nullptr) return nullptr;
    // Objects without this flag bit get no item, and the test comes before one is taken from the
    // pool.
    if ((static_cast<const uint8_t*>(instance->objectData)[112] & kObjectSegmentMarkup) == 0) return nullptr;
    MarkupItem* item = CreateFamilyItem(instance, box, holder, flags);
    if (item == nullptr) return nullptr;
    const qel::Vector3 base = instance->position + Vec(box->offset);
    const qel::Vector3 half = Vec(box->half);
    box->polyline.count = 2;
    // The line runs between opposite corners of the box. Base (0,0,10) with half (5,0,2) gives
    // (-5,0,8) to (5,0,12).
    const qel::Vector3 ends[2] = {base - half, base + half};
    for (int e = 0; e < 2; ++e) {
        box->points[e][0] = ends[e].x;
        box->points[e][1] = ends[e].y;
        box->points[e][2] = ends[e].z;
        box->points[e][3] = 0.0f;
    }
    // MARKUP_PolylinePoint reads directly behind the header, so in the block the points must
    // follow the polyline without a gap.
    box->record.polyline = &box->polyline;
    // TakeItem left this at 0; it has to be 1 before the bounds are built, or UpdateItemBounds
    // would treat the item as a plain box.
    item->segmentCount = 1;
    UpdateItemBounds(item);
    return item;
}

void VQMarkupManager::UpdateInstanceBox(Instance* instance) {
    MarkupItem* item = FindInstanceItem(instance);
    if (item == nullptr) {
        QEL_DPRINTF(g_dcMarkup, "RTE ERROR: Markup not found!\n");
        return;
    }
    MarkupFamilyBox* box = item->familyBox;
    // Items added from records or sources have no family block, so there is nothing to refresh for
    // them.
    if (box == nullptr) return;
    for (int k = 0; k < 3; ++k) {
        // The item's shape is this same record, so writing here also updates what later reads of
        // the item see.
        box->record.centre[k] = (&instance->position.x)[k] + box->offset[k];
        box->record.minOffset[k] = -box->half[k];
        box->record.maxOffset[k] = box->half[k];
    }
    const qel::Matrix4 world = MarkupItem::GetWorldMatrix(item);
    const qel::Vector3 half = Vec(box->half);
    qel::Vector3 e;
    for (int k = 0; k < 3; ++k)
        (&e.x)[k] = qel::Vector3Dot(Abs3(qel::Vector3(world.m[k][0], world.m[k][1], world.m[k][2])), half);
    QueryOverlaps(item, Vec(box->record.centre), e);
}

// ---- player links ----

void VQMarkupManager::ForgetRecordRange(const MarkupRecord* first, uint32_t count) {
    if (first == nullptr || count == 0) return;
    const auto begin = reinterpret_cast<uintptr_t>(first);
    // The range is half open: end is the address just past the last record, so a record that
    // starts there is not included.
    const uintptr_t end = begin + static_cast<uintptr_t>(count) * sizeof(MarkupRecord);
    // The items of these records go back to the pool and will be taken for
    // other markup: a player must not keep attaching to, aiming at or
    // remembering them.
    if (const auto forget = INSTANCE_GetGameHooks().forgetPlayerMarkup) forget(begin, end);
}

MarkupItem* VQMarkupManager::GetAttachedMarkup(Instance* instance) {
    if (instance == nullptr || (instance->flags & kInstanceFlagPlayer) == 0 || INSTANCE_GetPlayer(instance) == nullptr)
        return nullptr;
    // The hook is optional; without it the answer is null, the same as for an instance that is not
    // a player.
    const auto attached = INSTANCE_GetGameHooks().playerAttachedMarkup;
    return attached != nullptr ? attached(instance) : nullptr;
}

// Passes the shift to the broad phase alone; no record, polyline or item coordinate is changed
// here.
void VQMarkupManager::ShiftOrigin(const qel::Vector3& offset) { m_broadPhase->ShiftOrigin(offset); }

qel::Vector3 MARKUP_GetUnitOffset(const StreamUnit* unit) {
    if (unit == nullptr) return {};
    // A unit with a parent takes the parent's offset, not its own. The step is made once, so a
    // parent's parent is not looked at. Without a cell group the offset is zero.
    const StreamUnit* base = unit->parent != nullptr ? unit->parent : unit;
    if (base->cellGroup == nullptr) return {};
    const qel::Vector4& o = *base->cellGroup->GetOffset();
    return qel::Vector3(o.x, o.y, o.z);
}
