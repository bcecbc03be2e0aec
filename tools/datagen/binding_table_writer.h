// Binding tables of the general bank: entries and conditions as the action
// map reads them (input/binding_table.h), and the demo's table 0.
#pragma once
#include <cstdint>
#include <vector>

#include "input/binding_table.h"

namespace datagen {

struct BindingTableSpec {
    std::vector<BindingEntry> entries;
    std::vector<BindingCondition> conditions;
};

// A button condition in the down range 0.5..1.0 (times in ms; maxHold 0: none).
BindingCondition ButtonCondition(uint16_t button, uint8_t step = 0, uint32_t maxDelay = 0, uint32_t maxHold = 0,
                                 uint32_t minHold = 0);
// An axis condition over minValue..maxValue at step 0.
BindingCondition AxisCondition(uint16_t axis, float minValue, float maxValue);

// Appends an entry for `action` in `group` over the given conditions (one or
// two), appended to the table's conditions in order.
void AddBinding(BindingTableSpec& table, uint8_t action, uint8_t group, const std::vector<BindingCondition>& conditions);

// The demo's table 0: actions 1-16 press logical buttons 0-15; 17 is the chord
// of buttons 4 and 5 (150 ms), 18 a tap of button 3 (200 ms), 19 a hold of
// button 2 (500 ms), all in group 0; 20-23 push axes 0 and 1 each way (group
// 1); 54 presses button 67, the pad's A button, and 105, the menus' accept,
// button 156, the keyboard's Return key (group 0); the held weapon's fire
// action 8 the pad's right trigger, button 69.
inline constexpr uint8_t kDemoFireAction = 8;
inline constexpr uint16_t kDemoFireButton = 69;
BindingTableSpec DemoBindingTable();

}  // namespace datagen
