/*
 * Checks how two stored controller names, one per player, become pad assignments. The names are
 * the text of a controller GUID or the word "Disabled", and AssignGamepadsFromSettings resolves
 * them against the list last given to INPUT_SetControllers. Results are read from two places: the
 * per-player controller number and the state of the player device itself. All of this is shared by
 * the whole process, so the fixture rebuilds it around each of its tests, and a test sets the
 * controller list before it assigns.
 */
#include "input/pad_assignment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The list is copied without a bounds check, so it must not hold more bytes than data4 has room
// for; the callers here pass eight.
InputGuid Guid(uint32_t d1, uint16_t d2, uint16_t d3, std::initializer_list<uint8_t> d4) {
    InputGuid g;
    g.data1 = d1;
    g.data2 = d2;
    g.data3 = d3;
    int i = 0;
    for (uint8_t b : d4) g.data4[i++] = b;
    return g;
}

// How a player device stands after assignment.
constexpr int32_t kPadModeAsSetUp = -1;  // wants a pad, none preferred
constexpr int32_t kPadModeNone = 0;      // switched off
constexpr int32_t kPadModeGuid = 1;      // prefers a pad
// WantsPad is asked first, so a player who is switched off reads as kPadModeNone whatever pad id
// the device may still hold.
int32_t Mode(PCCommonGamepadDevice& d) {
    if (!d.WantsPad()) return kPadModeNone;
    return d.GetAssignedPadId() != nullptr ? kPadModeGuid : kPadModeAsSetUp;
}
InputGuid Preferred(PCCommonGamepadDevice& d) {
    return d.GetAssignedPadId() != nullptr ? GuidFromPadId(*d.GetAssignedPadId()) : InputGuid{};
}

std::string Text(const InputGuid& g) {
    char out[64];
    FormatControllerGuid(g, out, sizeof out);
    return out;
}

class PadAssignmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        INPUT_Shutdown();
        ASSERT_TRUE(INPUT_Init());
        ResetPadAssignment();
        INPUT_SetControllers({});
    }
    void TearDown() override {
        INPUT_SetControllers({});
        ResetPadAssignment();
        INPUT_Shutdown();
    }
    PCCommonGamepadDevice& P1() { return *InputGetPlayerDevice(false); }
    PCCommonGamepadDevice& P2() { return *InputGetPlayerDevice(true); }
};

TEST(ControllerGuidText, MatchesTheStoredFormat) {
    EXPECT_EQ(Text(Guid(0x1234abcd, 0x00ef, 0x0001, {0x1a, 0x0b, 0, 0, 0, 0, 0, 0})),
              "1234abcd-00ef-0001-1a0b-000000");
    // The last six bytes are written in hex without padding: 0a ff 10 01 00 c0 becomes "a" "ff"
    // "10" "1" "0" "c0". The text therefore varies in length, and different GUIDs can share it, as
    // 01 10 and 11 00 both give "110".
    EXPECT_EQ(Text(Guid(0x5, 0xa, 0xb, {0x00, 0x0f, 0x0a, 0xff, 0x10, 0x01, 0x00, 0xc0})),
              "00000005-000a-000b-000f-aff1010c0");
    // The first three fields are read low byte first, so 5e 04 becomes 045e, while the last eight
    // bytes keep their order, so 8e 02 stays 8e02.
    const uint8_t sdl[16] = {0x03, 0x00, 0x00, 0x00, 0x5e, 0x04, 0x00, 0x00, 0x8e, 0x02, 0, 0, 0x14, 0x01, 0, 0};
    EXPECT_EQ(Text(InputGuidFromBytes(sdl)), "00000003-045e-0000-8e02-0014100");
}

TEST_F(PadAssignmentTest, DisabledInAnyCaseSwitchesAPlayerOff) {
    const struct {
        const char* first;
        const char* second;
        int32_t mode1, mode2;
    } cases[] = {
        {"DISABLED", "", kPadModeNone, kPadModeAsSetUp},
        {"disabled", "Disabled", kPadModeNone, kPadModeNone},
        {"Disabled ", "xDisabled", kPadModeAsSetUp, kPadModeAsSetUp},
        {nullptr, "DiSaBlEd", kPadModeAsSetUp, kPadModeNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first ? c.first : "(null)");
        // Both players start each row wanting a pad with no preference; otherwise the row that
        // switches both off would decide what the next one sees.
        P1().AssignPad(true, nullptr);
        P2().AssignPad(true, nullptr);
        AssignGamepadsFromSettings(c.first, c.second);
        EXPECT_EQ(Mode(P1()), c.mode1);
        EXPECT_EQ(Mode(P2()), c.mode2);
        EXPECT_TRUE(ArePadsAssigned());
    }
}

TEST_F(PadAssignmentTest, ListedControllersGoToThePlayerWhoseNameMatches) {
    const InputGuid a = Guid(1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11});
    // Its text contains hex letters, which the upper-case check further down needs in order to
    // differ from the stored form.
    const InputGuid b = Guid(0xdeadbeef, 0xa, 0xb, {0x1a, 0x0b, 0, 0, 0, 0, 0, 0});
    const InputGuid c = Guid(7, 7, 7, {7, 7, 7, 7, 7, 7, 7, 7});
    INPUT_SetControllers({a, b, c});
    AssignGamepadsFromSettings(Text(c).c_str(), Text(b).c_str());
    // Numbers are places in the controller list counted from 1, so c, the third entry, gives 3; 0
    // means no controller.
    EXPECT_EQ(GetAssignedControllerNumber(0), 3);
    EXPECT_EQ(GetAssignedControllerNumber(1), 2);
    // Listed but not attached: the discovery that AssignPad runs finds no such
    // pad and the players forget the preference.
    EXPECT_EQ(Mode(P1()), kPadModeAsSetUp);
    EXPECT_EQ(Preferred(P2()), InputGuid{});
    EXPECT_EQ(GetAssignedControllerNumber(2), 0);

    // Case matters in the GUID text; a name matching nothing leaves the device.
    std::string upper = Text(b);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    P1().AssignPad(true, nullptr);
    AssignGamepadsFromSettings(upper.c_str(), "something else");
    EXPECT_EQ(GetAssignedControllerNumber(0), 0);
    // Player two had number 2 from the call before, so this also shows that a new assignment does
    // not keep old numbers.
    EXPECT_EQ(GetAssignedControllerNumber(1), 0);
    EXPECT_EQ(Mode(P1()), kPadModeAsSetUp);
}

TEST_F(PadAssignmentTest, AControllerNamedByBothGoesToTheFirstOnly) {
    const InputGuid a = Guid(1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11});
    INPUT_SetControllers({a});
    AssignGamepadsFromSettings(Text(a).c_str(), Text(a).c_str());
    EXPECT_EQ(GetAssignedControllerNumber(0), 1);
    EXPECT_EQ(GetAssignedControllerNumber(1), 0);
    EXPECT_EQ(Mode(P2()), kPadModeAsSetUp);
}

TEST_F(PadAssignmentTest, WithoutControllersNumbersAreZeroAndTheFlagIsSet) {
    AssignGamepadsFromSettings("00000001-0002-0003-0405-6789a0b", "");
    EXPECT_EQ(GetAssignedControllerNumber(0), 0);
    EXPECT_EQ(GetAssignedControllerNumber(1), 0);
    EXPECT_TRUE(ArePadsAssigned());
}

TEST_F(PadAssignmentTest, AStoredNameIsReadOverAtMost128Bytes) {
    const InputGuid a = Guid(1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11});
    INPUT_SetControllers({a});
    // 128 bytes without a terminator, followed by more text in the same block:
    // only the 128 bytes count, so this is neither "Disabled" nor a match.
    char block[256];
    std::memset(block, 'x', sizeof block);
    block[255] = 0;
    AssignGamepadsFromSettings(block, "");
    EXPECT_EQ(Mode(P1()), kPadModeAsSetUp);
    // "Disabled" filling the start of an unterminated 128-byte field is not
    // "Disabled" (the rest of the field is part of the name).
    char field[128];
    std::memset(field, ' ', sizeof field);
    // Eight bytes are copied, without the terminator, so the name runs on into the spaces and
    // reading a 129th byte would leave the array.
    std::memcpy(field, "Disabled", 8);
    AssignGamepadsFromSettings(field, "");
    EXPECT_EQ(Mode(P1()), kPadModeAsSetUp);
}

}  // namespace
