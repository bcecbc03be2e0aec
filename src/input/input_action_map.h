// A player's action map: each frame it evaluates the binding table against the
// player's InputController and keeps one record per action (256) that
// gameplay, menus, scripts and co-op networking read or write directly.
// Entries are switched on and off in groups (bits of enabledGroups).
//
// Records live in fixed per-player pools (static storage, 256 actions, 256
// entries, 256 conditions): a table that does not fit is cut at the first
// entry whose records would not fit. Binding data is outside data: a condition
// index at or past the table's condition count is treated as none, a control
// at or past the controller's button or axis count is never met, and an entry
// whose group is above 31 is never evaluated. Times are uint32 milliseconds
// with wrap-around differences. Main thread only.
#pragma once
#include <cstdint>

#include "input/binding_table.h"

class InputController;

// Action and button state bits.
inline constexpr uint32_t kActionTapped = 0x02;    // released within its max hold (with 0x20)
inline constexpr uint32_t kActionDown = 0x04;      // held
inline constexpr uint32_t kActionUp = 0x08;
inline constexpr uint32_t kActionPressed = 0x10;   // went down this frame
inline constexpr uint32_t kActionReleased = 0x20;  // went up this frame

inline constexpr int32_t kInputActionRecords = 256;
inline constexpr int32_t kInputEntryPool = 256;
inline constexpr int32_t kInputConditionPool = 256;

struct InputActionRecord {
    uint32_t state;
    uint32_t lastChange;  // controller time of the driving entry's last change
    uint32_t downTime;    // of the last change that left 0x10 or 0x02 set
    uint32_t upTime;      // of the last change that left 0x20 without 0x02
    uint32_t savedState[2];
    uint32_t savedLastChange[2];
    uint32_t savedDownTime[2];
    uint32_t savedUpTime[2];
};
static_assert(sizeof(InputActionRecord) == 48);

// Condition phases.
inline constexpr uint32_t kConditionIdle = 0;     // idle or failed
inline constexpr uint32_t kConditionMet = 1;
inline constexpr uint32_t kConditionWaiting = 2;  // waiting for the press
inline constexpr uint32_t kConditionHolding = 3;  // pressed, waiting for minHold
inline constexpr uint32_t kConditionTapped = 4;

struct InputConditionRecord {
    uint32_t phase;
    uint32_t stamp;       // when its step began
    uint32_t pressAt;     // ms from stamp at the press (minHold)
    uint32_t pressAtMax;  // the same (maxHold)
    uint32_t definition;  // index of its condition in the table
    uint32_t buttonState; // transition code of its control (button kinds)
    uint32_t savedPhase[2];
    uint32_t savedStamp[2];
    uint32_t savedPressAt[2];
    uint32_t savedPressAtMax[2];
    uint32_t savedButtonState[2];
    InputConditionRecord* next;  // the entry's second condition, or null
};

// Entry states.
inline constexpr uint32_t kEntryIdle = 0;
inline constexpr uint32_t kEntryActive = 1;
inline constexpr uint32_t kEntryStarted = 2;

struct InputEntryRecord {
    uint32_t startTime;
    int32_t step;  // grows by one every frame the entry advances
    InputConditionRecord* conditions;
    uint32_t state;
    int32_t savedStep[2];
    uint32_t savedStartTime[2];
    uint32_t savedState[2];
};

class InputActionMap {
public:
    // Builds the map of `player` (0 or 1) over `table` (null: no entries):
    // zeroes the player's action records, takes an entry record per entry and
    // condition records for its conditions, rewrites every maxHold of 0 in the
    // table to kBindingNoHoldLimit, and enables all 32 groups.
    InputActionMap(BindingTableHeader* table, InputController* controller, int32_t player);

    // Conditions idle at the controller's lastTick, entries idle, every action
    // up (8) since lastTick. The enabled groups stay.
    void Reset();
    // Clears the one-frame bits (0x02, 0x10, 0x20) of every action and every
    // condition's button state.
    void ClearEdges();
    // The per-frame evaluation of every entry in table order.
    void Evaluate();
    // Switches a group; returns its previous bit. Disabling releases the
    // group's actions (0x20 when held or pressed, else 8) and idles its entries.
    bool SetActionEnabled(uint32_t group, bool enable);
    // Slot 0 or 1; other slots do nothing.
    void SaveState(int32_t slot);
    // Times move forward by shift; pressAt and pressAtMax are relative to the
    // stamp and stay as they were.
    void RestoreState(int32_t slot, uint32_t shift);

    // Axis kind: the axis is in range. Button kind: its button state has a bit
    // of mask and the button is in range. 0x10: went into range this frame;
    // 4: is in range.
    bool IsConditionMet(const InputConditionRecord& condition, uint32_t mask) const;
    // Advances a condition's phase by t = now - stamp.
    void StepCondition(InputConditionRecord& condition, uint32_t t) const;

    // Entries and condition records the map took (the table may hold more).
    uint32_t EntryCount() const { return m_entryCount; }
    uint32_t ConditionCount() const { return m_conditionCount; }
    // True when the table did not fit the pools and was cut.
    bool WasCut() const { return m_cut; }

    uint32_t enabledGroups = 0;
    InputActionRecord* actions;          // the player's 256 action records
    InputEntryRecord* entries;           // the player's entry records
    InputConditionRecord* conditionPool; // the player's condition records
    BindingTableHeader* table;
    InputController* controller;

private:
    const BindingCondition& Definition(const InputConditionRecord& c) const;
    const BindingEntry& EntryDefinition(uint32_t i) const;
    void UpdateButtonStates(const InputEntryRecord& entry);
    void EvaluateEntry(uint32_t i, uint32_t now);

    uint32_t m_entryCount = 0;
    uint32_t m_conditionCount = 0;
    bool m_cut = false;
};
