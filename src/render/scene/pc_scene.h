// One rendering pass of a frame: one view drawn into a render target or into
// the render context in use. The game thread fills the eight draw lists
// between BeginScene and EndScene; the submission job draws them in a fixed
// order of passes. Scenes live in the frame heap of their frame.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "render/backend/formats/environment_format.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/shadow_view.h"
#include "render/scene/draw_list.h"
#include "render/scene/render_view_desc.h"

namespace qel {

class PCColorSurface;
class PCDeviceManager;
class PCRenderContext;

// The environment accumulators a scene blends its fog and clear colour from.
struct SceneEnvironment {
    bool used = false;
    uint32_t color = 0;         // packed A8R8G8B8
    float fogRange[2] = {};     // start, end
    float secondRange[2] = {};  // start, end
    float weight = 0.0f;        // how much of the scene the volumes covered
    uint8_t first[256] = {};    // red channel of the scene's falloff row
    uint8_t second[256] = {};   // green channel

    // Adds one environment record's scene block x weight (nothing when the
    // block is disabled or the weight is negative or not finite).
    void Accumulate(const EnvSceneBlock& block, float weight);
};

class PCScene final : public RenderDrawable {
public:
    static constexpr int32_t kListCount = 8;
    // The pass mask each list is drawn with, and the list bit drawables name it by.
    static constexpr uint32_t kListPassMask[kListCount] = {1, 512, 256, 128, 2048, 1024, 128, 128};
    static constexpr uint32_t kListBit[kListCount] = {0x1, 0x200, 0x100, 0x80, 0x800, 0x400, 0x1000, 0x2000};

    PCScene(PCRenderDevice* device, int32_t index, const RenderViewDesc& view, PCBaseRenderTarget* target,
            PCBaseRenderTarget* colorSource, PCBaseRenderTarget* depthSource);

    // Draws the whole scene (the pass mask is not used).
    void Draw(uint32_t passMask, RenderDrawable* previous) override;
    // Scenes keep the order they were filed in.
    bool Compare(uint32_t, const RenderDrawable*) const override { return true; }

    // The view's near and far planes.
    float NearPlane() const { return m_view.nearPlane; }
    float FarPlane() const { return m_view.farPlane; }
    void ProjectPoint(float point[4]) const;
    // Whether the camera matrix is mirrored ((right x up) . forward < 0).
    bool Mirrored() const;

    // Uploads the view-dependent constants every shader of the scene reads.
    void LoadViewConstants();
    // The view frustum shadow casters are clipped against, made in the
    // scene's frame memory on first need; null when the heap is full.
    const ShadowFrustum* ShadowFrustumOf();

    int32_t index;
    RenderViewDesc m_view;
    Matrix4 m_viewMatrix;
    Matrix4 m_projection;
    Matrix4 m_screenMatrix;
    PCBaseRenderTarget* m_target;
    PCBaseRenderTarget* m_colorSource;
    PCBaseRenderTarget* m_depthSource;
    PCScene* m_nestedIn = nullptr;
    DrawList m_childScenes;
    PCScene* m_firstSubScene = nullptr;
    PCScene* m_parent = nullptr;
    bool m_newestSubScene = false;
    bool m_fogEnabled = false;
    float m_fogStart = 0.0f;
    float m_fogEnd = 0.0f;
    float m_fogVector[4] = {};
    float m_fogColor[4] = {};  // red, green, blue, 0; the accumulated colour (blue, green, red, alpha) once loaded
    uint32_t m_clearColor = 0;  // packed A8R8G8B8
    SceneEnvironment m_environment;
    float m_rangeDistances[5] = {};
    SceneStateBlock m_state;
    float m_viewAxisExtents[4] = {};
    DrawList m_lists[kListCount];
    bool m_needsSceneCopy = false;
    bool m_depthCopy = false;
    int32_t m_lightTextureRow = 0;
    ShadowFrustum* m_shadowFrustum = nullptr;
    PCRenderDevice* m_device;

    // The post-effect table's variant that writes a depth source into the bound depth surface.
    static constexpr uint32_t kDepthCopyVariant = 4;

private:
    void DrawPass(int32_t list);
    // The colour surface the scene draws into: its target's, else the context's.
    PCColorSurface* DrawColorSurface(PCRenderContext* context) const;
    // The surface list 0 writes encoded depth into, or null when depth is
    // written only to the depth surface.
    PCColorSurface* DepthCopySurface(PCRenderContext* context) const;
    // Copy a source into the bound surfaces; false when there was nothing to copy.
    bool CopyColorSource(PCDeviceManager* dm);
    bool CopyDepthSource(PCDeviceManager* dm);
};

// Colour channels 0-1 packed as A8R8G8B8 (each x 255, truncated, clamped).
uint32_t PackColor(float red, float green, float blue, float alpha);

}  // namespace qel
