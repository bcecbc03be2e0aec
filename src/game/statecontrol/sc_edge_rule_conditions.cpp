// The player's conditions on the edge probe's rule: its kind and the
// response it gives in the player's situation.
#include <cstddef>

#include "core/tracker/game_tracker.h"
#include "game/traversal/edge_probe.h"
#include "game/gear/grapple_rope.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_support_routines.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "instance/markup/markup_item.h"

namespace {

constexpr int32_t kPropertyResponseVariant = 159;
constexpr float kMarkupTimerFrames = 2.0f;
// The groups of response values by situation (byte offsets in the rule).
constexpr uint32_t kGroupGrapple = 88, kGroupNearEngaged = 72, kGroupNear = 56, kGroupEngaged = 80, kGroupFree = 64;
constexpr uint32_t kExtraGrapple = 112, kExtraEngaged = 104, kExtraFree = 96;

// The rule the condition reads: the player's current one, only while valid
// unless `evenInvalid`; null without one.
const EdgeRule* Rule(const Agent* agent, bool evenInvalid) {
    const Player* player = agent->player;
    if (player == nullptr || player->m_edgeRule == nullptr) return nullptr;
    return evenInvalid || player->m_edgeRuleValid != 0 ? player->m_edgeRule : nullptr;
}

// The 16-bit response value at byte `offset` of the rule; 0 for an offset
// that is not one of its response values.
int32_t ResponseAt(const EdgeRule* rule, uint32_t offset) {
    constexpr uint32_t first = offsetof(EdgeRule, responses);
    constexpr uint32_t end = first + sizeof rule->responses;
    if (offset < first || offset + 2 > end || (offset & 1) != 0) return 0;
    return rule->responses[(offset - first) / 2];
}

const GrappleRope* AttachedRope(const Player* player) { return PLAYER_AttachedGrappleRope(player); }
bool Engaged(const Player* player) { return PLAYER_IsCombatEngaged(player); }

bool AnyMarkupTimer(const Player* player) {
    return PlayerSC_MarkupTimerActive(&player->m_markupTimers[0]) ||
           PlayerSC_MarkupTimerActive(&player->m_markupTimers[1]);
}

// The value of a group by the variant: property 159 (2 with the rope's
// variant flag) picks the third word for 1, the second for 0, the first for 2.
int32_t ByVariant(const Agent* agent, const EdgeRule* rule, uint32_t group, const GrappleRope* rope) {
    int32_t v = SCPROPERTY_GetInt(agent->GetPropertyValue(kPropertyResponseVariant));
    if (rope != nullptr && (rope->flags & kGrappleRopeFlagVariant2) != 0) v = 2;
    switch (v) {
        case 1: return ResponseAt(rule, group + 4);
        case 0: return ResponseAt(rule, group + 2);
        case 2: return ResponseAt(rule, group);
        default: return 0;
    }
}

bool Equals(Agent* agent, const SCCondition* item, int32_t value) {
    return (value == SCCond_GetOperandInt(item, agent)) != SCCond_IsNegated(item);
}

}  // namespace

bool PlayerSC_MarkupTimerActive(const PlayerMarkupTimer* timer) {
    return PlayerSC_MarkupTimerRunning(timer, kMarkupTimerFrames);
}

bool PSCCF_EdgeRuleKind(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const EdgeRule* rule = Rule(agent, item->id == 99);
    return Equals(agent, item, rule != nullptr ? rule->kind : 0);
}

bool PSCCF_EdgeRuleResponse(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const EdgeRule* rule = Rule(agent, item->id == 101);
    int32_t value = 0;
    if (rule != nullptr) {
        const Player* player = agent->player;
        const GrappleRope* rope = AttachedRope(player);
        const bool engaged = Engaged(player);
        uint32_t group = engaged ? kGroupEngaged : kGroupFree;
        if (rope != nullptr)
            group = kGroupGrapple;
        else if (player->m_markupHold != 0 || AnyMarkupTimer(player))
            group = engaged ? kGroupNearEngaged : kGroupNear;
        value = ByVariant(agent, rule, group, rope);
    }
    return Equals(agent, item, value);
}

bool PSCCF_EdgeRuleResponseExtra(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const EdgeRule* rule = Rule(agent, item->id == 103);
    int32_t value = 0;
    if (rule != nullptr) {
        const Player* player = agent->player;
        const GrappleRope* rope = AttachedRope(player);
        const uint32_t group = rope != nullptr ? kExtraGrapple : Engaged(player) ? kExtraEngaged : kExtraFree;
        value = ByVariant(agent, rule, group, rope);
        // Away from markup the near-markup kinds read as their open forms.
        if (!AnyMarkupTimer(player)) {
            if (value == 2) value = 0;
            else if (value == 9) value = 7;
        }
    }
    return Equals(agent, item, value);
}
