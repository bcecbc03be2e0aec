// The targeting's work for the combat states: the random events sent to its
// linked objects, the upper body's look at the target, and the finishing
// grab, paired move and held target the states start and end.
#include <cstdint>

#include "anim/anim_component.h"
#include "anim/look_at_controller.h"
#include "core/math/random.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "objects/small/gear_item.h"
#include "objects/family/launch_aim.h"
#include "objects/family/object_data_ref.h"

namespace {

constexpr int32_t kLookRequestType = 3;
constexpr int32_t kLookModeLocked = 5;
constexpr int32_t kLookModeFree = 7;
constexpr float kLookBlendTime = 3.0f;
constexpr uint32_t kProcessorLocked = 0x20;
constexpr uint32_t kAimedAlongStick = 0x80000;

// The upper-body agent's processor, which tells a locked aim by its flags.
const AnimProcessor* UpperProcessor(const Player* player) {
    // Each missing link gives null, which UpdateLookAt treats as an aim that is not locked.
    if (player == nullptr || player->m_stateControl == nullptr) return nullptr;
    const Agent* upper = player->m_stateControl->GetAgent(1);
    return upper != nullptr ? upper->Processor() : nullptr;
}

}  // namespace

// Walks the linked entries in order, makes one random draw for each it visits and returns how many
// messages were posted, not how many draws succeeded. Columns 0 and 1 pick an entry's own chance;
// any other column uses 1.0.
int32_t PlayerTargeting::FireLinkedEvents(int32_t column) {
    // The count is clamped to the array, so a negative one visits nothing and one that is too
    // large stops at the capacity.
    const int32_t count = notifyCount < 0 ? 0 : (notifyCount > kNotifyCapacity ? kNotifyCapacity : notifyCount);
    int32_t posted = 0;
    for (int32_t i = 0; i < count; ++i) {
        NotifyEntry& entry = notifyList[i];
        const float chance = column == 0 ? entry.chance[0] : (column == 1 ? entry.chance[1] : 1.0f);
        const float draw = static_cast<float>(qel::NextRandom15()) / 32767.0f;
        // Equality passes, so a chance of 1.0 cannot fail. With chance 0.5, a raw draw of 16383
        // gives about 0.49998 and fires, while 16384 gives about 0.50002 and is skipped. A skipped
        // entry never reaches its stop flag.
        if (chance < draw) continue;
        if (Instance* instance = entry.instance.Get()) {
            INSTANCE_PostMessage(instance, kMessageTargetNotify, 0);
            ++posted;
        }
        // This sits outside the handle test: an entry that wins its draw ends the walk even if its
        // instance is gone and nothing was posted. Column 2 ignores stop flags and visits the
        // whole list.
        if (entry.stop && column != 2) break;
    }
    return posted;
}

// Settles a look point and a locked or free mode first, then moves the player's two look-at
// controllers to match. `enable` is only a wish: it is cleared below when no usable point exists.
void PlayerTargeting::UpdateLookAt(bool enable) {
    qel::Vector3 point;
    bool locked = false;
    if (enable) {
        Instance* target = nullptr;
        if (overrideTarget.Get() != nullptr || currentTarget.Get() != nullptr) target = GetPreferredTarget();
        if (target != nullptr) {
            // With a target, only the override counts as locked; the upper body's processor flag
            // decides only when there is no target.
            locked = target == overrideTarget.Get();
        } else {
            const AnimProcessor* processor = UpperProcessor(player);
            locked = processor != nullptr && (processor->flags & kProcessorLocked) != 0;
        }
        // A target aimed along the stick has no point of its own to look at.
        if (target != nullptr && (target->flags & kAimedAlongStick) == 0) {
            GetTargetAimPoint(player, point, target, -1);
        } else if (player != nullptr) {
            point = player->m_grappleAimPoint;
            // The grapple aim point serves only while the player has a support; otherwise the look
            // is switched off, even if the caller asked for it.
            enable = player->m_support != nullptr;
        } else {
            enable = false;
        }
    }
    qel::LookAtControllerSet* set = player != nullptr ? player->m_lookAtControllers : nullptr;
    if (set == nullptr) return;
    if (!enable) {
        for (int32_t i : {qel::LookAtControllerSet::kFreeAim, qel::LookAtControllerSet::kLocked})
            if (set->Get(i)->IsEnabled()) qel::LookAtController::Disable(set, i);
        return;
    }
    qel::LookAtRequest request;
    request.type = kLookRequestType;
    request.point = point;
    request.mode = locked ? kLookModeLocked : kLookModeFree;
    request.owner = owner != nullptr ? owner : (player != nullptr ? player->m_instance : nullptr);
    const int32_t use = locked ? qel::LookAtControllerSet::kLocked : qel::LookAtControllerSet::kFreeAim;
    set->Get(use)->Enable(request, kLookBlendTime);
    // `1 - use` picks the other controller, which relies on the two indices being 0 and 1. Both
    // blends take the same time, so one look fades in as the other fades out.
    qel::LookAtController* other = set->Get(1 - use);
    if (other->IsEnabled()) other->BlendOut(kLookBlendTime);
}

void PlayerTargeting::PairedMoveStep(float frameTime) {
    // The time is held, not reset, while input is disabled, and resumes from the same value.
    if (!TestFlag(targeting_flag::kPairedMove) || player == nullptr || !player->IsInputEnabled()) return;
    pairedMoveTime += frameTime;
}


bool PlayerTargeting::ItemRangeTest() const {
    constexpr int32_t kGearList = 3;
    const Inventory* inventory = player != nullptr ? player->m_inventory : nullptr;
    if (inventory == nullptr || owner == nullptr) return false;
    const Instance* item = inventory->GetItemInstance(kGearList);
    const GearObjectRecord* record = GEAR_Record(item);
    // The launch record is read only where it lies inside the item's data.
    const GearLaunchRecord* launch = record != nullptr ? OBJDATA_Ref(item, record->launch) : nullptr;
    if (launch == nullptr) return false;
    const float radius = launch->range[0][1];
    const qel::Vector3& point = player->m_grappleAimPoint;
    const float dx = point.x - owner->position.x, dy = point.y - owner->position.y;
    const float dz = point.z - (owner->position.z + kInteractionHeightOffset);
    // Comparing squares avoids a root. The test is strict: offsets of 300, 400 and 0 against a
    // radius of 500 compare 250000 with 250000 and fail, and a radius of 0 never passes.
    return dx * dx + dy * dy + dz * dz < radius * radius;
}
