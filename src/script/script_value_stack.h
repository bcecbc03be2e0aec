// The value stack through which native functions hand results back to scripts:
// 32-bit slots holding a float, an integer or a bool; values sit above slot 0.
#pragma once
#include <cstdint>

namespace qel {

class ScriptObject;

struct ScriptValueStack {
    uint32_t* values = nullptr;
    int32_t top = 0;        // index of the top value
    int32_t capacity = 0;   // slots in values
};

// The argument of a native function: the script object it runs for and the
// value stack.
struct ScriptNativeContext {
    ScriptObject* object = nullptr;
    ScriptValueStack* stack = nullptr;
};

// Stores the value at top + 1, makes that the new top and returns it. A push
// past the stack's capacity is fatal ("Script value stack overflow ...").
int32_t ScriptValueStack_PushFloat(ScriptValueStack& stack, float value);
int32_t ScriptValueStack_PushInt(ScriptValueStack& stack, int32_t value);

}  // namespace qel
