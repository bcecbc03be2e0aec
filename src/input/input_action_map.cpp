/*
 * Turns the controller's button and axis values into action states by running a small state
 * machine for each entry of the binding table. The constructor builds the entry and condition
 * records in the player's static pools; Evaluate then refreshes each entry's button states, starts
 * or steps its conditions and writes the result to the action it drives. Times come from the
 * controller's lastTick, so tick and control values must be current before Evaluate runs. Edge
 * bits on actions last until ClearEdges or a later write.
 */
#include "input/input_action_map.h"

#include <cstring>

#include "input/input_controller.h"

namespace {

// The pools of the two players: static storage, never the heap.
InputActionRecord s_actionPools[2][kInputActionRecords];
InputEntryRecord s_entryPools[2][kInputEntryPool];
InputConditionRecord s_conditionPools[2][kInputConditionPool];

uint8_t KindOf(const BindingCondition& d) { return static_cast<uint8_t>(d.kindStep >> 4); }
int32_t StepOf(const BindingCondition& d) { return d.kindStep & 0x0F; }
bool InRange(const BindingCondition& d, float value) { return d.minValue <= value && value <= d.maxValue; }

// The action state a failing or disabled entry leaves: released when it was
// held or pressed, else up.
uint32_t ReleasedState(uint32_t state, uint32_t extra) {
    // The extra bits are dropped when the action was already up, so a tap within an unfinished
    // combination reports no tapped action.
    return (state & (kActionDown | kActionPressed)) != 0 ? kActionReleased | extra : kActionUp;
}

}  // namespace

// The lowest bit of player chooses the pools, so at most one map of each parity may be in use at a
// time.
InputActionMap::InputActionMap(BindingTableHeader* bindingTable, InputController* owner, int32_t player)
    : actions(s_actionPools[player & 1]),
      entries(s_entryPools[player & 1]),
      conditionPool(s_conditionPools[player & 1]),
      table(bindingTable),
      controller(owner) {
    std::memset(actions, 0, sizeof(InputActionRecord) * kInputActionRecords);
    const uint32_t entryCount = table != nullptr ? table->entryCount : 0;
    const uint32_t conditionCount = table != nullptr ? table->conditionCount : 0;
    const BindingEntry* defs = table != nullptr ? table->entries.Get() : nullptr;
    for (uint32_t i = 0; i < entryCount; ++i) {
        const BindingEntry& def = defs[i];
        // An index past the table's conditions is no condition at all.
        const uint8_t first = def.firstCondition < conditionCount ? def.firstCondition : kBindingNoCondition;
        // A second condition without a valid first is dropped, which leaves the entry with no
        // chain and so nothing to start it.
        const uint8_t second = first != kBindingNoCondition && def.secondCondition < conditionCount
                                   ? def.secondCondition
                                   : kBindingNoCondition;
        const uint32_t needed = (first != kBindingNoCondition ? 1u : 0u) + (second != kBindingNoCondition ? 1u : 0u);
        // Checked before anything is written. Building stops here rather than skipping the entry,
        // because entry i of the pool must stay entry i of the table for EntryDefinition.
        if (i >= static_cast<uint32_t>(kInputEntryPool) ||
            m_conditionCount + needed > static_cast<uint32_t>(kInputConditionPool)) {
            m_cut = true;
            break;
        }
        InputEntryRecord& entry = entries[i];
        entry = InputEntryRecord{};
        InputConditionRecord* last = nullptr;
        for (uint8_t index : {first, second}) {
            if (index == kBindingNoCondition) continue;
            InputConditionRecord& c = conditionPool[m_conditionCount++];
            c = InputConditionRecord{};
            c.buttonState = kActionUp;
            c.definition = index;
            if (last != nullptr) last->next = &c;
            else entry.conditions = &c;
            last = &c;
        }
        ++m_entryCount;
    }
    BindingCondition* conditions = table != nullptr ? table->conditions.Get() : nullptr;
    // This writes into the table itself, so building another map over the same table finds no
    // zeros left. StepCondition tests for this exact value.
    for (uint32_t i = 0; i < conditionCount; ++i)
        if (conditions[i].maxHold == 0) conditions[i].maxHold = kBindingNoHoldLimit;
    enabledGroups = 0xFFFFFFFFu;
}

const BindingCondition& InputActionMap::Definition(const InputConditionRecord& c) const {
    return table->conditions.Get()[c.definition];
}

const BindingEntry& InputActionMap::EntryDefinition(uint32_t i) const { return table->entries.Get()[i]; }

// A button still held after a reset counts as a new press, since its condition goes back to up.
// The entry's step and startTime need no reset because starting an entry sets them.
void InputActionMap::Reset() {
    const uint32_t now = controller->lastTick;
    for (uint32_t i = 0; i < m_conditionCount; ++i) {
        InputConditionRecord& c = conditionPool[i];
        c.phase = kConditionIdle;
        c.stamp = now;
        c.buttonState = kActionUp;
    }
    for (uint32_t i = 0; i < m_entryCount; ++i) entries[i].state = kEntryIdle;
    for (int32_t a = 0; a < kInputActionRecords; ++a) {
        InputActionRecord& r = actions[a];
        r.state = kActionUp;
        r.lastChange = now;
        r.downTime = 0;
        r.upTime = now;
    }
}

void InputActionMap::ClearEdges() {
    constexpr uint32_t kEdges = kActionTapped | kActionPressed | kActionReleased;
    for (int32_t a = 0; a < kInputActionRecords; ++a) actions[a].state &= ~kEdges;
    for (uint32_t i = 0; i < m_conditionCount; ++i) conditionPool[i].buttonState &= ~kEdges;
}

// The mask matters to buttons alone: an axis in range passes for a press and for a hold alike. The
// control index is checked against the controller's count before the array is read.
bool InputActionMap::IsConditionMet(const InputConditionRecord& c, uint32_t mask) const {
    const BindingCondition& d = Definition(c);
    switch (KindOf(d)) {
        case kBindingKindAxis:
            return d.control < controller->axisCount && InRange(d, controller->axes[d.control].value);
        case kBindingKindButton:
            return d.control < controller->buttonCount && (c.buttonState & mask) != 0 &&
                   InRange(d, controller->buttons[d.control].value);
        default: return false;
    }
}

// Here t is the time since the condition's stamp, and pressAt and pressAtMax use the same scale.
// Waiting leads to met, or first to holding when minHold is set. The caller takes idle as failure
// and tapped as a short press.
void InputActionMap::StepCondition(InputConditionRecord& c, uint32_t t) const {
    const BindingCondition& d = Definition(c);
    // Sums of data words are taken in 64 bits: no limit wraps round.
    const uint64_t elapsed = t;
    const uint64_t holdLimit = uint64_t{c.pressAtMax} + d.maxHold;
    switch (c.phase) {
        case kConditionWaiting:
            if (IsConditionMet(c, kActionPressed) && t <= d.maxDelay) {
                c.pressAt = c.pressAtMax = t;
                c.phase = d.minHold > 0 ? kConditionHolding : kConditionMet;
            } else if (t > d.maxDelay) {
                c.phase = kConditionIdle;
            }
            break;
        case kConditionMet:
            if (IsConditionMet(c, kActionDown)) break;
            // With maxHold 200 and a press at 50, a release at 250 is still a tap and one at 251
            // is not. Without a hold limit, a release is never a tap.
            if (elapsed > holdLimit || d.maxHold == kBindingNoHoldLimit) c.phase = kConditionIdle;
            else c.phase = kConditionTapped;
            break;
        // With minHold 300 and a press at 0, the condition is still holding at 299 and met at 300.
        // Letting go earlier fails it without a tap.
        case kConditionHolding:
            // Past the tap limit the condition fails, so its entry can start
            // again rather than stay started.
            if (elapsed > holdLimit || !IsConditionMet(c, kActionDown)) c.phase = kConditionIdle;
            else if (elapsed >= uint64_t{c.pressAt} + d.minHold) c.phase = kConditionMet;
            break;
        default: break;
    }
}

void InputActionMap::UpdateButtonStates(const InputEntryRecord& entry) {
    // The state belongs to the condition, not the button, so two conditions on one button can use
    // different value ranges. A button that stays in range goes from down and pressed to plain
    // down; leaving the range gives up and released, then plain up.
    for (InputConditionRecord* c = entry.conditions; c != nullptr; c = c->next) {
        const BindingCondition& d = Definition(*c);
        if (KindOf(d) != kBindingKindButton || d.control >= controller->buttonCount) continue;
        if (InRange(d, controller->buttons[d.control].value))
            c->buttonState = (c->buttonState & kActionUp) != 0 ? kActionDown | kActionPressed : kActionDown;
        else
            c->buttonState = (c->buttonState & kActionDown) != 0 ? kActionUp | kActionReleased : kActionUp;
    }
}

void InputActionMap::Evaluate() {
    const uint32_t now = controller->lastTick;
    // Entries that drive the same action write one record in table order, so a later entry can
    // replace what an earlier one set.
    for (uint32_t i = 0; i < m_entryCount; ++i) EvaluateEntry(i, now);
}

void InputActionMap::EvaluateEntry(uint32_t i, uint32_t now) {
    InputEntryRecord& entry = entries[i];
    const BindingEntry& def = EntryDefinition(i);
    InputActionRecord& action = actions[def.action];
    // Runs for disabled groups too, so a button pressed while its group is off has used up its
    // pressed edge and does not start the entry when the group comes back.
    UpdateButtonStates(entry);
    if (def.group > 31 || (enabledGroups & (1u << def.group)) == 0) return;

    const uint32_t before = entry.state;
    bool evaluate = true;
    if (entry.state == kEntryIdle) {
        InputConditionRecord* starter = nullptr;
        // A condition of step 0 has to start the entry. The stamps then become now, so the starter
        // is stepped below with t at 0 and takes its press in this same call.
        for (InputConditionRecord* c = entry.conditions; c != nullptr && starter == nullptr; c = c->next)
            if (StepOf(Definition(*c)) == 0 && IsConditionMet(*c, kActionPressed)) starter = c;
        if (starter != nullptr) {
            entry.state = kEntryStarted;
            entry.startTime = now;
            entry.step = 0;
            for (InputConditionRecord* c = entry.conditions; c != nullptr; c = c->next) {
                c->phase = kConditionWaiting;
                c->stamp = now;
            }
        } else {
            evaluate = false;
        }
    }
    if (evaluate) {
        bool allMet = true, advance = true, failed = false;
        for (InputConditionRecord* c = entry.conditions; c != nullptr; c = c->next) {
            if (StepOf(Definition(*c)) > entry.step) {
                allMet = false;
                continue;
            }
            StepCondition(*c, now - c->stamp);
            if (c->phase == kConditionIdle || c->phase == kConditionTapped) {
                entry.state = kEntryIdle;
                action.state = ReleasedState(action.state, c->phase == kConditionTapped ? kActionTapped : 0);
                failed = true;
                break;
            }
            if (c->phase == kConditionWaiting || c->phase == kConditionHolding) {
                advance = false;
                allMet = false;
            }
        }
        if (!failed) {
            if (allMet) {
                if (entry.state == kEntryActive) {
                    action.state = kActionDown;
                } else {
                    entry.state = kEntryActive;
                    action.state = kActionDown | kActionPressed;
                }
            }
            // The delay of the new step counts from this moment. With conditions at steps 0 and 1
            // and no minHold, pressing the first advances to step 1, and the second then has its
            // maxDelay to be pressed while the first stays held.
            if (advance) {
                // The step only grows while held; it stops short of wrapping.
                if (entry.step < 0x7FFFFFFF) ++entry.step;
                for (InputConditionRecord* c = entry.conditions; c != nullptr; c = c->next)
                    if (StepOf(Definition(*c)) == entry.step) c->stamp = now;
            }
        }
    }
    // An entry that stays active returns here, so downTime remains the time of the press. A tap
    // carries the released bit as well, but it renews downTime and leaves upTime alone.
    if (entry.state == before) return;
    action.lastChange = now;
    if ((action.state & (kActionTapped | kActionPressed)) != 0) action.downTime = now;
    else if ((action.state & kActionReleased) != 0) action.upTime = now;
}

bool InputActionMap::SetActionEnabled(uint32_t group, bool enable) {
    if (group > 31) return false;
    const uint32_t bit = 1u << group;
    const bool previous = (enabledGroups & bit) != 0;
    if (previous == enable) return previous;
    if (enable) {
        enabledGroups |= bit;
        return previous;
    }
    enabledGroups &= ~bit;
    // EvaluateEntry passes over disabled groups, so an action this entry holds down has to be
    // released here or the entry would leave it down.
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        const BindingEntry& def = EntryDefinition(i);
        if (def.group != group) continue;
        InputActionRecord& action = actions[def.action];
        action.state = ReleasedState(action.state, 0);
        entries[i].state = kEntryIdle;
    }
    return previous;
}

// The two slots are independent. The enabled groups are not saved, so a group switched between
// save and restore keeps its new setting.
void InputActionMap::SaveState(int32_t slot) {
    if (slot != 0 && slot != 1) return;
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        InputEntryRecord& e = entries[i];
        e.savedStep[slot] = e.step;
        e.savedStartTime[slot] = e.startTime;
        e.savedState[slot] = e.state;
    }
    for (uint32_t i = 0; i < m_conditionCount; ++i) {
        InputConditionRecord& c = conditionPool[i];
        c.savedPhase[slot] = c.phase;
        c.savedStamp[slot] = c.stamp;
        c.savedPressAt[slot] = c.pressAt;
        c.savedPressAtMax[slot] = c.pressAtMax;
        c.savedButtonState[slot] = c.buttonState;
    }
    for (int32_t a = 0; a < kInputActionRecords; ++a) {
        InputActionRecord& r = actions[a];
        r.savedState[slot] = r.state;
        r.savedLastChange[slot] = r.lastChange;
        r.savedDownTime[slot] = r.downTime;
        r.savedUpTime[slot] = r.upTime;
    }
}

// The shift carries absolute times over the gap. A start saved as 1000 at tick 1200 and restored
// at tick 5200 with a shift of 4000 becomes 5000, and is again 200 old.
void InputActionMap::RestoreState(int32_t slot, uint32_t shift) {
    if (slot != 0 && slot != 1) return;
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        InputEntryRecord& e = entries[i];
        e.step = e.savedStep[slot];
        e.startTime = e.savedStartTime[slot] + shift;
        e.state = e.savedState[slot];
    }
    for (uint32_t i = 0; i < m_conditionCount; ++i) {
        InputConditionRecord& c = conditionPool[i];
        c.phase = c.savedPhase[slot];
        c.stamp = c.savedStamp[slot] + shift;
        // Relative to the stamp, which moved with the pause: kept as they were.
        c.pressAt = c.savedPressAt[slot];
        c.pressAtMax = c.savedPressAtMax[slot];
        // A button let go since the save gives a released edge at the next update, and one that is
        // still held gives no second press.
        c.buttonState = c.savedButtonState[slot];
    }
    for (int32_t a = 0; a < kInputActionRecords; ++a) {
        InputActionRecord& r = actions[a];
        r.state = r.savedState[slot];
        r.lastChange = r.savedLastChange[slot] + shift;
        r.downTime = r.savedDownTime[slot] + shift;
        r.upTime = r.savedUpTime[slot] + shift;
    }
}
