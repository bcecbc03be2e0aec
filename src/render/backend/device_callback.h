// The application's hook into device creation: after every creation it copies
// the device settings into the application's record, flushes the frames,
// fits the main window to the adapter's monitor (unless windowed) and, when
// the texture detail changed, reloads every loaded resource file. The
// application installs the hooks below before creating the callback.
#pragma once
#include <cstdint>

#include "platform/window/window_system.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_internal_resource.h"

namespace qel {

struct DeviceCallbackHooks {
    void (*copySettings)(const PCDeviceManager::Settings& settings) = nullptr;
    bool (*isWindowed)() = nullptr;
    // Restyles the main window as a top-most pop-up of the monitor's size.
    void (*fitMainWindow)(const WindowRect& monitor) = nullptr;
    // Invalidates the main window's whole client area.
    void (*invalidateMainWindow)() = nullptr;
    // Reissues the reads of every loaded resource file at `priority`; waits when asked.
    void (*reloadResourceFiles)(int32_t priority, bool wait) = nullptr;
    // Drops the frames queued for drawing.
    void (*flushFrames)() = nullptr;
};
void SetDeviceCallbackHooks(const DeviceCallbackHooks& hooks);

class DeviceCallback final : public PCInternalResource {
public:
    DeviceCallback();
    ~DeviceCallback() override;
    bool OnCreateDevice() override;
    void OnDestroyDevice() override;
    bool Created() const { return m_created; }
    int32_t TextureDetail() const { return m_textureDetail; }

private:
    bool m_created = false;
    int32_t m_textureDetail = 0;
};

}  // namespace qel
