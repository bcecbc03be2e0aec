/*
 * Tests how controls are bound to actions, first on a bare remap device and then through the
 * button configuration screen's calls. In the second part, a test picks an entry with MapButton,
 * sets button values on the controller by hand and calls CaptureButton, which returns true once
 * the capture has ended. The outcome is read from the device's mapping lists, which the
 * configuration and the tests share. A mapping list holds its sources in order and is closed by
 * the button's own number.
 */
#include "ui/button_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/shell/shell_services.h"
#include "core/string/utf8_string.h"
#include "input/input_controller.h"
#include "input/input_devices.h"
#include "input/player_devices.h"

namespace {

// Collects a button's sources up to and including its own entry, so an unbound button gives just
// its own number. Slots after that entry are ignored; a list that lacks it is returned whole.
std::vector<uint16_t> Sources(InputRemapDevice& device, uint32_t button) {
    std::vector<uint16_t> out;
    for (const ButtonMapping& m : device.GetMappingList(button)) {
        out.push_back(m.source);
        if (m.source == button) break;
    }
    return out;
}

TEST(MappingSources, RemovalMovesTheLaterSourcesUpAndRefusesTheButtonsOwnEntry) {
    auto device = std::make_unique<InputRemapDevice>(nullptr);
    struct Case {
        std::vector<uint16_t> sources;  // before the terminator
        uint32_t control;
        bool removed;
        std::vector<uint16_t> after;    // terminator included
    } cases[] = {
        {{200, 201, 202}, 200, true, {201, 202, 5}},
        {{200, 201, 202}, 202, true, {200, 201, 5}},
        {{200, 201}, 201, true, {200, 5}},
        {{200}, 5, false, {200, 5}},      // the button's own entry
        {{200}, 300, false, {200, 5}},    // not listed
        {{200}, 384, false, {200, 5}},    // past the control count
    };
    for (const Case& c : cases) {
        device->ResetMappings();
        for (uint16_t s : c.sources) ASSERT_TRUE(device->AddButtonMapping(5, s, false, false));
        // In the first case the list 200, 201, 202, 5 loses 200, and the rest move up one slot to
        // 201, 202, 5. A refused removal must leave the list as it was.
        EXPECT_EQ(RemoveMappingSource(*device, 5, c.control), c.removed) << c.control;
        EXPECT_EQ(Sources(*device, 5), c.after) << c.control;
    }
    // Here the button itself is out of range, not the control.
    EXPECT_FALSE(RemoveMappingSource(*device, 384, 200));

    // A list without its own entry: removing the fourth source makes it the
    // button's own entry.
    device->ResetMappings();
    InputRemapDevice::MappingList& list = device->GetMappingList(5);
    // Written straight into the slots, so all four hold sources and nothing closes the list.
    // Removing the last one leaves no later entry to move up, so the slot itself has to become the
    // closing entry.
    for (int32_t i = 0; i < 4; ++i) list[i] = {static_cast<uint16_t>(200 + i), 0, 0};
    EXPECT_TRUE(RemoveMappingSource(*device, 5, 203));
    EXPECT_EQ(Sources(*device, 5), (std::vector<uint16_t>{200, 201, 202, 5}));
    EXPECT_EQ(list[3].fixed, 1);

    device->ResetMappings();
    ASSERT_TRUE(device->AddButtonMapping(5, 200, false, false));
    EXPECT_EQ(GetMappingSource(*device, 5, 0)->source, 200);
    EXPECT_EQ(GetMappingSource(*device, 5, 1)->source, 5) << "the button's own entry is still listed";
    EXPECT_EQ(GetMappingSource(*device, 5, 2), nullptr) << "past the button's own entry";
    EXPECT_EQ(GetMappingSource(*device, 5, 4), nullptr);
}

// Brings up the input system for each test and starts it with cleared mappings and a rebuilt
// configuration. The three pointers are borrowed and must not be used after INPUT_Shutdown, which
// TearDown calls even when an assertion in SetUp fails.
class ButtonCapture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(INPUT_Init());
        device = InputGetRemapDevice(false);
        controller = gInputControllers[0];
        ASSERT_NE(device, nullptr);
        ASSERT_NE(controller, nullptr);
        device->ResetMappings();
        UI_RebuildButtonConfigurations();
        config = UI_GetButtonConfiguration(0);
        // Cleared last, so a test that finds it set knows its own calls did it.
        config->changed = 0;
    }
    void TearDown() override { INPUT_Shutdown(); }

    // Clears the previous values along with the current ones, so no button looks held or just let
    // go.
    void ReleaseAll() {
        for (uint32_t i = 0; i < controller->buttonCount; ++i)
            controller->buttons[i].value = controller->buttons[i].previous = 0.0f;
    }
    // Control c goes down this frame (every other button up).
    void Press(uint32_t c) {
        // Leaves the previous value at 0, which makes the control newly pressed and not held from
        // an earlier frame.
        ReleaseAll();
        controller->buttons[c].value = 1.0f;
    }
    // Turns a row of the configuration into the button number the remap device uses; row 0, for
    // example, is button 19.
    uint32_t Action(int32_t entry) const { return static_cast<uint32_t>(config->entries[entry].actionId); }

    InputRemapDevice* device = nullptr;
    InputController* controller = nullptr;
    ButtonConfiguration* config = nullptr;
};

TEST_F(ButtonCapture, TheEntriesListTheTwentyOneActionsWithOneNameText) {
    EXPECT_EQ(NtUIWinButtonConfig::GetActionCount(0), 21);
    EXPECT_EQ(Action(0), 19u);
    EXPECT_EQ(Action(20), 23u);
    const std::string first = NtUIWinButtonConfig::GetActionName(0, 0);
    for (int32_t i = 1; i < 21; ++i) EXPECT_EQ(NtUIWinButtonConfig::GetActionName(0, i), first) << i;
    // Row 21 is one past the end. Indices out of range give an empty text or a count of 0.
    EXPECT_STREQ(NtUIWinButtonConfig::GetActionName(0, 21), "");
    EXPECT_STREQ(NtUIWinButtonConfig::GetButtonName(2, 0), "");
    EXPECT_EQ(NtUIWinButtonConfig::GetActionCount(-1), 0);
}

TEST_F(ButtonCapture, EscapeEndsWithoutABindingAndTheMenuKeysKeepItWaiting) {
    NtUIWinButtonConfig::MapButton(0, 4);
    // Taken before any key is pressed, so the comparison below covers both Escape and the four
    // menu keys.
    const std::vector<uint16_t> before = Sources(*device, Action(4));
    Press(129);
    EXPECT_TRUE(NtUIWinButtonConfig::CaptureButton(0));
    for (uint32_t key : {156u, 328u, 336u, 142u}) {
        Press(key);
        EXPECT_FALSE(NtUIWinButtonConfig::CaptureButton(0)) << key;
    }
    EXPECT_EQ(Sources(*device, Action(4)), before);
    EXPECT_FALSE(NtUIWinButtonConfig::IsConfigChanged(0));
    // Nothing pressed: the capture waits.
    ReleaseAll();
    EXPECT_FALSE(NtUIWinButtonConfig::CaptureButton(0));
}

TEST_F(ButtonCapture, ACapturedControlLeavesEveryOtherActionAndAFullListGivesUpItsFirstPlainSource) {
    // Binds 158 to another action first, so the capture has a binding to take away.
    ASSERT_TRUE(device->AddButtonMapping(Action(0), 158, false, false));
    NtUIWinButtonConfig::MapButton(0, 4);
    Press(158);
    EXPECT_TRUE(NtUIWinButtonConfig::CaptureButton(0));
    EXPECT_EQ(Sources(*device, Action(0)), (std::vector<uint16_t>{static_cast<uint16_t>(Action(0))}));
    EXPECT_EQ(Sources(*device, Action(4)), (std::vector<uint16_t>{158, static_cast<uint16_t>(Action(4))}));
    EXPECT_TRUE(NtUIWinButtonConfig::IsConfigChanged(0));

    // A pad button is bound with the first flag: the unmapping leaves it.
    NtUIWinButtonConfig::MapButton(0, 5);
    Press(70);
    EXPECT_TRUE(NtUIWinButtonConfig::CaptureButton(0));
    EXPECT_EQ(GetMappingSource(*device, Action(5), 0)->fixed, 1);
    // The only source here is flagged, so there is nothing this call may remove.
    NtUIWinButtonConfig::UnmapButton(0, 5);
    EXPECT_EQ(GetMappingSource(*device, Action(5), 0)->source, 70);

    // [70 flagged, 200, 201]: full; 202 replaces 200.
    ASSERT_TRUE(device->AddButtonMapping(Action(5), 200, false, false));
    ASSERT_TRUE(device->AddButtonMapping(Action(5), 201, false, false));
    // Entry 5 is still the target of the last MapButton call. Dropping 200 moves 201 up and 202
    // goes in behind it, while the flagged 70 keeps its place.
    Press(202);
    EXPECT_TRUE(NtUIWinButtonConfig::CaptureButton(0));
    EXPECT_EQ(Sources(*device, Action(5)), (std::vector<uint16_t>{70, 201, 202, static_cast<uint16_t>(Action(5))}));

    // Unmapping takes the last plain source first.
    NtUIWinButtonConfig::UnmapButton(0, 5);
    EXPECT_EQ(Sources(*device, Action(5)), (std::vector<uint16_t>{70, 201, static_cast<uint16_t>(Action(5))}));
}

TEST_F(ButtonCapture, TheWaitForReleaseHoldsTheCaptureUntilEveryButtonIsLetGo) {
    NtUIWinButtonConfig::MapButton(0, 4);
    InputGetPlayerDevice(false)->Suspend();
    // The call that finds the device suspended wakes it and returns without capturing.
    EXPECT_FALSE(NtUIWinButtonConfig::CaptureButton(0)) << "a woken device first waits";
    EXPECT_TRUE(InputGetPlayerDevice(false)->IsActiveAndNotSuspended());

    config->waitForRelease = 1;
    ReleaseAll();
    EXPECT_FALSE(NtUIWinButtonConfig::AreButtonsReleased(0)) << "no button is held, the wait byte is set";
    Press(158);
    // With both values at 1 the key counts as held over from an earlier frame, so the wait goes
    // on.
    controller->buttons[158].previous = 1.0f;  // held
    EXPECT_FALSE(NtUIWinButtonConfig::CaptureButton(0));
    EXPECT_EQ(config->waitForRelease, 1);
    ReleaseAll();
    // The call that sees every button up clears the wait byte but still returns false; it ends the
    // wait, not the capture.
    EXPECT_FALSE(NtUIWinButtonConfig::CaptureButton(0));
    EXPECT_EQ(config->waitForRelease, 0);
    EXPECT_TRUE(NtUIWinButtonConfig::AreButtonsReleased(0));
    EXPECT_EQ(Sources(*device, Action(4)), (std::vector<uint16_t>{static_cast<uint16_t>(Action(4))}))
        << "the held key was not bound";
}

TEST_F(ButtonCapture, DefaultsComeBackAndTheChangedByteStays) {
    NtUIWinButtonConfig::MapButton(0, 4);
    Press(158);
    ASSERT_TRUE(NtUIWinButtonConfig::CaptureButton(0));
    NtUIWinButtonConfig::ResetButtonDefaults(0);
    EXPECT_TRUE(NtUIWinButtonConfig::IsConfigChanged(0));
    // A second device with the default mapping serves as the reference, so the test needs no list
    // of default keys.
    auto defaults = std::make_unique<InputRemapDevice>(InputGetPlayerDevice(false));
    defaults->ApplyDefaultMapping(false);
    for (int32_t e = 0; e < 21; ++e) EXPECT_EQ(Sources(*device, Action(e)), Sources(*defaults, Action(e))) << e;
}

TEST_F(ButtonCapture, ButtonNamesJoinThePlainNamedSourcesAndLeaveFlaggedOnesOut) {
    const qel::Utf8String* a = device->GetControlInfo(158);
    const qel::Utf8String* s = device->GetControlInfo(159);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(device->AddButtonMapping(Action(3), 158, false, false));
    // Flagged, and placed between the two plain sources: the joined text must skip it without
    // leaving a second slash.
    ASSERT_TRUE(device->AddButtonMapping(Action(3), 70, false, true));
    ASSERT_TRUE(device->AddButtonMapping(Action(3), 159, false, false));
    // The mappings were added on the device directly, so the configuration's names are brought up
    // to date before they are read.
    RefreshButtonNames(*config);
    EXPECT_EQ(std::string(NtUIWinButtonConfig::GetButtonName(0, 3)), std::string(a->CStr()) + "/" + s->CStr());
    EXPECT_STREQ(NtUIWinButtonConfig::GetButtonName(0, 2), "") << "no source";
}

}  // namespace
