// The device manager: the one owner of the graphics system for the whole
// program. It lists the adapters once (identifier, capabilities, formats,
// multisample modes, display modes), validates a settings record against
// them, builds the presentation parameters, and creates or releases the
// device. Device-owned resources (PCInternalResource) are told about device
// creation and loss through its list. Reference counted; main thread only,
// except that the submission job draws with the device while its busy flag is
// raised.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/gfx_api.h"
#include "platform/gfx/gfx_device.h"
#include "platform/window/window_system.h"

namespace qel {

class PCColorSurface;
class PCDepthSurface;
class PCInternalResource;
class PCRenderContext;
class PCStateManager;
class PCSurface;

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
        int32_t antiAliasing = 0;     // one multisample bit (see kMultisampleRows)
        int32_t textureDetail = 0;    // top mip levels to drop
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

        // Floats compare by value here; the settings-change logic compares bits.
        bool operator==(const Settings&) const = default;
    };

    // One refresh rate of a resolution.
    struct DisplayMode {
        uint32_t modeId = 0;
        int32_t refreshRate = 0;  // Hz, low 8 bits
    };
    // A display-mode group: one resolution and its refresh rates, in the
    // order the system lists them.
    struct Resolution {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<DisplayMode> modes;
    };
    // One usable adapter.
    struct Adapter {
        uint32_t ordinal = 0;
        std::string description;                 // display name: "%s" or "%s (%d)" with two or more adapters
        gfx::AdapterIdentifier gfxIdentifier;    // driver, description, vendor and device ids
        uint8_t identifier[16] = {};             // the device identifier GUID
        uint32_t capabilityFlags = 0;            // kCaps* bits
        int32_t maxFilterLevel = 0;              // best texture filter: 0, 1, 2, or 2 + anisotropy degree
        uint32_t displayFormat = 0;
        uint32_t backBufferFormat = 0;
        uint32_t depthFormat = 0;
        uint32_t readableDepthFormat = 0;        // "INTZ", "RAWZ" or 0
        uint32_t multisampleFlags = 0;           // one bit per usable kMultisampleRows row
        uint32_t stretchFilter = 0;              // 2 linear, 1 point, 0 none
        WindowRect rect;                         // the monitor
        int32_t desktopWidth = 0, desktopHeight = 0, desktopRefreshRate = 0;
        std::vector<Resolution> resolutions;
        uint32_t vertexShaderVersion = 0;        // major << 8 | minor
        uint32_t pixelShaderVersion = 0;
    };

    struct MultisampleRow {
        uint32_t bit;
        gfx::MultisampleType type;
        uint32_t quality;
        uint32_t onlyVendor;  // 0: any
        uint32_t notVendor;   // 0: none
    };
    static const MultisampleRow kMultisampleRows[8];
    static constexpr uint32_t kVendorWorkaround = 0x10DE;
    static constexpr uint32_t kFourCCCopm = gfx::MakeFourCC('C', 'O', 'P', 'M');

    static constexpr uint32_t kCapsNonPow2 = 1u << 0;
    static constexpr uint32_t kCapsMipmaps = 1u << 1;
    static constexpr uint32_t kCapsDynamicTextures = 1u << 2;
    static constexpr uint32_t kCapsFullscreenEffects = 1u << 3;

    // Device state words.
    static constexpr int32_t kStateRunning = 0;
    static constexpr int32_t kStateInactive = 1;       // the window lost focus
    static constexpr int32_t kStateNoDevice = -1;      // none yet, or being created
    static constexpr int32_t kStateLost = -2;          // waiting for reset
    static constexpr int32_t kStateLostNotRestorable = -3;  // creation, reset or validation failed
    static constexpr int32_t kStateLostNotResettable = -4;  // creation refused by the graphics system
    static constexpr int32_t kStateNoSystem = -5;      // no graphics system object

    // Takes ownership of `system` (must list at least one adapter). Lists the
    // adapters; reads "LoadDebugRuntime" through the machine-settings hook.
    explicit PCDeviceManager(std::unique_ptr<gfx::IGfxSystem> system);
    ~PCDeviceManager();
    PCDeviceManager(const PCDeviceManager&) = delete;
    PCDeviceManager& operator=(const PCDeviceManager&) = delete;

    void AddRef() { ++m_refCount; }
    // Deletes the manager when the last reference goes; clears the accessor.
    void Release();
    int32_t RefCount() const { return m_refCount; }

    // Adapters.
    void EnumerateAdapters(bool force16Bit = false);
    int32_t GetAdapterCount() const { return static_cast<int32_t>(m_adapters.size()); }
    // The row's display name, or "<invalid>".
    const char* GetAdapterName(int32_t adapter) const;
    const std::vector<Adapter>& Adapters() const { return m_adapters; }
    // Replaces the adapter table (tests describe hardware this way).
    void SetAdapters(std::vector<Adapter> adapters);
    bool IsModeAvailable(int32_t adapter, uint32_t modeId) const;
    // A refresh of 0, or one no variant has, gives the group's first variant.
    uint32_t FindDisplayMode(int32_t adapter, int32_t width, int32_t height, int32_t refreshRate) const;
    int32_t GetDisplayModeCount(int32_t adapter) const;
    // Null for a bad adapter or group index.
    const Resolution* GetDisplayMode(int32_t adapter, int32_t group) const;
    int32_t GetModeCount(int32_t adapter) const { return GetDisplayModeCount(adapter); }
    const Resolution* GetMode(int32_t adapter, int32_t group) const { return GetDisplayMode(adapter, group); }
    bool GetAdapterMonitorRect(int32_t adapter, WindowRect& out) const;
    bool GetAdapterRect(int32_t adapter, WindowRect& out) const { return GetAdapterMonitorRect(adapter, out); }

    // Settings and device.
    bool ValidateSettings(const Settings& settings) const;
    bool BuildPresentParameters(const Settings& settings);
    bool CheckDepthStencilMatch(uint32_t renderTargetFormat) const;
    bool CheckFormatSupport(uint32_t format, uint32_t resourceType, uint32_t usage);
    // Creates the device on the focus window. The result is in State().
    bool CreateDevice(const Settings& settings);
    // Sets the focus window, then CreateDevice(settings).
    bool CreateDevice(WindowHandle window, bool openGLWindow, const Settings& settings);
    // Stores `state` and releases the device, unless the submission job has it busy.
    void ReleaseDevice(int32_t state);
    void DestroyDevice() { ReleaseDevice(kStateNoDevice); }
    // Applies a changed settings record with the least disruption: soft fields
    // (filter, aspect, brightness, contrast) only re-apply the gamma ramp;
    // resource fields re-make the device resources around the device; reset
    // fields also reset the device; any other field re-creates it. A failed
    // change falls back to the previous record. While the device is lost the
    // record waits as pending settings, applied by full re-creation at the
    // reset. A null window keeps the stored one.
    bool Init(WindowHandle window, const Settings& settings);
    // Called once a frame: true when the device can be used this frame. A
    // lost device moves the state to -2; a resettable one is reset (or
    // re-created) and the frame is still skipped. A refused data shader
    // (ReportRefusedShader) ends the game here.
    bool CheckDeviceLost();
    // Re-creates a failed device; true at once when the state is 0 or -2.
    bool RestoreDevice();
    // The apply routines of the brightness and contrast options: clamped to 0-1.
    void SetBrightness(float value);
    void SetContrast(float value);
    bool SettingsPending() const { return m_settingsPending; }
    const Settings& PendingSettings() const { return m_pendingSettings; }
    // Applies `settings` (Init with the stored window).
    bool ResetDevice(const Settings& settings) { return Init(nullptr, settings); }
    void CheckDevice() { CheckDeviceLost(); }
    // Equal field by field, floats by their bit patterns.
    static bool SameSettings(const Settings& a, const Settings& b);
    // Builds the gamma ramp of the current brightness and contrast and applies
    // it (nothing without a device). Both at 0.5 give the identity.
    void UpdateGammaRamp();
    static void BuildGammaRamp(const Settings& settings, gfx::GammaRamp& ramp);
    // Waits for the submission chain, only on the creating thread.
    void WaitForSubmission();
    // Installed by the render device: waits for its submission chain.
    void SetSubmissionWaiter(std::function<void()> wait) { m_waitSubmission = std::move(wait); }
    void SetSubmissionBusy(bool busy) { m_submissionBusy = busy; }
    bool SubmissionBusy() const { return m_submissionBusy; }

    // Device-owned resources.
    void RegisterResource(PCInternalResource* resource);
    void UnregisterResource(PCInternalResource* resource);
    bool CreateAttachedResources(bool full);
    void DestroyAttachedResources(bool full);
    bool IsCreatingAttachedResources() const { return m_creatingAttached; }
    PCInternalResource* FirstResource() const { return m_firstResource; }

    gfx::IGfxSystem* System() const { return m_system.get(); }
    gfx::IGfxDevice* Device() const { return m_device; }
    PCStateManager* StateManager() const { return m_stateManager; }
    // Made by the accessor right after construction.
    void CreateStateManager();
    int32_t State() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    // The window layer reports focus changes: an inactive window suspends the device.
    void SetWindowActive(bool active);
    // A shader of a data file that the device refused (any thread; the
    // submission job binds shaders): the file cannot be right, so the next
    // device check on the main thread ends the game naming it.
    void ReportRefusedShader(const std::string& file, const std::string& why);
    // Why the device cannot be used: what its state says, then what the
    // graphics system last gave as the reason, when it gave one.
    std::string FailureText() const;
    WindowHandle FocusWindow() const { return m_focusWindow; }
    void SetFocusWindow(WindowHandle window) { m_focusWindow = window; }
    bool LoadDebugRuntime() const { return m_debugRuntime; }
    const Settings& CurrentSettings() const { return m_settings; }
    Settings& CurrentSettings() { return m_settings; }
    const gfx::PresentParameters& PresentParameters() const { return m_presentParams; }
    const gfx::Caps& DeviceCaps() const { return m_caps; }
    uint32_t DeviceType() const { return m_deviceType; }
    uint32_t BehaviorFlags() const { return m_flags; }
    const Adapter* CurrentAdapter() const { return m_currentAdapter < 0 ? nullptr : &m_adapters[static_cast<size_t>(m_currentAdapter)]; }

    // Surface binding: colour target 0 and the depth-stencil surface the
    // device draws into. A set that names the bound device surface succeeds
    // at once; a failed set leaves nothing bound, so the next one sets again.
    bool SetRenderContext(PCRenderContext* context);
    bool SetColorSurface(PCColorSurface* surface);
    // Null unbinds.
    bool SetDepthSurface(PCDepthSurface* surface);
    void PushColorSurface(PCColorSurface* surface);
    // False (and nothing changes) on an empty stack.
    bool PopColorSurface();
    void PushDepthSurface(PCDepthSurface* surface);
    // Pops each stack that is not empty.
    void PopSurfaces();
    void RestoreContextColorSurface();
    void RestoreContextDepthSurface();
    // Forgets what is bound (a context or surface going away, a device reset).
    void ForgetBinding();
    // A surface object about to go: forgotten wherever it is bound or stacked.
    void ForgetSurface(const PCSurface* surface);
    // A depth surface is bound and the adapter's depth format has stencil.
    bool HasStencil() const;
    // Clears the whole target; depth and stencil flags are dropped without a
    // bound depth surface, the stencil flag without stencil.
    void Clear(uint32_t flags, uint32_t color, float depth, uint32_t stencil);
    // Filtered copies use the adapter's stretch filter, others none.
    void StretchRect(PCSurface* source, const gfx::Rect* sourceRect, PCSurface* destination,
                     const gfx::Rect* destinationRect, bool filtered);
    PCColorSurface* CurrentColorSurface() const { return m_boundColor; }
    PCDepthSurface* CurrentDepthSurface() const { return m_boundDepth; }
    PCRenderContext* CurrentRenderContext() const { return m_boundContext; }
    size_t ColorStackDepth() const { return m_colorSurfaceStack.size(); }

    // The inputs of the last gamma-ramp build (UpdateGammaRamp), counted.
    struct GammaRampInputs {
        float brightness = 0.5f;
        float contrast = 0.5f;
        uint32_t updates = 0;
    };
    const GammaRampInputs& GammaRamp() const { return m_gammaRamp; }

private:
    GammaRampInputs m_gammaRamp;
    std::unique_ptr<gfx::IGfxSystem> m_system;
    PCInternalResource* m_firstResource = nullptr;
    PCInternalResource* m_lastResource = nullptr;
    // Guards the list's links: the submission job makes resources too (stream
    // declarations are made when a drawable first needs one) while the game
    // thread makes and frees others as files stream in.
    std::mutex m_resourceListMutex;
    int32_t m_refCount = 0;
    // Read by the submission job.
    std::atomic<int32_t> m_state{kStateNoDevice};
    WindowHandle m_focusWindow = nullptr;
    gfx::IGfxDevice* m_device = nullptr;
    bool m_debugRuntime = false;
    gfx::Caps m_caps;
    bool m_creatingAttached = false;
    std::atomic<bool> m_submissionBusy{false};
    Settings m_settings;
    Settings m_pendingSettings;
    bool m_settingsPending = false;
    gfx::PresentParameters m_presentParams;
    uint32_t m_deviceType = gfx::kDeviceHardware;
    uint32_t m_flags = 0;
    std::vector<PCColorSurface*> m_colorSurfaceStack;
    std::vector<PCDepthSurface*> m_depthSurfaceStack;
    PCRenderContext* m_boundContext = nullptr;
    PCColorSurface* m_boundColor = nullptr;
    gfx::IGfxSurface* m_boundColorDevice = nullptr;  // not referenced: compared only
    PCDepthSurface* m_boundDepth = nullptr;
    gfx::IGfxSurface* m_boundDepthDevice = nullptr;
    PCStateManager* m_stateManager = nullptr;
    std::vector<Adapter> m_adapters;
    int32_t m_currentAdapter = -1;
    std::thread::id m_creatingThread;
    std::function<void()> m_waitSubmission;
    // Written by whichever thread saw the failure.
    mutable std::mutex m_failureMutex;
    std::string m_lastFailure;
    std::string m_refusedShaderFile;
    std::atomic<bool> m_shaderRefused{false};
};

// Creates the device manager on first use (null when the graphics system
// cannot start or no adapter can run pixel shader 3.0), then adds a reference.
PCDeviceManager* AcquireDeviceManager();
// Drops one reference.
void ReleaseDeviceManager();
// The manager, or null before it exists and after its last release.
PCDeviceManager* GetDeviceManager();

// Registers the apply routines of the game options the device manager owns:
// brightness (4) and contrast (5), each held to 0-1 before it reaches the
// settings and the gamma ramp.
void PCDeviceManager_RegisterGameOptions();

// Where the manager's graphics system comes from (tests install the null
// backend with scripted adapters). Null restores gfx::CreateGfxSystem.
using GfxSystemFactory = std::function<std::unique_ptr<gfx::IGfxSystem>()>;
void SetGfxSystemFactory(GfxSystemFactory factory);

// Machine-wide settings the manager reads (installed by the application):
// a 32-bit value under a key, false when missing.
using MachineDwordReader = bool (*)(const char* key, const char* name, uint32_t& out);
void SetMachineDwordReader(MachineDwordReader reader);

// Builds one adapter record from what the window layer reports (tests and
// tools describe hardware this way).
PCDeviceManager::Adapter DescribeAdapter(const GfxAdapterInfo& info);

}  // namespace qel
