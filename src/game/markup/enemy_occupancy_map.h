// The map of places enemies may occupy: one record for every occupancy point of
// a loaded unit's level data and one for each instance that asks for one, kept
// sorted by key beside a broad phase of their boxes, with the occupants (enemy
// spheres) touching each record. Values a script sets on a point are kept in a
// list that outlives unit loads and is saved as {unit id, point id} pairs in
// the first profile record. One map, created by the gameplay service start-up
// and reached through EnemyOccupancyMap::Get. Main thread only.
#pragma once
#include <cstdint>

#include "ai/nav_query.h"
#include "core/containers/dyn_array.h"
#include "core/math/quat.h"
#include "core/math/vector.h"

class SweepAndPrune;
struct SweepAndPruneBox;
struct StreamUnit;
struct Instance;

// Record key, compared as unsigned numbers, lo first. lo = (unit id << 4) |
// kind, or 0x80000000 | kind for unit 0 (so unit 0 sorts last); hi = the
// point's index in its unit (kind 1) or the instance's serial (kind 2).
struct OccupancyKey {
    uint32_t lo = 0;
    uint32_t hi = 0;
};
inline bool operator<(const OccupancyKey& a, const OccupancyKey& b) {
    return a.lo != b.lo ? a.lo < b.lo : a.hi < b.hi;
}
inline bool operator<=(const OccupancyKey& a, const OccupancyKey& b) { return !(b < a); }

inline constexpr uint32_t kOccupancyKindLevel = 1;
inline constexpr uint32_t kOccupancyKindInstance = 2;
// The lo word of a key of that unit and kind.
uint32_t OccupancyKeyLo(int32_t unitId, uint32_t kind);
// The unit a key belongs to.
int32_t OccupancyKeyUnit(const OccupancyKey& key);

inline constexpr int32_t kOccupancyNavLayers = 8;
inline constexpr int32_t kOccupancyMaxOccupants = 6;
inline constexpr uint32_t kOccupancyFlagNavUpdate = 0x1;   // the enemy code recomputes the areas
inline constexpr uint32_t kOccupancyFlagRayMask = 0x2;     // the record has a ray mask

struct OccupancyRecord {
    qel::Quat rotation;                          // kind 1: the point's orientation
    NavHandle navAreas[kOccupancyNavLayers];     // nearest area per navigation layer
    SweepAndPruneBox* box = nullptr;             // null when the broad phase was full
    uint32_t occupants[kOccupancyMaxOccupants] = {};
    int32_t navCount = kOccupancyNavLayers;
    uint32_t flags = 0;
    int32_t occupantCount = 0;
    uint32_t rayMask = 0;                        // bit k: the ray in direction k is blocked
    uint32_t levelFlag = 0;                      // bit 0 of the point's flag word
    float values[3] = {};
    // Kind 1, as a tactical point: its own radius, its tactical kind and the
    // two words of the enemies' candidate filter.
    float radius = 0.0f;
    int32_t tacticalKind = 0;
    int32_t tacticWords[2] = {0, 0};
};

// A store type beside the key kinds: a level record another enemy has
// claimed (its occupants hold an enemy's claim key, its serial +
// EnemyPositionTracker::kSecondKey, that is not the asker's).
inline constexpr uint32_t kOccupancyTypeClaimed = 3;
struct LevelOccupancyPoint;
namespace qel {
struct Matrix4;
}

struct OccupantSphere {
    qel::Vector3 centre;
    float radius = 0.0f;
    uint32_t words[3] = {};
};

struct OccupancySavedValue {
    int32_t unitId;
    int32_t pointId;
    float a, b, c;
};

class EnemyOccupancyMap {
public:
    static constexpr int32_t kCapacity = 1000;
    static constexpr int32_t kOccupantCapacity = 100;
    static constexpr int32_t kSavedCapacity = 500;
    static constexpr float kNavSearchRadius = 200.0f;

    EnemyOccupancyMap();
    ~EnemyOccupancyMap();
    EnemyOccupancyMap(const EnemyOccupancyMap&) = delete;
    EnemyOccupancyMap& operator=(const EnemyOccupancyMap&) = delete;

    // The game's map; null before the service start-up and after shutdown.
    static EnemyOccupancyMap* Get();
    static void Set(EnemyOccupancyMap* map);

    // The kind 1 records of a unit that finished loading. Points that would
    // pass the capacity are left out (a line on "Instance" names the unit);
    // groups or points outside the unit's data add nothing. True.
    bool AddUnitRecords(StreamUnit* unit);
    // One record for an axis-aligned box; false when full or the broad phase
    // has no box left.
    bool AddInstanceRecord(const qel::Vector3& min, const qel::Vector3& max, uint32_t keyLo, uint32_t keyHi,
                           Instance* instance, uint32_t flags, int32_t navCount);
    // Kind 2, keyed by the instance's birth unit and serial.
    bool AddInstanceRecordFor(Instance* instance, const qel::Vector3& min, const qel::Vector3& max);
    // Every record of the unit, of any kind; the boxes are renumbered at once.
    void RemoveUnitRecords(int32_t unitId);
    void ShiftOrigin(const qel::Vector3& offset);
    // Fills every empty navigation area of every record that has a box.
    void RecomputeNavAreas();
    // Appends the entry to the saved list; for a point id >= 0 the first
    // matching loaded kind 1 record takes the values.
    void SetRecordValues(int32_t unitId, int32_t pointId, float a, float b, float c);
    // Writes the first 500 entries' {unit id, point id} into the first profile.
    void SaveValues();
    // Rebuilds the saved list from the first profile (count clamped to 0..500).
    void RestoreValues();
    void ClearSavedValues();
    // Bit k set when the horizontal ray in direction k (k x 11.25 degrees) hits
    // static collision; 0 when there is no static floor within 300 below.
    uint32_t ComputeRayMask(const qel::Vector3& point) const;
    // The ids (ascending) of at most six occupants whose spheres touch the box.
    void CollectOccupants(const qel::Vector3& min, const qel::Vector3& max, OccupancyRecord& record) const;
    // Sets every box's user value to its record's index when inserts left them stale.
    void RenumberIfPending();

    // The first record whose key kind shares a bit with `kindBits`, with an
    // area on navigation layer `layer`, whose box centre lies within `radius`
    // of the spot across (any height): its centre into out. At most 1000
    // records are looked at through the broad phase.
    bool FindPointOfKind(uint32_t kindBits, const qel::Vector3& spot, float radius, int32_t layer,
                         qel::Vector3& out) const;

    // One kind 1 record for point `index` of the unit, placed at `world`
    // (its own matrix after its group's, in world space), as AddUnitRecords
    // adds each; inserted in key order. False when full.
    bool AddLevelPoint(int32_t unitId, uint32_t index, const qel::Matrix4& world, const LevelOccupancyPoint& point);

    // The tactical point index: the records (at most `max`, in key order)
    // whose store type is in `typeMask` (bit 1 << type: the key's kind, or
    // kOccupancyTypeClaimed for a level record holding a claim other than
    // `askerClaim`), with an area on `layer` (0..7; any other layer asks for
    // none), whose point lies within `radius` of `centre` (3D). Their count.
    int32_t QueryTacticalRecords(const qel::Vector3& centre, float radius, int32_t layer, uint32_t typeMask,
                                 uint32_t askerClaim, int32_t* out, int32_t max);
    // The store type of record `index` seen by the enemy whose claim key is
    // `askerClaim`.
    uint32_t StoreTypeAt(int32_t index, uint32_t askerClaim) const;
    // The point of record `index`: its box centre (the origin without a box).
    qel::Vector3 PointAt(int32_t index) const;
    // The index of the kind 1 record {unit, point index}, or -1.
    int32_t FindLevelRecord(int32_t unitId, uint32_t index) const;
    // The radius an enemy's claim on a point covers.
    static constexpr float kClaimRadius = 100.0f;
    // Pairs {point id, area} no enemy may use, kept sorted: blocked once
    // (an added pair that is there already is not added again), found by
    // bisection.
    void BlockPair(int32_t pointId, int32_t area);
    bool IsPairBlocked(int32_t pointId, int32_t area) const;
    void ClearBlockedPairs() { m_blockedPairs = qel::DynArray<BlockedPair>(); }

    // The keyed discs of the occupant table (an enemy's body and its second
    // entry): false when 100 are kept; else the key takes its place after any
    // equal keys, its disc is stored and the key joins every point whose box
    // the disc touches that does not hold it yet and holds fewer than 6.
    bool Add(const qel::Vector3& position, float radius, uint32_t key);
    // False for a key not kept; else the key leaves the points around its old
    // disc (widened by kOccupantMargin), the disc takes the new values and
    // the key joins the points around it.
    bool Update(const qel::Vector3& position, float radius, uint32_t key);
    // The key's first disc: it leaves the points around it (widened by the
    // margin) and the table, the order kept. Nothing for a key not kept.
    void Remove(uint32_t key);
    static constexpr float kOccupantMargin = 50.0f;

    // Table helpers: the index after the last key <= probe.
    static int32_t FindInsertPosition(const OccupancyKey* keys, const OccupancyKey& probe, int32_t count);
    void ShiftRecords(int32_t from, int32_t to);
    void InsertRecord(const OccupancyKey& key, const OccupancyRecord& record, int32_t index);
    // The occupant index of the key's first disc, or -1.
    int32_t FindOccupant(uint32_t key) const;
    uint32_t OccupantKeyAt(int32_t i) const { return m_occupantIds[i]; }

    int32_t Count() const { return m_count; }
    const OccupancyKey& KeyAt(int32_t i) const { return m_keys[i]; }
    const OccupancyRecord& RecordAt(int32_t i) const { return m_records[i]; }
    int32_t OccupantCount() const { return m_occupantCount; }
    const qel::DynArray<OccupancySavedValue>& SavedValues() const { return m_savedValues; }
    bool RenumberPending() const { return m_renumberPending; }
    SweepAndPrune* BroadPhase() const { return m_broadPhase; }

private:
    NavHandle NearestArea(const qel::Vector3& point, int32_t layer) const;
    void FillLevelRecord(int32_t r, int32_t unitId, int32_t j, const qel::Matrix4& w, const qel::Vector3& at,
                         const LevelOccupancyPoint& point, const NavQueryFilter& filter);
    // The key joins, or leaves, the points whose boxes the disc touches.
    void JoinPoints(uint32_t key, const OccupantSphere& disc);
    void LeavePoints(uint32_t key, const OccupantSphere& disc);

    int32_t m_count = 0;
    int32_t m_occupantCount = 0;
    OccupancyKey m_keys[kCapacity];
    OccupancyRecord m_records[kCapacity];
    uint32_t m_occupantIds[kOccupantCapacity] = {};
    OccupantSphere m_occupantSpheres[kOccupantCapacity];
    SweepAndPrune* m_broadPhase = nullptr;
    qel::DynArray<OccupancySavedValue> m_savedValues;
    struct BlockedPair {
        int32_t pointId;
        int32_t area;
    };
    qel::DynArray<BlockedPair> m_blockedPairs;
    bool m_renumberPending = false;
};

// True when the sphere touches or overlaps the box on x, y and z.
bool SphereOverlapsBox(const qel::Vector3& min, const qel::Vector3& max, const OccupantSphere& sphere);
