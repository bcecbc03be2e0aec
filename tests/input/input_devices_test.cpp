/*
 * Checks how a remap device turns default layouts, manual mappings and game options into the
 * sources of logical buttons and axes. The fixture tests use a remap device of their own, fill its
 * tables through the mapping calls and read them back without polling. The last two tests work on
 * the process-wide devices instead, so they start with INPUT_Init, end with INPUT_Shutdown and
 * depend on the order of those calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/options/game_options.h"
#include "data/save/save_buffer.h"
#include "input/input_action_map.h"
#include "input/input_devices.h"
#include "input/fake_pad.h"
#include "support/input_mapping.h"

namespace {

using testsupport::AxisSources;
using testsupport::Sources;

// A remap device over a player device whose pad's name the test sets.
class InputDeviceTest : public ::testing::Test {
protected:
    // Set the name before ApplyDefaultMapping, which picks the pad layout by it. Each call
    // replaces the whole pad.
    void Name(const char* name) { player.SetPad(std::make_unique<FakePad>(name)); }
    // Declared before the remap device, which holds its address, so it is built first and
    // destroyed last.
    PCCombinationInputDevice player;
    InputRemapDevice device{&player};
};

}  // namespace

TEST_F(InputDeviceTest, KeyboardAndMouseDefaultsOfPlayerOne) {
    device.ApplyDefaultMapping(false);
    EXPECT_EQ(Sources(device, 5), (std::vector<int>{96, 147}));
    EXPECT_EQ(Sources(device, 16), (std::vector<int>{333, 160}));
    EXPECT_EQ(Sources(device, 22), (std::vector<int>{148}));
    EXPECT_EQ(device.buttonMap[22][0].pad, 1);
    // The flag belongs to the single source, not the button: of button 16's two sources, 333 is
    // fixed and 160 is not.
    EXPECT_EQ(device.buttonMap[16][0].fixed, 1);
    EXPECT_EQ(device.buttonMap[16][1].fixed, 0);
    // The arrow keys drive a virtual stick on axes 0 and 1; no pad, no pad axes.
    EXPECT_EQ(AxisSources(device, 0), (std::vector<int32_t>{0x8000}));
    // 0x8000 marks a virtual stick and the low bits number it; the added 0x4000 selects the second
    // axis of the same stick 0.
    EXPECT_EQ(AxisSources(device, 1), (std::vector<int32_t>{0xC000}));
    EXPECT_TRUE(AxisSources(device, 2).empty());
}

TEST_F(InputDeviceTest, PadLayoutsFollowTheDeviceName) {
    Name("xbox 360 controller");  // compared without case
    device.ApplyDefaultMapping(true);
    EXPECT_EQ(Sources(device, 0), (std::vector<int>{64}));
    // Here each standard button b reads source 64 + b, so 15 gives 79.
    EXPECT_EQ(Sources(device, 15), (std::vector<int>{79}));
    EXPECT_EQ(AxisSources(device, 0), (std::vector<int32_t>{8}));
    EXPECT_EQ(AxisSources(device, 3), (std::vector<int32_t>{11}));
    EXPECT_TRUE(Sources(device, 22).empty());  // no keyboard for a pad-only device

    // Empties the lists, so the next checks see only what the new name brings.
    device.ResetMappings();
    Name("028e045e-0000-0000-0000-504944564944");
    device.ApplyDefaultMapping(true);
    EXPECT_TRUE(Sources(device, 6).empty());
    // Axis 3 reads 12 here, where the layout above read 11.
    EXPECT_EQ(AxisSources(device, 3), (std::vector<int32_t>{12}));

    device.ResetMappings();
    Name("Some other pad");  // names all its buttons: each standard button from its own
    device.ApplyDefaultMapping(true);
    EXPECT_EQ(Sources(device, 0), (std::vector<int>{64}));
    EXPECT_EQ(Sources(device, 15), (std::vector<int>{79}));
    EXPECT_TRUE(Sources(device, 16).empty());
    EXPECT_EQ(AxisSources(device, 1), (std::vector<int32_t>{9}));
    EXPECT_TRUE(AxisSources(device, 2).empty());
}

TEST_F(InputDeviceTest, ListsHoldThreeExtraButtonsAndTwoExtraAxes) {
    EXPECT_TRUE(device.AddButtonMapping(30, 100, false, false));
    EXPECT_TRUE(device.AddButtonMapping(30, 101, false, false));
    EXPECT_TRUE(device.AddButtonMapping(30, 102, false, false));
    // A full list refuses a fourth source and keeps the three it has.
    EXPECT_FALSE(device.AddButtonMapping(30, 103, false, false));
    EXPECT_EQ(Sources(device, 30), (std::vector<int>{100, 101, 102}));
    // Indices run from 0 to 383, so 384 is the first refused, both as the logical button and as
    // the source.
    EXPECT_FALSE(device.AddButtonMapping(384, 1, false, false));
    EXPECT_FALSE(device.AddButtonMapping(1, 384, false, false));

    EXPECT_TRUE(device.MapAxis(4, 10));
    EXPECT_TRUE(device.MapAxis(4, 11));
    EXPECT_FALSE(device.MapAxis(4, 12));
    EXPECT_FALSE(device.MapAxis(36, 1));
    EXPECT_FALSE(device.MapAxis(1, 36));
    EXPECT_TRUE(device.UnmapAxis(4, 10));
    // Removing 10 closes the gap: 11 moves up, and the end marker is the row's own axis number, 4.
    EXPECT_EQ(AxisSources(device, 4), (std::vector<int32_t>{11}));
    EXPECT_EQ(device.axisMap[4][2], 4);  // the last slot takes the end marker
    EXPECT_FALSE(device.UnmapAxis(4, 10));
}

TEST_F(InputDeviceTest, RemovingButtonMappingsKeepsTheOtherKindsInOrder) {
    device.AddButtonMapping(40, 1, false, false);
    device.AddButtonMapping(40, 2, true, false);
    device.AddButtonMapping(40, 3, false, false);
    // Removes the sources whose two flags both match: 1 and 3 go, while 2 stays because its first
    // flag is true.
    device.RemoveButtonMappings(40, false, false);
    EXPECT_EQ(Sources(device, 40), (std::vector<int>{2}));
    // The two freed places can be used again, and new sources go behind the one that stayed.
    EXPECT_TRUE(device.AddButtonMapping(40, 4, false, false));
    EXPECT_TRUE(device.AddButtonMapping(40, 5, false, false));
    EXPECT_EQ(Sources(device, 40), (std::vector<int>{2, 4, 5}));
}

TEST(InputOptions, AxisInversionAndControlLayoutOptionsReachTheDevices) {
    ResetGameOptions();
    INPUT_RegisterGameOptions();
    // Hands input the function that stores the layout; the profile reads below look for 3 and 5.
    INPUT_SetControlLayoutKeeper(&SAVE_StoreControlLayout);
    ASSERT_TRUE(INPUT_Init());
    SetGameOption(151, 1.0f, true);
    // An option value of 2 also counts as on, and the device holds it as 1.
    SetGameOption(154, 2.0f, true);
    EXPECT_EQ(InputGetRemapDevice(false)->inverted[2], 1);
    EXPECT_EQ(InputGetRemapDevice(false)->inverted[3], 0);
    EXPECT_EQ(InputGetRemapDevice(true)->inverted[3], 1);
    SetGameOption(151, 0.0f, true);
    EXPECT_EQ(InputGetRemapDevice(false)->inverted[2], 0);
    SetInputAxisInverted(false, 5, true);  // only axes 2 and 3
    EXPECT_EQ(InputGetRemapDevice(false)->inverted[5], 0);

    SetGameOption(19, 3.0f, true);  // no such table: stored, the maps stay
    EXPECT_EQ(INPUT_GetSelectedBindingTable(), 0);
    // The stored choice and the table in use may differ: the profile holds 3 while table 0 stays
    // selected.
    EXPECT_EQ(ProfileLoadU16(SAVE_GetFirstLiveProfile(), profile::kControlLayout), 3);
    INPUT_Shutdown();
    SetGameOption(19, 5.0f, true);  // input not ready: only stored
    EXPECT_EQ(INPUT_GetSelectedBindingTable(), 0);
    EXPECT_EQ(ProfileLoadU16(SAVE_GetFirstLiveProfile(), profile::kControlLayout), 5);
    SetGameOption(151, 1.0f, true);  // no device: nothing to do
    ResetGameOptions();
}


TEST(ClearAllControllers, ControllerStateAndDepthGoButTheBindingsStay) {
    ASSERT_TRUE(INPUT_Init());
    InputRemapDevice* one = InputGetRemapDevice(false);
    ASSERT_NE(one, nullptr);
    // A copy taken before the clear, to compare with the bindings afterwards.
    const std::vector<int> bound = Sources(*one, 5);
    InputController& c = *gInputControllers[0];
    c.buttons[3].value = 1.0f;
    c.axes[1].value = -0.5f;
    c.actionMap->actions[9].state = 0x14;
    // Two levels deep, so the check shows that one call drops the depth to 0 rather than by one.
    gInputStateDepth = 2;

    INPUT_ClearAllControllers();
    EXPECT_EQ(gInputStateDepth, 0);
    EXPECT_EQ(c.buttons[3].value, 0.0f);
    EXPECT_EQ(c.axes[1].value, 0.0f);
    // An action's state is not zeroed: 0x14 loses both its bits and becomes 8.
    EXPECT_EQ(c.actionMap->actions[9].state, 8u);
    EXPECT_TRUE(c.flushed);
    EXPECT_EQ(Sources(*one, 5), bound);
    INPUT_Shutdown();
}
