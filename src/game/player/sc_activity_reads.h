// What the player's activity functions read of their agent: a state
// property with the activity's own default, and the owner's processors.
#pragma once
#include <cstdint>

#include "anim/anim_component.h"
#include "game/player/state_control.h"
#include "instance/instance.h"

// Float / bool property `id` of the current state, `fallback` when absent.
inline float SCActivity_Float(const Agent* agent, int32_t id, float fallback) {
    float value = fallback;
    agent->ReadFloatProperty(id, &value);
    return value;
}
inline bool SCActivity_Bool(const Agent* agent, int32_t id, bool fallback) {
    uint8_t value = fallback ? 1 : 0;
    if (id >= 0 && id < kLinkCount) agent->links[id].ReadBool(&value);
    return value != 0;
}
// Processor `index` of the owner instance, or null.
inline AnimProcessor* SCActivity_OwnerProcessor(const Agent* agent, int32_t index) {
    Instance* owner = agent->owner;
    return owner != nullptr && owner->anim != nullptr ? owner->anim->GetProcessor(index) : nullptr;
}
