// The option screens' natives: the region from the locale, the display
// settings rebuilt from the options only when a display native runs, the
// brightness held to the device's range, the pads' vibration, and the game
// values written where the game keeps them with one broadcast each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/options/game_options.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "input/input_devices.h"
#include "input/input_discovery.h"
#include "input/player_devices.h"
#include "net/voice_chat.h"
#include "platform/os/geo_id.h"
#include "render/backend/null_system_fixture.h"
#include "sound/sound_system.h"
#include "ui/game_data_options.h"
#include "ui/game_settings_hooks.h"
#include "ui/game_values_natives.h"
#include "ui/native_rows_support.h"
#include "ui/ui_screens.h"
#include "ui/widgets/super_widget.h"

namespace {

using native_rows::Call;
using native_rows::Slot;
using native_rows::Word;

// Codeset and modifier suffixes are ignored: "ja_JP.eucJP@x" gives the same nation as "ja_JP". A
// name without a territory, with an unknown one, or with one that is not two letters ("en_USA",
// "de_9E") gives nation 0, which falls into group 4.
TEST(GameDataRegion, TheLocaleTerritoryNamesTheNationAndItsRatingGroup) {
    struct Case {
        const char* locale;
        int32_t nation;
        int32_t group;
        bool listed;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", 94, 5, false}, {"en_US.UTF-8", 244, 1, true}, {"es_MX", 166, 3, true},
        {"ja_JP.eucJP@x", 122, 8, false}, {"en_AU", 12, 6, false},    {"en_GB.UTF-8", 242, 4, false},
        {"C", 0, 4, false},            {"POSIX", 0, 4, false},        {"fr", 0, 4, false},
        {"xx_QQ", 0, 4, false},        {"en_USA", 0, 4, false},       {"de_9E", 0, 4, false},
    };
    const char* saved = std::getenv("LANG");
    // The value is copied before the first setenv, because a later change of the environment may
    // invalidate the pointer getenv returned.
    const std::string keep = saved != nullptr ? saved : "";
    // Both variables outrank LANG for the locale, so either of them, set on the machine, would
    // hide the value each case puts there.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    for (const Case& c : cases) {
        setenv("LANG", c.locale, 1);
        EXPECT_EQ(qel::GetUserGeoID(qel::GEOCLASS_NATION), c.nation) << c.locale;
        EXPECT_EQ(GameData_NationRatingGroup(c.nation), c.group) << c.locale;
        EXPECT_EQ(GameData_IsNationInRatingList(c.nation), c.listed) << c.locale;
    }
    // LC_ALL wins over LANG; another class has no answer.
    setenv("LC_ALL", "ja_JP", 1);
    // LANG still holds "de_9E" from the last case, which alone gives 0, so 122 can only come from
    // LC_ALL.
    EXPECT_EQ(qel::GetUserGeoID(qel::GEOCLASS_NATION), 122);
    EXPECT_EQ(qel::GetUserGeoID(2), 0);
    unsetenv("LC_ALL");
    EXPECT_EQ(GameData_NationRatingGroup(1), 4);
    if (saved != nullptr) setenv("LANG", keep.c_str(), 1);
    else unsetenv("LANG");
}

// Runs each test on a null device. The settings exist twice: the manager's current ones, and the
// copy in `kept` that the UI reaches through a pointer. The tests compare both to see what a
// rebuild has changed.
class GameDataDisplay : public testing_gfx::NullSystemTest {
protected:
    void SetUp() override {
        UI_RegisterScriptScreenClasses();
        ASSERT_NE(StartDevice(qel::gfx::DefaultNullAdapter()), nullptr);
        qel::PCDeviceManager_RegisterGameOptions();
        kept = manager->CurrentSettings();
        UiGameSettings settings;
        // The UI holds a pointer into this fixture, so TearDown has to replace the settings before
        // the fixture goes away.
        settings.keptDevice = &kept;
        UI_SetGameSettings(settings);
        const auto& resolution = manager->Adapters()[0].resolutions[0];
        // A rebuild reads the size from options 29 and 30. Taking it from the adapter's own first
        // resolution gives the rebuild a mode the adapter really lists.
        SetGameOption(29, static_cast<float>(resolution.width), false);
        SetGameOption(30, static_cast<float>(resolution.height), false);
        SetGameOption(31, 0.0f, false);
    }
    void TearDown() override {
        UI_SetGameSettings(UiGameSettings{});
        ResetGameOptions();
        testing_gfx::NullSystemTest::TearDown();
    }
    qel::PCDeviceManager::Settings kept;
};

TEST_F(GameDataDisplay, TheAspectWaitsForTheNextDisplayNative) {
    // Ratios are whole numbers scaled by 10000 with the rest cut off: 4:3 is 13333, 16:9 is 17777
    // and 16:10 is 16000.
    kept.aspectRatio = 13333;
    ASSERT_TRUE(Call("NtUIGameData", 93, {Word(1.0f)}));
    EXPECT_FLOAT_EQ(GetGameOption(18), 1.0f);
    // Native 93 has only written option 18. Neither the device nor the kept copy moves until
    // native 113 rebuilds the settings, and that rebuild then picks up the waiting aspect as well.
    EXPECT_EQ(manager->CurrentSettings().aspectRatio, 13333);
    EXPECT_EQ(kept.aspectRatio, 13333);
    ASSERT_TRUE(Call("NtUIGameData", 113, {Word(0.0f)}));   // full-screen effects off, then the rebuild
    EXPECT_EQ(manager->CurrentSettings().aspectRatio, 17777);
    EXPECT_EQ(kept.aspectRatio, 17777);
    EXPECT_EQ(kept.enableFullscreenEffects, 0);
    // A choice outside 0-2 keeps the ratio; 2 gives 16:10.
    for (const auto& [option, ratio] : {std::pair{7.0f, 17777}, std::pair{2.0f, 16000}, std::pair{0.0f, 13333}}) {
        // The order of the cases matters: 7 runs first, while the ratio is still 17777 from the
        // rebuild above. After the case for 2 it would keep 16000 instead.
        SetGameOption(18, option, false);
        EXPECT_TRUE(GameData_ApplyDisplaySettings()) << option;
        EXPECT_EQ(kept.aspectRatio, ratio) << option;
    }
}

// Option 4 stores the 1.5 as given, while the device gets it cut to 1.0.
TEST_F(GameDataDisplay, BrightnessKeepsTheOptionButTheDeviceTakesOne) {
    ASSERT_TRUE(Call("NtUIGameData", 89, {Word(1.5f)}));
    EXPECT_FLOAT_EQ(GetGameOption(4), 1.5f);
    EXPECT_FLOAT_EQ(manager->CurrentSettings().brightness, 1.0f);
    EXPECT_FLOAT_EQ(kept.brightness, 1.0f) << "the rebuild keeps what the device has";
    Slot slot;
    // Native 90 answers from the option, not from the device, so a script reads back the 1.5 it
    // wrote.
    ASSERT_TRUE(Call("NtUIGameData", 90, {}, slot.Ref()));
    EXPECT_FLOAT_EQ(slot.Float(), 1.5f);
}

// Unlike native 89, these setters cut the value before it is kept, so the getter returns the cut
// value too: -0.2 reads back as 0 and 2.0 as 1, while 0.25 passes unchanged.
TEST_F(GameDataDisplay, TheGameValuesHoldBrightnessAndContrastToTheUnitRange) {
    for (const auto& [value, stored] : {std::pair{-0.2f, 0.0f}, std::pair{2.0f, 1.0f}, std::pair{0.25f, 0.25f}}) {
        GameValues_SetBrightness(value);
        GameValues_SetContrast(value);
        EXPECT_FLOAT_EQ(manager->CurrentSettings().brightness, stored) << value;
        EXPECT_FLOAT_EQ(kept.contrast, stored) << value;
        EXPECT_FLOAT_EQ(GameValues_GetContrast(), stored) << value;
    }
}

// Option 16 is shared by both pads and is on while at least one of them vibrates.
TEST(GameDataPads, EitherPadsVibrationKeepsTheOptionOn) {
    // Starts from fresh devices, whatever input state an earlier test left behind.
    INPUT_Shutdown();
    INPUT_CreateDevices();
    PCCommonGamepadDevice* first = InputGetPlayerDevice(false);
    PCCommonGamepadDevice* second = InputGetPlayerDevice(true);
    if (first == nullptr || second == nullptr) GTEST_SKIP() << "no input layer";
    GameData_SetPadVibration(true, 1);
    // The first pad goes off, but the second was switched on just before, so the shared option
    // stays at 1.
    GameData_SetPadVibration(false, 0);
    EXPECT_EQ(first->vibration, 0);
    EXPECT_FLOAT_EQ(GetGameOption(16), 1.0f);
    EXPECT_FLOAT_EQ(GameData_GetPadVibration(0), 0.0f);
    EXPECT_FLOAT_EQ(GameData_GetPadVibration(7), 1.0f) << "any other pad is the second's";
    // Player 3 also means the second pad. With that one off as well neither vibrates, and the
    // option drops to 0.
    GameData_SetPadVibration(false, 3);
    EXPECT_FLOAT_EQ(GetGameOption(16), 0.0f);
    // A player or preset outside the tables changes nothing.
    for (const auto& [preset, player] : {std::pair{0, 2}, std::pair{0, -1}, std::pair{999, 0}, std::pair{-1, 1}})
        EXPECT_FALSE(GameData_SetActionMapPreset(preset, player)) << preset << " " << player;
    INPUT_Shutdown();
}

// A top-level widget that keeps the codes it hears (in place: the widget
// lives on the UI heap).
class Listener final : public qel::UISuperWidget {
public:
    // Codes are kept in the order they arrive. Those after the eighth are dropped, so the array is
    // never overrun.
    void OnOptionChanged(int32_t code) override {
        if (count < 8) heard[count++] = code;
    }
    std::vector<int32_t> Codes() const { return std::vector<int32_t>(heard, heard + count); }
    int32_t heard[8] = {};
    int32_t count = 0;
};

TEST(GameValues, AVolumeGoesToTheSoundTheProfileAndTheSettingsWithOneBroadcast) {
    UI_RegisterScriptScreenClasses();
    UiGameSettings settings;
    uint32_t music = 128;
    // The settings point at a local variable, so they are reset at the end of the test before it
    // goes out of scope.
    settings.musicVolume = &music;
    UI_SetGameSettings(settings);
    BroadcastOptionChanged(2);   // no widget: nothing
    // Creating the widget is enough for it to hear broadcasts; the test does not register it by
    // hand.
    auto* listener = new Listener();
    // The fraction is cut, not rounded: 64.9 is stored as 64 in the settings and in the profile.
    GameValues_SetMusicVolume(64.9f);
    EXPECT_EQ(music, 64u);
    EXPECT_EQ(ProfileLoadU16(SAVE_GetFirstLiveProfile(), profile::kMusicVolume), 64);
    // A sound group that is not set up still reports 128, so the volume is compared only when it
    // reads something else.
    if (SOUND_GetMusicVolume() != 128) EXPECT_EQ(SOUND_GetMusicVolume(), 64) << "the group, when it is set up";
    EXPECT_EQ(listener->Codes(), std::vector<int32_t>{2});
    GameValues_SetSubtitleLanguage(-1);
    // -1 has to survive the way into storage and back with its sign, both through the getter and
    // through native 19.
    EXPECT_EQ(GameValues_GetSubtitleLanguage(), -1);
    Slot slot;
    ASSERT_TRUE(Call("NtUIGameValues", 19, {}, slot.Ref()));
    EXPECT_EQ(slot.Int(), -1);
    ASSERT_TRUE(Call("NtUIGameValues", 10, {1}));
    EXPECT_EQ(ProfileLoadU8(SAVE_GetFirstLiveProfile(), profile::kCameraXInverted), 1);
    // One code for each write, in call order: 2 for the music volume, 6 for the subtitle language,
    // 7 for the camera. The reads in between add none.
    EXPECT_EQ(listener->Codes(), (std::vector<int32_t>{2, 6, 7}));
    GameValues_SetVoiceChatVolume(64.0f);
    // The channel volume is a fraction of a 128 scale: 64 / 128 = 0.5. The getter converts it back
    // to 64.
    EXPECT_FLOAT_EQ(VoiceChat::ChannelVolume(), 0.5f);
    EXPECT_FLOAT_EQ(GameValues_GetVoiceChatVolume(), 64.0f);
    delete listener;
    UI_SetGameSettings(UiGameSettings{});
}

}  // namespace
