/*
 * Looks up shell texts through one installable source; a null text also becomes "".
 */
#include "app/shell/shell_text.h"

namespace {
ShellTextSource g_source = nullptr;
}

void SetShellTextSource(ShellTextSource source) { g_source = source; }

const char* ShellText(int32_t id) {
    const char* text = g_source ? g_source(id) : nullptr;
    return text ? text : "";
}
