// The registry-default property functions that do more than store: the
// playback rate (ids 26 and 43) and the blend parameters (58-60).
#include <algorithm>

#include "anim/anim_component.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_properties_generic.h"
#include "game/statecontrol/sc_support_routines.h"
#include "instance/record/instance.h"
#include "physics/physics_proxy.h"

namespace {

constexpr float kMinimumRate = 0.001f;
constexpr int32_t kPropertyRate = 26;
constexpr int32_t kPropertyRate43 = 43;

bool IsRateType(int32_t type) { return type == 12 || type == 13 || type == 17 || type == 42; }

// The item of `id` that the pass now applying leaves in force: the first one
// met walking the current state, its parents, then the initial state (the
// pass's own order, where the most derived state wins). Null when the chain
// does not list the id.
const SCProperty* ChainItem(const Agent* agent, int32_t id) {
    const SCState* initial = agent->InitialState();
    const SCState* x = agent->current != nullptr ? agent->current : initial;
    while (x != nullptr) {
        const SCProperty* items = x->properties.Get();
        for (uint16_t i = 0; i < x->propertyCount; ++i)
            if (items[i].id == id) return &items[i];
        if (x->parent >= 0)
            x = agent->Parent(x);
        else if (initial != nullptr && x != initial)
            x = initial;
        else
            x = nullptr;
    }
    return nullptr;
}

// A rate item sets the processor's rate and the one-shot rate the next state
// animation takes; a false bool drops a pending one-shot rate.
void ApplyRate(Agent* agent, const SCProperty* item) {
    if (item->type == 2) {
        if ((item->value & 0xFF) == 0) agent->motion.oneShotRate = 0.0f;
        return;
    }
    const float rate = std::max(SCPROPERTY_GetRate(item), kMinimumRate);
    if (AnimProcessor* processor = agent->Processor()) processor->SetPlaybackRate(rate);
    agent->motion.oneShotRate = rate;
}

}  // namespace

float SCPROPERTY_GetRate(const SCProperty* item) {
    if (item == nullptr || !IsRateType(item->type)) return 0.0f;
    const float f = SCPROPERTY_GetFloat(item);
    // NaN reads as the minimum rather than reaching the processor.
    return f >= kMinimumRate ? f : kMinimumRate;
}

// Id 43 takes precedence: 26 applies only when the chain's 43 holds no rate,
// 43 whenever it does, so the result does not hang on the order of the items.
void SCPropertyFunction_PlaybackRate(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr) return;
    const SCProperty* other = ChainItem(agent, kPropertyRate43);
    if (other == nullptr || !IsRateType(other->type)) ApplyRate(agent, item);
    agent->StorePropertyValue(item);
}

void SCPropertyFunction_PlaybackRate43(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr) return;
    ApplyRate(agent, item);
    agent->StorePropertyValue(item);
}

void SCPropertyFunction_BlendParameter(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || item->type == 2) return;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    const int32_t slot = item->id - 58;
    if (slot >= 0 && slot < 3) processor->blendParams[slot] = SCPROPERTY_GetFloat(item);
}

void SCPropertyFunction_ProxyCollision(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->owner == nullptr) return;
    PhysicsProxy* proxy = agent->owner->physicsProxy;
    if (proxy == nullptr) return;
    const bool off = item->type == 2 && (item->value & 0xFF) != 0;
    if (off)
        proxy->DisableGeometry();
    else
        proxy->EnableCollision();
}

namespace {

const SCPropertyRow kDefaultProperties[] = {
    {8, &SCPropFunction_TrackBit3},
    {26, &SCPropertyFunction_PlaybackRate},
    {27, &SCPropFunction_AnimDuration},
    {43, &SCPropertyFunction_PlaybackRate43},
    {58, &SCPropertyFunction_BlendParameter},
    {59, &SCPropertyFunction_BlendParameter},
    {60, &SCPropertyFunction_BlendParameter},
    {308, &SCPropertyFunction_ProxyCollision},
    {0, &SCPropFunction_Default},
};

}  // namespace

const SCPropertyRow* SC_GetDefaultPropertyTable() { return kDefaultProperties; }
