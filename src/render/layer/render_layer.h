// The world render layer's entry points used by the shell. Main thread only.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/matrix.h"
#include "platform/window/window_system.h"
#include "render/backend/pc_light.h"
#include "render/layer/demo_scene_entities.h"

namespace qel {
class CommonRenderModelInstance;
class IRenderTarget;
class PCBaseTexture;
class PCRenderDevice;
class PCRenderModel;
struct RenderViewDesc;
class SceneCell;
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
    // The screen transition's four values (a warp sets 1, 0, 45, 120).
    void SetScreenTransition(float a, float b, float c, float d) {
        m_screenTransition[0] = a;
        m_screenTransition[1] = b;
        m_screenTransition[2] = c;
        m_screenTransition[3] = d;
    }
    const float* ScreenTransition() const { return m_screenTransition; }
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

    // Water reflection planes. The terrain callback registers the plane of
    // each water entry it prepares while a view's scene renders; the next
    // reflection pass mirrors the world about it. Nothing while a reflection
    // is drawn. A plane that is not the registered one (normals less than
    // 0.9999 alike, or more than 3 apart) is ignored: the first one wins; an
    // equal one replaces it. At most 32 owner cells; later ones are ignored.
    static constexpr uint32_t kMaxReflectionOwners = 32;
    void AddReflectionPlane(const float plane[4], qel::SceneCell* owner);
    // Every occurrence of the cell leaves the owners.
    void RemoveReflectionOwner(const qel::SceneCell* cell);
    void RemoveAllReflectionOwners() { m_reflectionOwnerCount = 0; }
    uint32_t ReflectionOwnerCount() const { return m_reflectionOwnerCount; }
    qel::SceneCell* const* ReflectionOwners() const { return m_reflectionOwners; }
    const float* ReflectionPlane() const { return m_reflectionPlane; }
    // The mapping of world positions into the reflection texture; rows 0-2
    // go to water terrain entries.
    const qel::Matrix4& ReflectionTextureMatrix() const { return m_reflectionTextureMatrix; }
    // The reflection pass of a view (its scene begun): without a plane or a
    // target nothing; with reflections off in the settings the fixed texture
    // matrix and no scene; otherwise the world mirrored about the plane into
    // the reflection target, whose texture becomes the device's constant
    // word 0. The owners are cleared in every case.
    void DrawWaterReflection(qel::RenderViewDesc& view);
    // The scene render of the device's current view: the main view (no
    // owners) for the unit the view's environment chose; a reflection from
    // the owner cells.
    void DrawWorld(qel::SceneCell* const* owners, uint32_t ownerCount);
    // Device constant words are 32 bits; the textures they name are found
    // here: word 1 is the reflection target's colour texture (0 none).
    static constexpr uint32_t kConstantWordReflectionTexture = 1;
    qel::PCBaseTexture* ConstantWordTexture(uint32_t word) const;
    // Reflection scenes begun since start.
    uint64_t ReflectionsBegun() const { return m_reflectionsBegun; }

    // The frame's three growable arrays: the effects of the drawn kinds the
    // effect pass kept (the particle system's frameEmitters), the water
    // surfaces a view's distortion pass drew and the monitors the views drew.
    // A busy level grows them far past what the front end needs; leaving play
    // cuts each to its size and reserves these many entries again, so the
    // heap trim after it can give the rest back. Their entries stay.
    static constexpr size_t kFrameArrayReserve[3] = {256, 128, 32};
    void ShrinkFrameArrays();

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
    float m_screenTransition[4] = {};
    uint64_t m_framesRendered = 0;
    uint64_t m_viewsRendered = 0;
    uint64_t m_instancesDrawn = 0;
    uint64_t m_paced = 0;
    qel::Matrix4 m_screenMatrix;
    qel::IRenderTarget* m_reflectionTarget = nullptr;
    bool m_reflectionDisabled = false;
    uint32_t m_reflectionOwnerCount = 0;
    qel::SceneCell* m_reflectionOwners[kMaxReflectionOwners] = {};
    float m_reflectionPlane[4] = {};
    qel::Matrix4 m_reflectionTextureMatrix;
    uint64_t m_reflectionsBegun = 0;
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
void RENDER_SetViewUnderWater(bool underWater);

// `out` = `source` mirrored about the plane (n, d): axis rows r become
// r - 2 (n . r) n, the position row p becomes p - 2 (n . p + d) n.
void MirrorMatrixAboutPlane(qel::Matrix4& out, const qel::Matrix4& source, const float plane[4]);
void Matrix4FromRows(qel::Matrix4& out, const float row0[4], const float row1[4], const float row2[4],
                     const float row3[4]);
// World to the texture of a picture rendered with `camera` and the view's
// projection: the camera's rotation transposed (its position taken out),
// projected, then biased so projected x and y map to 0..1 (scales 0.5 and
// -0.5, offset 0.5).
void ProjectedTextureMatrix(qel::Matrix4& out, const qel::Matrix4& camera, const qel::RenderViewDesc& view);

// The loading screens' frames: the UI-only frame; the same after the
// environment colour was set to black and the weighted queue emptied; and
// that after a 1 ms sleep.
void RenderLoadScreenFrame();
void RenderLoadScreenFrameClear();
void RenderLoadScreenFrameClearAndYield();

// Cuts the list's storage to its size, then reserves `reserve` entries (or
// its size when larger); its entries stay.
template <typename T>
void RENDER_ShrinkFrameArray(std::vector<T>& list, size_t reserve) {
    std::vector<T> fresh;
    fresh.reserve(list.size() > reserve ? list.size() : reserve);
    fresh.assign(list.begin(), list.end());
    list.swap(fresh);
}

// Deletes the render layer at shutdown.
void DeleteRenderLayer();
// Shuts the render layer's device side down: writes the shot file when one is
// asked for, releases the render device and drops the window.
void ShutdownRenderDevice();
// Shutdown: returns the nodes of the renderer's lists. The render device
// itself is released by ShutdownRenderDevice after the main loop, which still
// reads the last picture back for the shot file.
void ReleaseRenderLists();
// The effect system's reset for level changes and shutdown (render_layer.cpp
// lists its steps).
void FX_ResetAll();

namespace qel {
class MultiplexStream;
}
// The effect media stream: the one stream the effects hold open (null none),
// the ambience's stream, which the weather update closes and forgets once it
// has played out. The reset closes it through the close routine the sound
// layer installs and forgets it; without a close routine it is only forgotten.
using FxMediaStreamClose = void (*)(qel::MultiplexStream* stream);
void FX_SetMediaStreamCloseHook(FxMediaStreamClose close);
void FX_SetMediaStream(qel::MultiplexStream* stream);
qel::MultiplexStream* FX_GetMediaStream();
