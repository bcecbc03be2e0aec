/*
 * Checks how the user and machine stores become the RegistrySettings record and back, along with
 * the helpers that decode display modes, aspect ratios, language names and GUID text. The fixture
 * opens both stores on files in a temporary folder and diverts game options into a map, so that a
 * test can see which values a read passed on. Most tests write raw values, read, and inspect the
 * record; a false result from the read means a first run. The round trip reopens the stores, so
 * its values must come from the files.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "app/settings/device_settings_store.h"
#include "app/settings/registry_settings.h"
#include "temp_folder.h"

namespace {

// Shared by the tests and cleared in SetUp, so one test's options cannot satisfy another's checks.
std::map<int32_t, float> g_options;
void RecordOption(int32_t index, float value, bool) { g_options[index] = value; }
// Looks before indexing, because operator[] on a map would add an entry for an option that was
// never set.
float ReadOption(int32_t index) { return g_options.count(index) ? g_options[index] : 0.0f; }

class RegistrySettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_options.clear();
        SetGameOptionAccess(RecordOption, ReadOption);
        OpenSettingsStores(dir.File("user.txt"), dir.File("machine.txt"));
    }
    // Takes the two functions out again, so nothing records into the map between tests.
    void TearDown() override { SetGameOptionAccess(nullptr, nullptr); }

    // Reopens the stores from their files, as the next start does.
    void Reopen() { OpenSettingsStores(dir.File("user.txt"), dir.File("machine.txt")); }

    TempFolder dir;
};

}  // namespace

TEST_F(RegistrySettingsTest, WithoutGraphicsKeyItIsAFirstRunAndUserValuesKeepDefaults) {
    qel::SettingsStore& user = GetUserSettingsStore();
    // Both values are stored, yet the record ends with 0 and 10: without the graphics key the user
    // values are not taken over.
    user.WriteDword(kSettingsKey, "Topmost", 1);
    user.WriteDword(kSettingsKey, "MouseSensitivity", 3);
    EXPECT_FALSE(ReadRegistrySettings());
    EXPECT_EQ(GetRegistrySettings().Topmost, 0u);
    EXPECT_EQ(GetRegistrySettings().MouseSensitivity, 10u);
    EXPECT_EQ(GetRegistrySettings().UseReverb, 1u);
    EXPECT_EQ(GetRegistrySettings().SubtitleLanguage, -1);
}

TEST_F(RegistrySettingsTest, UnconfirmedDeviceSettingsAreAFirstRunWithDefaults) {
    qel::SettingsStore& user = GetUserSettingsStore();
    // Here the graphics key exists but is not confirmed, so the stored aspect ratio is dropped
    // with the rest and the record equals a default one.
    user.WriteDword(kGraphicsKey, "HadRunDialog", 0);
    user.WriteDword(kGraphicsKey, "AspectRatio", 17777);
    EXPECT_FALSE(ReadRegistrySettings());
    EXPECT_EQ(GetRegistrySettings().device, qel::PCDeviceManager::Settings{});
}

TEST_F(RegistrySettingsTest, WrittenSettingsReadBackOnTheNextStart) {
    // The record is global and may hold an earlier test's values. This read on empty stores brings
    // it back to defaults before the changes.
    ASSERT_FALSE(ReadRegistrySettings());
    RegistrySettings& r = GetRegistrySettings();
    r.MouseSensitivity = 17;
    r.Topmost = 1;
    r.DontSleepOnFocusLoss = 1;
    std::snprintf(r.Gamepad, sizeof r.Gamepad, "%s", "Pad = [one]");
    r.device.fullscreenModeId = qel::MakeFullscreenModeId(1280, 1024, 60);
    r.device.aspectRatio = 16000;
    r.device.brightness = 0.25f;
    r.device.contrast = 0.75f;
    r.device.enableShadows = 0;
    r.device.antiAliasing = 4;
    r.device.bestTextureFilter = 6;
    // Gives sixteen different bytes, 0x00, 0x11 and so on to 0xFF, so a lost or swapped byte would
    // show.
    for (int i = 0; i < 16; ++i) r.device.adapterIdentifier[i] = static_cast<uint8_t>(i * 17);
    // A copy is needed because r refers to the global record, which the later read fills again.
    const qel::PCDeviceManager::Settings written = r.device;
    ASSERT_TRUE(WriteRegistrySettings());

    Reopen();
    // Drops what was recorded before the reopening, so the options checked below come from the
    // second read.
    g_options.clear();
    ASSERT_TRUE(ReadRegistrySettings());
    EXPECT_EQ(GetRegistrySettings().device, written);
    EXPECT_EQ(GetRegistrySettings().MouseSensitivity, 17u);
    EXPECT_EQ(GetRegistrySettings().Topmost, 1u);
    EXPECT_EQ(GetRegistrySettings().DontSleepOnFocusLoss, 1u);
    EXPECT_STREQ(GetRegistrySettings().Gamepad, "Pad = [one]");
    // The decoded full-screen mode reaches options 29, 30 and 31.
    EXPECT_EQ(g_options[29], 1280.0f);
    EXPECT_EQ(g_options[30], 1024.0f);
    EXPECT_EQ(g_options[31], 60.0f);
    EXPECT_EQ(g_options[18], 2.0f);  // 16:10
    EXPECT_EQ(g_options[25], 4.0f);
    EXPECT_EQ(g_options[24], 0.0f);
    EXPECT_FLOAT_EQ(g_options[4], 0.25f);
    EXPECT_FLOAT_EQ(g_options[5], 0.75f);
}

TEST_F(RegistrySettingsTest, DeviceValuesMissingOrOutOfRangeTakeTheirReadDefaults) {
    qel::SettingsStore& s = GetUserSettingsStore();
    // Confirms the record, so the bad values below are judged one by one instead of being dropped
    // together.
    s.WriteDword(kGraphicsKey, "HadRunDialog", 1);
    s.WriteDword(kGraphicsKey, "Brightness", 150);
    // Stored as 0xFFFFFFFB. It reads as 0.0, not as the 1.0 that the too large brightness gives.
    s.WriteDword(kGraphicsKey, "Contrast", static_cast<uint32_t>(-5));
    s.WriteDword(kGraphicsKey, "TextureDetail", 9);
    s.WriteDword(kGraphicsKey, "AntiAliasing", 3);
    s.WriteString(kGraphicsKey, "EnableShadows", "yes");  // wrong type: missing
    s.WriteString(kGraphicsKey, "AdapterIdentifier", "{not a guid}");
    qel::PCDeviceManager::Settings r;
    ASSERT_TRUE(ReadDeviceSettings(s, kGraphicsKey, r));
    EXPECT_EQ(r.brightness, 1.0f);
    EXPECT_EQ(r.contrast, 0.0f);
    EXPECT_EQ(r.textureDetail, 0);
    EXPECT_EQ(r.antiAliasing, 0);
    EXPECT_EQ(r.enableShadows, 0);
    // Missing flags read as 0, except those that keep the record's default.
    EXPECT_EQ(r.enableVSync, 0);
    EXPECT_EQ(r.enableWaterFX, 1);
    EXPECT_EQ(r.disableDynamicTextures, 1);
    EXPECT_EQ(r.dontDeferShaderCreation, 0);
    EXPECT_EQ(r.aspectRatio, 13333);
    // Malformed GUID text leaves the identifier zeroed and does not make the whole read fail.
    for (uint8_t b : r.adapterIdentifier) EXPECT_EQ(b, 0);
}

TEST_F(RegistrySettingsTest, UserValuesOutOfRangeOrOfTheWrongTypeKeepDefaults) {
    qel::SettingsStore& s = GetUserSettingsStore();
    s.WriteDword(kGraphicsKey, "HadRunDialog", 1);
    s.WriteDword(kSettingsKey, "MouseSensitivity", 500);
    s.WriteDword(kSettingsKey, "SfxVolume", 129);
    s.WriteDword(kSettingsKey, "MusicVolume", 64);
    s.WriteString(kSettingsKey, "VoVolume", "loud");
    s.WriteDword(kSettingsKey, "Topmost", 7);
    // Gamepad is a text setting, so a number stored under its name is the wrong type and the text
    // stays empty.
    s.WriteDword(kSettingsKey, "Gamepad", 3);
    ASSERT_TRUE(ReadRegistrySettings());
    const RegistrySettings& r = GetRegistrySettings();
    // 500 falls back to the default of 10; it is not cut to the nearest limit.
    EXPECT_EQ(r.MouseSensitivity, 10u);
    EXPECT_EQ(r.SfxVolume, 128u);
    EXPECT_EQ(r.MusicVolume, 64u);
    EXPECT_EQ(r.VoVolume, 128u);
    EXPECT_EQ(r.Topmost, 1u);  // flags: any non-zero is 1
    EXPECT_STREQ(r.Gamepad, "");
}

TEST_F(RegistrySettingsTest, MachineLanguageStringMatchesExactly) {
    const struct {
        const char* text;
        int32_t index;
    } cases[] = {{"English", 0}, {"english", 0}, {"French", 1},  {"German", 2},   {"Italian", 3},
                 {"Spanish", 4}, {"Japanese", 5}, {"Polish", 7}, {"Russian", 9},  {"Czech", 10},
                 {"Dutch", 11},  {"Hungarian", 12}, {"Dutch ", 0}, {"", 0}};
    // Matching is by exact case and length: "english" and "Dutch " fall back to 0, which is also
    // the index of English. The indexes have gaps, with 7 following 5 and 9 following 7.
    for (const auto& c : cases) EXPECT_EQ(LanguageIndexFromString(c.text), c.index) << c.text;

    GetMachineSettingsStore().WriteString(kSettingsKey, "LanguageString", "Dutch");
    GetMachineSettingsStore().WriteDword(kSettingsKey, "FullInstall", 0);
    // With no graphics key this counts as a first run, so the result is not checked. The machine
    // values are read all the same.
    ReadRegistrySettings();
    EXPECT_EQ(GetRegistrySettings().language, 11);
    EXPECT_EQ(GetRegistrySettings().FullInstall, 0u);
}

TEST(RegistryHelpers, FullscreenModeDecodesItsThreeFields) {
    const DecodedMode m = DecodeFullscreenMode(qel::MakeFullscreenModeId(1280, 1024, 60));
    EXPECT_EQ(m.width, 1280);
    EXPECT_EQ(m.height, 1024);
    EXPECT_EQ(m.refreshRate, 60);
    // All 32 bits set shows the field widths: 12 bits for width, 12 for height and 8 for the
    // refresh rate, hence 4095, 4095 and 255.
    const DecodedMode top = DecodeFullscreenMode(0xFFFFFFFFu);
    EXPECT_EQ(top.width, 4095);
    EXPECT_EQ(top.height, 4095);
    EXPECT_EQ(top.refreshRate, 255);
}

TEST(RegistryHelpers, NearestAspectIndexTakesTheFirstOnATie) {
    const struct {
        int32_t aspect, index;
    } cases[] = {{13333, 0}, {15000, 2}, {14666, 0}, {14667, 2}, {16888, 2}, {16889, 1},
                 {17777, 1}, {99999, 1}, {0, 0},     {-5, 0}};
    // The known ratios are 13333, 17777 and 16000 at indexes 0, 1 and 2, not in order of size.
    // 14666 is 1333 from the first and 1334 from 16000, so it gives 0; 14667 reverses the
    // distances and gives 2. Values beyond either end take the nearest end.
    for (const auto& c : cases) EXPECT_EQ(NearestAspectIndex(c.aspect), c.index) << c.aspect;
}

TEST(RegistryHelpers, GuidTextRoundTripsAndRejectsMalformedText) {
    uint8_t guid[16];
    for (int i = 0; i < 16; ++i) guid[i] = static_cast<uint8_t>(0xF0 - i * 7);
    const std::string text = FormatGuid(guid);
    // 32 hex digits, four dashes and two braces.
    EXPECT_EQ(text.size(), 38u);
    uint8_t back[16];
    ASSERT_TRUE(ParseGuid(text, back));
    EXPECT_EQ(std::memcmp(guid, back, 16), 0);
    // The third text has the right shape but is one byte short in its last group.
    for (const char* bad : {"", "{1234}", "{F0E9E2DB-D4CD-C6BF-B8B1-AAA39C958E}", "not a guid at all"}) {
        EXPECT_FALSE(ParseGuid(bad, back)) << bad;
        // The array still holds the GUID parsed above when the first bad text comes, so these
        // zeros must come from the failed parse itself.
        for (uint8_t b : back) EXPECT_EQ(b, 0);
    }
    EXPECT_FALSE(ParseGuid(std::string(64, '{'), back));
}
