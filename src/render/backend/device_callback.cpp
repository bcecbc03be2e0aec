/*
 * Runs the installed hooks when the device is created and destroyed. m_created pairs the two, so a
 * repeated call of either does nothing.
 */
#include "render/backend/device_callback.h"

namespace qel {
namespace {
// Any hook may be left empty; each is tested before it is called.
DeviceCallbackHooks g_hooks;
}

void SetDeviceCallbackHooks(const DeviceCallbackHooks& hooks) { g_hooks = hooks; }

DeviceCallback::DeviceCallback() {
    // Remembered before the first create, so resources reload only if the detail changes
    // afterwards.
    if (PCDeviceManager* dm = GetDeviceManager()) m_textureDetail = dm->CurrentSettings().textureDetail;
    CreateIfDeviceReady();
}

DeviceCallback::~DeviceCallback() { OnDestroyDevice(); }

bool DeviceCallback::OnCreateDevice() {
    if (m_created) return true;
    // Set before the hooks run, so a nested call returns at once.
    m_created = true;
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm) return true;
    if (g_hooks.copySettings) g_hooks.copySettings(dm->CurrentSettings());
    if (g_hooks.flushFrames) g_hooks.flushFrames();
    // Without an isWindowed hook the game counts as full screen.
    if (!(g_hooks.isWindowed && g_hooks.isWindowed()) && g_hooks.fitMainWindow) {
        WindowRect monitor;
        if (dm->CurrentAdapter() && dm->GetAdapterMonitorRect(dm->CurrentSettings().adapterIndex, monitor))
            g_hooks.fitMainWindow(monitor);
    }
    const int32_t detail = dm->CurrentSettings().textureDetail;
    if (detail != m_textureDetail) {
        m_textureDetail = detail;
        if (g_hooks.reloadResourceFiles) g_hooks.reloadResourceFiles(5, true);
    }
    return true;
}

void DeviceCallback::OnDestroyDevice() {
    if (!m_created) return;
    m_created = false;
    if (g_hooks.flushFrames) g_hooks.flushFrames();
    if (g_hooks.invalidateMainWindow) g_hooks.invalidateMainWindow();
}

}  // namespace qel
