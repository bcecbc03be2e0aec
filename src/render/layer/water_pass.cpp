/*
 * Draws screen-filling quads and does the water work of a view. The level overlay and the sample
 * pass both fill a parameter block and go through DrawScreenQuad, which needs a current view on
 * the device. The water pass first settles whether the camera is in or near water, then uses that
 * answer to decide whether surfaces seen from above are distorted. The overlay, the water state
 * and the sample targets live in file-wide state that persists between frames.
 */
#include "render/layer/water_pass.h"

#include <cmath>

#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_target.h"
#include "render/backend/post_effects.h"
#include "render/backend/vertex_layout.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/render_layer.h"
#include "render/layer/render_view.h"
#include "render/layer/under_water_ray.h"
#include "render/layer/unit_environment.h"
#include "render/layer/view_queries.h"
#include "render/layer/view_steps.h"
#include "render/layer/water_surfaces.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/world_scene.h"

namespace qel {

namespace {

constexpr float kNearSurfaceHeight = 600.0f;
constexpr float kSteepTilt = 2.0f;
constexpr float kOverlayThreshold = 0.000001f;
constexpr uint32_t kSampleTargetSize = 1;
constexpr uint32_t kSampleTargetFlags = 11;
constexpr float kSampleStrength = 2.5f;

LevelScreenOverlay s_overlay;
WaterViewState s_water;
SamplePassState s_sample;

// Nulls each pointer after its release, so a repeated call does nothing and the next held frame
// makes new targets.
void ReleaseSampleTargets() {
    for (IRenderTarget*& target : s_sample.targets) {
        if (target != nullptr) target->Release();
        target = nullptr;
    }
}

}  // namespace

uint32_t BuildScreenQuad(BasicRenderMesh::DrawVertex out[4], Matrix4& world, const RenderViewDesc& view,
                         float depthOffset, bool viewSpace) {
    // Strip order: top left, top right, bottom left, bottom right. Swapping two corners would
    // break the two triangles that DrawScreenQuad asks for.
    static constexpr float kCorner[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    float left = 0.0f, right = 1.0f, top = 0.0f, bottom = 1.0f, z = 0.01f + depthOffset;
    if (viewSpace) {
        z = view.nearPlane + 0.01f + depthOffset;
        // tan(fov / 2) * z is half the frustum's height at depth z, and the factor 1.1 pushes the
        // edges past the screen border. A 90 degree field of view at z = 1 with aspect 4/3 gives a
        // half height of 1.1 and a half width of about 1.47.
        const float halfHeight = std::tan(view.fieldOfView * 0.5f) * z * 1.1f;
        const float halfWidth = halfHeight * view.aspect;
        left = -halfWidth;
        right = halfWidth;
        top = halfHeight;
        bottom = -halfHeight;
        world = view.camera;
    } else {
        world = kMatrix4Identity;
    }
    for (int i = 0; i < 4; ++i) {
        const float u = kCorner[i][0], v = kCorner[i][1];
        out[i] = BasicRenderMesh::DrawVertex{left + (right - left) * u, top + (bottom - top) * v, z, u, v,
                                             0.0f, 0.0f, 0.0f};
    }
    return viewSpace ? kViewSpaceQuadFlags : kScreenSpaceQuadFlags;
}

// The depth offset acts twice, on the vertices' z and on the sort depth, so quads layered by
// offset have both shifted by the same amount.
void DrawScreenQuad(PCMaterial* material, const NGAPrimitiveParams* params, float depthOffset, bool viewSpace) {
    PCRenderDevice* device = GetPCRenderDevice();
    const RenderViewDesc* view = device != nullptr ? device->GetViewParams() : nullptr;
    if (view == nullptr || material == nullptr) return;
    BasicRenderMesh::DrawVertex vertices[4];
    Matrix4 world;
    const uint32_t flags = BuildScreenQuad(vertices, world, *view, depthOffset, viewSpace);
    // The primitive copies the vertices into the frame's pool.
    device->DrawNGAPrimitive(world, vertices, device->GetBuiltinLayout(kLayoutC), 2, flags, material, params,
                             depthOffset + kScreenQuadSortDepth, 1.0f);
}

LevelScreenOverlay& RENDER_GetLevelOverlay() { return s_overlay; }
void RENDER_ResetLevelOverlay() { s_overlay = LevelScreenOverlay{}; }

void RENDER_ResetLevelOverlay(const StreamUnit* unit) {
    // Clearing first means a unit without a block can't keep the previous level's overlay: the
    // default intensity of 0 fails the threshold in DrawLevelOverlay.
    RENDER_ResetLevelOverlay();
    const LevelScreenOverlayBlock* block =
        unit != nullptr && unit->level != nullptr ? unit->level->screenOverlays.Get() : nullptr;
    if (block == nullptr) return;
    s_overlay.materialId = block->materialId;
    s_overlay.intensity = block->intensity;
    s_overlay.position[0] = block->position[0];
    s_overlay.position[1] = block->position[1];
    s_overlay.colour = block->colour;
    s_overlay.flags = block->flags;
    for (int k = 0; k < 8; ++k) s_overlay.values[k] = block->values[k];
}

bool DrawLevelOverlay() {
    // Written as a negated comparison so that a NaN intensity also draws nothing. A negative
    // intensity passes by its size and reaches the material with its sign.
    if (!(std::fabs(s_overlay.intensity) >= kOverlayThreshold)) return false;
    // Looked up now: the unit the level started in may have been dumped since.
    PCMaterial* material = FindRenderMaterial(s_overlay.materialId);
    if (material == nullptr) return false;
    NGAPrimitiveParams params{};
    const uint32_t c = s_overlay.colour;
    // Reorders ARGB to red, green, blue, alpha in 0..1: 0x80FF4000 becomes about (1, 0.251, 0,
    // 0.502).
    const float colour[4] = {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                             static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
    const float first[4] = {s_overlay.intensity, s_overlay.position[0], s_overlay.position[1],
                            (s_overlay.flags & 1) != 0 ? 1.0f : 0.0f};
    // The material reads four rows: intensity, position and flag; the colour; values 0 to 3;
    // values 4 to 7.
    for (int k = 0; k < 4; ++k) {
        params.materialParams[0][k] = first[k];
        params.materialParams[1][k] = colour[k];
        params.materialParams[2][k] = s_overlay.values[k];
        params.materialParams[3][k] = s_overlay.values[4 + k];
    }
    DrawScreenQuad(material, &params, 0.0f, false);
    return true;
}

WaterViewState& WATER_GetViewState() { return s_water; }

bool WATER_NearSurface(float heightAboveWater, float tilt, bool volumeHasSurface, float* factor) {
    const bool near = volumeHasSurface && heightAboveWater > 0.0f && heightAboveWater < kNearSurfaceHeight &&
                      tilt > kSteepTilt;
    // The factor is written only when near, so the caller must set a default. It fades with
    // height: 150 units gives 0.75, and it approaches 0 towards 600.
    if (near && factor != nullptr) *factor = 1.0f - heightAboveWater / kNearSurfaceHeight;
    return near;
}

void DrawWaterSurfaces(const Player* player) {
    RAY_StepFreeList(qelRenderLayer::GetInstance()->FramesRendered());
    // Into the view's own scene, before any water target scene begins.
    RAY_DrawVisibleRays();
    float height = 0.0f, tilt = 0.0f;
    bool inVolume = false;
    // Each view decides anew: a flag left set once the camera is out of the
    // water would keep the tint on and the surfaces seen from above off.
    s_water.nearWater = ViewWaterState(&height, &tilt, &inVolume, player);
    // Set before the test below, which writes the factor only for a camera just above the surface;
    // under water, or far from it, the factor therefore stays 1.
    s_water.nearSurfaceFactor = 1.0f;
    const RenderViewHooks& hooks = RENDER_GetViewHooks();
    Instance* volume = hooks.waterVolume != nullptr && player != nullptr ? hooks.waterVolume(player) : nullptr;
    const bool surface = inVolume && volume != nullptr && hooks.waterVolumeHasSurface != nullptr &&
                         hooks.waterVolumeHasSurface(volume);
    if (!s_water.nearWater && WATER_NearSurface(height, tilt, surface, &s_water.nearSurfaceFactor))
        s_water.nearWater = true;
    // The device reads its fog when a scene ends, for the whole scene: the
    // fog is switched off inside the water's own target scenes, not here in
    // the view's, which would lose its fog.
    const Instance* instance = hooks.instanceOf != nullptr && player != nullptr ? hooks.instanceOf(player) : nullptr;
    int32_t seenFromAbove = 0;
    for (const WaterSurfaceListEntry& entry : WATER_SurfaceList()) {
        // Set for each entry before it is drawn, as neighbouring entries can belong to different
        // units.
        WATER_SetCurrentUnitOffset(entry.unit);
        if ((entry.definition->flags & kWaterSurfaceStatic) == 0) {
            // These surfaces are only counted here; one DrawWaterDistortion call after the loop
            // handles them together.
            ++seenFromAbove;
        } else if (entry.unit != nullptr && entry.unit->unitId == gGT.currentUnitId) {
            WaterSurface_DrawUnderWaterView(*entry.renderer, entry, instance);
        }
    }
    if (seenFromAbove > 0 && !s_water.nearWater) DrawWaterDistortion(instance);
}

const SamplePassState& RENDER_GetSamplePassState() { return s_sample; }

void DrawSamplePass(const Instance* instance) {
    const RenderViewHooks& hooks = RENDER_GetViewHooks();
    PCRenderDevice* device = GetPCRenderDevice();
    const bool held = instance != nullptr && hooks.sampleItemHeld != nullptr && hooks.sampleItemHeld(instance);
    if (!held || device == nullptr) {
        // The handed texture came from one of these targets, so it has to be dropped in the same
        // step, and the post effect is given null in its place.
        ReleaseSampleTargets();
        s_sample.handedTexture = nullptr;
        s_sample.handedStrength = 0.0f;
        ColourPostEffect(nullptr, 0.0f);
        return;
    }
    // Each slot is tested by itself, so a target that couldn't be made is tried again on the next
    // held frame.
    for (IRenderTarget*& target : s_sample.targets)
        if (target == nullptr) target = device->CreateRenderTarget(kSampleTargetSize, kSampleTargetSize, kSampleTargetFlags);
    // With current at 0 this frame renders targets[0] and hands on targets[1]; the swap at the end
    // reverses the roles for the next frame.
    IRenderTarget* now = s_sample.targets[s_sample.current];
    IRenderTarget* last = s_sample.targets[1 - s_sample.current];
    const RenderViewDesc* current = device->GetViewParams();
    if (now != nullptr && current != nullptr) {
        // Works on a copy, so the black clear and the disabled clip plane don't leak into the view
        // being drawn.
        RenderViewDesc view = *current;
        for (float& c : view.clearColor) c = 0.0f;
        view.clearMode = 0;
        view.clipPlaneEnabled = 0;
        // Saved before the preset replaces the masks and restored after the scene ends; otherwise
        // the rest of the view would draw with the sample pass's masks.
        const SceneViewMaskState masks = SCENE_GetViewMaskState();
        device->BeginScene(view, static_cast<PCBaseRenderTarget*>(now), nullptr, nullptr);
        SCENE_SetViewMaskPreset(0);
        const StreamUnit* unit = STREAM_GetStreamUnitWithID(gGT.currentUnitId);
        // A current unit that isn't loaded falls back to the default environment, so the reads
        // below need no null test.
        const LevelUnitEnvironment& environment = unit != nullptr ? UnitEnvironmentOf(*unit) : DefaultUnitEnvironment();
        NGAPrimitiveParams params{};
        // Element 0 of this row stays 0 from the initialiser.
        params.materialParams[0][1] = RENDER_GetStepCounts().lastFrameTime;
        params.materialParams[0][2] = environment.sampleValues[0] * 0.5f;
        params.materialParams[0][3] = environment.sampleValues[1];
        // Without a sample material the target is only cleared.
        DrawScreenQuad(FindRenderMaterial(environment.sampleMaterialId), &params, 0.0f, false);
        device->EndScene();
        SCENE_RestoreViewMaskState(masks);
        ++s_sample.passes;
    }
    s_sample.handedTexture = last != nullptr ? last->GetColorTexture() : nullptr;
    s_sample.handedStrength = kSampleStrength;
    ColourPostEffect(s_sample.handedTexture, s_sample.handedStrength);
    s_sample.current = 1 - s_sample.current;
}

void RENDER_ForgetSampleTargets() {
    // The pointers are dropped without Release because the targets are already gone with the
    // device; ReleaseSampleTargets is for targets that still exist. The handed texture belonged to
    // one of them, so the post effect must let go of it too.
    s_sample.targets[0] = s_sample.targets[1] = nullptr;
    s_sample.handedTexture = nullptr;
    s_sample.handedStrength = 0.0f;
    ColourPostEffect(nullptr, 0.0f);
}

}  // namespace qel
