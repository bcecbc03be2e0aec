// The input binding table: which controls make which action. It is a data
// item of the general data bank (the bank's owner hands its tables to input,
// input_controller.h); datagen writes it from this header and the action map
// reads it. Little-endian, fixed width; the two references are Ref32 fixed up
// when the bank loads. The bank loader checks that the entries and conditions
// lie inside the bank; the action map checks every index it follows.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/memory/ref32.h"

// An entry: the action (0-255) it drives, its enable group (bit 0-31 of the
// map's enabled set), and one or two condition indices (255: none; an entry
// without a first condition never fires).
struct BindingEntry {
    uint8_t action;
    uint8_t group;
    uint8_t firstCondition;
    uint8_t secondCondition;
};
static_assert(sizeof(BindingEntry) == 4);

inline constexpr uint8_t kBindingNoCondition = 255;

// A condition: a control (button or axis index of the controller) in the range
// minValue..maxValue (inclusive), with its timing in milliseconds. kindStep:
// high nibble 1 button, 2 axis (anything else is never met); low nibble the
// step (0-15) at which the condition takes part. maxHold 0 means no limit; the
// action map rewrites it in place to kBindingNoHoldLimit.
struct BindingCondition {
    uint8_t reserved0;
    uint8_t kindStep;
    uint16_t control;
    uint32_t maxDelay;
    uint32_t maxHold;
    uint32_t minHold;
    float minValue;
    float maxValue;
};
static_assert(sizeof(BindingCondition) == 24);
static_assert(offsetof(BindingCondition, kindStep) == 1 && offsetof(BindingCondition, control) == 2 &&
              offsetof(BindingCondition, maxDelay) == 4 && offsetof(BindingCondition, maxHold) == 8 &&
              offsetof(BindingCondition, minHold) == 12 && offsetof(BindingCondition, minValue) == 16 &&
              offsetof(BindingCondition, maxValue) == 20);

inline constexpr uint8_t kBindingKindButton = 1;
inline constexpr uint8_t kBindingKindAxis = 2;
inline constexpr uint32_t kBindingNoHoldLimit = 0x70000000u;

constexpr uint8_t BindingKindStep(uint8_t kind, uint8_t step) {
    return static_cast<uint8_t>(kind << 4 | (step & 0x0F));
}

// A binding table's header: entries of 4 bytes and conditions of 24 bytes.
struct BindingTableHeader {
    uint32_t entryCount;
    qel::Ref32<BindingEntry> entries;
    uint32_t conditionCount;
    qel::Ref32<BindingCondition> conditions;
};
static_assert(sizeof(BindingTableHeader) == 16);
inline constexpr uint32_t kBindingEntrySize = sizeof(BindingEntry);
inline constexpr uint32_t kBindingConditionSize = sizeof(BindingCondition);
