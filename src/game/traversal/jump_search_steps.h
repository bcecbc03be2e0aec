// The small steps of the jump-target search: the contact records of where
// the player is and where its record points, a trajectory and the times it
// meets a target, the exclusion lookup, the type filters of a rule set, the
// nearest point of an item, the capped appends of the search's lists, and
// the record the final rule set checks a chosen landing with.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/math/vector.h"
#include "game/traversal/jump_candidates.h"
#include "game/traversal/jump_choice.h"
#include "game/traversal/jump_query.h"

struct MarkupItem;
struct Player;
struct JumpRuleSet;

// Where the player (or its record's target) is on markup at a time: the
// item, its segment and position along it, the time and the time after the
// extra, the point, the velocity given, and the item's own motion (zero
// unless it rides on an instance that is not a player) with how far that
// carries the item by the later time.
struct JumpContact {
    MarkupItem* item = nullptr;
    int32_t segment = 0;
    float time = 0.0f;
    float endTime = 0.0f;       // time + extra
    float parameter = 0.0f;
    qel::Vector3 point;
    qel::Vector3 offset;        // zeroed at init
    qel::Vector3 direction;     // zeroed at init
    qel::Vector3 velocity;
    int32_t status = kJumpCandidateNew;
    qel::Vector3 itemVelocity;
    qel::Vector3 itemShift;     // endTime x itemVelocity
};
void JumpContact_Init(JumpContact& contact, MarkupItem* item, float parameter, const qel::Vector3& point, float time,
                      float extra, const qel::Vector3& velocity);

// A trajectory: a start, a velocity, its longest time and its gravity.
struct JumpTrajectory {
    qel::Vector3 start;
    qel::Vector3 velocity;
    float time = 0.0f;
    float gravity = kJumpGravity;
};
void JumpTrajectory_Init(JumpTrajectory& trajectory, const qel::Vector3& start, const qel::Vector3& velocity,
                         float time, float gravity);
// One time at which a trajectory meets its target, and where.
struct JumpTrajectoryTime {
    float time = 0.0f;
    qel::Vector3 point;
};
inline constexpr int32_t kJumpTrajectoryTimesMax = 2;
// The times (at most 2, into out[2]) at which the trajectory comes closest
// to the target: negative ones become 0 with allowNegative, else are
// dropped; only approaches that close in count; each is capped at the
// trajectory's time.
int32_t JumpTrajectory_SolveTimes(JumpTrajectoryTime out[kJumpTrajectoryTimesMax], const JumpTrajectory& trajectory,
                                  const qel::Vector3& target, bool allowNegative);

// A value that matches every segment.
inline constexpr int32_t kJumpAnySegment = 0xffff;
// The first {item, segment} pair of the list that matches: the item, and the
// segment unless either side says any (kJumpAnySegment asked, -1 listed).
bool JumpSearch_FindCandidate(const qel::DynArray<JumpExclusion>& list, const MarkupItem* item, int32_t value,
                              int32_t* index);

// The type filters of a rule set: with bit 0x10 (the candidate's item) or
// 0x4 (the target's item) the item's markup type must be listed, or with
// bit 0x1 (resp. 0x8) must not be; without the bit (or a set) every item
// passes.
bool JumpFilter_MarkupTypeAllowed(const MarkupItem* item, const JumpRuleSet* set);
bool JumpFilter_TargetTypeAllowed(const JumpRuleSet* set, const MarkupItem* item);

// The point of the item's polyline nearest `point` and its position (segment
// + fraction); an item flagged kJumpPolylineSkipsLast leaves its last
// segment out. False (outputs untouched) for an item without segments.
inline constexpr uint32_t kJumpPolylineSkipsLast = 0x400000;
bool MarkupItem_NearestPolylinePoint(qel::Vector3& out, float& parameter, const MarkupItem* item,
                                     const qel::Vector3& point);
// As above, or for a box the point of the box nearest `point`, parameter -1.
bool MarkupItem_NearestPoint(const Player* player, const MarkupItem* item, const qel::Vector3& point,
                             qel::Vector3& out, float& parameter);

// Appends to a search list (its room doubles from 1) up to
// kJumpCandidatesMax records; past it the record is left out, once reported
// on "Markup" per list, and false returned.
bool JumpResult_Append(qel::DynArray<JumpScore>& list, const JumpScore& result);
bool JumpCandidate_Append(qel::DynArray<JumpCandidate>& list, const JumpCandidate& candidate);
// A new search may report again.
void JUMP_ResetAppendReports();

// The candidate record the final rule set reads for a chosen result: its
// item, segment, times, position, point, the markup's motion, the attach
// offset against the base arc, the measures, status and tags.
void JumpCheck_InitFromResult(JumpCandidate& check, const JumpScore& result, const JumpArc& baseArc);

// The launch that takes a candidate's arc start to its landing (the point
// carried by the markup) under its arc's gravity, solved by the player's
// flat or steep trajectory solver for the landing item's markup kind from
// the candidate arc's velocity, taking at least the candidate's time:
// written into the result's arc (its start, velocity and time limit) with
// the landing yaw the result holds. `launchPoint` is the landing point, lifted
// by the descriptor's vertical start offset when it has one. False, the
// result untouched, without the player or the descriptor, for an arc whose
// gravity does not pull down, a landing no arc from that
// velocity reaches, or a launch that would rise higher above its start than
// the cap (the descriptor's when positive, else the object data's; none when
// neither is positive).
bool JumpCandidate_ComputeLaunch(const Player* player, const JumpCandidate& candidate, JumpScore& result,
                                 qel::Vector3& launchPoint, int32_t jumpId);
// When a prepared launch is also checked against the searcher's launch
// target: always (modes 0, 1), only on the current contact's item and
// segment (3), only on another item (4); other modes never.
inline constexpr int32_t kJumpPrepareAlways = 1;
inline constexpr int32_t kJumpPrepareOnContact = 3;
inline constexpr int32_t kJumpPrepareOffContact = 4;
struct JumpLaunchSearcher {
    int32_t launchMode = 0;
    const JumpContact* contact = nullptr;   // where the player is on markup
    qel::Vector3 launchTarget;
    bool allowNegative = false;
};
// Computes the launch; where the searcher's mode asks, the answer is whether
// the candidate's own arc (from its start with its velocity, up to its time
// limit) comes closest to the searcher's launch target at some time.
bool JumpCandidate_PrepareLaunch(const Player* player, const JumpLaunchSearcher& searcher,
                                 const JumpCandidate& candidate, JumpScore& result, qel::Vector3& launchPoint,
                                 int32_t jumpId);
