// The game's configuration record, its defaults, and its readers and writers
// over the settings stores (per-user, read and written; machine-wide, read only).
#pragma once
#include <cstdint>
#include <string>

#include "platform/os/settings_store.h"
#include "render/backend/pc_device_manager.h"

constexpr const char* kSettingsKey = qel::kGameSettingsKey;
constexpr const char* kGraphicsKey = "SOFTWARE\\Vantorel\\Quarrystone\\Graphics";

struct RegistrySettings {
    int32_t displayWidth;
    int32_t displayHeight;
    uint32_t DisableForceFeedback;
    uint32_t DontPauseOnFocusLoss;
    uint32_t DontSleepOnFocusLoss;
    uint32_t ExtendedDialog;
    uint32_t Topmost;
    uint32_t EAXSupport;
    uint32_t UseReverb;
    uint32_t MouseSensitivity;
    uint32_t MusicVolume;
    uint32_t SfxVolume;
    uint32_t VoVolume;
    uint32_t VoiceChatVolume;
    int32_t language;
    int32_t SubtitleLanguage;
    uint32_t Vibration_0;
    uint32_t Vibration_1;
    uint32_t CombatMode;
    uint32_t CameraXInverted;
    uint32_t CameraYInverted;
    uint32_t AimXInverted;
    uint32_t AimYInverted;
    uint32_t FullInstall;
    qel::PCDeviceManager::Settings device;
    char Gamepad[128];
    char SecondaryGamepad[128];
};

RegistrySettings& GetRegistrySettings();

// The stores the readers and writers use: the per-user file and the
// machine-wide file (never written). Opens both from these paths.
void OpenSettingsStores(const std::string& userPath, const std::string& machinePath);
qel::SettingsStore& GetUserSettingsStore();
qel::SettingsStore& GetMachineSettingsStore();

// The game options the settings feed (index, value, run the apply routine).
using GameOptionSetter = void (*)(int32_t index, float value, bool apply);
using GameOptionGetter = float (*)(int32_t index);
void SetGameOptionAccess(GameOptionSetter setter, GameOptionGetter getter);

void SetDefaultSettings();
// True when the device settings were read and the per-user key exists; false
// means a first run.
bool ReadRegistrySettings();
void ReadUserSettings();
// Writes the per-user values and the device settings; false when the store
// could not be written.
bool WriteRegistrySettings();
// Collects the current values from the running game and writes the per-user
// game choices.
bool WriteUserSettings();
void ApplyDeviceSettingsToOptions();

struct DecodedMode {
    int32_t width, height, refreshRate;
};
DecodedMode DecodeFullscreenMode(uint32_t modeId);
// 0 (4:3), 1 (16:9) or 2 (16:10): the nearest to aspect x 10,000, first on a tie.
int32_t NearestAspectIndex(int32_t aspect);
// The language index named by the machine-wide "LanguageString" (exact bytes).
int32_t LanguageIndexFromString(const char* text);
void ReadMachineGuid(uint8_t out[16]);

bool ReadRegistryBool(const qel::SettingsStore& store, const char* key, const char* name, uint32_t def);
uint32_t ReadRegistryDword(const qel::SettingsStore& store, const char* key, const char* name, uint32_t def);
// A GUID kept as text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; all zero when
// missing, too long or not fully parsed.
void ReadRegistryGuid(const qel::SettingsStore& store, const char* key, const char* name, uint8_t out[16]);
void WriteRegistryGuid(qel::SettingsStore& store, const char* key, const char* name, const uint8_t guid[16]);
std::string FormatGuid(const uint8_t guid[16]);
bool ParseGuid(const std::string& text, uint8_t out[16]);
