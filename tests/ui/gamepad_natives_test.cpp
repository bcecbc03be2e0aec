/*
 * Checks how a controller's named axes become the list of stick pairs a player can choose from,
 * and how that choice copes with numbers out of range. The first two tests hand a stub device
 * straight to the list builder and read the entries it returns, so they need no input layer. The
 * last one works on the state kept for each player instead: the lists are built first, and the
 * select, step and name calls then act on them.
 */
#include "ui/gamepad_natives.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/string/utf8_string.h"
#include "input/input_device.h"

namespace {

// A device whose axes 10-15 are named as given (missing: no name).
class NamedAxes final : public InputDevice {
public:
    // Each name sits in its own allocation owned by the map, so the pointers GetAxisName returns
    // stay good as long as the device lives.
    explicit NamedAxes(std::map<int32_t, const char*> names) {
        for (const auto& [axis, name] : names) m_names[axis] = std::make_unique<qel::Utf8String>(name);
    }
    const char* GetName() override { return "pad"; }
    bool IsXInput() override { return false; }
    void AssignPad(bool, const PadId*) override {}
    const PadId* GetAssignedPadId() override { return nullptr; }
    bool IsAvailable() override { return true; }
    int32_t PollEvents(InputEvent*, int32_t, bool) override { return 0; }
    uint32_t GetTime() override { return 0; }
    int32_t GetButtonCount() override { return 0; }
    int32_t GetAxisCount() override { return 36; }
    void SetStickOptions(int32_t, uint8_t, uint8_t) override {}
    bool IsStandardPadButton(int32_t) override { return false; }
    const qel::Utf8String* GetButtonName(int32_t) override { return nullptr; }
    // An axis that was not given returns null, while one given as "" returns an empty string. The
    // list builder has to skip both.
    const qel::Utf8String* GetAxisName(int32_t axis) override {
        auto it = m_names.find(axis);
        return it != m_names.end() ? it->second.get() : nullptr;
    }
    int32_t GetMotorCount() override { return 0; }
    int32_t GetFeedbackKind(int32_t) override { return 4; }
    void SetMotorStrength(int32_t, float) override {}
    void ApplyVibration() override {}

private:
    std::map<int32_t, std::unique_ptr<qel::Utf8String>> m_names;
};

// Three axes have a usable name, which gives 3 x 2 = 6 ordered pairs plus the default entry. Axis
// 12 has no name and axis 13 an empty one, so neither takes part.
TEST(StickPairs, EveryOrderedPairOfTheNamedControlsFollowsTheDefaultEntry) {
    NamedAxes device({{10, "Rx"}, {11, "Ry"}, {13, ""}, {14, "Z"}});
    const std::vector<StickPairEntry> list = Gamepad_StickPairs(&device, true, "Default");
    std::vector<std::string> names;
    for (const StickPairEntry& e : list) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Default", "Rx & Ry", "Rx & Z", "Ry & Rx", "Ry & Z", "Z & Rx",
                                               "Z & Ry"}));
    // An entry holds the axis numbers themselves, not positions among the named ones: "Rx & Z" is
    // 10 and 14.
    EXPECT_EQ(list[2].first, 10);
    EXPECT_EQ(list[2].second, 14);
    EXPECT_EQ(Gamepad_StickPairs(&device, false, "Default").size(), 1u) << "no controller: the default entry alone";
    EXPECT_EQ(Gamepad_StickPairs(nullptr, true, "Default").size(), 1u);
}

TEST(StickPairs, ANameThatDoesNotFitKeepsTheWholePartsThatDo) {
    // The length sits right at the limit. 124 characters and " & " make 127, which still fits; one
    // more for "A" makes 128, which does not. A part is left out whole, never cut.
    const std::string longName(124, 'x');
    NamedAxes device({{10, "A"}, {11, longName.c_str()}});
    const std::vector<StickPairEntry> list = Gamepad_StickPairs(&device, true, "");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(std::string(list[1].name), "A & ") << "the second part no longer fits";
    EXPECT_EQ(std::string(list[2].name), longName + " & ");
}

TEST(StickPairs, PlayerAndEntryIndexesFromScriptsSelectNothingOutside) {
    EXPECT_EQ(UI_GetGamepadPlayer(2), nullptr);
    EXPECT_EQ(UI_GetGamepadPlayer(-1), nullptr);
    // The lists have to be built before they are counted or selected from. Without a controller,
    // player 0 gets just the default entry.
    Gamepad_BuildStickLists();
    EXPECT_EQ(Gamepad_StickPairCount(0), 1);
    // Entries 5 and -1 lie outside the one-entry list, so the selection stays at 0.
    SelectStickPair(0, 5);
    SelectStickPair(0, -1);
    EXPECT_EQ(UI_GetGamepadPlayer(0)->stickPair, 0);
    // An unknown player gets an empty string, not null, so the caller can use the result as text.
    EXPECT_STREQ(Gamepad_StickPairName(3), "");
    Gamepad_NextStickPair(0);
    EXPECT_EQ(UI_GetGamepadPlayer(0)->stickPair, 0) << "a one-entry list stays on its entry";
    // Nothing is compared afterwards: the call with an unknown player just has to return.
    Gamepad_ResetStick(7);
    EXPECT_EQ(Gamepad_ControllerName(1), "") << "no bank: no default text";
    EXPECT_FALSE(Gamepad_HasController(0));
    EXPECT_EQ(Gamepad_Controller(true), 0);
}

}  // namespace
