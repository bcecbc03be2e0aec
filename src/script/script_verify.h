// Checks a compiled script type image before it is registered: every count,
// offset and pointer against the image (or the loaded types it refers to), every
// function's code walked instruction by instruction. Also clears the native
// function words, which only the link step's bindings may fill.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qel {

class ScriptType;

// The lists the link step patches, as the check found them: arena offsets of
// their first elements and their counts. Linking works from these alone, never
// from the image's words again: a patch of one list may land on a word another
// list's pointer or count is read from.
struct ScriptLinkPlan {
    struct List {
        uint32_t offset = 0;
        uint32_t count = 0;
    };
    struct Function {
        List nativeLocals;
        List code;  // empty for a native function
    };
    std::vector<Function> functions;
    List nativeMembers;
    List dependencies;
};

// True when the image can be registered; otherwise the reason. `plan` (when
// given) receives the checked lists of an accepted image.
bool VerifyScriptImage(ScriptType& type, std::string* why, ScriptLinkPlan* plan = nullptr);

}  // namespace qel
