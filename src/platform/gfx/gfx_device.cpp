#include "platform/gfx/gfx_device.h"

#include <SDL.h>

#include <thread>

namespace qel {
namespace {

constexpr uint32_t kGlColorBufferBit = 0x00004000;
constexpr uint32_t kGlRenderer = 0x1F01;

const VideoMode kStandInModes[] = {
    {640, 480, 60},  {800, 600, 60},   {1024, 768, 60},  {1280, 720, 60},
    {1280, 1024, 60}, {1680, 1050, 60}, {1920, 1080, 60},
};

}  // namespace

GfxAdapterInfo QueryGfxAdapter() {
    GfxAdapterInfo info;
    info.description = "vemra display (" + (VideoDriverName().empty() ? std::string("none") : VideoDriverName()) + ")";
    info.modes = ListVideoModes(0);
    if (info.modes.empty()) info.modes.assign(std::begin(kStandInModes), std::end(kStandInModes));
    if (!GetDesktopVideoMode(0, info.desktop)) info.desktop = {1024, 768, 60};
    if (!GetDisplayRect(0, info.rect)) info.rect = {0, 0, info.desktop.width, info.desktop.height};
    return info;
}

std::unique_ptr<GfxDevice> GfxDevice::Create(WindowHandle window, bool openGLWindow) {
    std::unique_ptr<GfxDevice> device(new GfxDevice());
    device->m_window = window;
    if (!window || !openGLWindow) return device;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return device;
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        SDL_GL_DeleteContext(context);
        return device;
    }
    device->m_context = context;
    SDL_GL_SetSwapInterval(1);
    using GetString = const unsigned char* (*)(uint32_t);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    device->m_clearColor = reinterpret_cast<void (*)(float, float, float, float)>(SDL_GL_GetProcAddress("glClearColor"));
    device->m_clear = reinterpret_cast<void (*)(uint32_t)>(SDL_GL_GetProcAddress("glClear"));
    const unsigned char* renderer = getString ? getString(kGlRenderer) : nullptr;
    device->m_renderer = renderer ? reinterpret_cast<const char*>(renderer) : "OpenGL";
    return device;
}

GfxDevice::~GfxDevice() {
    if (m_context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(m_context));
}

void GfxDevice::PresentBlack() {
    ++m_presents;
    if (m_context) {
        if (m_clearColor && m_clear) {
            m_clearColor(0.0f, 0.0f, 0.0f, 1.0f);
            m_clear(kGlColorBufferBit);
        }
        SDL_GL_SwapWindow(m_window);
    }
    const auto frame = std::chrono::microseconds(16667);
    const auto now = std::chrono::steady_clock::now();
    if (m_presents > 1 && now - m_lastPresent < frame) std::this_thread::sleep_for(frame - (now - m_lastPresent));
    m_lastPresent = std::chrono::steady_clock::now();
}

}  // namespace qel
