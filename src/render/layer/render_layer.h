// The world render layer's entry points used by the shell. Main thread only.
#pragma once
#include <chrono>
#include <cstdint>

#include "platform/window/window_system.h"

struct GameTracker;

class qelRenderLayer {
public:
    static qelRenderLayer* GetInstance();
    // Receives the main window once the device exists.
    void SetWindow(qel::WindowHandle window) { m_window = window; }
    qel::WindowHandle Window() const { return m_window; }
    // Draws one frame (with no world to draw, a black picture), then frees the
    // resources of the units dumped before it.
    void RenderFrame(GameTracker* tracker, int mode);
    void SetIndicatorAlpha(uint8_t alpha) { m_indicatorAlpha = alpha; }
    uint8_t IndicatorAlpha() const { return m_indicatorAlpha; }
    void SetPaused(bool paused) { m_paused = paused; }

private:
    void DrawFrame(GameTracker* tracker, int mode);

    qel::WindowHandle m_window = nullptr;
    uint8_t m_indicatorAlpha = 0;
    bool m_paused = false;
    uint64_t m_presents = 0;
    std::chrono::steady_clock::time_point m_lastPresent{};
};

// Deletes the render layer at shutdown.
void DeleteRenderLayer();
// Shuts the render layer's device side down: drops the window it was given.
void ShutdownRenderDevice();
void ClearWeightedRenderQueue();
void FX_ResetAll();
