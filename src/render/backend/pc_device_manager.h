// The device manager: the display adapters and their modes, the device
// settings record, and the device on the main window. Reference counted;
// main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfx_device.h"
#include "platform/window/window_system.h"

namespace qel {

// Packs a full-screen mode: width bits 0-11, height 12-23, refresh rate 24-31.
constexpr uint32_t MakeFullscreenModeId(int32_t width, int32_t height, int32_t refreshRate) {
    return (static_cast<uint32_t>(width) & 0xFFFu) | ((static_cast<uint32_t>(height) & 0xFFFu) << 12) |
           ((static_cast<uint32_t>(refreshRate) & 0xFFu) << 24);
}

class PCDeviceManager {
public:
    // The display and rendering choices: edited by the settings dialog, kept
    // in the settings store, applied when the device is made or reset.
    struct Settings {
        int32_t adapterIndex = 0;
        uint32_t fullscreenModeId = 0;
        int32_t aspectRatio = 13333;  // width / height x 10,000
        int32_t enableVSync = 1;
        int32_t antiAliasing = 0;
        int32_t textureDetail = 0;
        uint8_t enableTripleBuffer = 1;
        uint8_t enableFullscreenEffects = 1;
        uint8_t enableDepthOfField = 1;
        uint8_t useLowResDepthOfField = 0;
        uint8_t enableShadows = 1;
        uint8_t disableHardwareVP = 0;
        uint8_t disable32BitTextures = 0;
        uint8_t disableHardwareDXTC = 0;
        uint8_t disablePureDevice = 0;
        uint8_t useRefDevice = 0;
        uint8_t useD3DFPUPreserve = 0;
        uint8_t disableDriverManagement = 0;
        uint8_t disableDynamicTextures = 1;
        uint8_t disableNonPow2Textures = 0;
        uint8_t disableHardwareShadowMaps = 0;
        uint8_t atiForceFetch4 = 0;
        uint8_t disableNullRenderTargets = 0;
        uint8_t dontDeferShaderCreation = 1;
        uint8_t alwaysRenderZPassFirst = 1;
        uint8_t createGameFourCC = 1;
        float brightness = 0.5f;  // 0-1
        float contrast = 0.5f;    // 0-1
        uint8_t enableReflection = 1;
        uint8_t enableWaterFX = 1;
        uint8_t enableVolumetricFX = 1;
        uint8_t presentationIntervalTwo = 0;
        uint8_t adapterIdentifier[16] = {};
        int32_t bestTextureFilter = 2;

        bool operator==(const Settings&) const = default;
    };

    struct DisplayMode {
        uint32_t modeId = 0;
        int32_t refreshRate = 0;
    };
    struct Resolution {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<DisplayMode> modes;  // by rising refresh rate
    };
    struct Adapter {
        uint8_t identifier[16] = {};
        std::string description;
        uint32_t capabilityFlags = 0;   // bit 3: full-screen effects possible
        int32_t maxFilterLevel = 0;
        uint32_t multisampleFlags = 0;  // bit n: the n-th anti-aliasing mode
        uint32_t vertexShaderVersion = 0;  // major << 8 | minor
        uint32_t pixelShaderVersion = 0;
        WindowRect rect;
        int32_t desktopWidth = 0, desktopHeight = 0, desktopRefreshRate = 0;
        std::vector<Resolution> resolutions;  // by rising width, then height
    };

    static constexpr uint32_t kCapsFullscreenEffects = 1u << 3;
    // Device state words: 0 running; non-zero suspended.
    static constexpr int32_t kStateRunning = 0;
    static constexpr int32_t kStateInactive = 1;
    static constexpr int32_t kStateLostNotRestorable = -3;
    static constexpr int32_t kStateLostNotResettable = -4;

    PCDeviceManager();
    ~PCDeviceManager();

    void AddRef() { ++m_refCount; }
    // Deletes the manager when the last reference goes; clears the global.
    void Release();
    int32_t RefCount() const { return m_refCount; }

    // Re-reads the adapter information (the settings dialog asks before filling).
    void EnumerateAdapters();
    // Replaces the adapters (tests and tools describe hardware this way).
    void SetAdapters(std::vector<Adapter> adapters) { m_adapters = std::move(adapters); }
    const std::vector<Adapter>& Adapters() const { return m_adapters; }

    int32_t GetModeCount(int32_t adapter) const;
    const Resolution* GetMode(int32_t adapter, int32_t index) const;
    // The mode id of (width, height, refresh rate); a rate of 0 takes any
    // rate (the first listed). 0 when the adapter has no such mode.
    uint32_t FindDisplayMode(int32_t adapter, int32_t width, int32_t height, int32_t refreshRate) const;
    bool GetAdapterRect(int32_t adapter, WindowRect& out) const;

    bool ValidateSettings(const Settings& settings) const;

    // Makes (or remakes) the device on `window` with `settings`.
    bool CreateDevice(WindowHandle window, bool openGLWindow, const Settings& settings);
    // Applies new settings to the existing device.
    bool ResetDevice(const Settings& settings);
    // Restores a lost device when it can; nothing is ever lost here.
    void CheckDevice();
    void DestroyDevice();
    GfxDevice* Device() const { return m_device.get(); }

    int32_t State() const { return m_state; }
    // The window layer reports focus changes: an inactive window suspends the device.
    void SetWindowActive(bool active);
    void SetState(int32_t state) { m_state = state; }

    bool LoadDebugRuntime() const { return false; }
    const Settings& CurrentSettings() const { return m_settings; }
    Settings& CurrentSettings() { return m_settings; }
    uint32_t CallbackWord() const { return m_callbackWord; }

    // Rebuilds the display's gamma ramp from the current settings' brightness
    // and contrast. The window layer has no gamma control yet: the ramp's
    // inputs are kept (and counted) for when it does.
    void UpdateGammaRamp();
    struct GammaRampInputs {
        float brightness = 0.5f;
        float contrast = 0.5f;
        uint32_t updates = 0;
    };
    const GammaRampInputs& GammaRamp() const { return m_gammaRamp; }

private:
    GammaRampInputs m_gammaRamp;
    int32_t m_refCount = 1;
    int32_t m_state = kStateRunning;
    uint32_t m_callbackWord = 0;
    Settings m_settings;
    std::vector<Adapter> m_adapters;
    std::unique_ptr<GfxDevice> m_device;
};

// Creates the device manager (one reference) or adds a reference to it. Null
// when no adapter can be found.
PCDeviceManager* AcquireDeviceManager();
// The manager, or null before it exists and after its last release.
PCDeviceManager* GetDeviceManager();

// Registers the apply routines of the game options the device manager owns:
// brightness (4) and contrast (5), each held to 0-1 before it reaches the
// settings and the gamma ramp.
void PCDeviceManager_RegisterGameOptions();

// Builds one adapter record from what the graphics layer reports.
PCDeviceManager::Adapter DescribeAdapter(const GfxAdapterInfo& info);

// Listens to the device manager for device loss and reset.
class DeviceCallback {
public:
    explicit DeviceCallback(uint32_t callbackWord) : m_callbackWord(callbackWord) {}
    uint32_t CallbackWord() const { return m_callbackWord; }

private:
    uint32_t m_callbackWord;
};

// The render device's shell-facing words.
class PCRenderDevice {
public:
    int32_t presentMode = 0;
    int32_t frameMode = 0;
    // Raised while the device is inside its present: the pump then leaves the
    // device check alone.
    uint8_t inPresent = 0;
};
PCRenderDevice& GetRenderDevice();

}  // namespace qel
