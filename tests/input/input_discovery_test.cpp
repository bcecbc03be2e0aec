// Device discovery over SDL virtual joysticks standing in for pads: XInput
// pads (the Xbox kinds) go to the players first, other pads after them, and
// the pad table lists them all.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "input/input_devices.h"
#include "input/input_discovery.h"
#include "input/pad_devices.h"
#include "input/pad_state.h"
#include "platform/input/direct_input.h"

namespace {

class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VEMRA_HEADLESS", "1", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }
    void TearDown() override {
        INPUT_Shutdown();
        while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
        qel::DiFailEnumDevices(false);
    }
    // An Xbox-kind pad (vendor 0x045e) or another maker's.
    static int Attach(bool xbox, const char* name) {
        SDL_VirtualJoystickDesc d;
        std::memset(&d, 0, sizeof d);
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = 6;
        d.nbuttons = 15;
        d.vendor_id = xbox ? 0x045e : 0x1234;
        d.product_id = xbox ? 0x028e : 0x5678;
        d.name = name;
        return SDL_JoystickAttachVirtualEx(&d);
    }
    static PCCommonGamepadDevice& P(bool second) { return *InputGetPlayerDevice(second); }
    static std::string Entry(size_t i) { return gPadTable.at(i).name->CStr(); }
};

TEST_F(Discovery, TwoXInputPadsWithoutPreferencesGoOneToEachPlayer) {
    ASSERT_GE(Attach(true, "pad a"), 0) << SDL_GetError();
    ASSERT_GE(Attach(true, "pad b"), 0);
    ASSERT_TRUE(INPUT_Init());
    ASSERT_TRUE(gXInputAvailable);
    ASSERT_NE(P(false).Pad(), nullptr);
    ASSERT_NE(P(true).Pad(), nullptr);
    EXPECT_EQ(*P(false).GetAssignedPadId(), XInputPadId(0));
    EXPECT_EQ(*P(true).GetAssignedPadId(), XInputPadId(1));
    EXPECT_TRUE(P(false).IsXInput());
    // The connected-state query and the pads' activity see the same pads.
    EXPECT_TRUE(XInputAvailable());
    EXPECT_TRUE(XInputGetState(0));
    EXPECT_TRUE(XInputGetState(1));
    EXPECT_FALSE(XInputGetState(2));
    EXPECT_TRUE(INPUT_IsPadActive(1));
    EXPECT_FALSE(INPUT_IsPadActive(2));
    EXPECT_TRUE(P(true).IsAvailable());
    // Listed once each, not again through the other listing.
    ASSERT_EQ(gPadTable.size(), 2u);
    INPUT_SetXInputPadLabel("Pad");
    EXPECT_EQ(Entry(0), "Pad - 1");
    EXPECT_EQ(Entry(1), "Pad - 2");
    // The keyboard and mouse went to player 1.
    EXPECT_NE(P(false).Keyboard(), nullptr);
    EXPECT_NE(P(false).Mouse(), nullptr);
}

TEST_F(Discovery, APreferredPadIsKeptForItsPlayer) {
    ASSERT_GE(Attach(true, "pad a"), 0);
    ASSERT_GE(Attach(true, "pad b"), 0);
    ASSERT_TRUE(INPUT_Init());
    // Player 1 prefers user index 1 and player 2 wants no pad: after a
    // rescan only index 1 goes to player 1.
    P(true).AssignPad(false, nullptr);
    const PadId second = XInputPadId(1);
    P(false).AssignPad(true, &second);
    ASSERT_NE(P(false).Pad(), nullptr);
    EXPECT_EQ(*P(false).GetAssignedPadId(), second);
    EXPECT_EQ(P(true).Pad(), nullptr);
    EXPECT_FALSE(P(true).IsAvailable());
    // Without a preference player 2 takes only the second pad found, which
    // is player 1's; it takes the first one when it asks for it.
    P(true).AssignPad(true, nullptr);
    EXPECT_EQ(P(true).Pad(), nullptr);
    const PadId first = XInputPadId(0);
    P(true).AssignPad(true, &first);
    ASSERT_NE(P(true).Pad(), nullptr);
    EXPECT_EQ(*P(false).GetAssignedPadId(), second);
    EXPECT_EQ(*P(true).GetAssignedPadId(), XInputPadId(0));
    // Each player's choices omit the pad the other prefers.
    ASSERT_EQ(P(false).padChoices.size(), 1u);
    EXPECT_EQ(gPadTable[P(false).padChoices[0].entry].id, second);
    EXPECT_EQ(P(false).padChoices[0].number, 2);
    ASSERT_EQ(P(true).padChoices.size(), 1u);
    EXPECT_EQ(gPadTable[P(true).padChoices[0].entry].id, XInputPadId(0));
}

TEST_F(Discovery, OtherPadsAreListedEvenWhenNobodyTakesThem) {
    ASSERT_GE(Attach(false, "Other Pad"), 0);
    ASSERT_GE(Attach(false, "Third Pad"), 0);
    ASSERT_GE(Attach(false, "Fourth Pad"), 0);
    ASSERT_TRUE(INPUT_Init());
    ASSERT_EQ(gPadTable.size(), 3u);
    EXPECT_EQ(Entry(0), "Other Pad");
    EXPECT_EQ(Entry(2), "Fourth Pad");
    ASSERT_NE(P(false).Pad(), nullptr);
    // A pad's name is its product GUID as text (vendor 0x1234, product 0x5678).
    EXPECT_STREQ(P(false).GetName(), "56781234-0000-0000-0000-504944564944");
    EXPECT_FALSE(P(false).IsXInput());
    // Player 2 takes the next; the third stays untaken but listed, and each
    // player's choices omit the other's pad.
    ASSERT_NE(P(true).Pad(), nullptr);
    EXPECT_STREQ(P(true).GetName(), "56781234-0000-0000-0000-504944564944");
    EXPECT_EQ(*P(true).GetAssignedPadId(), gPadTable[1].id);
    EXPECT_EQ(P(false).padChoices.size(), 2u);
    EXPECT_EQ(P(true).padChoices.size(), 2u);
}

TEST_F(Discovery, LocalisedNamesFollowThePadKind) {
    ASSERT_GE(Attach(true, "pad a"), 0);
    INPUT_SetLocalTextSource([](int32_t id) -> const char* {
        static std::string text;
        text = "T" + std::to_string(id);
        return text.c_str();
    });
    ASSERT_TRUE(INPUT_Init());
    INPUT_LocaliseControlNames();
    PCCommonGamepadDevice& p1 = P(false);
    EXPECT_STREQ(p1.GetName(), kXInputPadName);
    EXPECT_STREQ(p1.GetButtonName(96)->CStr(), "T5050");
    EXPECT_STREQ(p1.GetButtonName(97)->CStr(), "T5052");
    EXPECT_STREQ(p1.GetButtonName(98)->CStr(), "T5051");
    EXPECT_STREQ(p1.GetButtonName(70)->CStr(), "T5067");
    EXPECT_STREQ(p1.GetAxisName(11)->CStr(), "T5080");
    EXPECT_EQ(Entry(0), "T5060 - 1");
    // Player 2 has no pad: no pad names of its own.
    EXPECT_EQ(P(true).GetButtonName(70), nullptr);
    INPUT_SetLocalTextSource(nullptr);
}

TEST_F(Discovery, WithoutTheHardwareSideNothingStarts) {
    qel::DiFailCreate(true);
    EXPECT_FALSE(INPUT_Init());
    qel::DiFailCreate(false);
    EXPECT_EQ(InputGetPlayerDevice(false), nullptr);
}

// A failing listing ends the process with its message.
TEST_F(Discovery, FailingEnumerationIsFatal) {
    ASSERT_TRUE(INPUT_Init());
    EXPECT_EXIT(
        {
            qel::DiFailEnumDevices(true);
            INPUT_DiscoverDevices();
        },
        ::testing::ExitedWithCode(3), "Unable to enumerate input devices!");
}

// A pad's press goes through the player's device and the remap layer to the
// controller: the A button at 64 + 3 drives logical button 3 by the default
// layout, the left stick's x axis 8 drives logical axis 0.
TEST_F(Discovery, AnXInputPadsPressReachesTheController) {
    ASSERT_GE(Attach(true, "pad a"), 0);
    ASSERT_TRUE(INPUT_Init());
    SDL_Joystick* joy = SDL_JoystickOpen(0);
    ASSERT_NE(joy, nullptr);
    InputController& c = *gInputControllers[0];
    c.Update();
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(joy, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    c.Update();
    EXPECT_EQ(c.buttons[67].value, 1.0f);
    EXPECT_EQ(c.buttons[3].value, 1.0f);
    c.Update();  // a sudden stick jump shows one update later
    EXPECT_GT(c.axes[8].value, 0.9f);
    EXPECT_GT(c.axes[0].value, 0.9f);
    // Named as the pad's A button is (here the localised override).
    EXPECT_EQ(InputGetRemapDevice(false)->GetButtonName(3), P(false).GetButtonName(67));
    SDL_JoystickSetVirtualButton(joy, SDL_CONTROLLER_BUTTON_A, 0);
    c.Update();
    EXPECT_EQ(c.buttons[3].value, 0.0f);
    SDL_JoystickClose(joy);
}

}  // namespace
