// The null backend: scripted adapters, a device that draws nothing and records
// every call in a GfxCallLog, and a fault injector tests and VEMRA_GFX_FAULT
// drive. Thread-safe as far as the log and the faults go.
#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "platform/gfx/gfx_api.h"
#include "platform/gfx/gfx_call_log.h"

namespace qel::gfx {

// What one scripted adapter reports.
struct NullAdapter {
    AdapterIdentifier identifier;
    Caps caps;
    bool identifierFails = false;
    bool capsFail = false;
    std::vector<uint32_t> displayFormats;        // formats the display may run in
    std::vector<uint32_t> renderTargetFormats;   // render-target surfaces and textures
    std::vector<uint32_t> depthFormats;          // depth-stencil surfaces
    std::vector<uint32_t> depthTextureFormats;   // depth-stencil textures ("INTZ", "RAWZ")
    std::vector<uint32_t> textureFormats;        // plain textures
    uint32_t qualityLevels[17] = {};             // by sample count; 0 unsupported
    std::vector<DisplayMode> modes;              // format 0 matches every display format
    DisplayMode desktop{1920, 1080, 60, kFmtX8R8G8B8};
    bool hasMonitor = true;
    Rect monitor{0, 0, 1920, 1080};
};

// A pixel shader 3.0 adapter with the common formats, 2x/4x multisampling,
// INTZ depth textures and modes from 640 x 480 to 1920 x 1080 at 60 Hz.
NullAdapter DefaultNullAdapter(const char* description = "Null device");

// Faults, shared by the system and its devices. Counters count down per hit;
// -1 means every time.
struct NullFaults {
    std::atomic<bool> refuseCreate{false};
    std::atomic<int32_t> failResourceCreation{0};
    std::atomic<int32_t> failLock{0};
    std::atomic<int32_t> failReset{0};
    std::atomic<int32_t> failDraw{0};  // DrawIndexedPrimitive fails (after logging the call)
    std::atomic<int32_t> failBeginScene{0};  // BeginScene fails (after logging the call)
    // From the lostAtPresent-th present on (1-based; 0 off) the cooperative-level
    // test answers lost lostTests times, then not-reset until Reset.
    std::atomic<int32_t> lostAtPresent{0};
    std::atomic<int32_t> lostTests{5};
    // Forces the answers directly.
    std::atomic<bool> lost{false};
    std::atomic<bool> notReset{false};
    // Every present takes this long (milliseconds): a frame submission is
    // still in flight while the main thread goes on.
    std::atomic<int32_t> presentDelayMs{0};
    // Called by every present before it presents, on the presenting thread:
    // a test holds a frame submission in flight there for as long as it needs.
    std::atomic<void (*)(void* user)> presentHook{nullptr};
    std::atomic<void*> presentHookUser{nullptr};
    // Called by every resource creation and by the destruction of every buffer
    // and surface, on the calling thread: a test checks there what the caller
    // holds while it calls the device.
    std::atomic<void (*)(void* user)> resourceHook{nullptr};
    std::atomic<void*> resourceHookUser{nullptr};
};

class NullGfxSystem final : public IGfxSystem {
public:
    explicit NullGfxSystem(std::vector<NullAdapter> adapters = {DefaultNullAdapter()});
    ~NullGfxSystem() override;

    NullFaults& Faults() { return *m_faults; }
    GfxCallLog& Log() { return *m_log; }
    std::shared_ptr<GfxCallLog> SharedLog() const { return m_log; }
    std::vector<NullAdapter>& Adapters() { return m_adapters; }
    // Writes the call log to `path` when the system is destroyed.
    void SetTracePath(std::string path) { m_tracePath = std::move(path); }

    const char* BackendName() const override { return "null"; }
    uint32_t GetAdapterCount() override;
    GfxResult GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& out) override;
    GfxResult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, Caps& out) override;
    GfxResult CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                                uint32_t resourceType, uint32_t format) override;
    GfxResult CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                     uint32_t renderTargetFormat, uint32_t depthFormat) override;
    GfxResult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t format, bool windowed,
                                         MultisampleType type, uint32_t* qualityLevels) override;
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override;
    GfxResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& out) override;
    GfxResult GetAdapterDisplayMode(uint32_t adapter, DisplayMode& out) override;
    bool GetAdapterMonitorRect(uint32_t adapter, Rect& out) override;
    GfxResult CreateDevice(uint32_t adapter, uint32_t deviceType, void* window, uint32_t behaviorFlags,
                           PresentParameters& params, IGfxDevice** out) override;

private:
    const NullAdapter* At(uint32_t adapter) const {
        return adapter < m_adapters.size() ? &m_adapters[adapter] : nullptr;
    }
    std::vector<NullAdapter> m_adapters;
    std::shared_ptr<NullFaults> m_faults;
    std::shared_ptr<GfxCallLog> m_log;
    std::shared_ptr<std::atomic<uint32_t>> m_serials;
    std::string m_tracePath;
};

}  // namespace qel::gfx
