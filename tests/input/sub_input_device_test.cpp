// The keyboard and mouse over the platform input layer, fed directly (the
// headless layer reports nothing of its own).
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "input/sub_input_device.h"
#include "platform/input/direct_input.h"

namespace {

class SubDevices : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("VEMRA_HEADLESS", "1", 1);
        di = qel::CreateDirectInput();
        ASSERT_NE(di, nullptr);
    }
    void TearDown() override {
        INPUT_SetMouseSensitivity(1.0f);
        qel::ReleaseDirectInput(di);
    }
    static std::vector<InputEvent> Poll(InputDevice& d, int32_t max = 512, bool force = false) {
        std::vector<InputEvent> out(static_cast<size_t>(max));
        out.resize(static_cast<size_t>(d.PollEvents(out.data(), max, force)));
        return out;
    }
    static const InputEvent* Find(const std::vector<InputEvent>& events, int32_t kind, int32_t index) {
        for (const InputEvent& e : events)
            if (e.kind == kind && e.index == index) return &e;
        return nullptr;
    }
    qel::DirectInput* di = nullptr;
};

// A key pressed while the device had lost its acquisition reads as held in
// the full state that follows re-acquisition: the poll that re-acquires
// reports nothing, the next one every key.
TEST_F(SubDevices, KeyHeldAcrossReacquisitionReadsHeld) {
    PCKeyboardDevice kb(di, qel::kDiGuidSysKeyboard);
    qel::DiDevice* dev = kb.PlatformDevice();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(kb.GetButtonCount(), 256);
    EXPECT_TRUE(Poll(kb).empty());  // not yet acquired: acquires
    const size_t keys = Poll(kb).size();  // then the full state
    EXPECT_GT(keys, 50u);
    dev->FeedKey(0x1E, true, 5);
    std::vector<InputEvent> e = Poll(kb);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].index, 0x1E);
    EXPECT_EQ(e[0].value, 1.0f);
    EXPECT_EQ(e[0].time, 5u);

    dev->LoseAcquisition();
    dev->FeedKey(0x1E, false, 6);  // unseen: the device is not acquired
    EXPECT_TRUE(Poll(kb).empty());
    dev->FeedKey(0x39, true, 7);  // space goes down after re-acquisition
    e = Poll(kb);
    ASSERT_NE(Find(e, kInputEventButton, 0x1E), nullptr);
    EXPECT_EQ(Find(e, kInputEventButton, 0x1E)->value, 1.0f);
    ASSERT_NE(Find(e, kInputEventButton, 0x39), nullptr);
    EXPECT_EQ(Find(e, kInputEventButton, 0x39)->value, 1.0f);
    EXPECT_EQ(e.size(), keys);  // every present key, not the change only
    EXPECT_TRUE(Poll(kb).empty());  // the buffered changes were dropped

    // Forced: the full state again.
    EXPECT_EQ(Poll(kb, 512, true).size(), e.size());
    ASSERT_NE(kb.GetButtonName(0x1E), nullptr);
    EXPECT_EQ(kb.GetButtonName(300), nullptr);
}

// One buffered read takes at most 64 changes, whatever room the caller has;
// with less room it takes only as many as fit.
TEST_F(SubDevices, BufferedReadsAreCappedAt64) {
    PCKeyboardDevice kb(di, qel::kDiGuidSysKeyboard);
    qel::DiDevice* dev = kb.PlatformDevice();
    ASSERT_NE(dev, nullptr);
    Poll(kb);
    Poll(kb);
    for (int i = 0; i < 40; ++i) {
        dev->FeedKey(0x10, true, 1);
        dev->FeedKey(0x10, false, 2);
    }
    EXPECT_EQ(Poll(kb, 500).size(), 64u);
    for (int i = 0; i < 20; ++i) {
        dev->FeedKey(0x11, true, 1);
        dev->FeedKey(0x11, false, 2);
    }
    EXPECT_EQ(Poll(kb, 10).size(), 10u);
    EXPECT_EQ(Poll(kb, 500).size(), 30u);
}

// The wheel is axis 2, scaled by 0.001 and the sensitivity factor; x and y
// are 0 and 1, relative to the previous poll; buttons follow the axes.
TEST_F(SubDevices, MouseWheelIsAxisTwo) {
    PCMouseDevice mouse(di, qel::kDiGuidSysMouse);
    qel::DiDevice* dev = mouse.PlatformDevice();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(mouse.GetAxisCount(), 3);
    EXPECT_EQ(mouse.GetButtonCount(), 8);
    EXPECT_TRUE(Poll(mouse).empty());  // acquires
    dev->FeedMouseMove(10, -20, 120);
    dev->FeedMouseButton(1, true, 3);
    std::vector<InputEvent> e = Poll(mouse);
    ASSERT_EQ(e.size(), 11u);
    EXPECT_FLOAT_EQ(Find(e, kInputEventAxis, 0)->value, 0.010f);
    EXPECT_FLOAT_EQ(Find(e, kInputEventAxis, 1)->value, -0.020f);
    EXPECT_FLOAT_EQ(Find(e, kInputEventAxis, 2)->value, 0.120f);
    EXPECT_EQ(Find(e, kInputEventButton, 1)->value, 1.0f);
    EXPECT_EQ(Find(e, kInputEventButton, 0)->value, 0.0f);
    INPUT_SetMouseSensitivity(2.0f);
    dev->FeedMouseMove(0, 0, -240);
    e = Poll(mouse);
    EXPECT_FLOAT_EQ(Find(e, kInputEventAxis, 2)->value, -0.480f);
    EXPECT_FLOAT_EQ(Find(e, kInputEventAxis, 0)->value, 0.0f);
    EXPECT_EQ(Find(e, kInputEventButton, 1)->value, 1.0f);
    // Room for two events: the first two axes only.
    EXPECT_EQ(Poll(mouse, 2).size(), 2u);
}

// A mouse whose cooperative levels both fail is disabled and reports
// nothing; one failing only the shared level still works.
TEST_F(SubDevices, MouseCooperativeLevelFailures) {
    qel::DiFailCooperativeLevels(true, false);
    PCMouseDevice shared(di, qel::kDiGuidSysMouse);
    ASSERT_NE(shared.PlatformDevice(), nullptr);
    qel::DiFailCooperativeLevels(true, true);
    PCMouseDevice mouse(di, qel::kDiGuidSysMouse);
    qel::DiFailCooperativeLevels(false, false);
    EXPECT_EQ(mouse.PlatformDevice(), nullptr);
    EXPECT_TRUE(Poll(mouse).empty());
}

// Indices come from the hardware: a buffered key offset past the 256-key
// state, a ninth mouse button and a fourth axis are neither named nor read.
TEST_F(SubDevices, HardwareIndicesPastTheStateAreIgnored) {
    PCKeyboardDevice kb(di, qel::kDiGuidSysKeyboard);
    qel::DiDevice* dev = kb.PlatformDevice();
    ASSERT_NE(dev, nullptr);
    Poll(kb);
    Poll(kb);
    dev->FeedRawChange(300, 0x80, 1);
    dev->FeedRawChange(256, 0x80, 1);
    dev->FeedRawChange(0x10, 0x80, 1);
    std::vector<InputEvent> e = Poll(kb);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].index, 0x10);

    // A mouse listing ten buttons and two more axes: a second wheel and one of
    // another type.
    qel::DiSetExtraObjects({{qel::kDiGuidButton, 20, qel::kDiObjButton, "Button 8"},
                            {qel::kDiGuidButton, 21, qel::kDiObjButton, "Button 9"},
                            {qel::kDiGuidZAxis, 8, qel::kDiObjAxis, "Second wheel"},
                            {qel::kDiGuidButton, 0, qel::kDiObjAxis, "Slider"}});
    PCMouseDevice mouse(di, qel::kDiGuidSysMouse);
    qel::DiSetExtraObjects({});
    ASSERT_NE(mouse.PlatformDevice(), nullptr);
    EXPECT_EQ(mouse.GetButtonCount(), 8);
    EXPECT_EQ(mouse.GetAxisCount(), 3);
    EXPECT_EQ(mouse.GetButtonName(8), nullptr);
    EXPECT_EQ(mouse.GetAxisName(3), nullptr);
    Poll(mouse);
    EXPECT_EQ(Poll(mouse).size(), 11u);
}

// The platform's headless keyboard reports no keys down on its own.
TEST_F(SubDevices, HeadlessDevicesReportNothing) {
    PCKeyboardDevice kb(di, qel::kDiGuidSysKeyboard);
    Poll(kb);
    for (const InputEvent& e : Poll(kb, 512, true)) EXPECT_EQ(e.value, 0.0f);
    EXPECT_TRUE(Poll(kb).empty());
}

}  // namespace
