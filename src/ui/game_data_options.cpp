// The game-data natives of options, display settings, controllers and the
// region: thin reads and writes of the game options (their apply routines
// run), the rebuild of the device settings from the options, the players'
// pads and the nation and language-folder queries. Main thread only.
#include "ui/game_data_options.h"

#include <strings.h>

#include "core/debug/debug_channels.h"
#include "core/options/game_options.h"
#include "input/input_controller.h"
#include "input/input_devices.h"
#include "input/player_devices.h"
#include "platform/os/geo_id.h"
#include "render/backend/pc_device_manager.h"
#include "sound/movie_player.h"
#include "sound/multiplex_stream.h"
#include "ui/game_settings_hooks.h"
#include "ui/ui_native_types.h"

namespace {

// Rows 83 and 84 reach the same option through the literal 16, so a change of index has to be made
// there too.
constexpr int32_t kVibrationOption = 16;

// A linear scan, so the lists need no order and a repeated id does no harm; an empty list gives
// false.
bool InList(int32_t id, std::initializer_list<int32_t> list) {
    for (int32_t n : list)
        if (n == id) return true;
    return false;
}

// Options are held as floats. The two helpers differ on fractions: OptionFlag turns anything but
// exactly 0 into 1, so 0.5 or -1 counts as on, while OptionInt leaves the conversion to
// GameOptionToInt.
int32_t OptionInt(int32_t index) { return GameOptionToInt(GetGameOption(index)); }
uint8_t OptionFlag(int32_t index) { return GetGameOption(index) != 0.0f ? 1 : 0; }

// Pad 0 is the first player's device; any other value the second player's.
PCCommonGamepadDevice* PadDevice(int32_t pad) { return InputGetPlayerDevice(pad != 0); }

}  // namespace

// This list stands by itself: an id added here gets no group from it, because
// GameData_NationRatingGroup tests its own lists.
bool GameData_IsNationInRatingList(int32_t nation) {
    return InList(nation, {5,   18,  22,  26,  32,  39,  46,  51,  54,  56,  65,  66,  72,  99,  103, 106, 124,
                           166, 181, 182, 185, 187, 192, 199, 202, 225, 244, 249, 302, 317, 321, 330, 333});
}

// The first list that holds the id decides. As no id stands in two of them, the order of the tests
// is free today; an id added to a second list would make it matter. Nation 5 gives 3, 12 gives 6,
// 94 gives 5, and an id found nowhere, such as 1, gives 4.
int32_t GameData_NationRatingGroup(int32_t nation) {
    if (InList(nation, {5, 26, 46, 51, 54, 65, 66, 72, 99, 106, 166, 182, 185, 187, 192, 202, 246, 249})) return 3;
    if (InList(nation, {12, 183})) return 6;
    if (InList(nation, {18, 22, 32, 39, 56, 103, 124, 181, 199, 225, 244, 302, 317, 321, 330, 333})) return 1;
    if (nation == 94) return 5;
    if (nation == 122) return 8;
    if (nation == 158) return 2;
    if (nation == 209) return 7;
    return 4;
}

// The null test has to come first, since strcasecmp may not be given a null pointer. The folder
// name's characters are used only within this one expression, so no pointer to them is kept.
bool GameData_IsLanguageFolder(const char* folder) {
    return folder != nullptr && strcasecmp(GetDataFolderName().c_str(), folder) == 0;
}

// The floats are compared exactly, so 1.5 keeps the current ratio just as 3 does. The results are
// 4:3, 16:9 and 16:10 times 10,000 with the fraction cut: 16 / 9 is 1.77777..., hence 17777.
int32_t GameData_AspectRatioFor(float option, int32_t current) {
    if (option == 0.0f) return 13333;
    if (option == 1.0f) return 17777;
    if (option == 2.0f) return 16000;
    return current;
}

// Works on a copy of the kept settings, overwrites the fields that have an option, and asks the
// device to take the result. UI_GetGameSettings().keptDevice is read at once without a test, so it
// must be set before the first call.
bool GameData_ApplyDisplaySettings() {
    qel::PCDeviceManager::Settings* kept = UI_GetGameSettings().keptDevice;
    // Starting from the kept settings carries over the fields that no option sets here, such as
    // adapterIndex, which the mode search below needs.
    qel::PCDeviceManager::Settings s = *kept;
    qel::PCDeviceManager* dm = qel::GetDeviceManager();
    // The mode is looked up again on each call from options 29, 30 and the low byte of 31, on the
    // adapter of the kept copy. The 0 used without a device manager never reaches a device, as the
    // reset below needs the manager too.
    s.fullscreenModeId = dm != nullptr ? dm->FindDisplayMode(s.adapterIndex, OptionInt(29), OptionInt(30),
                                                             OptionInt(31) & 0xFF)
                                       : 0;
    s.antiAliasing = OptionInt(25);
    s.enableFullscreenEffects = OptionFlag(23);
    s.enableDepthOfField = OptionFlag(26);
    s.enableShadows = OptionFlag(24);
    s.enableReflection = OptionFlag(27);
    s.enableWaterFX = OptionFlag(28);
    s.enableVSync = OptionFlag(157);
    s.enableVolumetricFX = OptionFlag(155);
    s.enableTripleBuffer = OptionFlag(156);
    s.textureDetail = OptionInt(158);
    s.bestTextureFilter = OptionInt(159);
    // Passing the copy's own ratio as the fallback means that an option 18 other than 0, 1 or 2
    // leaves the ratio as it was.
    s.aspectRatio = GameData_AspectRatioFor(GetGameOption(18), s.aspectRatio);
    // Brightness and contrast reach the device through their own options:
    // the rebuild keeps what the device has.
    if (dm != nullptr) {
        s.brightness = dm->CurrentSettings().brightness;
        s.contrast = dm->CurrentSettings().contrast;
    }
    // The kept copy is written only after ResetDevice succeeds. Writing it earlier would make the
    // next rebuild start from settings the device never took.
    if (dm != nullptr && dm->ResetDevice(s)) {
        *kept = s;
        return true;
    }
    // The device keeps (or fell back to) the settings it had: so does the copy.
    QEL_DPRINTF(g_dcRoot, "The display settings were not applied: %s\n",
                dm != nullptr ? dm->FailureText().c_str() : "there is no device manager");
    return false;
}

// Option 16 is one value for two pads, so it is worked out afresh from both after the byte is
// written. Turning pad 0 off while the second player's device still has its byte set leaves the
// option at 1.0. A missing device is skipped but the option is still written; with no device at
// all it becomes 0.0.
void GameData_SetPadVibration(bool on, int32_t pad) {
    if (PCCommonGamepadDevice* device = PadDevice(pad)) device->vibration = on ? 1 : 0;
    bool any = false;
    for (bool second : {false, true})
        if (const PCCommonGamepadDevice* device = InputGetPlayerDevice(second)) any = any || device->vibration != 0;
    SetGameOption(kVibrationOption, any ? 1.0f : 0.0f, true);
}

// A missing device reads as 0.0, which a script can't tell from a pad with vibration off.
float GameData_GetPadVibration(int32_t pad) {
    const PCCommonGamepadDevice* device = PadDevice(pad);
    return device != nullptr && device->vibration != 0 ? 1.0f : 0.0f;
}

// Everything that can fail is tested before anything changes, so a false result leaves the old
// table in place and the controllers uncleared. The player test must precede the read of
// gInputControllers, which it indexes.
bool GameData_SetActionMapPreset(int32_t preset, int32_t player) {
    // Both come from scripts: a player other than 0 or 1 or a preset outside
    // the list changes nothing.
    if (player < 0 || player > 1) return false;
    BindingTableHeader* table = INPUT_GetBindingTable(preset);
    InputController* controller = gInputControllers[player];
    if (table == nullptr || controller == nullptr) return false;
    controller->SetBindingTable(table, player);
    // Runs after the new table is set and for all controllers, not just this player's.
    INPUT_ClearAllControllers();
    return true;
}

namespace ui_game_data_options {

using namespace qel;

// The nation is asked for on every call and not stored here, so both region natives follow what
// GetUserGeoID reports at that moment.
bool NationInRatingList() { return GameData_IsNationInRatingList(GetUserGeoID(GEOCLASS_NATION)); }
int32_t NationRatingGroup() { return GameData_NationRatingGroup(GetUserGeoID(GEOCLASS_NATION)); }
bool FolderW() { return GameData_IsLanguageFolder("PC-W"); }
bool FolderRuss() { return GameData_IsLanguageFolder("PC-RUSS"); }
bool FolderPch() { return GameData_IsLanguageFolder("PC-PCH"); }

// A missing device gives 0, the same as a device that is not XInput. Natives 78 and 191 share
// this; 78 takes no argument and is fixed to the first player.
int32_t XInputOf(bool second) {
    PCCommonGamepadDevice* device = InputGetPlayerDevice(second);
    return device != nullptr && device->IsXInput() ? 1 : 0;
}
int32_t FirstPadXInput() { return XInputOf(false); }
// A true argument picks the second player's device. Without an argument the result is left
// unwritten, as in the other getters here that take one.
void PadXInput(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultI(result, XInputOf(ArgB(argc, args, 0)));
}
void ControllerAvailable(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    // INPUT_IsControllerActive reads only players 0 and 1.
    if (argc > 0) ResultB(result, INPUT_IsControllerActive(ArgI(argc, args, 0)));
}
// Takes the preset first and the player second. The bool from GameData_SetActionMapPreset is
// dropped, so the script isn't told when nothing changed.
void ActionMapPreset(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (argc > 1) GameData_SetActionMapPreset(ArgI(argc, args, 0), ArgI(argc, args, 1));
}
// The strength comes first and the pad second, and only its sign counts: 0.5 and 1.0 both turn
// vibration on, 0 and negative values turn it off.
void PadVibration(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (argc > 1) GameData_SetPadVibration(ArgF(argc, args, 0) > 0.0f, ArgI(argc, args, 1));
}
void GetPadVibration(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultF(result, GameData_GetPadVibration(ArgI(argc, args, 0)));
}
// One setting kept as two options, one for each value of the leading bool. With <151, 153>, false
// writes option 151 and true writes 153; GetPadSetting must be given the same pair in the same
// order to read back what was set.
template <int32_t First, int32_t Second>
void SetPadSetting(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (argc > 1) SetGameOption(ArgB(argc, args, 0) ? Second : First, ArgF(argc, args, 1), true);
}
template <int32_t First, int32_t Second>
void GetPadSetting(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    if (argc > 0) ResultI(result, OptionInt(ArgB(argc, args, 0) ? Second : First));
}

// The option index is a template argument so that each option gets a plain function of its own,
// with the signature the UiSetFloat and UiGetFloat wrappers take; nothing has to carry the index
// at run time.
template <int32_t Index>
void SetOption(float value) {
    SetGameOption(Index, value, true);
}
template <int32_t Index>
float GetOption() {
    return GetGameOption(Index);
}
// Used for options 12 to 15, which scripts set as floats but read back as integers.
template <int32_t Index>
int32_t GetOptionInt() {
    return OptionInt(Index);
}
// Set, then the display settings rebuilt from every option and applied.
template <int32_t Index>
void SetDisplayOption(float value) {
    // The option must be stored first, because the rebuild reads the options and not this value.
    // The outcome isn't passed on: if the device refuses, the option holds the new value while the
    // kept settings stay as they were.
    SetGameOption(Index, value, true);
    GameData_ApplyDisplaySettings();
}
// The one setter here that passes false as the last argument. The stored choice is picked up when
// GameData_ApplyDisplaySettings next reads option 18, for instance after a script sets shadows.
void SetAspect(float value) { SetGameOption(18, value, false); }
// Reads the language from the sound code, not from option 149, which row 95 writes.
int32_t Language() { return SOUND_GetGameLanguage(); }
void SetOption160(bool on) { SetGameOption(kGameOptionGearDisplay, on ? 1.0f : 0.0f, true); }
// True only for exactly 1.0, unlike OptionFlag. That matches SetOption160, which writes nothing
// but 1.0 or 0.0.
bool GetOption160() { return GetGameOption(kGameOptionGearDisplay) == 1.0f; }

// Built on the first call and reused afterwards. The table's index is the native's number, so it
// has to keep kGameDataNativeCount entries, and numbers not put here stay null.
const NativeRowList& Rows() {
    static const NativeRowList rows = [] {
        ImmediateNative table[192] = {};
        // The row isn't checked against the table's size, and a second put to the same row
        // silently replaces the first.
        auto put = [&](int32_t row, ImmediateNative native) { table[row] = native; };
        put(2, UiGetBool<NationInRatingList>);  // IsNationInRatingList
        put(3, UiGetInt<NationRatingGroup>);  // GetNationRatingGroup
        put(4, UiGetBool<FolderW>);  // IsLanguageFolderW
        put(5, UiGetBool<FolderRuss>);  // IsLanguageFolderRuss
        put(6, UiGetBool<FolderPch>);  // IsLanguageFolderPch
        put(78, UiGetInt<FirstPadXInput>);  // IsFirstPadXInput
        put(79, ControllerAvailable);  // IsControllerAvailable
        put(81, UiSetFloat<SetOption<47>>);  // SetOption47
        put(82, UiGetFloat<GetOption<47>>);  // GetOption47
        put(83, UiSetFloat<SetOption<16>>);  // SetVibrationOption
        put(84, UiGetFloat<GetOption<16>>);  // GetVibrationOption
        put(85, UiSetFloat<SetOption<19>>);  // SetOption19
        put(86, UiGetFloat<GetOption<19>>);  // GetOption19
        put(87, UiSetFloat<SetOption<5>>);  // SetContrastOption
        put(88, UiGetFloat<GetOption<5>>);  // GetContrastOption
        // Setting brightness also runs the rebuild, which the contrast row does not, so a waiting
        // aspect choice is applied here as well.
        put(89, UiSetFloat<SetDisplayOption<4>>);  // SetBrightnessOption
        put(90, UiGetFloat<GetOption<4>>);  // GetBrightnessOption
        put(91, UiSetFloat<SetOption<11>>);  // SetSubtitleLanguageOption
        put(92, UiGetFloat<GetOption<11>>);  // GetSubtitleLanguageOption
        // The aspect waits for the next rebuild of the display settings.
        put(93, UiSetFloat<SetAspect>);  // SetAspectRatioOption
        put(94, UiGetFloat<GetOption<18>>);  // GetAspectRatioOption
        put(95, UiSetFloat<SetOption<149>>);  // SetLanguageOption
        put(96, UiGetInt<Language>);  // GetLanguage
        put(101, UiSetFloat<SetOption<12>>);  // SetCameraXInvertedOption
        put(102, UiGetInt<GetOptionInt<12>>);  // GetCameraXInvertedOption
        put(103, UiSetFloat<SetOption<13>>);  // SetCameraYInvertedOption
        put(104, UiGetInt<GetOptionInt<13>>);  // GetCameraYInvertedOption
        put(105, UiSetFloat<SetOption<14>>);  // SetAimXInvertedOption
        put(106, UiGetInt<GetOptionInt<14>>);  // GetAimXInvertedOption
        put(107, UiSetFloat<SetOption<15>>);  // SetAimYInvertedOption
        put(108, UiGetInt<GetOptionInt<15>>);  // GetAimYInvertedOption
        // Options 23, 27, 28, 155, 24, 156, 157, 158, 25 and 159, each set
        // followed by its get: SetFullscreenEffectsOption and
        // GetFullscreenEffectsOption, SetReflectionOption and
        // GetReflectionOption, SetWaterFxOption and GetWaterFxOption,
        // SetVolumetricFxOption and GetVolumetricFxOption, SetShadowsOption
        // and GetShadowsOption, SetTripleBufferOption and
        // GetTripleBufferOption, SetVSyncOption and GetVSyncOption,
        // SetTextureDetailOption and GetTextureDetailOption,
        // SetAntiAliasingOption and GetAntiAliasingOption,
        // SetBestTextureFilterOption and GetBestTextureFilterOption.
        const ImmediateNative sets[] = {
            UiSetFloat<SetDisplayOption<23>>,  UiSetFloat<SetDisplayOption<27>>,  UiSetFloat<SetDisplayOption<28>>,
            UiSetFloat<SetDisplayOption<155>>, UiSetFloat<SetDisplayOption<24>>,  UiSetFloat<SetDisplayOption<156>>,
            UiSetFloat<SetDisplayOption<157>>, UiSetFloat<SetDisplayOption<158>>, UiSetFloat<SetDisplayOption<25>>,
            UiSetFloat<SetDisplayOption<159>>};
        const ImmediateNative gets[] = {
            UiGetFloat<GetOption<23>>,  UiGetFloat<GetOption<27>>,  UiGetFloat<GetOption<28>>,
            UiGetFloat<GetOption<155>>, UiGetFloat<GetOption<24>>,  UiGetFloat<GetOption<156>>,
            UiGetFloat<GetOption<157>>, UiGetFloat<GetOption<158>>, UiGetFloat<GetOption<25>>,
            UiGetFloat<GetOption<159>>};
        // Sets land on odd rows and gets on the even row after: i = 0 fills 113 and 114, i = 9
        // fills 131 and 132. Both arrays must keep ten entries in the same order, or a get would
        // read another option than its set writes.
        for (int32_t i = 0; i < 10; ++i) {
            put(113 + 2 * i, sets[i]);
            put(114 + 2 * i, gets[i]);
        }
        put(133, UiSetFloat<SetOption<150>>);  // SetMouseSensitivityOption
        put(134, UiGetFloat<GetOption<150>>);  // GetMouseSensitivityOption
        put(139, UiSetBool<SetOption160>);  // SetOption160
        put(140, UiGetBool<GetOption160>);  // GetOption160
        put(169, ActionMapPreset);  // SetActionMapPreset
        put(174, PadVibration);  // SetPadVibration
        put(175, GetPadVibration);  // GetPadVibration
        // The pairs are split by setting, not by player: 151 and 153 are one setting for the two
        // values of the bool, 152 and 154 the other.
        put(176, SetPadSetting<151, 153>);  // SetPadSetting2
        put(177, GetPadSetting<151, 153>);  // GetPadSetting2
        put(178, SetPadSetting<152, 154>);  // SetPadSetting3
        put(179, GetPadSetting<152, 154>);  // GetPadSetting3
        put(191, PadXInput);  // IsPadXInput
        return UiRowsOf(table);
    }();
    return rows;
}

}  // namespace ui_game_data_options

// Hands over the function and not the list, so the table is first built when Rows is called.
void UI_AddGameDataOptionRows() { qel::AddNativeRows("NtUIGameData", &ui_game_data_options::Rows); }
