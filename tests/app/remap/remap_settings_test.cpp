/*
 * Checks how controller bindings travel between a settings store and an InputRemapDevice: which
 * values a load takes from the base key and which from the device key, what a save writes to each,
 * and which stored pieces are dropped. The fixture pairs an in-memory store with a newly built
 * device, and Load connects the two. Tests put text in the store, load, and compare sources in
 * slot order, or change the device, save, and compare the stored text. The scripted-input test
 * also changes state outside the fixture and clears it again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/remap/remap_settings.h"
#include "input/scripted_input.h"
#include "support/input_mapping.h"

namespace {

const std::string kBase = kInputRemapKey;
// The key under which a device built from a null pointer keeps its own bindings. It is built from
// kBase, so it has to stay defined after it.
const std::string kDevice = kBase + "\\Unknown";

using testsupport::AxisSources;
using testsupport::Sources;

class RemapSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = std::make_unique<InputRemapDevice>(nullptr);
    }
    // Returns a marker for a missing value, because a load can create values that exist but are
    // empty, and the tests must tell the two apart.
    std::string Read(const std::string& key, const std::string& name) {
        std::string text;
        return store.ReadString(key, name, text) ? text : "<missing>";
    }
    void Load() { LoadRemapSettings(*device, store, kBase, false); }

    qel::SettingsStore store;
    std::unique_ptr<InputRemapDevice> device;
};

}  // namespace

TEST_F(RemapSettingsTest, WithoutTheBaseKeyTheDefaultsStand) {
    Load();
    EXPECT_EQ(Sources(*device, 5), (std::vector<int>{96, 147}));
    // A load that finds no base key leaves the store alone as well: it does not create the device
    // key.
    EXPECT_FALSE(store.HasKey(kDevice));
}

TEST_F(RemapSettingsTest, DeviceKeyWithoutPatchVersionKeepsLateActionDefaultsAndGetsEmptyValues) {
    store.CreateKey(kBase);
    store.WriteString(kDevice, "22", "150");  // an old version's value: not honoured
    // The base key gives no way round the rule either: 151 is ignored and action 23 keeps 146.
    store.WriteString(kBase, "23", "151");
    Load();
    EXPECT_EQ(Sources(*device, 22), (std::vector<int>{148}));
    EXPECT_EQ(Sources(*device, 23), (std::vector<int>{146}));
    // The load has overwritten the stored 150 with an empty value and added an empty one for 23.
    EXPECT_EQ(Read(kDevice, "22"), "");
    EXPECT_EQ(Read(kDevice, "23"), "");

    SaveRemapSettings(*device, store, kBase);
    uint32_t version = 0;
    // Saving stamps the device key with version 1, the number other tests write by hand so that
    // values there are honoured.
    EXPECT_TRUE(store.ReadDword(kDevice, "PatchVersion", version));
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(Read(kDevice, "22"), "148");
    EXPECT_EQ(Read(kBase, "22"), "");
}

TEST_F(RemapSettingsTest, SavedBindingsLoadBackTheSame) {
    Load();
    device->AddButtonMapping(40, 200, false, false);
    // Code 200, added with false as third argument, is saved under the base key; code 70, added
    // with true, is saved under the device key.
    device->AddButtonMapping(40, 70, true, false);
    device->MapAxis(2, 10);
    device->SetAxisInverted(3, true);
    SaveRemapSettings(*device, store, kBase);
    EXPECT_EQ(Read(kBase, "5"), "96,147");
    EXPECT_EQ(Read(kBase, "16"), "160");  // the fixed arrow key is never written
    EXPECT_EQ(Read(kBase, "40"), "200");
    EXPECT_EQ(Read(kDevice, "40"), "70");
    EXPECT_EQ(Read(kDevice, "A2"), "10");
    EXPECT_EQ(Read(kDevice, "A0"), "");  // the virtual stick is not a real axis
    EXPECT_EQ(Read(kDevice, "Inverted"), "3");

    const std::string saved = store.Serialize();
    auto again = std::make_unique<InputRemapDevice>(nullptr);
    LoadRemapSettings(*again, store, kBase, false);
    // The two keys are merged on loading, with the base key's code in the first slot.
    EXPECT_EQ(Sources(*again, 40), (std::vector<int>{200, 70}));
    EXPECT_EQ(AxisSources(*again, 2), (std::vector<int32_t>{10}));
    // The stored A0 is empty, yet the virtual stick's source is still there after the load.
    EXPECT_EQ(AxisSources(*again, 0), (std::vector<int32_t>{0x8000}));
    EXPECT_TRUE(IsAxisInverted(*again, 3));
    SaveRemapSettings(*again, store, kBase);
    // Saving what was just loaded must give the same text, so repeated starts do not make the file
    // drift.
    EXPECT_EQ(store.Serialize(), saved);
}

TEST_F(RemapSettingsTest, AnEmptyBaseValueClearsTheActionsDefaults) {
    store.WriteString(kBase, "5", "");
    Load();
    EXPECT_TRUE(Sources(*device, 5).empty());
    // Only the named action is cleared. Action 16 has no stored value and keeps both defaults.
    EXPECT_EQ(Sources(*device, 16), (std::vector<int>{333, 160}));
}

TEST_F(RemapSettingsTest, OutsideDataIsReadWithinTheTables) {
    const struct {
        const char* key;
        const char* name;
        const char* value;
    } kValues[] = {
        {"base", "384", "5"},            // action number at the count
        {"base", "-5", "6"},             // negative action number
        {"base", "99999999999", "7"},    // does not fit
        {"base", "7x", "8"},             // not a number
        {"base", "41", "1,2,3,4,5,6"},   // more codes than slots
        {"base", "42", "x,,65536,-1,383, 70000,12"},  // garbage, empty, over 16 bits, negative
        {"base", "43", ",,,"},
        {"device", "A4", "1,2,3,4"},     // more axes than slots
        {"device", "A5", "36,-1,32768,abc,7"},  // not plain axes of the device
        {"device", "A36", "1"},          // axis action at the count
        {"device", "Inverted", "2,36,-1,x,35"},
    };
    // Marks the device key as current, so its contents count.
    store.WriteDword(kDevice, "PatchVersion", 1);
    for (const auto& v : kValues) store.WriteString(std::string(v.key) == "base" ? kBase : kDevice, v.name, v.value);
    Load();
    EXPECT_EQ(Sources(*device, 41), (std::vector<int>{1, 2, 3}));
    // Rejected pieces use up no slot: 12 is the seventh piece of the text but lands in the second
    // slot.
    EXPECT_EQ(Sources(*device, 42), (std::vector<int>{383, 12}));
    EXPECT_TRUE(Sources(*device, 43).empty());
    EXPECT_EQ(Sources(*device, 7), (std::vector<int>{170}));  // "7x" named no action
    EXPECT_EQ(AxisSources(*device, 4), (std::vector<int32_t>{1, 2}));
    // 36 equals the axis count, and 32768 is 0x8000, the virtual stick's source, which stored text
    // may not name. Only 7 is left.
    EXPECT_EQ(AxisSources(*device, 5), (std::vector<int32_t>{7}));
    for (uint32_t a = 0; a < kInputAxisCount; ++a) EXPECT_EQ(IsAxisInverted(*device, a), a == 2 || a == 35) << a;
    // Asking about an axis past the table answers false.
    EXPECT_FALSE(IsAxisInverted(*device, 36));
}

TEST_F(RemapSettingsTest, RemoveAxisBindingMovesLaterSlotsUp) {
    // After the reset axis 6 has no sources, so 1 and 2 take its first two slots.
    device->ResetMappings();
    device->MapAxis(6, 1);
    device->MapAxis(6, 2);
    EXPECT_TRUE(RemoveAxisBinding(*device, 6, 1));
    EXPECT_EQ(AxisSources(*device, 6), (std::vector<int32_t>{2}));
    // Removal reports false both for a source that is not bound and for an axis action outside the
    // table.
    EXPECT_FALSE(RemoveAxisBinding(*device, 6, 9));
    EXPECT_FALSE(RemoveAxisBinding(*device, 99, 2));
}

TEST(RemapNumbers, OnlyPlainDecimalNumbersThatFitParse) {
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } kCases[] = {{"0", true, 0},          {"383", true, 383},        {"-7", true, -7},
                  {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0},
                  {"", false, 0},          {"-", false, 0},           {"+5", false, 0},
                  {"5 ", false, 0},        {"0x10", false, 0},        {"99999999999999999999", false, 0}};
    for (const auto& c : kCases) {
        int32_t v = 0;
        EXPECT_EQ(ParseRemapNumber(c.text, v), c.ok) << c.text;
        // The output is compared only after success; what it holds after a failed parse is left
        // open.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// A run driven by a script without a pad keeps the script's pad sticks on the
// controller's stick axes when the stored settings name those axes: stored
// axes replace the real sources, the script's among them, so they are added
// again (once) after the load.
TEST_F(RemapSettingsTest, StoredAxesKeepTheScriptsPadSticksWithoutAPad) {
    store.CreateKey(kBase);
    store.CreateKey(kDevice);
    store.WriteDword(kDevice, "PatchVersion", 1);
    // An empty value still counts as a stored axis, so it takes away the default real sources.
    for (const char* axis : {"A0", "A1", "A2", "A3"}) store.WriteString(kDevice, axis, "");
    Load();
    EXPECT_EQ(AxisSources(*device, 0), (std::vector<int32_t>{0x8000})) << "no script: the keyboard's stick only";
    EXPECT_TRUE(AxisSources(*device, 2).empty());
    std::vector<ScriptedInputLine> lines;
    std::string error;
    ASSERT_TRUE(INPUT_ParseScriptedInput("1 Left_Stick_X 1\n", "s", &lines, &error)) << error;
    INPUT_SetScriptedInput(lines);
    Load();
    // This is the second load on the same device, and source 8 still appears once, behind the
    // virtual stick.
    EXPECT_EQ(AxisSources(*device, 0), (std::vector<int32_t>{0x8000, 8}));
    EXPECT_EQ(AxisSources(*device, 1), (std::vector<int32_t>{0xC000, 9}));
    EXPECT_EQ(AxisSources(*device, 2), (std::vector<int32_t>{10}));
    EXPECT_EQ(AxisSources(*device, 3), (std::vector<int32_t>{11}));
    // The script outlives the fixture. The assertion above returns before a script is set, so
    // whenever one is set this line is reached.
    INPUT_ClearScriptedInput();
}
