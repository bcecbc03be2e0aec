// The generic conditions every agent answers and the condition tests the
// player's own conditions share.
#include <cmath>
#include <cstdio>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "core/debug/debug_channels.h"
#include "core/math/matrix.h"
#include "game/statecontrol/sc_status_conditions.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"

namespace {

constexpr int32_t kPropertyStateCode = 166;
constexpr int32_t kPropertySpeedA = 153;   // 153-155 the zone bounds, 156-158 their margins
constexpr int32_t kQueryJump = 109;
constexpr int32_t kQueryWater = 9;

// The conditions' own messages go to the condition channel, as every
// condition's unhandled comparison does (SCCond_Unhandled).
void Sayf(const char* format, int32_t value) {
    // Output longer than the buffer is cut by snprintf. The finished text goes on through "%s", so
    // a percent sign in it can't be read as a format again.
    char text[160];
    std::snprintf(text, sizeof text, format, value);
    QEL_DPRINTF(g_dcSCCondition, "%s", text);
}

// Comparison 0 the negation, 1 the value, others logged with `name` and
// false; then the negate bit.
bool YesNo(const SCCondition* item, bool value, const char* name) {
    // An unhandled comparison leaves r false, and the last line still applies the negate bit, so a
    // negated item with an unknown comparison answers true.
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    if (c == 0)
        r = !value;
    else if (c == 1)
        r = value;
    else
        SCCond_Unhandled(name, c);
    return r != SCCond_IsNegated(item);
}

// The status codes 0-3 on a two-bit history (bit 0 now, bit 1 before);
// others logged with `name` and false; then the negate bit.
bool StatusCode(const SCCondition* item, int32_t value, const char* name) {
    // Worked values: 2 (binary 10) was on and is now off, so comparisons 0 and 2 hold; 1 (binary
    // 01) has just come on, so 1 and 3 hold; 3 has stayed on, so only 1 holds.
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    switch (c) {
        case 0: r = (value & 1) == 0; break;
        case 1: r = (value & 1) != 0; break;
        case 2: r = (value & 3) == 2; break;
        case 3: r = (value & 3) == 1; break;
        default: SCCond_Unhandled(name, c); break;
    }
    return r != SCCond_IsNegated(item);
}

// An agent without an owner reads 0, which callers can't tell from an owner that answered 0.
uintptr_t Query(Agent* agent, int32_t query) { return agent->owner != nullptr ? INSTANCE_Query(agent->owner, query) : 0; }

// Null when the owner or its animation component is missing. The transition test accepts that
// null, so callers pass the result on unchecked.
AnimProcessor* OwnerProcessor(Agent* agent, int32_t index) {
    Instance* owner = agent->owner;
    return owner != nullptr && owner->anim != nullptr ? owner->anim->GetProcessor(index) : nullptr;
}

// A null processor is cached as 0, meaning not transitioning, so comparison 0 holds for it. The
// value is reduced to 0 or 1 before it is stored; the comparison is applied afterwards, to cached
// and fresh values alike.
bool Transitioning(Agent* agent, ConditionScratch* scratch, const SCCondition* item, AnimProcessor* processor,
                   const char* name) {
    if (!SCCond_Cached(agent, scratch)) SCCond_Store(agent, scratch, AnimProcessor_IsRootMotionActive(processor) ? 1 : 0);
    return YesNo(item, scratch->value != 0, name);
}

// Casting a float outside the int32 range is undefined in C++, so those values become 0. NaN fails
// both comparisons and becomes 0 too.
int32_t Truncate(float f) { return f > -2147483648.0f && f < 2147483648.0f ? static_cast<int32_t>(f) : 0; }

// Several ids may share a function, which then has to look at item->id itself if they differ, as
// SCCondFunction_TimeInState does. The accessor hands out no length, so the id-0 row must stay
// last.
const SCConditionRow kGenericConditions[] = {
    {2, 0, &SCCondFunction_StateCode},
    {3, 0, &SCCondFunction_TimeInState},
    {9, 0, &SCCondFunction_HasQueuedTrans},
    {10, 0, &SCCondFunction_Jump},
    {29, 0, &SCCondFunction_AnimationEnded},
    {31, 0, &SCCondFunction_AnimationTransitioning},
    {32, 0, &SCCondFunction_AnimationTransitioningProcessor0},
    {33, 0, &SCCondFunction_AnimationTransitioningProcessor1},
    {34, 0, &SCCondFunction_AnimationMirrored},
    {36, 0, &SCCondFunction_BlendParameter},
    {37, 0, &SCCondFunction_BlendParameter},
    {38, 0, &SCCondFunction_BlendParameter},
    {39, 0, &SCCondFunction_BlendParameter},
    {40, 0, &SCCondFunction_BlendParameter},
    {41, 0, &SCCondFunction_BlendParameter},
    {42, 0, &SCCondFunction_AnimationTime},
    {43, 0, &SCCondFunction_AnimationTime},
    {44, 0, &SCCondFunction_AnimationTime},
    {45, 0, &SCCondFunction_AnimationTime},
    {46, 0, &SCCondFunction_AnimationTime},
    {47, 0, &SCCondFunction_AnimationTime},
    {57, 0, &SCCondFunction_SpeedZone},
    {58, 0, &SCCondFunction_VelocityMoveDir},
    {60, 0, &SCCondFunction_VelocityMoveDirLeftOrRight},
    {64, 0, &SCCondFunction_VelocityMoveDir},
    {82, 0, &SCCondFunction_SpeedZone},
    {104, 0, &SCCondFunction_InWater},
    {0, 0, &SCCondFunction_Default},
};

}  // namespace

const SCConditionRow* SC_GetGenericConditionTable() { return kGenericConditions; }

// The processor's current track holds the snapshot a transition's root motion
// runs from (track flag 0x200) and the processor keeps that snapshot.
void* AnimProcessor_RootMotionBlock(AnimProcessor* processor) {
    // The chain is read only while the transition is active, and it can itself be null then, so
    // "active" in the function below needs both.
    return processor != nullptr && processor->IsTransitionActive() ? processor->transition.chain : nullptr;
}

bool AnimProcessor_IsRootMotionActive(AnimProcessor* processor) { return AnimProcessor_RootMotionBlock(processor) != nullptr; }

// A null test counts as off. Example: the scratch holds 1 and the test now fails, giving (1 << 1)
// | 0 = 2, "went off"; if it fails again at the next evaluation, the value is 0. The cache check
// matters for more than speed: running the update twice in one evaluation would shift the history
// twice and lose the edge.
bool SCCondTest_DeferStatusCheck(Agent* agent, ConditionScratch* scratch, const SCCondition* item, SCStatusTest test) {
    if (!SCCond_Cached(agent, scratch)) {
        // The previous value is whatever the scratch held: the history spans
        // evaluations of this id on this agent, not frames.
        const int32_t value = ((scratch->value & 1) << 1) | (test != nullptr && test(agent, item) ? 1 : 0);
        SCCond_Store(agent, scratch, value);
    }
    return StatusCode(item, scratch->value, "SCCondTest_DeferStatusCheck");
}

bool SCCTest_MoveSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float speed) {
    if (!SCCond_Cached(agent, scratch)) {
        float v[6];
        // v[0] to v[2] are the three bounds in ascending zone order, v[3] to v[5] the margin of
        // each.
        for (int32_t i = 0; i < 6; ++i) v[i] = SCPROPERTY_GetFloat(agent->GetPropertyValue(kPropertySpeedA + i));
        const float a = v[0], b = v[1], c = v[2], d = v[3], e = v[4], g = v[5];
        // A zone memory of 0 is treated as zone 1, so the first evaluation has to pass the raised
        // bounds.
        const int32_t last = agent->motion.lastSpeedZone == 0 ? 1 : agent->motion.lastSpeedZone;
        float t1 = a, t2 = b, t3 = c;
        // A boundary is raised by its margin while the speed comes from below
        // it and lowered while it comes from above.
        switch (last) {
            // Example with a = 1.0 and d = 0.2: from zone 1 the speed must reach 1.2 to enter zone
            // 2, and from zone 2 it must drop below 0.8 to return. Between the two the zone holds,
            // which stops flicker at the bound.
            case 1: t1 = a + d; t2 = b + e; t3 = c + g; break;
            case 2: t1 = a - d; t2 = b + e; t3 = c + g; break;
            case 4: t1 = a - d; t2 = b - e; t3 = c + g; break;
            case 8: t1 = a - d; t2 = b - e; t3 = c - g; break;
            // With an invalid memory the bounds are used without margins.
            default: Sayf("SCCTest_MoveSpeed LastZone %d not valid.\n", last); break;
        }
        // The first bound above the speed decides, so the bounds must ascend even after their
        // margins are applied. A speed equal to a bound belongs to the higher zone.
        const int32_t zone = speed < t1 ? 1 : speed < t2 ? 2 : speed < t3 ? 4 : 8;
        SCCond_Store(agent, scratch, zone);
        // The memory sits in the agent's motion block, not in the scratch, so the condition ids
        // that use this test on one agent share it. It moves only on a fresh evaluation.
        agent->motion.lastSpeedZone = zone;
    }
    const int32_t zone = scratch->value;
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    switch (c) {
        case 21: r = zone == 1; break;
        case 22: r = zone == 2; break;
        case 23: r = zone == 4; break;
        case 24: r = zone == 8; break;
        case 25:
            QEL_DPRINTF(g_dcSCCondition, "%s", "--- SCCTest_MoveSpeed does not test 'sprint' ---\n");
            r = zone == 8;
            break;
        default: SCCond_Unhandled("SCCTest_MoveSpeed", c); break;
    }
    return r != SCCond_IsNegated(item);
}

// ---- the default table's conditions ------------------------------------------

bool SCCondFunction_StateCode(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (!SCCond_Cached(agent, scratch)) {
        // Without a value the one cached by the previous evaluation stands.
        const SCProperty* p = agent->GetPropertyValue(kPropertyStateCode);
        // Storing the old value back still marks it as current for this evaluation.
        SCCond_Store(agent, scratch, p != nullptr ? SCPROPERTY_GetInt(p) : scratch->value);
    }
    return SCCondTest_CompareInt(agent, scratch, item, scratch->value, 0);
}

bool SCCondFunction_TimeInState(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // Fractions are dropped before the comparison: 2.9 reads as 2, so "at least 3" fails until the
    // time reaches 3.0.
    const int32_t t = SCCond_Measured(agent, scratch, [](Agent* a) { return Truncate(a->timeInState); });
    return SCCondTest_CompareInt(agent, scratch, item, t, item->id == 3 ? 1 : 0);
}

bool SCCondFunction_HasQueuedTrans(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // The measurement takes the agent alone. Its result is cached and may serve items with other
    // comparisons, so it must not depend on the item.
    const int32_t v = SCCond_Measured(agent, scratch, [](Agent* a) { return a->queued != nullptr ? 1 : 0; });
    return YesNo(item, v != 0, "SCCondFunction_HasQueuedTrans");
}

bool SCCondFunction_Jump(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // The pointer-sized answer is reduced to 0 or 1 before it becomes an int32_t, so an answer
    // with only high bits set still counts.
    const int32_t v = SCCond_Measured(agent, scratch, [](Agent* a) { return Query(a, kQueryJump) != 0 ? 1 : 0; });
    const int32_t c = SCCond_GetComparison(item);
    // These returns bypass the negate bit: unlike in YesNo, a rejected comparison is false for a
    // negated item as well.
    if (c == 2 || c == 3) {
        Sayf("--- SCCondFunction_Jump unexpected condition (%d) ---\n", c);
        return false;
    }
    if (c != 0 && c != 1) {
        Sayf("--- SCCondFunction_Jump unhandled condition (%d) ---\n", c);
        return false;
    }
    return YesNo(item, v != 0, "SCCondFunction_Jump");
}

bool SCCondFunction_AnimationEnded(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t v = SCCond_Measured(agent, scratch, [](Agent* a) {
        AnimProcessor* processor = a->Processor();
        const AnimTrack* track = processor != nullptr ? processor->GetTrack(processor->currentTrack) : nullptr;
        // Measuring also writes: a track at or past its duration raises the agent's counter to 1,
        // while a count of 2 or more is kept. With time 2.0, duration 2.0 and counter 0 the result
        // is 1, so comparisons 1 and 3 hold; with counter 3 only comparison 1 does.
        if (track != nullptr && track->animation != nullptr && track->time >= track->animation->Duration() &&
            a->motion.animEventCounter <= 1)
            a->motion.animEventCounter = 1;
        return a->motion.animEventCounter;
    });
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    switch (c) {
        // Comparisons 0 and 2 differ only for a negative counter, which 0 accepts and 2 doesn't.
        case 0: r = v <= 0; break;
        case 1: r = v > 0; break;
        case 2: r = v == 0; break;
        case 3: r = v == 1; break;
        default: SCCond_Unhandled("SCCondFunction_AnimationEnded", c); break;
    }
    return r != SCCond_IsNegated(item);
}

bool SCCondFunction_AnimationTransitioning(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return Transitioning(agent, scratch, item, agent->Processor(), "SCCondFunction_AnimationTransitioning");
}

bool SCCondFunction_AnimationTransitioningProcessor0(Agent* agent, ConditionScratch* scratch,
                                                     const SCCondition* item) {
    // Uses the owner's processor at a fixed index, whichever agent asks, where the plain variant
    // uses the agent's own.
    return Transitioning(agent, scratch, item, OwnerProcessor(agent, 0),
                         "SCCondFunction_AnimationTransitioningProcessor0");
}

bool SCCondFunction_AnimationTransitioningProcessor1(Agent* agent, ConditionScratch* scratch,
                                                     const SCCondition* item) {
    return Transitioning(agent, scratch, item, OwnerProcessor(agent, 1),
                         "SCCondFunction_AnimationTransitioningProcessor1");
}

bool SCCondFunction_AnimationMirrored(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t v = SCCond_Measured(agent, scratch, [](Agent* a) {
        const AnimProcessor* processor = a->Processor();
        // No processor reads as not mirrored, so comparison 0 holds.
        return processor != nullptr && (processor->flags & kAnimProcessorUseMarkerB) != 0 ? 1 : 0;
    });
    return YesNo(item, v != 0, "SCCondFunction_AnimationMirrored");
}

bool SCCondFunction_InWater(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const uint32_t v = static_cast<uint32_t>(
        SCCond_Measured(agent, scratch, [](Agent* a) { return static_cast<int32_t>(Query(a, kQueryWater)); }));
    if (v == 0) return false;   // out of water: every comparison fails, negated or not
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    switch (c) {
        // Comparison 0 wants the bit set and 1 wants it clear, the reverse of YesNo. Example:
        // 0x1400 satisfies 0 and 2, but not 1 or 3.
        case 0: r = (v & 0x400) != 0; break;
        case 1: r = (v & 0x400) == 0; break;
        case 2: r = (v & 0x3000) != 0; break;
        case 3: r = (v & 0x4800) != 0; break;
        default: Sayf("--- SCCondFunction_InWater unhandled condition (%d) ---\n", c); return false;
    }
    return r != SCCond_IsNegated(item);
}

bool SCCondFunction_AnimationCriticalSection(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t v = SCCond_Measured(agent, scratch, [](Agent* a) {
        // The earlier state comes from the motion block, not from the scratch as in
        // SCCondTest_DeferStatusCheck, so the edges don't depend on when this condition was last
        // evaluated. In before and out now gives 2, "went off".
        return (a->criticalSection ? 1 : 0) | (a->motion.previousCriticalSection != 0 ? 2 : 0);
    });
    return StatusCode(item, v, "SCCondFunction_AnimationCriticalSection");
}
