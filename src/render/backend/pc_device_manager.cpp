/*
 * Picks a Direct3D adapter and display mode, creates the device on it, and brings that device back
 * after it is lost or its settings change. Enumeration fills an adapter table, and validation,
 * mode lookup and present parameters all work from it. Device creation, reset and release walk one
 * linked list of registered resources, so these are rebuilt or dropped in step with the device.
 * m_state carries the outcome from one path to the next. The manager must be acquired first, then
 * given settings through Init; after that CheckDeviceLost has to be called repeatedly, because a
 * lost device is recovered there.
 */
#include "render/backend/pc_device_manager.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "core/options/game_options.h"
#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "render/backend/pc_internal_resource.h"
#include "render/backend/pc_state_manager.h"

namespace qel {
namespace {

// Set by AcquireDeviceManager and cleared by the destructor, so GetDeviceManager returns null
// again once the last reference is gone.
PCDeviceManager* g_deviceManager = nullptr;
GfxSystemFactory g_factory;
// Read only in the PCDeviceManager constructor, so it has to be installed before the first
// AcquireDeviceManager call to have an effect.
MachineDwordReader g_machineReader = nullptr;

// Major version in the high byte, minor in the low one: 0x300 is 3.0. ValidateSettings compares it
// with the converted versions stored in the adapter, not with the raw caps values.
constexpr uint32_t kShaderModel3 = 0x300;

// Adapters whose pixel-shader compiler optimisations must be switched off
// (vendor kVendorWorkaround only). Rows are matched by PCI device id.
constexpr uint16_t kWorkaroundDeviceIds[] = {
    0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F8, 0x00F9, 0x02E0, 0x02E1, 0x02E2, 0x02E3, 0x02E4, 0x0240,
    0x0241, 0x0242, 0x0245, 0x03D0, 0x03D1, 0x03D2, 0x03D5, 0x053A, 0x053B, 0x053E, 0x07E0, 0x07E1, 0x07E2, 0x07E3,
    0x07E5, 0x0090, 0x0091, 0x0092, 0x0093, 0x0095, 0x009D, 0x0290, 0x0291, 0x0292, 0x0293, 0x0294, 0x0295, 0x029C,
    0x029D, 0x029E, 0x029F, 0x01D0, 0x01D1, 0x01D3, 0x01DD, 0x01DE, 0x01DF, 0x0390, 0x0391, 0x0392, 0x0393, 0x0394,
    0x0395, 0x039E, 0x040E, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0047, 0x0048, 0x004E, 0x00C0, 0x00C1,
    0x00C2, 0x00C3, 0x00CD, 0x00CE, 0x0140, 0x0141, 0x0142, 0x0143, 0x0145, 0x0147, 0x014A, 0x014C, 0x014D, 0x014E,
    0x014F, 0x0160, 0x0161, 0x0162, 0x0163, 0x0169, 0x016A, 0x0221, 0x0222, 0x0046, 0x0211, 0x0212, 0x0215, 0x0218,
};
// Stops the build when a row is lost or added by accident; a deliberate change to the table must
// change this count too.
static_assert(sizeof kWorkaroundDeviceIds / sizeof kWorkaroundDeviceIds[0] == 98);

// Listed in order of preference: enumeration takes the first format that passes both of its
// checks, so 16-bit depth is used only when the four before it fail.
constexpr uint32_t kDepthFormats[] = {gfx::kFmtD24S8, gfx::kFmtD24X4S4, gfx::kFmtD24FS8, gfx::kFmtD15S1, gfx::kFmtD16};
// Special formats whose depth can be sampled as a texture. They are therefore probed as textures,
// while the list above is probed as surfaces.
constexpr uint32_t kReadableDepthFormats[] = {gfx::kFmtINTZ, gfx::kFmtRAWZ};

bool IsZero(const uint8_t (&id)[16]) {
    for (uint8_t b : id)
        if (b) return false;
    return true;
}

// Turns caps into the filter scale that ValidateSettings uses as a ceiling. 1 and 2 are linear
// without and with mipmap blending, and anisotropic levels are the supported power of two plus 2.
// A maximum of 12 is rounded down to 8 and gives 10; a maximum of 16 gives 18.
int32_t BestFilter(const gfx::Caps& caps) {
    const uint32_t f = caps.textureFilterCaps;
    if (f & (gfx::kFcMinAnisotropic | gfx::kFcMagAnisotropic)) {
        const uint32_t a = caps.maxAnisotropy;
        if (a >= 16) return 18;
        if (a >= 8) return 10;
        if (a >= 4) return 6;
        if (a > 1) return 4;
        if (a == 1) return 3;
        return 0;
    }
    if (f & (gfx::kFcMinLinear | gfx::kFcMagLinear)) return (f & gfx::kFcMipLinear) ? 2 : 1;
    return 0;
}

}  // namespace

// Each row ties a setting bit to a sample type and quality. The bits must agree with the
// antiAliasing switch in BuildPresentParameters: bit 16, for example, means type 4 with quality 2
// in both places. Bits 8 and 32 ask for the same type and quality and are kept apart by vendor
// alone.
const PCDeviceManager::MultisampleRow PCDeviceManager::kMultisampleRows[8] = {
    {1, 2, 0, 0, 0},
    {2, 4, 0, 0, 0},
    {4, 6, 0, 0, 0},
    {8, 8, 0, 0, kVendorWorkaround},
    {16, 4, 2, kVendorWorkaround, 0},
    {32, 8, 0, kVendorWorkaround, 0},
    {64, 4, 4, kVendorWorkaround, 0},
    {128, 8, 2, kVendorWorkaround, 0},
};

PCDeviceManager::PCDeviceManager(std::unique_ptr<gfx::IGfxSystem> system) : m_system(std::move(system)) {
    m_colorSurfaceStack.reserve(16);
    m_depthSurfaceStack.reserve(16);
    // WaitForSubmission compares against this id, so the thread that constructs the manager is the
    // one that can wait for submissions.
    m_creatingThread = std::this_thread::get_id();
    uint32_t debugRuntime = 0;
    // A missing reader, a missing value and a value of zero all leave the debug flag untouched.
    if (g_machineReader && g_machineReader("SOFTWARE\\Microsoft\\Direct3D", "LoadDebugRuntime", debugRuntime) &&
        debugRuntime != 0) {
        m_debugRuntime = true;
        QEL_DPRINTF(g_dcRender,
                    "Using D3D Debug Runtime. Reduced performance and feature loss will be experienced. (No hardware "
                    "shadow maps).\n");
    }
    EnumerateAdapters(false);
}

// The device goes first, while the resources are still linked, so that each one gets its
// OnDestroyDevice call before the list is taken apart.
PCDeviceManager::~PCDeviceManager() {
    ReleaseDevice(kStateNoDevice);
    delete m_stateManager;
    m_stateManager = nullptr;
    // Resources still listed outlive the manager: unlink them so their
    // destructors find nothing to do.
    for (PCInternalResource* r = m_firstResource; r;) {
        PCInternalResource* next = r->m_next;
        r->m_prev = r->m_next = nullptr;
        r->m_listed = false;
        r = next;
    }
    m_firstResource = m_lastResource = nullptr;
    if (g_deviceManager == this) g_deviceManager = nullptr;
}

void PCDeviceManager::Release() {
    if (--m_refCount <= 0) delete this;
}

void PCDeviceManager::CreateStateManager() {
    if (!m_stateManager) m_stateManager = new PCStateManager();
}

// Replaces the enumerated table. The current index is dropped as well, because it would point into
// the old table.
void PCDeviceManager::SetAdapters(std::vector<Adapter> adapters) {
    m_adapters = std::move(adapters);
    m_currentAdapter = -1;
}

// Builds the table from scratch. An adapter is left out if its identifier or caps can't be read or
// if it lacks pixel shader 3.0. With force16Bit the 32-bit formats are not tried at all.
void PCDeviceManager::EnumerateAdapters(bool force16Bit) {
    m_adapters.clear();
    m_currentAdapter = -1;
    gfx::IGfxSystem& sys = *m_system;
    const uint32_t count = sys.GetAdapterCount();
    for (uint32_t ordinal = 0; ordinal < count; ++ordinal) {
        Adapter a;
        // The ordinal is the graphics system's own number. Skipped adapters leave gaps, so it can
        // differ from the index in m_adapters: if ordinal 0 is skipped, ordinal 1 sits at index 0.
        // Settings hold the index; calls into the graphics system need the ordinal.
        a.ordinal = ordinal;
        if (!gfx::Succeeded(sys.GetAdapterIdentifier(ordinal, a.gfxIdentifier))) continue;
        gfx::Caps caps;
        if (!gfx::Succeeded(sys.GetDeviceCaps(ordinal, m_deviceType, caps))) continue;
        if (caps.pixelShaderVersion < gfx::PixelShaderVersion(3, 0)) continue;
        std::memcpy(a.identifier, a.gfxIdentifier.deviceIdentifier, 16);

        // The Pow2 cap is a restriction, so its absence means any size works. The conditional cap
        // relaxes it for limited use, which is accepted here too. Fullscreen effects are offered
        // only when one of these holds.
        const bool nonPow2 = !(caps.textureCaps & gfx::kPtexPow2) || (caps.textureCaps & gfx::kPtexNonPow2Conditional);
        if (nonPow2) a.capabilityFlags |= kCapsNonPow2 | kCapsFullscreenEffects;
        if (caps.textureCaps & gfx::kPtexMipmap) a.capabilityFlags |= kCapsMipmaps;
        if (caps.caps2 & gfx::kCaps2DynamicTextures) a.capabilityFlags |= kCapsDynamicTextures;
        a.maxFilterLevel = BestFilter(caps);

        // Room for the whole description and " (N)" with any int N, so the name is never cut.
        char name[sizeof a.gfxIdentifier.description + sizeof " (-2147483648)"];
        a.gfxIdentifier.description[sizeof a.gfxIdentifier.description - 1] = '\0';
        // The number is added only when there are several adapters, and counts from 1 over all
        // ordinals: ordinal 1 of two becomes "(2)" even if ordinal 0 was skipped.
        if (count >= 2)
            std::snprintf(name, sizeof name, "%s (%d)", a.gfxIdentifier.description, static_cast<int>(ordinal + 1));
        else
            std::snprintf(name, sizeof name, "%s", a.gfxIdentifier.description);
        a.description = name;

        // The display format has to be settled here, because the depth, multisample and mode
        // queries below are all asked relative to it.
        if (!force16Bit && gfx::Succeeded(sys.CheckDeviceFormat(ordinal, m_deviceType, gfx::kFmtX8R8G8B8,
                                                                gfx::kUsageRenderTarget, gfx::kRtypeSurface,
                                                                gfx::kFmtA8R8G8B8))) {
            a.displayFormat = gfx::kFmtX8R8G8B8;
            a.backBufferFormat = gfx::kFmtA8R8G8B8;
        } else if (gfx::Succeeded(sys.CheckDeviceFormat(ordinal, m_deviceType, gfx::kFmtR5G6B5, gfx::kUsageRenderTarget,
                                                        gfx::kRtypeSurface, gfx::kFmtR5G6B5))) {
            a.displayFormat = gfx::kFmtR5G6B5;
            a.backBufferFormat = gfx::kFmtR5G6B5;
        }

        for (uint32_t f : kDepthFormats) {
            // Two separate questions: whether the format exists as a depth surface in this display
            // mode, and whether it can be paired with the chosen back buffer. Both must hold.
            if (gfx::Succeeded(sys.CheckDeviceFormat(ordinal, m_deviceType, a.displayFormat, gfx::kUsageDepthStencil,
                                                     gfx::kRtypeSurface, f)) &&
                gfx::Succeeded(sys.CheckDepthStencilMatch(ordinal, m_deviceType, a.displayFormat, a.backBufferFormat, f))) {
                a.depthFormat = f;
                break;
            }
        }
        for (uint32_t f : kReadableDepthFormats) {
            if (gfx::Succeeded(sys.CheckDeviceFormat(ordinal, m_deviceType, a.displayFormat, gfx::kUsageDepthStencil,
                                                     gfx::kRtypeTexture, f)) &&
                gfx::Succeeded(sys.CheckDepthStencilMatch(ordinal, m_deviceType, a.displayFormat, a.backBufferFormat, f))) {
                a.readableDepthFormat = f;
                break;
            }
        }

        const uint32_t vendor = a.gfxIdentifier.vendorId;
        for (const MultisampleRow& row : kMultisampleRows) {
            if (row.onlyVendor && vendor != row.onlyVendor) continue;
            if (row.notVendor && vendor == row.notVendor) continue;
            // The counts start at zero, so a query that writes nothing rejects the row, even one
            // with quality 0.
            uint32_t displayLevels = 0, depthLevels = 0;
            sys.CheckDeviceMultiSampleType(ordinal, gfx::kDeviceHardware, a.displayFormat, false, row.type, &displayLevels);
            sys.CheckDeviceMultiSampleType(ordinal, gfx::kDeviceHardware, a.depthFormat, false, row.type, &depthLevels);
            // Quality is an index below the reported number of levels, so quality 2 needs at least
            // 3 levels. Colour and depth must both offer it, since the two surfaces are used
            // together with the same multisampling.
            if (row.quality < displayLevels && row.quality < depthLevels) a.multisampleFlags |= row.bit;
        }

        const uint32_t modes = sys.GetAdapterModeCount(ordinal, a.displayFormat);
        for (uint32_t i = 0; i < modes; ++i) {
            gfx::DisplayMode m;
            if (!gfx::Succeeded(sys.EnumAdapterModes(ordinal, a.displayFormat, i, m))) continue;
            if (m.width < 640 || m.height < 480) continue;
            const auto w = static_cast<int32_t>(m.width), h = static_cast<int32_t>(m.height);
            // Modes are grouped by size, with one Resolution for each width and height and the
            // refresh rates beneath it. Groups keep the order in which sizes are first reported,
            // which matters because BuildPresentParameters falls back to the first group.
            auto it = std::find_if(a.resolutions.begin(), a.resolutions.end(),
                                   [&](const Resolution& r) { return r.width == w && r.height == h; });
            if (it == a.resolutions.end()) {
                a.resolutions.push_back({w, h, {}});
                it = a.resolutions.end() - 1;
            }
            // The mode id has eight bits for the rate. The stored rate is cut the same way, so
            // that IsModeAvailable finds it again when it unpacks an id.
            const int32_t rate = static_cast<int32_t>(m.refreshRate & 0xFF);
            it->modes.push_back({MakeFullscreenModeId(w, h, rate), rate});
        }
        gfx::DisplayMode desktop;
        if (gfx::Succeeded(sys.GetAdapterDisplayMode(ordinal, desktop))) {
            a.desktopWidth = static_cast<int32_t>(desktop.width);
            a.desktopHeight = static_cast<int32_t>(desktop.height);
            a.desktopRefreshRate = static_cast<int32_t>(desktop.refreshRate);
        }

        gfx::Rect monitor;
        if (sys.GetAdapterMonitorRect(ordinal, monitor)) a.rect = {monitor.left, monitor.top, monitor.right, monitor.bottom};
        a.vertexShaderVersion = gfx::ShaderVersionNumber(caps.vertexShaderVersion);
        a.pixelShaderVersion = gfx::ShaderVersionNumber(caps.pixelShaderVersion);
        const uint32_t s = caps.stretchRectFilterCaps;
        // Linear gives 2, point gives 1 and neither gives 0; support for either minification or
        // magnification is enough.
        a.stretchFilter = (s & (gfx::kFcMinLinear | gfx::kFcMagLinear)) ? 2 : (s & (gfx::kFcMinPoint | gfx::kFcMagPoint)) ? 1 : 0;
        m_adapters.push_back(std::move(a));
    }
}

const char* PCDeviceManager::GetAdapterName(int32_t adapter) const {
    if (adapter < 0 || adapter >= GetAdapterCount()) return "<invalid>";
    return m_adapters[static_cast<size_t>(adapter)].description.c_str();
}

// Unpacks the id and looks for the same size and rate in the table. Width is in the low 12 bits,
// height in the next 12 and rate in the top 8: 0x3C438780 gives 1920 by 1080 at 60. Id 0 matches
// no enumerated mode, because sizes below 640 by 480 are dropped.
bool PCDeviceManager::IsModeAvailable(int32_t adapter, uint32_t modeId) const {
    if (adapter < 0 || adapter >= GetAdapterCount()) return false;
    const auto w = static_cast<int32_t>(modeId & 0xFFF), h = static_cast<int32_t>((modeId >> 12) & 0xFFF);
    const auto rate = static_cast<int32_t>(modeId >> 24);
    for (const Resolution& r : m_adapters[static_cast<size_t>(adapter)].resolutions) {
        if (r.width != w || r.height != h) continue;
        for (const DisplayMode& m : r.modes)
            if (m.refreshRate == rate) return true;
    }
    return false;
}

// A rate of 0 means no preference. If the size exists but the wanted rate does not, the first mode
// of that size is returned, so a caller that needs the exact rate must check the result. 0 means
// the size was not found.
uint32_t PCDeviceManager::FindDisplayMode(int32_t adapter, int32_t width, int32_t height, int32_t refreshRate) const {
    if (adapter < 0 || adapter >= GetAdapterCount()) return 0;
    for (const Resolution& r : m_adapters[static_cast<size_t>(adapter)].resolutions) {
        if (r.width != width || r.height != height || r.modes.empty()) continue;
        if (refreshRate != 0)
            for (const DisplayMode& m : r.modes)
                if (m.refreshRate == refreshRate) return m.modeId;
        return r.modes.front().modeId;
    }
    return 0;
}

int32_t PCDeviceManager::GetDisplayModeCount(int32_t adapter) const {
    if (adapter < 0 || adapter >= GetAdapterCount()) return 0;
    return static_cast<int32_t>(m_adapters[static_cast<size_t>(adapter)].resolutions.size());
}

// The pointer leads into the adapter table and is valid only until EnumerateAdapters or
// SetAdapters replaces it.
const PCDeviceManager::Resolution* PCDeviceManager::GetDisplayMode(int32_t adapter, int32_t group) const {
    if (group < 0 || group >= GetDisplayModeCount(adapter)) return nullptr;
    return &m_adapters[static_cast<size_t>(adapter)].resolutions[static_cast<size_t>(group)];
}

bool PCDeviceManager::GetAdapterMonitorRect(int32_t adapter, WindowRect& out) const {
    if (adapter < 0 || adapter >= GetAdapterCount()) return false;
    const Adapter& a = m_adapters[static_cast<size_t>(adapter)];
    gfx::Rect r;
    // An empty rectangle means none was recorded for this adapter, so the graphics system is asked
    // now. The answer is not stored, and the next call asks again.
    if (m_system && a.rect.Width() == 0 && a.rect.Height() == 0) {
        if (!m_system->GetAdapterMonitorRect(a.ordinal, r)) return false;
        out = {r.left, r.top, r.right, r.bottom};
        return true;
    }
    out = a.rect;
    return out.Width() > 0 && out.Height() > 0;
}

// Checks settings against the adapter table without touching the device or m_state, so Init can
// refuse them while the running device carries on.
bool PCDeviceManager::ValidateSettings(const Settings& s) const {
    if (!m_system || s.adapterIndex < 0 || s.adapterIndex >= GetAdapterCount()) return false;
    const Adapter& a = m_adapters[static_cast<size_t>(s.adapterIndex)];
    // Adapter indexes can shift between runs. A stored identifier ties the settings to one
    // particular adapter, and a mismatch rejects them.
    if (!IsZero(s.adapterIdentifier) && std::memcmp(s.adapterIdentifier, a.identifier, 16) != 0) return false;
    if (!IsModeAvailable(s.adapterIndex, s.fullscreenModeId)) return false;
    // 256 is let through whatever the adapter's ceiling is.
    if (s.bestTextureFilter > a.maxFilterLevel && s.bestTextureFilter != 256) return false;
    if (s.disableNonPow2Textures) {
        // Fullscreen effects depend on textures of non-power-of-two size, so asking for them while
        // switching such textures off is a contradiction.
        if (s.enableFullscreenEffects) return false;
    } else if (s.enableFullscreenEffects && !(a.capabilityFlags & kCapsFullscreenEffects)) {
        return false;
    }
    return a.vertexShaderVersion >= kShaderModel3 && a.pixelShaderVersion >= kShaderModel3;
}

// Fills m_presentParams, which is used for creation here and again for each later Reset. A bad
// adapter or mode also sets m_state to kStateLostNotRestorable, so callers need not do so after a
// false result.
bool PCDeviceManager::BuildPresentParameters(const Settings& s) {
    m_presentParams = gfx::PresentParameters{};
    gfx::PresentParameters& p = m_presentParams;
    // The two-refresh interval wins over plain vsync when both are set.
    p.presentationInterval = s.presentationIntervalTwo ? gfx::kPresentIntervalTwo
                             : s.enableVSync           ? gfx::kPresentIntervalOne
                                                       : gfx::kPresentIntervalImmediate;
    // This counts back buffers beside the one on screen: triple buffering is two of them plus the
    // front buffer.
    p.backBufferCount = s.enableTripleBuffer ? 2 : 1;
    switch (s.antiAliasing) {
        case 1: p.multiSampleType = 2; break;
        case 2: p.multiSampleType = 4; break;
        case 4: p.multiSampleType = 6; break;
        case 8: case 32: p.multiSampleType = 8; break;
        case 16: p.multiSampleType = 4; p.multiSampleQuality = 2; break;
        case 64: p.multiSampleType = 4; p.multiSampleQuality = 4; break;
        case 128: p.multiSampleType = 8; p.multiSampleQuality = 2; break;
        default: break;
    }
    if (s.adapterIndex < 0 || s.adapterIndex >= GetAdapterCount()) {
        m_state = kStateLostNotRestorable;
        return false;
    }
    const Adapter& a = m_adapters[static_cast<size_t>(s.adapterIndex)];
    uint32_t mode = s.fullscreenModeId;
    // Mode 0 selects the first listed size and rate. This serves direct CreateDevice calls;
    // ValidateSettings turns mode 0 away before Init gets this far.
    if (mode == 0) {
        if (a.resolutions.empty() || a.resolutions.front().modes.empty()) {
            m_state = kStateLostNotRestorable;
            return false;
        }
        mode = a.resolutions.front().modes.front().modeId;
    } else if (!IsModeAvailable(s.adapterIndex, mode)) {
        m_state = kStateLostNotRestorable;
        return false;
    }
    p.backBufferWidth = mode & 0xFFF;
    p.backBufferHeight = (mode >> 12) & 0xFFF;
    p.fullScreenRefreshRate = mode >> 24;
    p.backBufferFormat = a.backBufferFormat;
    p.swapEffect = gfx::kSwapDiscard;
    p.windowed = 0;
    // The device makes no depth buffer of its own.
    p.enableAutoDepthStencil = 0;
    // With no window given here, Direct3D uses the focus window passed to CreateDevice.
    p.deviceWindow = nullptr;
    p.flags = 0;
    return true;
}

bool PCDeviceManager::CheckDepthStencilMatch(uint32_t renderTargetFormat) const {
    const Adapter* a = CurrentAdapter();
    if (!m_system || !a) return false;
    return gfx::Succeeded(
        m_system->CheckDepthStencilMatch(a->ordinal, m_deviceType, a->displayFormat, renderTargetFormat, a->depthFormat));
}

// Asks the graphics system first and then, once a device exists, proves the answer by creating and
// releasing a tiny resource. Before a device exists the first answer alone counts, so the result
// for the same format can change later.
bool PCDeviceManager::CheckFormatSupport(uint32_t format, uint32_t resourceType, uint32_t usage) {
    const Adapter* a = CurrentAdapter();
    if (!m_system || !a) return false;
    if (!gfx::Succeeded(m_system->CheckDeviceFormat(a->ordinal, m_deviceType, a->displayFormat, usage, resourceType, format)))
        return false;
    if (!m_device) return true;
    // Stays in force for resource types that are neither surface nor texture, so with a device
    // present these count as unsupported.
    gfx::GfxResult r = gfx::kErrNotAvailable;
    if (resourceType == gfx::kRtypeSurface) {
        gfx::IGfxSurface* s = nullptr;
        if (usage & gfx::kUsageRenderTarget)
            r = m_device->CreateRenderTarget(1, 1, format, 0, 0, false, &s);
        else if (usage & gfx::kUsageDepthStencil)
            r = m_device->CreateDepthStencilSurface(1, 1, format, 0, 0, false, &s);
        else
            r = m_device->CreateOffscreenPlainSurface(1, 1, format, gfx::kPoolDefault, &s);
        if (s) s->Release();
    } else if (resourceType == gfx::kRtypeTexture) {
        gfx::IGfxTexture* t = nullptr;
        // Block-compressed formats work in 4 by 4 blocks, so this is the smallest size that suits
        // them as well.
        r = m_device->CreateTexture(4, 4, 1, usage, format, gfx::kPoolDefault, &t);
        if (t) t->Release();
    }
    return gfx::Succeeded(r);
}

bool PCDeviceManager::CreateDevice(WindowHandle window, bool, const Settings& settings) {
    m_focusWindow = window;
    return CreateDevice(settings);
}

// Creates the device from nothing and then tells the registered resources. Failures leave their
// reason in m_state. m_settings is replaced only once the device exists, but m_presentParams and
// m_caps may already have changed by then.
bool PCDeviceManager::CreateDevice(const Settings& s) {
    if (!m_system) {
        QEL_DPRINTF(g_dcRender, "PCDeviceManager: CreateDevice() failed. No Direct3D object (probably need to update drivers!)\n");
        m_state = kStateNoSystem;
        return false;
    }
    m_state = kStateNoDevice;
    if (s.adapterIndex < 0 || s.adapterIndex >= GetAdapterCount()) {
        QEL_DPRINTF(g_dcRender, "PCDeviceManager: CreateDevice() failed. Invalid adapter id.\n");
        m_state = kStateLostNotRestorable;
        return false;
    }
    if (!BuildPresentParameters(s)) return false;
    const Adapter& a = m_adapters[static_cast<size_t>(s.adapterIndex)];
    if (!gfx::Succeeded(m_system->GetDeviceCaps(a.ordinal, m_deviceType, m_caps))) {
        QEL_DPRINTF(g_dcRender, "PCDeviceManager: CreateDevice() failed. Could not query device caps.\n");
        return false;
    }

    uint32_t flags = 0;
    QEL_DPRINTF(g_dcRender, "PCDeviceManager: Behavior flags:\n");
    // A pure device needs hardware vertex processing, which is why that flag is considered only in
    // the other branch.
    if (m_caps.vertexShaderVersion < gfx::VertexShaderVersion(1, 1) || s.disableHardwareVP) {
        flags |= gfx::kCreateSoftwareVertexProcessing;
        QEL_DPRINTF(g_dcRender, "PCDeviceManager: - Software vertex processing\n");
    } else {
        flags |= gfx::kCreateHardwareVertexProcessing;
        QEL_DPRINTF(g_dcRender, "PCDeviceManager: - Hardware vertex processing\n");
        if (!s.disablePureDevice) {
            flags |= gfx::kCreatePureDevice;
            QEL_DPRINTF(g_dcRender, "PCDeviceManager: - Pure device\n");
        }
    }
    if (s.useD3DFPUPreserve) {
        flags |= gfx::kCreateFpuPreserve;
        QEL_DPRINTF(g_dcRender, "PCDeviceManager: - FPU preserve\n");
    }
    if (s.disableDriverManagement) {
        flags |= gfx::kCreateDisableDriverManagement;
        QEL_DPRINTF(g_dcRender, "PCDeviceManager: - Driver management disabled\n");
    }
    flags |= gfx::kCreateMultithreaded;
    m_flags = flags;
    m_deviceType = s.useRefDevice ? gfx::kDeviceReference : gfx::kDeviceHardware;
    QEL_DPRINTF(g_dcRender, "PCDeviceManager: Adapter: %s\n", a.gfxIdentifier.description);

    gfx::IGfxDevice* device = nullptr;
    if (!gfx::Succeeded(m_system->CreateDevice(a.ordinal, m_deviceType, m_focusWindow, flags, m_presentParams, &device)) ||
        !device) {
        // The reason is fetched straight after the failed call and kept under the lock for
        // FailureText, which may be called from another thread.
        const std::string why = m_system->LastError();
        QEL_DPRINTF(g_dcRender, "PCDeviceManager: CreateDevice() failed. Could not create Direct3D device.%s%s\n",
                    why.empty() ? "" : " ", why.c_str());
        if (!why.empty()) {
            std::lock_guard<std::mutex> lock(m_failureMutex);
            m_lastFailure = why;
        }
        m_state = kStateLostNotResettable;
        return false;
    }
    m_device = device;
    m_settings = s;

    if (a.gfxIdentifier.vendorId == kVendorWorkaround) {
        for (uint16_t id : kWorkaroundDeviceIds) {
            if (a.gfxIdentifier.deviceId != id) continue;
            char name[48];
            std::snprintf(name, sizeof name, "display adapter 0x%04X", id);
            QEL_DPRINTF(g_dcRender, "Detected %s, disabling pixelshader compiler optimizations.\n", name);
            // A tessellation render state is used here as a channel to the driver: the value is a
            // character code that the driver acts on, not a tessellation level.
            m_device->SetRenderState(gfx::kRsAdaptiveTessY, kFourCCCopm);
            break;
        }
    }

    // Recorded only after the device exists, so a failed creation leaves the earlier index in
    // place.
    m_currentAdapter = s.adapterIndex;
    // The state was set to kStateNoDevice at the start. If it has changed since then, the device
    // is not declared running and the resources are not created.
    if (m_state != kStateNoDevice) return false;
    m_state = kStateRunning;
    CreateAttachedResources(true);
    UpdateGammaRamp();
    // Resource callbacks can change m_state, for instance through ReleaseDevice, so it is read
    // again rather than assumed to be running.
    return m_state == kStateRunning;
}

// Records the given state and then drops the device. The state changes even when there is no
// device or a submission is still busy; in the busy case the device itself is kept.
void PCDeviceManager::ReleaseDevice(int32_t state) {
    // A resource the device refused: what the device said is the reason.
    if (state == kStateLostNotResettable && m_device) {
        const std::string why = m_device->LastError();
        if (!why.empty()) {
            std::lock_guard<std::mutex> lock(m_failureMutex);
            m_lastFailure = why;
        }
    }
    m_state = state;
    if (!m_device || m_submissionBusy) return;
    m_colorSurfaceStack.clear();
    m_depthSurfaceStack.clear();
    ForgetBinding();
    // Resources are told before the device is released, so their callbacks still run with a live
    // device behind them.
    DestroyAttachedResources(true);
    m_device->Release();
    m_device = nullptr;
    SetCursorVisible(true);
}

// The two floats are compared by bit pattern and zeroed in the copies before the general
// comparison. A NaN thus equals itself, so unchanged settings don't look changed on each call,
// while 0.0 and -0.0 count as different.
bool PCDeviceManager::SameSettings(const Settings& a, const Settings& b) {
    Settings x = a, y = b;
    x.brightness = y.brightness = 0.0f;
    x.contrast = y.contrast = 0.0f;
    return x == y && std::bit_cast<uint32_t>(a.brightness) == std::bit_cast<uint32_t>(b.brightness) &&
           std::bit_cast<uint32_t>(a.contrast) == std::bit_cast<uint32_t>(b.contrast);
}

namespace {

// Fields that can change on a running device without touching its resources. Init applies
// CopySoft, CopyResource and CopyReset in turn and compares after each, so a field left out of all
// three leads to a whole new device.
void CopySoft(PCDeviceManager::Settings& to, const PCDeviceManager::Settings& from) {
    to.bestTextureFilter = from.bestTextureFilter;
    to.aspectRatio = from.aspectRatio;
    to.brightness = from.brightness;
    to.contrast = from.contrast;
}

// Fields that need the resources dropped and rebuilt, though not a device reset in themselves.
void CopyResource(PCDeviceManager::Settings& to, const PCDeviceManager::Settings& from) {
    to.enableFullscreenEffects = from.enableFullscreenEffects;
    to.enableDepthOfField = from.enableDepthOfField;
    to.enableShadows = from.enableShadows;
    to.disable32BitTextures = from.disable32BitTextures;
    to.disableHardwareDXTC = from.disableHardwareDXTC;
    to.enableReflection = from.enableReflection;
    to.enableWaterFX = from.enableWaterFX;
    to.enableVolumetricFX = from.enableVolumetricFX;
    to.disableHardwareShadowMaps = from.disableHardwareShadowMaps;
    to.disableNullRenderTargets = from.disableNullRenderTargets;
    to.dontDeferShaderCreation = from.dontDeferShaderCreation;
    to.textureDetail = from.textureDetail;
}

// Fields that end up in the present parameters, which a living device takes over only through
// Reset.
void CopyReset(PCDeviceManager::Settings& to, const PCDeviceManager::Settings& from) {
    to.fullscreenModeId = from.fullscreenModeId;
    to.enableVSync = from.enableVSync;
    to.enableTripleBuffer = from.enableTripleBuffer;
    to.presentationIntervalTwo = from.presentationIntervalTwo;
    to.antiAliasing = from.antiAliasing;
}

}  // namespace

// Applies settings at the lowest cost that covers the change: a gamma update, a resource rebuild,
// a device reset or a new device. True means that the settings were queued or a device is usable.
// It can also mean that the new settings failed and the old ones are running again.
bool PCDeviceManager::Init(WindowHandle window, const Settings& settings) {
    WaitForSubmission();
    if (window) m_focusWindow = window;
    CheckDeviceLost();
    if (m_state == kStateLost) {
        // Nothing can be applied to a lost device. The settings wait until CheckDeviceLost finds
        // that it can be reset; a second call before then overwrites the first.
        m_pendingSettings = settings;
        m_settingsPending = true;
        return true;
    }
    if (!ValidateSettings(settings)) {
        QEL_DPRINTF(g_dcRender, "ERROR: (PCDeviceManager) Settings failed to validate.\n");
        return false;
    }
    if (m_device && SameSettings(settings, m_settings)) return true;

    const Settings backup = m_settings;
    // Starts from the current settings and takes over one group of fields at a time. The first
    // group after which the copy equals the request tells how much work is needed.
    Settings work = m_settings;
    CopySoft(work, settings);
    if (m_device && SameSettings(work, settings)) {
        m_settings = settings;
        UpdateGammaRamp();
        return true;
    }
    CopyResource(work, settings);
    // Measured before the reset fields are copied. A change to enableShadows alone leaves this
    // false, and resources are rebuilt without Reset; a change to enableVSync makes it true. A new
    // adapterIndex still differs after all three copies and takes the recreation branch.
    const bool resetChanged = !SameSettings(work, settings);
    CopyReset(work, settings);
    if (m_device && SameSettings(work, settings)) {
        m_settings = settings;
        // Direct3D refuses a Reset while default-pool resources exist, so they must be let go
        // first.
        DestroyAttachedResources(false);
        if (resetChanged) {
            if (!BuildPresentParameters(m_settings)) {
                m_state = kStateLostNotRestorable;
            } else {
                m_state = gfx::Succeeded(m_device->Reset(m_presentParams)) ? kStateRunning : kStateLost;
            }
        }
        if (m_state == kStateRunning) {
            QEL_DPRINTF(g_dcRender, "--- ResetDevice : Create Resources ---\n");
            CreateAttachedResources(false);
        }
        if (m_state != kStateRunning) {
            m_settings = backup;
            // Resources that have just had OnLostDevice now get OnDestroyDevice as well, so the
            // second call must cope with following the first.
            ReleaseDevice(kStateNoDevice);
            CreateDevice(backup);
            if (m_state != kStateRunning) {
                m_state = kStateLostNotRestorable;
                return false;
            }
        }
    } else {
        const bool hadDevice = m_device != nullptr;
        if (hadDevice) ReleaseDevice(kStateNoDevice);
        m_settings = settings;
        if (!CreateDevice(settings)) {
            QEL_DPRINTF(g_dcRender, "ERROR: (PCDeviceManager) CreateDevice() failed.\n");
            m_settings = backup;
            // Going back to the old settings makes sense only if a device was running with them;
            // on a first start the failure is final.
            if (!hadDevice || !CreateDevice(backup)) {
                m_state = kStateLostNotRestorable;
                return false;
            }
        }
    }
    UpdateGammaRamp();
    return true;
}

// Polls the device and does whatever recovery is possible. True means only that the device was
// already fine. After a successful reset or recreation the result is still false, and the next
// call reports true.
bool PCDeviceManager::CheckDeviceLost() {
    // Shaders may be refused on another thread. That thread only leaves a note through
    // ReportRefusedShader, and the fatal error is raised here by whoever polls.
    if (m_shaderRefused.load()) {
        std::string file, why;
        {
            std::lock_guard<std::mutex> lock(m_failureMutex);
            file = m_refusedShaderFile;
            why = m_lastFailure;
        }
        FatalError("Corrupt shader library %s: the graphics device refuses one of its shaders (%s)", file.c_str(),
                   why.c_str());
    }
    if (!m_device) return false;
    const gfx::GfxResult level = m_device->TestCooperativeLevel();
    if (level == gfx::kOk) return true;
    // Lost and not yet ready for Reset, for example while another program owns the screen. There
    // is nothing to do but poll until the device reports that it can be reset.
    if (level == gfx::kErrDeviceLost) {
        WaitForSubmission();
        m_state = kStateLost;
        SetCursorVisible(true);
        return false;
    }
    if (level != gfx::kErrDeviceNotReset) return false;
    WaitForSubmission();
    bool recreate = false;
    // Queued settings may need more than a Reset, so they go straight to a new device.
    if (m_settingsPending) {
        m_settings = m_pendingSettings;
        m_settingsPending = false;
        recreate = true;
    } else {
        DestroyAttachedResources(false);
        if (gfx::Succeeded(m_device->Reset(m_presentParams))) {
            m_state = kStateRunning;
            // Both conditions count: a callback may fail by its return value or by changing
            // m_state. Either way the code falls through to recreation.
            if (CreateAttachedResources(false) && m_state == kStateRunning) {
                UpdateGammaRamp();
                return false;
            }
        }
        recreate = true;
    }
    if (recreate) {
        if (m_device) DestroyAttachedResources(true);
        // The resources are already told: release without a second walk.
        if (m_device && !m_submissionBusy) {
            m_device->Release();
            m_device = nullptr;
        }
        m_state = kStateNoDevice;
        CreateDevice(m_settings);
        UpdateGammaRamp();
    }
    return false;
}

bool PCDeviceManager::RestoreDevice() {
    // A lost device is left to CheckDeviceLost, which knows when Reset is possible.
    if (m_state == kStateRunning || m_state == kStateLost) return true;
    m_state = kStateNoDevice;
    CreateDevice(m_settings);
    return m_state == kStateRunning;
}

namespace {
float ClampUnitValue(float v) {
    // Written as a negated comparison because comparisons with NaN are false, so NaN lands here
    // and becomes 0.
    if (!(v >= 0.0f)) return 0.0f;  // NaN too
    return v > 1.0f ? 1.0f : v;
}
}  // namespace

void PCDeviceManager::SetBrightness(float value) {
    m_settings.brightness = ClampUnitValue(value);
    UpdateGammaRamp();
}

void PCDeviceManager::SetContrast(float value) {
    m_settings.contrast = ClampUnitValue(value);
    UpdateGammaRamp();
}

void PCDeviceManager::BuildGammaRamp(const Settings& s, gfx::GammaRamp& ramp) {
    const double slope = static_cast<double>(s.contrast) + 0.5;
    const double b = static_cast<double>(s.brightness);
    const double lift = b >= 0.5 ? (b - 0.5) * 0.5 * 65535.0 : 0.0;
    const double drop = b < 0.5 ? (0.5 - b) * 0.5 * 65535.0 : 0.0;
    int64_t previous = 0;
    for (int i = 0; i < 256; ++i) {
        int64_t v = static_cast<int64_t>(slope * 257.0 * i + lift * (255 - i) / 255.0 - drop * i / 255.0);
        if (v >= 65535) v = 65535;
        if (v <= 0) v = 0;
        // Keeps the ramp from falling. With both values between 0 and 1 it rises anyway, but Init
        // takes settings without clamping them, and a large brightness could make the lift shrink
        // faster than the slope climbs.
        if (i > 0 && v < previous) v = previous;
        previous = v;
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<uint16_t>(v);
    }
}

void PCDeviceManager::UpdateGammaRamp() {
    // The values and the update count are recorded even without a device, so a change stays
    // visible, and CreateDevice sends the ramp once a device exists.
    m_gammaRamp.brightness = m_settings.brightness;
    m_gammaRamp.contrast = m_settings.contrast;
    ++m_gammaRamp.updates;
    if (!m_device) return;
    gfx::GammaRamp ramp;
    BuildGammaRamp(m_settings, ramp);
    m_device->SetGammaRamp(ramp);
}

void PCDeviceManager::WaitForSubmission() {
    // Other threads return at once without waiting, so they can't rely on submissions being
    // finished after this call.
    if (std::this_thread::get_id() != m_creatingThread) return;
    if (m_waitSubmission) m_waitSubmission();
}

void PCDeviceManager::ReportRefusedShader(const std::string& file, const std::string& why) {
    {
        std::lock_guard<std::mutex> lock(m_failureMutex);
        if (m_shaderRefused.load()) return;  // the first one is reported
        m_refusedShaderFile = file;
        m_lastFailure = why.empty() ? "no reason given" : why;
    }
    // Raised only after both strings are written, so CheckDeviceLost finds them filled when it
    // sees the flag.
    m_shaderRefused.store(true);
}

// Joins a sentence for the current state with the last stored reason, as in "the graphics system
// refuses the device: reason". The reason is left out if none was ever stored.
std::string PCDeviceManager::FailureText() const {
    const char* state;
    switch (m_state.load()) {
        case kStateRunning:
        case kStateInactive: state = "the device works"; break;
        case kStateNoDevice: state = "there is no device"; break;
        case kStateLost: state = "the device is lost and cannot be reset"; break;
        case kStateLostNotRestorable: state = "the device cannot be created, reset or validated with these settings"; break;
        case kStateLostNotResettable: state = "the graphics system refuses the device"; break;
        default: state = "there is no graphics system"; break;
    }
    std::lock_guard<std::mutex> lock(m_failureMutex);
    return m_lastFailure.empty() ? std::string(state) : std::string(state) + ": " + m_lastFailure;
}

void PCDeviceManager::SetWindowActive(bool active) {
    if (m_state < 0) return;  // a lost device stays lost until reset
    m_state = active ? kStateRunning : kStateInactive;
}

// Appends at the tail, so resources are created in the order they were registered. Registering
// twice has no effect. The list does not own its entries.
void PCDeviceManager::RegisterResource(PCInternalResource* r) {
    std::lock_guard<std::mutex> lock(m_resourceListMutex);
    if (r->m_listed) return;
    r->m_prev = m_lastResource;
    r->m_next = nullptr;
    if (m_lastResource) m_lastResource->m_next = r;
    else m_firstResource = r;
    m_lastResource = r;
    r->m_listed = true;
}

void PCDeviceManager::UnregisterResource(PCInternalResource* r) {
    std::lock_guard<std::mutex> lock(m_resourceListMutex);
    if (!r->m_listed) return;
    if (r->m_prev) r->m_prev->m_next = r->m_next;
    else m_firstResource = r->m_next;
    if (r->m_next) r->m_next->m_prev = r->m_prev;
    else m_lastResource = r->m_prev;
    r->m_prev = r->m_next = nullptr;
    r->m_listed = false;
}

// Calls OnCreateDevice for a new device or OnResetDevice after a reset, and stops at the first
// failure, leaving later resources uncalled. The next pointer is read after the callback, so a
// resource registered during the walk is reached too. A callback must not unregister its own
// resource: that clears the pointer and ends the walk early.
bool PCDeviceManager::CreateAttachedResources(bool full) {
    m_creatingAttached = true;
    for (PCInternalResource* r = m_firstResource; r; r = r->m_next) {
        const bool ok = full ? r->OnCreateDevice() : r->OnResetDevice();
        if (!ok) {
            m_creatingAttached = false;
            return false;
        }
    }
    m_creatingAttached = false;
    return true;
}

// The counterpart walk, with OnDestroyDevice when the device goes away and OnLostDevice when it
// will be kept. It runs in registration order as well, not in reverse.
void PCDeviceManager::DestroyAttachedResources(bool full) {
    for (PCInternalResource* r = m_firstResource; r; r = r->m_next) {
        if (full) r->OnDestroyDevice();
        else r->OnLostDevice();
    }
}

// Builds an adapter entry from plain description data without asking a graphics system. Formats,
// filter level and shader versions are therefore fixed assumptions, chosen so that the entry
// passes the shader check in ValidateSettings.
PCDeviceManager::Adapter DescribeAdapter(const GfxAdapterInfo& info) {
    PCDeviceManager::Adapter a;
    a.description = info.description;
    std::snprintf(a.gfxIdentifier.description, sizeof a.gfxIdentifier.description, "%s", info.description.c_str());
    // A stable identifier derived from the description (FNV-1a over 16 lanes).
    for (int lane = 0; lane < 16; ++lane) {
        // Mixing the lane number into the start value makes the 16 bytes differ from one another.
        // The same description gives the same identifier on each run, and two adapters with equal
        // descriptions share one.
        uint32_t h = 2166136261u ^ static_cast<uint32_t>(lane);
        for (char c : info.description) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
        a.identifier[lane] = static_cast<uint8_t>(h >> 8);
    }
    std::memcpy(a.gfxIdentifier.deviceIdentifier, a.identifier, 16);
    a.capabilityFlags = PCDeviceManager::kCapsNonPow2 | PCDeviceManager::kCapsMipmaps | PCDeviceManager::kCapsFullscreenEffects;
    a.maxFilterLevel = 18;
    a.multisampleFlags = 0x3;  // 2x and 4x
    a.displayFormat = gfx::kFmtX8R8G8B8;
    a.backBufferFormat = gfx::kFmtA8R8G8B8;
    a.depthFormat = gfx::kFmtD24S8;
    a.vertexShaderVersion = kShaderModel3;
    a.pixelShaderVersion = kShaderModel3;
    a.rect = info.rect;
    a.desktopWidth = info.desktop.width;
    a.desktopHeight = info.desktop.height;
    a.desktopRefreshRate = info.desktop.refreshRate;
    for (const VideoMode& m : info.modes) {
        // Mode ids keep 12 bits per side and 8 for the rate.
        if (m.width < 640 || m.height < 480 || m.width > 0xFFF || m.height > 0xFFF) continue;
        // Out-of-range rates are clamped here, unlike in EnumerateAdapters, which masks them: 300
        // becomes 255.
        const int32_t rate = std::clamp(m.refreshRate, 0, 255);
        auto it = std::find_if(a.resolutions.begin(), a.resolutions.end(),
                               [&](const PCDeviceManager::Resolution& r) { return r.width == m.width && r.height == m.height; });
        if (it == a.resolutions.end()) {
            a.resolutions.push_back({m.width, m.height, {}});
            it = a.resolutions.end() - 1;
        }
        const uint32_t id = MakeFullscreenModeId(m.width, m.height, rate);
        // Clamping can make two rates equal, and the source may repeat a mode, so an id already in
        // the group is not added again.
        if (std::none_of(it->modes.begin(), it->modes.end(), [&](const PCDeviceManager::DisplayMode& d) { return d.modeId == id; }))
            it->modes.push_back({id, rate});
    }
    return a;
}

void SetGfxSystemFactory(GfxSystemFactory factory) { g_factory = std::move(factory); }
void SetMachineDwordReader(MachineDwordReader reader) { g_machineReader = reader; }

// Returns the shared manager, creating it on first use. Each successful call takes a reference
// that must be given back through ReleaseDeviceManager. Null means that there is no graphics
// system or no usable adapter, and then nothing is kept, so a later call tries again.
PCDeviceManager* AcquireDeviceManager() {
    if (g_deviceManager) {
        g_deviceManager->AddRef();
        return g_deviceManager;
    }
    std::unique_ptr<gfx::IGfxSystem> system = g_factory ? g_factory() : gfx::CreateGfxSystem();
    if (!system || system->GetAdapterCount() == 0) return nullptr;
    auto* manager = new PCDeviceManager(std::move(system));
    g_deviceManager = manager;
    // The earlier check counts what the system reports; this one counts what survived enumeration.
    // A machine whose adapters all lack shader model 3 passes the first and fails here.
    if (manager->GetAdapterCount() == 0) {
        delete manager;
        g_deviceManager = nullptr;
        return nullptr;
    }
    manager->CreateStateManager();
    manager->AddRef();
    return manager;
}

void ReleaseDeviceManager() {
    if (g_deviceManager) g_deviceManager->Release();
}

PCDeviceManager* GetDeviceManager() { return g_deviceManager; }

namespace {

// Without a manager the value is dropped and the routine still returns 0; no device is created
// just to apply an option.
int32_t ApplyBrightnessOption(float value) {
    if (PCDeviceManager* m = GetDeviceManager()) m->SetBrightness(value);
    return 0;
}

int32_t ApplyContrastOption(float value) {
    if (PCDeviceManager* m = GetDeviceManager()) m->SetContrast(value);
    return 0;
}

}  // namespace

void PCDeviceManager_RegisterGameOptions() {
    // Static storage keeps the table in place for the whole run, so it does not vanish when this
    // function returns.
    static const GameOptionRoutine kRoutines[] = {{4, &ApplyBrightnessOption}, {5, &ApplyContrastOption}};
    RegisterGameOptionRoutines(kRoutines);
}


}  // namespace qel
