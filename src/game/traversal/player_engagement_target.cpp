// The walk into an engaged object's frame: the approach chosen among the
// candidate animation lists, the goal frame handed to the player, and the
// attach routine that installs the target.
#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_processor.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "game/traversal/markup_attach_entry.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/record/instance_handle.h"

using qel::Vector3;

namespace {

constexpr float kEngageTwoPi = 6.28318530717959f;
// Candidates scoring within this of the best win by playing shorter.
constexpr float kEngageScoreMargin = 0.05f;
// Track time that weighs as much as a whole distance or a whole turn.
constexpr float kEngageLengthScale = 5000.0f;
// The engagement mode bits that measure and keep heights.
constexpr uint8_t kEngageKeepHeight = 0x30;
const Vector3 kEngageUp(0.0f, 0.0f, 1.0f, 0.0f);

// The engaged object while it is live (its record is not recycled), and the
// player has an engagement helper; else null.
Instance* EngagedInstance(const Player* player) {
    if (player == nullptr || player->m_engagement == nullptr) return nullptr;
    qel::InstanceHandle handle;
    handle.Set(player->engagedObject);
    return handle.Get();
}

float EngageYawOf(const qel::Quat& q) {
    return qel::Vector3ToYaw(qel::QuatRotated(q, Vector3(0.0f, -1.0f, 0.0f, 0.0f)));
}

float EngageDistance(const Vector3& a, const Vector3& b, bool threeD) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = threeD ? a.z - b.z : 0.0f;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The goal position with the player's own height unless the mode keeps the
// goal's.
Vector3 EngageGoalPosition(const PlayerEngagement& engagement, const Instance* instance, uint8_t mode) {
    Vector3 goal(engagement.worldPoint.x, engagement.worldPoint.y, engagement.worldPoint.z, 0.0f);
    if ((mode & kEngageKeepHeight) == 0 && instance != nullptr) goal.z = instance->position.z;
    return goal;
}

}  // namespace

const AnimRequestList* EngagementAnimTarget::ChooseApproach(const AnimProcessor*, const qel::AnimTarget& candidates,
                                                            const Instance* player, const Vector3& goalPosition,
                                                            const qel::Quat& goalRotation, uint8_t modeByte) {
    if (player == nullptr) return nullptr;
    const bool threeD = (modeByte & kEngageKeepHeight) != 0;
    const float D = EngageDistance(player->position, goalPosition, threeD);
    const float Y = qel::AngleDifference(player->rotation.z, EngageYawOf(goalRotation));
    const AnimRequestList* best = nullptr;
    float bestScore = INFINITY, bestLength = INFINITY;
    for (int32_t c = 0; c < candidates.entries.Count(); ++c) {
        const auto* list = static_cast<const AnimRequestList*>(candidates.entries[c]);
        const int32_t n = list == nullptr || list->count < 0
                              ? 0
                              : (list->count > kAnimRequestSetTracks ? kAnimRequestSetTracks : list->count);
        if (n == 0) continue;   // an empty list reaches nothing
        Vector3 reached = player->position;
        float yaw = player->rotation.z, turned = 0.0f, length = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            // The plain animation's root motion, mirrored by the request.
            AnimTrackRequest plain = list->tracks[i];
            const bool mirror = (plain.flags & kTrackRequestMirror) != 0;
            plain.flags = static_cast<int16_t>(plain.flags & ~kTrackRequestMirror);
            Vector3 offset;
            AnimTrack_GetRootOffset(offset, plain);
            Vector3 turn;
            qel::QuatToRotationVector(turn, GetAnimRootRotation(plain));
            float dyaw = turn.z;
            if (mirror) {
                offset.x = -offset.x;
                dyaw = -dyaw;
            }
            qel::Quat facing;
            qel::QuatFromAxisAngle(facing, kEngageUp, yaw);
            reached = reached + qel::QuatRotated(facing, offset);
            yaw += dyaw;
            turned += dyaw;
            length += AnimTrack_GetLength(list->tracks[i]);
        }
        // At the goal already: every list reaches it equally well.
        const float position = D > 0.0f ? EngageDistance(reached, goalPosition, threeD) / D : 0.0f;
        const float score = position + std::fabs(qel::AngleWrapPi(Y - turned)) / kEngageTwoPi + length / kEngageLengthScale;
        if (score < bestScore + kEngageScoreMargin && (score < bestScore || length < bestLength)) {
            best = list;
            bestScore = score;
            bestLength = length;
        }
    }
    return best;
}

void EngagementAnimTarget::Apply(AnimProcessor* processor) {
    Instance* instance = processor != nullptr ? processor->instance : nullptr;
    Player* player = instance != nullptr ? INSTANCE_GetPlayer(instance) : nullptr;
    if (player == nullptr || EngagedInstance(player) == nullptr) return;
    const PlayerEngagement& engagement = *player->m_engagement;
    const uint8_t mode = player->EngagementModeByte();
    const Vector3 goal = EngageGoalPosition(engagement, instance, mode);
    const AnimRequestList* list = ChooseApproach(processor, *this, instance, goal, engagement.orientation, mode);
    player->animTargetPosition = goal;
    player->animTargetRotation = engagement.orientation;
    processor->SetAlignTargetAtAnimEnd(engagement.orientation, goal);
    AnimTarget_TraceApply(player, "engagement", goal);
    if (list != nullptr) AnimTarget_ApplyTrackList(processor, *list);
}

void MarkUpAttach_SetEngagementTarget(Agent* agent, bool) {
    Player* p = agent->player;
    if (EngagedInstance(p) == nullptr) return;
    const PlayerEngagement& engagement = *p->m_engagement;
    p->animTargetPosition = Vector3(engagement.worldPoint.x, engagement.worldPoint.y, engagement.worldPoint.z, 0.0f);
    p->animTargetRotation = engagement.orientation;
    // An engagement whose record has a mode of its own is lined up by its
    // states, not walked into.
    if (engagement.recordMode != 0) return;
    MarkUpAttach_InstallTarget(agent, PLAYER_NewAnimTarget<EngagementAnimTarget>());
}
