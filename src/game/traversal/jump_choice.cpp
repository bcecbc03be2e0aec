/*
 * Scored records are filled here, one is picked from a list, and the yaw for a landing is worked
 * out. JUMP_ChooseBest judges records through the two callbacks in the rules and hands back a
 * copy, so the result does not depend on the list afterwards. JUMP_LandingYaw either follows the
 * path of the jump or falls through to JUMP_MarkupLandingYaw, which reads the markup's geometry
 * and the player's tuning. Copying jump targets between paired players is separate and works on
 * the player objects directly.
 */
#include "game/traversal/jump_choice.h"

#include <cmath>

#include "game/traversal/markup_geometry.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "instance/record/player_tuning.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "game/player/player_markup_tuning.h"

using qel::Vector3;

namespace {

// Starting bound for both choices. The comparisons against it are strict, so a cost equal to it
// cannot be chosen.
constexpr float kFarthest = 3.4028235e38f;

// The markup moves the landing place unless it rides on nothing or on a
// player (whose own motion the jump already follows).
bool MovesTheLanding(const MarkupItem* item) {
    if (item == nullptr || !MarkupItem::IsAttachedToInstance(item)) return false;
    // An attached item without an owner record still counts as moving.
    return item->owner == nullptr || (item->owner->flags & kInstanceFlagPlayer) == 0;
}

// Markup types landed on facing whichever way the jump came.
constexpr int32_t kTypeAnyFacingA = 14;
constexpr int32_t kTypeAnyFacingB = 13;
constexpr int32_t kTypeAnyFacingC = 6;
constexpr int32_t kTypeFlatWhenLevel = 4;
constexpr int32_t kTypeByNormal = 9;
constexpr uint32_t kFlagFacingOnly = 0x4000;
// The fraction of an along value stays below 1, so the end margin is measured back from just under
// 1.
constexpr float kLastFraction = 0.999999f;

Vector3 Normalized(const Vector3& v) {
    Vector3 out = v;
    qel::Vector3Normalize(out);
    return out;
}

float YawAgainst(const Vector3& v) { return qel::Vector3ToYaw(v * -1.0f); }

Vector3 SegmentFacing(const Player* player, const MarkupItem* item, int32_t segment, const Vector3& point) {
    Vector3 f;
    MARKUP_GetFacingDirection(f, player, item, segment, point);
    return Normalized(f);
}

// Without a blocked callback nothing is blocked.
bool Blocked(const JumpChoiceRules& rules, const JumpScore& record) {
    return rules.blocked != nullptr && rules.blocked(record, rules.context);
}

}  // namespace

void JumpScore::Init(MarkupItem* item_, int32_t segment_, float time_, float lead, const Vector3& point_,
                     const Vector3& arrivalVelocity_, const JumpArc& arc_, float clearanceHeight_, float landingYaw_,
                     float along_, uint8_t rising_, uint16_t destinationBits_) {
    item = item_;
    segment = segment_;
    time = time_;
    arrivalTime = time_ + lead;
    point = point_;
    // Needs arrivalTime, which is set above. With a time of 0.8, a lead of 0.2 and markup moving
    // at 100 units per second, the shift is 100 units.
    markupShift = MovesTheLanding(item_) ? MARKUP_GetPointVelocity(item_, point_) * arrivalTime : Vector3();
    arrivalVelocity = arrivalVelocity_;
    up = Vector3(0.0f, 0.0f, 1.0f, 0.0f);
    arc = arc_;
    arcCopy = arc_;
    clearanceHeight = clearanceHeight_;
    groundDrop = 0.0f;
    landingYaw = landingYaw_;
    along = along_;
    status = kJumpCandidateNew;
    rising = rising_;
    destinationBits = destinationBits_;
}

bool JUMP_WantsHighestChoice(const JumpDescriptor* descriptor) {
    return descriptor != nullptr && (descriptor->flags & kJumpApexMode) != 0 && descriptor->choiceOptions[1] == 0;
}

bool JUMP_ChooseBest(const qel::DynArray<JumpScore>& scored, bool highest, const JumpChoiceRules& rules,
                     JumpScore& out) {
    const JumpScore* best = nullptr;
    if (!highest) {
        float bestCost = kFarthest;
        for (const JumpScore& record : scored) {
            const float cost = rules.cost != nullptr ? rules.cost(record, rules.context) : 0.0f;
            // The cost is tested first, so the blocked callback runs only for a record that would
            // take the lead. Equal costs keep the earlier record; with no cost callback every cost
            // is 0 and the first unblocked record wins.
            if (cost < bestCost && !Blocked(rules, record)) {
                bestCost = cost;
                best = &record;
            }
        }
    } else {
        float bestZ = -kFarthest;
        float bestTime = kFarthest;
        for (const JumpScore& record : scored) {
            if (Blocked(rules, record)) continue;
            const float z = record.point.z;
            // The band is measured from the current best, which can move down as well as up. With
            // a best of z 100.5 at time 0.9, a record of z 99.8 at time 0.5 is level and quicker,
            // so it wins and the band then sits around 99.8. The first unblocked record is far
            // outside the band of the starting bound and wins by height.
            const bool level = z - bestZ < kJumpHighestBand && bestZ - z < kJumpHighestBand;
            const bool better = level ? record.time < bestTime : z > bestZ;
            if (!better) continue;
            bestZ = z;
            bestTime = record.time;
            best = &record;
        }
    }
    if (best == nullptr) return false;
    out.Copy(*best);
    return true;
}

float JUMP_MarkupLandingYaw(const Player* player, float launchYaw, const JumpCandidate& candidate) {
    const MarkupItem* item = candidate.item;
    Vector3 f = SegmentFacing(player, item, candidate.segment, candidate.point);
    if (item == nullptr) return YawAgainst(f);
    if ((item->flags & kJumpMarkupFlagLedge) != 0) {
        Vector3 a, b;
        const float length = MarkupItem::GetSegment(item, candidate.segment, a, b) ? qel::Vector3Distance(a, b) : 0.0f;
        // The margins are fractions of the segment: one of no length has none.
        if (length > 0.0f) {
            const PlayerMarkupTuning* tuning =
                PLAYER_GetMarkupTuning(player != nullptr ? player->m_instance : nullptr, item);
            // The whole part of along is the segment, the rest the place on it. On a segment 200
            // long with an endReach of 30, the end margin starts at about 0.85, so an along of 3.9
            // blends with segment 4 if there is one.
            const float frac = candidate.along - std::floor(candidate.along);
            const float startFrac = tuning != nullptr ? static_cast<float>(tuning->startReach) / length : 0.0f;
            const float endFrac =
                kLastFraction - (tuning != nullptr ? static_cast<float>(tuning->endReach) / length : 0.0f);
            const bool closed = (item->flags & kMarkupFlagClosed) != 0;
            const int32_t last = item->segmentCount - 1;
            // Stays -1 at the outer ends of an open item, which then get no blend. A closed item
            // wraps between its last segment and segment 0.
            int32_t neighbour = -1;
            if (frac > endFrac)
                neighbour = candidate.segment < last ? candidate.segment + 1 : (closed ? 0 : -1);
            else if (frac < startFrac)
                neighbour = candidate.segment > 0 ? candidate.segment - 1 : (closed ? last : -1);
            // A closed item of one segment wraps onto itself and is skipped here. Both facings
            // have unit length, so their normalised sum points midway between them.
            if (neighbour >= 0 && neighbour != candidate.segment)
                f = f + SegmentFacing(player, item, neighbour, candidate.point);
        }
        return YawAgainst(Normalized(f));
    }
    // Tested before the type, so with this flag even an item of type 9 uses its facing and not its
    // normal.
    if ((item->flags & kFlagFacingOnly) != 0) return YawAgainst(f);
    const int32_t type = MarkupItem::GetMarkupType(item);
    if (type == kTypeByNormal) {
        Vector3 n;
        MarkupItem::GetNormal(n, item, candidate.segment);
        return YawAgainst(n);
    }
    // Type 4 keeps the launch yaw only while the item is horizontal enough; otherwise it takes the
    // facing like the remaining types.
    if (type == kTypeAnyFacingA || type == kTypeAnyFacingB || type == kTypeAnyFacingC ||
        (type == kTypeFlatWhenLevel && MARKUP_IsHorizontalEnough(item)))
        return launchYaw;
    return YawAgainst(f);
}

float JUMP_LandingYaw(const Player* player, const JumpCandidate& candidate, const Vector3& startAtArrival,
                      const Vector3& launchVelocity, float launchYaw, bool apexMode) {
    // Includes the markup's shift, so the path leads to where the landing place will be at
    // arrival.
    const Vector3 d = candidate.point + candidate.markupShift - startAtArrival;
    // Level means the horizontal length is at least a third of the height difference: 30 across
    // and 80 up passes (30 against 26.7), 20 across and 80 up does not.
    const bool pathLevel = qel::Vector3LengthXY(d) >= std::fabs(d.z) / 3.0f;
    const bool launchLevel = qel::Vector3LengthXY(launchVelocity) >= std::fabs(launchVelocity.z) / 3.0f;
    if (pathLevel && launchLevel && !apexMode) return qel::Vector3ToYaw(Vector3(d.x, d.y, 0.0f, 0.0f));
    return JUMP_MarkupLandingYaw(player, launchYaw, candidate);
}

void JUMP_ShareJumpTargets(bool found) {
    if (!found) return;
    Player* first = PlayerManager::GetPlayer(0);
    Player* second = PlayerManager::GetPlayer(1);
    if (first == nullptr || second == nullptr) return;
    // Only player 0's pairing state is consulted; player 1's is not read.
    const int32_t state = first->m_singlePlayerData.m_state;
    if (state != 1 && state != 2) return;
    // Player 0 is the source when its leader field is set, otherwise player 1. The receiver's own
    // targets are overwritten.
    const Player* from = first->m_singlePlayerData.m_leader != 0 ? first : second;
    Player* to = from == first ? second : first;
    to->m_jumpTarget = from->m_jumpTarget;
    to->m_jumpTarget2 = from->m_jumpTarget2;
    to->m_jumpTargetId = from->m_jumpTargetId;
    to->m_jumpTarget2Id = from->m_jumpTarget2Id;
}
