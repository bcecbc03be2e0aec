/*
 * Reads the environment once per call, picks a backend and arms the requested fault in it. OpenGL
 * is tried first unless the null device is asked for by name, and the null device also takes over
 * when OpenGL yields no system. Refusing device creation works on either backend because it is a
 * wrapper put around the finished system.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gfx/gl_gfx.h"
#include "platform/gfx/null_gfx.h"

namespace qel::gfx {
namespace {

// Wraps a system so that every device creation is refused (VEMRA_GFX_FAULT=create).
class RefusingSystem final : public IGfxSystem {
public:
    // Takes ownership of `inner`, which must not be null: the queries below forward to it
    // unchecked.
    explicit RefusingSystem(std::unique_ptr<IGfxSystem> inner) : m_inner(std::move(inner)) {}
    const char* BackendName() const override { return m_inner->BackendName(); }
    uint32_t GetAdapterCount() override { return m_inner->GetAdapterCount(); }
    GfxResult GetAdapterIdentifier(uint32_t a, AdapterIdentifier& out) override { return m_inner->GetAdapterIdentifier(a, out); }
    GfxResult GetDeviceCaps(uint32_t a, uint32_t t, Caps& out) override { return m_inner->GetDeviceCaps(a, t, out); }
    GfxResult CheckDeviceFormat(uint32_t a, uint32_t t, uint32_t af, uint32_t u, uint32_t rt, uint32_t f) override {
        return m_inner->CheckDeviceFormat(a, t, af, u, rt, f);
    }
    GfxResult CheckDepthStencilMatch(uint32_t a, uint32_t t, uint32_t af, uint32_t rf, uint32_t df) override {
        return m_inner->CheckDepthStencilMatch(a, t, af, rf, df);
    }
    GfxResult CheckDeviceMultiSampleType(uint32_t a, uint32_t t, uint32_t f, bool w, MultisampleType m, uint32_t* q) override {
        return m_inner->CheckDeviceMultiSampleType(a, t, f, w, m, q);
    }
    uint32_t GetAdapterModeCount(uint32_t a, uint32_t f) override { return m_inner->GetAdapterModeCount(a, f); }
    GfxResult EnumAdapterModes(uint32_t a, uint32_t f, uint32_t i, DisplayMode& out) override {
        return m_inner->EnumAdapterModes(a, f, i, out);
    }
    GfxResult GetAdapterDisplayMode(uint32_t a, DisplayMode& out) override { return m_inner->GetAdapterDisplayMode(a, out); }
    bool GetAdapterMonitorRect(uint32_t a, Rect& out) override { return m_inner->GetAdapterMonitorRect(a, out); }
    // The inner system is not asked, so no device is made; `out` is cleared so the caller is not
    // left with an old pointer.
    GfxResult CreateDevice(uint32_t, uint32_t, void*, uint32_t, PresentParameters&, IGfxDevice** out) override {
        *out = nullptr;
        return kErrNotAvailable;
    }
    std::string LastError() const override { return "device creation refused (VEMRA_GFX_FAULT=create)"; }

private:
    std::unique_ptr<IGfxSystem> m_inner;
};

// The countdown of VEMRA_GFX_FAULT=beginscene[:N]: N refusals, every one without N.
int32_t BeginSceneFaults(const char* fault) {
    // "beginscene" gives -1, "beginscene:3" gives 3 and "beginscenes" gives 0. A negative N is
    // clamped to 0, so it cannot turn into the endless -1.
    if (!fault || std::strncmp(fault, "beginscene", 10) != 0) return 0;
    if (fault[10] == ':') return std::max(0, std::atoi(fault + 11));
    return fault[10] == '\0' ? -1 : 0;
}

}  // namespace

std::unique_ptr<IGfxSystem> CreateGfxSystem() {
    const char* backend = std::getenv("VEMRA_GFX");
    const char* fault = std::getenv("VEMRA_GFX_FAULT");
    const char* trace = std::getenv("VEMRA_GFX_TRACE");
    const bool refuse = fault && std::strcmp(fault, "create") == 0;
    const int32_t beginSceneFaults = BeginSceneFaults(fault);
    // "slowpresent:20" gives 20. The fault tests all match the start of the same string, so one
    // run has one kind of fault.
    const int32_t presentDelay =
        fault && std::strncmp(fault, "slowpresent:", 12) == 0 ? std::max(0, std::atoi(fault + 12)) : 0;
    std::unique_ptr<IGfxSystem> system;
    if (!backend || std::strcmp(backend, "null") != 0) system = CreateGlGfxSystem(beginSceneFaults, presentDelay);
    if (!system) {
        auto null = std::make_unique<NullGfxSystem>();
        // A variable that is set but empty counts as no trace file.
        if (trace && *trace)
            null->SetTracePath(trace);
        else
            null->Log().SetRecording(false);
        if (fault && std::strncmp(fault, "lost:", 5) == 0) {
            // atoi stops at the second colon: "lost:5:2" stores 5 here and 2 below.
            null->Faults().lostAtPresent = std::atoi(fault + 5);
            // "lost:N:M": M lost answers before the device can be reset.
            if (const char* count = std::strchr(fault + 5, ':')) null->Faults().lostTests = std::max(0, std::atoi(count + 1));
        }
        null->Faults().presentDelayMs = presentDelay;
        null->Faults().failBeginScene = beginSceneFaults;
        system = std::move(null);
    }
    // Comes last so that it covers whichever backend was chosen; `system` is set by now.
    if (refuse) system = std::make_unique<RefusingSystem>(std::move(system));
    return system;
}

}  // namespace qel::gfx
