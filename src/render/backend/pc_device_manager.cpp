#include "render/backend/pc_device_manager.h"

#include <algorithm>
#include <cstring>

#include "core/options/game_options.h"

namespace qel {
namespace {

PCDeviceManager* g_deviceManager = nullptr;
PCRenderDevice g_renderDevice;

constexpr uint32_t kShaderModel3 = 0x300;

bool IsZero(const uint8_t (&id)[16]) {
    for (uint8_t b : id)
        if (b) return false;
    return true;
}

}  // namespace

PCDeviceManager::Adapter DescribeAdapter(const GfxAdapterInfo& info) {
    PCDeviceManager::Adapter a;
    a.description = info.description;
    // A stable identifier derived from the description (FNV-1a over 16 lanes).
    for (int lane = 0; lane < 16; ++lane) {
        uint32_t h = 2166136261u ^ static_cast<uint32_t>(lane);
        for (char c : info.description) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
        a.identifier[lane] = static_cast<uint8_t>(h >> 8);
    }
    a.capabilityFlags = PCDeviceManager::kCapsFullscreenEffects;
    a.maxFilterLevel = 18;
    a.multisampleFlags = 0x3;  // 2x and 4x
    a.vertexShaderVersion = kShaderModel3;
    a.pixelShaderVersion = kShaderModel3;
    a.rect = info.rect;
    a.desktopWidth = info.desktop.width;
    a.desktopHeight = info.desktop.height;
    a.desktopRefreshRate = info.desktop.refreshRate;
    for (const VideoMode& m : info.modes) {
        // Mode ids keep 12 bits per side and 8 for the rate.
        if (m.width <= 0 || m.height <= 0 || m.width > 0xFFF || m.height > 0xFFF) continue;
        const int32_t rate = std::clamp(m.refreshRate, 0, 255);
        auto it = std::find_if(a.resolutions.begin(), a.resolutions.end(),
                               [&](const PCDeviceManager::Resolution& r) { return r.width == m.width && r.height == m.height; });
        if (it == a.resolutions.end()) {
            a.resolutions.push_back({m.width, m.height, {}});
            it = a.resolutions.end() - 1;
        }
        const uint32_t id = MakeFullscreenModeId(m.width, m.height, rate);
        if (std::none_of(it->modes.begin(), it->modes.end(), [&](const PCDeviceManager::DisplayMode& d) { return d.modeId == id; }))
            it->modes.push_back({id, rate});
    }
    std::sort(a.resolutions.begin(), a.resolutions.end(), [](const auto& x, const auto& y) {
        return x.width != y.width ? x.width < y.width : x.height < y.height;
    });
    for (auto& r : a.resolutions)
        std::sort(r.modes.begin(), r.modes.end(), [](const auto& x, const auto& y) { return x.refreshRate < y.refreshRate; });
    return a;
}

PCDeviceManager::PCDeviceManager() { EnumerateAdapters(); }

PCDeviceManager::~PCDeviceManager() {
    DestroyDevice();
    if (g_deviceManager == this) g_deviceManager = nullptr;
}

void PCDeviceManager::Release() {
    if (--m_refCount <= 0) delete this;
}

void PCDeviceManager::EnumerateAdapters() {
    m_adapters.clear();
    m_adapters.push_back(DescribeAdapter(QueryGfxAdapter()));
}

int32_t PCDeviceManager::GetModeCount(int32_t adapter) const {
    if (adapter < 0 || adapter >= static_cast<int32_t>(m_adapters.size())) return 0;
    return static_cast<int32_t>(m_adapters[static_cast<size_t>(adapter)].resolutions.size());
}

const PCDeviceManager::Resolution* PCDeviceManager::GetMode(int32_t adapter, int32_t index) const {
    if (index < 0 || index >= GetModeCount(adapter)) return nullptr;
    return &m_adapters[static_cast<size_t>(adapter)].resolutions[static_cast<size_t>(index)];
}

uint32_t PCDeviceManager::FindDisplayMode(int32_t adapter, int32_t width, int32_t height, int32_t refreshRate) const {
    for (int32_t i = 0; i < GetModeCount(adapter); ++i) {
        const Resolution* r = GetMode(adapter, i);
        if (r->width != width || r->height != height || r->modes.empty()) continue;
        if (refreshRate == 0) return r->modes.front().modeId;
        for (const DisplayMode& m : r->modes)
            if (m.refreshRate == refreshRate) return m.modeId;
    }
    return 0;
}

bool PCDeviceManager::GetAdapterRect(int32_t adapter, WindowRect& out) const {
    if (adapter < 0 || adapter >= static_cast<int32_t>(m_adapters.size())) return false;
    out = m_adapters[static_cast<size_t>(adapter)].rect;
    return true;
}

bool PCDeviceManager::ValidateSettings(const Settings& s) const {
    if (s.adapterIndex < 0 || s.adapterIndex >= static_cast<int32_t>(m_adapters.size())) return false;
    const Adapter& a = m_adapters[static_cast<size_t>(s.adapterIndex)];
    if (!IsZero(s.adapterIdentifier) && std::memcmp(s.adapterIdentifier, a.identifier, 16) != 0) return false;
    bool modeFound = false;
    for (const Resolution& r : a.resolutions)
        for (const DisplayMode& m : r.modes)
            if (m.modeId == s.fullscreenModeId) modeFound = true;
    if (!modeFound) return false;
    if (s.bestTextureFilter > a.maxFilterLevel && s.bestTextureFilter != 256) return false;
    if (s.enableFullscreenEffects && !s.disableNonPow2Textures && !(a.capabilityFlags & kCapsFullscreenEffects))
        return false;
    return a.vertexShaderVersion >= kShaderModel3 && a.pixelShaderVersion >= kShaderModel3;
}

bool PCDeviceManager::CreateDevice(WindowHandle window, bool openGLWindow, const Settings& settings) {
    DestroyDevice();
    if (!window) return false;
    m_device = GfxDevice::Create(window, openGLWindow);
    m_settings = settings;
    m_state = kStateRunning;
    ++m_callbackWord;
    return true;
}

bool PCDeviceManager::ResetDevice(const Settings& settings) {
    m_settings = settings;
    if (m_state < 0) m_state = kStateRunning;
    return m_device != nullptr;
}

void PCDeviceManager::CheckDevice() {}

void PCDeviceManager::DestroyDevice() { m_device.reset(); }

void PCDeviceManager::SetWindowActive(bool active) {
    if (m_state < 0) return;  // a lost device stays lost until reset
    m_state = active ? kStateRunning : kStateInactive;
}

PCDeviceManager* AcquireDeviceManager() {
    if (g_deviceManager) {
        g_deviceManager->AddRef();
        return g_deviceManager;
    }
    auto* manager = new PCDeviceManager();
    if (manager->Adapters().empty()) {
        delete manager;
        return nullptr;
    }
    g_deviceManager = manager;
    return manager;
}

PCDeviceManager* GetDeviceManager() { return g_deviceManager; }

void PCDeviceManager::UpdateGammaRamp() {
    m_gammaRamp.brightness = m_settings.brightness;
    m_gammaRamp.contrast = m_settings.contrast;
    ++m_gammaRamp.updates;
}

namespace {

float ClampUnit(float v) {
    if (!(v >= 0.0f)) return 0.0f;  // NaN too
    return v > 1.0f ? 1.0f : v;
}

int32_t ApplyBrightnessOption(float value) {
    if (PCDeviceManager* m = GetDeviceManager()) {
        m->CurrentSettings().brightness = ClampUnit(value);
        m->UpdateGammaRamp();
    }
    return 0;
}

int32_t ApplyContrastOption(float value) {
    if (PCDeviceManager* m = GetDeviceManager()) {
        m->CurrentSettings().contrast = ClampUnit(value);
        m->UpdateGammaRamp();
    }
    return 0;
}

}  // namespace

void PCDeviceManager_RegisterGameOptions() {
    static const GameOptionRoutine kRoutines[] = {{4, &ApplyBrightnessOption}, {5, &ApplyContrastOption}};
    RegisterGameOptionRoutines(kRoutines);
}

PCRenderDevice& GetRenderDevice() { return g_renderDevice; }

}  // namespace qel
