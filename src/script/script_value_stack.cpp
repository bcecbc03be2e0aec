/*
 * Pushes 32-bit words onto a script value stack; a float goes in as its raw bits.
 */
#include "script/script_value_stack.h"

#include <cstring>

#include "core/fatal/fatal_error.h"

namespace qel {

namespace {
int32_t Push(ScriptValueStack& stack, uint32_t word) {
    // Starting from top 0 the first push lands in slot 1, so a capacity of 4 takes three pushes.
    const int32_t slot = stack.top + 1;
    if (stack.values == nullptr || slot < 0 || slot >= stack.capacity)
        FatalError("Script value stack overflow: push at slot %d of %d\n", slot, stack.capacity);
    stack.values[slot] = word;
    stack.top = slot;
    return slot;
}
}  // namespace

int32_t ScriptValueStack_PushFloat(ScriptValueStack& stack, float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return Push(stack, word);
}

int32_t ScriptValueStack_PushInt(ScriptValueStack& stack, int32_t value) {
    return Push(stack, static_cast<uint32_t>(value));
}

}  // namespace qel
