// The markup conditions on the attach to the jump target (its result and its
// time), on where the player stands along its support, and the shallow-water
// test on the depth blend.
#include <cmath>

#include "core/tracker/game_tracker.h"
#include "game/traversal/jump_query.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_markup_conditions.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"

namespace {

// This is a fraction of one segment, not a distance, because it is compared with the fractional
// part of the support position.
constexpr float kSegmentEndMargin = 0.0001f;

// Case 0 asks for false, 1 for true; any other case answers the negate bit.
bool ExpectCase(const SCCondition* item, bool value) {
    const int32_t c = SCCond_GetComparison(item);
    if (c != 0 && c != 1) return SCCond_IsNegated(item);
    // The inequality flips the answer when the negate bit is set. With case 0, a true value and no
    // negation, !value is false and the result is false; with negation it is true.
    return (c == 1 ? value : !value) != SCCond_IsNegated(item);
}

int32_t AttachResult(Agent* agent) {
    // The probe is more than a read: it stores a launch vector in the player's m_jumpTarget and
    // runs a target search on that record. Negative results count as 0 here.
    const int32_t r = agent->player != nullptr ? MarkupJumpProbe27(agent->player) : 0;
    return r > 0 ? 1 : 0;
}

int32_t AtSegmentEnd(Agent* agent) {
    const Player* p = agent->player;
    if (p == nullptr || p->m_support == nullptr) return 0;
    const float x = p->supportPosition;
    if (!std::isfinite(x)) return 0;
    // Taking floor leaves f in 0..1 for negative positions too, so a joint is recognised from both
    // sides: 2.99995 gives about 0.99995 and 3.00005 about 0.00005, and both answer 1.
    const float f = x - std::floor(x);
    return f <= kSegmentEndMargin || f >= 1.0f - kSegmentEndMargin ? 1 : 0;
}

// Test 31 is the item's bit 31: the support has been switched off under the
// player.
int32_t SupportTest31(Agent* agent) {
    const MarkupItem* item = agent->player != nullptr ? agent->player->m_support : nullptr;
    return item != nullptr && (item->flags & kMarkupFlagDisabled) != 0 ? 1 : 0;
}

// The comparison is strict, so a blend value equal to the limit answers 0, as does a missing
// animation, processor or object data.
int32_t ShallowerThanLimit(Agent* agent) {
    const Instance* owner = agent->owner;
    const PlayerObjectData* data = agent->objectData;
    if (owner == nullptr || owner->anim == nullptr || data == nullptr) return 0;
    const AnimProcessor* processor = owner->anim->GetProcessor(0);
    return processor != nullptr && processor->blendParams[0] < data->swimDepthLimit ? 1 : 0;
}

}  // namespace

bool PSCCF_Markup_AttachResult(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return ExpectCase(item, SCCond_Measured(agent, scratch, &AttachResult) != 0);
}

bool PSCCF_Markup_AttachTimeReached(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* p = agent->player;
    // Half a frame is the fallback limit; only a descriptor with a positive attachTimeLimit
    // replaces it. Without a target item the time counts as not reached, so case 0 then holds
    // unless negated.
    float limit = gGT.frameTime * 0.5f;
    const JumpDescriptor* descriptor = p != nullptr ? p->FindJumpDefinition(p->m_jumpTargetId) : nullptr;
    if (descriptor != nullptr && descriptor->attachTimeLimit > 0.0f) limit = descriptor->attachTimeLimit;
    const bool reached = p != nullptr && p->m_jumpTarget.item != nullptr && limit >= p->m_jumpTarget.timer;
    return ExpectCase(item, reached);
}

bool PSCCF_Markup_AtSegmentEnd(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return (SCCond_Measured(agent, scratch, &AtSegmentEnd) != 0) != SCCond_IsNegated(item);
}

bool PSCCF_Markup_PlayerTest31(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return (SCCond_Measured(agent, scratch, &SupportTest31) != 0) != SCCond_IsNegated(item);
}

bool PSCCF_Water_DepthBelowLimit(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return (SCCond_Measured(agent, scratch, &ShallowerThanLimit) != 0) != SCCond_IsNegated(item);
}
