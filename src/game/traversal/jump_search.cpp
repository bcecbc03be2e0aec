/*
 * Runs one jump search: it gathers landing candidates for a jump descriptor, narrows and scores
 * them, picks one and writes it into a markup record. JUMP_SearchTargets drives the rest:
 * candidates that pass the validators become scores, the choice calls back into the cost and
 * blocked tests, and the final rules may still refuse the winner. With no landing, the record gets
 * a free flight along the arc or goes back to what it held. The lists, contacts and query are file
 * statics, so searches must not overlap, and their contents last until the next search refills
 * them.
 */
#include "game/traversal/jump_search.h"

#include <cmath>
#include <cstdio>

#include "core/debug/trace.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/traversal/jump_destinations.h"
#include "game/traversal/jump_query.h"
#include "game/traversal/jump_search_steps.h"
#include "game/traversal/markup_geometry.h"
#include "game/player/player_manager.h"
#include "game/player/player_movement.h"
#include "game/player/player_object_check.h"
#include "game/traversal/markup_attach_entry.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "net/packets.h"
#include "game/player/player_accessors.h"
#include "instance/record/instance_motion.h"

using qel::Vector3;

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegreesToRadians = 0.0174533f;
// Items of a box's face: a landing on one keeps its place across the face.
constexpr uint32_t kJumpMarkupFlagBoxFace = 0x4000;
// A target whose place moves faster than this (squared) is a moving one.
constexpr float kJumpMovingTargetSpeedSquared = 0.01f;

// Candidates and scores are kept in step: entry i of one belongs to entry i of the other once a
// search has finished its scoring loop.
qel::DynArray<JumpCandidate> s_candidates;
qel::DynArray<JumpScore> s_scores;
// The candidates a destination pre-filter kept.
qel::DynArray<JumpCandidate> s_extra;
// Both are set near the start of a search, before the record is overwritten, so the target contact
// describes the record's earlier landing and not the new one.
JumpContact s_currentContact;
JumpContact s_targetContact;
// The query is kept between searches so its exclusion list keeps its room.
JumpQuery s_query;

Vector3 Flat(const Vector3& v) { return Vector3(v.x, v.y, 0.0f, 0.0f); }

// Null when the context has no query; the callers here then fall back to defaults, so scoring also
// works on a bare context.
const JumpDescriptor* DescriptorOf(const JumpRuleContext& search) {
    return search.query != nullptr ? search.query->descriptor : nullptr;
}

// Two candidates in a row at the same place of the same item score alike.
bool SameLanding(const JumpCandidate& a, const JumpCandidate& b) {
    // The comparison is exact, with no tolerance, and covers only place, time and attach offset.
    // Tags, status and arrival time may differ between two landings that count as the same.
    return a.item == b.item && a.segment == b.segment && a.time == b.time && a.point.x == b.point.x &&
           a.point.y == b.point.y && a.point.z == b.point.z && a.attachOffset.x == b.attachOffset.x &&
           a.attachOffset.y == b.attachOffset.y && a.attachOffset.z == b.attachOffset.z;
}

// The angle between the player's facing and the horizontal way from the
// record's arc start to its landing (0 when either has no length).
float FacingAngle(const JumpScore& record, const JumpRuleContext& search) {
    // The shift is added to the point here as in the other measures, so they all refer to the same
    // landing place.
    Vector3 way = Flat(record.point + record.markupShift - record.arc.start);
    Vector3 facing = Flat(PLAYER_ModelAxis(search.instance, 1) * -1.0f);
    if (qel::Vector3IsZero(way) || qel::Vector3IsZero(facing)) return 0.0f;
    qel::Vector3Normalize(way);
    qel::Vector3Normalize(facing);
    // Rounding can push the dot of two unit vectors slightly past 1, where acos gives NaN, hence
    // the clamp. The result is unsigned, from 0 to pi: a landing straight ahead gives 0, one to
    // either side gives pi / 2.
    const float dot = qel::Vector3Dot(way, facing);
    return std::acos(dot > 1.0f ? 1.0f : (dot < -1.0f ? -1.0f : dot));
}

// Adapter for the choice callbacks: context must be the JumpRuleContext that JUMP_SearchTargets
// stores in its JumpChoiceRules, as the cast is unchecked.
float ChoiceCost(const JumpScore& record, void* context) {
    return JumpCandidate_Score(record, *static_cast<const JumpRuleContext*>(context));
}

bool ChoiceBlocked(const JumpScore& record, void* context) {
    return JUMP_IsBlocked(record, *static_cast<const JumpRuleContext*>(context));
}

// Prints nothing unless the jump channel is on. The item stays "-" when nothing was found, when
// the jump is a free flight without an item, or when the item has no shape.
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

// The support's velocity at the launch, and the instance the jump is linked
// to: what carries the player; with kJumpUseRecordSupport and nothing
// carrying it, the record's own owner (its velocity too when the carrier
// gives none).
void JUMP_RecordSupportVelocity(Vector3& out, qel::InstanceHandle& linked, Player* player,
                                const MarkupAttachRecord& record, const JumpDescriptor* descriptor, float launchYaw,
                                const Vector3& launch, bool shaped) {
    Player::SupportRef carrier;
    JUMP_GetSupportVelocity(out, player, nullptr, launchYaw, launch, shaped, &carrier);
    linked = carrier.handle;
    // A real carrier keeps its link; the record's owner only fills an empty one. The owner's
    // velocity is asked for separately, when the first answer was zero, so a standing carrier can
    // stay linked while the speed comes from the record's owner.
    if ((descriptor->flags & kJumpUseRecordSupport) == 0 || record.owner.Get() == nullptr) return;
    if (linked.Get() == nullptr) linked = record.owner;
    if (!qel::Vector3IsZero(out)) return;
    Player::SupportRef own;
    own.handle = record.owner;
    JUMP_GetSupportVelocity(out, player, &own, launchYaw, launch, shaped);
}

}  // namespace

// Stores the sum of both vectors twice, in world axes and turned back by the rotation. The
// conjugate is the inverse only for a unit quaternion. With a half turn about z, a = (1, 0, 0) and
// b = (0, 0, 2), point is (1, 0, 2) and localPoint (-1, 0, 2).
void MarkupAttachRecord::SetTargetPoint(const Vector3& a, const Vector3& b, const qel::Quat& rotation) {
    const qel::Quat inverse = qel::QuatConjugated(rotation);
    const Vector3 local = qel::QuatRotated(inverse, a) + qel::QuatRotated(inverse, b);
    localPoint = qel::Vector4(local.x, local.y, local.z, 0.0f);
    const Vector3 world = a + b;
    point = qel::Vector4(world.x, world.y, world.z, 0.0f);
}

// These return references to the statics, so a caller that needs the lists past the next search
// has to copy them.
const qel::DynArray<JumpCandidate>& JUMP_SearchCandidates() { return s_candidates; }
const qel::DynArray<JumpScore>& JUMP_SearchScores() { return s_scores; }

// Fills the caller's work record and returns its address; nothing is allocated. Without a query
// the start comes from the base arc and the launch yaw is 0.
JumpScore* JUMP_ScoreCandidate(JumpScore& work, const JumpRuleContext& search, const JumpCandidate& c) {
    const JumpDescriptor* descriptor = DescriptorOf(search);
    const Vector3 start = search.query != nullptr ? search.query->start : search.baseArc.start;
    const float launchYaw = search.query != nullptr ? search.query->launchYaw : 0.0f;
    const Vector3 startAtArrival = start + c.markupVelocity * c.arrivalTime;
    const bool apexMode = descriptor != nullptr && (descriptor->flags & kJumpApexMode) != 0;
    const float landingYaw =
        JUMP_LandingYaw(search.player, c, startAtArrival, search.baseArc.velocity, launchYaw, apexMode);
    // The landing place's own motion: its owner's body or bone at the point.
    const Vector3 owner = MarkupItem::IsAttachedToInstance(c.item) ? MARKUP_GetPointVelocity(c.item, c.point) : Vector3();
    // Arrival velocity is relative to the landing place, with gravity applied over the flight
    // time. With an upward speed of 5, gravity -10 and time 0.8 over a still item, z becomes -3,
    // so the rising flag passed to Init is 0.
    Vector3 arrival = search.baseArc.velocity - owner;
    arrival.z += search.baseArc.gravity * c.time;
    arrival.w = 0.0f;
    JumpArc arc = search.baseArc;
    // Only the arc's start moves by the candidate's attach offset; velocity and gravity stay those
    // of the base arc, so scores of one search differ in start, not in launch.
    arc.start = search.baseArc.start + c.attachOffset;
    arc.start.w = 0.0f;
    work.Init(c.item, c.segment, c.time, c.arrivalTime - c.time, c.point, arrival, arc, c.clearanceHeight, landingYaw,
              c.along, arrival.z > 0.0f ? 1 : 0, c.destinationBits);
    // These two are not arguments of Init, and the work record is reused from candidate to
    // candidate, so they are copied by hand.
    work.groundDrop = c.groundDrop;
    work.status = c.status;
    return &work;
}

// How far the arc is from the landing at the landing time, as a share of the straight distance
// from the start. Missing by 0.5 on a landing 10 away gives 0.05; a landing on the start itself
// gives 0 and avoids the division.
float JUMP_TrajectoryDeviation(const JumpScore& record) {
    const Vector3 landing = record.point + record.markupShift;
    const float length = qel::Vector3Length(landing - record.arc.start);
    if (!(length > 0.0f)) return 0.0f;
    return qel::Vector3Length(landing - record.arc.PositionAt(record.time)) / length;
}

// A shape priority of 0 means unset and falls through to the player's default, so a shape cannot
// use 0 to override a non-zero default.
float JUMP_LandingPriority(const JumpScore& record, const JumpRuleContext& search) {
    const MarkupRecord* shape = MarkupItem::GetShapeRecord(record.item);
    if (shape != nullptr && shape->jumpPriority != 0.0f) return shape->jumpPriority;
    const PlayerObjectData* data = PLAYER_GetObjectData(search.instance);
    return data != nullptr ? data->jumpDefaultPriority : 0.0f;
}

// Gives one term without its weight, which the caller applies. timeScale must be above 0, as kind
// 0 divides by it; JumpCandidate_Score guarantees that.
float JUMP_ScoreTerm(const JumpScoreTerm& term, const JumpScore& record, const JumpRuleContext& search,
                     float timeScale) {
    const Vector3 landing = record.point + record.markupShift;
    switch (term.kind) {
        case 0: return std::fabs(record.time - term.value) / timeScale;
        case 1:
            // The difference keeps its sign and is a share of a full turn: an angle of 90 degrees
            // against a value of 45 gives 0.125.
            return qel::AngleWrapPi(FacingAngle(record, search) - term.value * kDegreesToRadians) / (2.0f * kPi);
        case 2: return JUMP_TrajectoryDeviation(record);
        case 3: {
            // Height of the landing above the arc at that time, compared with the wanted value and
            // scaled by the climb or drop. With the landing at 3, the arc at 2.5, the start at 1
            // and a value of 0, the term is 0.5 / 2 = 0.25.
            const float above = landing.z - record.arc.PositionAt(record.time).z;
            // A landing level with the start measures its miss unscaled.
            const float height = std::fabs(landing.z - record.arc.start.z);
            return std::fabs(above - term.value) / (height > 0.0f ? height : 1.0f);
        }
        case 4: {
            // Squaring makes small misses count for little and large ones for more: a deviation of
            // 0.1 gives 0.01, one of 0.5 gives 0.25.
            const float ratio = JUMP_TrajectoryDeviation(record);
            return ratio * ratio;
        }
        case 5: {
            // The bit index wraps at 16 like the candidate's tags, so a value of 18 tests bit 2. A
            // negative value gives 0.
            const int32_t bit = static_cast<int32_t>(term.value);
            return bit >= 0 && (record.destinationBits & (1u << (bit % 16))) != 0 ? 1.0f : 0.0f;
        }
        case 6: {
            Vector3 a, b;
            const Vector3 way = Flat(landing - record.arc.start);
            if (!MarkupItem::GetSegment(record.item, record.segment, a, b)) return 0.0f;
            const Vector3 along = Flat(b - a);
            if (qel::Vector3IsZero(way) || qel::Vector3IsZero(along)) return 0.0f;
            // The segment's direction matters, not just its line. With the way at 90 degrees and
            // the segment at 0, a value of 90 gives 0 and a value of -90 gives 1. Wrapping is
            // needed because the difference of two yaws can exceed half a turn.
            const float between = qel::Vector3ToYaw(way) - qel::Vector3ToYaw(along);
            return std::fabs(qel::AngleWrapPi(between - term.value * kDegreesToRadians)) / kPi;
        }
        default: return 0.0f;
    }
}

float JumpCandidate_Score(const JumpScore& record, const JumpRuleContext& search) {
    const JumpDescriptor* descriptor = DescriptorOf(search);
    // The scale comes from the descriptor, then from the query's longest time, then is 1, so the
    // divisions by it never meet zero.
    float timeScale = descriptor != nullptr && descriptor->timeScale > 0 ? static_cast<float>(descriptor->timeScale)
                                                                         : 0.0f;
    if (!(timeScale > 0.0f))
        timeScale = search.query != nullptr && search.query->maxTime > 0 ? static_cast<float>(search.query->maxTime)
                                                                         : 1.0f;
    const float priority = JUMP_LandingPriority(record, search);
    const JumpScoreTerm* terms =
        descriptor != nullptr && !descriptor->terms.IsNull() ? descriptor->terms.Get() : nullptr;
    // Without terms, time, facing and priority are simply added. A time of 500 on a scale of 1000,
    // a landing 90 degrees off the facing and a priority of 0.2 give 0.5 + 0.5 + 0.2 = 1.2.
    if (terms == nullptr || descriptor->termCount == 0)
        return record.time / timeScale + FacingAngle(record, search) / kPi + priority;
    float score = 0.0f;
    for (uint32_t i = 0; i < descriptor->termCount; ++i)
        score += terms[i].weight * JUMP_ScoreTerm(terms[i], record, search, timeScale);
    // Priority is added once and unweighted, so its effect depends on how large the descriptor's
    // weights are.
    return score + priority;
}

bool JUMP_IsBlocked(const JumpScore& record, const JumpRuleContext& search) {
    if (search.instance == nullptr) return false;
    JumpArc arc = record.arc;
    // The copied arc ends at the landing time, so obstacles beyond the landing do not block it.
    arc.timeLimit = record.time;
    Vector3 hit;
    return JUMP_SweepArc(arc, hit, search.instance, Vector3());
}

// Rebuilds a frame around a point and heading. The frame is reset before source, handleSource and
// point are read, so none of them may refer to the frame itself; JUMP_SearchTargets passes
// separate copies.
void Player_BuildMarkupFrame(Player* player, MarkupAttachRecord& frame, const MarkupAttachRecord* source,
                             float heading, const Vector3& offset, int32_t kind, const Vector3& point,
                             const MarkupAttachRecord* handleSource) {
    // The instance link is the one thing that survives the reset.
    Instance* const belongsTo = frame.instance;
    frame = MarkupAttachRecord{};
    frame.instance = belongsTo;
    frame.result = 0;
    frame.counter = 0;
    // A side effect outside the frame: the player is also told to turn to this heading.
    if (player != nullptr) player->desiredHeading = heading;
    frame.heading = heading;
    qel::Quat q;
    qel::QuatFromAxisAngle(q, Vector3(0.0f, 0.0f, 1.0f), heading);
    frame.rotation = q;
    // The offset's y is turned over before use, so both points below are built from the flipped
    // offset. They describe the same place: with a heading of pi, point (2, 0, 0) and offset (1,
    // 0, 0), the world point is (1, 0, 0) and the local one (-1, 0, 0).
    const Vector3 o(offset.x, -offset.y, offset.z);
    Vector3 back, turned;
    qel::QuatRotateVector(qel::QuatConjugated(q), back, point);
    qel::QuatRotateVector(q, turned, o);
    frame.localPoint = qel::Vector4(o.x + back.x, o.y + back.y, o.z + back.z, 0.0f);
    frame.point = qel::Vector4(point.x + turned.x, point.y + turned.y, point.z + turned.z, 0.0f);
    if (handleSource != nullptr) {
        frame.owner = handleSource->owner;
        frame.index = handleSource->index;
    }
    frame.targetPoint = point;
    frame.kind = kind;
    if (source != nullptr) {
        frame.launchVector = source->launchVector;
        frame.timeToTarget = source->timeToTarget;
        frame.arc = source->arc;
    }
}

// Writes the chosen landing into the record and the launch into the player. It does not reset the
// record first, so fields not assigned here keep their earlier values.
void JumpRecord_FillFromCandidate(MarkupAttachRecord& record, const JumpScore& best, const JumpRuleContext& search,
                                  const Vector3& launch, const qel::InstanceHandle* linked) {
    record.item = best.item;
    record.index = best.segment;
    record.position = best.along;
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
    const JumpDescriptor* descriptor = DescriptorOf(search);
    qel::Matrix4 face;
    // landingValues has two meanings: the place across the face for a box-face item whose frame
    // can be built, otherwise the descriptor's lead time and 0. Readers need the item's flags to
    // tell which.
    if (best.item != nullptr && (best.item->flags & kJumpMarkupFlagBoxFace) != 0 && MarkupBox_Frame(best.item, face)) {
        MarkupBox_ProjectPoint(face, landing, record.landingValues[0], record.landingValues[1]);
    } else {
        record.landingValues[0] = descriptor != nullptr ? descriptor->leadTime : 0.0f;
        record.landingValues[1] = 0.0f;
    }
    const Vector3 motion = MARKUP_GetPointVelocity(best.item, best.point);
    // The limit is on the squared speed, so it stands for a speed of 0.1: a place moving at 0.2
    // gives 0.04 and counts as moving.
    record.moving = qel::Vector3LengthSquared(motion) > kJumpMovingTargetSpeedSquared ? 1 : 0;
    const Instance* owner = MarkupItem::IsAttachedToInstance(best.item) ? best.item->owner : nullptr;
    record.ownerId = owner != nullptr ? owner->introUniqueID : 0u;
    for (int32_t i = 0; i < 3; ++i) record.allowedHeights[i] = descriptor != nullptr ? descriptor->launchYaw180[i] : 0u;
    // Microseconds become whole milliseconds, rounded down: 2500999 is stored as 2500.
    record.ticks[0] = gGT.playTimeMicroseconds / 1000u;
    // Without a linked instance the owner is cleared, so no carrier of an earlier jump stays in
    // the record.
    if (linked != nullptr)
        record.owner = *linked;
    else
        record.owner.Set(nullptr);
    if (search.player != nullptr) {
        search.player->m_launchVelocity = qel::Vector4(launch.x, launch.y, launch.z, 0.0f);
        search.player->m_launchTime = descriptor != nullptr ? descriptor->leadTime : 0.0f;
    }
}

// Index 0 is the player's present contact; any other index gives the target contact.
const JumpContact& JUMP_SearchContact(int32_t which) { return which == 0 ? s_currentContact : s_targetContact; }

// Tests the winner against the descriptor's last rule set; without one it passes untouched. A
// refusal is also written into the status, which is what JUMP_SearchTargets reads, as it ignores
// the returned value.
bool JUMP_CheckFinalRules(JumpScore& best, const JumpRuleContext& search) {
    const JumpDescriptor* descriptor = DescriptorOf(search);
    if (descriptor == nullptr || descriptor->finalRules.IsNull()) return true;
    const JumpRuleSet* rules = descriptor->finalRules.Get();
    JumpCandidate check;
    // Rules work on candidates, so one is rebuilt from the score. Its tags are copied back even
    // when the set fails, as rules that passed before the failure may have added some.
    JumpCheck_InitFromResult(check, best, search.baseArc);
    const bool passed =
        JumpFilter_TargetTypeAllowed(rules, best.item) && JumpRuleSet_Check(rules, check, search, true);
    best.destinationBits = check.destinationBits;
    if (!passed) best.status = kJumpStatusRefused;
    return passed;
}

// Returns true for a chosen landing, or for a free flight that hits something. False does not mean
// the record is unchanged: a free flight that meets nothing still fills it.
bool JUMP_SearchTargets(Player* player, MarkupAttachRecord& record, int32_t descriptorId) {
    if (player == nullptr || player->m_instance == nullptr) return false;
    Instance* instance = player->m_instance;
    const JumpDescriptor* descriptor = JUMP_FindDescriptor(PLAYER_GetObjectData(instance), descriptorId);
    if (descriptor == nullptr) return false;
    // Cleared only after the early returns, so a call without a player, instance or descriptor
    // leaves the previous search's lists readable.
    s_candidates.Clear();
    s_extra.Clear();
    s_scores.Clear();
    JUMP_ResetAppendReports();
    // Copied before anything is cleared or filled: the fallback paths need the record as the
    // caller passed it, to restore it or to take its owner.
    const MarkupAttachRecord saved = record;
    Player_ClearJumpState(player);

    // Where the player is on markup now, and where the record points.
    const qel::Vector4& at = player->m_attachRecord.point;
    JumpContact_Init(s_currentContact, player->m_support, player->m_attachRecord.position,
                     Vector3(at.x, at.y, at.z, 0.0f), 0.0f, 0.0f, Vector3());
    const qel::Vector4& target = record.point;
    const qel::Vector4& launched = record.launchVector;
    JumpContact_Init(s_targetContact, record.item, record.position, Vector3(target.x, target.y, target.z, 0.0f),
                     record.timeToTarget, descriptor->leadTime > 0.0f ? descriptor->leadTime : 0.0f,
                     Vector3(launched.x, launched.y, launched.z, 0.0f));

    // The jump leaves along the way the player faces.
    const float launchYaw = instance->rotation.z;
    Vector3 launch;
    JUMP_ComputeLaunchVector(player, descriptor, descriptorId, descriptor->launchMode, launch);
    Vector3 support;
    qel::InstanceHandle linked;
    JUMP_RecordSupportVelocity(support, linked, player, record, descriptor, launchYaw, launch, false);
    if (descriptor->launchMode == kJumpLaunchCarriesVelocity) {
        // The player's own motion goes along: its velocity by the carry-over
        // scale, y turned over, from the player's frame into the world.
        Vector3 own = INSTANCE_GetStoredVelocity(instance) * player->launchVelocityScale;
        own.y = -own.y;
        support = support + player->ToWorldAxes(own);
        support.w = 0.0f;
    }
    JUMP_BuildQuery(player, s_query, descriptor, launch, support, launchYaw, instance->position, 0, descriptorId);
    JumpRuleContext search;
    search.player = player;
    search.instance = instance;
    search.query = &s_query;
    search.extraCandidates = &s_extra;
    // Must come before filtering and scoring: the base arc is handed over here and read by the
    // scores, the final rules and the free flight.
    JUMP_GatherCandidates(instance, s_query, s_candidates, search.baseArc);

    // A pre-filter keeps only what its destinations take.
    const JumpDestinationList* prefilter = descriptor->typeFilter.IsNull() ? nullptr : descriptor->typeFilter.Get();
    // Without the prefilter flag the type filter list has no effect on this search.
    if (prefilter != nullptr && (prefilter->flags & kJumpDestinationPrefilter) != 0) {
        JUMP_PrefilterCandidates(prefilter, search, s_candidates);
        // The kept candidates replace the whole list, so a pre-filter that keeps nothing leaves
        // nothing to score.
        s_candidates = s_extra;
    }
    const JumpDestinationList* tagging =
        descriptor->destinations.IsNull() ? nullptr : descriptor->destinations.Get();

    // Only the candidates the validators pass and whose launch onto the
    // landing can be solved under the jump's height cap are scored; they stay
    // listed.
    const JumpRuleSet* validators = descriptor->validators.IsNull() ? nullptr : descriptor->validators.Get();
    // The list is compacted in place. As kept never passes i, no unread candidate is overwritten:
    // when only the second of four fails, the third moves to slot 1, the fourth to slot 2, and the
    // list shrinks to 3.
    int32_t kept = 0;
    JumpScore work;
    JumpScore solved;
    Vector3 launchPoint;
    for (int32_t i = 0; i < s_candidates.Count(); ++i) {
        JumpCandidate& c = s_candidates[i];
        if (validators != nullptr && (!JumpFilter_MarkupTypeAllowed(c.item, validators) ||
                                      !JumpRuleSet_Check(validators, c, search, true)))
            continue;
        // Used as a yes or no test; the solved launch is not what gets scored.
        if (!JumpCandidate_ComputeLaunch(player, c, solved, launchPoint, descriptorId)) continue;
        // Tags must be set before scoring, because the score copies them and terms of kind 5 read
        // them.
        if (tagging != nullptr) JUMP_MatchDestination(tagging, search, c, false, false);
        // A repeat is compared with the last kept candidate, not the last one seen. The work
        // record is then left as it is and appended again, which saves the scoring and still gives
        // each listed candidate its own score entry.
        const bool repeat = kept > 0 && SameLanding(c, s_candidates[kept - 1]);
        if (kept != i) s_candidates[kept] = c;
        ++kept;
        if (!repeat) JUMP_ScoreCandidate(work, search, s_candidates[kept - 1]);
        if (!JumpResult_Append(s_scores, work)) {
            --kept;   // the list is full: the candidate goes unscored and unlisted
            break;
        }
    }
    s_candidates.Resize(kept);

    JumpChoiceRules rules;
    rules.cost = &ChoiceCost;
    rules.blocked = &ChoiceBlocked;
    // Points to a local, so the rules are valid only within this call.
    rules.context = &search;
    JumpScore best;
    // A player driven from the partner's machine takes the partner's
    // landing, not one of its own.
    const InstanceNetworkController* net = INSTANCE_GetNetController(instance);
    const bool remote = net != nullptr && (net->flags & InstanceNetworkController::kStateRemoteControlled) != 0;
    // For a remotely controlled player the choice is skipped, and the search goes on to the free
    // flight or the restore below.
    bool found = !remote && JUMP_ChooseBest(s_scores, JUMP_WantsHighestChoice(descriptor), rules, best);
    if (found) JUMP_CheckFinalRules(best, search);
    found = found && best.status != kJumpStatusRefused;
    float score = 0.0f;
    bool committed = true;
    if (found) {
        JumpRecord_FillFromCandidate(record, best, search, launch, linked.Get() != nullptr ? &linked : nullptr);
        // Scored again after the final rules, whose tags may have changed it. This value only
        // feeds the trace.
        score = JumpCandidate_Score(best, search);
    } else if ((descriptor->flags & kJumpFreeWhenNothingFound) != 0 || player->m_support == nullptr) {
        // No landing: the jump goes where its arc takes it, stopped by the
        // first thing in the way; it answers whether something is.
        JUMP_RecordSupportVelocity(support, linked, player, saved, descriptor, launchYaw, launch, true);
        MarkupAttachRecord free;
        free.arc = search.baseArc;
        Vector3 turned;
        // The query's launch is turned by the launch yaw into the world before the support
        // velocity, already in world axes, is added.
        qel::Vector3RotateAboutZ(turned, s_query.launch, launchYaw);
        free.arc.velocity = support + turned;
        free.arc.velocity.w = 0.0f;
        free.launchVector = qel::Vector4(launch.x, launch.y, launch.z, 0.0f);
        free.timeToTarget = free.arc.timeLimit;
        Vector3 hit;
        found = JUMP_SweepArc(free.arc, hit, instance, Vector3());
        // With nothing in the way the landing is where the arc stands at its time limit.
        const Vector3 landing = found ? hit : free.arc.PositionAt(free.arc.timeLimit);
        const bool keepsLinked = (descriptor->flags & kJumpUseRecordSupport) != 0;
        Player_BuildMarkupFrame(player, record, &free, launchYaw, Vector3(), 0, landing, keepsLinked ? &saved : nullptr);
        // The flight the in-air target gives the player: the arc's own launch,
        // so the take-off leaves the ground.
        record.flight.velocity = qel::Vector4(free.arc.velocity.x, free.arc.velocity.y, free.arc.velocity.z, 0.0f);
        const Vector3 local = player->RotateToLocal(free.arc.velocity);
        record.flight.localVelocity = qel::Vector4(local.x, local.y, local.z, 0.0f);
        record.flight.launchYaw = launchYaw;
    } else {
        // The player is on markup and the descriptor does not allow a free flight, so the record
        // is put back and the target ids below keep their values.
        record = saved;
        committed = false;
    }
    if (committed) {
        // Compared by address: the id is stored only when the caller passed one of the player's
        // own two targets. It is stored for a free flight too, even if that returns false.
        if (&record == &player->m_jumpTarget) player->m_jumpTargetId = descriptorId;
        if (&record == &player->m_jumpTarget2) player->m_jumpTarget2Id = descriptorId;
    }
    TraceSearch(player, record, found, score);
    return found;
}
