// Arbitrary text as a VEMRA_INPUT script: the parser either accepts it, with
// every line's control inside the player device and its value in range, or
// names the line it refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "input/scripted_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptedInputLine> lines;
    std::string error;
    if (!INPUT_ParseScriptedInput(text, "fuzz", &lines, &error)) {
        if (error.rfind("fuzz:", 0) != 0) std::abort();
        return 0;
    }
    for (const ScriptedInputLine& line : lines) {
        const bool axis = line.control.kind == ControlKind::Axis;
        if (line.control.index < 0 || line.control.index >= (axis ? 36 : 384)) std::abort();
        if (line.value > 1.0f || line.value < (axis ? -1.0f : 0.0f)) std::abort();
        if (line.player < 0 || line.player > 1) std::abort();
    }
    return 0;
}
