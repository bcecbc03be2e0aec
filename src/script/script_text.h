// Where the script natives take localised texts from: the text table lives
// above the script library, so the game installs its lookup at start-up.
// Without one (tests, tools) every text is "".
#pragma once
#include <cstdint>

namespace qel {

using ScriptTextSource = const char* (*)(int id);
void SetScriptTextSource(ScriptTextSource source);
// The text of an id; never null.
const char* ScriptText(int32_t id);

}  // namespace qel
