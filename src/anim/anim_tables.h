// Small operations the animation data runs on a processor: the event table's
// item handlers, the per-item value store and the operations of the condition
// programs that decide transitions. Least forms of the animation graph's
// records: only what these operations read and write. Main thread only.
#pragma once
#include <cstdint>

#include "anim/anim_component.h"

namespace qel {
class RCObject;
}

// Stores `value` on every item of the processor flagged kAnimItemTakesValue.
void AnimProcessor_SetFlaggedItemValues(AnimProcessor* processor, float value);

// An event of an event table: its kind, its flag byte and the item it names.
struct AnimEventRecord {
    uint8_t kind = 0;
    uint8_t flags = 0;   // bit 0: a kind-2 event applies only with it
    int16_t item = -1;
};
constexpr uint8_t kAnimEventKindConditional = 2;
constexpr uint8_t kAnimEventApplies = 0x1;
// Set / clear kAnimItemEventMark on the named item. Nothing (false) for a
// kind-2 event without its flag, an item outside the table or null.
bool AnimEvent_MarkItem(AnimProcessor* processor, const AnimEventRecord* event);
bool AnimEvent_UnmarkItem(AnimProcessor* processor, const AnimEventRecord* event);
// True when bit 0 of the flag byte is clear.
bool AnimEvent_IsFlagBitClear(const uint8_t* flagByte);

// The state a condition program runs on: a small value stack, the result slot
// with its set mark, the processor whose track time ranges are tested, the
// animation target and the slots that hold references.
struct AnimConditionValue {
    float number = 0.0f;
    void* pointer = nullptr;
};
struct AnimConditionState {
    static constexpr int32_t kStackDepth = 16;
    static constexpr int32_t kSlotCount = 4;
    AnimConditionValue stack[kStackDepth];
    int32_t depth = 0;
    AnimConditionValue result;
    bool resultSet = false;
    const AnimProcessor* processor = nullptr;
    int32_t section = 0;            // whose time the range test reads
    void* target = nullptr;         // the animation target
    qel::RCObject* slots[kSlotCount] = {};
};
// Each operation returns false, leaving the state as it was, when its values
// are not there (stack empty or full, slot out of range).
// Pops the top value into the result slot and marks it set.
bool AnimCondition_PopResult(AnimConditionState& state);
// Pops the upper and then the lower bound and pushes 1 when the section's
// time lies within them (inclusive), else 0. With `requirePlaying`, the
// section must also be playing a request.
bool AnimCondition_TimeInRange(AnimConditionState& state, bool requirePlaying);
// Pushes the animation target.
bool AnimCondition_PushTarget(AnimConditionState& state);
// Releases the reference a slot holds and empties it (an empty slot is fine).
bool AnimCondition_ReleaseSlot(AnimConditionState& state, int32_t slot);

// The global index remap of animation-set values: entry i gives the
// position of index i in a set's value array (0xFFFF: none). Installed by
// the loader of the table; none: every index maps to none.
void ANIM_SetValueRemapTable(const uint16_t* table, int32_t count);
// A set's values in remapped order.
struct AnimSetValues {
    const int32_t* values = nullptr;
    int32_t count = 0;
};
// 0 for index -1, an index the table does not hold or maps to none, a set
// without values or a position past its count; else the value there.
int32_t AnimSet_GetRemappedValue(const AnimSetValues* record, int32_t index);
