// The players' composed devices: one index space over the keyboard, the mouse
// and a pad, release events for what is absent or hidden, name overrides and
// the mute switches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "input/fake_pad.h"
#include "input/input_devices.h"
#include "input/player_devices.h"
#include "platform/input/direct_input.h"

namespace {

bool s_overlay = false;
bool Overlay() { return s_overlay; }

class PlayerDevices : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VEMRA_HEADLESS", "1", 1);
        di = qel::CreateDirectInput();
        INPUT_SetOverlayQuery(&Overlay);
    }
    void TearDown() override {
        s_overlay = false;
        INPUT_SetOverlayQuery(nullptr);
        qel::ReleaseDirectInput(di);
    }
    // The last value and sources each (kind, index) got in one poll.
    struct Seen {
        float value;
        uint32_t sources;
    };
    static std::map<std::pair<int32_t, int32_t>, Seen> Poll(InputDevice& d, int32_t max = 512) {
        std::vector<InputEvent> out(static_cast<size_t>(max));
        const int32_t n = d.PollEvents(out.data(), max, false);
        std::map<std::pair<int32_t, int32_t>, Seen> seen;
        for (int32_t i = 0; i < n; ++i) seen[{out[i].kind, out[i].index}] = {out[i].value, out[i].sources};
        return seen;
    }
    static bool AllZero(const std::map<std::pair<int32_t, int32_t>, Seen>& seen, int32_t kind, int32_t from, int32_t to,
                        uint32_t sources) {
        for (int32_t i = from; i <= to; ++i) {
            auto it = seen.find({kind, i});
            if (it == seen.end() || it->second.value != 0.0f || it->second.sources != sources) return false;
        }
        return true;
    }
    qel::DirectInput* di = nullptr;
};

// Without a pad, player 1 releases the pad's axes 8-15 and buttons 64-95 on
// every poll; without a mouse, the mouse's axes 16-19 and buttons 96-127.
TEST_F(PlayerDevices, PlayerOneWithoutPadReleasesThePadRangeEveryPoll) {
    PCCombinationInputDevice p1;
    EXPECT_STREQ(p1.GetName(), "Unknown");
    EXPECT_TRUE(p1.IsAvailable());
    for (int poll = 0; poll < 2; ++poll) {
        const auto seen = Poll(p1);
        EXPECT_TRUE(AllZero(seen, kInputEventAxis, 8, 15, kInputSourcePad));
        EXPECT_TRUE(AllZero(seen, kInputEventButton, 64, 95, kInputSourcePad));
        EXPECT_TRUE(AllZero(seen, kInputEventAxis, 16, 19, kInputSourceMouse));
        EXPECT_TRUE(AllZero(seen, kInputEventButton, 96, 127, kInputSourceMouse));
        EXPECT_EQ(seen.size(), 8u + 32u + 4u + 32u);
    }
    // With little room the releases stop at it.
    EXPECT_EQ(Poll(p1, 10).size(), 10u);
}

// A pad's, mouse's and keyboard's events land in their ranges with their
// sources; muted buttons read 0 and the mute switches give the old state.
TEST_F(PlayerDevices, EventsLandInTheirRangesAndMutesZeroButtons) {
    PCCombinationInputDevice device;
    PCCombinationInputDevice* p1 = &device;
    auto pad = std::make_unique<FakePad>();
    FakePad* fake = pad.get();
    p1->SetPad(std::move(pad));
    p1->SetKeyboard(std::make_unique<PCKeyboardDevice>(di, qel::kDiGuidSysKeyboard));
    p1->SetMouse(std::make_unique<PCMouseDevice>(di, qel::kDiGuidSysMouse));
    Poll(*p1);  // the keyboard and mouse acquire
    Poll(*p1);  // the keyboard's full state
    fake->queued = {{kInputEventButton, 6, 1, 1.0f, 0}, {kInputEventAxis, 1, 1, -0.5f, 0},
                    {kInputEventButton, 40, 1, 1.0f, 0}};  // past the pad's range: dropped
    p1->Keyboard()->PlatformDevice()->FeedKey(0x1E, true, 1);
    p1->Mouse()->PlatformDevice()->FeedMouseButton(0, true, 1);
    auto seen = Poll(*p1);
    EXPECT_EQ(seen[std::make_pair(kInputEventButton, 70)].value, 1.0f);
    EXPECT_EQ(seen[std::make_pair(kInputEventButton, 70)].sources, kInputSourcePad);
    EXPECT_EQ(seen[std::make_pair(kInputEventAxis, 9)].value, -0.5f);
    EXPECT_EQ(seen.count({kInputEventButton, 104}), 0u);  // the pad's button 40 is not the mouse's
    EXPECT_EQ(seen[std::make_pair(kInputEventButton, 96)].value, 1.0f);
    EXPECT_EQ(seen[std::make_pair(kInputEventButton, 96)].sources, kInputSourceMouse);
    EXPECT_EQ(seen[std::make_pair(kInputEventButton, 128 + 0x1E)].value, 1.0f);
    EXPECT_EQ(seen[std::make_pair(kInputEventButton, 128 + 0x1E)].sources, kInputSourceKeyboard);
    EXPECT_EQ(seen.count({kInputEventButton, 64}), 0u);  // a pad present: no releases for it

    // The mute switches act on the registered player 1: set this one's flags.
    p1->keyboardButtonsMuted = true;
    p1->mouseButtonsMuted = true;
    p1->Keyboard()->PlatformDevice()->FeedKey(0x1F, true, 2);
    seen = Poll(*p1);
    EXPECT_EQ(seen[std::make_pair(kInputEventButton, 128 + 0x1F)].value, 0.0f);
    EXPECT_TRUE(AllZero(seen, kInputEventButton, 96, 127, kInputSourceMouse));

    // Stick options reach the pad for the pad's axes only.
    p1->SetStickOptions(10, 1, 2);
    EXPECT_EQ(fake->lastStickAxis, 2);
    p1->SetStickOptions(16, 1, 2);
    EXPECT_EQ(fake->lastStickAxis, 2);
}

TEST_F(PlayerDevices, MuteSwitchesActOnPlayerOneAndReturnTheOldFlag) {
    INPUT_Shutdown();
    ASSERT_TRUE(INPUT_Init());
    auto* p1 = dynamic_cast<PCCombinationInputDevice*>(InputGetPlayerDevice(false));
    ASSERT_NE(p1, nullptr);
    EXPECT_FALSE(InputSetKeyboardEnabled(false));
    EXPECT_TRUE(p1->keyboardButtonsMuted);
    EXPECT_TRUE(InputSetKeyboardEnabled(true));
    EXPECT_FALSE(p1->keyboardButtonsMuted);
    InputMuteMouseButtons();
    EXPECT_TRUE(p1->mouseButtonsMuted);
    EXPECT_TRUE(InputSetMouseButtonsEnabled(true));
    EXPECT_FALSE(InputSetMouseButtonsEnabled(false));
    InputUnmuteMouseButtons();
    EXPECT_FALSE(p1->mouseButtonsMuted);
    INPUT_Shutdown();
}

// While the overlay is up nothing is read: every control of the devices
// present reads 0 and the keyboard and mouse lose their acquisition.
TEST_F(PlayerDevices, OverlayReleasesEverything) {
    PCCombinationInputDevice p1;
    auto pad = std::make_unique<FakePad>();
    FakePad* fake = pad.get();
    p1.SetPad(std::move(pad));
    p1.SetKeyboard(std::make_unique<PCKeyboardDevice>(di, qel::kDiGuidSysKeyboard));
    p1.SetMouse(std::make_unique<PCMouseDevice>(di, qel::kDiGuidSysMouse));
    Poll(p1);
    Poll(p1);
    p1.Keyboard()->PlatformDevice()->FeedKey(0x1E, true, 1);
    s_overlay = true;
    fake->queued = {{kInputEventButton, 6, 1, 1.0f, 0}};
    const auto seen = Poll(p1);
    EXPECT_EQ(fake->polls, 2);  // not read
    EXPECT_FALSE(p1.Keyboard()->PlatformDevice()->IsAcquired());
    EXPECT_FALSE(p1.Mouse()->PlatformDevice()->IsAcquired());
    EXPECT_TRUE(AllZero(seen, kInputEventButton, 64, 95, kInputSourcePad));
    EXPECT_TRUE(AllZero(seen, kInputEventAxis, 8, 15, kInputSourcePad));
    EXPECT_TRUE(AllZero(seen, kInputEventButton, 96, 103, kInputSourceMouse));
    EXPECT_TRUE(AllZero(seen, kInputEventAxis, 16, 18, kInputSourceMouse));
    EXPECT_TRUE(AllZero(seen, kInputEventButton, 128, 383, kInputSourceKeyboard));
    EXPECT_EQ(seen.size(), 32u + 8u + 8u + 3u + 256u);

    // Player 2 releases its pad with no sources.
    PCSeparateGamepadDevice p2;
    EXPECT_TRUE(Poll(p2).empty());
    p2.SetPad(std::make_unique<FakePad>());
    const auto two = Poll(p2);
    EXPECT_TRUE(AllZero(two, kInputEventButton, 64, 95, 0));
    EXPECT_EQ(two.size(), 40u);
    s_overlay = false;
    // After the overlay the keyboard re-acquires, then reports the key held.
    Poll(p1);
    EXPECT_EQ((Poll(p1)[std::make_pair(kInputEventButton, 128 + 0x1E)].value), 1.0f);
}

// Player 2 is there only with a pad; its time is 0 without one.
TEST_F(PlayerDevices, PlayerTwoNeedsAPad) {
    PCSeparateGamepadDevice p2;
    EXPECT_FALSE(p2.IsAvailable());
    EXPECT_EQ(p2.GetTime(), 0u);
    EXPECT_STREQ(p2.GetName(), "Unknown");
    EXPECT_EQ(p2.GetMotorCount(), 0);
    EXPECT_EQ(p2.GetFeedbackKind(0), 4);
    auto pad = std::make_unique<FakePad>("Second Pad");
    pad->queued = {{kInputEventAxis, 7, 1, 1.0f, 0}};
    p2.SetPad(std::move(pad));
    EXPECT_TRUE(p2.IsAvailable());
    EXPECT_STREQ(p2.GetName(), "Second Pad");
    const auto seen = Poll(p2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.begin()->first, std::make_pair(kInputEventAxis, 15));
    EXPECT_EQ(seen.begin()->second.sources, kInputSourcePad);
}

// A name override wins over the owning device's name; clearing it shows the
// device's own again. Without an owner and override there is no name.
TEST_F(PlayerDevices, ButtonNameOverride) {
    PCCombinationInputDevice p1;
    EXPECT_EQ(p1.GetButtonName(70), nullptr);
    EXPECT_FALSE(p1.IsStandardPadButton(70));
    p1.SetPad(std::make_unique<FakePad>());
    ASSERT_NE(p1.GetButtonName(70), nullptr);
    EXPECT_STREQ(p1.GetButtonName(70)->CStr(), "Pad 6");
    EXPECT_TRUE(p1.IsStandardPadButton(70));
    const qel::Utf8String shoulder("Left Shoulder");
    p1.SetButtonName(70, &shoulder);
    EXPECT_STREQ(p1.GetButtonName(70)->CStr(), "Left Shoulder");
    p1.SetButtonName(70, nullptr);
    EXPECT_STREQ(p1.GetButtonName(70)->CStr(), "Pad 6");
    p1.SetButtonName(384, &shoulder);  // outside: ignored
    EXPECT_EQ(p1.GetButtonName(384), nullptr);
    EXPECT_EQ(p1.GetButtonName(-1), nullptr);
    p1.SetAxisName(17, &shoulder);
    EXPECT_STREQ(p1.GetAxisName(17)->CStr(), "Left Shoulder");
}

}  // namespace
