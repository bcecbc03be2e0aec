// What the player's activity functions read of their agent: a state
// property with the activity's own default, and the owner's processors.
#pragma once
#include <cmath>
#include <cstdint>

#include "anim/anim_component.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"

// Float / bool property `id` of the current state, `fallback` when absent.
inline float SCActivity_Float(const Agent* agent, int32_t id, float fallback) {
    float value = fallback;
    agent->ReadFloatProperty(id, &value);
    return value;
}
inline bool SCActivity_Bool(const Agent* agent, int32_t id, bool fallback) {
    bool value = fallback;
    agent->ReadBoolProperty(id, &value);
    return value;
}
// Processor `index` of the owner instance, or null.
inline AnimProcessor* SCActivity_OwnerProcessor(const Agent* agent, int32_t index) {
    Instance* owner = agent->owner;
    return owner != nullptr && owner->anim != nullptr ? owner->anim->GetProcessor(index) : nullptr;
}
// The instance's facing axis: the negated second row of its world matrix
// (the yaw's forward before the instance has bones).
inline qel::Vector3 SCActivity_ForwardAxis(const Instance* instance) {
    if (instance->boneMatrices == nullptr) {
        const float yaw = instance->rotation.z;
        return qel::Vector3(std::sin(yaw), -std::cos(yaw), 0.0f);
    }
    const qel::Matrix4& w = instance->boneMatrices[0];
    return qel::Vector3(-w.m[1][0], -w.m[1][1], -w.m[1][2]);
}
