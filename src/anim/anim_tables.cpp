/*
 * Carries out the small steps that animation data asks of a processor. Event handlers find the
 * item an event names and set or clear its mark, while condition operations pass values to each
 * other on a bounded stack in the state they are given. Pop and Push check the depth at both ends,
 * so a depth out of range is refused before it indexes the array.
 */
#include "anim/anim_tables.h"

#include "core/containers/rc_object.h"

namespace {

AnimItem* EventItem(AnimProcessor* processor, const AnimEventRecord* event) {
    if (processor == nullptr || event == nullptr || processor->items == nullptr) return nullptr;
    // Other kinds ignore the flag: kind 1 with flags 0 still applies.
    if (event->kind == kAnimEventKindConditional && !(event->flags & kAnimEventApplies)) return nullptr;
    if (event->item < 0 || event->item >= processor->itemCount) return nullptr;
    return &processor->items[event->item];
}

bool Pop(AnimConditionState& state, AnimConditionValue& out) {
    if (state.depth <= 0 || state.depth > AnimConditionState::kStackDepth) return false;
    out = state.stack[--state.depth];
    return true;
}

bool Push(AnimConditionState& state, const AnimConditionValue& value) {
    if (state.depth < 0 || state.depth >= AnimConditionState::kStackDepth) return false;
    state.stack[state.depth++] = value;
    return true;
}

}  // namespace

void AnimProcessor_SetFlaggedItemValues(AnimProcessor* processor, float value) {
    if (processor == nullptr || processor->items == nullptr) return;
    for (int32_t i = 0; i < processor->itemCount; ++i)
        if (processor->items[i].flags & kAnimItemTakesValue) processor->items[i].value = value;
}

bool AnimEvent_MarkItem(AnimProcessor* processor, const AnimEventRecord* event) {
    AnimItem* item = EventItem(processor, event);
    if (item == nullptr) return false;
    item->flags |= kAnimItemEventMark;
    return true;
}

bool AnimEvent_UnmarkItem(AnimProcessor* processor, const AnimEventRecord* event) {
    AnimItem* item = EventItem(processor, event);
    if (item == nullptr) return false;
    item->flags &= ~kAnimItemEventMark;
    return true;
}

bool AnimEvent_IsFlagBitClear(const uint8_t* flagByte) { return flagByte != nullptr && (*flagByte & 1u) == 0; }

bool AnimCondition_PopResult(AnimConditionState& state) {
    AnimConditionValue value;
    if (!Pop(state, value)) return false;
    state.result = value;
    state.resultSet = true;
    return true;
}

bool AnimCondition_TimeInRange(AnimConditionState& state, bool requirePlaying) {
    // Checked before the first pop, so a lone value stays on the stack. Two pops also guarantee
    // room for the push at the end.
    if (state.depth < 2 || state.depth > AnimConditionState::kStackDepth) return false;
    AnimConditionValue upper, lower;
    // The upper bound was pushed last and comes off first: pushing 200 and then 500 tests 200 to
    // 500.
    Pop(state, upper);
    Pop(state, lower);
    // Without a processor the answer stays 0, which is still pushed and reported as success.
    bool inside = false;
    if (state.processor != nullptr) {
        const float time = state.processor->GetCurrentAnimValue(state.section);
        inside = time >= lower.number && time <= upper.number;
        if (requirePlaying && !state.processor->IsPlayingRequest(state.section)) inside = false;
    }
    AnimConditionValue answer;
    answer.number = inside ? 1.0f : 0.0f;
    return Push(state, answer);
}

bool AnimCondition_PushTarget(AnimConditionState& state) {
    AnimConditionValue value;
    value.pointer = state.target;
    return Push(state, value);
}

bool AnimCondition_ReleaseSlot(AnimConditionState& state, int32_t slot) {
    if (slot < 0 || slot >= AnimConditionState::kSlotCount) return false;
    qel::RCObject* held = state.slots[slot];
    // Emptied before Release, so code that runs when the object goes away cannot find the old
    // pointer here.
    state.slots[slot] = nullptr;
    if (held != nullptr) held->Release();
    return true;
}
