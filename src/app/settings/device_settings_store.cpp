/*
 * Moves the display device settings between a settings record and named dwords under one key of
 * the store, and decides at start-up whether the user has to choose them. Reading checks or clamps
 * some values and gives defaults for missing ones; writing ends with the marker that reading
 * demands. ChooseDeviceSettings takes the record from the shared registry settings, lets the
 * device manager validate it, runs the dialog when needed and writes the result back.
 */
#include "app/settings/device_settings_store.h"

#include <algorithm>
#include <cstring>

#include "app/settings/registry_settings.h"
#include "app/settings/setup_dialog.h"

namespace {

using Settings = qel::PCDeviceManager::Settings;

// The fallback applies only when the read fails; a stored 0 is returned as 0.
uint32_t Dword(const qel::SettingsStore& s, const char* key, const char* name, uint32_t def) {
    uint32_t v;
    return s.ReadDword(key, name, v) ? v : def;
}

uint8_t Flag(const qel::SettingsStore& s, const char* key, const char* name, uint8_t def) {
    uint32_t v;
    if (!s.ReadDword(key, name, v)) return def;
    // Any nonzero dword becomes 1, so a stored 256 is not cut down to 0 by the uint8_t return
    // type.
    return v != 0 ? 1 : 0;
}

float Percent(const qel::SettingsStore& s, const char* key, const char* name) {
    // Read as signed, so 0xFFFFFFFF becomes -1 and clamps to 0.0 instead of 1.0. A stored 75 gives
    // 0.75, 150 gives 1.0 and a missing value gives 0.0.
    const int32_t v = static_cast<int32_t>(Dword(s, key, name, 0));
    return std::clamp(static_cast<float>(v) / 100.0f, 0.0f, 1.0f);
}

// v & (v - 1) clears the lowest set bit, so it is zero only for a single bit: 8 & 7 is 0 and
// passes, 6 & 5 is 4 and fails. 256 is a single bit too, but lies over the limit.
bool IsAntiAliasingMode(uint32_t v) { return v == 0 || (v <= 128 && (v & (v - 1)) == 0); }

}  // namespace

void InitDeviceSettings(Settings& record) { record = Settings{}; }

bool ReadDeviceSettings(const qel::SettingsStore& s, const char* k, Settings& r) {
    // The record is reset before the first check, so a false return leaves the caller with
    // defaults and not with old or half-read values.
    InitDeviceSettings(r);
    if (!s.HasKey(k)) return false;
    // A key whose marker is missing or 0 is treated as never filled in, whatever other values it
    // holds.
    if (Dword(s, k, "HadRunDialog", 0) == 0) return false;
    // Source of the fallbacks that are not plain 0. The rest fall back to 0 whatever the record's
    // own default is, so a sparse key may read differently from a missing one.
    const Settings d;
    r.adapterIndex = static_cast<int32_t>(Dword(s, k, "AdapterID", 0));
    ReadRegistryGuid(s, k, "AdapterIdentifier", r.adapterIdentifier);
    r.aspectRatio = static_cast<int32_t>(Dword(s, k, "AspectRatio", static_cast<uint32_t>(d.aspectRatio)));
    // Texture detail runs 0-2 and anti-aliasing is one of the mode bits: other
    // values read as missing.
    const uint32_t detail = Dword(s, k, "TextureDetail", 0);
    // The comparison is unsigned, so a stored negative number such as 0xFFFFFFFF is also refused
    // and becomes 0.
    r.textureDetail = detail <= 2 ? static_cast<int32_t>(detail) : 0;
    r.brightness = Percent(s, k, "Brightness");
    r.contrast = Percent(s, k, "Contrast");
    const uint32_t aa = Dword(s, k, "AntiAliasing", 0);
    r.antiAliasing = IsAntiAliasingMode(aa) ? static_cast<int32_t>(aa) : 0;
    r.enableFullscreenEffects = Flag(s, k, "EnableFullscreenEffects", 0);
    r.enableDepthOfField = Flag(s, k, "EnableDepthOfField", 0);
    r.enableVSync = Flag(s, k, "EnableVSync", 0);
    r.enableTripleBuffer = Flag(s, k, "EnableTripleBuffer", d.enableTripleBuffer);
    r.enableShadows = Flag(s, k, "EnableShadows", 0);
    r.enableWaterFX = Flag(s, k, "EnableWaterFX", d.enableWaterFX);
    r.enableReflection = Flag(s, k, "EnableReflection", d.enableReflection);
    r.enableVolumetricFX = Flag(s, k, "EnableVolumetricFX", d.enableVolumetricFX);
    r.fullscreenModeId = Dword(s, k, "FullscreenModeID", 0);
    r.bestTextureFilter = static_cast<int32_t>(Dword(s, k, "BestTextureFilter", 0));
    r.disableHardwareVP = Flag(s, k, "DisableHardwareVP", 0);
    r.disable32BitTextures = Flag(s, k, "Disable32BitTextures", 0);
    r.disableHardwareDXTC = Flag(s, k, "DisableHardwareDXTC", 0);
    r.disablePureDevice = Flag(s, k, "DisablePureDevice", 0);
    r.useD3DFPUPreserve = Flag(s, k, "UseD3DFPUPreserve", 0);
    r.useRefDevice = Flag(s, k, "UseRefDevice", 0);
    r.disableDriverManagement = Flag(s, k, "DisableDriverManagement", 0);
    r.disableDynamicTextures = Flag(s, k, "DisableDynamicTextures", d.disableDynamicTextures);
    r.disableNonPow2Textures = Flag(s, k, "DisableNonPow2Textures", 0);
    r.disableHardwareShadowMaps = Flag(s, k, "DisableHardwareShadowMaps", 0);
    r.atiForceFetch4 = Flag(s, k, "AtiForceFetch4", 0);
    r.disableNullRenderTargets = Flag(s, k, "DisableNullRenderTargets", 0);
    r.dontDeferShaderCreation = Flag(s, k, "DontDeferShaderCreation", 0);
    r.alwaysRenderZPassFirst = Flag(s, k, "AlwaysRenderZPassFirst", d.alwaysRenderZPassFirst);
    r.useLowResDepthOfField = Flag(s, k, "UseLowResDepthOfField", 0);
    r.createGameFourCC = Flag(s, k, "CreateGameFourCC", d.createGameFourCC);
    r.presentationIntervalTwo = Flag(s, k, "PresentationIntervalTwo", 0);
    return true;
}

void WriteDeviceSettings(qel::SettingsStore& s, const char* k, const Settings& r) {
    s.CreateKey(k);
    // The int64_t parameter takes signed and unsigned fields alike, and the cast keeps the low 32
    // bits: -1 is stored as 0xFFFFFFFF and turns back into -1 where reading casts to int32_t.
    auto put = [&](const char* name, int64_t v) { s.WriteDword(k, name, static_cast<uint32_t>(v)); };
    put("AspectRatio", r.aspectRatio);
    put("TextureDetail", r.textureDetail);
    // Stored as a whole percentage with the fraction cut off: 0.755 is written as 75 and reads
    // back as 0.75.
    put("Brightness", static_cast<int32_t>(r.brightness * 100.0f));
    put("Contrast", static_cast<int32_t>(r.contrast * 100.0f));
    put("AntiAliasing", r.antiAliasing);
    put("EnableFullscreenEffects", r.enableFullscreenEffects);
    put("EnableDepthOfField", r.enableDepthOfField);
    put("EnableVSync", r.enableVSync);
    put("EnableTripleBuffer", r.enableTripleBuffer);
    put("EnableShadows", r.enableShadows);
    put("EnableWaterFX", r.enableWaterFX);
    put("EnableReflection", r.enableReflection);
    put("EnableVolumetricFX", r.enableVolumetricFX);
    put("AdapterID", r.adapterIndex);
    WriteRegistryGuid(s, k, "AdapterIdentifier", r.adapterIdentifier);
    put("FullscreenModeID", r.fullscreenModeId);
    put("BestTextureFilter", r.bestTextureFilter);
    put("DisableHardwareVP", r.disableHardwareVP);
    put("Disable32BitTextures", r.disable32BitTextures);
    put("DisableHardwareDXTC", r.disableHardwareDXTC);
    put("DisablePureDevice", r.disablePureDevice);
    put("UseD3DFPUPreserve", r.useD3DFPUPreserve);
    put("UseRefDevice", r.useRefDevice);
    put("DisableDriverManagement", r.disableDriverManagement);
    put("DisableDynamicTextures", r.disableDynamicTextures);
    put("DisableNonPow2Textures", r.disableNonPow2Textures);
    put("DisableHardwareShadowMaps", r.disableHardwareShadowMaps);
    put("AtiForceFetch4", r.atiForceFetch4);
    put("DisableNullRenderTargets", r.disableNullRenderTargets);
    put("DontDeferShaderCreation", r.dontDeferShaderCreation);
    put("AlwaysRenderZPassFirst", r.alwaysRenderZPassFirst);
    put("UseLowResDepthOfField", r.useLowResDepthOfField);
    put("CreateGameFourCC", r.createGameFourCC);
    put("PresentationIntervalTwo", r.presentationIntervalTwo);
    // ReadDeviceSettings rejects the key without this marker. Written last, it keeps a first save
    // that stops halfway from being taken as complete.
    put("HadRunDialog", 1);
}

bool ChooseDeviceSettings(bool showDialog) {
    RegistrySettings& settings = GetRegistrySettings();
    qel::PCDeviceManager* manager = qel::GetDeviceManager();
    // Without a device manager nothing can be validated, so that case is handled like a rejected
    // record: back to defaults, and the dialog is shown even if the caller did not ask for it.
    if (!manager || !manager->ValidateSettings(settings.device)) {
        InitDeviceSettings(settings.device);
        showDialog = true;
    }
    if (!showDialog) {
        // A valid record is written back even though no dialog ran.
        WriteRegistrySettings();
        return true;
    }
    // A false result from the dialog returns before WriteRegistrySettings, so this call stores
    // nothing, though settings.device in memory may already have been reset above.
    if (!RunSetupDialog(settings.device, nullptr, settings.ExtendedDialog == 0)) return false;
    WriteRegistrySettings();
    return true;
}
