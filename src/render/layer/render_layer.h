// The world render layer's entry points used by the shell. Main thread only.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/window/window_system.h"
#include "render/backend/pc_light.h"
#include "render/layer/demo_scene_entities.h"

namespace qel {
class CommonRenderModelInstance;
class ILightResource;
class PCRenderDevice;
class PCRenderModel;
struct RenderViewDesc;
}  // namespace qel

class ResolveObject;
struct GameTracker;

class qelRenderLayer {
public:
    static qelRenderLayer* GetInstance();
    // Receives the main window once the device exists.
    void SetWindow(qel::WindowHandle window) { m_window = window; }
    qel::WindowHandle Window() const { return m_window; }
    // Creates the render device for the main window (the device manager
    // already holds the graphics device); false when it cannot be made.
    bool CreateRenderDevice(qel::WindowHandle window);
    // Draws one frame: with no world to draw yet, one scene of a fixed view
    // that clears to the layer's clear colour; then frees the resources of the
    // units dumped before it.
    void RenderFrame(GameTracker* tracker, int mode);
    // The drawing part of RenderFrame.
    void DrawFrame(GameTracker* tracker, int mode);
    void SetIndicatorAlpha(uint8_t alpha) { m_indicatorAlpha = alpha; }
    uint8_t IndicatorAlpha() const { return m_indicatorAlpha; }
    void SetPaused(bool paused) { m_paused = paused; }
    bool Paused() const { return m_paused; }
    // At shutdown, the last presented picture is written to this file as a
    // binary PPM (empty: none). Needs the OpenGL backend.
    void SetShotFile(std::string path) { m_shotFile = std::move(path); }
    // Writes the last presented picture as a binary PPM (P6); false (and a
    // "Render" message) when there is none to read back.
    bool WriteShot(const char* path);
    uint64_t FramesDrawn() const { return m_framesDrawn; }

    // The fixed view's clear colour.
    static constexpr float kClearColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};

private:
    friend void ShutdownRenderDevice();
    qel::WindowHandle m_window = nullptr;
    uint8_t m_indicatorAlpha = 0;
    bool m_paused = false;
    uint64_t m_framesDrawn = 0;
    uint64_t m_frames = 0;
    std::string m_shotFile;
    // The demo spot's light resource once its item has loaded, else null.
    static qel::ILightResource* SpotResource();
    void DrawTopBand(qel::PCRenderDevice* device, const qel::RenderViewDesc& view);
    // Loads the demo model's file on the first frame; once it is in, the
    // model and its shadow-casting copy go to the demo entities.
    void DrawDemoModel(qel::PCRenderDevice* device);
    bool m_modelFileRequested = false;
    ResolveObject* m_modelFile = nullptr;
    qel::PCRenderModel* m_modelResource = nullptr;  // the resource section's
    demo_render::DemoSceneEntities m_demoEntities;
    qel::PCRenderModel* m_casterResource = nullptr;  // the resource section's
    std::chrono::steady_clock::time_point m_lastFrame{};
    int64_t m_lastDrivenTicks = 0;
};

// Deletes the render layer at shutdown.
void DeleteRenderLayer();
// Shuts the render layer's device side down: writes the shot file when one is
// asked for, releases the render device and drops the window.
void ShutdownRenderDevice();
void ClearWeightedRenderQueue();
// Shutdown: returns the nodes of the renderer's lists. The render device
// itself is released by ShutdownRenderDevice after the main loop, which still
// reads the last picture back for the shot file.
void ReleaseRenderLists();
void FX_ResetAll();
