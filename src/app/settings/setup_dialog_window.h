// The settings dialog's window on a display: every control of the dialog model
// drawn with Dear ImGui (lists, check boxes, the brightness and contrast
// sliders, the developer block of the extended layout and the three buttons),
// each edit going through the model and its rules.
#pragma once
#include <cstdint>
#include <string>

#include "app/settings/setup_dialog.h"

enum class SetupWindowOutcome {
    NoWindow,  // no window could be made: the caller falls back to a message box
    Ok,        // the model's working record holds the confirmed settings
    Cancel,    // Cancel, or the window was closed
};

// Runs the window modally over the model (already opened). `maxFrames` (0:
// none) ends a scripted run, which then counts as Cancel.
SetupWindowOutcome RunSetupDialogWindow(SetupDialog& dialog, const char* caption, int32_t maxFrames = 0);

// The label drawn beside a list or track bar: the localised text of the static
// control that names it, else its built-in name; empty for other controls.
std::string SetupControlLabel(SetupDialog& dialog, int32_t control);

// One frame of the dialog's controls, drawn into the current ImGui window.
// Returns the outcome once a button ends the dialog, else Cancel with *done
// left false. Exposed so that a test can drive frames itself.
SetupWindowOutcome DrawSetupDialogFrame(SetupDialog& dialog, bool* done);
