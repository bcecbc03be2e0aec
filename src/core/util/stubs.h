// Shared tiny bodies for callback tables and slots that do nothing, return a
// constant or return their object, and a few small helpers several subsystems
// call. A table entry takes the address of one of these instead of each class
// repeating the body.
#pragma once
#include <cstdint>

namespace qel {

// Accepts any arguments and does nothing (diagnostic prints compiled out, empty
// callbacks).
inline void DoNothing(...) {}
inline void DoNothing2Args(void*, void*) {}
inline void DoNothingCallback(void*) {}
// A member operation of one argument that does nothing.
inline void DoNothing1Arg(void* /*object*/, uintptr_t /*argument*/) {}
// A script native entry taking one float that does nothing.
inline void ScriptNativeNoOpFloat(void* /*scriptContext*/, void* /*unused*/, const float* /*argument*/) {}

// A constant result whatever the arguments: &ReturnValue<true, void*, int>.
template <auto Value, class... Args>
constexpr decltype(Value) ReturnValue(Args...) {
    return Value;
}
inline bool ReturnTrue() { return true; }
inline bool ReturnFalse() { return false; }
inline bool ReturnFalse1Arg(void*) { return false; }
inline void* ReturnZero() { return nullptr; }
inline int32_t ReturnOne() { return 1; }
inline int32_t ReturnTwo() { return 2; }

// Identities.
inline void* ReturnThis(void* self) { return self; }
inline void* ReturnThis1Arg(void* self, void*) { return self; }
inline void* ReturnSecond(void*, void* second) { return second; }
inline bool ReturnNegated(bool flag) { return !flag; }

// Zeroes the first two 32-bit words of a two-word record; returns it.
void* ZeroTwoWords(void* object);
// Frees the second argument with operator delete when non-null; returns the first.
void* FreeSecondArgument(void* first, void* second);

// Clears bit 15 (0x8000) of a flag word; returns the word.
uint32_t ClearFlagBit15(uint32_t& flags);

// The first non-null payload along a chain of nodes linked through `next`;
// null for a null start or when none has one.
template <class Node>
auto NodeChain_FirstPayload(const Node* node) -> decltype(node->payload) {
    for (; node; node = node->next)
        if (node->payload) return node->payload;
    return nullptr;
}

// a plus a uniform offset in [-b, b] drawn from the engine's shared random seed
// (the one RandomSine advances), in single precision and never below 0; a itself,
// without touching the seed, when b is 0. Game thread only.
float AddRandomSpread(float a, float b);

}  // namespace qel
