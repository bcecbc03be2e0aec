/*
 * Turns markup positions, candidates and scored results into one another for a jump search,
 * working on records and lists its callers own. The nearest-point queries give a position whose
 * whole part is the segment, the form a contact takes its segment from. A candidate's arc goes
 * through the player's trajectory solver to become a result's arc, and a result can be turned back
 * into a candidate for rules to read. The only state kept between calls is a pair of report flags,
 * which must be cleared before dropped records are logged again.
 */
#include "game/traversal/jump_search_steps.h"

#include <cmath>

#include "core/debug/debug_channels.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"

using qel::Vector3;

namespace {

// Rule-set flag bits of the two type filters.
constexpr uint8_t kSetFilterItemExclude = 0x1;
constexpr uint8_t kSetFilterTarget = 0x4;
constexpr uint8_t kSetFilterTargetExclude = 0x8;
constexpr uint8_t kSetFilterItem = 0x10;

// Set when a list first turns a record away, so a full list logs one line instead of one per
// record.
bool s_reportedResults = false;
bool s_reportedCandidates = false;

// The player's own instance is ruled out, so markup attached to a player counts as still.
bool RidesOnOtherThanPlayer(const MarkupItem* item) {
    return MarkupItem::IsAttachedToInstance(item) && item->owner != nullptr &&
           (item->owner->flags & kInstanceFlagPlayer) == 0;
}

// A null or empty type list matches nothing: a filter that demands a listed type then refuses
// every item, and one that excludes listed types passes every item.
bool TypeListed(const JumpRuleSet& set, const MarkupItem* item) {
    const int8_t* types = set.types.IsNull() ? nullptr : set.types.Get();
    const int32_t type = MarkupItem::GetMarkupType(item);
    for (uint32_t i = 0; types != nullptr && i < set.typeCount; ++i)
        if (types[i] == type) return true;
    return false;
}

// The exclude bit only inverts the answer and does nothing unless the `on` bit is set too. For the
// candidate's item, flags 0x10 pass listed types, 0x11 pass unlisted ones, and 0x1 alone passes
// everything.
bool FilterAllows(const JumpRuleSet* set, const MarkupItem* item, uint8_t on, uint8_t exclude) {
    if (set == nullptr || (set->flags & on) == 0) return true;
    return TypeListed(*set, item) != ((set->flags & exclude) != 0);
}

template <typename T>
bool CappedAppend(qel::DynArray<T>& list, const T& value, bool& reported, const char* what) {
    if (list.Count() >= kJumpCandidatesMax) {
        if (!reported) QEL_DPRINTF(g_dcMarkup, "Jump %s past %d left out\n", what, kJumpCandidatesMax);
        reported = true;
        return false;
    }
    list.Append(value);
    return true;
}

}  // namespace

void JumpContact_Init(JumpContact& c, MarkupItem* item, float parameter, const Vector3& point, float time, float extra,
                      const Vector3& velocity) {
    // The full reset clears whatever a reused record held; the item's velocity stays zero from
    // here unless the item rides on something.
    c = JumpContact{};
    c.item = item;
    // The cast drops the fraction, so 2.75 gives segment 2, and the -1 of a box stays -1.
    c.segment = static_cast<int32_t>(parameter);
    c.time = time;
    c.endTime = time + extra;
    c.parameter = parameter;
    c.point = point;
    c.velocity = velocity;
    c.status = kJumpCandidateNew;
    if (RidesOnOtherThanPlayer(item)) c.itemVelocity = MARKUP_GetPointVelocity(item, point);
    c.itemVelocity.w = 0.0f;
    // The shift runs to the end time, not the contact time: at 2 units a second, time 0.5 and
    // extra 0.25, the item moves 1.5.
    c.itemShift = c.itemVelocity * c.endTime;
    c.itemShift.w = 0.0f;
}

void JumpTrajectory_Init(JumpTrajectory& t, const Vector3& start, const Vector3& velocity, float time, float gravity) {
    t.start = start;
    t.velocity = velocity;
    t.time = time;
    t.gravity = gravity;
}

int32_t JumpTrajectory_SolveTimes(JumpTrajectoryTime out[kJumpTrajectoryTimesMax], const JumpTrajectory& trajectory,
                                  const Vector3& target, bool allowNegative) {
    JumpArc arc;
    arc.start = trajectory.start;
    arc.velocity = trajectory.velocity;
    arc.gravity = trajectory.gravity;
    arc.timeLimit = trajectory.time;
    float times[kJumpPointHitsMax];
    Vector3 points[kJumpPointHitsMax];
    const int32_t count = JUMP_ArcClosestToPoint(times, points, arc, target, allowNegative);
    // The solver's buffers have their own size, so the copy and the returned count are both held
    // to what `out` has room for.
    for (int32_t i = 0; i < count && i < kJumpTrajectoryTimesMax; ++i) {
        out[i].time = times[i];
        out[i].point = points[i];
    }
    return count < kJumpTrajectoryTimesMax ? count : kJumpTrajectoryTimesMax;
}

bool JumpSearch_FindCandidate(const qel::DynArray<JumpExclusion>& list, const MarkupItem* item, int32_t value,
                              int32_t* index) {
    for (int32_t i = 0; i < list.Count(); ++i) {
        const JumpExclusion& e = list[i];
        if (e.item != item) continue;
        // An entry listed for segment 2 does not match a query for segment 3, while one listed
        // with -1 matches both.
        if (value != kJumpAnySegment && e.segment != -1 && e.segment != value) continue;
        if (index != nullptr) *index = i;
        return true;
    }
    return false;
}

bool JumpFilter_MarkupTypeAllowed(const MarkupItem* item, const JumpRuleSet* set) {
    return FilterAllows(set, item, kSetFilterItem, kSetFilterItemExclude);
}

bool JumpFilter_TargetTypeAllowed(const JumpRuleSet* set, const MarkupItem* item) {
    return FilterAllows(set, item, kSetFilterTarget, kSetFilterTargetExclude);
}

bool MarkupItem_NearestPolylinePoint(Vector3& out, float& parameter, const MarkupItem* item, const Vector3& point) {
    if (item == nullptr || item->segmentCount <= 0) return false;
    int32_t last = item->segmentCount - 1;
    // An item whose single segment is skipped ends with `last` at -1, so the loop never runs and
    // the answer is false.
    if ((item->flags & kJumpPolylineSkipsLast) != 0) --last;
    bool found = false;
    float best = 0.0f;
    for (int32_t i = 0; i <= last; ++i) {
        Vector3 a, b;
        if (!MarkupItem::GetSegment(item, i, a, b)) break;
        const Vector3 d = b - a;
        const float len2 = qel::Vector3LengthSquared(d);
        // Projects the point onto the segment as a fraction of its length. From x 0 to x 4, a
        // point at x 3 gives 12 / 16 = 0.75, which on segment 2 becomes position 2.75. A segment
        // of no length uses its start instead of dividing by zero.
        float f = len2 > 0.0f ? qel::Vector3Dot(point - a, d) / len2 : 0.0f;
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        Vector3 q = a + d * f;
        q.w = 0.0f;
        const float dist = qel::Vector3LengthSquared(q - point);
        // Only a strictly nearer point replaces the best, so on a tie the earlier segment wins.
        if (found && !(dist < best)) continue;
        found = true;
        best = dist;
        out = q;
        parameter = static_cast<float>(i) + f;
    }
    return found;
}

bool MarkupItem_NearestPoint(const Player*, const MarkupItem* item, const Vector3& point, Vector3& out,
                             float& parameter) {
    const MarkupRecord* shape = MarkupItem::GetShapeRecord(item);
    if (shape == nullptr) return false;
    if (!shape->polyline.IsNull()) return MarkupItem_NearestPolylinePoint(out, parameter, item, point);
    // A box: the point of its extent nearest the point.
    float lo[3], hi[3];
    for (int32_t k = 0; k < 3; ++k) {
        const float a = shape->centre[k] + shape->minOffset[k];
        const float b = shape->centre[k] + shape->maxOffset[k];
        // The two offsets may come in either order; sorting them per axis keeps the clamp below
        // valid.
        lo[k] = std::fmin(a, b);
        hi[k] = std::fmax(a, b);
    }
    const float p[3] = {point.x, point.y, point.z};
    float q[3];
    // A point inside the box is its own nearest point. With an extent of 2 to 5, 7 becomes 5 and 3
    // stays 3.
    for (int32_t k = 0; k < 3; ++k) q[k] = p[k] < lo[k] ? lo[k] : (p[k] > hi[k] ? hi[k] : p[k]);
    out = Vector3(q[0], q[1], q[2], 0.0f);
    parameter = -1.0f;
    return true;
}

bool JumpResult_Append(qel::DynArray<JumpScore>& list, const JumpScore& result) {
    return CappedAppend(list, result, s_reportedResults, "results");
}

bool JumpCandidate_Append(qel::DynArray<JumpCandidate>& list, const JumpCandidate& candidate) {
    return CappedAppend(list, candidate, s_reportedCandidates, "candidates");
}

void JUMP_ResetAppendReports() {
    s_reportedResults = false;
    s_reportedCandidates = false;
}

void JumpCheck_InitFromResult(JumpCandidate& check, const JumpScore& r, const JumpArc& baseArc) {
    check = JumpCandidate{};
    check.item = r.item;
    check.segment = r.segment;
    check.time = r.time;
    check.arrivalTime = r.arrivalTime;
    check.along = r.along;
    check.point = r.point;
    check.markupShift = r.markupShift;
    // Recovers the velocity from the distance carried: a shift of 1.5 over 0.75 seconds gives 2.
    // With no arrival time it stays at the zero of the reset, which avoids the division.
    if (r.arrivalTime > 0.0f) check.markupVelocity = r.markupShift * (1.0f / r.arrivalTime);
    check.markupVelocity.w = 0.0f;
    check.attachOffset = r.arc.start - baseArc.start;
    check.attachOffset.w = 0.0f;
    check.destinationBits = r.destinationBits;
    check.clearanceHeight = r.clearanceHeight;
    check.groundDrop = r.groundDrop;
    check.status = r.status;
    check.arc = r.arc;
    // Must follow the copy of the arc, which would otherwise put the arc's own limit back.
    check.arc.timeLimit = r.time;
}

bool JumpCandidate_ComputeLaunch(const Player* player, const JumpCandidate& c, JumpScore& result,
                                 Vector3& launchPoint, int32_t jumpId) {
    const Instance* instance = player != nullptr ? player->m_instance : nullptr;
    const PlayerObjectData* data = PLAYER_GetObjectData(instance);
    const JumpDescriptor* descriptor = JUMP_FindDescriptor(data, jumpId);
    if (descriptor == nullptr) return false;
    Vector3 landing = c.point + c.markupShift;
    landing.w = 0.0f;
    const Vector3 start = c.arc.start;
    // A landing met after the launch and steeper than the descriptor's slope
    // launches as its steep variant.
    if ((descriptor->flags & kJumpSteepVariant) != 0 && c.time > 0.0f) {
        const float rise = landing.z - start.z;
        const float run = std::hypot(landing.x - start.x, landing.y - start.y);
        // With a slope factor of 1, a rise of 3 over a run of 2 is steep. The variant then
        // supplies the height cap and vertical offset used below; if it can't be found, the first
        // descriptor stays in force.
        if (rise > descriptor->slopeFactor * run) {
            if (const JumpDescriptor* steep = JUMP_FindDescriptor(data, descriptor->steepVariant)) descriptor = steep;
        }
    }
    // The launch onto the landing from the candidate's own arc: its velocity
    // (the jump's launch with the motion it carries, in world axes) is what the
    // solvers keep of the jump, its gravity the arc's, and no sooner than the
    // time the candidate was met (a candidate met at the start leaves the time
    // to the solver). Only an arc whose gravity pulls down has a solution.
    const float g = c.arc.gravity;
    // Gravity below zero also keeps the apex division further down valid.
    if (player == nullptr || !(g < 0.0f)) return false;
    Vector3 d = landing - start;
    d.w = 0.0f;
    Vector3 v;
    float t = 0.0f;
    if (!player->SolveTrajectoryByKind(v, t, MarkupItem::GetMarkupType(c.item), c.item, c.arc.velocity, d, g, c.time))
        return false;
    v.w = 0.0f;
    const float cap = descriptor->heightCap > 0.0f ? descriptor->heightCap : (data != nullptr ? data->jumpHeightCap : 0.0f);
    if (cap > 0.0f) {
        // The arc's highest point within the flight.
        float apexTime = -v.z / g;
        // Clamped to the flight, so a launch that lands while still climbing is judged by the
        // height it really reaches, and one that starts downward by a rise of 0.
        apexTime = apexTime < 0.0f ? 0.0f : (apexTime > t ? t : apexTime);
        // With v.z 5, gravity -10 and a flight of 2 seconds, the apex is at 0.5 and the rise is
        // 2.5 - 1.25 = 1.25. A flight of only 0.2 seconds gives 1 - 0.2 = 0.8.
        const float rise = v.z * apexTime + 0.5f * g * apexTime * apexTime;
        if (rise > cap) return false;
    }
    // Outputs are written only from here on, after the last way to fail. The vertical offset moves
    // the reported point alone; the arc still ends at the landing itself.
    launchPoint = landing;
    if (descriptor->verticalOffset != 0.0f) launchPoint.z += descriptor->verticalOffset;
    result.arc.start = start;
    result.arc.velocity = v;
    result.arc.gravity = g;
    result.arc.timeLimit = t;
    return true;
}

bool JumpCandidate_PrepareLaunch(const Player* player, const JumpLaunchSearcher& searcher, const JumpCandidate& c,
                                 JumpScore& result, Vector3& launchPoint, int32_t jumpId) {
    // Runs in every mode, so a solved launch is in `result` even when the check below gives the
    // answer.
    const bool computed = JumpCandidate_ComputeLaunch(player, c, result, launchPoint, jumpId);
    const bool onContact = searcher.contact != nullptr && searcher.contact->item == c.item &&
                           searcher.contact->segment == c.segment;
    bool check = false;
    switch (searcher.launchMode) {
        case 0:
        case kJumpPrepareAlways: check = true; break;
        case kJumpPrepareOnContact: check = onContact; break;
        // Compares the item alone, so another segment of the contact's item does not count as off
        // contact, while having no contact does.
        case kJumpPrepareOffContact: check = searcher.contact == nullptr || searcher.contact->item != c.item; break;
        default: break;
    }
    if (!check) return computed;
    JumpTrajectory trajectory;
    JumpTrajectory_Init(trajectory, c.arc.start, c.arc.velocity, c.arc.timeLimit, c.arc.gravity);
    JumpTrajectoryTime times[kJumpTrajectoryTimesMax];
    // Only the number of approaches matters here; their times and points are dropped.
    return JumpTrajectory_SolveTimes(times, trajectory, searcher.launchTarget, searcher.allowNegative) > 0;
}
