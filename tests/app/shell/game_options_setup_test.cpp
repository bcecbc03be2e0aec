/*
 * Sets game options by number and checks that the values arrive in the mouse state, sound volumes,
 * input devices and settings record. The base fixture installs the option routines over an empty
 * option table and user store, and takes them out again afterwards. The derived fixture adds a
 * mounted text archive, a language and started input, so that ApplyUserSettings can carry the
 * settings record into the options and on to their owners. All this state is global, so each test
 * relies on the set-up and tear-down around it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/settings/registry_settings.h"
#include "app/shell/init_game.h"
#include "app/text/local_str.h"
#include "data/archive/archive_test_support.h"
#include "data/fs/archive_mount.h"
#include "datagen/archive_writer.h"
#include "datagen/text_table_writer.h"
#include "app/shell/game_options_setup.h"
#include "app/shell/main_window.h"
#include "core/options/game_options.h"
#include "input/input_devices.h"
#include "sound/sound_info_fixture.h"
#include "sound/sound_system.h"

namespace {

class GameOptionsSetupTest : public ::testing::Test {
protected:
    // The options are reset before the routines are installed, so no value from an earlier test
    // reaches them.
    void SetUp() override {
        ResetGameOptions();
        InstallGameOptions();
        GetUserSettingsStore().Clear();
    }
    // As a member it exists before SetUp and until after TearDown, so the sound settings are there
    // for every option call in between.
    ScopedSoundInfo soundInfo;
    void TearDown() override {
        INPUT_Shutdown();
        GetUserSettingsStore().Clear();
        // Takes out the access routines that the settings code uses to reach the option table; the
        // next line does the same for the remap store with an empty one.
        SetGameOptionAccess(nullptr, nullptr);
        InputSetRemapStore(InputRemapStore{});
        ResetGameOptions();
        GetMouseState() = MouseState{};
    }
};

}  // namespace

TEST_F(GameOptionsSetupTest, MouseSensitivityOptionSetsTheMouseScale) {
    const struct {
        float value;
        int32_t setting;
        float scale;
    } kCases[] = {{10.0f, 10, 1.2f}, {0.0f, 0, 0.4f}, {20.9f, 20, 2.0f}};
    for (const auto& c : kCases) {
        SetGameOption(150, c.value, true);
        EXPECT_EQ(GetMouseSensitivitySetting(), c.setting) << c.value;
        EXPECT_FLOAT_EQ(GetMouseState().sensitivity, c.scale) << c.value;
    }
}

TEST_F(GameOptionsSetupTest, EveryOwnersRoutinesAreInPlace) {
    SetGameOption(2, 77.0f, true);
    EXPECT_EQ(SOUND_GetMusicVolume(), 77);
    // Input has to be started before option 152 is set, because its routine writes to a remap
    // device.
    ASSERT_TRUE(INPUT_Init());
    SetGameOption(152, 1.0f, true);
    EXPECT_EQ(InputGetRemapDevice(false)->inverted[3], 1);
    // The settings code reaches the table (the store has no file: only the
    // collected values matter here).
    SetGameOption(17, 3.0f, false);
    static_cast<void>(WriteUserSettings());
    EXPECT_EQ(GetRegistrySettings().CombatMode, 3u);
}

TEST_F(GameOptionsSetupTest, RemappingLoadsFromAndSavesToTheUserStore) {
    qel::SettingsStore& store = GetUserSettingsStore();
    // The value name is the button's index and the text its source, so this maps button 5 to
    // source 150 before loading.
    store.WriteString(kInputRemapKey, "5", "150");
    ASSERT_TRUE(INPUT_Init());
    InputLoadRemapSettings();
    const InputRemapDevice* d = InputGetRemapDevice(false);
    EXPECT_EQ(d->buttonMap[5][0].source, 150);
    EXPECT_EQ(d->buttonMap[5][1].source, 5);  // then the end marker
    InputSaveRemapSettings();
    std::string text;
    EXPECT_TRUE(store.ReadString(kInputRemapKey, "5", text));
    EXPECT_EQ(text, "150");
    uint32_t version = 0;
    // Saving also writes a version number, under a subkey of the secondary remap key.
    EXPECT_TRUE(store.ReadDword(std::string(kSecondaryInputRemapKey) + "\\Unknown", "PatchVersion", version));
    EXPECT_EQ(version, 1u);
}

namespace {

class ApplyUserSettingsTest : public GameOptionsSetupTest {
protected:
    // The order matters: the archive must be on disk before the file systems open the folder, and
    // mounted before a language folder is chosen and the language set from it. Input starts last,
    // so the devices exist when a test applies settings.
    void SetUp() override {
        GameOptionsSetupTest::SetUp();
        ResetLocalization();
        SetLanguageChangeHooks(LanguageChangeHooks{});
        datagen::ArchiveWriter writer;
        writer.AddFile("PCENGLISH\\local\\locals.bin", datagen::BuildTextTable({{0, "hallo"}}), 0x4);
        ASSERT_TRUE(writer.WriteMultiPart(dir / "GAMEDATA.000"));
        fs = std::make_unique<archive_test::FileSystems>(dir.Path());
        table = std::make_unique<ContentPackTable>(fs->multi.get());
        MountArchives(*table, fs->disk.get());
        ChooseLanguageFolder(fs->multi.get());
        SetLanguage(kLanguageGerman);
        SetDefaultSettings();
        ASSERT_TRUE(INPUT_Init());
    }
    // The pack table was built on a pointer into the file systems, so it goes first. The base part
    // runs last, since it shuts down the input started here.
    void TearDown() override {
        ResetLocalization();
        table.reset();
        fs.reset();
        GameOptionsSetupTest::TearDown();
    }

    // Declared first and so destroyed last: the folder outlasts whatever has its archives open.
    archive_test::TempDir dir;
    std::unique_ptr<archive_test::FileSystems> fs;
    std::unique_ptr<ContentPackTable> table;
};

}  // namespace

TEST_F(ApplyUserSettingsTest, SubtitleLanguageAndMouseSensitivityReachTheOptions) {
    // A rejected subtitle number is written back to the record as -1 and gives option 11 the value
    // -1. Stored 0 and 4 are both kept, yet both give 2: the option follows the game's language,
    // not the stored number.
    const struct {
        int32_t subtitles;
        uint32_t sensitivity;
        int32_t storedSubtitles;
        float option11;
        float mouseScale;
    } kCases[] = {
        {8, 10, -1, -1.0f, 1.2f},  // 6 and 8 name no subtitle language
        {6, 10, -1, -1.0f, 1.2f},
        {13, 0, -1, -1.0f, 0.4f},
        {-2, 0, -1, -1.0f, 0.4f},
        {0, 0, 0, 2.0f, 0.4f},  // subtitles on: the game's current language
        {4, 20, 4, 2.0f, 2.0f},
        {-1, 10, -1, -1.0f, 1.2f},
    };
    // The cases share one fixture without a reset, so each must overwrite what the one before it
    // left.
    for (const auto& c : kCases) {
        GetRegistrySettings().SubtitleLanguage = c.subtitles;
        GetRegistrySettings().MouseSensitivity = c.sensitivity;
        ApplyUserSettings();
        EXPECT_EQ(GetRegistrySettings().SubtitleLanguage, c.storedSubtitles) << c.subtitles;
        EXPECT_EQ(GetGameOption(11), c.option11) << c.subtitles;
        EXPECT_FLOAT_EQ(GetMouseState().sensitivity, c.mouseScale) << c.sensitivity;
        EXPECT_EQ(GetGameOption(150), static_cast<float>(c.sensitivity));
    }
}

TEST_F(ApplyUserSettingsTest, VolumesVibrationAndInversionsReachTheirOwners) {
    RegistrySettings& r = GetRegistrySettings();
    // Three different volumes, so two swapped channels would fail the checks.
    r.SfxVolume = 11;
    r.MusicVolume = 22;
    r.VoVolume = 33;
    r.Vibration_0 = 0;
    r.Vibration_1 = 5;
    r.CombatMode = 1;
    r.AimYInverted = 1;
    InputGetRemapDevice(true)->SetAxisInverted(3, true);
    // Cleared first, so that a sample rumble started by applying the settings would show as a
    // duration other than zero.
    gRumble[0].shock1Duration = 0.0f;
    SetGameOption(16, 1.0f, false);
    ApplyUserSettings();
    EXPECT_EQ(SOUND_GetSfxVolume(), 11);
    EXPECT_EQ(SOUND_GetMusicVolume(), 22);
    EXPECT_EQ(SOUND_GetVoiceVolume(), 33);
    EXPECT_EQ(GetGameOption(1), 11.0f);
    EXPECT_EQ(InputGetPlayerDevice(false)->vibration, 0);
    // The stored 5 arrives as 1: the device keeps only on or off.
    EXPECT_EQ(InputGetPlayerDevice(true)->vibration, 1);
    EXPECT_EQ(GetGameOption(16), 1.0f);
    EXPECT_EQ(gRumble[0].shock1Duration, 0.0f);  // set first without apply: no sample rumble
    EXPECT_EQ(GetGameOption(17), 1.0f);
    EXPECT_EQ(GetGameOption(15), 1.0f);
    EXPECT_EQ(GetGameOption(154), 1.0f);
    EXPECT_EQ(GetGameOption(151), 0.0f);
}
