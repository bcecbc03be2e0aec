// Checks a compiled script type image before it is registered: every count,
// offset and pointer against the image (or the loaded types it refers to), every
// function's code walked instruction by instruction. Also clears the native
// function words, which only the link step's bindings may fill.
#pragma once
#include <string>

namespace qel {

class ScriptType;

// True when the image can be registered; otherwise the reason.
bool VerifyScriptImage(ScriptType& type, std::string* why);

}  // namespace qel
