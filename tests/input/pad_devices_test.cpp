// The pads over SDL virtual joysticks: the DirectInput-style pad's objects,
// hats, re-acquisition and constant force, and the XInput-style pad's
// packets, stick shaping and motors.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "input/pad_devices.h"
#include "input/player_devices.h"
#include "platform/input/direct_input.h"

namespace {

// The last values SDL passed to Rumble. Nothing resets them between tests, so a test has to cause
// a rumble of its own before it reads them.
uint16_t g_rumbleLow = 0, g_rumbleHigh = 0;
int g_rumbles = 0;

int SDLCALL Rumble(void*, Uint16 low, Uint16 high) {
    g_rumbleLow = low;
    g_rumbleHigh = high;
    ++g_rumbles;
    return 0;
}

// Owns the DirectInput object and at most one pad of each style. A test attaches a virtual
// joystick, changes it through the returned SDL handle and reads the result with Poll, which fills
// the two maps.
class Pads : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VEMRA_HEADLESS", "1", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        di = qel::CreateDirectInput();
        ASSERT_NE(di, nullptr);
    }
    void TearDown() override {
        // The pads go first, while the DirectInput object and the joystick subsystem they were
        // made on still exist.
        pad.reset();
        xpad.reset();
        qel::ReleaseDirectInput(di);
        // These switches belong to the process, not to the fixture, so one left on would change
        // how pads open in later tests.
        qel::DiSetTestForceFeedback(false);
        qel::DiRefuseAbsoluteAxisMode(false);
        qel::XInputUnloadLibrary();
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }

    // A pad of another maker with the given objects; opens it as a
    // DirectInput-style pad.
    SDL_Joystick* AttachPad(int axes, int buttons, int hats) {
        SDL_VirtualJoystickDesc d;
        std::memset(&d, 0, sizeof d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = static_cast<Uint16>(axes);
        d.nbuttons = static_cast<Uint16>(buttons);
        d.nhats = static_cast<Uint16>(hats);
        d.vendor_id = 0x1234;
        d.product_id = 0x5678;
        d.name = "Other Pad";
        const int index = SDL_JoystickAttachVirtualEx(&d);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed attach is
        // recorded and the code carries on.
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* joy = SDL_JoystickOpen(index);
        qel::DiGuid instance;
        // Returning true continues the enumeration and false ends it; the instance GUID found here
        // is what ties the pad to this joystick and not to another one on the machine.
        di->EnumDevices(0, [&](const qel::DiDeviceInstance& i) {
            if (i.instanceName != "Other Pad") return true;
            instance = i.instance;
            return false;
        });
        pad = std::make_unique<PCGamepadDevice>(di, instance);
        return joy;
    }

    // An Xbox-kind pad at user index 0 that records its rumble.
    SDL_Joystick* AttachXInputPad() {
        SDL_VirtualJoystickDesc d;
        std::memset(&d, 0, sizeof d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = 6;
        d.nbuttons = 15;
        d.vendor_id = 0x045e;
        d.product_id = 0x028e;
        d.name = "x pad";
        // Set before the attach because SDL takes its own copy of the description at that point.
        d.Rumble = &Rumble;
        const int index = SDL_JoystickAttachVirtualEx(&d);
        EXPECT_GE(index, 0) << SDL_GetError();
        EXPECT_TRUE(qel::XInputLoadLibrary());
        xpad = std::make_unique<PCXInputDevice>(0);
        return SDL_JoystickOpen(index);
    }

    // One poll: values by kind and index.
    int32_t Poll(InputDevice& d, bool force = false) {
        // The maps hold the events of the latest poll only. Reading a missing index with [] yields
        // 0, so an expected 0 does not prove that an event arrived; the returned count does that.
        buttons.clear();
        axes.clear();
        InputEvent out[256];
        const int32_t n = d.PollEvents(out, 256, force);
        for (int32_t i = 0; i < n; ++i) (out[i].kind == kInputEventButton ? buttons : axes)[out[i].index] = out[i].value;
        return n;
    }

    // Created in SetUp and handed back through ReleaseDirectInput in TearDown, so it must not be
    // deleted here.
    qel::DirectInput* di = nullptr;
    std::unique_ptr<PCGamepadDevice> pad;
    std::unique_ptr<PCXInputDevice> xpad;
    std::map<int32_t, float> buttons, axes;
};

TEST_F(Pads, ObjectsHatsAndTheirNames) {
    AttachPad(4, 6, 2);
    ASSERT_NE(pad->PlatformDevice(), nullptr);
    // The first group joins product 0x5678 in its high half with vendor 0x1234 in its low half.
    EXPECT_STREQ(pad->GetName(), "56781234-0000-0000-0000-504944564944");
    EXPECT_EQ(pad->GetAxisCount(), 4);
    EXPECT_EQ(pad->HatCount(), 2);
    // Each hat adds four buttons after the plain ones, so hat h, direction n counted from 1, is
    // button 6 + 4h + n - 1: "Hat 1-4" is 6 + 4 + 3 = 13.
    EXPECT_EQ(pad->GetButtonCount(), 6 + 8);
    EXPECT_STREQ(pad->GetButtonName(6)->CStr(), "Hat 0-1");
    EXPECT_STREQ(pad->GetButtonName(13)->CStr(), "Hat 1-4");
    EXPECT_STREQ(pad->GetAxisName(3)->CStr(), "X Rotation");
    EXPECT_EQ(pad->GetMotorCount(), 0);
    EXPECT_EQ(pad->GetFeedbackKind(0), 2);
}

// Hat angles in hundredths of a degree: 45 degrees is up and right, 22.5 only
// up, centred none; the second hat reports into its own buttons.
TEST_F(Pads, HatAnglesGiveTheirDirections) {
    AttachPad(2, 4, 2);
    qel::DiDevice* dev = pad->PlatformDevice();
    ASSERT_NE(dev, nullptr);
    struct Case {
        uint32_t offset, angle;
        int32_t first;
        float up, right, down, left;
    };
    // Offsets are bytes in the 80-byte joystick state: eight 4-byte axes end at 32, where the
    // first hat lies, and the second follows at 36. With four plain buttons, their directions
    // start at buttons 4 and 8. Both 0xFFFF and 0xFFFFFFFF count as centred.
    const Case cases[] = {
        {32, 4500, 4, 1, 1, 0, 0},  {32, 2250, 4, 1, 0, 0, 0},   {32, 0xFFFF, 4, 0, 0, 0, 0},
        {32, 18000, 4, 0, 0, 1, 0}, {32, 31500, 4, 1, 0, 0, 1},  {36, 27000, 8, 0, 0, 0, 1},
        {36, 0xFFFFFFFF, 8, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        dev->FeedRawChange(c.offset, c.angle, 5);
        // A single hat change reports all four directions, so those that were released come
        // through as 0.
        ASSERT_EQ(Poll(*pad), 4) << c.angle;
        EXPECT_EQ(buttons[c.first], c.up) << c.angle;
        EXPECT_EQ(buttons[c.first + 1], c.right) << c.angle;
        EXPECT_EQ(buttons[c.first + 2], c.down) << c.angle;
        EXPECT_EQ(buttons[c.first + 3], c.left) << c.angle;
    }
    // An item at an offset no object has is skipped.
    dev->FeedRawChange(40, 0, 5);
    // Offset 40 would be a third hat and 60 the button 12 (48 + 12), but this pad has two hats and
    // four buttons.
    dev->FeedRawChange(60, 0x80, 5);
    EXPECT_EQ(Poll(*pad), 0);
}

TEST_F(Pads, ButtonsAndAxesAndTheFullStateAfterReacquisition) {
    SDL_Joystick* joy = AttachPad(2, 4, 0);
    ASSERT_NE(pad->PlatformDevice(), nullptr);
    SDL_JoystickSetVirtualButton(joy, 2, 1);
    SDL_JoystickSetVirtualAxis(joy, 0, 32767);
    SDL_JoystickSetVirtualAxis(joy, 1, -32768);
    Poll(*pad);
    EXPECT_EQ(buttons[2], 1.0f);
    EXPECT_FLOAT_EQ(axes[0], 1.0f);
    EXPECT_FLOAT_EQ(axes[1], -1.0f);
    // Inside the dead zone (20 percent) an axis rests at 0.
    SDL_JoystickSetVirtualAxis(joy, 0, 6000);
    // 6000 / 32768 is about 0.18, just below the 0.2 limit.
    Poll(*pad);
    EXPECT_FLOAT_EQ(axes[0], 0.0f);

    // Lost: nothing this poll, the whole state on the next.
    pad->PlatformDevice()->LoseAcquisition();
    EXPECT_EQ(Poll(*pad), 0);
    EXPECT_EQ(Poll(*pad), 2 + 4);
    // The button was not touched again, so its value comes from reading the state anew and not
    // from a queued change.
    EXPECT_EQ(buttons[2], 1.0f);
    EXPECT_FLOAT_EQ(axes[1], -1.0f);
    // Forced: the whole state as well.
    EXPECT_EQ(Poll(*pad, true), 6);
}

TEST_F(Pads, APadThatCannotBeAcquiredAgainIsLetGo) {
    AttachPad(2, 4, 0);
    qel::DiDevice* dev = pad->PlatformDevice();
    ASSERT_NE(dev, nullptr);
    // Access denied: kept, tried again later.
    dev->Unacquire();
    // The failure applies to one attempt only, which is why the second poll below succeeds.
    dev->FailNextAcquire(qel::kDiErrAccessDenied);
    EXPECT_EQ(Poll(*pad), 0);
    EXPECT_NE(pad->PlatformDevice(), nullptr);
    EXPECT_EQ(Poll(*pad), 6);  // acquired after all: the whole state
    // Any other failure: the pad is treated as removed.
    pad->PlatformDevice()->Unacquire();
    pad->PlatformDevice()->FailNextAcquire(qel::kDiErrFail);
    EXPECT_EQ(Poll(*pad), 0);
    // The device is gone from here on, so the dev pointer taken at the start must no longer be
    // used.
    EXPECT_EQ(pad->PlatformDevice(), nullptr);
    EXPECT_EQ(Poll(*pad, true), 0);
}

TEST_F(Pads, RefusedAbsoluteAxesLeaveAPadWithoutInput) {
    // Has to be set before the pad is attached, because the axis mode is chosen while the pad
    // object is being built.
    qel::DiRefuseAbsoluteAxisMode(true);
    SDL_Joystick* joy = AttachPad(2, 4, 0);
    EXPECT_EQ(pad->PlatformDevice(), nullptr);
    SDL_JoystickSetVirtualButton(joy, 0, 1);
    EXPECT_EQ(Poll(*pad, true), 0);
}

// Past 32 buttons, 4 hats and 2 sliders the objects are ignored: nothing is
// read past the 80-byte state.
TEST_F(Pads, ObjectsPastTheStateAreIgnored) {
    SDL_Joystick* joy = AttachPad(10, 40, 5);
    ASSERT_NE(pad->PlatformDevice(), nullptr);
    // Six axes and two sliders make 8; the button count below is 32 plain ones plus 4 hats of 4
    // directions.
    EXPECT_EQ(pad->GetAxisCount(), 8);
    EXPECT_EQ(pad->HatCount(), 4);
    EXPECT_EQ(pad->GetButtonCount(), 32 + 16);
    // Button 39 and axis 9 lie past the limits, while 31 and 7 are the last ones inside them, so
    // exactly one event of each kind is expected.
    SDL_JoystickSetVirtualButton(joy, 39, 1);
    SDL_JoystickSetVirtualButton(joy, 31, 1);
    SDL_JoystickSetVirtualAxis(joy, 9, 32767);
    SDL_JoystickSetVirtualAxis(joy, 7, 32767);
    Poll(*pad);
    EXPECT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[31], 1.0f);
    EXPECT_EQ(axes.size(), 1u);
    EXPECT_FLOAT_EQ(axes[7], 1.0f);
    // The whole state here is 8 axes and 32 plain buttons; the 16 hat buttons add no events with
    // the hats centred.
    EXPECT_EQ(Poll(*pad, true), 8 + 32);
}

TEST_F(Pads, TheConstantForceFollowsTheSummedStrengths) {
    qel::DiSetTestForceFeedback(true);
    AttachPad(2, 4, 0);
    ASSERT_NE(pad->Effect(), nullptr);
    EXPECT_EQ(pad->GetMotorCount(), 2);
    EXPECT_EQ(pad->GetFeedbackKind(0), 4);
    struct Case {
        float s0, s1;
        int32_t magnitude;
        bool playing;
    };
    // The magnitude is 10000 times the square root of the summed strengths, capped at 10000: 0.25
    // gives 0.5 and so 5000, 0.04 gives 0.2 and so 2000. The order matters: a sum of 0 stops the
    // effect without touching its magnitude, so the fourth row still shows the 10000 of the third.
    const Case cases[] = {{0.5f, 0.5f, 10000, true}, {0.25f, 0.0f, 5000, true}, {1.0f, 1.0f, 10000, true},
                          {0.0f, 0.0f, 10000, false}, {0.0f, 0.04f, 2000, true}};
    for (const Case& c : cases) {
        pad->SetMotorStrength(0, c.s0);
        pad->SetMotorStrength(1, c.s1);
        pad->ApplyVibration();
        EXPECT_EQ(pad->Effect()->Playing(), c.playing) << c.s0 << " " << c.s1;
        EXPECT_EQ(pad->Effect()->Magnitude(), c.magnitude) << c.s0 << " " << c.s1;
    }
    EXPECT_EQ(pad->Effect()->DirectionX(), 10000);
    EXPECT_EQ(pad->Effect()->DirectionY(), 10000);
}

TEST_F(Pads, ForceFeedbackSwitchedOffByTheSettings) {
    qel::DiSetTestForceFeedback(true);
    INPUT_SetForceFeedbackDisabled(true);
    AttachPad(2, 4, 0);
    // The setting is consulted while the pad is built, so it can be put back at once, before any
    // check, and does not leak into later tests.
    INPUT_SetForceFeedbackDisabled(false);
    EXPECT_EQ(pad->Effect(), nullptr);
    EXPECT_EQ(pad->GetMotorCount(), 0);
}

TEST_F(Pads, XInputPacketsButtonsAndTriggers) {
    SDL_Joystick* joy = AttachXInputPad();
    EXPECT_STREQ(xpad->GetName(), kXInputPadName);
    EXPECT_EQ(Poll(*xpad), 20);
    EXPECT_EQ(Poll(*xpad), 0);  // the same packet
    EXPECT_EQ(Poll(*xpad, true), 20);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    // Three controls changed, yet the new packet brings the whole state of 20 events and not just
    // the differences.
    ASSERT_EQ(Poll(*xpad), 20);
    EXPECT_EQ(buttons[3], 1.0f);   // A
    EXPECT_EQ(buttons[14], 1.0f);  // d-pad left
    EXPECT_EQ(buttons[0], 0.0f);
    // Triggers are reported among the buttons, left at 4 and right at 5, with their travel as a
    // value from 0 to 1.
    EXPECT_FLOAT_EQ(buttons[5], 1.0f);
    EXPECT_FLOAT_EQ(buttons[4], 0.0f);
}

// The left stick has a dead zone only, the right one is also rescaled past
// it; up reads negative.
TEST_F(Pads, XInputStickShaping) {
    SDL_Joystick* joy = AttachXInputPad();
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 8000);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTY, -8000);  // SDL's y grows downwards
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_RIGHTX, 8000);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_RIGHTY, -8000);
    ASSERT_EQ(Poll(*xpad), 20);
    // 8000 / 32768 is 0.244: past its dead zone the left stick's value goes through unscaled.
    EXPECT_NEAR(axes[0], 0.244f, 0.001f);
    EXPECT_NEAR(axes[1], -0.244f, 0.001f);
    // The same raw 8000 shrinks to 851 on the right stick. The tolerance is finer than one step of
    // 1 / 32768, so the shaped integer has to match exactly.
    EXPECT_NEAR(axes[2], 851.0f / 32768.0f, 1e-6f);
    EXPECT_NEAR(axes[3], -851.0f / 32768.0f, 1e-6f);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 7000);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTY, 7000);
    ASSERT_EQ(Poll(*xpad), 20);
    EXPECT_EQ(axes[0], 0.0f);
    EXPECT_EQ(axes[1], 0.0f);
    // Options off: the raw value passes.
    xpad->SetStickOptions(1, 0, 0);
    xpad->SetStickOptions(4, 1, 1);  // no such stick
    // Changing options makes no new packet, so without the forced poll nothing would be reported.
    ASSERT_EQ(Poll(*xpad, true), 20);
    // Index 0 passing 7000 unshaped also shows that the call for stick 4 did not switch the first
    // stick's options back on.
    EXPECT_FLOAT_EQ(axes[0], 7000.0f / 32768.0f);

    int32_t x = 32767, y = 32767;
    // Shapes both values in place. A stick pushed fully into a corner is longer than either axis
    // alone, and the rescaled value must still fit a signed 16-bit range.
    ShapeXInputStick(x, y, true, true);
    EXPECT_LE(x, 32767);
    EXPECT_GE(x, 32000);
}

TEST_F(Pads, XInputMotors) {
    AttachXInputPad();
    EXPECT_EQ(xpad->GetMotorCount(), 2);
    EXPECT_EQ(xpad->GetFeedbackKind(0), 2);
    xpad->SetMotorStrength(0, 1.0f);
    xpad->SetMotorStrength(1, 1.0f);
    // Strengths are only stored until this call, which sends both motors together, scaled to
    // 65535.
    xpad->ApplyVibration();
    EXPECT_EQ(g_rumbleLow, 65535);
    EXPECT_EQ(g_rumbleHigh, 65535);
    xpad->SetMotorStrength(0, 0.5f);
    xpad->SetMotorStrength(7, 0.0f);  // any motor but 0 is the right one
    xpad->ApplyVibration();
    // 0.5 * 65535 is 32767.5 and the fraction is dropped.
    EXPECT_EQ(g_rumbleLow, 32767);
    EXPECT_EQ(g_rumbleHigh, 0);
    xpad->SetMotorStrength(0, 1.0f);
    // Motor 0 runs at full again before the pad is destroyed, so the low value of 0 read
    // afterwards can only come from the destructor.
    xpad->ApplyVibration();
    xpad.reset();  // stops the motors
    EXPECT_EQ(g_rumbleLow, 0);
    EXPECT_EQ(g_rumbleHigh, 0);
}

}  // namespace
