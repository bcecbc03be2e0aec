/*
 * Keeps one process-wide settings record and moves it between the settings stores, the game
 * options and the running game. Once the stores are opened, ReadRegistrySettings resets the record
 * to its defaults and lays stored values over them, and ReadUserSettings adds further ones without
 * a reset. Device settings also go to the game options through callbacks that must be registered
 * first, as a push without them is dropped. Both writers fill the per-user store and end with a
 * save whose result they return. The GUID helpers at the end convert between 16 bytes and braced
 * text.
 */
#include "app/settings/registry_settings.h"

#include <cstdio>
#include <cstring>

#include "app/settings/device_settings_store.h"
#include "core/options/game_options.h"
#include "input/input_devices.h"
#include "sound/sound_system.h"

namespace {

RegistrySettings g_settings;
qel::SettingsStore g_userStore;
qel::SettingsStore g_machineStore;
// Both stay null until SetGameOptionAccess runs; the two wrappers below test for that, so settings
// can be read and written before the option system is connected.
GameOptionSetter g_setOption = nullptr;
GameOptionGetter g_getOption = nullptr;

void SetOption(int32_t index, float value, bool apply) {
    if (g_setOption) g_setOption(index, value, apply);
}

// Callers pass the record's present value as the fallback, so without a getter that value comes
// back rather than a zero.
float GetOption(int32_t index, float fallback) { return g_getOption ? g_getOption(index) : fallback; }

// A key "opens" when it or one of its subkeys is in the store.
bool KeyOpens(const qel::SettingsStore& store, const char* key) {
    // Only the settings key gets this second chance: a store holding just the graphics key counts
    // as having it, while any other key must be found directly.
    return store.HasKey(key) || (std::strcmp(key, kSettingsKey) == 0 && store.HasKey(kGraphicsKey));
}

// A value outside its meaningful range reads as missing.
void ReadRanged(const char* name, uint32_t& field, uint32_t maxValue) {
    uint32_t v;
    // An out-of-range value is dropped, not clamped: with a maximum of 20, a stored 25 leaves the
    // field as it was, while 0 and 20 are both taken. The field must therefore hold its default
    // before the call.
    if (g_userStore.ReadDword(kSettingsKey, name, v) && v <= maxValue) field = v;
}

void ReadFlag(const char* name, uint32_t& field) {
    uint32_t v;
    // Any non-zero number collapses to 1; a missing value leaves the field alone.
    if (g_userStore.ReadDword(kSettingsKey, name, v)) field = v != 0 ? 1 : 0;
}

void ReadName(const char* name, char (&field)[128]) {
    std::string text;
    if (!g_userStore.ReadString(kSettingsKey, name, text)) return;
    // An overlong name is cut to 127 bytes plus the terminator, and the "%s" keeps a percent sign
    // in the name from acting as a format.
    std::snprintf(field, sizeof field, "%s", text.c_str());
}

}  // namespace

RegistrySettings& GetRegistrySettings() { return g_settings; }

void OpenSettingsStores(const std::string& userPath, const std::string& machinePath) {
    g_userStore.Load(userPath);
    g_machineStore.Load(machinePath);
}

qel::SettingsStore& GetUserSettingsStore() { return g_userStore; }
qel::SettingsStore& GetMachineSettingsStore() { return g_machineStore; }

// Values pushed earlier are not replayed, so ApplyDeviceSettingsToOptions has to run after this
// for the device settings to reach the options. Passing null switches that direction off again.
void SetGameOptionAccess(GameOptionSetter setter, GameOptionGetter getter) {
    g_setOption = setter;
    g_getOption = getter;
}

void SetDefaultSettings() {
    // Starting from an empty record clears whatever was read before; flags not named below start
    // at 0 and both gamepad names start empty.
    g_settings = RegistrySettings{};
    g_settings.displayWidth = 800;
    g_settings.displayHeight = 600;
    g_settings.UseReverb = 1;
    // 10 is the middle of the 0 to 20 the reader accepts, and the 128 of the volumes is the top of
    // their range.
    g_settings.MouseSensitivity = 10;
    g_settings.MusicVolume = 128;
    g_settings.SfxVolume = 128;
    g_settings.VoVolume = 128;
    g_settings.VoiceChatVolume = 128;
    g_settings.language = 0;
    g_settings.SubtitleLanguage = -1;
    g_settings.Vibration_0 = 1;
    g_settings.Vibration_1 = 1;
    g_settings.FullInstall = 1;
    InitDeviceSettings(g_settings.device);
}

// The comparison is exact, case included: "German" gives 2, while "german" or an unknown name
// gives 0, the same as English. The indices have gaps and follow no order, so a new name needs its
// own number, not its place in the table. The text must not be null.
int32_t LanguageIndexFromString(const char* text) {
    static const struct {
        const char* name;
        int32_t index;
    } kNames[] = {{"English", 0}, {"French", 1},  {"German", 2},  {"Italian", 3},  {"Spanish", 4},   {"Japanese", 5},
                  {"Dutch", 11},  {"Polish", 7},  {"Russian", 9}, {"Czech", 10},   {"Hungarian", 12}};
    for (const auto& n : kNames)
        if (std::strcmp(text, n.name) == 0) return n.index;
    return 0;
}

// Works in layers: defaults, machine-wide values, the per-user device record, then the other
// per-user values. On a false return the fields not reached keep their defaults, so the record can
// still be used. Unsaved changes to the record are lost by a call.
bool ReadRegistrySettings() {
    SetDefaultSettings();
    if (g_machineStore.HasKey(kSettingsKey)) {
        uint32_t v;
        if (g_machineStore.ReadDword(kSettingsKey, "FullInstall", v)) g_settings.FullInstall = v;
        std::string language;
        // A name of 32 bytes or more is ignored and leaves index 0. A per-user "Language" value
        // overrides this one later, in ReadUserSettings.
        if (g_machineStore.ReadString(kSettingsKey, "LanguageString", language) && language.size() < 32)
            g_settings.language = LanguageIndexFromString(language.c_str());
    }
    // Without a confirmed device record no other per-user value is read, so even a valid stored
    // volume stays at its default, and the game options are not touched.
    if (!ReadDeviceSettings(g_userStore, kGraphicsKey, g_settings.device)) return false;
    ApplyDeviceSettingsToOptions();
    if (!KeyOpens(g_userStore, kSettingsKey)) return false;
    ReadRanged("MouseSensitivity", g_settings.MouseSensitivity, 20);
    ReadFlag("EAXSupport", g_settings.EAXSupport);
    ReadFlag("UseReverb", g_settings.UseReverb);
    ReadFlag("DisableForceFeedback", g_settings.DisableForceFeedback);
    ReadFlag("DontPauseOnFocusLoss", g_settings.DontPauseOnFocusLoss);
    ReadFlag("DontSleepOnFocusLoss", g_settings.DontSleepOnFocusLoss);
    ReadRanged("VoVolume", g_settings.VoVolume, 128);
    ReadRanged("VoiceChatVolume", g_settings.VoiceChatVolume, 128);
    ReadRanged("MusicVolume", g_settings.MusicVolume, 128);
    ReadRanged("SfxVolume", g_settings.SfxVolume, 128);
    ReadFlag("Topmost", g_settings.Topmost);
    ReadName("Gamepad", g_settings.Gamepad);
    ReadName("SecondaryGamepad", g_settings.SecondaryGamepad);
    ReadFlag("ExtendedDialog", g_settings.ExtendedDialog);
    const DecodedMode mode = DecodeFullscreenMode(g_settings.device.fullscreenModeId);
    SetOption(29, static_cast<float>(mode.width), true);
    SetOption(30, static_cast<float>(mode.height), true);
    SetOption(31, static_cast<float>(mode.refreshRate), true);
    return true;
}

// Adds to the record without resetting it, so it belongs after ReadRegistrySettings, which would
// put the defaults back over these values.
void ReadUserSettings() {
    if (!KeyOpens(g_userStore, kSettingsKey)) return;
    uint32_t v;
    // Language indices run 0-12; anything else reads as missing.
    if (g_userStore.ReadDword(kSettingsKey, "Language", v) && v <= 12) g_settings.language = static_cast<int32_t>(v);
    // The default of -1 is stored as 0xFFFFFFFF and the cast turns it back into -1; an upper limit
    // like the one for the language would drop it.
    if (g_userStore.ReadDword(kSettingsKey, "SubtitleLanguage", v)) g_settings.SubtitleLanguage = static_cast<int32_t>(v);
    ReadFlag("Vibration_0", g_settings.Vibration_0);
    ReadFlag("Vibration_1", g_settings.Vibration_1);
    ReadFlag("CombatMode", g_settings.CombatMode);
    ReadFlag("CameraXInverted", g_settings.CameraXInverted);
    ReadFlag("CameraYInverted", g_settings.CameraYInverted);
    ReadFlag("AimXInverted", g_settings.AimXInverted);
    ReadFlag("AimYInverted", g_settings.AimYInverted);
    ReadName("Gamepad", g_settings.Gamepad);
    ReadName("SecondaryGamepad", g_settings.SecondaryGamepad);
}

// Saves the record as it stands, without first collecting values from the game. The two language
// values are not among these; WriteUserSettings stores them.
bool WriteRegistrySettings() {
    qel::SettingsStore& s = g_userStore;
    const RegistrySettings& r = g_settings;
    s.CreateKey(kSettingsKey);
    // Each name must match the one its reader uses, as only the text links them; a misspelt name
    // would save without error and read back as missing.
    const struct {
        const char* name;
        uint32_t value;
    } dwords[] = {
        {"MouseSensitivity", r.MouseSensitivity}, {"EAXSupport", r.EAXSupport},
        {"UseReverb", r.UseReverb},               {"DisableForceFeedback", r.DisableForceFeedback},
        {"DontPauseOnFocusLoss", r.DontPauseOnFocusLoss}, {"DontSleepOnFocusLoss", r.DontSleepOnFocusLoss},
        {"VoVolume", r.VoVolume},                 {"VoiceChatVolume", r.VoiceChatVolume},
        {"MusicVolume", r.MusicVolume},           {"SfxVolume", r.SfxVolume},
        {"Topmost", r.Topmost},                   {"Vibration_0", r.Vibration_0},
        {"Vibration_1", r.Vibration_1},           {"CombatMode", r.CombatMode},
        {"CameraXInverted", r.CameraXInverted},   {"CameraYInverted", r.CameraYInverted},
        {"AimXInverted", r.AimXInverted},         {"AimYInverted", r.AimYInverted},
    };
    for (const auto& d : dwords) s.WriteDword(kSettingsKey, d.name, d.value);
    s.WriteString(kSettingsKey, "Gamepad", r.Gamepad);
    s.WriteString(kSettingsKey, "SecondaryGamepad", r.SecondaryGamepad);
    WriteDeviceSettings(s, kGraphicsKey, r.device);
    const bool saved = s.Save();
    // The options are updated even after a failed save, so the game still follows the chosen
    // settings; the caller learns of the failure from the result.
    ApplyDeviceSettingsToOptions();
    return saved;
}

bool WriteUserSettings() {
    RegistrySettings& r = g_settings;
    // The device record, the mouse sensitivity and the volumes are only refreshed in memory here;
    // WriteRegistrySettings is what stores them. Without a device manager the earlier device
    // record stays.
    if (qel::PCDeviceManager* manager = qel::GetDeviceManager()) r.device = manager->CurrentSettings();
    r.SubtitleLanguage = GameOptionToInt(GetOption(11, static_cast<float>(r.SubtitleLanguage)));
    r.MouseSensitivity = static_cast<uint32_t>(GameOptionToInt(GetOption(150, static_cast<float>(r.MouseSensitivity))));
    r.VoVolume = static_cast<uint32_t>(SOUND_GetVoiceVolume());
    r.MusicVolume = static_cast<uint32_t>(SOUND_GetMusicVolume());
    r.SfxVolume = static_cast<uint32_t>(SOUND_GetSfxVolume());
    // A player without a device keeps the recorded vibration value, which is then written again.
    if (PCCommonGamepadDevice* d = InputGetPlayerDevice(false)) r.Vibration_0 = d->vibration;
    if (PCCommonGamepadDevice* d = InputGetPlayerDevice(true)) r.Vibration_1 = d->vibration;
    r.CombatMode = static_cast<uint32_t>(GameOptionToInt(GetOption(17, static_cast<float>(r.CombatMode))));
    r.CameraXInverted = static_cast<uint32_t>(GameOptionToInt(GetOption(12, static_cast<float>(r.CameraXInverted))));
    r.CameraYInverted = static_cast<uint32_t>(GameOptionToInt(GetOption(13, static_cast<float>(r.CameraYInverted))));
    r.AimXInverted = static_cast<uint32_t>(GameOptionToInt(GetOption(14, static_cast<float>(r.AimXInverted))));
    r.AimYInverted = static_cast<uint32_t>(GameOptionToInt(GetOption(15, static_cast<float>(r.AimYInverted))));
    qel::SettingsStore& s = g_userStore;
    s.CreateKey(kSettingsKey);
    s.WriteDword(kSettingsKey, "Language", static_cast<uint32_t>(r.language));
    s.WriteDword(kSettingsKey, "SubtitleLanguage", static_cast<uint32_t>(r.SubtitleLanguage));
    s.WriteDword(kSettingsKey, "Vibration_0", r.Vibration_0);
    s.WriteDword(kSettingsKey, "Vibration_1", r.Vibration_1);
    s.WriteDword(kSettingsKey, "CombatMode", r.CombatMode);
    s.WriteDword(kSettingsKey, "CameraXInverted", r.CameraXInverted);
    s.WriteDword(kSettingsKey, "CameraYInverted", r.CameraYInverted);
    s.WriteDword(kSettingsKey, "AimXInverted", r.AimXInverted);
    s.WriteDword(kSettingsKey, "AimYInverted", r.AimYInverted);
    s.WriteDword(kSettingsKey, "Topmost", r.Topmost);
    s.WriteString(kSettingsKey, "Gamepad", r.Gamepad);
    s.WriteString(kSettingsKey, "SecondaryGamepad", r.SecondaryGamepad);
    return s.Save();
}

void ApplyDeviceSettingsToOptions() {
    const qel::PCDeviceManager::Settings& d = g_settings.device;
    const DecodedMode mode = DecodeFullscreenMode(d.fullscreenModeId);
    SetOption(29, static_cast<float>(mode.width), true);
    SetOption(30, static_cast<float>(mode.height), true);
    SetOption(31, static_cast<float>(mode.refreshRate), true);
    // The option holds a list index, not the ratio: an aspect of 16000 is passed on as 2.
    SetOption(18, static_cast<float>(NearestAspectIndex(d.aspectRatio)), true);
    SetOption(25, static_cast<float>(d.antiAliasing), true);
    SetOption(23, d.enableFullscreenEffects, true);
    SetOption(26, d.enableDepthOfField, true);
    SetOption(24, d.enableShadows, true);
    SetOption(27, d.enableReflection, true);
    SetOption(28, d.enableWaterFX, true);
    SetOption(157, static_cast<float>(d.enableVSync), true);
    SetOption(155, d.enableVolumetricFX, true);
    SetOption(156, d.enableTripleBuffer, true);
    SetOption(158, static_cast<float>(d.textureDetail), true);
    SetOption(159, static_cast<float>(d.bestTextureFilter), true);
    // Unlike the options above, these two are set without running the apply routine.
    SetOption(4, d.brightness, false);
    SetOption(5, d.contrast, false);
}

// The id packs the width in the low 12 bits, the height in the next 12 and the refresh rate in the
// top 8. For example 0x3C300400 gives 0x400, 0x300 and 0x3C, which is 1024 x 768 at 60. Sizes thus
// end at 4095 and rates at 255, and id 0 gives three zeros.
DecodedMode DecodeFullscreenMode(uint32_t modeId) {
    return {static_cast<int32_t>(modeId & 0xFFF), static_cast<int32_t>((modeId >> 12) & 0xFFF),
            static_cast<int32_t>(modeId >> 24)};
}

int32_t NearestAspectIndex(int32_t aspect) {
    static const int32_t kAspects[] = {13333, 17777, 16000};
    int32_t best = 0;
    // -1 means no candidate yet, so the first entry is taken whatever its distance. For 15000 the
    // distances are 1667, 2777 and 1000, so index 2 wins. The 64-bit difference cannot overflow
    // for any 32-bit aspect.
    int64_t bestDiff = -1;
    for (int32_t i = 0; i < 3; ++i) {
        int64_t diff = static_cast<int64_t>(aspect) - kAspects[i];
        if (diff < 0) diff = -diff;
        if (bestDiff < 0 || diff < bestDiff) {
            best = i;
            bestDiff = diff;
        }
    }
    return best;
}

// A missing value, or one that is not exactly 16 bytes long, gives 16 zeros; the caller gets no
// other sign of it.
void ReadMachineGuid(uint8_t out[16]) {
    std::memset(out, 0, 16);
    std::vector<uint8_t> bytes;
    if (g_machineStore.ReadBinary(kSettingsKey, "GUID", bytes) && bytes.size() == 16) std::memcpy(out, bytes.data(), 16);
}

// A stored 0 is a real answer and beats a non-zero default; only an unreadable value brings the
// default in.
bool ReadRegistryBool(const qel::SettingsStore& store, const char* key, const char* name, uint32_t def) {
    uint32_t v;
    if (!store.ReadDword(key, name, v)) return def != 0;
    return v != 0;
}

// The stored number is returned unchecked, so any limit is the caller's to apply.
uint32_t ReadRegistryDword(const qel::SettingsStore& store, const char* key, const char* name, uint32_t def) {
    uint32_t v;
    return store.ReadDword(key, name, v) ? v : def;
}

std::string FormatGuid(const uint8_t g[16]) {
    char text[64];
    // The first three groups are kept low byte first and the last eight bytes in plain order, as
    // Windows lays out a GUID. Leading bytes 78 56 34 12 thus print as 12345678.
    const uint32_t d1 = static_cast<uint32_t>(g[0]) | (static_cast<uint32_t>(g[1]) << 8) |
                        (static_cast<uint32_t>(g[2]) << 16) | (static_cast<uint32_t>(g[3]) << 24);
    const unsigned d2 = static_cast<unsigned>(g[4] | (g[5] << 8));
    const unsigned d3 = static_cast<unsigned>(g[6] | (g[7] << 8));
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", d1, d2, d3, g[8], g[9],
                  g[10], g[11], g[12], g[13], g[14], g[15]);
    return text;
}

bool ParseGuid(const std::string& text, uint8_t out[16]) {
    // Cleared before anything can fail, so a false return leaves zeros and not a partial GUID.
    std::memset(out, 0, 16);
    if (text.size() >= 64) return false;
    unsigned d1, d2, d3, b[8];
    int consumed = 0;
    const int n = std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &d1, &d2, &d3, &b[0], &b[1],
                              &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &consumed);
    // Three leading groups and eight single bytes make eleven; sscanf does not count %n.
    if (n != 11) return false;
    out[0] = static_cast<uint8_t>(d1);
    out[1] = static_cast<uint8_t>(d1 >> 8);
    out[2] = static_cast<uint8_t>(d1 >> 16);
    out[3] = static_cast<uint8_t>(d1 >> 24);
    out[4] = static_cast<uint8_t>(d2);
    out[5] = static_cast<uint8_t>(d2 >> 8);
    out[6] = static_cast<uint8_t>(d3);
    out[7] = static_cast<uint8_t>(d3 >> 8);
    for (int i = 0; i < 8; ++i) out[8 + i] = static_cast<uint8_t>(b[i]);
    return true;
}

void ReadRegistryGuid(const qel::SettingsStore& store, const char* key, const char* name, uint8_t out[16]) {
    std::string text;
    std::memset(out, 0, 16);
    // The result can be ignored because ParseGuid zeroes the output itself on failure; the memset
    // above covers the missing value.
    if (store.ReadString(key, name, text)) ParseGuid(text, out);
}

void WriteRegistryGuid(qel::SettingsStore& store, const char* key, const char* name, const uint8_t guid[16]) {
    store.WriteString(key, name, FormatGuid(guid));
}
