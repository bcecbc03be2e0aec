// The pads' activity and flags as the game reads them.
#include <gtest/gtest.h>

#include "input/input_devices.h"
#include "input/pad_state.h"

namespace {

// A pad that goes away holds no buttons; indices outside the four pads are
// never active; without pads no XInput pad is connected.
TEST(PadStates, ARemovedPadLosesItsFlagsAndOnlyFourPadsExist) {
    INPUT_ResetPadStates();
    INPUT_SetPadActive(2, true);
    INPUT_GetPadState(2)->inputFlags = kPadInputFlagStart;
    INPUT_GetPadState(2)->secondFlags = kPadSecondFlagObjectives;
    EXPECT_TRUE(INPUT_IsPadActive(2));
    EXPECT_FALSE(XInputGetState(2));
    INPUT_SetPadActive(2, false);
    EXPECT_FALSE(INPUT_IsPadActive(2));
    EXPECT_EQ(INPUT_GetPadState(2)->inputFlags, 0);
    EXPECT_EQ(INPUT_GetPadState(2)->secondFlags, 0);
    for (int32_t pad : {-1, 4, 100}) {
        INPUT_SetPadActive(pad, true);
        EXPECT_EQ(INPUT_GetPadState(pad), nullptr) << pad;
        EXPECT_FALSE(INPUT_IsPadActive(pad)) << pad;
    }
    INPUT_ResetPadStates();
}

}  // namespace
