// The markup manager: one fixed pool of markup items, every item's world bounds
// in a broad phase, the per-frame refresh of items that ride on instances, and
// the spatial queries of everything that reads markup. One for the whole game,
// created at game start (GetMarkupManager).
#pragma once
#include <cstddef>
#include <cstdint>

#include "instance/markup/markup_item.h"
#include "instance/markup/markup_surface.h"

class SweepAndPrune;
struct SectionSpan;

// The box an object family keeps around an instance: its embedded record, the
// half extents and the centre offset. A family box uses (a, b, a) as offset;
// the segment form uses its own x, y, z.
struct MarkupFamilyBox {
    MarkupRecord record{};
    float half[3] = {0, 0, 0};
    float offset[3] = {0, 0, 0};
    MarkupPolyline polyline{};         // segment form: two points follow
    // The polyline reader takes the points right after the header, so they
    // are plain (x, y, z, w) floats: a 16-aligned vector type would be padded
    // away from the header.
    float points[2][4] = {};
};
static_assert(offsetof(MarkupFamilyBox, points) == offsetof(MarkupFamilyBox, polyline) + sizeof(MarkupPolyline));

// Called for each markup segment near a swept segment; reference packs the item
// index (low 16 bits) and the segment number (high 16 bits). True accepts it.
using MarkupSweepCallback = bool (*)(const qel::Vector3& start, const qel::Vector3& sweep, uint32_t reference,
                                     void* context);
inline constexpr uint16_t kMarkupNoItem = 0xFFFF;

// Growable list of pointers (the gather query's output).
struct MarkupPointerArray {
    MarkupItem** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    ~MarkupPointerArray();
    void Append(MarkupItem* item);
    bool Contains(const MarkupItem* item) const;
};

class MarkupManager {
public:
    static constexpr int32_t kItemCount = 1000;
    static constexpr int32_t kBoxCapacity = 3000;
    static constexpr int32_t kPairCapacity = 500;

    MarkupManager();
    virtual bool IsVerticalKind(const MarkupItem* item) const = 0;
    virtual bool IsHorizontalKind(const MarkupItem* item) const = 0;
    virtual void GetSegmentNormal(qel::Vector3& out, const MarkupItem* item, int32_t segment) const = 0;
    // Clears the players' markup references (stored, attached and targeted)
    // to items made from a unit's record range; before that unit's markup goes.
    virtual void ForgetRecordRange(const MarkupRecord* /*first*/, uint32_t /*count*/) {}
    // The item a player instance (first flag word bit 3) is attached to; null
    // for other instances and for one without a player record.
    virtual MarkupItem* GetAttachedMarkup(Instance* instance) = 0;
    // Segments of a polyline record; disabling the record (its own flag word's
    // sign bit) when the count does not suit its type.
    virtual int32_t CountSegments(MarkupRecord* record) = 0;
    virtual void UpdateInstanceBox(Instance* /*instance*/) {}
    virtual uint32_t TypeToFlag(int32_t type) const = 0;
    virtual uint32_t TypeDefaultFlags(int32_t type) const = 0;
    virtual MarkupItem* CreateBoxMarkup(Instance*, MarkupFamilyBox*, MarkupItem** /*holder*/, uint32_t /*flags*/) {
        return nullptr;
    }
    virtual MarkupItem* CreateSegmentMarkup(Instance*, MarkupFamilyBox*, MarkupItem** /*holder*/, uint32_t) {
        return nullptr;
    }
    virtual ~MarkupManager();

    // Detaches an object's item from its owner and releases it.
    void DisAssociateInstance(MarkupItem* item);

    MarkupItem* Item(int32_t index) const { return index >= 0 && index < kItemCount ? &m_items[index] : nullptr; }
    int32_t ItemCount() const { return kItemCount; }
    int32_t UsedCount() const { return m_usedCount; }
    MarkupItem* FirstUsed() const { return m_used; }
    SweepAndPrune* BroadPhase() const { return m_broadPhase; }

protected:
    virtual void ReleaseItem(MarkupItem* item) = 0;

    SweepAndPrune* m_broadPhase = nullptr;
    MarkupItem* m_free = nullptr;
    MarkupItem* m_used = nullptr;
    int32_t m_usedCount = 0;
    MarkupItem* m_items = nullptr;
};

class VQMarkupManager final : public MarkupManager {
public:
    VQMarkupManager();
    ~VQMarkupManager() override;

    bool IsVerticalKind(const MarkupItem* item) const override;
    bool IsHorizontalKind(const MarkupItem* item) const override;
    void GetSegmentNormal(qel::Vector3& out, const MarkupItem* item, int32_t segment) const override;
    void ForgetRecordRange(const MarkupRecord* first, uint32_t count) override;
    MarkupItem* GetAttachedMarkup(Instance* instance) override;
    int32_t CountSegments(MarkupRecord* record) override;
    void UpdateInstanceBox(Instance* instance) override;
    uint32_t TypeToFlag(int32_t type) const override;
    uint32_t TypeDefaultFlags(int32_t type) const override;
    MarkupItem* CreateBoxMarkup(Instance* instance, MarkupFamilyBox* box, MarkupItem** holder,
                                uint32_t flags) override;
    MarkupItem* CreateSegmentMarkup(Instance* instance, MarkupFamilyBox* box, MarkupItem** holder,
                                    uint32_t flags) override;

    // Makes items from `count` records (those whose flags meet `mask`); returns
    // the count processed. With `bounds`, records are outside data: a record
    // whose polyline does not lie inside is skipped with a line on "Markup"
    // naming `unitName` and its index.
    // With `surfaces`, a polyline any of whose points lies off them is
    // refused with a line naming the record, so nothing attaches to it.
    int32_t AddMarkupRecords(MarkupRecord* records, int32_t count, uint32_t mask, Instance* owner,
                             const SectionSpan* bounds = nullptr, const char* unitName = nullptr,
                             const MarkupSurfaces* surfaces = nullptr);
    // Makes one item from a unit's markup source (checked against `bounds` when
    // given, like AddMarkupRecords). Null when it made none.
    MarkupItem* AddMarkupSource(StreamUnit* unit, const MarkupSource* source, const SectionSpan* bounds = nullptr,
                                int32_t sourceIndex = 0);
    // The instance's own markup records (its model's), owner = the instance;
    // checked against `bounds` (the object's section) when given.
    int32_t AddInstanceMarkup(Instance* instance, MarkupRecord* records, int32_t count, uint32_t mask,
                              const SectionSpan* bounds = nullptr, const char* objectName = nullptr,
                              const MarkupSurfaces* surfaces = nullptr);
    // Releases every item the instance owns through its markup list.
    void RemoveInstanceMarkup(Instance* instance);
    // Releases the items made from these records (only those of owner when not
    // null); returns how many went.
    int32_t RemoveMarkupRecords(const MarkupRecord* records, int32_t count, Instance* owner);
    // Releases the items built from these sources of a unit (and the records
    // built for them); returns how many went.
    int32_t RemoveMarkupSources(const MarkupSource* sources, int32_t count);

    MarkupItem* TakeItem();   // null when the pool is empty
    void ReleaseItem(MarkupItem* item) override;
    void UpdateItemBounds(MarkupItem* item);
    // An item's velocity (its owner's body's, else its first point's bone
    // motion over the frame multiplier; none for a multiplier of 0) and its
    // broad-phase boxes swept 30 steps ahead by it: a box per segment with the
    // item's extents as margins, the first also the item's whole box.
    void UpdateMovingItem(MarkupItem* item, float frameMultiplier);
    // The per-frame step: UpdateMovingItem for every item riding on an instance.
    void RefreshAttachedItems(float frameMultiplier);
    // The first used item owned by the instance (optionally with these flags).
    MarkupItem* FindInstanceItem(const Instance* instance, uint32_t flags = 0) const;

    // Queries.
    MarkupItem* CreateQueryBox(const qel::Vector3& centre, const qel::Vector3& half);
    bool QueryOverlaps(MarkupItem* item, const qel::Vector3& centre, const qel::Vector3& half);
    void ClearItemOverlaps(MarkupItem* item);
    int32_t GatherMarkupItems(MarkupPointerArray& out, const MarkupItem* queryItem, uint32_t excludeMask,
                              uint32_t requireMask) const;
    Instance* RayHitMarkup(const qel::Vector3& start, const qel::Vector3& end, qel::Vector3& outPoint,
                           uint32_t mask) const;
    MarkupItem* FindMarkup(int32_t markupId, uint32_t introUniqueID) const;
    // The item a walk off `item`'s open end goes on to (forward: past its
    // last point) and the position on it, from the item's connection record:
    // the item of that markup id with the same owner (none for unit markup).
    // False without a connection at that end; false with a line on "Markup"
    // when no such item is there or the position lies outside its segments.
    bool GetConnection(const MarkupItem* item, bool forward, MarkupItem*& outItem, float& outPosition) const;
    // Calls the callback for every segment of every used polyline item whose
    // bounds, widened by the query margin, meet the swept segment. Returns the
    // index of the last item a callback accepted, kMarkupNoItem when none did.
    uint16_t SweepQuery(const qel::Vector3& start, const qel::Vector3& sweep, int32_t queryKind,
                        MarkupSweepCallback callback, void* context) const;
    // Moves every item's broad-phase boxes by the offset.
    void ShiftOrigin(const qel::Vector3& offset);

private:
    void InsertBox(MarkupItem* item, SweepAndPruneBox*& tail, const qel::Vector3& min, const qel::Vector3& max,
                   uint32_t userValue, bool passive);
    void RemoveBoxes(MarkupItem* item);
    MarkupItem* CreateFamilyItem(Instance* instance, MarkupFamilyBox* box, MarkupItem** holder, uint32_t flags);
    // Fills what a unit's markup source gives a new record (kind, type, ids,
    // flags) and answers the record's segment count (0 without points).
    int32_t BuildRecordFromSource(MarkupRecord* record, const MarkupSource* source);
};

// The game's one markup manager (null before it is created).
VQMarkupManager* GetMarkupManager();
void SetMarkupManager(VQMarkupManager* manager);

// Clearance triple (below, above, sideways) the tuning data gives an item's
// polyline boxes when they are made.
void MARKUP_GetClearance(const MarkupItem* item, float out[3]);
// The extents triple {down, up, side} of a moving item (subtype 21 first, then
// its kinds as one value); answers which of the 13 triples it is.
int32_t MARKUP_GetItemExtents(const MarkupItem* item, float out[3]);
// The world offset of a unit: its scene container's (the base unit's for an
// overlay); zero without one.
qel::Vector3 MARKUP_GetUnitOffset(const StreamUnit* unit);
