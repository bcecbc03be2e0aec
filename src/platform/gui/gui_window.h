// Modal windows drawn with Dear ImGui over an SDL2 window and an OpenGL 3
// context: the shell's dialogs on a display. Main thread only.
#pragma once
#include <cstdint>

namespace qel {

struct GuiWindowResult {
    bool shown = false;   // false: no window could be made (no display, no OpenGL)
    bool closed = false;  // the user closed the window instead of finishing the dialog
};

// Opens a window of the given size and runs its frames: `frame` is called once
// per frame between ImGui's NewFrame and Render, draws the dialog into the
// window's client area and returns false once the dialog is done. Closing the
// window ends the loop as well. `maxFrames` (0: none) ends it after that many
// frames (scripted runs). Returns at once with shown = false when the window or
// its context cannot be made; the caller then falls back to a message box.
GuiWindowResult RunGuiWindow(const char* title, int32_t width, int32_t height, bool (*frame)(void* context),
                             void* context, int32_t maxFrames = 0);

}  // namespace qel
