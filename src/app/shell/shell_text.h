// Where the shell's own message boxes take their texts: GetLocalStr once the
// text table is loaded. Installed at start-up.
#pragma once
#include <cstdint>

using ShellTextSource = const char* (*)(int id);
void SetShellTextSource(ShellTextSource source);
// The text of `id`; "" without a source.
const char* ShellText(int32_t id);
