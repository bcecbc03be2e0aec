// Our layer over the graphics API: the one display adapter and its modes, and
// a device on the game window that is an OpenGL context when the window system
// gives one (a display, or the offscreen driver over EGL) and the null device
// otherwise. Main thread only.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/window_system.h"

namespace qel {

struct GfxAdapterInfo {
    std::string description;
    WindowRect rect;              // the display's rectangle
    VideoMode desktop;            // the display's current mode
    std::vector<VideoMode> modes; // every full-screen mode, as the display lists them
};

// Describes display 0. When the window system is down or lists no modes, a
// fixed table of common modes at 60 Hz stands in and the desktop is 1024 x 768.
GfxAdapterInfo QueryGfxAdapter();

class GfxDevice {
public:
    // An OpenGL context on `window` when `openGLWindow` and the context can be
    // made current; the null device otherwise. Never null.
    static std::unique_ptr<GfxDevice> Create(WindowHandle window, bool openGLWindow);
    ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    bool IsNull() const { return m_context == nullptr; }
    const std::string& Renderer() const { return m_renderer; }
    // Clears the back buffer to black and shows it. The null device counts.
    // Presents are paced to at most 60 a second (vertical sync does it when
    // the display has it; a sleep stands in otherwise).
    void PresentBlack();
    uint64_t PresentCount() const { return m_presents; }

private:
    GfxDevice() = default;
    WindowHandle m_window = nullptr;
    void* m_context = nullptr;
    std::string m_renderer = "Null device";
    uint64_t m_presents = 0;
    std::chrono::steady_clock::time_point m_lastPresent{};
    void (*m_clearColor)(float, float, float, float) = nullptr;
    void (*m_clear)(uint32_t) = nullptr;
};

}  // namespace qel
