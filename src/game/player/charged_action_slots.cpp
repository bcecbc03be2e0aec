/*
 * Fills one of a fixed table of slots with the target, options, aim point and durations of a
 * charged action. ChargedActionSlots_Aim reads the owner's second charge frame count, which serves
 * ChooseSlot as the limit for replacing a slot and SlotDuration as the full length.
 * ChargedActionSlots_Get hands out the table itself, so its callers work on the live slots.
 */
#include "game/player/charged_action_slots.h"

#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"

namespace {

ChargedActionSlot g_slots[kChargedActionSlotCount];

// With a count of 20 a fraction of 0.25 gives 5, while 1, -1 and NaN give the full 20.
float SlotDuration(float fraction, float count) { return fraction >= 0.0f && fraction < 1.0f ? fraction * count : count; }

// The slot a new action takes: free first, else the shortest second duration
// below the count.
int32_t ChooseSlot(float count) {
    for (int32_t i = 0; i < kChargedActionSlotCount; ++i)
        if ((g_slots[i].flags & ChargedActionSlot::kInUse) == 0) return i;
    // Reached when no slot is free. With a count of 20 and second durations 20, 5, 8, 5, 12 slot 1
    // is replaced; with 20 in all five none is.
    int32_t best = -1;
    for (int32_t i = 0; i < kChargedActionSlotCount; ++i) {
        const float d = g_slots[i].secondDuration;
        if (!(d < count)) continue;
        if (best < 0 || d < g_slots[best].secondDuration) best = i;
    }
    return best;
}

}  // namespace

ChargedActionSlot* ChargedActionSlots_Get() { return g_slots; }

void ChargedActionSlots_Clear() {
    for (ChargedActionSlot& slot : g_slots) slot = ChargedActionSlot{};
}

int32_t ChargedActionSlots_Aim(Instance* owner, const qel::InstanceHandle* target, int32_t bone, bool f8, bool f2,
                               bool f4, float d1, float d2) {
    if (target == nullptr) return -1;
    const PlayerObjectData* data = owner != nullptr ? PLAYER_GetObjectData(owner) : nullptr;
    const float count = data != nullptr ? static_cast<float>(data->aimTuning.chargeFrames[1]) : 0.0f;
    const int32_t index = ChooseSlot(count);
    if (index < 0) return -1;
    ChargedActionSlot& slot = g_slots[index];
    slot.target = *target;
    // Assigned, not or-ed, so the options of the slot's previous action are dropped.
    slot.flags = ChargedActionSlot::kInUse;
    Instance* instance = target->Get();
    if (instance != nullptr && (instance->flags & kInstanceFlagAttachedPart) == 0) {
        const Player* player = INSTANCE_GetPlayer(owner);
        qel::Vector3 point;
        if (GetTargetAimPoint(player, point, instance, bone)) slot.aimPoint = qel::Vector4(point.x, point.y, point.z, 0.0f);
    }
    if (f8) slot.flags |= ChargedActionSlot::kOption8;
    if (f2) slot.flags |= ChargedActionSlot::kOption2;
    if (f4) slot.flags |= ChargedActionSlot::kOption4;
    slot.firstDuration = SlotDuration(d1, count);
    slot.secondDuration = SlotDuration(d2, count);
    return index;
}
