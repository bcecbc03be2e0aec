// The dialog window over SDL2 and OpenGL 3, on the offscreen video driver.
#include <gtest/gtest.h>

#include <cstdlib>

#include "imgui.h"
#include "platform/gui/gui_window.h"

namespace {

struct FrameRun {
    int frames = 0;
    bool clicked = false;
};

// Returning true asks for another frame. The third call returns false, which ends the dialog with
// frames at 3.
bool Frame(void* context) {
    auto* run = static_cast<FrameRun*>(context);
    ++run->frames;
    ImGui::TextUnformatted("A dialog");
    if (ImGui::Button("OK")) run->clicked = true;
    return run->frames < 3;
}

TEST(GuiWindow, RunsFramesUntilTheDialogIsDoneAndAgainAfterwards) {
    // Software OpenGL without a display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The second round shows that a window can be opened again after the first has gone.
    for (int round = 0; round < 2; ++round) {
        FrameRun run;
        const qel::GuiWindowResult result = qel::RunGuiWindow("Dialog", 320, 200, &Frame, &run);
        if (!result.shown) GTEST_SKIP() << "no OpenGL window on this machine";
        EXPECT_FALSE(result.closed);
        EXPECT_EQ(run.frames, 3) << round;
        EXPECT_FALSE(run.clicked);
    }
    FrameRun limited;
    // This callback never asks to stop, so the last argument, 2, has to end the run, and that does
    // not count as closed.
    const qel::GuiWindowResult result = qel::RunGuiWindow("Dialog", 320, 200, [](void*) { return true; }, &limited, 2);
    EXPECT_TRUE(result.shown);
    EXPECT_FALSE(result.closed);
}

}  // namespace
