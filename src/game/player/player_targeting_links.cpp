// The targeting's close-combat links: the hit list of the current attack,
// the melee references, the attack link and the list told when a move ends.
#include "game/player/player_targeting.h"

#include "core/math/random.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "instance/instance.h"
#include "instance/instance_attach.h"
#include "instance/instance_message.h"
#include "instance/instance_target_points.h"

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

int32_t PlayerTargeting::NotifyListEntries(int32_t type) {
    if (type < 0 || type > 2) return 0;
    const int32_t count = notifyCount < 0 ? 0 : (notifyCount > kNotifyCapacity ? kNotifyCapacity : notifyCount);
    int32_t posted = 0;
    for (int32_t i = 0; i < count; ++i) {
        NotifyEntry& entry = notifyList[i];
        const float chance = type == 2 ? 1.0f : entry.chance[type];
        const float draw = static_cast<float>(qel::NextRandom15()) / 32768.0f;
        if (draw >= chance) continue;
        if (Instance* instance = entry.instance.Get()) {
            INSTANCE_PostMessage(instance, kMessageTargetNotify, 0);
            ++posted;
        }
        if (type != 2 && entry.stop) break;
    }
    return posted;
}

bool GetTargetAimPoint(const Player*, qel::Vector3& out, const Instance* target, int32_t point) {
    if (target == nullptr) return false;
    if (!INSTANCE_GetTargetPointPosition(out, target, point)) out = target->position;
    return true;
}
