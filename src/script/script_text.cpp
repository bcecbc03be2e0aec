/*
 * Forwards text lookups to one installed source, turning a missing source or a null result into
 * "".
 */
#include "script/script_text.h"

namespace qel {

namespace {
ScriptTextSource s_source = nullptr;
}

void SetScriptTextSource(ScriptTextSource source) { s_source = source; }

const char* ScriptText(int32_t id) {
    const char* text = s_source ? s_source(id) : nullptr;
    return text ? text : "";
}

}  // namespace qel
