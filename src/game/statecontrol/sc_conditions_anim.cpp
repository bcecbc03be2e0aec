// The animation conditions every agent answers unless its own table
// overrides them: the blend parameters and the time of the agent's
// processor, and the owner's speed zone.
#include <cmath>

#include "anim/anim_component.h"
#include "game/statecontrol/sc_status_conditions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"

bool SCCondFunction_BlendParameter(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const AnimProcessor* processor = agent->Processor();
    const int32_t id = SCCondition_GetId(item);
    if (id < 36 || id > 41) return SCCond_CompareFloat(agent, item, 0.0f, 1);
    const float p = processor != nullptr ? processor->blendParams[id <= 38 ? 0 : 1] : 0.0f;
    switch (id) {
        case 36:
        case 39: return SCCond_CompareFloat(agent, item, std::fabs(p), 1);
        case 37:
        case 40: return SCCond_CompareFloat(agent, item, p, 1);
        default: return SCCond_CompareFloat(agent, item, p, 2);
    }
}

// T the current animation time, D its duration (track time; 100 a frame):
// t = T / 100 in whole frames, kept per evaluation stamp. 46 and 47 compare
// the percent elapsed, taken from the time now on every evaluation.
bool SCCondFunction_AnimationTime(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const AnimProcessor* processor = agent->Processor();
    const float time = processor != nullptr ? processor->GetCurrentAnimTime() : 0.0f;
    const float duration = processor != nullptr ? processor->GetCurrentAnimDuration() : 0.0f;
    if (!SCCond_Cached(agent, scratch)) SCCond_Store(agent, scratch, SCCond_SaturatedInt(time / 100.0f));
    const int32_t t = scratch->value;
    switch (SCCondition_GetId(item)) {
        case 43: return SCCondTest_CompareInt(agent, scratch, item, t, 1);
        case 44: return SCCondTest_CompareInt(agent, scratch, item, t, 2);
        case 45: {
            const int64_t left = static_cast<int64_t>(SCCond_SaturatedInt(duration)) / 100 - t;
            const int32_t clamped = left > INT32_MAX ? INT32_MAX : (left < INT32_MIN ? INT32_MIN : static_cast<int32_t>(left));
            return SCCondTest_CompareInt(agent, scratch, item, clamped, 2);
        }
        case 46:
        case 47: {
            const bool at46 = SCCondition_GetId(item) == 46;
            if (!(duration > 0.0f)) return SCCondTest_CompareInt(agent, scratch, item, 0, at46 ? 1 : 0);
            // A tiny duration makes a huge percentage: held at the integer
            // range rather than cast past it.
            const float percent = std::floor(time / 100.0f * 100.0f / duration * 100.0f);
            return SCCondTest_CompareInt(agent, scratch, item, SCCond_SaturatedInt(percent), at46 ? 1 : 2);
        }
        default: return SCCondTest_CompareInt(agent, scratch, item, t, 0);
    }
}

bool SCCondFunction_SpeedZone(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const Instance* owner = agent->owner;
    float speed = 0.0f;
    if (owner != nullptr) {
        const float* v = &owner->motion[kInstanceMotionVelocity];
        speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    }
    return SCCTest_MoveSpeed(agent, scratch, item, speed);
}
