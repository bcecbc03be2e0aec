// The one table of control names: the pad's names and numbered controls,
// looked up without regard to case with '_' for a space, and the pad device
// naming its controls from the same table.
#include <gtest/gtest.h>

#include "input/control_names.h"
#include "input/pad_devices.h"
#include "input/player_devices.h"

namespace {

TEST(ControlNames, NamesMapOntoThePlayerDeviceIndexSpace) {
    struct Case {
        const char* name;
        ControlKind kind;
        int32_t index;
    };
    const Case cases[] = {
        {"A_Button", ControlKind::Button, 67},      {"a button", ControlKind::Button, 67},
        {"Y_BUTTON", ControlKind::Button, 64},      {"Left_Thumbstick", ControlKind::Button, 72},
        {"Start_Button", ControlKind::Button, 74},  {"DPad_Right", ControlKind::Button, 79},
        {"Left_Trigger", ControlKind::Button, 68},  {"Left_Stick_X", ControlKind::Axis, 8},
        {"left_stick_y", ControlKind::Axis, 9},     {"Right Stick Y", ControlKind::Axis, 11},
        {"button0", ControlKind::Button, 0},        {"Button383", ControlKind::Button, 383},
        {"button0131", ControlKind::Button, 131},   {"axis0", ControlKind::Axis, 0},
        {"AXIS35", ControlKind::Axis, 35},
    };
    for (const Case& c : cases) {
        ControlRef ref;
        ASSERT_TRUE(LookupControlName(c.name, &ref)) << c.name;
        EXPECT_EQ(ref, (ControlRef{c.kind, c.index})) << c.name;
    }
}

TEST(ControlNames, UnknownNamesAndIndicesOutsideTheDeviceAreRefused) {
    for (const char* name : {"", "A", "A__Button", "A Button ", "AButton", "button", "axis", "button384",
                             "axis36", "button-1", "button 5", "button_5", "button5x", "axis99999999999999999999",
                             "Left Stick Z", "buttons1"}) {
        ControlRef ref{ControlKind::Axis, 7};
        EXPECT_FALSE(LookupControlName(name, &ref)) << '"' << name << '"';
        EXPECT_EQ(ref, (ControlRef{ControlKind::Axis, 7})) << name;
    }
}

// Every name the pad gives its controls looks up to where the player device
// puts that control, so there is one list, not two.
TEST(ControlNames, ThePadNamesItsControlsFromTheTable) {
    PCXInputDevice pad(0);
    ASSERT_EQ(pad.GetButtonCount(), kStandardPadButtonCount);
    ASSERT_EQ(pad.GetAxisCount(), kStandardPadAxisCount);
    for (int32_t i = 0; i < pad.GetButtonCount(); ++i) {
        ASSERT_NE(pad.GetButtonName(i), nullptr) << i;
        ControlRef ref;
        ASSERT_TRUE(LookupControlName(pad.GetButtonName(i)->CStr(), &ref)) << i;
        EXPECT_EQ(ref, (ControlRef{ControlKind::Button, kPadButtonBase + i}));
    }
    for (int32_t i = 0; i < pad.GetAxisCount(); ++i) {
        ASSERT_NE(pad.GetAxisName(i), nullptr) << i;
        ControlRef ref;
        ASSERT_TRUE(LookupControlName(pad.GetAxisName(i)->CStr(), &ref)) << i;
        EXPECT_EQ(ref, (ControlRef{ControlKind::Axis, kPadAxisBase + i}));
    }
    EXPECT_STREQ(pad.GetButtonName(6)->CStr(), "Left Shoulder");
    EXPECT_EQ(StandardPadButtonName(16), nullptr);
    EXPECT_EQ(StandardPadAxisName(-1), nullptr);
}

}  // namespace
