// Scripted input, the harness's one way to press controls in a running game
// (VEMRA_INPUT=<file>). Each line is "<pass> <control name> <value>": from
// main-loop pass <pass> on, the control holds <value> until a later line
// changes it. Names come from the control-name table (control_names.h; any
// case, '_' for a space); a "2:" prefix gives player 2's control ("1:" player
// 1's, the default). Buttons take 0 or 1, axes -1 to 1. '#' starts a comment.
//
// The script acts as a virtual device inside each player's own device: its
// events follow the real devices' events in the player device's index space,
// so it overrides what they report and goes through the same remapping and
// bindings as a pad. Controls in the mouse's range (axes 16-19, buttons
// 96-127) report the mouse as their source, as the real mouse does. Main
// thread only.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/control_names.h"
#include "input/input_device.h"

struct ScriptedInputLine {
    uint32_t pass = 0;
    int32_t player = 0;    // 0 or 1
    ControlRef control;
    float value = 0.0f;
    int32_t line = 0;      // 1-based, for messages
};

// Parses a script; on a bad line returns false with `error` naming
// "<fileName>:<line>" and the fault (unknown name, bad number, value out of
// range, missing or extra fields).
bool INPUT_ParseScriptedInput(std::string_view text, const char* fileName, std::vector<ScriptedInputLine>* out,
                              std::string* error);
// Reads and parses a script file and makes it the running script (replacing
// any other). False, with `error` set and no script, when the file cannot be
// read or does not parse.
bool INPUT_LoadScriptedInput(const char* path, std::string* error);
// Makes `lines` the running script (tests), from pass 0.
void INPUT_SetScriptedInput(std::vector<ScriptedInputLine> lines);
void INPUT_ClearScriptedInput();
bool INPUT_HasScriptedInput();
// Whether the running script names a control of the mouse (the mouse state
// then counts a mouse as present).
bool INPUT_ScriptedInputNamesMouse();
// Appends the controls the script holds for `player` at the current main-loop
// pass to out[n..max) (a pad's source bit, stamped `time`); returns the new
// count. Lines due by the pass are applied first.
int32_t INPUT_AppendScriptedEvents(int32_t player, InputEvent* out, int32_t n, int32_t max, uint32_t time);
