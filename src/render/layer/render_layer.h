// The world render layer's entry points used by the shell. Main thread only.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "core/math/matrix.h"
#include "platform/window/window_system.h"
#include "render/backend/pc_light.h"
#include "render/layer/demo_scene_entities.h"

namespace qel {
class CommonRenderModelInstance;
class IRenderTarget;
class PCRenderDevice;
class PCRenderModel;
struct RenderViewDesc;
}  // namespace qel

class ResolveObject;
struct GameTracker;

struct RenderView;

class qelRenderLayer {
public:
    virtual ~qelRenderLayer() = default;
    // The layer, made on first use with the paused flag clear; made while
    // the debug camera is on, it points the shared view at it.
    static qelRenderLayer* GetInstance();
    // Device start-up: the render device for the window at the start-up
    // size (the device manager's back buffer, 800 x 600 unless the settings
    // say otherwise), the environment cleared, the screen matrix, paused
    // clear, the 50 x 50 reflection target. False without a device manager
    // or when the device cannot be made; start-up then reports the failure.
    bool Init(qel::WindowHandle window);
    qel::WindowHandle Window() const { return m_window; }
    void SetWindow(qel::WindowHandle window) { m_window = window; }
    // One game frame: frame guards, scene pre-frame, begin frame, one view
    // per player (the first only with `onlyFirstView`) or the shared view of
    // the debug camera, the overlay pass and the frame end; then the units
    // dumped before it give their resources back.
    void RenderFrame(GameTracker* tracker, bool onlyFirstView);
    // Draws one set-up view; true when the world was drawn (not paused).
    bool DrawView(GameTracker* tracker, RenderView* view);
    // The UI-only frame: the default view without reflection, the overlay
    // pass and the frame end.
    void RenderFrontEndFrame();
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
    // Since start: frames through RenderFrame, views they set up, instance
    // drawables their views drew.
    uint64_t FramesRendered() const { return m_framesRendered; }
    uint64_t ViewsRendered() const { return m_viewsRendered; }
    uint64_t InstancesDrawn() const { return m_instancesDrawn; }
    // The screen matrix: -1..1 screen coordinates to 0..1.
    const qel::Matrix4& ScreenMatrix() const { return m_screenMatrix; }
    qel::IRenderTarget* ReflectionTarget() const { return m_reflectionTarget; }

private:
    friend void ShutdownRenderDevice();
    void RenderBeginFrame(GameTracker* tracker);
    void ScenePreFrame(GameTracker* tracker);
    // The world draw of a view: the scene's render of the view (the level's
    // cells, terrain and instance entities), with the demo's spot light and
    // shadow caster until levels bring their own lights.
    void DrawWorld(const RenderView& view);
    // Frames are paced to at most 60 a second (vertical sync does it when the
    // display has it; a sleep stands in otherwise).
    void PaceFrame();
    qel::WindowHandle m_window = nullptr;
    uint8_t m_indicatorAlpha = 0;
    bool m_paused = false;
    uint64_t m_framesRendered = 0;
    uint64_t m_viewsRendered = 0;
    uint64_t m_instancesDrawn = 0;
    uint64_t m_paced = 0;
    qel::Matrix4 m_screenMatrix;
    qel::IRenderTarget* m_reflectionTarget = nullptr;
    std::string m_shotFile;
    void DrawTopBand(qel::PCRenderDevice* device, const qel::RenderViewDesc& view);
    // Loads the demo model's file on the first frame; once it is in, its
    // shadow-casting copy goes to the demo caster.
    void DrawDemoModel(qel::PCRenderDevice* device);
    bool m_modelFileRequested = false;
    ResolveObject* m_modelFile = nullptr;
    demo_render::DemoSceneEntities m_demoEntities;
    qel::PCRenderModel* m_casterResource = nullptr;  // the resource section's
    std::chrono::steady_clock::time_point m_lastFrame{};
};

// Render time frozen: the frame begin hands the device a zero frame time.
void RENDER_SetRenderTimeFrozen(bool frozen);
bool RENDER_IsRenderTimeFrozen();

// Whether the view being drawn looks from under water (the terrain reads it).
bool RENDER_GetViewUnderWater();

// The loading screens' frames: the UI-only frame; the same after the
// environment colour was set to black and the weighted queue emptied; and
// that after a 1 ms sleep.
void RenderLoadScreenFrame();
void RenderLoadScreenFrameClear();
void RenderLoadScreenFrameClearAndYield();

// Deletes the render layer at shutdown.
void DeleteRenderLayer();
// Shuts the render layer's device side down: writes the shot file when one is
// asked for, releases the render device and drops the window.
void ShutdownRenderDevice();
// Shutdown: returns the nodes of the renderer's lists. The render device
// itself is released by ShutdownRenderDevice after the main loop, which still
// reads the last picture back for the shot file.
void ReleaseRenderLists();
void FX_ResetAll();
