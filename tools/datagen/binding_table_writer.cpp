/*
 * Builds binding tables as two flat lists, where an entry names its conditions by index.
 * Conditions are made first and handed to AddBinding, which stores them and the entry together, so
 * indices stay right as long as the lists only grow.
 */
#include "datagen/binding_table_writer.h"

#include "datagen/hero_water.h"

namespace datagen {

namespace {
// The player device's button of the keyboard's Return key (128 + its scan code).
constexpr uint16_t kReturnKeyButton = 128 + 0x1C;
}  // namespace

BindingCondition ButtonCondition(uint16_t button, uint8_t step, uint32_t maxDelay, uint32_t maxHold,
                                 uint32_t minHold) {
    BindingCondition c{};
    c.kindStep = BindingKindStep(kBindingKindButton, step);
    c.control = button;
    c.maxDelay = maxDelay;
    c.maxHold = maxHold;
    c.minHold = minHold;
    c.minValue = 0.5f;
    c.maxValue = 1.0f;
    return c;
}

BindingCondition AxisCondition(uint16_t axis, float minValue, float maxValue) {
    // Zeroed first, so the delay and hold times of an axis condition stay 0.
    BindingCondition c{};
    c.kindStep = BindingKindStep(kBindingKindAxis, 0);
    c.control = axis;
    c.minValue = minValue;
    c.maxValue = maxValue;
    return c;
}

void AddBinding(BindingTableSpec& table, uint8_t action, uint8_t group, const std::vector<BindingCondition>& conditions) {
    BindingEntry e{action, group, kBindingNoCondition, kBindingNoCondition};
    // Conditions after the second are ignored, and an unused slot keeps kBindingNoCondition.
    for (size_t i = 0; i < conditions.size() && i < 2; ++i) {
        // The index is one byte, which limits how many conditions a table can hold. In the demo
        // table the chord of action 17 gets indices 16 and 17.
        const auto index = static_cast<uint8_t>(table.conditions.size());
        (i == 0 ? e.firstCondition : e.secondCondition) = index;
        table.conditions.push_back(conditions[i]);
    }
    table.entries.push_back(e);
}

BindingTableSpec DemoBindingTable() {
    BindingTableSpec t;
    for (uint16_t b = 0; b < 16; ++b) AddBinding(t, static_cast<uint8_t>(b + 1), 0, {ButtonCondition(b)});
    AddBinding(t, 17, 0, {ButtonCondition(4, 0, 150), ButtonCondition(5, 0, 150)});
    // The times are given as maxDelay, maxHold, minHold: the tap sets only the second, the hold
    // below only the third.
    AddBinding(t, 18, 0, {ButtonCondition(3, 0, 0, 200)});
    AddBinding(t, 19, 0, {ButtonCondition(2, 0, 0, 0, 500)});
    // The ranges of each axis leave the values between -0.5 and 0.5 bound to no action.
    AddBinding(t, 20, 1, {AxisCondition(0, 0.5f, 1.0f)});
    AddBinding(t, 21, 1, {AxisCondition(0, -1.0f, -0.5f)});
    AddBinding(t, 22, 1, {AxisCondition(1, 0.5f, 1.0f)});
    AddBinding(t, 23, 1, {AxisCondition(1, -1.0f, -0.5f)});
    AddBinding(t, 54, 0, {ButtonCondition(67)});
    AddBinding(t, 105, 0, {ButtonCondition(kReturnKeyButton)});
    // The dive in deep water: the pad's B button.
    AddBinding(t, kHeroDiveAction, 0, {ButtonCondition(kHeroDiveButton)});
    // The held weapon's fire action: the pad's right trigger.
    AddBinding(t, kDemoFireAction, 0, {ButtonCondition(kDemoFireButton)});
    return t;
}

}  // namespace datagen
