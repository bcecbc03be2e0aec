// The player's input, timer and swing-value conditions, and the player's
// agent tables.
#include <cstdio>

#include "anim/anim_component.h"
#include "anim/expr_evaluator.h"
#include "core/debug/debug_channels.h"
#include "core/tracker/game_tracker.h"
#include "game/traversal/markup_attach_entry.h"
#include "game/traversal/markup_clearance.h"
#include "game/traversal/markup_lookahead.h"
#include "game/traversal/markup_space_tests.h"
#include "game/traversal/markup_traversal_steps.h"
#include "game/player/player_manager.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_death_revive.h"
#include "game/statecontrol/sc_in_air.h"
#include "game/statecontrol/sc_engagement_conditions.h"
#include "game/statecontrol/sc_grapple_conditions.h"
#include "game/statecontrol/sc_push_pull.h"
#include "game/statecontrol/sc_markup_conditions.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "game/statecontrol/sc_status_conditions.h"
#include "game/statecontrol/sc_water_breath.h"
#include "game/player/pelvis_controller.h"
#include "game/statecontrol/sc_combat_activities.h"
#include "game/statecontrol/sc_combat_conditions.h"
#include "game/statecontrol/sc_combat_targeting.h"
#include "game/statecontrol/sc_grapple_actions.h"
#include "game/statecontrol/sc_grapple_animation.h"
#include "game/statecontrol/sc_rope_activities.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "input/input_action_map.h"
#include "input/input_controller.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "physics/collision_ray.h"
#include "game/traversal/wall_hug_probes.h"
#include "game/statecontrol/sc_body_activities.h"
#include "game/statecontrol/sc_markup_slot_activities.h"
#include "game/statecontrol/sc_rate_slot_activities.h"
#include "game/statecontrol/sc_turn_move_activities.h"
#include "game/statecontrol/sc_markup_move_entry.h"
#include "game/statecontrol/sc_vault_squeeze.h"
#include "game/player/player_accessors.h"
#include "game/statecontrol/sc_shared_routines.h"

namespace {

constexpr int32_t kQueryGrappleRope = 382;
// The fidget plays on this processor index of the owner's anim component. Idle variations go to
// processor 0, through FirstProcessor, so a fidget request and an idle request from the same
// player reach different processors.
constexpr int32_t kFidgetProcessor = 4;
// The length of one frame at 30 per second, 1000 / 30 ms. PSCCF_FidgetTimer multiplies by it to
// turn an operand in frames into milliseconds. ButtonValue and FramesSince go the other way with x
// 30 / 1000, so operands and measured times count the same kind of frame.
constexpr float kFidgetFrameMs = 33.333332f;
// Property that holds the limit for condition 25. Condition 24 runs the same function but takes
// its limit from the agent's object data, so changing this id affects 25 alone.
constexpr int32_t kPropertyHoldFrames = 229;
// With this marker the item's comparison field is the number itself rather than a reference to a
// tuning entry. PSCCF_HeadClearance tests it after the tuning marker, and an item with neither
// marker adds no height to the ray.
constexpr int16_t kSCConditionLiteralMarker = 20;
// Scale from the units an operand is written in to the units of instance positions. An operand of
// 100 becomes a ray of 316.05 game units.
constexpr float kGameUnitsPerUnit = 3.1605f;
constexpr uint32_t kHeadClearanceRayFlags = 0x2C19E7;
// Conditions 26 and 27 share PSCCF_ActionRecent, and this pair of ids keeps their limits apart.
// The function picks the property and the time stamp with the same flag, so a press is never
// measured against the release limit.
constexpr int32_t kPropertyRecentPress = 239;
constexpr int32_t kPropertyRecentRelease = 240;

// The player's action record of `action`, or null when input is disabled or
// the index lies outside the map (read as "not held").
const InputActionRecord* ActionRecord(const Agent* agent, int32_t action, const InputController** controller) {
    // Goes from agent to player to input controller to action map and gives up with null at the
    // first gap. The conditions that call it need no player or range check of their own, but each
    // has to decide what a null record means for its question.
    const Player* player = agent->player;
    if (player == nullptr || !player->IsInputEnabled()) return nullptr;
    const InputController* c = player->GetInputController();
    // The action index often comes straight from a condition's operand, so it can be any integer.
    // The range 0 to kInputActionRecords - 1 must be checked before the address below is formed,
    // and the map must exist before it is indexed.
    if (c == nullptr || c->actionMap == nullptr || action < 0 || action >= kInputActionRecords) return nullptr;
    // The out parameter is written only once every check has passed, and callers start it at null.
    // ButtonValue, PSCCF_ActionHeldFor and PSCCF_ActionRecent depend on this: a record that is not
    // null means the controller may be dereferenced, and they test only the record.
    if (controller != nullptr) *controller = c;
    return &c->actionMap->actions[action];
}

// False without a player as well as with input switched off. PSCCF_ActionUp uses it to count an
// action as up in both cases.
bool InputEnabled(const Agent* agent) { return agent->player != nullptr && agent->player->IsInputEnabled(); }

// Positive: frames held (1 the frame it went down); negative: frames released
// (-1 the frame it went up). Input disabled reads -2.
int32_t ButtonValue(const Agent* agent, int32_t action) {
    // Both locals describe a single lookup: the controller supplies the current time and the
    // record supplies the time of the last change. Without a record the elapsed time and the state
    // are 0, no branch on the state is taken, and the last line gives -1 - 1 = -2.
    const InputController* controller = nullptr;
    const InputActionRecord* record = ActionRecord(agent, action, &controller);
    const uint32_t t = record != nullptr ? controller->lastTick - record->lastChange : 0;
    // Milliseconds become whole frames at 30 per second, rounded down: 500 ms gives 15, 34 ms
    // gives 1 and 33 ms gives 0.
    uint32_t frames = t * 30u / 1000u;
    // The floor of 1 keeps the frame of the change apart from the frames after it. If a button was
    // still down 20 ms after its change, a count of 0 would return 0 + 1 = 1, the same as the
    // press itself, and a "just pressed" test could pass twice. The released side would repeat -1
    // in the same way.
    if (frames < 1) frames = 1;
    const uint32_t state = record != nullptr ? record->state : 0;
    // The press bit is tested before the down bit, so a record that carries both still reads 1 on
    // its press frame. Swapping the two tests would return 2 or more there, and comparison 3 of
    // PSCCF_Button would miss the press.
    if (state & kActionPressed) return 1;
    // Values from here start at 2, because frames is at least 1. A button down for 500 ms returns
    // 15 + 1 = 16.
    if (state & kActionDown) return static_cast<int32_t>(frames) + 1;
    // The release mirrors the press: exactly -1 while the released bit is set, whatever time has
    // passed. It has to come before the last line, whose results start at -2.
    if (state & kActionReleased) return -1;
    // The count runs downward while the button stays up: 500 ms after the change it is -1 - 15 =
    // -16. The function never returns 0, so "below 0" and "above 0" together cover each result.
    return -1 - static_cast<int32_t>(frames);
}

// The condition tables store plain functions with three parameters, which leaves no room for the
// action. The template turns the action into part of the function's type, so &ButtonCondition<54>
// fits a row directly and the lookup and comparison stay in PSCCF_Button.
template <int32_t Action>
bool ButtonCondition(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_Button(agent, scratch, item, Action);
}

// The named button conditions of ids 10, 12, 13 and 14, 18 and 19.
bool PSCCF_Button56(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_Button(agent, scratch, item, 56);
}
bool PSCCF_Button45(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_Button(agent, scratch, item, 45);
}
// Ids 13 and 14 of agent 0's table both point here, so they ask about the same action and can
// differ only through the operand and negation of their items.
bool PSCCF_Button117(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_Button(agent, scratch, item, 117);
}
bool PSCCF_Button28(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_Button(agent, scratch, item, 28);
}
bool PSCCF_Button93(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_Button(agent, scratch, item, 93);
}

// An agent without a player measures 0, which is then compared like a real style. An item that
// compares with 0 therefore cannot tell style 0 from a missing player.
bool PSCCF_LocomotionStyle(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t v = SCCond_Measured(agent, scratch, [](Agent* a) { return a->player != nullptr ? int32_t{a->player->locomotionStyle} : 0; });
    return SCCond_CompareInt(agent, item, v, 0);
}

// Compares the second component of the agent's movement target as a whole number. The conversion
// drops the fraction toward zero, so 1.9 reads 1 and -1.9 reads -1, and an operand is matched
// against those whole steps.
bool PSCCF_MovementValue(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t v = SCCond_Measured(agent, scratch, [](Agent* a) {
        const float f = a->motion.target[1];
        // Converting a float outside the range of int32_t is undefined in C++, so such values are
        // replaced by 0 first. 2147483648.0f is 2 to the power 31, one above the largest int32_t.
        // NaN fails both comparisons and also ends up as 0.
        return f > -2147483648.0f && f < 2147483648.0f ? static_cast<int32_t>(f) : 0;
    });
    return SCCond_CompareInt(agent, item, v, 1);
}

// Compares the change in height between the previous and the current position: from z 100 to z
// 102.5 gives 2.5, and moving down gives a negative number. It is a distance per frame, not a
// speed, because nothing divides it by the frame time. Without an owner the rise is 0.
bool PSCCF_RiseSinceLastFrame(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Instance* owner = agent->owner;
    const float rise = owner != nullptr ? owner->position.z - owner->prevPosition.z : 0.0f;
    return SCCond_CompareFloat(agent, item, rise, 1);
}

bool PSCCF_ActionUp(Agent* agent, ConditionScratch*, const SCCondition* item) {
    // The operand names the action, unlike in the fixed button conditions, so one function can
    // serve any action a state's data asks for.
    const InputActionRecord* record = ActionRecord(agent, SCCond_GetOperandInt(item, agent), nullptr);
    // A missing record counts as up. Since PSCCF_ActionHeld counts a missing record as not held,
    // the two conditions give opposite answers for the same action, with input disabled too.
    const bool up = !InputEnabled(agent) || record == nullptr || (record->state & kActionDown) == 0;
    // Comparing two booleans with != flips the answer when the item is negated and leaves it alone
    // otherwise: true with negation gives false, false with negation gives true. The action
    // conditions below end in the same way.
    return up != SCCond_IsNegated(item);
}

// Tests the released bit, so it reports the event of letting go, while PSCCF_ActionUp reports the
// lasting state. With no record there is no event and the answer before negation is false.
bool PSCCF_ActionReleased(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const InputActionRecord* record = ActionRecord(agent, SCCond_GetOperandInt(item, agent), nullptr);
    const bool released = record != nullptr && (record->state & kActionReleased) != 0;
    return released != SCCond_IsNegated(item);
}

// The rope's measures: the rope's user body, velocity and detection slots
// come with the rope code; until then a player has no rope to measure (the
// rope query answers nothing) and every measure is 0.
int32_t RopeMeasure(Agent* agent) {
    if (agent->owner == nullptr || INSTANCE_Query(agent->owner, kQueryGrappleRope) == 0) return 0;
    return 0;
}

bool PSCCF_Rope(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCond_CompareInt(agent, item, SCCond_Measured(agent, scratch, &RopeMeasure), 1);
}

// Tests for equality only: the operand is the gear kind itself, not a limit. Without a player the
// kind is taken as 0, so an operand of 0 matches then.
bool PSCCF_ActiveGearKind(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const int32_t kind = agent->player != nullptr ? agent->player->activeGearKind : 0;
    return (kind == SCCond_GetOperandInt(item, agent)) != SCCond_IsNegated(item);
}

// This condition acts as well as answers. When enough time has passed it requests the fidget
// animation, restarts the timer and returns true, so evaluating it an extra time can use up a
// fidget. Both agents' tables list it for id 359 and the timer lives on the player, so whichever
// agent's test succeeds first makes the other wait. The item's negation is not consulted.
bool PSCCF_FidgetTimer(Agent* agent, ConditionScratch*, const SCCondition* item) {
    Player* player = agent->player;
    if (player == nullptr) return false;
    const uint32_t now = gGT.gameTimeMs;
    // The operand is a delay in frames. With the last fidget at 5000 ms and an operand of 300, the
    // due time is 5000 + 300 x 33.33, about 15000 ms.
    const float due = static_cast<float>(player->lastFidgetTime) +
                      static_cast<float>(SCCond_GetOperandInt(item, agent)) * kFidgetFrameMs;
    // The game time must have passed the due time, not merely reached it. Returning here, before
    // anything is written, means that an early test leaves the timer and the animation untouched.
    if (!(due < static_cast<float>(now))) return false;
    Instance* owner = agent->owner;
    // The chain of checks lets a player without an owner, an anim component or this processor pass
    // through with a null processor. The timer still restarts below in that case.
    AnimProcessor* processor =
        owner != nullptr && owner->anim != nullptr ? owner->anim->GetProcessor(kFidgetProcessor) : nullptr;
    if (processor != nullptr) {
        // The evaluator's input is reset before the request, and also when the object data has no
        // fidget animation to play.
        processor->GetExprEvaluator()->input = 0;
        // Id 0xFFFF stands for "no animation" here, so object data without a fidget sends no
        // request. The condition still succeeds and starts a new wait.
        if (agent->objectData != nullptr && agent->objectData->fidgetAnimation.id != 0xFFFF)
            processor->PlayAnimRequest(&agent->objectData->fidgetAnimation, nullptr, 0);
    }
    // The new wait starts from the current time and not from the due time, so lateness is not made
    // up. If a fidget due at 15000 ms is noticed at 15020 ms, the next one with the same 300-frame
    // operand is due at about 25020 ms.
    player->lastFidgetTime = now;
    return true;
}

// ---- action conditions: the record of the action the operand names ----

// Frames (ms x 30 / 1000) from controller time `stamp` to the controller's
// last tick.
int32_t FramesSince(const InputController* controller, uint32_t stamp) {
    // The result is rounded down and has no lower limit: 100 ms gives 3 and 20 ms gives 0.
    // ButtonValue raises 0 to 1 for its own numbering, so the two counts should not be swapped for
    // one another.
    return static_cast<int32_t>((controller->lastTick - stamp) * 30u / 1000u);
}

// Answers for as long as the down bit is set, however long ago the press was. PSCCF_ActionHeldFor
// adds the time limit to the same bit.
bool PSCCF_ActionHeld(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const InputActionRecord* record = ActionRecord(agent, SCCond_GetOperandInt(item, agent), nullptr);
    const bool held = record != nullptr && (record->state & kActionDown) != 0;
    return held != SCCond_IsNegated(item);
}

// Ids 22 and 28 answer alike.
bool PSCCF_ActionPressed(Agent* agent, ConditionScratch*, const SCCondition* item) {
    // Only the press bit counts, so an action that merely stays down does not satisfy this test.
    // PSCCF_ActionHeld is the one for that.
    const InputActionRecord* record = ActionRecord(agent, SCCond_GetOperandInt(item, agent), nullptr);
    const bool pressed = record != nullptr && (record->state & kActionPressed) != 0;
    return pressed != SCCond_IsNegated(item);
}
// A separate function gives id 28 its own table entry while its answer comes from the condition
// above. A change to PSCCF_ActionPressed therefore changes ids 22 and 28 in both agents' tables.
bool PSCCF_ActionPressedAlt(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_ActionPressed(agent, scratch, item);
}

// The operand names the action, so the condition id picks the threshold: 24
// the object data's hold-frame count, 25 property 229 (frames).
bool PSCCF_ActionHeldFor(Agent* agent, ConditionScratch*, const SCCondition* item) {
    // Filled in by ActionRecord together with the record. It is read only in the branch where the
    // record is not null.
    const InputController* controller = nullptr;
    const InputActionRecord* record = ActionRecord(agent, SCCond_GetOperandInt(item, agent), &controller);
    // The frames since the last change count as hold time only while the button is down; when it
    // is up, lastChange no longer marks a press and the count is 0. The 1 added makes the first
    // moment of a hold count as one frame: 20 ms gives 0 + 1 = 1, and 334 ms gives 10 + 1 = 11.
    const int32_t held =
        record != nullptr && (record->state & kActionDown) != 0 ? FramesSince(controller, record->lastChange) + 1 : 0;
    // Any id other than 24 takes the property branch, so a further row that uses this function
    // would read property 229 unless a case is added here. Without object data the limit is 0, and
    // a single held frame is enough.
    const float threshold = item->id == 24 ? (agent->objectData != nullptr ? agent->objectData->buttonHoldThreshold : 0)
                                           : SCPROPERTY_GetFloat(agent->GetPropertyValue(kPropertyHoldFrames));
    // The hold must exceed the limit. With a limit of 10, a count of 10 fails and 11 passes, which
    // happens 334 ms after the press.
    return (threshold < static_cast<float>(held)) != SCCond_IsNegated(item);
}

// Frames since the action's last press (id 26, against property 239) or its
// last release (id 27, against property 240); true while below the threshold.
bool PSCCF_ActionRecent(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const InputController* controller = nullptr;
    const InputActionRecord* record = ActionRecord(agent, SCCond_GetOperandInt(item, agent), &controller);
    // This one flag chooses both the time stamp and the limit. Id 26 means the press and every
    // other id means the release, so a new id in the tables needs a decision here.
    const bool press = item->id == 26;
    // The record keeps separate times for going down and coming up. lastChange would not do,
    // because a release overwrites it, and a press followed by a quick release could then no
    // longer be timed from the press.
    const int32_t frames = record != nullptr ? FramesSince(controller, press ? record->downTime : record->upTime) : 0;
    const float threshold = SCPROPERTY_GetFloat(agent->GetPropertyValue(press ? kPropertyRecentPress : kPropertyRecentRelease));
    // The count must be strictly below the limit. With a limit of 5, a press 150 ms ago is 4
    // frames old and passes, while one 167 ms ago is 5 frames old and fails.
    return (threshold > static_cast<float>(frames)) != SCCond_IsNegated(item);
}

// Property 25 true on both agents, as a status (0 off, 1 on, 2 went off, 3
// went on).
bool Property25OnBothAgents(Agent* agent, const SCCondition*) { return PlayerSC_BothAgentsPropertyTrue(agent, 25); }
// The test function receives the item but ignores it, because the property id is fixed at 25. When
// neither agent has a value for it, PlayerSC_BothAgentsPropertyTrue answers true for this id, so
// the status check sees a property that is on.
bool PSCCF_StatusProperty25(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCondTest_DeferStatusCheck(agent, scratch, item, &Property25OnBothAgents);
}

// Measures how far the agent's run time has moved past the mark stored in its motion data. It
// works on the agent alone and needs neither a player nor an owner.
bool PSCCF_TimeSinceMark(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const float since = agent->runTime - agent->motion.markTime;
    // The fraction is dropped before the comparison: a run time of 75.8 with a mark at 60.0 gives
    // 15, so an operand of 16 is not reached until the difference is a full 16. Values that do not
    // fit int32_t, and NaN, become 0, since converting them would be undefined.
    const int32_t value = since > -2147483648.0f && since < 2147483648.0f ? static_cast<int32_t>(since) : 0;
    return SCCondTest_CompareInt(agent, scratch, item, value, 1);
}

// How far the player has dropped: the height the fall started from less the
// instance's height, at least the operand.
bool PSCCF_DropHeight(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Player* player = agent->player;
    const Instance* owner = agent->owner;
    // The subtraction is ordered so that falling gives a positive drop: a start height of 500 and
    // a current height of 380 give 120. Above the start height the drop is negative. If the player
    // or the owner is missing it is 0, as if no fall had begun.
    const float drop = player != nullptr && owner != nullptr ? player->m_fallStartZ - owner->position.z : 0.0f;
    return SCCond_CompareFloat(agent, item, drop, 1);
}

// Room above the head: a ray from the owner's root (at the instance's
// height) up by the operand (tuning entry under marker 1000, the literal under
// marker 20, else nothing) in game units of 3.1605 per unit; true when it hits
// nothing. A player on a support item starts a third of the way toward its
// attach point on the support (horizontally).
bool PSCCF_HeadClearance(Agent* agent, ConditionScratch*, const SCCondition* item) {
    const Instance* owner = agent->owner;
    // Without an owner there is no place to cast from, and the space counts as clear. Negation is
    // still applied at the end, so a negated item answers false in that case.
    bool clear = true;
    if (owner != nullptr) {
        const qel::Matrix4 root = SC_InstanceRootFrame(owner);
        // The horizontal position comes from the root frame and the height from the instance, so
        // the root frame's own height has no effect on where the ray begins.
        qel::Vector3 start(root.m[3][0], root.m[3][1], owner->position.z);
        if (agent->player != nullptr && agent->player->m_support != nullptr) {
            const qel::Vector4& p = agent->player->attachPoint;
            // Each axis covers a third of the remaining distance: from x 0 toward an attach point
            // at x 90, the ray starts at x 30. The height is left out on purpose of the measure,
            // which stays tied to the instance's position.
            start.x += (p.x - start.x) / 3.0f;
            start.y += (p.y - start.y) / 3.0f;
        }
        // The end is copied after the start has been shifted, and only its z grows afterwards,
        // which keeps the ray vertical. If the copy were made before the shift, a supported
        // player's ray would lean.
        qel::Vector3 end = start;
        // The marker decides how the comparison field is read: as a reference for
        // SCCond_TuningIntOperand, or as the number itself. Both routes share the same scale, so a
        // tuning value of 100 and a literal 100 give rays of equal length. With any other marker
        // the start and end stay equal.
        if (item->marker == kSCConditionTuningMarker)
            end.z += static_cast<float>(SCCond_TuningIntOperand(agent, item->comparison)) * kGameUnitsPerUnit;
        else if (item->marker == kSCConditionLiteralMarker)
            end.z += static_cast<float>(item->comparison) * kGameUnitsPerUnit;
        CollisionHit hit;
        // The cast reports whether something was struck, and that is turned round to mean clear.
        // The details written to hit are not used.
        clear = !CollisionRayCast(kHeadClearanceRayFlags, start, end, hit, agent->owner);
    }
    return clear != SCCond_IsNegated(item);
}

// Agent 1 answers condition 82 with agent 0's function, run on its link
// parent with this entry's scratch; false without a link parent.
bool PSCCF_MasterAgentCondition82(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    // The answer belongs to the parent agent, so all the condition reads, such as its motion and
    // properties, has to come from there. Returning false at once when there is no parent skips
    // the negation, so a negated item answers false as well.
    Agent* master = agent->linkParent;
    if (master == nullptr) return false;
    // links is indexed by the condition id itself. Reading the function from the parent at run
    // time, rather than naming one here, means that this id follows whatever the parent holds in
    // that entry.
    const SCConditionFunction f = master->links[82].condition;
    // An empty entry falls back to the default condition instead of calling a null pointer. The
    // item is passed on unchanged, so its operand and negation are handled by the function that
    // answers.
    return f != nullptr ? f(master, scratch, item) : SCCondFunction_Default(master, scratch, item);
}

// Conditions for agent slot 0, each row tying an id to its function. The rows are not in ascending
// order (30 stands between 19 and 20, and 65 comes before 64), so position says nothing about the
// id. Where several ids share a function, as 24 and 25 do with PSCCF_ActionHeldFor, the function
// can tell them apart only by item->id. The row with id 0 must stay last: the table is handed out
// as a bare pointer without a count.
const SCConditionRow kAgent0Conditions[] = {
    {2, 10, &PSCCF_LocomotionStyle},
    {4, 20, &PSCCF_MovementValue},
    {5, 20, &PSCCF_TimeSinceMark},
    {6, 20, &PSCCF_DropHeight},
    {7, 20, &PSCCF_RiseSinceLastFrame},
    {8, 20, &PSCCF_HeadClearance},
    {10, 100, &PSCCF_Button56},
    {11, 100, &ButtonCondition<54>},
    {12, 100, &PSCCF_Button45},
    {13, 100, &PSCCF_Button117},
    {14, 100, &PSCCF_Button117},
    {16, 100, &ButtonCondition<34>},
    {17, 100, &ButtonCondition<25>},
    {18, 100, &PSCCF_Button28},
    {19, 100, &PSCCF_Button93},
    {30, 10, &SCCondFunction_AnimationCriticalSection},
    {20, 150, &PSCCF_ActionHeld},
    {21, 150, &PSCCF_ActionUp},
    {22, 150, &PSCCF_ActionPressed},
    {23, 150, &PSCCF_ActionReleased},
    {24, 150, &PSCCF_ActionHeldFor},
    {25, 150, &PSCCF_ActionHeldFor},
    {26, 150, &PSCCF_ActionRecent},
    {27, 150, &PSCCF_ActionRecent},
    {28, 150, &PSCCF_ActionPressedAlt},
    {35, 200, &PSCCF_StatusProperty25},
    {48, 200, &PSCCF_AttachHeightReached},
    {49, 200, &PSCCF_PlayerCounter},
    {50, 200, &PSCCF_PlayerCounter},
    {51, 200, &PSCCF_PlayerCounter},
    {52, 300, &PSCCF_FootSupport},
    {53, 300, &PSCCF_FootLockWanted},
    {54, 300, &PSCCF_FootLockWanted},
    {55, 300, &PSCCF_FootLockWanted},
    {56, 300, &PSCCF_FootLockWanted},
    {57, 400, &PSCCF_MoveSpeed},
    {58, 400, &PSCCF_MoveDir},
    {59, 400, &PSCCF_MoveDirToAimPoint},
    {60, 400, &PSCCF_StickLeftOrRight},
    {61, 400, &PSCCF_MoveDirVsVector},
    {62, 400, &PSCCF_MoveRequestKind},
    {63, 400, &PSCCF_SupportSlopeDir},
    {65, 400, &PSCCF_MoveDirDownhill},
    {64, 400, &PSCCF_MoveDirMomentum},
    {66, 400, &PSCCF_MoveDirUnbalanced},
    {67, 400, &PSCCF_AimPointVsFacing},
    {68, 400, &PSCCF_MoveDirToAttachPoint},
    {69, 400, &PSCCF_MoveDirAlongAttach},
    {70, 400, &PSCCF_MoveDirAlongAttach},
    {71, 400, &PSCCF_MoveDirSphericalToAttach},
    {72, 400, &PSCCF_HeldHeadingVsFacing},
    {73, 400, &PSCCF_MoveDirAlongMarkupStick},
    {74, 400, &PSCCF_MoveDirAlongMarkupStick},
    {77, 400, &PSCCF_MarkupHeadingFacing},
    {81, 400, &PSCCF_FacingAlongMarkup},
    {82, 400, &PSCCF_AimSpeed},
    {83, 470, &PSCCF_PoseCode},
    {96, 400, &PSCCF_ComboInput},
    {98, 485, &PSCCF_EdgeRuleKind},
    {99, 485, &PSCCF_EdgeRuleKind},
    {100, 490, &PSCCF_EdgeRuleResponse},
    {101, 490, &PSCCF_EdgeRuleResponse},
    {102, 495, &PSCCF_EdgeRuleResponseExtra},
    {103, 495, &PSCCF_EdgeRuleResponseExtra},
    {75, 400, &PSCCF_MoveSpeedPlayer},
    {76, 400, &PSCCF_StickDirToStickPoint},
    {78, 400, &PSCCF_StickAngleDegrees},
    {79, 400, &PSCCF_StickAngleDegrees},
    {80, 400, &PSCCF_StickAngleDegrees},
    {230, 20, &PSCCF_Rope},
    {231, 20, &PSCCF_Rope},
    {232, 20, &PSCCF_Rope},
    {233, 20, &PSCCF_Rope},
    {166, 600, &PSCCF_Markup_AttachKind},
    {183, 600, &PSCCF_Markup_OnMovingMarkup},
    {242, 800, &PSCCF_WaterDepth},
    {243, 800, &PSCCF_WaterDepth},
    {244, 800, &PSCCF_WaterDepth},
    {245, 800, &PSCCF_WaterDepthSwim},
    {246, 800, &PSCCF_WaterDepthSwim},
    {247, 800, &PSCCF_WaterDepthSwim},
    {248, 800, &PSCCF_Water_CurrentDirection},
    {249, 800, &PSCCF_Water_CurrentSpeed},
    {250, 800, &PSCCF_Water_CurrentSpeed},
    {251, 800, &PSCCF_Water_WaveHeight},
    {252, 800, &PSCCF_Water_WaveHeight},
    {253, 800, &PSCCF_Water_WaveHeight},
    {255, 800, &PSCCF_Water_AgentFlag},
    {256, 800, &PSCCF_Water_DepthBelowLimit},
    {259, 900, &PSCCF_StatusProperty358},
    {345, 2100, &PSCCF_ActiveGearKind},
    {359, 20, &PSCCF_FidgetTimer},
    // Ground, air, walls, status and the ridden vehicle.
    {84, 2200, &PSCCF_Vehicle_Never},
    {85, 2200, &PSCCF_Vehicle_Ratio},
    {86, 2200, &PSCCF_Vehicle_State},
    {87, 2200, &PSCCF_Vehicle_Mode},
    {88, 2200, &PSCCF_Vehicle_Moving},
    {89, 2200, &PSCCF_Vehicle_StuntActive},
    {90, 2200, &PSCCF_Vehicle_Flag20},
    {91, 2200, &PSCCF_Vehicle_ValueA},
    {92, 2200, &PSCCF_Vehicle_IdlePose},
    {93, 2200, &PSCCF_Vehicle_Reversing},
    {94, 2200, &PSCCF_Vehicle_ValueD},
    {95, 2200, &PSCCF_Vehicle_Boosting},
    {97, 2200, &PSCCF_Vehicle_DismountClearance},
    {105, 500, &PSCCF_IsFalling},
    {106, 500, &PSCCF_LowCeiling},
    {107, 500, &PSCCF_IsFalling},
    {108, 500, &PSCCF_OtherPlayersReady},
    {109, 500, &PSCCF_InCombatMove},
    {110, 500, &PSCCF_UsingGear},
    {111, 500, &PSCCF_AgentFlagA},
    {112, 500, &PSCCF_OnSlopeSlide},
    {113, 500, &PSCCF_CheckProxySupport},
    {114, 500, &PSCCF_AgentFlagB},
    {115, 500, &PSCCF_MotionFlag},
    {116, 500, &PSCCF_OnGround},
    {117, 500, &PSCCF_RequestTimeElapsed},
    {118, 500, &PSCCF_WallJumpAttach},
    {119, 500, &PSCCF_JustLanded},
    {120, 500, &PSCCF_ArcHeight},
    {121, 500, &PSCCF_IsWallSlide},
    {122, 500, &PSCCF_IsInCheatMode},
    {123, 500, &PSCCF_OnStairs},
    {124, 500, &PSCCF_Dead},
    {125, 500, &PSCCF_IsFallingMotion},
    {126, 500, &PSCCF_WallJumpAnticipate},
    {127, 500, &PSCCF_VelocityDownward},
    {128, 500, &PSCCF_TargetingFlag800},
    {129, 500, &PSCCF_CountdownA},
    {130, 500, &PSCCF_CountdownB},
    {131, 500, &SCCondFunction_AnimationCriticalSection},
    {132, 500, &PSCCF_ConsumeTrigger},
    {133, 500, &PSCCF_MotionEventLatch},
    {134, 500, &PSCCF_StatusProperty342},
    {135, 500, &PSCCF_Property357},
    {136, 500, &PSCCF_CameraAngleMin},
    {137, 500, &PSCCF_CameraAngleMax},
    {138, 500, &PSCCF_WallJumpCollide},
    {139, 500, &PSCCF_MoveControllerBusy},
    {140, 500, &PSCCF_MotionTimerReached},
    {141, 500, &PSCCF_StatusTargetingFlag22},
    {142, 500, &PSCCF_ScriptContextualAnimAllowed},
    {143, 500, &PSCCF_MotionCountBelowLimit},
    {144, 500, &PSCCF_MoveInputPresent},
    {145, 500, &PSCCF_AimOpposed},
    {146, 500, &PSCCF_CameraToAimAngle},
    {148, 500, &PSCCF_StatusTargetingFlag32},
    {149, 500, &PSCCF_ShouldDie},
    {151, 500, &PSCCF_PartnerReviveCode},
    {254, 800, &PSCCF_SupportTest},
    {257, 900, &PSCCF_HasTargets},
    {258, 900, &PSCCF_FourTargets},
    {260, 500, &PSCCF_GameplayBool},
    {350, 500, &PSCCF_StatusEngagedObject},
    // Engagement, push-pull and the held object.
    {310, 1425, &PSCCF_EngagementKind},
    {316, 1425, &PSCCF_EngagedFamily},
    {317, 1475, &PlayerSC_PushPull::MustDetach},
    {318, 1475, &PSCCF_PushPull_ContactMoving},
    {324, 1500, &PSCCF_StatusProperty326},
    {327, 1500, &PSCCF_HeldObjectQuery175},
    {329, 1500, &PSCCF_StatusProperty329},
    {354, 2300, &PSCCF_PostHeldObject343},
    {357, 2300, &PSCCF_PostGear12Message},
    {309, 1300, &PSCCF_ActionFlag8},
    // Markup: the items' kinds and flags, their angles, the lookahead, the
    // clearance and the jump targets.
    {150, 500, &PSCCF_Leader},
    {152, 500, &PSCCF_PropertyBool222},
    {153, 600, &PSCCF_MarkupType_JumpTarget},
    {154, 600, &PSCCF_MarkupType_Attached},
    {155, 600, &PSCCF_Markup_AttachResult},
    {156, 600, &PSCCF_MarkupType_JumpTarget2},
    {157, 600, &PSCCF_Markup_Modifier},
    {158, 600, &PSCCF_Markup_Modifier},
    {159, 600, &PSCCF_MarkupAngle},
    {160, 600, &PSCCF_Markup_LookaheadResult},
    {161, 600, &PSCCF_Markup_LookaheadDistance},
    {162, 600, &PSCCF_Markup_ApproachAngleAtLeast},
    {163, 600, &PSCCF_Markup_ApproachAngleAtMost},
    {164, 600, &PSCCF_Markup_LookaheadSideDistance},
    {165, 600, &PSCCF_Markup_ClearanceResult},
    {167, 600, &PSCCF_Markup_FacingAngle},
    {168, 600, &PSCCF_Markup_FacingAngle},
    {169, 600, &PSCCF_Markup_FacingAngle},
    {170, 600, &PSCCF_MarkupAngle},
    {171, 600, &PSCCF_MarkupAngle},
    {172, 600, &PSCCF_MarkupAngle},
    {173, 600, &PSCCF_Markup_TipAngle},
    {174, 600, &PSCCF_Markup_TipAngle},
    {175, 600, &PSCCF_Markup_TipAngle},
    {176, 600, &PSCCF_ContactSlopeAngle},
    {177, 600, &PSCCF_ContactSlopeAngle},
    {178, 600, &PSCCF_ContactSlopeAngle},
    {180, 600, &PSCCF_Markup_MoveDir},
    {181, 600, &PSCCF_Markup_AttachTimeReached},
    {182, 600, &PSCCF_Markup_JumpTarget2InReach},
    {184, 600, &PSCCF_Markup_JumpTargetSameAsAttached},
    {185, 600, &PSCCF_Markup_LadderCurrentRung},
    {186, 600, &PSCCF_Markup_SegmentLengthLessThan},
    {187, 600, &PSCCF_Markup_AtSegmentEnd},
    {188, 600, &PSCCF_Markup_PlayerTest31},
    {189, 600, &PSCCF_Markup_AnimCheck30},
    {190, 600, &PSCCF_JumpTargetBit},
    {191, 600, &PSCCF_JumpTargetBit},
    {192, 700, &PSCCF_HeldObject_StateActive},
    {193, 700, &PSCCF_HeldObject_HasLinkedInstance},
    {194, 700, &PSCCF_HeldObject_Flag2},
    {195, 700, &PSCCF_HeldObject_StateIs5},
    // Targeting: the melee target's height, the targets of each kind and
    // the acting lock-on and targeting requests.
    {339, 2000, &PSCCF_CheckMeleeTargetHeight},
    {306, 2000, &PSCCF_RequestLockOn},
    {356, 2300, &PSCCF_SetTargetingFlag},
    {337, 2000, &PSCCF_StatusTarget6Attachment},
    {340, 2000, &PSCCF_StatusPickedTarget7},
    {341, 2000, &PSCCF_StatusMeleeTargetPickable},
    {342, 2000, &PSCCF_StatusAttackTarget},
    {343, 2000, &PSCCF_StatusHeldTargetPick6},
    {326, 1500, &PSCCF_BallRoll_Attached},
    // Combat: targets, grips, melee sides, weapons, ammunition, held and
    // engaged objects and the upper body.
    {261, 2000, &PSCCF_StatusBothPropertyById},
    {262, 2000, &PSCCF_StatusBothPropertyById},
    {263, 2000, &PSCCF_StatusBothPropertyById},
    {264, 2000, &PSCCF_Status264},
    {266, 2000, &PSCCF_StatusProperty260or261},
    {267, 2000, &PSCCF_StatusBothPropertyById},
    {268, 2000, &PSCCF_StatusBothPropertyById},
    {270, 2000, &PSCCF_Property267Agent1},
    {271, 2000, &PSCCF_TargetingFlag400},
    {272, 2000, &PSCCF_Status272},
    {273, 2000, &PSCCF_AimPointInFront},
    {275, 2000, &PSCCF_StatusBothPropertyById},
    {276, 2000, &PSCCF_Status276},
    {277, 2000, &PSCCF_CurrentItemBusy},
    {278, 2000, &PSCCF_StatusAimPointBehind},
    {279, 2000, &PSCCF_StatusProperty280},
    {280, 20, &PSCCF_TargetBearing},
    {281, 20, &PSCCF_TargetBearing},
    {282, 20, &PSCCF_TargetBearing},
    {283, 20, &PSCCF_TargetBearing},
    {284, 2000, &PSCCF_TargetInReach},
    {286, 2000, &PSCCF_BehindAim},
    {287, 2000, &PSCCF_Status287},
    {288, 2000, &PSCCF_Status288},
    {289, 2000, &PSCCF_AnimTimeReached},
    {290, 2000, &PSCCF_WeaponCounter},
    {291, 2000, &PSCCF_WeaponCounter},
    {292, 2000, &PSCCF_WeaponCounter},
    {293, 2000, &PSCCF_WeaponCounter},
    {294, 2000, &PSCCF_WeaponCounter},
    {295, 2000, &PSCCF_WeaponCounter},
    {296, 2000, &PSCCF_TargetingTest296},
    {297, 2000, &PSCCF_StatusWeaponCounterFull},
    {298, 2000, &PSCCF_TargetingTest298},
    {299, 2000, &PSCCF_Ammo},
    {300, 2000, &PSCCF_Ammo},
    {301, 2000, &PSCCF_Ammo},
    {302, 2000, &PSCCF_Ammo},
    {303, 2000, &PSCCF_Ammo},
    {304, 2000, &PSCCF_Ammo},
    {305, 2000, &PSCCF_Property292},
    {311, 1450, &PSCCF_EngagedItemOwned},
    {312, 1450, &PSCCF_EngagedAboveHead},
    {314, 1450, &PSCCF_EngagedAngle},
    {315, 1450, &PSCCF_UseCooldownElapsed},
    {319, 1485, &PSCCF_CarriedBodyLifted},
    {320, 1485, &PSCCF_CarriedBodyMoving},
    {321, 1500, &PSCCF_HasHeldInstance},
    {328, 1500, &PSCCF_HeldInstanceQuery176},
    {330, 1550, &PSCCF_HeldInstanceAccepts},
    {331, 1550, &PSCCF_EngagedInstanceAccepts},
    {332, 2000, &PSCCF_BothProperty243},
    {334, 2000, &PSCCF_EngagedTarget},
    {335, 2000, &PSCCF_HasCurrentTarget},
    {336, 2000, &PSCCF_Status336},
    {338, 2000, &PSCCF_CheckMeleeTargetDir},
    {353, 20, &PSCCF_AimSpeedPercent},
    {355, 2300, &PSCCF_ResetUpperBody},
    {358, 2300, &PSCCF_SelectItem57},
    // The grapple rope: its state, the detectors and the probes around it.
    {196, 700, &PSCCF_Rope_AnchorKind6},
    {197, 700, &PSCCF_Rope_Flag10},
    {198, 700, &PSCCF_Rope_StickLonger},
    {199, 700, &PSCCF_Rope_WallSlotValid},
    {200, 700, &PlayerSC_Grapple::HangWallContact},
    {201, 700, &PlayerSC_Grapple::IsBelowAttachPoint},
    {202, 700, &PSCCF_Rope_NotFullLength},
    {203, 700, &PlayerSC_Grapple::GroundDetected},
    {204, 700, &PlayerSC_Grapple::GroundDetected},
    {205, 700, &PlayerSC_Grapple::WallDetected},
    {206, 700, &PSCCF_Rope_NearOverhang},
    {207, 700, &PlayerSC_Grapple::SupportDetected},
    {208, 700, &PSCCF_Rope_PastEdge},
    {209, 700, &PlayerSC_Grapple::WallLedgeDetected},
    {210, 700, &PlayerSC_Grapple::LateralWallDetected},
    {211, 700, &PlayerSC_Grapple::RopeSupportDetected},
    {212, 700, &PlayerSC_Grapple::StepOnDetected},
    {213, 700, &PlayerSC_Grapple::OverhangDetected},
    {214, 700, &PlayerSC_Grapple::BarrierDetected},
    {215, 700, &PlayerSC_Grapple::FlailDetected},
    {216, 700, &PlayerSC_Grapple::TugAllowed},
    {217, 700, &PlayerSC_Grapple::ReelTimeReached},
    {218, 700, &PlayerSC_Grapple::FreeHangAllowed},
    {219, 700, &PlayerSC_Grapple::StruggleEnabled},
    {220, 700, &PlayerSC_Grapple::HookTargetFlag},
    {221, 700, &PSCCF_Rope_ClimbDirection},
    {222, 700, &PlayerSC_Grapple::SwingSide},
    {223, 700, &PSCCF_Rope_ClimbDirection2},
    {224, 700, &PSCCF_Rope_SwingSide},
    {225, 700, &PSCCF_Rope_ClimbState},
    {226, 700, &PlayerSC_Grapple::RappelDirection},
    {227, 700, &PSCCF_GrappleSide},
    {228, 700, &PSCCF_Rope_WallPlaneSpeed},
    {229, 20, &PlayerSC_Grapple::SwingAngle},
    {234, 700, &PSCCF_Rope_LengthAtLeast},
    {235, 700, &PSCCF_Rope_AnchorWithinReach},
    {236, 700, &PlayerSC_Grapple::RappelSpeed},
    {237, 700, &PlayerSC_Grapple::RappelLateralSpeed},
    {238, 700, &PlayerSC_Grapple::RappelMesialSpeed},
    {239, 700, &PSCCF_Rope_SwingSideOfPlane},
    {240, 700, &PlayerSC_Grapple::StateBit14},
    {241, 700, &PlayerSC_Grapple::StateBit15},
    // The engagement's reach, the state word, the held flag and the gear's range.
    {308, 1300, &PSCCF_PlayerWordBit4},
    {313, 1450, &PSCCF_EngagementReady},
    {322, 1500, &PSCCF_HeldInstanceFlag},
    {323, 1500, &PSCCF_HeldInstanceFlag},
    {333, 2000, &PSCCF_TargetingWord8},
    {274, 2000, &PSCCF_TargetingTest274},
    {0, 0, &SCCondFunction_Default},
};

// Conditions for agent slot 1. An id does not mean the same thing in both tables: 57 measures
// through PSCCF_MoveSpeedLinked here and PSCCF_MoveSpeed there, 306 is PSCCF_WeaponReload here and
// PSCCF_RequestLockOn there, and 160, 161 and 164 use functions ending in _Linked. Check both
// tables before changing or copying a row. Many ids of slot 0, such as the fixed button conditions
// 10 to 19, have no row here. The id 0 row closes this table too.
const SCConditionRow kAgent1Conditions[] = {
    {20, 150, &PSCCF_ActionHeld},
    {21, 150, &PSCCF_ActionUp},
    {22, 150, &PSCCF_ActionPressed},
    {23, 150, &PSCCF_ActionReleased},
    {24, 150, &PSCCF_ActionHeldFor},
    {25, 150, &PSCCF_ActionHeldFor},
    {26, 150, &PSCCF_ActionRecent},
    {27, 150, &PSCCF_ActionRecent},
    {28, 150, &PSCCF_ActionPressedAlt},
    {35, 200, &PSCCF_StatusProperty25},
    {48, 200, &PSCCF_AttachHeightReached},
    {49, 200, &PSCCF_PlayerCounter},
    {50, 200, &PSCCF_PlayerCounter},
    {51, 200, &PSCCF_PlayerCounter},
    {30, 10, &SCCondFunction_AnimationCriticalSection},
    {57, 400, &PSCCF_MoveSpeedLinked},
    {82, 400, &PSCCF_MasterAgentCondition82},
    {259, 900, &PSCCF_StatusProperty358},
    {345, 2100, &PSCCF_ActiveGearKind},
    {359, 2400, &PSCCF_FidgetTimer},
    // Ground, air, status, gear and the ridden vehicle.
    {86, 2200, &PSCCF_Vehicle_State},
    {105, 500, &PSCCF_IsFalling},
    {109, 500, &PSCCF_InCombatMove},
    {110, 500, &PSCCF_UsingGear},
    {116, 500, &PSCCF_OnGround},
    {122, 500, &PSCCF_IsInCheatMode},
    {128, 500, &PSCCF_TargetingFlag800},
    {129, 500, &PSCCF_CountdownA},
    {130, 500, &PSCCF_CountdownB},
    {135, 500, &PSCCF_Property357},
    {141, 500, &PSCCF_StatusTargetingFlag22},
    {142, 500, &PSCCF_ScriptContextualAnimAllowed},
    {144, 500, &PSCCF_MoveInputPresent},
    {145, 500, &PSCCF_AimOpposed},
    {147, 500, &PSCCF_Standing},
    {148, 500, &PSCCF_StatusTargetingFlag32},
    {257, 900, &PSCCF_HasTargets},
    {258, 900, &PSCCF_FourTargets},
    {346, 500, &PSCCF_StatusInUseList7or12},
    {347, 500, &PSCCF_PlayerFlagByte},
    {348, 500, &PSCCF_StatusCountdownD},
    {349, 500, &PSCCF_StatusAimTargetCloser},
    {350, 500, &PSCCF_StatusEngagedObject},
    {351, 500, &PSCCF_WeaponSwitchPending},
    {352, 500, &PSCCF_CountdownCZero},
    // The held object and the shared properties.
    {324, 1500, &PSCCF_StatusProperty326},
    {327, 1500, &PSCCF_HeldObjectQuery175},
    {329, 1500, &PSCCF_StatusProperty329},
    {357, 2300, &PSCCF_PostGear12Message},
    {307, 2000, &SCCondFunction_ReloadDone},
    // Markup: the agent's own attached item, and the locomotion agent's
    // lookahead.
    {152, 500, &PSCCF_PropertyBool222},
    {154, 600, &PSCCF_MarkupType_Attached},
    {160, 600, &PSCCF_Markup_LookaheadResult_Linked},
    {161, 600, &PSCCF_Markup_LookaheadDistance_Linked},
    {164, 600, &PSCCF_Markup_LookaheadSideDistance_Linked},
    {192, 700, &PSCCF_HeldObject_StateActive},
    {193, 700, &PSCCF_HeldObject_HasLinkedInstance},
    {194, 700, &PSCCF_HeldObject_Flag2},
    {339, 2000, &PSCCF_CheckMeleeTargetHeight},
    {340, 2000, &PSCCF_StatusPickedTarget7},
    {341, 2000, &PSCCF_StatusMeleeTargetPickable},
    {342, 2000, &PSCCF_StatusAttackTarget},
    {343, 2000, &PSCCF_StatusHeldTargetPick6},
    {326, 1500, &PSCCF_BallRoll_Attached},
    // Combat: the link parent's 260, targets, grips, melee sides, weapons,
    // ammunition, held objects and inventory slots.
    {260, 500, &PSCCF_LinkedCondition260},
    {261, 2000, &PSCCF_StatusBothPropertyById},
    {262, 2000, &PSCCF_StatusBothPropertyById},
    {263, 2000, &PSCCF_StatusBothPropertyById},
    {264, 2000, &PSCCF_Status264},
    {265, 2000, &PSCCF_GripPair},
    {266, 2000, &PSCCF_StatusProperty260or261},
    {267, 2000, &PSCCF_StatusBothPropertyById},
    {268, 2000, &PSCCF_StatusBothPropertyById},
    {269, 2000, &PSCCF_Status269},
    {270, 2000, &PSCCF_Property267Agent1},
    {271, 2000, &PSCCF_TargetingFlag400},
    {272, 2000, &PSCCF_Status272},
    {273, 2000, &PSCCF_AimPointInFront},
    {275, 2000, &PSCCF_StatusBothPropertyById},
    {277, 2000, &PSCCF_CurrentItemBusy},
    {278, 2000, &PSCCF_StatusAimPointBehind},
    {279, 2000, &PSCCF_StatusProperty280},
    {285, 2000, &PSCCF_Status285},
    {287, 2000, &PSCCF_Status287},
    {288, 2000, &PSCCF_Status288},
    {296, 2000, &PSCCF_TargetingTest296},
    {297, 2000, &PSCCF_StatusWeaponCounterFull},
    {299, 2000, &PSCCF_Ammo},
    {300, 2000, &PSCCF_Ammo},
    {301, 2000, &PSCCF_Ammo},
    {302, 2000, &PSCCF_Ammo},
    {303, 2000, &PSCCF_Ammo},
    {304, 2000, &PSCCF_Ammo},
    {305, 2000, &PSCCF_Property292},
    {321, 1500, &PSCCF_HasHeldInstance},
    {325, 1500, &PSCCF_Property327},
    {328, 1500, &PSCCF_HeldInstanceQuery176},
    {330, 1550, &PSCCF_HeldInstanceAccepts},
    {332, 2000, &PSCCF_BothProperty243},
    {334, 2000, &PSCCF_EngagedTarget},
    {335, 2000, &PSCCF_HasCurrentTarget},
    {336, 2000, &PSCCF_Status336},
    {338, 2000, &PSCCF_CheckMeleeTargetDir},
    {344, 2100, &PSCCF_InventorySlotReady},
    {353, 20, &PSCCF_AimSpeedPercent},
    // The grapple rope rows both agents answer.
    {197, 700, &PSCCF_Rope_Flag10},
    {199, 700, &PSCCF_Rope_WallSlotValid},
    {225, 700, &PSCCF_Rope_ClimbState},
    {234, 700, &PSCCF_Rope_LengthAtLeast},
    {235, 700, &PSCCF_Rope_AnchorWithinReach},
    {322, 1500, &PSCCF_HeldInstanceFlag},
    {323, 1500, &PSCCF_HeldInstanceFlag},
    {333, 2000, &PSCCF_TargetingWord8},
    {274, 2000, &PSCCF_TargetingTest274},
    {306, 2000, &PSCCF_WeaponReload},
    {0, 0, &SCCondFunction_Default},
};

}  // namespace

// Shared body of the fixed button conditions. It reduces the button to one signed number through
// ButtonValue and lets the item's comparison choose the question asked of that number: up, down,
// just released, just pressed or held long enough.
bool PSCCF_Button(Agent* agent, ConditionScratch* scratch, const SCCondition* item, int32_t action) {
    // The value is computed once and then read back from the scratch, so repeated tests agree with
    // each other. Neither helper is told which action is meant, so a scratch has to stay with a
    // single button: shared between two actions, it could hand the second one the first one's
    // value.
    if (!SCCond_Cached(agent, scratch)) SCCond_Store(agent, scratch, ButtonValue(agent, action));
    const int32_t value = scratch->value;
    // The comparison is read anew on each call and is not part of the stored value, so one stored
    // value can answer any of the cases below.
    const int32_t comparison = SCCond_GetComparison(item);
    bool result = false;
    switch (comparison) {
        // Cases 0 and 1 look at the sign alone and therefore split all results between them,
        // because ButtonValue never returns 0. With input disabled the value is -2, so case 0 is
        // true and case 1 false.
        case 0: result = value < 0; break;
        case 1: result = value > 0; break;
        // Cases 2 and 3 accept exactly one value each, the release and the press. They hold only
        // while the record carries the matching bit, since the later frames start at -2 and 2.
        case 2: result = value == -1; break;
        case 3: result = value == 1; break;
        // Held longer than the object data's limit. With a limit of 10 the value must be 11, that
        // is 10 full frames plus 1, which a button reaches 334 ms after its press. An up button is
        // negative and cannot pass a limit of 0 or more, and without object data the result is
        // false.
        case 4:
            result = agent->objectData != nullptr && value > agent->objectData->buttonHoldThreshold;
            break;
        default: {
            // A comparison outside 0 to 4 is reported on the state-control debug channel together
            // with the action, which helps to find the item in the data. The text is built in a
            // bounded buffer and then printed through "%s", so it is treated as text and not as a
            // format.
            char text[512];
            std::snprintf(text, sizeof text, "--- PSCCF_Button %d unhandled condition (%d) ---\n", action, comparison);
            QEL_DPRINTF(g_dcSCCondition, "%s", text);
            result = false;
        }
    }
    // Negation comes last and applies to each case, the unhandled comparison included: there the
    // result is false, and a negated item answers true.
    return result != SCCond_IsNegated(item);
}

// Slots 0 and 1 have tables and any other slot gets null, so a caller must check before reading
// rows. The arrays are constant and live as long as the program, so nobody frees them, and rows
// are read up to the one with id 0.
const SCConditionRow* PLAYER_GetConditionTable(int32_t slot) {
    if (slot == 0) return kAgent0Conditions;
    if (slot == 1) return kAgent1Conditions;
    return nullptr;
}

namespace {
// Row order: after-enter, after-enter-shared, exit, per-frame, enter,
// enter-shared.
constexpr SCActivityRow kObjectAnimationRow = {
    20, nullptr, nullptr, nullptr, &PSCAF_WatchEquipmentKey, &PSCAF_SelectObjectAnimation, &PSCAF_SelectObjectAnimation};
// Rows both agents hold.
constexpr SCActivityRow kStateMessageRow = {215, &PSCAF_A_Message_Start, &PSCAF_A_Message_Start, &PSCAF_X_Message_Send,
                                            &PSCAF_P_Message_Repeat, nullptr, nullptr};
// What the first slot starts, the exit slot undoes. The after-enter-shared slot is empty, so this
// row has no function for that event. Both activity tables copy this constant, so an edit here
// changes both agents.
constexpr SCActivityRow kCameraEffectRow = {223, &PSCAF_A_Camera_Effect, nullptr, &PSCAF_X_Camera_Effect,
                                            nullptr, nullptr, nullptr};
// A single action after entering, with no exit partner.
constexpr SCActivityRow kRefreshProcessorsRow = {224, &PSCAF_A_Anim_RefreshProcessors, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr};
// The same function fills the after-enter and after-enter-shared slots, so the aim values are set
// in both situations. There is no exit function, so nothing in this row undoes them.
constexpr SCActivityRow kAimValuesRow = {149, &PSCAF_A_Combat_AimValues, &PSCAF_A_Combat_AimValues, nullptr,
                                         nullptr, nullptr, nullptr};
// A start and exit pair. Whoever changes what one of the two functions does to the target has to
// look at the other as well.
constexpr SCActivityRow kTargetBitRow = {159, &PSCAF_A_Combat_TargetBit, nullptr, &PSCAF_X_Combat_TargetBit,
                                         nullptr, nullptr, nullptr};
// Rows 163 and 164 divide the linked objects' events between two ids: this one acts once on
// leaving, the next one works every frame. A state can therefore ask for either without the other.
constexpr SCActivityRow kLinkedEventsExitRow = {163, nullptr, nullptr, &PSCAF_X_Combat_LinkedEvents,
                                                nullptr, nullptr, nullptr};
constexpr SCActivityRow kLinkedEventsButtonRow = {164, nullptr, nullptr, nullptr,
                                                  &PSCAF_P_Combat_LinkedEvents, nullptr, nullptr};
// Another start and exit pair. It must keep both halves in step, as the row serves both agents.
constexpr SCActivityRow kStateEffectRow = {165, &PSCAF_A_Combat_Effect, nullptr, &PSCAF_X_Combat_Effect,
                                           nullptr, nullptr, nullptr};
// Closes both activity tables. Its id 0 marks the end for a reader who has only the pointer, so it
// must remain the last row. Unlike the ordinary rows, which leave unused slots null, it fills all
// six slots with the default function.
constexpr SCActivityRow kDefaultEndRow = {0, &SCActFunction_Default, &SCActFunction_Default, &SCActFunction_Default,
                                          &SCActFunction_Default, &SCActFunction_Default, &SCActFunction_Default};
// Activities for agent slot 0. The position in the row decides when a function runs, not its name:
// PSCAF_X_Camera_EndRequest stands in the after-enter slot of 221 as well as in its exit slot, and
// PSCAF_HeadAim serves as both start and per-frame step of 85, so such functions must bear
// repeated calls. Exits are often shared: 5, 8 and 9 all end with PSCAF_ClearBodyBlends. Row 4
// drives the idle variations through its per-frame slot. Rows are grouped by subject and not
// sorted by id.
const SCActivityRow kAgent0Activities[] = {
    {2, &PSCAF_A_Jump_Reset, nullptr, nullptr, nullptr, nullptr, nullptr},
    {4, nullptr, nullptr, nullptr, &PSCAF_IdleVariations, nullptr, nullptr},
    kObjectAnimationRow,
    // The locomotion blends and rates.
    {5, &PSCAF_StoreStartPosition, nullptr, &PSCAF_ClearBodyBlends, &PSCAF_P_Ground_SlopeBlend, nullptr, nullptr},
    {8, &PSCAF_FallBlend, nullptr, &PSCAF_ClearBodyBlends, &PSCAF_FallBlend, nullptr, nullptr},
    {9, &PSCAF_BeamAlign, nullptr, &PSCAF_ClearBodyBlends, &PSCAF_P_Beam_Turn, nullptr, nullptr},
    {10, nullptr, nullptr, nullptr, &PSCAF_P_Engage_HeightBlend, nullptr, nullptr},
    {11, nullptr, nullptr, nullptr, &PSCAF_SidewaysStick, nullptr, nullptr},
    {12, nullptr, nullptr, nullptr, &PSCAF_P_Water_DepthBlend, nullptr, nullptr},
    {14, &PSCAF_RateFromBlend, nullptr, nullptr, &PSCAF_RateFromBlend, &PSCAF_E_Jump_TargetHeightBlend,
     &PSCAF_E_Jump_TargetHeightBlend},
    {15, &PSCAF_A_Swim_ResetBlend, nullptr, &PSCAF_X_Swim_ClearPitch, &PSCAF_P_Swim_Steer, nullptr, nullptr},
    {16, &PSCAF_A_Swim_ResetBlends, nullptr, nullptr, &PSCAF_P_Swim_StickBlend, nullptr, nullptr},
    {17, nullptr, nullptr, nullptr, nullptr, &PSCAF_E_Jump_DistanceBlend, &PSCAF_E_Jump_DistanceBlend},
    {18, &PSCAF_ClearUpperBlends, nullptr, &PSCAF_ClearUpperBlends, &PSCAF_P_Anim_SaveBlend, nullptr, nullptr},
    {21, &PSCAF_A_Pelvis_ClearMotion, nullptr, &PSCAF_TurnBlendExit, &PSCAF_TurnBlend, nullptr, nullptr},
    {22, &PSCAF_A_Spine_EnableBend, nullptr, &PSCAF_X_Spine_FadeBend, &PSCAF_TorsoTwist, nullptr, nullptr},
    {24, &PSCAF_AlignToTarget, &PSCAF_AlignToTarget, nullptr, nullptr, nullptr, nullptr},
    {25, nullptr, nullptr, nullptr, nullptr, &PSCAF_E_Markup_BlendToJumpTarget, &PSCAF_E_Markup_BlendToJumpTarget},
    {27, nullptr, nullptr, &PSCAF_X_Move_SetTurnValue, nullptr, &PSCAF_KeepAnimation, nullptr},
    {29, &PSCAF_JumpRootAlign, &PSCAF_JumpRootAlign, nullptr, nullptr, nullptr, nullptr},
    {52, &PSCAF_A_Prompt_Show, &PSCAF_B_Prompt_Show, &PSCAF_X_Prompt_Remove, &PSCAF_P_Prompt_Blend,
     &PSCAF_E_Prompt_Request, &PSCAF_E_Prompt_Request},
    {30, &PSCAF_A_MarkupFrame_Align, nullptr, nullptr, &PSCAF_P_MarkupFrame_Align, nullptr, nullptr},
    {31, nullptr, nullptr, nullptr, nullptr, &PSCAF_StoreAlignmentTarget, nullptr},
    {32, &PSCAF_A_Support_Pull, nullptr, nullptr, nullptr, nullptr, nullptr},
    {34, &PSCAF_A_Body_KeepYaw, nullptr, &PSCAF_UprightOnExit, &PSCAF_P_Body_BlendToYaw, nullptr, nullptr},
    {35, &PSCAF_LimitAnimRate, nullptr, nullptr, nullptr, nullptr, nullptr},
    {49, nullptr, &PSCAF_ReleaseMarkup, &PSCAF_ReleaseMarkup, nullptr, nullptr, nullptr},
    {55, &PSCAF_A_Jump_EndAndBlend, nullptr, nullptr, &PSCAF_P_Markup_SideSearch, nullptr, nullptr},
    // The jump-target search.
    {59, &PSCAF_A_Markup_JumpTargetSearch, &PSCAF_B_Markup_JumpTargetSearch, &PSCAF_X_Markup_JumpTargetSearch,
     &PSCAF_P_Markup_JumpTargetSearch, &PSCAF_E_Markup_JumpTargetSearch, &PSCAF_E_Markup_JumpTargetSearch},
    {60, nullptr, nullptr, nullptr, &PSCAF_P_Markup_JumpSearch62, nullptr, nullptr},
    {62, nullptr, nullptr, nullptr, &PSCAF_ShortSegmentLimbLocks, nullptr, nullptr},
    {64, nullptr, nullptr, nullptr, &PSCAF_ClimbPlaybackRate, nullptr, nullptr},
    {65, nullptr, nullptr, nullptr, &PSCAF_AmmoPlaybackRate, nullptr, nullptr},
    {66, nullptr, nullptr, nullptr, &PSCAF_P_Move_Speed, nullptr, nullptr},
    {74, &PSCAF_LandingStart, &PSCAF_B_InAir_Start, &PSCAF_LandingExit, &PlayerSC_InAir::FallProcessGeneric, nullptr,
     nullptr},
    {76, &PSCAF_RecoveryStart, nullptr, &PSCAF_X_Timer_Store, &PSCAF_RecoveryUpdate, nullptr, nullptr},
    {78, nullptr, nullptr, nullptr, nullptr, &PSCAF_E_Jump_TakeQueued, nullptr},
    {79, &PSCAF_RecordFallStart, &PSCAF_B_Fall_ResetReference, nullptr, nullptr, nullptr, nullptr},
    {83, &PSCAF_ReachPastAnimation, nullptr, nullptr, nullptr, nullptr, nullptr},
    {85, &PSCAF_HeadAim, nullptr, nullptr, &PSCAF_HeadAim, nullptr, nullptr},
    {86, &PSCAF_A_Turn_Nothing, nullptr, &PSCAF_ResetContacts, &PSCAF_P_Turn_Blend, nullptr, nullptr},
    // The ground steering.
    {92, &PSCAF_StartMove1, nullptr, nullptr, &PSCAF_SteerToMovementInput, nullptr, nullptr},
    {93, &PSCAF_StartMove13, nullptr, nullptr, &PSCAF_SteerToMovementInput, nullptr, nullptr},
    {95, &PSCAF_A_Turn_ToAim, nullptr, nullptr, &PSCAF_SteerToStickPoint, nullptr, nullptr},
    {96, &PSCAF_StartMove4, nullptr, nullptr, &PSCAF_P_Turn_Apply, nullptr, nullptr},
    {97, &PSCAF_TurnToEdge, &PSCAF_B_Turn_Check, &PSCAF_X_Turn_SyncYaw, &PSCAF_P_Turn_Step, nullptr, nullptr},
    {98, &PSCAF_StartMove8, &PSCAF_StartMove8, nullptr, &PSCAF_SteerToMovementInput, nullptr, nullptr},
    {99, &PSCAF_StartMove2, nullptr, nullptr, &PSCAF_SteerToMovementInput, nullptr, nullptr},
    {100, &PSCAF_TurnToInput, nullptr, nullptr, &PSCAF_SteerToInput, nullptr, nullptr},
    {101, &PSCAF_TurnAround, nullptr, nullptr, &PSCAF_P_Turn_InPlace, nullptr, nullptr},
    {102, &PSCAF_A_Turn_AttachHeading, nullptr, &PSCAF_X_Turn_AttachHeading, nullptr, nullptr, nullptr},
    {103, &PSCAF_A_Turn_ToMove, nullptr, nullptr, &PSCAF_P_Turn_ToMove, nullptr, nullptr},
    {104, &PSCAF_A_Turn_Pivot, nullptr, nullptr, &PSCAF_P_Turn_Pivot, nullptr, nullptr},
    {105, &PSCAF_A_Turn_Around, nullptr, nullptr, &PSCAF_A_Turn_Around, nullptr, nullptr},
    {106, nullptr, nullptr, nullptr, &PSCAF_TrackStickPoint, nullptr, nullptr},
    {107, &PSCAF_A_Turn_Stop, nullptr, nullptr, &PSCAF_P_Turn_Stop, nullptr, nullptr},
    {108, &PSCAF_A_Turn_Mode16, nullptr, nullptr, &PSCAF_SteerToMovementInput, nullptr, nullptr},
    {109, &PSCAF_A_Turn_Mode17, nullptr, nullptr, &PSCAF_SteerToMovementInput, nullptr, nullptr},
    {110, nullptr, nullptr, nullptr, nullptr, &PSCAF_ClearVelocityX, nullptr},
    {111, nullptr, nullptr, &PSCAF_SetVelocityX, nullptr, nullptr, nullptr},
    // Movement frames on markup, the state timer and engaged objects.
    {80, &PSCAF_StampTime, nullptr, &PSCAF_X_Land_Stamp, nullptr, nullptr, nullptr},
    {87, &PSCAF_A_Markup_AlignFacing, nullptr, &PSCAF_X_Markup_ReleaseFacing, &PSCAF_FollowMarkup, nullptr, nullptr},
    {88, &PSCAF_BeginMoveFrame, nullptr, &PSCAF_EndMoveFrame, &PSCAF_P_Markup_FacingByTarget, nullptr, nullptr},
    {89, &PSCAF_StartTimer, nullptr, nullptr, &PSCAF_RunTimer, nullptr, nullptr},
    {176, nullptr, nullptr, nullptr, nullptr, &PSCAF_StoreEntryVelocity, nullptr},
    {177, &PSCAF_A_Use_Begin, nullptr, &PSCAF_ReleaseScriptHeld, nullptr, nullptr, nullptr},
    {178, &PSCAF_NotifyEngaged, nullptr, &PSCAF_X_Use_Collect, nullptr, nullptr, nullptr},
    {179, nullptr, nullptr, &PSCAF_X_Use_Deliver, nullptr, nullptr, nullptr},
    {180, nullptr, nullptr, &PSCAF_CollectEngaged, nullptr, nullptr, nullptr},
    {181, &PSCAF_A_Use_Notify, nullptr, nullptr, nullptr, nullptr, nullptr},
    {182, &PSCAF_A_Use_ItemAnim, nullptr, nullptr, nullptr, nullptr, nullptr},
    {185, &PSCAF_MarkReplicaTimer, nullptr, &PSCAF_X_Use_RemoteReset, nullptr, nullptr, nullptr},
    {167, &PSCAF_ClearHeldList, nullptr, &PSCAF_ClearHeldList, &PSCAF_P_Use_ButtonCue, nullptr, nullptr},
    {175, &PSCAF_A_Use_LedgeProbe, nullptr, &PSCAF_X_Use_LedgeProbe, &PSCAF_P_Use_LedgeProbe, nullptr, nullptr},
    {183, nullptr, nullptr, &PSCAF_X_Use_RestoreGrip, nullptr, nullptr, nullptr},
    {184, &PSCAF_AlignToEngagement, nullptr, nullptr, nullptr, nullptr, nullptr},
    // Vehicles, state messages and the game camera's requests.
    {208, &PSCAF_ApplyPartMasks, nullptr, &PSCAF_X_Misc_ApplyInstanceMasks, nullptr, nullptr, nullptr},
    {209, &PSCAF_GearPartMasks, nullptr, &PSCAF_X_Misc_ApplyInstanceMasks, &PSCAF_GearPartMasks, nullptr, nullptr},
    {210, &PSCAF_GrabTarget, nullptr, nullptr, nullptr, nullptr, nullptr},
    {211, &PSCAF_RideLinked, &PSCAF_RideLinkedContinue, &PSCAF_X_Vehicle_Ride, &PSCAF_P_Vehicle_Ride, nullptr, nullptr},
    {212, nullptr, nullptr, &PSCAF_X_Vehicle_Dismount, nullptr, nullptr, nullptr},
    {214, nullptr, nullptr, &PSCAF_X_Misc_AwardOnButton, nullptr, nullptr, nullptr},
    kStateMessageRow,
    {216, nullptr, nullptr, &PSCAF_ClearRayHit, &PSCAF_ProbeAhead, nullptr, nullptr},
    {217, &PSCAF_CameraMode0, nullptr, &PSCAF_X_Camera_EndRequest, nullptr, nullptr, nullptr},
    {218, &PSCAF_CameraMode1, nullptr, &PSCAF_X_Camera_EndRequest, nullptr, nullptr, nullptr},
    {219, &PSCAF_CameraMode4, nullptr, &PSCAF_X_Camera_EndRequest, nullptr, nullptr, nullptr},
    {220, &PSCAF_A_Camera_Request, nullptr, &PSCAF_X_Camera_EndRequest, nullptr, nullptr, nullptr},
    {221, &PSCAF_X_Camera_EndRequest, nullptr, &PSCAF_X_Camera_EndRequest, nullptr, nullptr, nullptr},
    {222, nullptr, nullptr, &PSCAF_X_Camera_EndRequest, nullptr, nullptr, nullptr},
    kCameraEffectRow,
    kRefreshProcessorsRow,
    // Water, breath, the meter and healing.
    {138, nullptr, nullptr, nullptr, &PSCAF_Water_Damage, nullptr, nullptr},
    {139, &PSCAF_A_Breath_Enter, &PSCAF_B_Breath_Shared, &PSCAF_Breath_Surface, &PSCAF_P_Breath_Step, nullptr, nullptr},
    {140, &PSCAF_A_Misc_Flag140, nullptr, &PSCAF_X_Misc_Flag140, nullptr, nullptr, nullptr},
    {144, &PSCAF_A_Heal_SequenceStart, &PSCAF_B_Heal_SequenceStep, &PSCAF_X_Heal_SequenceEnd, nullptr, nullptr, nullptr},
    {145, &PSCAF_A_Misc_HazardFlag, nullptr, &PSCAF_X_Misc_HazardFlag, nullptr, nullptr, nullptr},
    {156, &PSCAF_A_Meter_Apply, &PSCAF_A_Meter_Apply, nullptr, &PSCAF_P_Meter_Drain, nullptr, nullptr},
    {168, nullptr, nullptr, nullptr, &PSCAF_Swim_FollowSurface, nullptr, nullptr},
    {169, nullptr, nullptr, nullptr, &PSCAF_Swim_Sink, nullptr, nullptr},
    {170, nullptr, nullptr, nullptr, &PSCAF_Swim_OrientProxy, nullptr, nullptr},
    // Ladder rungs and the velocity frame around a jump.
    {69, nullptr, nullptr, &PSCAF_X_Ladder_Exit, nullptr, &PSCAF_E_Ladder_Enter, &PSCAF_E_Ladder_Enter},
    {71, &PSCAF_A_Jump_WorldVelocity, nullptr, &PSCAF_X_Jump_LocalVelocity, &PSCAF_P_Jump_InAir, nullptr, nullptr},
    // The markup attach entry and the space check while on markup.
    {23, nullptr, nullptr, nullptr, nullptr, &PSCPF_MarkUpAttach_SetAnimTarget, &PSCPF_MarkUpAttach_SetAnimTarget},
    {43, nullptr, nullptr, &PSCAF_X_Markup_ResetFrame, &PSCAF_P_Markup_CheckSpace, &PSCAF_E_Markup_PrepareAttach,
     nullptr},
    // Falls, the dodge, free motion, death and revival.
    {91, &PSCAF_KnockDown, nullptr, &PSCAF_X_Death_Unmute, nullptr, nullptr, nullptr},
    {142, &PSCAF_CountWhileFlag, &PSCAF_CountWhileFlag, &PSCAF_ResetCount, nullptr, nullptr, nullptr},
    {143, nullptr, nullptr, &PSCAF_X_Combat_DodgeJump, &PSCAF_P_Combat_DodgeJump, &PSCAF_E_Combat_DodgeJump, nullptr},
    {150, nullptr, nullptr, nullptr, nullptr, &PSCAF_E_Air_Attach, nullptr},
    {171, &PSCAF_FallingDamageStart, nullptr, &PSCAF_X_Air_Fall, &PSCAF_FallingDamageDelayed, nullptr, nullptr},
    {172, &PSCAF_A_Air_LandOnRidden, nullptr, nullptr, nullptr, nullptr, nullptr},
    {173, &PSCAF_A_Air_StoreProxyVelocity, &PSCAF_A_Air_StoreProxyVelocity, &PSCAF_A_Air_StoreProxyVelocity, nullptr,
     nullptr, nullptr},
    {174, nullptr, nullptr, nullptr, nullptr, &PSCAF_E_Air_Launch, nullptr},
    {225, &PSCAF_Combat_DeathRelease, nullptr, &PSCAF_X_Coop_BoostPose, &PSCAF_P_Coop_BoostPose, nullptr, nullptr},
    {226, &PSCAF_A_Coop_Downed, nullptr, &PSCAF_X_Coop_Downed, &PSCAF_DeathWatch, nullptr, nullptr},
    {227, nullptr, nullptr, &PSCAF_X_Coop_Dead, &PSCAF_DeathTimeout, &PSCAF_E_Coop_Dead, &PSCAF_E_Coop_Dead},
    {228, &PSCAF_ReviveStart, nullptr, &PSCAF_X_Coop_Respawn, &PSCAF_P_Coop_ReviveMarker, nullptr, nullptr},
    {229, &PSCAF_Revive, nullptr, &PSCAF_X_Coop_ReviveTimer, nullptr, nullptr, nullptr},
    // The beam balance and a beam that moves with its instance.
    {39, &PSCAF_A_Balance_Start, &PSCAF_B_Balance_Update, &PSCAF_X_Beam_ClearFall, &PSCAF_P_Beam_Balance, nullptr,
     nullptr},
    {41, nullptr, nullptr, nullptr, &PSCAF_P_Beam_Realign, nullptr, nullptr},
    {72, &PSCAF_Anim_RateFromProperty, &PSCAF_Anim_RateFromProperty, nullptr, nullptr, &PSCAF_Anim_RateFromProperty,
     &PSCAF_Anim_RateFromProperty},
    {82, &PSCAF_A_Move_SetPushBack, nullptr, nullptr, nullptr, nullptr, nullptr},
    {28, nullptr, nullptr, &PSCAF_X_Move_ClearValue, nullptr, nullptr, nullptr},
    // Pushing, pulling and rolling an engaged object.
    {186, nullptr, nullptr, nullptr, nullptr, &PlayerSC_PushPull::AttachEntry, nullptr},
    {187, &PlayerSC_PushPull::DetachEntry, nullptr, nullptr, nullptr, nullptr, nullptr},
    {188, &PlayerSC_PushPull::Start, &PlayerSC_PushPull::Start, &PlayerSC_PushPull::DetachEntry,
     &PlayerSC_PushPull::Process, nullptr, nullptr},
    {189, nullptr, nullptr, nullptr, nullptr, &PlayerSC_BallRoll::AttachEntry, nullptr},
    {190, &PlayerSC_BallRoll::DetachEntry, nullptr, nullptr, nullptr, nullptr, nullptr},
    {191, &PSCAF_A_BallRoll_InstallCallback, &PSCAF_A_BallRoll_InstallCallback, &PlayerSC_BallRoll::DetachEntry,
     &PSCAF_P_BallRoll_Roll, nullptr, nullptr},
    // The weapon check, the target taken and the attack point the root
    // aligns to.
    {141, &PSCAF_A_Combat_CheckWeapon, nullptr, &PSCAF_A_Combat_CheckWeapon, nullptr, nullptr, nullptr},
    {146, &PSCAF_Target_Acquire, &PSCAF_Target_Acquire, &PSCAF_X_Combat_ResetAim, nullptr, nullptr, nullptr},
    {147, nullptr, nullptr, nullptr, nullptr, &PSCAF_Target_PickAttackPoint, &PSCAF_Target_PickAttackPoint},
    {148, &PSCAF_Target_BeginRootAlign, nullptr, &PSCAF_X_Combat_Approach, &PSCAF_Target_RootAlign, nullptr, nullptr},
    {152, &PSCAF_A_Combat_PairedMove, &PSCAF_A_Combat_PairedMove, &PSCAF_Target_ReleaseLinked, &PSCAF_P_Combat_PairedMove,
     nullptr, nullptr},
    {160, &PSCAF_EquipSlot16, &PSCAF_EquipSlot16, &PSCAF_X_Combat_Stow, nullptr, nullptr, nullptr},
    {155, nullptr, nullptr, nullptr, nullptr, &PSCAF_Target_PickPointTarget, nullptr},
    // Hanging traversal: the per-frame callback and the markup frame, then
    // the markup move's drive (57) or set-up (58).
    {57, &PSCAF_A_MarkupMove_EnterDrive, &PSCAF_A_MarkupMove_EnterDrive, &PSCAF_X_Traversal_SetupB, nullptr,
     &PSCAF_E_Markup_PrepareIfMoving, nullptr},
    {58, &PSCAF_A_MarkupMove_EnterSetup, &PSCAF_B_MarkupMove_ContinueSetup, &PSCAF_X_Traversal_SetupA, nullptr, nullptr,
     nullptr},
    // The clearance to the attached item and to the jump target.
    {44, &PSCAF_A_Markup_ClearanceAttached, nullptr, nullptr, &PSCAF_P_Markup_ClearanceAttached, nullptr, nullptr},
    {45, &PSCAF_A_Markup_Clearance, nullptr, nullptr, &PSCAF_P_Markup_Clearance, nullptr, nullptr},
    // What lies ahead along the markup.
    {46, &PSCAF_A_Markup_Lookahead, nullptr, &PSCAF_X_Markup_Lookahead, &PSCAF_P_Markup_Traversal, nullptr, nullptr},
    // The attack link let go, the root kept on the linked attack, the
    // notify list told.
    {151, &PSCAF_A_Combat_FinishingGrab, nullptr, &PSCAF_Target_ReleaseAttackLink, nullptr, nullptr, nullptr},
    {157, &PSCAF_A_Combat_MeleeApproach, &PSCAF_A_Combat_MeleeApproach, nullptr, &PSCAF_Target_TrackLinked, nullptr,
     nullptr},
    {162, nullptr, nullptr, &PSCAF_Target_NotifyList, nullptr, nullptr, nullptr},
    // Aim values, the held target, facing the locked target, the picked
    // target, the target bit, the linked objects' events and the state effect.
    kAimValuesRow,
    {153, &PSCAF_A_Combat_HoldTarget, nullptr, &PSCAF_X_Combat_HoldTarget, nullptr, nullptr, nullptr},
    {154, nullptr, nullptr, nullptr, &PSCAF_P_Combat_FaceTarget, nullptr, nullptr},
    {158, &PSCAF_A_Combat_PickTarget, &PSCAF_A_Combat_PickTarget, nullptr, nullptr, nullptr, nullptr},
    kTargetBitRow,
    kLinkedEventsExitRow,
    kLinkedEventsButtonRow,
    kStateEffectRow,
    // The grapple rope: release, the rope check, the tug, the hang, the wall
    // rappel, plant and run, the timed reel, the damping and the swing.
    {112, &PSCAF_A_Grapple_Release, nullptr, nullptr, nullptr, nullptr, nullptr},
    {114, &PSCAF_A_Grapple_CheckRope, nullptr, nullptr, nullptr, nullptr, nullptr},
    {115, &PSCAF_A_Grapple_TugStart, nullptr, &PSCAF_Rope_EndReel, &PSCAF_P_Grapple_Tug, nullptr, nullptr},
    {116, &PSCAF_Rope_Hang, nullptr, &PSCAF_Rope_Unhang, &PSCAF_P_Grapple_Hang, nullptr, nullptr},
    {117, &PSCAF_A_Grapple_WallRappelStart, nullptr, &PSCAF_Rope_EndSwing, &PSCAF_Rope_Swing, nullptr, nullptr},
    {118, &PSCAF_A_Grapple_WallPlant, nullptr, &PSCAF_X_Grapple_WallPlant, nullptr, nullptr, nullptr},
    {119, &PSCAF_A_Grapple_WallRunStart, nullptr, &PSCAF_Rope_ClearPartnerAnchor, nullptr, &PSCAF_E_Grapple_WallRunProbe,
     nullptr},
    {120, &PSCAF_Rope_PushOff, nullptr, &PSCAF_X_Grapple_Reel, &PSCAF_P_Grapple_Reel, nullptr, nullptr},
    {121, nullptr, nullptr, &PSCAF_X_Grapple_Damp, &PSCAF_P_Grapple_Damp, nullptr, nullptr},
    {122, &PSCAF_A_Grapple_Swing, nullptr, &PSCAF_X_Grapple_Swing, &PSCAF_P_Grapple_Swing, nullptr, nullptr},
    {126, nullptr, nullptr, &PSCAF_X_Grapple_ResetPlaySpeed, &PSCAF_Rope_ClimbAnim, nullptr, nullptr},
    {131, nullptr, nullptr, nullptr, &PSCAF_Rope_HangBlend, &PSCAF_E_Grapple_RunFirstStep, nullptr},
    // The rope's turn to the stick, landing, turn to the swing plane, the
    // stick's rate, the wall run's and the swing's blends and speeds.
    {113, &PSCAF_TurnToStick, nullptr, nullptr, nullptr, nullptr, nullptr},
    {124, &PSCAF_Rope_SetPartnerAnchor, nullptr, &PSCAF_Rope_LandCheck, nullptr, nullptr, nullptr},
    {125, &PSCAF_Rope_BeginTurn, nullptr, nullptr, &PSCAF_Rope_Turn, nullptr, nullptr},
    {127, nullptr, nullptr, &PSCAF_ResetPlaybackRate, &PSCAF_Rope_StickRate, nullptr, nullptr},
    {128, nullptr, nullptr, &PSCAF_ResetPlaybackRate, &PSCAF_P_Grapple_WallRunSpeed, nullptr, nullptr},
    {129, nullptr, nullptr, &PSCAF_ResetPlaybackRate, &PSCAF_P_Grapple_WallRunBlend, nullptr, nullptr},
    {130, nullptr, nullptr, &PSCAF_ResetPlaybackRate, &PSCAF_Rope_SwingAnim, nullptr, nullptr},
    {132, &PSCAF_A_Grapple_LateralBlend, nullptr, &PSCAF_StoreBlend0, &PSCAF_P_Grapple_LateralBlendStep, nullptr,
     nullptr},
    // The switch onto the jump target, the stored attach frame, the rope
    // pulls, the balance reset and the limb locks a state selects and gives
    // back.
    {26, nullptr, nullptr, nullptr, nullptr, &PSCAF_E_Markup_SwitchToJumpTarget, &PSCAF_E_Markup_SwitchToJumpTarget},
    {36, &PSCAF_A_Markup_ApplyStoredFrame, nullptr, nullptr, nullptr, nullptr, nullptr},
    {37, &PSCAF_A_Rope_PullToPartner, nullptr, nullptr, &PSCAF_P_Rope_FollowLinked, nullptr, nullptr},
    {38, &PSCAF_A_Rope_PullToGrip, nullptr, nullptr, &PSCAF_P_Rope_HoldTime, nullptr, nullptr},
    {40, &PSCAF_A_Balance_Reset, &PSCAF_A_Balance_Reset, nullptr, nullptr, &PSCAF_A_Balance_Reset,
     &PSCAF_A_Balance_Reset},
    {42, nullptr, nullptr, &PSCAF_X_LimbLock_Restore, nullptr, &PSCAF_E_LimbLock_Select, nullptr},
    // Moving on to the next item, the push-off, the grab let go, the landing
    // start and the swim, distance and ammunition rates.
    {48, &PSCAF_A_Markup_RoomAheadAlign, nullptr, &PSCAF_X_Markup_LeaveToNext, nullptr, nullptr, nullptr},
    {61, nullptr, nullptr, &PSCAF_X_Markup_PostLeave, &PSCAF_P_Markup_PushOff, nullptr, nullptr},
    {63, nullptr, nullptr, &PSCAF_X_Grab_ClearHandle, nullptr, nullptr, nullptr},
    {67, nullptr, nullptr, nullptr, &PSCAF_P_Swim_AnimRate, nullptr, nullptr},
    {68, &PSCAF_A_Land_Start, nullptr, &PSCAF_X_Land_GoalHeading, &PSCAF_P_Land_InAir, nullptr, nullptr},
    {70, nullptr, nullptr, nullptr, &PSCAF_P_Anim_RateFromDistance, nullptr, nullptr},
    {73, &PSCAF_Anim_RateFromAmmo, &PSCAF_Anim_RateFromAmmo, nullptr, nullptr, &PSCAF_Anim_RateFromAmmo,
     &PSCAF_Anim_RateFromAmmo},
    // The cleared jump targets, the cleared turn word and the turn toward
    // the stick.
    {81, nullptr, nullptr, nullptr, nullptr, &PSCAF_E_Markup_ClearTargets, nullptr},
    {90, &PSCAF_A_Clear, nullptr, nullptr, nullptr, nullptr, nullptr},
    {94, &PSCAF_A_Turn_ToStick, &PSCAF_A_Turn_ToStick, nullptr, &PSCAF_P_Turn_Update, nullptr, nullptr},
    // The vault's choice over an obstacle and the squeeze's side probe (84's
    // start and per-frame slots are the player's bone-axis probe: the only
    // body any text gives that id).
    {77, &PSCAF_A_Vault_Choose, nullptr, nullptr, nullptr, nullptr, nullptr},
    {84, &Squeeze_SideProbe, nullptr, nullptr, &Squeeze_SideProbe, nullptr, nullptr},
    kDefaultEndRow,
};
// Activities for agent slot 1. Some ids also appear in the other table with fewer slots filled
// here: 217 to 219 set the camera mode but have no exit to end the request, 225 keeps only its
// start, and 146 and 160 have no after-enter-shared function. Copying a row from one table to the
// other would therefore change what the agent does. Rows that must be the same for both agents are
// the named constants above.
const SCActivityRow kAgent1Activities[] = {
    {19, nullptr, nullptr, nullptr, &PSCAF_P_Water_MirrorSync, &PSCAF_P_Water_MirrorSync, nullptr},
    kObjectAnimationRow,
    kStateMessageRow,
    {217, &PSCAF_CameraMode0, nullptr, nullptr, nullptr, nullptr, nullptr},
    {218, &PSCAF_CameraMode1, nullptr, nullptr, nullptr, nullptr, nullptr},
    {219, &PSCAF_CameraMode4, nullptr, nullptr, nullptr, nullptr, nullptr},
    kCameraEffectRow,
    kRefreshProcessorsRow,
    {72, &PSCAF_Anim_RateFromProperty, &PSCAF_Anim_RateFromProperty, nullptr, nullptr, &PSCAF_Anim_RateFromProperty,
     &PSCAF_Anim_RateFromProperty},
    // The gear in the hands: drawn, aimed, put away and let go.
    {146, &PSCAF_Target_Acquire, nullptr, &PSCAF_X_Combat_ResetAim, nullptr, nullptr, nullptr},
    {160, &PSCAF_EquipSlot16, nullptr, &PSCAF_X_Combat_Stow, nullptr, nullptr, nullptr},
    {192, &PSCAF_Combat_InitAim, nullptr, &PSCAF_X_Combat_Aim, nullptr, nullptr, nullptr},
    {193, &PSCAF_Combat_DrawAim, nullptr, nullptr, nullptr, nullptr, nullptr},
    {194, &PSCAF_Combat_Draw, nullptr, nullptr, nullptr, nullptr, nullptr},
    {196, &PSCAF_Combat_PutAway, nullptr, &PSCAF_Combat_EndPutAway, nullptr, nullptr, nullptr},
    {197, &PSCAF_A_Combat_Draw, nullptr, nullptr, nullptr, nullptr, nullptr},
    {198, &PSCAF_Combat_DrawSecondary, nullptr, &PSCAF_X_Combat_AimMode, nullptr, nullptr, nullptr},
    {199, &PSCAF_Combat_SetAimSpeed, nullptr, nullptr, nullptr, nullptr, nullptr},
    {201, &PSCAF_Combat_BeginAimPose, nullptr, nullptr, nullptr, nullptr, nullptr},
    {202, &PSCAF_Combat_LowerLayer, nullptr, &PSCAF_Combat_RaiseLayer, nullptr, nullptr, nullptr},
    {205, nullptr, nullptr, &PSCAF_Combat_EndGearAction, nullptr, nullptr, nullptr},
    {206, &PSCAF_A_Combat_CheckWeapon, nullptr, nullptr, nullptr, nullptr, nullptr},
    {225, &PSCAF_Combat_DeathRelease, nullptr, nullptr, nullptr, nullptr, nullptr},
    {162, nullptr, nullptr, &PSCAF_Target_NotifyList, nullptr, nullptr, nullptr},
    // Aim values, the target bit, the linked objects' events, the state
    // effect, firing, the spread, the look, the replayed animation and the
    // base animation's rate.
    kAimValuesRow,
    kTargetBitRow,
    kLinkedEventsExitRow,
    kLinkedEventsButtonRow,
    kStateEffectRow,
    {195, &PSCAF_A_Combat_Fire, nullptr, &PSCAF_X_Combat_Fire, nullptr, nullptr, nullptr},
    {200, &PSCAF_A_Combat_Idle, nullptr, nullptr, nullptr, nullptr, nullptr},
    {203, &PSCAF_A_Combat_Spread, &PSCAF_A_Combat_Spread, nullptr, nullptr, nullptr, nullptr},
    {204, &PSCAF_A_Combat_LookHold, nullptr, &PSCAF_X_Combat_Look, &PSCAF_P_Combat_Look, nullptr, nullptr},
    {207, &PSCAF_A_Combat_ReplayAnim, &PSCAF_A_Combat_ReplayAnim, nullptr, nullptr, nullptr, nullptr},
    {33, &PSCAF_A_Combat_BaseRate, nullptr, nullptr, nullptr, nullptr, nullptr},
    // The grapple's aim: the swing velocity and aim point tracked, the pose.
    {133, &PSCAF_A_Grapple_AimStart, nullptr, &PSCAF_Rope_Release, &PSCAF_P_Grapple_AimTrack, nullptr, nullptr},
    {136, nullptr, nullptr, nullptr, &PSCAF_P_Grapple_AimPose, &PSCAF_P_Grapple_AimPose, nullptr},
    // The rope fired, and the upper body's wall run.
    {134, &PSCAF_Rope_Fire, nullptr, nullptr, nullptr, nullptr, nullptr},
    {137, nullptr, nullptr, &PSCAF_ResetPlaybackRate, &PSCAF_P_Grapple_WallRunUpper, nullptr, nullptr},
    // The rope recalled.
    {135, nullptr, nullptr, &PSCAF_Rope_Recall, nullptr, nullptr, nullptr},
    kDefaultEndRow,
};
}  // namespace

// Uses the same slot numbers as PLAYER_GetConditionTable, so an agent's conditions and activities
// must be fetched with the same slot. Any other slot gives null. The table belongs to this code
// and stays valid for the whole run.
const SCActivityRow* PLAYER_GetActivityTable(int32_t slot) {
    if (slot == 0) return kAgent0Activities;
    if (slot == 1) return kAgent1Activities;
    return nullptr;
}

// Answers whether a property is true for the player's two agents taken together. It may be called
// with either agent, because the pair is looked up through the player. An agent that has no value
// of its own does not count as false but follows the other.
bool PlayerSC_BothAgentsPropertyTrue(Agent* agent, int32_t id) {
    // Both entries start as the given agent. Without a player or a state control they stay that
    // way, and the answer rests on that agent's own value, read twice.
    const Agent* agents[2] = {agent, agent};
    if (agent->player != nullptr && agent->player->m_stateControl != nullptr) {
        // Both entries are replaced, whichever agent was passed in, so the result does not depend
        // on the caller's slot. GetAgent's results are stored unchecked here; the loop below
        // handles a null one.
        agents[0] = agent->player->m_stateControl->GetAgent(0);
        agents[1] = agent->player->m_stateControl->GetAgent(1);
    }
    const SCProperty* values[2];
    // A missing agent and an agent without the property both end up as a null value, so the steps
    // below treat the two cases alike.
    for (int32_t i = 0; i < 2; ++i) values[i] = agents[i] != nullptr ? agents[i]->GetPropertyValue(id) : nullptr;
    // An agent without a value reads the other's; with neither, every id in
    // use (low byte not 0) counts as true.
    if (values[0] == nullptr && values[1] == nullptr) return (id & 0xFF) != 0;
    // Each side falls back to the other, so neither pointer can be null after this step. If agent
    // 0 holds true and agent 1 has nothing, both pointers name agent 0's value and the result is
    // true.
    const SCProperty* first = values[0] != nullptr ? values[0] : values[1];
    const SCProperty* second = values[1] != nullptr ? values[1] : values[0];
    // Both values must be true. When both agents have their own value, a single false one is
    // enough to turn the result off, and the fallback above plays no part.
    return SCPROPERTY_GetBool(first) && SCPROPERTY_GetBool(second);
}
