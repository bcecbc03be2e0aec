/*
 * Keeps a sorted store of occupancy points and records which occupants stand on them. Keys and
 * records lie in parallel arrays ordered by unit, kind and index, and each record's box in the
 * broad phase carries the record's array index. Units, single level points and instances add
 * records; occupants, kept in their own sorted arrays, join the points their sphere overlaps and
 * leave them when they move or go. Because insertions shift the arrays, the box indices have to be
 * renumbered before a query's results are used as indices.
 */
#include "game/markup/enemy_occupancy_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/enemy_standing_processes.h"
#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "data/res/section_span.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "instance/record/instance.h"
#include "physics/collision_ray.h"
#include "physics/sweep_and_prune.h"
#include "render/scene/scene_cell_group.h"

namespace {

// Only a pointer handed in through Set; nothing here creates or frees the map.
EnemyOccupancyMap* s_map = nullptr;

constexpr uint32_t kUnitZeroBit = 0x80000000u;
// Limits the first value taken from level data; values set through SetRecordValues are not capped.
constexpr float kPointValueCap = 85.0f;
constexpr uint32_t kRayCastFlags = 3;
constexpr float kFloorProbe = 300.0f;
// The wall rays run level at this height above the floor that was hit, so anything lower does not
// count as a wall.
constexpr float kWallRayLift = 400.0f;

// 640 x sin(j x 11.25 degrees), j = 0 .. 8: one quarter turn of the wall rays.
constexpr float kRayOffsets[9] = {0.0f,       124.85760f, 244.91713f, 355.56482f, 452.54849f,
                                  532.14087f, 591.28320f, 627.70239f, 640.0f};

qel::Matrix4 LoadMatrix(const float* m) {
    qel::Matrix4 out;
    std::memcpy(out.m, m, sizeof out.m);
    return out;
}

NavQueryFilter AreaFilter() {
    NavQueryFilter filter;
    filter.layerMask = 255;
    // Read on each call, so a filter follows the area word in force at that moment.
    filter.areaFilter = ENEMY_GetAreaFilterWord();
    filter.excludeArea = -1;
    filter.strict = false;
    filter.minHeight = 0.0f;
    return filter;
}

// A record stores no position of its own: the centre of its box is its position.
qel::Vector3 BoxCentre(const SweepAndPruneBox* box) {
    return qel::Vector3((box->min.x + box->max.x) * 0.5f, (box->min.y + box->max.y) * 0.5f,
                        (box->min.z + box->max.z) * 0.5f);
}

// The translation of the unit's scene container (its base unit's for an overlay).
qel::Vector3 UnitWorldOffset(const StreamUnit* unit) {
    const StreamUnit* base = unit->parent != nullptr ? unit->parent : unit;
    // A unit without a scene container counts as unmoved.
    if (base->cellGroup == nullptr) return qel::Vector3();
    const qel::Vector4& o = *base->cellGroup->GetOffset();
    return qel::Vector3(o.x, o.y, o.z);
}

// The unit's occupancy groups, or null with a line when the block's counts and
// references do not lie inside the unit's level data. `total` = their points.
const LevelOccupancyGroup* CheckedGroups(const StreamUnit* unit, uint32_t& groupCount, uint64_t& total) {
    groupCount = 0;
    total = 0;
    if (unit->level == nullptr || unit->level->markerBlock.IsNull()) return nullptr;
    const SectionSpan span(unit->level, unit->levelSize);
    const char* problem = nullptr;
    // Only bound here: its fields are first read in the second test, after the block itself has
    // been found to lie inside the data.
    const LevelMarkerBlock& block = *unit->level->markerBlock;
    if (!span.Holds(unit->level->markerBlock.Offset(), 1, sizeof(LevelMarkerBlock), 4)) {
        problem = "marker block";
    } else if (!span.Holds(block.occupancyGroups.Offset(), block.occupancyCount, sizeof(LevelOccupancyGroup), 4)) {
        problem = "occupancy groups";
    } else {
        const auto* groups = reinterpret_cast<const LevelOccupancyGroup*>(block.occupancyGroups.Get());
        for (uint32_t g = 0; g < block.occupancyCount && problem == nullptr; ++g) {
            if (!span.Holds(groups[g].points.Offset(), groups[g].pointCount, sizeof(LevelOccupancyPoint), 4))
                problem = "occupancy points";
            // Summed in 64 bits, so large 32-bit counts cannot wrap to a small total.
            total += groups[g].pointCount;
        }
        if (problem == nullptr) {
            groupCount = block.occupancyCount;
            return groups;
        }
    }
    QEL_DPRINTF(g_dcInstance, "Occupancy of unit %s (%d): %s outside the unit's data, none added\n", unit->name,
                unit->unitId, problem);
    // A sum built up before the problem was met must not reach the caller, who sizes the gap in
    // the arrays by it.
    total = 0;
    return nullptr;
}

}  // namespace

// The low four bits hold the kind and the unit id sits above them: unit 5 with kind 2 gives 0x52.
// Unit 0 is marked by the top bit instead, so its records sort behind those of units whose ids fit
// in 27 bits.
uint32_t OccupancyKeyLo(int32_t unitId, uint32_t kind) {
    if (unitId == 0) return kUnitZeroBit | kind;
    return (static_cast<uint32_t>(unitId) << 4) | kind;
}

int32_t OccupancyKeyUnit(const OccupancyKey& key) {
    if ((key.lo & kUnitZeroBit) != 0) return 0;
    // Recovers the id for units that fit in 27 bits; 0x52 gives 5 again.
    return static_cast<int32_t>((key.lo >> 4) & 0x7FFFFFFu);
}

// Tests the cube around the sphere, and touching counts. A sphere of radius 1 at (1.9, 1.9, 1.9)
// overlaps a box from 0 to 1 here, although the box's corner is about 1.56 away.
bool SphereOverlapsBox(const qel::Vector3& min, const qel::Vector3& max, const OccupantSphere& s) {
    const float r = s.radius;
    return s.centre.x - r <= max.x && s.centre.x + r >= min.x && s.centre.y - r <= max.y &&
           s.centre.y + r >= min.y && s.centre.z - r <= max.z && s.centre.z + r >= min.z;
}

EnemyOccupancyMap::EnemyOccupancyMap() {
    m_broadPhase = SweepAndPrune::Create(kCapacity, 0);
    m_savedValues.Reserve(16);
}

EnemyOccupancyMap::~EnemyOccupancyMap() {
    SweepAndPrune::Destroy(m_broadPhase);
    m_broadPhase = nullptr;
    // The records' handles are released by their own destructors.
}

EnemyOccupancyMap* EnemyOccupancyMap::Get() { return s_map; }
void EnemyOccupancyMap::Set(EnemyOccupancyMap* map) { s_map = map; }

// Returns the index of the first key greater than the probe, so an equal key lies just before the
// result, which is how the exact lookups use it. For keys 10, 20, 20, 30 and the probe 20 the
// answer is 3. The keys must be sorted.
int32_t EnemyOccupancyMap::FindInsertPosition(const OccupancyKey* keys, const OccupancyKey& probe, int32_t count) {
    if (count <= 0) return 0;
    int32_t lo = 0, hi = count;
    for (;;) {
        // These two tests also end the loop: once a single slot is left, its key is either above
        // the probe or not, so one of them returns.
        if (probe < keys[lo]) return lo;
        if (keys[hi - 1] <= probe) return hi;
        const int32_t mid = (lo + hi) / 2;
        if (probe < keys[mid])
            hi = mid;
        else
            lo = mid;
    }
}

// Moves the tail that starts at `from` so that it starts at `to`, and adjusts the count. Opening a
// gap needs room the caller has checked, and leaves old contents in the gap to be overwritten. Box
// indices are not updated here, so callers renumber or mark it pending.
void EnemyOccupancyMap::ShiftRecords(int32_t from, int32_t to) {
    if (to > from) {
        const int32_t by = to - from;
        // Runs from the end so that no record is overwritten before it has been moved; the closing
        // direction below runs forward for the same reason.
        for (int32_t i = m_count - 1; i >= from; --i) {
            m_keys[i + by] = m_keys[i];
            m_records[i + by] = m_records[i];
        }
        m_count += by;
    } else if (to < from) {
        // With five records, a shift from 4 to 2 moves record 4 into slot 2, clears slots 3 and 4
        // and leaves a count of 3.
        const int32_t by = from - to;
        for (int32_t i = from; i < m_count; ++i) {
            m_keys[i - by] = m_keys[i];
            m_records[i - by] = m_records[i];
        }
        // The vacated slots give back their navigation references.
        for (int32_t i = m_count - by; i < m_count; ++i) {
            m_keys[i] = OccupancyKey{};
            m_records[i] = OccupancyRecord{};
        }
        m_count -= by;
    }
}

// Needs a free slot and the index FindInsertPosition gave for this key; the caller marks the
// renumbering.
void EnemyOccupancyMap::InsertRecord(const OccupancyKey& key, const OccupancyRecord& record, int32_t index) {
    ShiftRecords(index, index + 1);
    m_keys[index] = key;
    m_records[index] = record;
}

NavHandle EnemyOccupancyMap::NearestArea(const qel::Vector3& point, int32_t layer) const {
    return NavMeshNearestPointWithin(point, kNavSearchRadius, layer, AreaFilter());
}

// Adds the unit's level points as one block, cut to the room left. A null unit, or one whose data
// gives no groups, still returns true.
bool EnemyOccupancyMap::AddUnitRecords(StreamUnit* unit) {
    if (unit == nullptr) return true;
    uint32_t groupCount = 0;
    uint64_t total = 0;
    const LevelOccupancyGroup* groups = CheckedGroups(unit, groupCount, total);
    const int32_t room = kCapacity - m_count;
    if (total > static_cast<uint64_t>(room)) {
        QEL_DPRINTF(g_dcInstance, "Occupancy of unit %s (%d): %llu points, room for %d; the rest are left out\n",
                    unit->name, unit->unitId, static_cast<unsigned long long>(total), room);
    }
    const int32_t adding = static_cast<int32_t>(std::min<uint64_t>(total, static_cast<uint64_t>(room)));
    const int32_t unitId = unit->unitId;
    // Kind 0 and index 0 form the lowest key a unit can have, so the block goes in behind all
    // lower keys.
    const int32_t position = FindInsertPosition(m_keys, OccupancyKey{OccupancyKeyLo(unitId, 0), 0}, m_count);
    // The count already includes the new slots from here on. The loops below fill exactly that
    // many, because `adding` never exceeds the sum of the groups' point counts.
    ShiftRecords(position, position + adding);
    const qel::Vector3 offset = UnitWorldOffset(unit);
    const NavQueryFilter filter = AreaFilter();
    int32_t j = 0;
    for (uint32_t g = 0; g < groupCount && j < adding; ++g) {
        const qel::Matrix4 groupMatrix = LoadMatrix(groups[g].matrix);
        const auto* points = reinterpret_cast<const LevelOccupancyPoint*>(groups[g].points.Get());
        // The index runs on across groups: with groups of 3 and 2 points, the second group's
        // points are 3 and 4. It becomes the key's second word and is the point id that saved
        // values refer to.
        for (uint32_t p = 0; p < groups[g].pointCount && j < adding; ++p, ++j) {
            const LevelOccupancyPoint& point = points[p];
            const int32_t r = position + j;
            qel::Matrix4 w;
            // Point first, then its group's placement.
            qel::Matrix4Multiply(w, groupMatrix, LoadMatrix(point.matrix));
            const qel::Vector3 at(w.m[3][0] + offset.x, w.m[3][1] + offset.y, w.m[3][2] + offset.z);
            m_keys[r] = OccupancyKey{OccupancyKeyLo(unitId, kOccupancyKindLevel), static_cast<uint32_t>(j)};
            FillLevelRecord(r, unitId, j, w, at, point, filter);
        }
    }
    // Boxes of the records moved up still carry their old index until RenumberIfPending runs.
    m_renumberPending = true;
    return true;
}

// Fills a slot that the caller has already opened and keyed; both ways of adding level points end
// here.
void EnemyOccupancyMap::FillLevelRecord(int32_t r, int32_t unitId, int32_t j, const qel::Matrix4& w,
                                        const qel::Vector3& at, const LevelOccupancyPoint& point,
                                        const NavQueryFilter& filter) {
    OccupancyRecord& record = m_records[r];
    // The slot held the record shifted out of it: a level record starts fresh.
    record = OccupancyRecord{};
    record.levelFlag = point.flags & 1u;
    // A box of 2 units a side round the point, whose centre gives the point back to PointAt and
    // the queries.
    record.box = m_broadPhase != nullptr
                     ? m_broadPhase->AddBox(at - qel::Vector3(1, 1, 1), at + qel::Vector3(1, 1, 1), true)
                     : nullptr;
    if (record.box != nullptr) record.box->userValue = static_cast<uintptr_t>(r);
    // A layer with no area within the search radius keeps an invalid handle, and RecomputeNavAreas
    // tries it again.
    for (int32_t layer = 0; layer < kOccupancyNavLayers; ++layer)
        record.navAreas[layer] = NavMeshNearestPointWithin(at, kNavSearchRadius, layer, filter);
    qel::QuatFromMatrix4(record.rotation, w);
    // The sign is dropped before the cap: -40 becomes 40 and -100 becomes 85.
    record.values[0] = std::min(std::fabs(point.values[0]), kPointValueCap);
    record.values[1] = std::fabs(point.values[1]);
    record.values[2] = std::fabs(point.values[2]);
    // A radius that is no number or negative covers nothing.
    record.radius = point.radius > 0.0f ? point.radius : 0.0f;
    record.tacticalKind = point.tacticalKind;
    record.tacticWords[0] = point.tacticWords[0];
    record.tacticWords[1] = point.tacticWords[1];
    // Values recorded for this unit and point replace the level's own, so a change survives the
    // unit's records being removed and added again.
    for (const OccupancySavedValue& saved : m_savedValues) {
        if (saved.unitId != unitId || saved.pointId != j) continue;
        record.values[0] = saved.a;
        record.values[1] = saved.b;
        record.values[2] = saved.c;
        break;
    }
}

// Takes a matrix that is already in world space: unlike AddUnitRecords it adds no unit offset.
// Returns false when the store is full.
bool EnemyOccupancyMap::AddLevelPoint(int32_t unitId, uint32_t index, const qel::Matrix4& world,
                                      const LevelOccupancyPoint& point) {
    if (m_count >= kCapacity) return false;
    const OccupancyKey key{OccupancyKeyLo(unitId, kOccupancyKindLevel), index};
    const int32_t r = FindInsertPosition(m_keys, key, m_count);
    ShiftRecords(r, r + 1);
    m_keys[r] = key;
    const qel::Vector3 at(world.m[3][0], world.m[3][1], world.m[3][2]);
    FillLevelRecord(r, unitId, static_cast<int32_t>(index), world, at, point, AreaFilter());
    m_renumberPending = true;
    return true;
}

// Gives the record's kind, except that a level point claimed by someone other than the asker reads
// as claimed. An index out of range gives 0.
uint32_t EnemyOccupancyMap::StoreTypeAt(int32_t index, uint32_t askerClaim) const {
    if (index < 0 || index >= m_count) return 0;
    const uint32_t kind = m_keys[index].lo & 0xFu;
    if (kind != kOccupancyKindLevel) return kind;
    const OccupancyRecord& record = m_records[index];
    for (int32_t i = 0; i < record.occupantCount && i < kOccupancyMaxOccupants; ++i) {
        const uint32_t key = record.occupants[i];
        // The top three bits tell a claim from other occupant keys. The asker's own claim is
        // skipped, or its point would look taken to itself.
        if ((key & 0xE0000000u) == EnemyPositionTracker::kSecondKey && key != askerClaim) return kOccupancyTypeClaimed;
    }
    return kind;
}

qel::Vector3 EnemyOccupancyMap::PointAt(int32_t index) const {
    if (index < 0 || index >= m_count || m_records[index].box == nullptr) return qel::Vector3();
    return BoxCentre(m_records[index].box);
}

int32_t EnemyOccupancyMap::FindLevelRecord(int32_t unitId, uint32_t index) const {
    const OccupancyKey key{OccupancyKeyLo(unitId, kOccupancyKindLevel), index};
    // The insert position lies just past an equal key, so the slot before it is the only one to
    // check.
    const int32_t r = FindInsertPosition(m_keys, key, m_count) - 1;
    if (r < 0 || m_keys[r].lo != key.lo || m_keys[r].hi != key.hi) return -1;
    return r;
}

// Writes the indices of matching records, lowest first. When more than `max` match, those with the
// lowest keys are kept, not the nearest. The indices hold only until the arrays shift again.
int32_t EnemyOccupancyMap::QueryTacticalRecords(const qel::Vector3& centre, float radius, int32_t layer,
                                                uint32_t typeMask, uint32_t askerClaim, int32_t* out, int32_t max) {
    // Written with a negation so that a radius that is not a number is refused along with a
    // negative one.
    if (m_broadPhase == nullptr || out == nullptr || max <= 0 || !(radius >= 0.0f)) return 0;
    if (layer < 0 || layer >= kOccupancyNavLayers) return 0;
    // The query returns the indices stored in the boxes, so these must be current before they are
    // used on the arrays.
    RenumberIfPending();
    // Static because of its size, so it is shared between calls and only one may run at a time.
    static uintptr_t found[kCapacity];
    const qel::Vector3 lo(centre.x - radius, centre.y - radius, centre.z - radius);
    const qel::Vector3 hi(centre.x + radius, centre.y + radius, centre.z + radius);
    const int32_t n = m_broadPhase->QueryBox(lo, hi, found, kCapacity);
    // The store answers in key order whatever order its boxes come in.
    std::sort(found, found + n);
    int32_t count = 0;
    for (int32_t i = 0; i < n && count < max; ++i) {
        const int32_t r = static_cast<int32_t>(found[i]);
        if (r < 0 || r >= m_count || m_records[r].box == nullptr) continue;
        // Each type is one bit of the mask: type 2 passes when the mask contains 4.
        if (((1u << StoreTypeAt(r, askerClaim)) & typeMask) == 0) continue;
        if (!m_records[r].navAreas[layer].IsValid()) continue;
        const qel::Vector3 d = BoxCentre(m_records[r].box) - centre;
        // The query covers a cube and reports boxes that merely reach into it; this keeps only
        // centres inside the sphere.
        if (d.x * d.x + d.y * d.y + d.z * d.z > radius * radius) continue;
        out[count++] = r;
    }
    return count;
}

// Keeps the pairs sorted by point and then by area, as IsPairBlocked's binary search needs, and
// ignores a pair already there. Adding (1, 7) to (1, 4), (3, 2) puts it between them.
void EnemyOccupancyMap::BlockPair(int32_t pointId, int32_t area) {
    int32_t at = 0;
    while (at < m_blockedPairs.Count() &&
           (m_blockedPairs[at].pointId < pointId ||
            (m_blockedPairs[at].pointId == pointId && m_blockedPairs[at].area < area)))
        ++at;
    if (at < m_blockedPairs.Count() && m_blockedPairs[at].pointId == pointId && m_blockedPairs[at].area == area) return;
    // Appending only makes the list one longer; the tail then moves up by one and the pair is
    // written into its sorted place.
    m_blockedPairs.Append(BlockedPair{pointId, area});
    for (int32_t i = m_blockedPairs.Count() - 1; i > at; --i) m_blockedPairs[i] = m_blockedPairs[i - 1];
    m_blockedPairs[at] = BlockedPair{pointId, area};
}

bool EnemyOccupancyMap::IsPairBlocked(int32_t pointId, int32_t area) const {
    int32_t lo = 0, hi = m_blockedPairs.Count();
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        const BlockedPair& p = m_blockedPairs[mid];
        if (p.pointId == pointId && p.area == area) return true;
        if (p.pointId < pointId || (p.pointId == pointId && p.area < area))
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}

// Adds one record with its box, the occupants already standing there and, if asked for, its wall
// mask. Each failure returns before the arrays change, so the store stays as it was.
bool EnemyOccupancyMap::AddInstanceRecord(const qel::Vector3& min, const qel::Vector3& max, uint32_t keyLo,
                                          uint32_t keyHi, Instance*, uint32_t flags, int32_t navCount) {
    if (m_count >= kCapacity) return false;
    const OccupancyKey key{keyLo, keyHi};
    const int32_t index = FindInsertPosition(m_keys, key, m_count);
    if (m_broadPhase == nullptr) return false;
    OccupancyRecord record;
    record.navCount = navCount;
    record.flags = flags;
    record.box = m_broadPhase->AddBox(min, max, true);
    if (record.box == nullptr) return false;
    // JoinPoints reaches only records that exist when an occupant is added or moves, so a new
    // record has to gather those already there.
    CollectOccupants(min, max, record);
    const qel::Vector3 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
    // Costs up to 33 ray casts, hence only on request.
    record.rayMask = (flags & kOccupancyFlagRayMask) != 0 ? ComputeRayMask(centre) : 0;
    InsertRecord(key, record, index);
    record.box->userValue = static_cast<uintptr_t>(index);
    m_renumberPending = true;
    return true;
}

bool EnemyOccupancyMap::AddInstanceRecordFor(Instance* instance, const qel::Vector3& min, const qel::Vector3& max) {
    if (instance == nullptr) return false;
    // Keyed by the unit the instance was born in and its serial, so RemoveUnitRecords for that
    // unit takes this record too. Flags of 0 mean no wall mask.
    return AddInstanceRecord(min, max, OccupancyKeyLo(instance->birthUnitID, kOccupancyKindInstance), instance->serial,
                             instance, 0, 0);
}

void EnemyOccupancyMap::CollectOccupants(const qel::Vector3& min, const qel::Vector3& max,
                                         OccupancyRecord& record) const {
    int32_t stored = 0;
    // Takes occupants in key order and stops when the record is full, so with too many the highest
    // keys are left out.
    for (int32_t i = 0; i < m_occupantCount && stored < kOccupancyMaxOccupants; ++i) {
        if (!SphereOverlapsBox(min, max, m_occupantSpheres[i])) continue;
        // Equal keys lie side by side: a point holds a key once.
        if (stored > 0 && record.occupants[stored - 1] == m_occupantIds[i]) continue;
        record.occupants[stored++] = m_occupantIds[i];
    }
    record.occupantCount = stored;
}

// Returns the first match in the broad phase's order, which need not be the nearest. Height is
// ignored: the search box is a tall column and the distance is measured in x and y only.
bool EnemyOccupancyMap::FindPointOfKind(uint32_t kindBits, const qel::Vector3& spot, float radius, int32_t layer,
                                        qel::Vector3& out) const {
    if (m_broadPhase == nullptr || !(radius >= 0.0f)) return false;
    constexpr float kAnyHeight = 1.0e6f;
    constexpr int32_t kLookedAt = 1000;
    static uintptr_t found[kLookedAt];
    const qel::Vector3 lo(spot.x - radius, spot.y - radius, spot.z - kAnyHeight);
    const qel::Vector3 hi(spot.x + radius, spot.y + radius, spot.z + kAnyHeight);
    const int32_t n = m_broadPhase->QueryBox(lo, hi, found, kLookedAt);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t r = static_cast<int32_t>(found[i]);
        if (r < 0 || r >= m_count || m_records[r].box == nullptr) continue;
        // Tests the kind's own bits, not one bit per kind as QueryTacticalRecords does: kind 3
        // passes for 1, 2 or 3.
        if (((m_keys[r].lo & 0xFu) & kindBits) == 0) continue;
        // A layer outside the valid range, such as -1, asks for no navigation area at all.
        if (layer >= 0 && layer < kOccupancyNavLayers && !m_records[r].navAreas[layer].IsValid()) continue;
        const qel::Vector3 centre = BoxCentre(m_records[r].box);
        const float dx = centre.x - spot.x, dy = centre.y - spot.y;
        if (dx * dx + dy * dy > radius * radius) continue;
        out = centre;
        return true;
    }
    return false;
}

// Relies on the ids being sorted, which Add and Remove keep. If a key is held more than once, the
// first one is returned.
int32_t EnemyOccupancyMap::FindOccupant(uint32_t key) const {
    const uint32_t* end = m_occupantIds + m_occupantCount;
    const uint32_t* at = std::lower_bound(m_occupantIds, end, key);
    return at != end && *at == key ? static_cast<int32_t>(at - m_occupantIds) : -1;
}

// Adds the key to each record the sphere overlaps. Callers renumber first, because the query's
// results are used as indices.
void EnemyOccupancyMap::JoinPoints(uint32_t key, const OccupantSphere& disc) {
    if (m_broadPhase == nullptr) return;
    static uintptr_t found[kCapacity];
    const float r = disc.radius;
    const qel::Vector3 lo(disc.centre.x - r, disc.centre.y - r, disc.centre.z - r);
    const qel::Vector3 hi(disc.centre.x + r, disc.centre.y + r, disc.centre.z + r);
    const int32_t n = m_broadPhase->QueryBox(lo, hi, found, kCapacity);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = static_cast<int32_t>(found[i]);
        if (index < 0 || index >= m_count) continue;
        OccupancyRecord& record = m_records[index];
        // A full record does not take the occupant, which then goes unlisted at that point.
        if (record.box == nullptr || record.occupantCount >= kOccupancyMaxOccupants) continue;
        // The same test as in CollectOccupants, so a record lists the same overlaps whether it or
        // the occupant came first.
        if (!SphereOverlapsBox(record.box->min, record.box->max, disc)) continue;
        const uint32_t* first = record.occupants;
        const uint32_t* end = first + record.occupantCount;
        if (std::find(first, end, key) != end) continue;
        record.occupants[record.occupantCount++] = key;
    }
}

// Needs the sphere as it was when the key joined. Records are picked by the key they hold, not by
// overlap, so the wider search does no harm and also reaches points at the very edge.
void EnemyOccupancyMap::LeavePoints(uint32_t key, const OccupantSphere& disc) {
    if (m_broadPhase == nullptr) return;
    static uintptr_t found[kCapacity];
    const float r = disc.radius + kOccupantMargin;
    const qel::Vector3 lo(disc.centre.x - r, disc.centre.y - r, disc.centre.z - r);
    const qel::Vector3 hi(disc.centre.x + r, disc.centre.y + r, disc.centre.z + r);
    const int32_t n = m_broadPhase->QueryBox(lo, hi, found, kCapacity);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = static_cast<int32_t>(found[i]);
        if (index < 0 || index >= m_count) continue;
        OccupancyRecord& record = m_records[index];
        uint32_t* end = record.occupants + record.occupantCount;
        uint32_t* at = std::find(record.occupants, end, key);
        if (at == end) continue;
        // Closes the gap so that the occupants stay packed, then clears the slot left over.
        std::copy(at + 1, end, at);
        record.occupants[--record.occupantCount] = 0;
    }
}

// Returns false when no occupant slot is free. A key already present is not refused: it is stored
// again behind its equal, which keeps equal keys side by side as CollectOccupants expects.
bool EnemyOccupancyMap::Add(const qel::Vector3& position, float radius, uint32_t key) {
    if (m_occupantCount >= kOccupantCapacity) return false;
    RenumberIfPending();
    uint32_t* end = m_occupantIds + m_occupantCount;
    const int32_t index = static_cast<int32_t>(std::upper_bound(m_occupantIds, end, key) - m_occupantIds);
    // Ids and spheres are parallel arrays and have to move together.
    for (int32_t i = m_occupantCount; i > index; --i) {
        m_occupantIds[i] = m_occupantIds[i - 1];
        m_occupantSpheres[i] = m_occupantSpheres[i - 1];
    }
    m_occupantIds[index] = key;
    m_occupantSpheres[index] = OccupantSphere{qel::Vector3(position.x, position.y, position.z, 0.0f), radius, {}};
    ++m_occupantCount;
    JoinPoints(key, m_occupantSpheres[index]);
    return true;
}

bool EnemyOccupancyMap::Update(const qel::Vector3& position, float radius, uint32_t key) {
    const int32_t index = FindOccupant(key);
    if (index < 0) return false;
    RenumberIfPending();
    OccupantSphere& disc = m_occupantSpheres[index];
    // `disc` refers to the stored sphere, so the points are left before it is overwritten;
    // afterwards the old place would be lost and the key would stay on its points. The key does
    // not change, so the slot stays valid.
    LeavePoints(key, disc);
    disc.centre = qel::Vector3(position.x, position.y, position.z, 0.0f);
    disc.radius = radius;
    JoinPoints(key, disc);
    return true;
}

void EnemyOccupancyMap::Remove(uint32_t key) {
    const int32_t index = FindOccupant(key);
    if (index < 0) return;
    RenumberIfPending();
    // Done before the arrays close up, since the shift overwrites the very sphere that is passed
    // in.
    LeavePoints(key, m_occupantSpheres[index]);
    for (int32_t i = index; i + 1 < m_occupantCount; ++i) {
        m_occupantIds[i] = m_occupantIds[i + 1];
        m_occupantSpheres[i] = m_occupantSpheres[i + 1];
    }
    --m_occupantCount;
    m_occupantIds[m_occupantCount] = 0;
    m_occupantSpheres[m_occupantCount] = OccupantSphere{};
}

// Finds the floor under the point, then casts 32 level rays and sets one bit for each that hits a
// face. The result is 0 when no floor face lies within 300 above or below, and also when no ray
// hits.
uint32_t EnemyOccupancyMap::ComputeRayMask(const qel::Vector3& point) const {
    CollisionHit hit;
    const qel::Vector3 above(point.x, point.y, point.z + kFloorProbe);
    const qel::Vector3 below(point.x, point.y, point.z - kFloorProbe);
    if (!CollisionRayCast(kRayCastFlags, above, below, hit, nullptr) || hit.kind != CollisionHit::kFace) return 0;
    const qel::Vector3 s(hit.position.x, hit.position.y, hit.position.z + kWallRayLift);
    uint32_t mask = 0;
    // Bit 0 looks along positive x, bit 8 along positive y, bit 16 along negative x and bit 24
    // along negative y, 11.25 degrees apart. Bit 4 gives offsets of 452.5 in both axes, which is
    // 45 degrees.
    for (int32_t k = 0; k < 32; ++k) {
        const int32_t j = k % 8;
        float c = 0.0f, sn = 0.0f;
        switch (k / 8) {
            case 0: c = kRayOffsets[8 - j]; sn = kRayOffsets[j]; break;
            case 1: c = -kRayOffsets[j]; sn = kRayOffsets[8 - j]; break;
            case 2: c = -kRayOffsets[8 - j]; sn = -kRayOffsets[j]; break;
            default: c = kRayOffsets[j]; sn = -kRayOffsets[8 - j]; break;
        }
        const qel::Vector3 to(s.x + c, s.y + sn, s.z);
        CollisionHit wall;
        if (CollisionRayCast(kRayCastFlags, s, to, wall, nullptr) && wall.kind == CollisionHit::kFace) mask |= 1u << k;
    }
    return mask;
}

void EnemyOccupancyMap::RemoveUnitRecords(int32_t unitId) {
    // Compared as keyed, on the whole lo word but its kind: a unit id past the
    // key's 27 unit bits was stored cut, and may set the top bit that reads
    // back as unit 0, so neither the id nor the key's unit can tell its
    // records from unit 0's or from another wide id's.
    const OccupancyKey first{OccupancyKeyLo(unitId, 0), 0};
    const int32_t i = FindInsertPosition(m_keys, first, m_count);
    int32_t j = i;
    // Covers the unit's records of every kind: for unit 5 the run starts above 0x50, includes 0x51
    // to 0x5F and ends before 0x61.
    while (j < m_count && (m_keys[j].lo & ~0xFu) == first.lo) {
        // Shifting only clears the slot, so the box must be taken out of the broad phase here;
        // otherwise queries would go on returning an index for it.
        if (m_broadPhase != nullptr) m_broadPhase->RemoveBox(m_records[j].box);
        m_records[j].box = nullptr;
        ++j;
    }
    ShiftRecords(j, i);
    // Records below the gap did not move, so only those from it on are renumbered. A renumbering
    // pending from an earlier insertion stays pending.
    for (int32_t r = i; r < m_count; ++r)
        if (m_records[r].box != nullptr) m_records[r].box->userValue = static_cast<uintptr_t>(r);
}

// Boxes and occupant spheres must move by the same offset, or joins and leaves would no longer
// match. Records need no change, since their position is their box.
void EnemyOccupancyMap::ShiftOrigin(const qel::Vector3& offset) {
    if (m_broadPhase != nullptr) m_broadPhase->ShiftOrigin(offset);
    for (int32_t i = 0; i < m_occupantCount; ++i) {
        qel::Vector3& c = m_occupantSpheres[i].centre;
        c = qel::Vector3(c.x + offset.x, c.y + offset.y, c.z + offset.z, c.w);
    }
}

void EnemyOccupancyMap::RecomputeNavAreas() {
    for (int32_t layer = 0; layer < kOccupancyNavLayers; ++layer) {
        for (int32_t r = 0; r < m_count; ++r) {
            OccupancyRecord& record = m_records[r];
            // Areas already found are kept; only layers whose earlier search came up empty are
            // searched again.
            if (record.navAreas[layer].IsValid() || record.box == nullptr) continue;
            record.navAreas[layer] = NearestArea(BoxCentre(record.box), layer);
        }
    }
}

void EnemyOccupancyMap::SetRecordValues(int32_t unitId, int32_t pointId, float a, float b, float c) {
    // Stored even when the record is not in the map; FillLevelRecord applies the values once the
    // point is added. A negative point id goes no further than this list.
    m_savedValues.Append(OccupancySavedValue{unitId, pointId, a, b, c});
    if (pointId < 0) return;
    const OccupancyKey key{OccupancyKeyLo(unitId, kOccupancyKindLevel), static_cast<uint32_t>(pointId)};
    // Level keys are unique: a match is the last key at or below the probe.
    const int32_t r = FindInsertPosition(m_keys, key, m_count) - 1;
    if (r < 0 || m_keys[r].lo != key.lo || m_keys[r].hi != key.hi) return;
    m_records[r].values[0] = a;
    m_records[r].values[1] = b;
    m_records[r].values[2] = c;
}

// Writes a count followed by 8-byte pairs of unit and point: pair 2 lies at base + 20 and base +
// 24. The three values themselves are not written. Pairs beyond the capacity are dropped, and
// without a live profile nothing is stored.
void EnemyOccupancyMap::SaveValues() {
    uint8_t* profile = SAVE_GetFirstLiveProfile();
    if (profile == nullptr) return;
    const int32_t count = std::min(m_savedValues.Count(), kSavedCapacity);
    const uint32_t base = profile::kOccupancySaved.offset;
    ProfileStoreU32(profile, base, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        ProfileStoreU32(profile, base + 4 + 8 * static_cast<uint32_t>(i), static_cast<uint32_t>(m_savedValues[i].unitId));
        ProfileStoreU32(profile, base + 8 + 8 * static_cast<uint32_t>(i),
                        static_cast<uint32_t>(m_savedValues[i].pointId));
    }
}

void EnemyOccupancyMap::RestoreValues() {
    // Emptied before the profile is looked up, so without one the list ends up empty instead of
    // keeping old entries.
    m_savedValues = qel::DynArray<OccupancySavedValue>();
    const uint8_t* profile = SAVE_GetFirstLiveProfile();
    if (profile == nullptr) return;
    const uint32_t base = profile::kOccupancySaved.offset;
    // A damaged or foreign save may hold any count: never read past the 500 pairs.
    const int32_t stored = static_cast<int32_t>(ProfileLoadU32(profile, base));
    const int32_t count = std::clamp(stored, 0, kSavedCapacity);
    m_savedValues.Reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        const auto unitId = static_cast<int32_t>(ProfileLoadU32(profile, base + 4 + 8 * static_cast<uint32_t>(i)));
        const auto pointId = static_cast<int32_t>(ProfileLoadU32(profile, base + 8 + 8 * static_cast<uint32_t>(i)));
        // The save holds only ids, so each saved point comes back with all three values at 0, both
        // in the list and in a record that is already loaded.
        SetRecordValues(unitId, pointId, 0.0f, 0.0f, 0.0f);
    }
}

// Forgets the list only: records in the map keep the values already written to them.
void EnemyOccupancyMap::ClearSavedValues() { m_savedValues = qel::DynArray<OccupancySavedValue>(); }

// Rewrites the index in each box after insertions have shifted the arrays. Deferring it lets
// several additions share one pass, but it has to run before query results are taken as record
// indices.
void EnemyOccupancyMap::RenumberIfPending() {
    if (!m_renumberPending) return;
    for (int32_t r = 0; r < m_count; ++r)
        if (m_records[r].box != nullptr) m_records[r].box->userValue = static_cast<uintptr_t>(r);
    m_renumberPending = false;
}
