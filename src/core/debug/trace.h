// The game's one trace switch, VEMRA_TRACE=<name>[=<arg>][,<name>[=<arg>]...]:
// each enabled trace writes stderr lines "trace <name> <fields>", whatever
// VEMRA_LOG says. The switch is read once, on first use; a name the game does
// not know gets one line and is ignored. New traces add a name to the table in
// trace.cpp, never a variable. Main thread only.
#pragma once
#include <cstdint>

namespace qel {

// True when the switch names `name`.
bool TraceEnabled(const char* name);
// The argument given with the name ("bone=x" gives "x"); null when the name is
// not enabled or has none.
const char* TraceArgument(const char* name);
// True when any entry of `name` carries `argument` ("family=a,family=b"
// names both a and b).
bool TraceHasArgument(const char* name, const char* argument);
// Writes "trace <name> " and the formatted fields, then a newline, to stderr;
// nothing when the trace is not enabled.
void TracePrint(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Replaces what the environment said (tests); null reads the environment again
// on next use.
void SetTraceSwitch(const char* text);

}  // namespace qel
