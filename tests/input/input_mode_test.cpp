// The remote-input byte: the per-frame mode update counts shared remote input
// as pad use.
#include "input/input_mode.h"

#include <gtest/gtest.h>

namespace {

TEST(InputMode, SharedRemoteInputTakesThePadModeOnlyWhileTheByteIsSet) {
    InputModeFlags& f = INPUT_GetModeFlags();
    f = InputModeFlags{};
    f.cursorEnabled = 1;
    INPUT_GetPointerDevice() = PointerDeviceState{true, 1, 0};
    EXPECT_FALSE(IsRemoteInputShared());
    INPUT_UpdateInputMode();
    EXPECT_EQ(f.gamepadMode, 0);
    SetRemoteInputShared(true);
    EXPECT_TRUE(IsRemoteInputShared());
    INPUT_UpdateInputMode();
    EXPECT_EQ(f.gamepadMode, 1);
    SetRemoteInputShared(false);
    INPUT_GetPointerDevice() = PointerDeviceState{};
    f = InputModeFlags{};
}

}  // namespace
