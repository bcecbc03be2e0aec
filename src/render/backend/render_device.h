// The renderer as the rest of the engine sees it. The global render device is
// the only way other subsystems reach it. Between BeginFrame and EndFrame the
// game thread opens scenes and fills their draw lists with drawables whose
// per-frame data comes from AllocFrame; EndFrame hands the frame to a job on
// a worker thread, which draws it while the next frame is built.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/matrix.h"
#include "core/memory/allocator.h"

namespace qel {

class CapturedModel;
class PCColorSurface;
class PCDepthSurface;
class PCRenderContext;
class PCBaseRenderTarget;
class ILightResource;
class PCRenderLight;
struct RenderViewDesc;
struct SHLight;

// One end of a line handed to DrawLines.
struct LinePoint {
    float x, y, z;
    uint32_t color;  // A8R8G8B8
};

class RenderDevice {
public:
    virtual ~RenderDevice() = default;

    // Destroys the global device and releases the device manager.
    virtual void Release() = 0;
    // The device can draw and no frame is open.
    virtual bool IsReady() const = 0;
    // Opens a frame; true when it will be drawn (false: built, then dropped).
    virtual bool BeginFrame(float frameTime) = 0;
    virtual void EndFrame() = 0;
    virtual bool IsInFrame() const = 0;
    virtual uint32_t GetFrameNumber() const = 0;
    // Milliseconds, wrapping.
    virtual uint32_t GetTotalTime() const = 0;

    // Opens a scene (a view drawn into `target`, or into the context in use
    // when null); true when the view is orthographic.
    virtual bool BeginScene(const RenderViewDesc& view, PCBaseRenderTarget* target, PCBaseRenderTarget* colorSource,
                            PCBaseRenderTarget* depthSource) = 0;
    // The current scene's copy of its view, or null.
    virtual const RenderViewDesc* GetViewParams() const = 0;
    virtual void EndScene() = 0;
    // A scene drawn into the lists of the scene that is current, which stays current.
    virtual bool BeginSubScene(const RenderViewDesc& view, PCBaseRenderTarget* target, PCBaseRenderTarget* colorSource,
                               PCBaseRenderTarget* depthSource) = 0;
    virtual bool IsInScene() const = 0;
    // Projects a world point (x, y, z, w) into 0-1 screen coordinates and a
    // depth; unchanged without an open scene.
    virtual void ProjectPoint(float point[4]) const = 0;
    virtual void DrawLines(const Matrix4& matrix, const LinePoint* points, int32_t lineCount, uint32_t flags) = 0;

    // Scene state, read by the next BeginScene and kept per scene.
    virtual void SetSceneFloats(float a, float b, float c) = 0;
    // Nine colour coefficients (L00, L1-1, L10, L11, L2-2, L2-1, L20, L21, L22).
    virtual void SetIrradiance(const float coefficients[9][4]) = 0;
    // An ambient light probe for the following draws: nine coefficients in
    // the same order, turned into the same ambient constants.
    virtual void SetAmbientProbe(const float coefficients[9][4]) { SetIrradiance(coefficients); }
    virtual void SetLightLists(bool colorPass, PCRenderLight* const* lights, int32_t count, PCRenderLight* const* shadowLights,
                               int32_t shadowCount, uint32_t shadowViewMask, bool subScene) = 0;
    virtual void SetGlobalDevice() {}
    // A placed light made from the resource; null when the device makes none.
    virtual PCRenderLight* CreateRenderLight(ILightResource* resource) {
        (void)resource;
        return nullptr;
    }
    // A new captured model projecting through `projection`, owned by the
    // caller; null when the device captures nothing (or no scene is open).
    virtual CapturedModel* CaptureModel(const Matrix4& projection) {
        (void)projection;
        return nullptr;
    }
    // Fog colour channels are 0-1.
    virtual void SetFogParams(float start, float end, float red, float green, float blue, bool enabled) = 0;
    virtual void SetDistanceOverride(float a, float b, float c) = 0;
    // Copies `count` float4 scene constants from `first`; out-of-range requests are ignored.
    virtual void SetConstants(int32_t first, int32_t count, const float* data) = 0;
    // Words 0-6; others are ignored.
    virtual void SetConstantWord(int32_t index, uint32_t value) = 0;

    virtual void* AllocResourceData(size_t size, uint32_t alignment, MemTag tag) = 0;
    virtual void FreeResourceData(void* block) = 0;
    // 16-byte aligned memory valid for this frame and the job that draws it;
    // null when the frame heap is full.
    virtual void* AllocFrame(size_t size) = 0;
    // Frame memory filled before it is taken. With 0: the start of this
    // frame's free memory, left free (FrameMemoryFree bytes follow it), or
    // null; nothing else may take frame memory until the second call. With
    // the count then written there: takes that many bytes from the same start
    // and answers it (null when they do not fit).
    virtual void* AllocFrameMemory(size_t bytes) { return bytes ? AllocFrame(bytes) : nullptr; }
    virtual size_t FrameMemoryFree() const { return 0; }
    virtual void* AllocInternal(size_t size) { return AllocResourceData(size, 16, kMemTagMisc); }
    virtual void FreeInternal(void* block) { FreeResourceData(block); }

    // The last presented picture: rows packed, 4 bytes a pixel (B, G, R, A),
    // in memory from AllocResourceData; null on any failure.
    virtual uint8_t* CaptureBackBuffer(uint32_t& width, uint32_t& height) = 0;
    // Waits for the job and destroys everything waiting for deferred release.
    virtual void FlushFrames() {}

    virtual PCRenderContext* GetDefaultContext() const = 0;
    // The override context, else the default one.
    virtual PCRenderContext* GetCurrentContext() const = 0;
    virtual PCRenderContext* GetOverrideContext() const = 0;
    virtual void SetOverrideContext(PCRenderContext* context) = 0;
    virtual void ProjectLightsToSH(const SHLight* lights, int32_t count, const float ambient[4], float out[9][4]) = 0;
    virtual void Resize(uint32_t width, uint32_t height) = 0;
};

// The global render device, or null.
RenderDevice* GetGlobalRenderDevice();

// Near and far planes of the current scene's view; 16 and 1,600,000 without one.
float GetCurrentViewNearPlane();
float GetCurrentViewFarPlane();
// The colour and depth surfaces of the target the current scene (the one
// whose draw lists are being filled) draws into; null without a device, a
// scene, a target, or that surface on the target.
PCColorSurface* GetCurrentSceneColorSurface();
PCDepthSurface* GetCurrentSceneDepthSurface();

}  // namespace qel
