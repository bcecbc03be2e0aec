/*
 * Builds a score record for one landing and picks the winner from a list of them. Init derives the
 * arrival time and how far the markup will have moved by then; JUMP_ChooseBest takes either the
 * cheapest record or the highest landing, passing over blocked ones. Cost and blocking come from
 * callbacks in the rules, and either may be null.
 */
#include "game/player/jump_choice.h"

#include "game/player/player_object_data.h"
#include "instance/instance.h"
#include "instance/markup_item.h"

using qel::Vector3;

namespace {

constexpr float kFarthest = 3.4028235e38f;

// The markup moves the landing place unless it rides on nothing or on a
// player (whose own motion the jump already follows).
bool MovesTheLanding(const MarkupItem* item) {
    if (item == nullptr || !MarkupItem::IsAttachedToInstance(item)) return false;
    return item->owner == nullptr || (item->owner->flags & kInstanceFlagPlayer) == 0;
}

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
    // The markup moves for the whole arrivalTime, not just the flight: time 0.75 with lead 0.25
    // gives 1, so a markup velocity of 3 along x shifts the landing by 3. The point itself stays
    // unshifted, so users must add markupShift.
    arrivalTime = time_ + lead;
    point = point_;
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
            // Cost is compared first, so the blocked test runs only for a record that would take
            // the lead. The strict test keeps the earlier of two equal costs.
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
            // Heights within the band count as level, and the shorter flight wins. The first
            // unblocked record is far outside the band around -kFarthest, so it wins on height
            // alone.
            const bool level = z - bestZ < kJumpHighestBand && bestZ - z < kJumpHighestBand;
            const bool better = level ? record.time < bestTime : z > bestZ;
            if (!better) continue;
            bestZ = z;
            bestTime = record.time;
            best = &record;
        }
    }
    // Without a winner, out is left as it was.
    if (best == nullptr) return false;
    out.Copy(*best);
    return true;
}
