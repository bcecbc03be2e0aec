// Markup items: the live form of the level's and the objects' markup records
// (boxes and polylines that characters climb, hang from or balance on), taken
// from the markup manager's fixed pool, with their geometry helpers.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "core/math/vector.h"
#include "data/stream/level_record.h"
#include "instance/record/instance.h"

struct SweepAndPruneBox;
struct StreamUnit;
struct MarkupFamilyBox;

// Item flag bits.
inline constexpr uint32_t kMarkupFlagDisabled = 0x80000000u;
inline constexpr uint32_t kMarkupFlagPolyline = 0x1;
inline constexpr uint32_t kMarkupFlagRope = 0x2;
inline constexpr uint32_t kMarkupFlagClosed = 0x4;
inline constexpr uint32_t kMarkupFlagFromSource = 0x8;
inline constexpr uint32_t kMarkupFlagBoneTranslation = 0x10;   // follows the bone's translation only
inline constexpr uint32_t kMarkupFlagTypes16To20 = 0x4000;
inline constexpr uint32_t kMarkupFlagOriented = 0x100000;      // type 10: an oriented box
inline constexpr uint32_t kMarkupFlagType11 = 0x80000;         // ends from the owner's line component
inline constexpr uint32_t kMarkupFlagType4 = 0x8000000;
inline constexpr uint32_t kMarkupFlagType9 = 0x400000;
inline constexpr uint32_t kMarkupFlagNoNeighbours = 0x400000;
inline constexpr uint32_t kMarkupPlanarKinds = 0x20404000;
inline constexpr uint32_t kMarkupFlagFlipNormal = 0x4000;
inline constexpr uint32_t kMarkupFlagType2 = 0x20000000;
inline constexpr uint32_t kMarkupSingleSegmentTypes = 0x7008000;   // types 5, 6, 7, 15
inline constexpr uint32_t kMarkupVerticalTypes = 0x4488000;        // types 5, 9, 11, 15
inline constexpr uint32_t kMarkupHorizontalTypes = 0x61870000;     // types 1, 2, 7, 8, 12, 13, 14

// Owner marks of an item (MarkupItem::entryBits).
inline constexpr uint8_t kMarkupEntryOffered = 0x1;
inline constexpr uint8_t kMarkupEntryCarried = 0x34;
// The markup types a player character carries on itself.
inline constexpr int32_t kMarkupTypePlayerCarriedA = 7;
inline constexpr int32_t kMarkupTypePlayerCarriedB = 9;

// The instance query that answers an owner's line component (type-11 items).
inline constexpr int32_t kInstanceQueryLineComponent = 228;
// What that query's answer points at: the two end points of the line.
struct MarkupLineComponent {
    qel::Vector3 ends[2];
};

// The markup an instance's model owns: every item made with it as owner.
// Appends to a growable array of item pointers, doubling it when full (its
// first size `firstCapacity`).
void MarkupAppendPointer(struct MarkupItem**& items, int32_t& count, int32_t& capacity, int32_t firstCapacity,
                         struct MarkupItem* item);

struct MarkupList {
    Instance* owner = nullptr;
    struct MarkupItem** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    void Append(MarkupItem* item);
    void Remove(const MarkupItem* item);
    // Clear (enable) or set (disable) the disabled bit of every item, then the
    // same for the list of every active instance owned by this list's owner.
    static void EnableAll(MarkupList* list);
    static void DisableAll(MarkupList* list);
    // Switches or tests item `index`; while index is not below a list's count
    // the search moves to the list of the first active instance owned by that
    // list's instance. Nothing found (or a negative index): nothing changes and
    // the answer is false.
    static bool SetItemEnabled(MarkupList* list, int32_t index, bool on);
    static bool IsItemEnabled(MarkupList* list, int32_t index);
};

// Makes a list for the instance (the markup link) when it has none.
MarkupList* MARKUP_GetOrCreateList(Instance* instance);
// Frees the instance's markup link.
void MARKUP_FreeList(Instance* instance);

struct MarkupItem {
    MarkupItem* next = nullptr;    // free or used chain
    MarkupItem* prev = nullptr;
    SweepAndPruneBox* firstBox = nullptr;   // further boxes chained through nextFree
    Instance* owner = nullptr;     // null for unit markup
    qel::Vector3 velocity;
    MarkupRecord* shape = nullptr; // null for a query item
    // The source the item was built from (flag 8), or for an item without owner
    // a matrix used as its world matrix; null otherwise.
    const void* source = nullptr;
    uint32_t flags = 0;
    float extra[2] = {0.0f, 0.0f};
    int32_t segmentCount = 0;      // 0 for a box
    MarkupItem** holder = nullptr; // a pointer elsewhere that points at this item
    StreamUnit* streamUnit = nullptr;
    Instance* parent = nullptr;    // the grapple rope's item only
    qel::Matrix4 translationMatrix;
    int32_t index = 0;             // position in the pool
    bool inUse = false;            // on the used chain
    MarkupFamilyBox* familyBox = nullptr;   // the box block of an object family's item
    // The owner's marks on the item (kMarkupEntry...): registered items carry
    // kMarkupEntryOffered; a player character's own items of types 7 and 9
    // are its carried items instead (kMarkupEntryCarried).
    uint8_t entryBits = 0x1;

    static MarkupRecord* GetShapeRecord(const MarkupItem* item) { return item ? item->shape : nullptr; }
    // The source's type byte when built from one, else the record's type, else 0.
    static int32_t GetMarkupType(const MarkupItem* item);
    static bool IsAttachedToInstance(const MarkupItem* item);
    // False when disabled, or when the owner is dead, switched off, or carries
    // markup and hides it (flag 0x200).
    static bool IsEnabled(const MarkupItem* item);
    static qel::Matrix4 GetWorldMatrix(const MarkupItem* item);
    // Point i (0 .. segment count), placed by the world matrix when attached. An
    // index outside is reported on "Markup" and clamped; false when the item
    // has no polyline.
    static bool GetPolylinePoint(qel::Vector3& out, const MarkupItem* item, int32_t i);
    // End points of segment i; the last segment (after a report) for i past the
    // end. Type-11 items give their owner's line, higher end first. False,
    // outputs untouched, when there is nothing to give.
    static bool GetSegment(const MarkupItem* item, int32_t i, qel::Vector3& first, qel::Vector3& second);
    static void GetNormal(qel::Vector3& out, const MarkupItem* item, int32_t i);
    // Next segment index along the polyline in a direction (<0 back, >0 on, 0 the
    // same); wraps on closed items, -1 at an open end, always -1 for items with
    // flag 0x400000 or of type 22.
    static int32_t GetAdjacentSegment(const MarkupItem* item, int32_t segment, int32_t direction);
    // Point i of the polyline in the world; the origin for an index outside
    // 0..segmentCount.
    static void GetWorldPolylinePoint(const MarkupItem* item, qel::Vector3& out, int32_t i);
    // The direction of segment i (the last for i past the end) in the world
    // XY plane, turned further by `yaw` and normalised in XY; zero when the
    // item has no segment to give.
    static qel::Vector3 GetSegmentDirectionXY(const MarkupItem* item, int32_t i, float yaw);
    // The kind bit an attach to the item counts as: 0x8000000 for a
    // 0xe000000 item vertical or horizontal enough, else the first of its
    // flags 0x1000000, 0x800000, 0x20000000, 0x400000, 0x40000000, 0x80000,
    // 0x40000, 0x20000, 0x8000, 0x4000; else its flag 0x10000 (0 for null).
    static int32_t GetAttachKind(const MarkupItem* item);
    // How far the item's z axis leans from world up (radians) when it moves
    // with its owner instance; 0 for markup fixed in the world.
    static float GetTipAngle(const MarkupItem* item);
    // Segment 0 of a walkable or hangable item (flag bit 25 or 27) slopes by
    // at most `degrees`; false for other items and without a segment 0.
    static bool IsSlopeWithin(const MarkupItem* item, float degrees);
    // The larger z of the first and the last polyline point (0 without them).
    static float GetTopZ(const MarkupItem* item);
    // An item of a vertical kind (flags 0xC000000) whose first segment falls
    // within `degrees` of straight down from its first point to its second
    // (its pitch within that of pi/2); false without segment 0.
    static bool IsVerticalWithin(const MarkupItem* item, float degrees);
};

// Makes the vector-field set place markup-made fields on their items' polyline
// points; run once at start.
void MARKUP_InstallVectorFieldHook();

// The normal of segment i (the manager's GetSegmentNormal): planar kinds from
// their first three points, others the segment turned a quarter turn clockwise
// about Z (not normalised); turned by the world matrix when attached.
void MARKUP_SegmentNormal(qel::Vector3& out, const MarkupItem* item, int32_t i);

// The point count of a polyline and point i of it (read without assuming the
// data's alignment).
int32_t MARKUP_PolylineCount(const MarkupPolyline* polyline);
qel::Vector3 MARKUP_PolylinePoint(const MarkupPolyline* polyline, int32_t i);
