/*
 * Finds where each registered 3D sound seems to come from when it has to travel through openings
 * between regions. Voices are registered and units added beforehand; Update then rebuilds one
 * record per 3D voice, runs a cheapest-first search outwards from the listener's region, and gives
 * each source it reaches up to three paths. The first legs of those paths are blended into one
 * direction, which GetVirtualPosition hands out until the next change. RegionRef and Crossing hold
 * indexes into m_units, so a change to that list invalidates them, and both voice lists stay
 * sorted by pointer for binary search.
 */
#include "sound/sound_propagation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <queue>

#include "data/res/section_span.h"
#include "data/stream/level_record.h"
#include "sound/sound_info.h"
#include "sound/sound_listener.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"

namespace {
std::unique_ptr<SoundPropagation> s_propagation;
constexpr float kAcceptance = 1.0f;   // squared distance over squared radius

qel::Vector4 V(float x, float y, float z) { return qel::Vector4(x, y, z, 0.0f); }
qel::Vector4 Sub(const qel::Vector4& a, const qel::Vector4& b) { return V(a.x - b.x, a.y - b.y, a.z - b.z); }
float Length(const qel::Vector4& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
}  // namespace

SoundPropagation* SOUND_GetPropagation() { return s_propagation.get(); }
// A second call replaces the manager, and the units and voices entered in the old one are lost
// with it.
void SOUND_CreatePropagation() { s_propagation = std::make_unique<SoundPropagation>(); }
void SOUND_DestroyPropagation() { s_propagation.reset(); }
// With no units the update can be skipped without leaving stale answers, because RemoveUnit has
// already cleared the records.
void SOUND_UpdatePropagation() {
    if (s_propagation && s_propagation->enabled && s_propagation->HasUnits())
        s_propagation->Update(SOUND_GetListener().position);
}

// Compares counts and offsets only and stops at the first failure, writing `why` just then.
// Locate, SegmentCrosses and Update index the tables by the stored counts, so a graph has to pass
// here before it goes to AddUnit.
bool SOUND_CheckRegionGraph(const PropagationUnit& u, uint32_t begin, uint32_t size, std::string* why) {
    SectionSpan span;
    span.begin = begin;
    span.size = size;
    auto fail = [why](const char* text) {
        if (why) *why = text;
        return false;
    };
    for (int32_t r = 0; r < u.regionCount; ++r) {
        const LevelSoundRegion& region = u.regions[r];
        // Added in 64 bits so that a huge first index cannot wrap to a small sum and pass. With 12
        // portals, first 10 and count 3 gives 13 and fails; count 2 just fits.
        if (static_cast<uint64_t>(region.firstPortal) + region.portalCount > static_cast<uint64_t>(u.portalCount))
            return fail("a region's portals lie past the unit's portal items");
        // Sixteen bytes a plane: the four floats Locate reads, normal and offset.
        if (!span.Holds(region.planes.Offset(), region.planeCount, 16, 4))
            return fail("a region's planes leave the level section");
    }
    for (int32_t p = 0; p < u.portalCount; ++p) {
        const LevelSoundPortal& portal = u.portals[p];
        // -1 is allowed and marks a portal whose other side is in another unit, which Update looks
        // up by portal id.
        if (portal.targetRegion < -1 || portal.targetRegion >= u.regionCount)
            return fail("a portal's target lies outside the unit's regions");
        if (!span.Holds(portal.distances.Offset(), portal.distanceCount, 4, 4))
            return fail("a portal's distance row leaves the level section");
        // Update indexes this row by the position of a portal within the target region, so the row
        // needs exactly one distance for each of them. For -1 there is no region here to compare
        // with.
        if (portal.targetRegion >= 0 && portal.distanceCount != u.regions[portal.targetRegion].portalCount)
            return fail("a portal's distance row does not match its target region");
        if (!span.Holds(portal.polygon.Offset(), portal.polygonCount, 12, 4))
            return fail("a portal's polygon leaves the level section");
    }
    return true;
}

// Only the pointers and the origin are copied, so the region and portal arrays must outlive the
// entry. Removing the key first keeps keys unique, and it also clears the records: no voice has a
// virtual position until the next Update.
void SoundPropagation::AddUnit(const PropagationUnit& unit) {
    RemoveUnit(unit.key);
    m_units.push_back(unit);
}

void SoundPropagation::RemoveUnit(uint16_t key) {
    m_units.erase(std::remove_if(m_units.begin(), m_units.end(), [key](const PropagationUnit& u) { return u.key == key; }),
                  m_units.end());
    // The paths found through it go with it.
    m_records.clear();
    // Erasing shifts the indexes of later units, so a kept reference could name a different unit.
    listenerRegion = RegionRef{};
}

// Inserts at the sorted place; registering a voice twice has no effect. The pointer is kept and
// Update reads through it, so a voice must be unregistered before it is destroyed.
void SoundPropagation::Register(const SoundVoice* voice) {
    auto at = std::lower_bound(m_voices.begin(), m_voices.end(), voice);
    if (at == m_voices.end() || *at != voice) m_voices.insert(at, voice);
}

void SoundPropagation::Unregister(const SoundVoice* voice) {
    m_voices.erase(std::remove(m_voices.begin(), m_voices.end(), voice), m_voices.end());
    m_records.erase(std::remove_if(m_records.begin(), m_records.end(), [voice](const Record& r) { return r.voice == voice; }),
                    m_records.end());
    // Taken afresh from the remaining records, since the removed one may have been the largest.
    largestDistance = 0.0f;
    for (const Record& r : m_records) largestDistance = std::max(largestDistance, r.audible);
}

// The pointer leads into m_records and is good only until the next Update, Unregister or unit
// change.
const SoundPropagation::Record* SoundPropagation::RecordOf(const SoundVoice* voice) const {
    auto at = std::lower_bound(m_records.begin(), m_records.end(), voice,
                               [](const Record& r, const SoundVoice* v) { return r.voice < v; });
    return at != m_records.end() && at->voice == voice ? &*at : nullptr;
}

// Either output may be null, and both are left untouched when the result is false. The caller then
// has only the voice's real position to go by.
bool SoundPropagation::GetVirtualPosition(const SoundVoice* voice, qel::Vector4* direction, float* distance) const {
    if (!enabled) return false;
    const Record* r = RecordOf(voice);
    if (r == nullptr || r->paths.empty()) return false;
    if (direction) *direction = r->virtualDirection;
    if (distance) *distance = r->shortest;
    return true;
}

// Rates every region of every unit by distance relative to its size, then tests planes from the
// best rating down. The result is invalid only when the units hold no region at all.
SoundPropagation::RegionRef SoundPropagation::Locate(const qel::Vector4& p) const {
    struct Candidate {
        float ratio;
        RegionRef ref;
    };
    std::vector<Candidate> candidates;
    for (int32_t u = 0; u < static_cast<int32_t>(m_units.size()); ++u) {
        const PropagationUnit& unit = m_units[static_cast<size_t>(u)];
        for (int32_t r = 0; r < unit.regionCount; ++r) {
            const LevelSoundRegion& region = unit.regions[r];
            const qel::Vector4 c = V(region.centre[0] + unit.origin[0], region.centre[1] + unit.origin[1],
                                     region.centre[2] + unit.origin[2]);
            const qel::Vector4 d = Sub(p, c);
            // The floor keeps a region of zero radius from dividing by zero.
            const float r2 = std::max(region.radius * region.radius, 1e-6f);
            candidates.push_back({(d.x * d.x + d.y * d.y + d.z * d.z) / r2, {u, r}});
        }
    }
    // Stable, so that equal ratios keep unit and region order and the earlier entry wins.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.ratio < b.ratio; });
    for (const Candidate& c : candidates) {
        // The list ascends, so every later candidate is over the limit too. With radius 10, a
        // point 12 away rates 144 / 100 = 1.44 and is out.
        if (c.ratio > kAcceptance) break;
        const PropagationUnit& unit = m_units[static_cast<size_t>(c.ref.unit)];
        const LevelSoundRegion& region = unit.regions[c.ref.region];
        const float* planes = region.planes.Get();
        bool inside = true;
        for (uint32_t i = 0; inside && i < region.planeCount; ++i) {
            const float* pl = planes + 4 * i;
            const float local[3] = {p.x - unit.origin[0], p.y - unit.origin[1], p.z - unit.origin[2]};
            // Normals point out of the region: a positive value is outside, and a point on the
            // plane counts as inside. A region without planes is accepted on its radius alone.
            inside = pl[0] * local[0] + pl[1] * local[1] + pl[2] * local[2] + pl[3] <= 0.0f;
        }
        if (inside) return c.ref;
    }
    // A point that no region holds still gets the one with the lowest ratio, so a listener just
    // outside the graph can be searched from.
    return candidates.empty() ? RegionRef{} : candidates.front().ref;
}

// Cuts the segment with the portal's plane, then checks that the cut lies on the same side of
// every polygon edge.
bool SoundPropagation::SegmentCrosses(const Crossing& c, const qel::Vector4& a, const qel::Vector4& b) const {
    const PropagationUnit& unit = m_units[static_cast<size_t>(c.unit)];
    const LevelSoundPortal& portal = unit.portals[c.portal];
    const float* poly = portal.polygon.Get();
    if (poly == nullptr || portal.polygonCount < 3) return false;
    // In the unit's own frame, where the plane and the polygon are.
    const float o[3] = {unit.origin[0], unit.origin[1], unit.origin[2]};
    const float pa[3] = {a.x - o[0], a.y - o[1], a.z - o[2]};
    const float pb[3] = {b.x - o[0], b.y - o[1], b.z - o[2]};
    const float* n = portal.plane;
    const float da = n[0] * pa[0] + n[1] * pa[1] + n[2] * pa[2] + n[3];
    const float db = n[0] * pb[0] + n[1] * pb[1] + n[2] * pb[2] + n[3];
    // Both ends clearly on one side means no crossing. Equal distances are turned away as well,
    // since the division below would be by zero.
    if (da == db || (da > kPortalTolerance && db > kPortalTolerance) || (da < -kPortalTolerance && db < -kPortalTolerance))
        return false;
    // With da = 3 and db = -1 the cut is at t = 0.75. The clamp serves ends that stop just short
    // of the plane within the tolerance: da = 2 and db = 0.005 give about 1.0025, which becomes 1.
    const float t = std::clamp(da / (da - db), 0.0f, 1.0f);
    const float x[3] = {pa[0] + t * (pb[0] - pa[0]), pa[1] + t * (pb[1] - pa[1]), pa[2] + t * (pb[2] - pa[2])};
    // Inside the convex polygon (either winding) within the tolerance of every edge.
    int32_t sign = 0;
    for (uint32_t i = 0; i < portal.polygonCount; ++i) {
        const float* v = poly + 3 * i;
        const float* w = poly + 3 * ((i + 1) % portal.polygonCount);
        const float e[3] = {w[0] - v[0], w[1] - v[1], w[2] - v[2]};
        const float d[3] = {x[0] - v[0], x[1] - v[1], x[2] - v[2]};
        const float cross[3] = {e[1] * d[2] - e[2] * d[1], e[2] * d[0] - e[0] * d[2], e[0] * d[1] - e[1] * d[0]};
        const float edge = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
        // Two equal neighbouring corners make an edge without direction, which has no side to
        // test.
        if (edge <= 0.0f) continue;
        const float side = (cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2]) / edge;
        // So close to the edge's line the sign means little, so this edge has no vote.
        if (std::fabs(side) <= kPortalTolerance) continue;
        const int32_t s = side > 0.0f ? 1 : -1;
        // The first edge with a vote sets the side; one that disagrees puts the cut outside the
        // opening.
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

// `points` starts with the listener and must not be empty. The result has at least the listener
// and the source, which Update relies on when it reads points[1]. With one portal whose opening
// the direct line passes through, the path is just those two points.
SoundPropagation::Path SoundPropagation::BuildPath(const std::vector<qel::Vector4>& points,
                                                   const std::vector<Crossing>& crossings,
                                                   const qel::Vector4& source) const {
    // A waypoint goes when the straight line from the point before it to the
    // one after already passes through its portal's opening.
    Path path;
    path.points.push_back(points.front());
    for (size_t k = 1; k < points.size(); ++k) {
        const qel::Vector4& after = k + 1 < points.size() ? points[k + 1] : source;
        // points[0] is the listener, so points[k] belongs to crossings[k - 1]. The line starts
        // from the last point kept, not from the raw neighbour, so several waypoints in a row can
        // go.
        if (k - 1 < crossings.size() && SegmentCrosses(crossings[k - 1], path.points.back(), after)) continue;
        path.points.push_back(points[k]);
    }
    path.points.push_back(source);
    return path;
}

// Works in three passes: a fresh record per voice, the search that fills in paths, then the blend
// of each record's paths. Records come first because the search is bounded by the largest audible
// distance among them.
void SoundPropagation::Update(const qel::Vector4& listener) {
    listenerRegion = Locate(listener);
    const SoundInfo* info = SOUND_GetSoundInfo();
    const float fallback = info != nullptr ? info->defaults->maxDistance : 0.0f;
    // The records of the 3D voices, sorted by voice as the voices are.
    std::vector<Record> records;
    largestDistance = 0.0f;
    for (const SoundVoice* v : m_voices) {
        // A voice skipped here has no record, so GetVirtualPosition answers false for it.
        if (v->node == nullptr || (v->node->resolved.flags & kSound3DOn) == 0) continue;
        Record r;
        r.voice = v;
        r.source = v->node->resolved.position;
        r.offset = Sub(r.source, listener);
        r.distance = Length(r.offset);
        // Nearer than 1 the offset is too short to give a steady direction, so the x axis stands
        // in and the distance is raised to 1.
        r.direction = r.distance < 1.0f ? V(1, 0, 0) : V(r.offset.x / r.distance, r.offset.y / r.distance, r.offset.z / r.distance);
        if (r.distance < 1.0f) r.distance = 1.0f;
        // A negative value means the voice sets no distance of its own, and the default applies.
        r.audible = v->node->resolved.values[0] < 0.0f ? fallback : v->node->resolved.values[0];
        largestDistance = std::max(largestDistance, r.audible);
        r.region = Locate(r.source);
        records.push_back(std::move(r));
    }
    // Stored before the return below, so a listener without a region leaves records with no paths,
    // not those of the previous update.
    m_records = std::move(records);
    if (!listenerRegion.Valid()) return;
    // Best first by accumulated cost; a state is a region reached through a
    // portal (-1 for the listener's own region) with the points so far.
    struct State {
        float cost;
        RegionRef region;
        int32_t viaPortal;   // index in its unit's portals, or -1
        int32_t viaUnit;
        std::vector<qel::Vector4> points;
        std::vector<Crossing> crossings;   // the portal of each point after the listener
    };
    // The queue keeps the greatest element on top, so the comparison is reversed to bring out the
    // lowest cost.
    auto worse = [](const State& a, const State& b) { return a.cost > b.cost; };
    std::priority_queue<State, std::vector<State>, decltype(worse)> open(worse);
    open.push({0.0f, listenerRegion, -1, -1, {listener}, {}});
    std::vector<int32_t> visits;
    // Numbers regions across all units in one run: with 5 regions in unit 0, region 2 of unit 1 is
    // entry 7.
    auto visitIndex = [this](RegionRef r) {
        int32_t at = 0;
        for (int32_t u = 0; u < r.unit; ++u) at += m_units[static_cast<size_t>(u)].regionCount;
        return at + r.region;
    };
    int32_t totalRegions = 0;
    for (const PropagationUnit& u : m_units) totalRegions += u.regionCount;
    visits.assign(static_cast<size_t>(totalRegions), 0);
    while (!open.empty()) {
        State s = open.top();
        open.pop();
        int32_t& seen = visits[static_cast<size_t>(visitIndex(s.region))];
        // Nothing stops the search from going back through a portal, so this limit is what ends
        // loops. Allowing more than one visit lets a region be reached by different routes, which
        // gives a source more than one path.
        if (seen >= kMaxVisits) continue;
        ++seen;
        // Sources in this region: a path per source within its audible distance.
        for (Record& r : m_records) {
            if (r.region.unit != s.region.unit || r.region.region != s.region.region) continue;
            // States come out in order of cost, so the places go to the cheapest routes first. The
            // cost is a search estimate; the path's length is measured afterwards on the
            // straightened points.
            if (r.audible < s.cost || static_cast<int32_t>(r.paths.size()) >= kMaxPaths) continue;
            Path path = BuildPath(s.points, s.crossings, r.source);
            for (size_t i = 1; i < path.points.size(); ++i) path.length += Length(Sub(path.points[i], path.points[i - 1]));
            r.paths.push_back(std::move(path));
        }
        const PropagationUnit& unit = m_units[static_cast<size_t>(s.region.unit)];
        const LevelSoundRegion& region = unit.regions[s.region.region];
        for (uint32_t k = 0; k < region.portalCount; ++k) {
            const int32_t pi = static_cast<int32_t>(region.firstPortal + k);
            const LevelSoundPortal& portal = unit.portals[pi];
            float step;
            // The start has no entry portal to measure from, so the first step is the listener's
            // distance to the portal's plane.
            if (s.viaPortal < 0) {
                const float local[3] = {listener.x - unit.origin[0], listener.y - unit.origin[1], listener.z - unit.origin[2]};
                step = std::fabs(portal.plane[0] * local[0] + portal.plane[1] * local[1] + portal.plane[2] * local[2] +
                                 portal.plane[3]);
            } else {
                const LevelSoundPortal& via = m_units[static_cast<size_t>(s.viaUnit)].portals[s.viaPortal];
                // The entry portal's row holds distances onward to this region's portals, in the
                // order of k. A portal past the end of the row adds nothing to the cost.
                step = k < via.distanceCount ? via.distances.Get()[k] : 0.0f;
            }
            const float cost = s.cost + step;
            // Beyond the largest audible distance no source could take the path. Written as a
            // negation so that a NaN cost is dropped too.
            if (!(cost < largestDistance)) continue;
            RegionRef next{s.region.unit, portal.targetRegion};
            int32_t nextUnit = s.region.unit;
            int32_t nextPortal = pi;
            if (portal.targetRegion < 0) {
                // Into a neighbouring unit: the region of its portal with the same id.
                next = RegionRef{};
                // Stops at the first other unit where a region owns a portal with this id. Its
                // portal becomes the entry portal, so the next step reads that unit's distance
                // row.
                for (int32_t u = 0; u < static_cast<int32_t>(m_units.size()) && !next.Valid(); ++u) {
                    if (u == s.region.unit) continue;
                    const PropagationUnit& other = m_units[static_cast<size_t>(u)];
                    for (int32_t q = 0; q < other.portalCount; ++q) {
                        if (other.portals[q].portalId != portal.portalId) continue;
                        for (int32_t r = 0; r < other.regionCount; ++r)
                            if (static_cast<uint32_t>(q) >= other.regions[r].firstPortal &&
                                static_cast<uint32_t>(q) < other.regions[r].firstPortal + other.regions[r].portalCount)
                                next = RegionRef{u, r};
                        nextUnit = u;
                        nextPortal = q;
                        break;
                    }
                }
                // No other held unit has the portal, so the route ends here.
                if (!next.Valid()) continue;
            }
            State n{cost, next, nextPortal, nextUnit, s.points, s.crossings};
            // The waypoint and the crossing are both taken from the unit being left, whose frame
            // SegmentCrosses uses for the test.
            n.points.push_back(V(portal.point[0] + unit.origin[0], portal.point[1] + unit.origin[1],
                                 portal.point[2] + unit.origin[2]));
            n.crossings.push_back({s.region.unit, pi});
            open.push(std::move(n));
        }
    }
    for (Record& r : m_records) {
        if (r.paths.empty()) continue;
        qel::Vector4 sum;
        r.shortest = r.paths.front().length;
        // Each path pulls towards its first leg with weight 1 / length. A path of 10 along x and
        // one of 30 along y sum to (0.1, 0.033), which normalises to about (0.95, 0.32).
        for (const Path& p : r.paths) {
            qel::Vector4 first = Sub(p.points[1], p.points[0]);
            const float firstLength = Length(first);
            float length = p.length;
            // A very short path, or one whose first leg has no length, counts as the x axis with
            // full weight, which avoids dividing by nearly nothing.
            if (length <= 1.0f || firstLength <= 0.0f) {
                first = V(1, 0, 0);
                length = 1.0f;
            } else {
                first = V(first.x / firstLength, first.y / firstLength, first.z / firstLength);
            }
            sum = V(sum.x + first.x / length, sum.y + first.y / length, sum.z + first.z / length);
            r.shortest = std::min(r.shortest, std::max(p.length, 1.0f));
        }
        const float n = Length(sum);
        // Equal pulls from opposite sides can cancel to zero, which has no direction to normalise.
        r.virtualDirection = n > 0.0f ? V(sum.x / n, sum.y / n, sum.z / n) : V(1, 0, 0);
    }
}
