// Least form of the level's markup: items with a flag word, an owner and a
// world-space polyline, and the manager that holds them in one array. The
// markup manager proper (records, broad phase, attached items) replaces the
// bodies; the names are the ones its callers use.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "instance/instance.h"

// Item flag bits read here.
inline constexpr uint32_t kMarkupFlagDisabled = 0x80000000u;
inline constexpr uint32_t kMarkupFlagClosed = 0x4;
inline constexpr uint32_t kMarkupFlagNoNeighbours = 0x400000;
inline constexpr uint32_t kMarkupPlanarKinds = 0x20404000;
inline constexpr uint32_t kMarkupFlagFlipNormal = 0x4000;
inline constexpr uint32_t kMarkupFlagType2 = 0x20000;

// Markup owned by an instance's model; an owner that carries one moves its items.
struct MarkupList {
    Instance* owner = nullptr;
};

struct MarkupItem {
    Instance* owner = nullptr;      // null for level markup
    const void* shape = nullptr;    // the item's shape record; null for a query item
    uint32_t flags = 0;
    int32_t segmentCount = 0;       // polyline segments; 0 for a box
    // segmentCount + 1 world-space points (the polyline's points as placed).
    const qel::Vector3* points = nullptr;
    uint8_t type = 0;               // markup type 0..24

    // World end points of segment i (points i and i + 1); the last segment for i
    // past the end. False, outputs untouched, without segments or for i < 0.
    static bool GetSegment(const MarkupItem* item, int32_t i, qel::Vector3& first, qel::Vector3& second);
    // Outward normal of segment i: planar kinds from their first three points,
    // others the segment turned a quarter turn clockwise about Z (not normalised).
    static void GetNormal(qel::Vector3& out, const MarkupItem* item, int32_t i);
    // False when disabled, or when the owner is dead, switched off, or carries
    // markup and has flag 0x200.
    static bool IsEnabled(const MarkupItem* item);
    // The item has a shape and its owner carries markup: it moves with the owner.
    static bool IsAttachedToInstance(const MarkupItem* item);
    // Next segment index along the polyline in a direction (<0 back, >0 on, 0 the
    // same); wraps on closed items, -1 at an open end, always -1 for items with
    // flag 0x400000 or of type 22.
    static int32_t GetAdjacentSegment(const MarkupItem* item, int32_t segment, int32_t direction);
    // Point i of the polyline in the world (the points are kept placed); the
    // origin for an index outside 0..segmentCount.
    static void GetWorldPolylinePoint(const MarkupItem* item, qel::Vector3& out, int32_t i);
};

// Makes the vector-field set place markup-made fields on their items' polyline
// points; run once at start.
void MARKUP_InstallVectorFieldHook();

// Called for each markup segment near a swept segment; reference packs the item
// index (low 16 bits) and the segment number (high 16 bits). True accepts it.
using MarkupSweepCallback = bool (*)(const qel::Vector3& start, const qel::Vector3& sweep, uint32_t reference,
                                     void* context);

inline constexpr uint16_t kMarkupNoItem = 0xFFFF;

class VQMarkupManager {
public:
    VQMarkupManager(MarkupItem* items, int32_t count) : m_items(items), m_itemCount(count) {}

    // Calls the callback for every segment of every item whose bounds, widened by
    // the query margin, meet the swept segment from start along sweep. Returns the
    // index of the last item a callback accepted, kMarkupNoItem when none did.
    uint16_t SweepQuery(const qel::Vector3& start, const qel::Vector3& sweep, int32_t queryKind,
                        MarkupSweepCallback callback, void* context) const;

    MarkupItem* Item(int32_t index) const { return index >= 0 && index < m_itemCount ? &m_items[index] : nullptr; }
    int32_t ItemCount() const { return m_itemCount; }

private:
    MarkupItem* m_items;
    int32_t m_itemCount;
};

// The game's one markup manager (null before it is created).
VQMarkupManager* GetMarkupManager();
void SetMarkupManager(VQMarkupManager* manager);
