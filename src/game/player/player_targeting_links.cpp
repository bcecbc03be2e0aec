// The targeting's close-combat links: the hit list of the current attack,
// the melee references, the attack link and the list told when a move ends.
#include "game/player/player_targeting.h"

#include <cmath>

#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/messages/instance_query.h"
#include "instance/record/instance_target_points.h"

void PlayerTargeting::ClearHitList() {
    for (Instance*& hit : hitList) hit = nullptr;
}

void PlayerTargeting::ClearMeleeRefs() {
    focusTarget = qel::InstanceHandle{};
    aimTargetB = qel::InstanceHandle{};
    secondaryCharge.Release();
    ClearFlag(targeting_flag::kMarkerChoiceA);
    ClearFlag(targeting_flag::kMarkerChoiceB);
}

void PlayerTargeting::ReleaseAttackLink() {
    // Before the attack's animation event the target still waits for the
    // blow; it is told the attack is off.
    const Agent* agent0 =
        player != nullptr && player->m_stateControl != nullptr ? player->m_stateControl->GetAgent(0) : nullptr;
    if (Instance* target = attackTarget.Get(); target != nullptr && agent0 != nullptr &&
                                               agent0->motion.animEventCounter <= 0)
        INSTANCE_PostMessage(target, kMessageAttackLinkEnded, 0);
    if (owner != nullptr && owner->attachment.parentInstance != nullptr) INSTANCE_Detach(&owner->attachment);
    attackTarget = qel::InstanceHandle{};
    for (AttackRecord& record : attackRecords) record.flags &= ~kAttackLinked;
    ClearFlag(targeting_flag::kFinishingGrab);
}

bool GetTargetAimPoint(const Player* player, qel::Vector3& out, const Instance* target, int32_t point) {
    if (target == nullptr) return false;
    if (!INSTANCE_GetTargetPointPosition(out, target, point)) out = target->position;
    // A focused marker aims where the target says its focus lies: the
    // answer may move the point it is handed.
    const PlayerTargeting* targeting = player != nullptr ? player->m_targeting : nullptr;
    if (targeting != nullptr && (targeting->primaryMarker.flags & TargetMarker::kFocus) != 0) {
        qel::Vector3 refined = out;
        INSTANCE_QueryWithData(const_cast<Instance*>(target), kQueryFocusAimPoint, reinterpret_cast<uintptr_t>(&refined));
        if (std::isfinite(refined.x) && std::isfinite(refined.y) && std::isfinite(refined.z)) out = refined;
    }
    return true;
}
