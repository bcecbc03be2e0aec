/*
 * Searches for the landing of a player's jump and writes the result into an attach record.
 * JUMP_SearchTargets builds a query, gathers candidates, drops those the validators refuse, scores
 * the rest and lets JUMP_ChooseBest decide through the cost and blocked callbacks here. With no
 * landing it either writes a free jump along the arc or restores the record. The query and both
 * lists are static and reused by each search, so searches must not overlap.
 */
#include "game/player/jump_search.h"

#include <cmath>
#include <cstdio>

#include "core/debug/trace.h"
#include "core/math/quat.h"
#include "core/tracker/game_tracker.h"
#include "game/player/jump_query.h"
#include "game/player/markup_geometry.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "instance/instance.h"
#include "instance/markup_item.h"

using qel::Vector3;

namespace {

constexpr float kPi = 3.14159265f;

qel::DynArray<JumpCandidate> s_candidates;
qel::DynArray<JumpScore> s_scores;
// The query is kept between searches so its exclusion list keeps its room.
JumpQuery s_query;

Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, 0.0f, 0.0f); }

const JumpDescriptor* DescriptorOf(const JumpRuleContext& search) {
    return search.query != nullptr ? search.query->descriptor : nullptr;
}

// Two candidates in a row at the same place of the same item score alike.
bool SameLanding(const JumpCandidate& a, const JumpCandidate& b) {
    // Equality is exact, with no tolerance: a repeat reuses a finished score, so a merely close
    // landing has to be scored by itself.
    return a.item == b.item && a.segment == b.segment && a.time == b.time && a.point.x == b.point.x &&
           a.point.y == b.point.y && a.point.z == b.point.z && a.attachOffset.x == b.attachOffset.x &&
           a.attachOffset.y == b.attachOffset.y && a.attachOffset.z == b.attachOffset.z;
}

// The context must be the JumpRuleContext that JUMP_SearchTargets puts into the rules, as the cast
// cannot check it.
float ChoiceCost(const JumpScore& record, void* context) {
    return JumpCandidate_Score(record, *static_cast<const JumpRuleContext*>(context));
}

bool ChoiceBlocked(const JumpScore& record, void* context) {
    return JUMP_IsBlocked(record, *static_cast<const JumpRuleContext*>(context));
}

void TraceSearch(const Player* player, const MarkupAttachRecord& record, bool found, float score) {
    if (!qel::TraceEnabled("jump")) return;
    const bool target = found && record.item != nullptr;
    char item[16] = "-";
    if (target && record.item->shape != nullptr)
        std::snprintf(item, sizeof item, "%d", static_cast<int32_t>(record.item->shape->markupId));
    const int32_t which = player != nullptr && &record == &player->m_jumpTarget2 ? 1 : 0;
    qel::TracePrint("jump", "pass %u player %d record %d item %s along %.9g score %.9g", gMainLoopPass,
                    PlayerManager::IndexOf(player), which, item, target ? record.position : 0.0f,
                    score);
}

// No landing: the jump goes where its arc takes it, stopped by the first
// thing in the way.
void FillFreeJump(MarkupAttachRecord& record, const JumpArc& arc, Instance* instance, float launchYaw,
                  const Vector3& launch) {
    Vector3 hit;
    // The hit is read only when the sweep reports one; otherwise the landing is the arc's position
    // at its time limit.
    const Vector3 landing = JUMP_SweepArc(arc, hit, instance, Vector3()) ? hit : arc.PositionAt(arc.timeLimit);
    record.item = nullptr;
    record.index = -1;
    record.position = 0.0f;
    record.point = qel::Vector4(landing.x, landing.y, landing.z, 0.0f);
    Vector3 facing;
    qel::Vector3FromHeading(facing, launchYaw);
    record.direction = qel::Vector4(facing.x, facing.y, facing.z, 0.0f);
    record.heading = launchYaw;
    record.launchVector = qel::Vector4(launch.x, launch.y, launch.z, 0.0f);
    record.arc = arc;
    record.timeToTarget = arc.timeLimit;
    record.tags = 0;
    record.kind = 0;
}

}  // namespace

void MarkupAttachRecord::SetTargetPoint(const Vector3& a, const Vector3& b, const qel::Quat& rotation) {
    const qel::Quat inverse = qel::QuatConjugated(rotation);
    // Turns a + b into the frame of the rotation. The conjugate is the inverse only for a unit
    // quaternion. With a quarter turn about z, a world sum of (0, 1, 0) is stored as the local
    // point (1, 0, 0).
    const Vector3 local = qel::QuatRotated(inverse, a) + qel::QuatRotated(inverse, b);
    localPoint = qel::Vector4(local.x, local.y, local.z, 0.0f);
    const Vector3 world = a + b;
    point = qel::Vector4(world.x, world.y, world.z, 0.0f);
}

// The reference shows the live list: after a search it holds the candidates that passed, and the
// next search clears it.
const qel::DynArray<JumpCandidate>& JUMP_SearchCandidates() { return s_candidates; }
const qel::DynArray<JumpScore>& JUMP_SearchScores() { return s_scores; }

JumpScore* JUMP_ScoreCandidate(JumpScore& work, const JumpRuleContext& search, const JumpCandidate& c) {
    const JumpDescriptor* descriptor = DescriptorOf(search);
    const Vector3 start = search.query != nullptr ? search.query->start : search.baseArc.start;
    const float launchYaw = search.query != nullptr ? search.query->launchYaw : 0.0f;
    // The start carried along by the markup's velocity until arrival, used only to work out the
    // landing yaw.
    const Vector3 startAtArrival = start + c.markupVelocity * c.arrivalTime;
    const bool apexMode = descriptor != nullptr && (descriptor->flags & kJumpApexMode) != 0;
    const float landingYaw =
        JUMP_LandingYaw(search.player, c, startAtArrival, search.baseArc.velocity, launchYaw, apexMode);
    // The landing place's own motion: its owner's body or bone at the point.
    const Vector3 owner = MarkupItem::IsAttachedToInstance(c.item) ? MARKUP_GetPointVelocity(c.item, c.point) : Vector3();
    // Arrival velocity is relative to the landing place, so the owner's motion is taken off before
    // gravity is added. An upward speed of 4 with a still owner, gravity -5.72443 and time 1 gives
    // -1.72443, which counts as falling.
    Vector3 arrival = search.baseArc.velocity - owner;
    arrival.z += search.baseArc.gravity * c.time;
    arrival.w = 0.0f;
    JumpArc arc = search.baseArc;
    arc.start = search.baseArc.start + c.attachOffset;
    arc.start.w = 0.0f;
    // Init takes the lead and adds the time back, so the difference is passed here to restore the
    // candidate's arrivalTime.
    work.Init(c.item, c.segment, c.time, c.arrivalTime - c.time, c.point, arrival, arc, c.clearanceHeight, landingYaw,
              c.along, arrival.z > 0.0f ? 1 : 0, c.destinationBits);
    // These two must follow Init, which resets groundDrop to 0 and status to kJumpCandidateNew.
    work.groundDrop = c.groundDrop;
    work.status = c.status;
    return &work;
}

// Lower is better. The cost is the flight time as a share of maxTime plus the turn from the facing
// as a share of a half turn: time 0.5 of 2 with a landing at a right angle gives 0.25 + 0.5 =
// 0.75.
float JumpCandidate_Score(const JumpScore& record, const JumpRuleContext& search) {
    // The fallback scale of 1 keeps the division valid when there is no query or no positive
    // maxTime.
    const float timeScale =
        search.query != nullptr && search.query->maxTime > 0 ? static_cast<float>(search.query->maxTime) : 1.0f;
    Vector3 way = Flat(record.point + record.markupShift - record.arc.start);
    Vector3 facing = Flat(PLAYER_ModelAxis(search.instance, 1) * -1.0f);
    float angle = 0.0f;
    // A landing straight above or below the start has no flat direction to normalize, so the angle
    // stays 0 and only time counts.
    if (!qel::Vector3IsZero(way) && !qel::Vector3IsZero(facing)) {
        qel::Vector3Normalize(way);
        qel::Vector3Normalize(facing);
        const float dot = qel::Vector3Dot(way, facing);
        // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN;
        // a NaN cost would lose every comparison in JUMP_ChooseBest.
        angle = std::acos(dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot));
    }
    return record.time / timeScale + angle / kPi;
}

bool JUMP_IsBlocked(const JumpScore& record, const JumpRuleContext& search) {
    if (search.instance == nullptr) return false;
    JumpArc arc = record.arc;
    // The sweep ends at the landing time, so things further along the arc do not block the jump.
    arc.timeLimit = record.time;
    Vector3 hit;
    return JUMP_SweepArc(arc, hit, search.instance, Vector3());
}

void JumpRecord_FillFromCandidate(MarkupAttachRecord& record, const JumpScore& best, const JumpRuleContext& search,
                                  const Vector3& launch) {
    record.item = best.item;
    record.index = best.segment;
    record.position = best.along;
    // The record gets the place where the markup will be at arrival, while best.point is where it
    // was found.
    const Vector3 landing = best.point + best.markupShift;
    record.point = qel::Vector4(landing.x, landing.y, landing.z, 0.0f);
    Vector3 facing;
    qel::Vector3FromHeading(facing, best.landingYaw);
    record.direction = qel::Vector4(facing.x, facing.y, facing.z, 0.0f);
    Vector3 normal;
    MarkupItem::GetNormal(normal, best.item, best.segment);
    record.normal = qel::Vector4(normal.x, normal.y, normal.z, 0.0f);
    record.heading = best.landingYaw;
    record.launchVector = qel::Vector4(launch.x, launch.y, launch.z, 0.0f);
    record.arc = best.arc;
    record.timeToTarget = best.time;
    record.tags = best.destinationBits;
    record.kind = MarkupItem::GetMarkupType(best.item);
    (void)search;
}

bool JUMP_SearchTargets(Player* player, MarkupAttachRecord& record, int32_t descriptorId) {
    if (player == nullptr || player->m_instance == nullptr) return false;
    Instance* instance = player->m_instance;
    const JumpDescriptor* descriptor = JUMP_FindDescriptor(PLAYER_GetObjectData(instance), descriptorId);
    if (descriptor == nullptr) return false;
    s_candidates.Clear();
    s_scores.Clear();
    // The record may be one of the player's own jump targets, and the calls below take the player,
    // so a copy is kept to put back if the search finds nothing.
    const MarkupAttachRecord saved = record;

    // The jump leaves along the way the player faces.
    const float launchYaw = instance->rotation.z;
    Vector3 launch;
    // The order matters: the support velocity depends on the launch vector, and the query takes
    // both.
    JUMP_ComputeLaunchVector(player, descriptor, descriptorId, descriptor->launchMode, launch);
    Vector3 support;
    JUMP_GetSupportVelocity(support, player, nullptr, launchYaw, launch, false);
    JUMP_BuildQuery(player, s_query, descriptor, launch, support, launchYaw, instance->position, 0, descriptorId);
    JumpRuleContext search;
    search.player = player;
    search.instance = instance;
    search.query = &s_query;
    // Gathering also fills baseArc, which scoring and the free jump below read.
    JUMP_GatherCandidates(instance, s_query, s_candidates, search.baseArc);

    // Only the candidates the validators pass are scored; they stay listed.
    const JumpRuleSet* validators = descriptor->validators.IsNull() ? nullptr : descriptor->validators.Get();
    // Passing candidates are packed to the front in order. If 0, 2 and 3 of four pass, 2 moves to
    // slot 1 and 3 to slot 2, and the list is cut to 3.
    int32_t kept = 0;
    JumpScore work;
    for (int32_t i = 0; i < s_candidates.Count(); ++i) {
        JumpCandidate& c = s_candidates[i];
        if (validators != nullptr && !JumpRuleSet_Check(validators, c, search, true)) continue;
        // The comparison is with the last candidate that passed, so a refused one in between does
        // not break a run of repeats.
        const bool repeat = kept > 0 && SameLanding(c, s_candidates[kept - 1]);
        if (kept != i) s_candidates[kept] = c;
        ++kept;
        // For a repeat, work still holds the previous score and is appended again. That keeps one
        // score per kept candidate, at the same index in both lists.
        if (!repeat) JUMP_ScoreCandidate(work, search, s_candidates[kept - 1]);
        s_scores.Append(work);
    }
    s_candidates.Resize(kept);

    JumpChoiceRules rules;
    rules.cost = &ChoiceCost;
    rules.blocked = &ChoiceBlocked;
    rules.context = &search;
    JumpScore best;
    // The status is looked at only after the choice: a refused winner ends in no landing, not in
    // the next best record.
    bool found = JUMP_ChooseBest(s_scores, JUMP_WantsHighestChoice(descriptor), rules, best) &&
                 best.status != kJumpStatusRefused;
    float score = 0.0f;
    if (found) {
        JumpRecord_FillFromCandidate(record, best, search, launch);
        // Computed again for the trace alone, since the highest-landing choice never asks for a
        // cost.
        score = JumpCandidate_Score(best, search);
    } else if ((descriptor->flags & kJumpFreeWhenNothingFound) != 0 || player->m_support == nullptr) {
        // The free jump asks for the support velocity again with the last flag set, then adds the
        // query's launch vector turned to the launch yaw. The start, gravity and time limit stay
        // those of baseArc.
        JUMP_GetSupportVelocity(support, player, nullptr, launchYaw, launch, true);
        JumpArc arc = search.baseArc;
        Vector3 turned;
        qel::Vector3RotateAboutZ(turned, s_query.launch, launchYaw);
        arc.velocity = support + turned;
        arc.velocity.w = 0.0f;
        FillFreeJump(record, arc, instance, launchYaw, launch);
        found = true;
    } else {
        record = saved;
    }
    if (found) {
        // The address tells which of the player's targets was filled; for a record held elsewhere
        // neither id changes.
        if (&record == &player->m_jumpTarget) player->m_jumpTargetId = descriptorId;
        if (&record == &player->m_jumpTarget2) player->m_jumpTarget2Id = descriptorId;
    }
    TraceSearch(player, record, found, score);
    return found;
}
