// The remap device's poll: logical buttons and axes from their sources, the
// keyboard's virtual sticks in both modes, and stored bindings that point
// outside the device.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "core/options/game_options.h"
#include "input/input_devices.h"
#include "input/input_remap_device.h"
#include "platform/os/clock.h"
#include "support/input_mapping.h"

namespace {

// A player device of the full index space whose queued events the next poll
// reports; it names and calls standard the buttons the test says.
class RawDevice : public InputDevice {
public:
    const char* GetName() override { return name; }
    bool IsXInput() override { return false; }
    void AssignPad(bool, const PadId*) override {}
    const PadId* GetAssignedPadId() override { return nullptr; }
    bool IsAvailable() override { return true; }
    int32_t PollEvents(InputEvent* out, int32_t max, bool) override {
        int32_t n = 0;
        for (const InputEvent& e : queued)
            if (n < max) out[n++] = e;
        queued.clear();
        return n;
    }
    uint32_t GetTime() override { return 1000; }
    int32_t GetButtonCount() override { return 384; }
    int32_t GetAxisCount() override { return 36; }
    void SetStickOptions(int32_t axis, uint8_t, uint8_t) override { stickAxes.push_back(axis); }
    bool IsStandardPadButton(int32_t b) override { return b >= 64 && b < 80; }
    const qel::Utf8String* GetButtonName(int32_t b) override {
        auto it = names.find(b);
        return it == names.end() ? nullptr : &it->second;
    }
    const qel::Utf8String* GetAxisName(int32_t) override { return nullptr; }
    int32_t GetMotorCount() override { return 0; }
    int32_t GetFeedbackKind(int32_t) override { return 4; }
    void SetMotorStrength(int32_t, float) override {}
    void ApplyVibration() override {}

    void Button(int32_t index, float value, uint32_t time = 1) {
        queued.push_back({kInputEventButton, index, time, value, 0});
    }
    void Axis(int32_t index, float value) { queued.push_back({kInputEventAxis, index, 1, value, 2}); }

    const char* name = "Unknown";
    std::vector<InputEvent> queued;
    std::map<int32_t, qel::Utf8String> names;
    std::vector<int32_t> stickAxes;
};

class RemapTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::StartDrivenClock();
        InputResetVirtualStickClock();
    }
    void TearDown() override { qel::ClearTestClock(); }

    // One poll; the values reported, by kind and index.
    void Poll(bool force = false) {
        buttons.clear();
        axes.clear();
        std::vector<InputEvent> out(1024);
        const int32_t n = remap.PollEvents(out.data(), 1024, force);
        ASSERT_LE(n, 384 + 36);
        for (int32_t i = 0; i < n; ++i) (out[i].kind == kInputEventButton ? buttons : axes)[out[i].index] = out[i].value;
    }
    // One update a thirtieth of a second after the previous one.
    void Step() {
        qel::AdvanceDrivenClockOneStep();
        Poll();
    }

    RawDevice raw;
    InputRemapDevice remap{&raw};
    std::map<int32_t, float> buttons, axes;
};

TEST_F(RemapTest, ButtonsAreReportedEveryPollAxesOnlyWhenTheyChange) {
    ASSERT_TRUE(remap.AddButtonMapping(3, 67, true, false));
    ASSERT_TRUE(remap.MapAxis(0, 8));
    raw.Button(67, 1.0f);
    raw.Axis(8, 0.5f);
    Poll();
    EXPECT_EQ(buttons.size(), 384u);
    EXPECT_EQ(buttons[3], 1.0f);
    EXPECT_EQ(buttons[67], 1.0f);
    EXPECT_EQ(axes[0], 0.5f);
    EXPECT_EQ(axes[8], 0.5f);
    Poll();  // nothing changed
    EXPECT_EQ(buttons.size(), 384u);
    EXPECT_EQ(buttons[3], 1.0f);
    EXPECT_TRUE(axes.empty());
    // Force reports every axis, and starts the buttons from zeroed records.
    Poll(true);
    EXPECT_EQ(axes.size(), 36u);
    EXPECT_EQ(axes[0], 0.5f);
    EXPECT_EQ(buttons[3], 0.0f);
    EXPECT_EQ(buttons[67], 0.0f);
}

// The control follows the source that changed this poll: the pad button's
// release reads 0 although the key is still held.
TEST_F(RemapTest, AKeyHeldWhileThePadButtonIsPressedAndReleasedReadsZero) {
    ASSERT_TRUE(remap.AddButtonMapping(3, 185, false, false));
    ASSERT_TRUE(remap.AddButtonMapping(3, 67, true, false));
    raw.Button(185, 1.0f);
    Poll();
    EXPECT_EQ(buttons[3], 1.0f);
    raw.Button(67, 1.0f);
    Poll();
    EXPECT_EQ(buttons[3], 1.0f);
    raw.Button(67, 0.0f);
    Poll();
    EXPECT_EQ(buttons[3], 0.0f);
    Poll();
    EXPECT_EQ(buttons[3], 0.0f);
    raw.Button(185, 0.0f);
    raw.Button(185, 1.0f);  // the key again: changes nothing in the raw record
    Poll();
    EXPECT_EQ(buttons[3], 0.0f);
}

// The larger magnitude of the sources wins; a button pair pushes the axis;
// inversion by the raw index and by the logical index both apply.
TEST_F(RemapTest, AxisSourcesPairsAndInversion) {
    ASSERT_TRUE(remap.MapAxis(2, 10));
    const int32_t pair = static_cast<int32_t>(0x80000000u | (21u << 16) | 20u);
    ASSERT_TRUE(remap.MapAxis(2, pair));
    raw.Axis(10, 0.3f);
    Poll();
    EXPECT_FLOAT_EQ(axes[2], 0.3f);
    raw.Button(21, 1.0f);  // the negative button
    Poll();
    EXPECT_FLOAT_EQ(axes[2], -1.0f);
    raw.Button(21, 0.0f);
    raw.Axis(10, -0.2f);
    Poll();
    EXPECT_FLOAT_EQ(axes[2], -0.2f);

    remap.SetAxisInverted(2, true);  // logical axis 2 reads the other way
    raw.Axis(10, 0.6f);
    Poll();
    EXPECT_FLOAT_EQ(axes[2], -0.6f);
    remap.SetAxisInverted(10, true);  // and the raw axis too: twice negated
    raw.Axis(10, 0.6f);
    Poll();
    EXPECT_FLOAT_EQ(axes[2], 0.6f);
    EXPECT_FLOAT_EQ(axes[10], 0.6f);  // axis 10 mapped to itself reads uninverted

    // The sticks' options reach the plain axis sources only.
    remap.SetStickOptions(2, 1, 1);
    EXPECT_EQ(raw.stickAxes, (std::vector<int32_t>{10}));
}

TEST_F(RemapTest, PressingDThenAPointsLeftAndReleasingAPointsRight) {
    remap.ApplyDefaultMapping(false);
    Poll();
    raw.Button(160, 1.0f, 100);  // D
    Step();
    EXPECT_FLOAT_EQ(axes[0], 1.0f);
    raw.Button(158, 1.0f, 200);  // A
    Step();
    EXPECT_FLOAT_EQ(axes[0], -1.0f);
    EXPECT_NEAR(axes[1], 0.0f, 1e-6);
    raw.Button(158, 0.0f, 300);
    Step();
    EXPECT_FLOAT_EQ(axes[0], 1.0f);
    raw.Button(145, 1.0f, 400);  // W as well: up and right, y negative
    Step();
    EXPECT_NEAR(axes[0], std::cos(0.25 * M_PI), 1e-5);
    EXPECT_NEAR(axes[1], -std::sin(0.25 * M_PI), 1e-5);
}

TEST_F(RemapTest, WalkingSlowsTheStickAndIdlingRestoresIt) {
    remap.ApplyDefaultMapping(false);
    Poll();
    raw.Button(174, 1.0f);  // C
    raw.Button(160, 1.0f);  // D
    for (int i = 0; i < 12; ++i) Step();
    EXPECT_NEAR(remap.virtualSticks[0].magnitude, 0.35875f, 1e-5);
    Step();
    EXPECT_FLOAT_EQ(remap.virtualSticks[0].magnitude, 0.35f);
    EXPECT_FLOAT_EQ(axes[0], 0.35f);
    raw.Button(160, 0.0f);
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_FLOAT_EQ(remap.virtualSticks[0].magnitude, 0.35f);
    Step();  // the sixth update without a direction key
    EXPECT_FLOAT_EQ(remap.virtualSticks[0].magnitude, 1.0f);
}

TEST_F(RemapTest, RampModeReachesFullDeflectionAndJumpsToZeroOnTheOppositeKey) {
    remap.ApplyDefaultMapping(false);
    remap.keyboardStickMode = 30.0f;
    Poll();
    raw.Button(160, 1.0f);  // D
    for (int i = 0; i < 11; ++i) Step();
    EXPECT_NEAR(axes[0], 0.99f, 1e-5);
    Step();
    EXPECT_FLOAT_EQ(axes[0], 1.0f);
    Step();
    EXPECT_FLOAT_EQ(remap.virtualSticks[0].x, 1.0f);  // clamped
    raw.Button(158, 1.0f);  // A as well: left has priority, from 0
    Step();
    EXPECT_NEAR(axes[0], -0.09f, 1e-6);
    raw.Button(158, 0.0f);
    raw.Button(160, 0.0f);
    Step();
    EXPECT_FLOAT_EQ(axes[0], 0.0f);
}

TEST_F(RemapTest, DefaultLayoutsByPadName) {
    raw.name = "Unknown";
    remap.ApplyDefaultMapping(true);
    for (uint32_t b = 0; b < 16; ++b) EXPECT_TRUE(testsupport::Sources(remap, b).empty()) << b;
    EXPECT_TRUE(testsupport::AxisSources(remap, 0).empty());

    // A pad nobody knows and that names no button: only the left stick.
    remap.ResetMappings();
    raw.name = "Some Pad";
    remap.ApplyDefaultMapping(true);
    for (uint32_t b = 0; b < 16; ++b) EXPECT_TRUE(testsupport::Sources(remap, b).empty()) << b;
    EXPECT_EQ(testsupport::AxisSources(remap, 0), (std::vector<int32_t>{8}));
    EXPECT_EQ(testsupport::AxisSources(remap, 1), (std::vector<int32_t>{9}));
    EXPECT_TRUE(testsupport::AxisSources(remap, 2).empty());

    // The same pad naming two buttons gets those two.
    remap.ResetMappings();
    raw.names.emplace(64 + 2, qel::Utf8String("Trigger"));
    raw.names.emplace(64 + 9, qel::Utf8String("Thumb"));
    remap.ApplyDefaultMapping(true);
    EXPECT_EQ(testsupport::Sources(remap, 2), (std::vector<int>{66}));
    EXPECT_EQ(testsupport::Sources(remap, 9), (std::vector<int>{73}));
    EXPECT_TRUE(testsupport::Sources(remap, 3).empty());

    // The row with gaps: no left shoulder and no left stick click.
    remap.ResetMappings();
    raw.name = "028E045E-0000-0000-0000-504944564944";
    remap.ApplyDefaultMapping(true);
    EXPECT_EQ(testsupport::Sources(remap, 0), (std::vector<int>{67}));
    EXPECT_TRUE(testsupport::Sources(remap, 6).empty());
    EXPECT_TRUE(testsupport::Sources(remap, 8).empty());
    EXPECT_EQ(testsupport::Sources(remap, 15), (std::vector<int>{75}));
    EXPECT_EQ(testsupport::AxisSources(remap, 2), (std::vector<int32_t>{11}));
    EXPECT_EQ(testsupport::AxisSources(remap, 3), (std::vector<int32_t>{12}));
}

// Names come from the first standard pad source that has one.
TEST_F(RemapTest, ButtonNamesPreferStandardPadButtons) {
    raw.names.emplace(185, qel::Utf8String("Space"));
    raw.names.emplace(67, qel::Utf8String("A Button"));
    ASSERT_TRUE(remap.AddButtonMapping(3, 185, false, false));
    EXPECT_STREQ(remap.GetButtonName(3)->CStr(), "Space");
    EXPECT_FALSE(remap.IsStandardPadButton(3));
    ASSERT_TRUE(remap.AddButtonMapping(3, 67, true, false));
    EXPECT_STREQ(remap.GetButtonName(3)->CStr(), "A Button");
    EXPECT_TRUE(remap.IsStandardPadButton(3));
    EXPECT_EQ(remap.GetButtonName(384), nullptr);
}

// Stored bindings are outside data: indices past the device's counts, a
// virtual stick that does not exist and a pair naming buttons past the
// device are refused or read as nothing; nothing is written past a table.
TEST_F(RemapTest, BindingsOutsideTheDeviceAreRefusedOrIgnored) {
    EXPECT_FALSE(remap.AddButtonMapping(384, 1, false, false));
    EXPECT_FALSE(remap.AddButtonMapping(1, 384, false, false));
    EXPECT_FALSE(remap.AddButtonMapping(1, 0xFFFFFFFFu, false, false));
    EXPECT_FALSE(remap.MapAxis(36, 1));
    EXPECT_FALSE(remap.MapAxis(1, 36));
    EXPECT_TRUE(remap.MapAxis(4, 0x8001));  // virtual stick 1 of none
    const int32_t pair = static_cast<int32_t>(0x80000000u | (0x7FFFu << 16) | 0x0005u);
    EXPECT_TRUE(remap.MapAxis(5, pair));  // the negative button 32767 is past the device
    raw.Button(5, 1.0f);
    raw.queued.push_back({kInputEventButton, 5000, 1, 1.0f, 0});
    raw.queued.push_back({kInputEventAxis, -3, 1, 1.0f, 0});
    Poll();
    EXPECT_FLOAT_EQ(axes[5], 1.0f);
    EXPECT_EQ(axes.count(4), 0u);
    // The device's own counts bound the tables.
    EXPECT_EQ(remap.GetButtonCount(), 384);
    EXPECT_EQ(remap.GetAxisCount(), 36);
}

// The inversion options act on logical axes 2 and 3 of each player; the
// right-stick choice maps its pair and takes the inversion from the options.
// A device that always fills the batch it is asked for: the poll reads it at
// most eight times, and reports no more events than it is given room for.
class FloodDevice : public RawDevice {
public:
    int32_t PollEvents(InputEvent* out, int32_t max, bool) override {
        ++reads;
        for (int32_t i = 0; i < max; ++i) out[i] = {kInputEventButton, 64 + i % 16, 1, 1.0f, 0};
        return max;
    }
    int32_t reads = 0;
};

TEST(RemapPoll, AFloodingDeviceIsReadEightTimesAndTheOutputKeepsToItsRoom) {
    FloodDevice flood;
    InputRemapDevice remap(&flood);
    struct Case {
        int32_t max;
        int32_t most;   // events reported at most
    } cases[] = {{1, 1}, {10, 10}, {1024, 384 + 36}};
    for (const Case& c : cases) {
        flood.reads = 0;
        std::vector<InputEvent> out(static_cast<size_t>(c.max));
        const int32_t n = remap.PollEvents(out.data(), c.max, false);
        EXPECT_EQ(flood.reads, 8) << c.max;
        EXPECT_GT(n, 0) << c.max;
        EXPECT_LE(n, c.most) << c.max;
    }
    EXPECT_EQ(remap.PollEvents(nullptr, 4, false), 0);
    InputEvent one;
    EXPECT_EQ(remap.PollEvents(&one, 0, false), 0);
}

TEST(RemapOptions, InversionOptionsAndTheRightStickChoice) {
    ASSERT_TRUE(INPUT_Init());
    INPUT_RegisterGameOptions();
    InputRemapDevice* one = InputGetRemapDevice(false);
    InputRemapDevice* two = InputGetRemapDevice(true);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    SetGameOption(151, 1.0f, true);
    SetGameOption(154, 1.0f, true);
    EXPECT_EQ(one->inverted[2], 1);
    EXPECT_EQ(one->inverted[3], 0);
    EXPECT_EQ(two->inverted[3], 1);
    SetGameOption(151, 0.0f, true);
    EXPECT_EQ(one->inverted[2], 0);

    const RightStickPair pairs[] = {{0, 0}, {10, 11}, {16, 17}};
    InputSetRightStickChoices(false, pairs, 3);
    SetGameOption(152, 1.0f, true);
    InputSetRightStickSource(false, 1);
    EXPECT_EQ(testsupport::AxisSources(*one, 2), (std::vector<int32_t>{10}));
    EXPECT_EQ(testsupport::AxisSources(*one, 3), (std::vector<int32_t>{11}));
    EXPECT_EQ(one->inverted[3], 1);
    InputSetRightStickSource(false, 2);
    EXPECT_EQ(testsupport::AxisSources(*one, 2), (std::vector<int32_t>{16}));
    EXPECT_EQ(testsupport::AxisSources(*one, 3), (std::vector<int32_t>{17}));
    InputSetRightStickSource(false, 0);
    EXPECT_TRUE(testsupport::AxisSources(*one, 2).empty());
    EXPECT_EQ(InputGetRightStickSource(false), 0);
    SetGameOption(152, 0.0f, true);
    SetGameOption(154, 0.0f, true);
    InputSetRightStickChoices(false, nullptr, 0);
    INPUT_Shutdown();
}

}  // namespace
