/*
 * Keeps one list of water-surface renderers, filled and emptied unit by unit, and draws two looks
 * from it: the under-water tint with its composite, and the blurred distortion of surfaces seen
 * from above. Both draw meshes into the same small targets, made on first need, and bring the
 * result to the view with screen quads. Positions and heights depend on a shared unit offset, so
 * WATER_SetCurrentUnitOffset must run for a surface's unit before they are worked out. The shown
 * list points into the main list, so it is emptied whenever surfaces are added or released.
 */
#include "render/layer/water_surfaces.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/tracker/game_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/stream/unit_scene.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_target.h"
#include "render/layer/basic_render_mesh.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/render_view.h"
#include "render/layer/under_water_ray.h"
#include "render/layer/water_pass.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/world_scene.h"

namespace qel {

namespace {

// Colour, depth, held: fixed pixel sizes, as the monitor pictures' targets.
// The percent-of-context bit of flags 25 would make them half the screen,
// and without a depth of their own they would borrow the context's, whose
// size is not theirs.
constexpr uint32_t kWaterTargetFlags = kRenderTargetColor | kRenderTargetDepth | kRenderTargetPersistent;
constexpr uint32_t kLargeTargetSize = 50;
constexpr uint32_t kSmallTargetSize = 25;
constexpr float kDistortionDamping = 0.7f;
// The blur reaches at most this many texels of the 50 x 50 target.
constexpr float kMaxBlurWidth = 4.0f;
constexpr int32_t kViewPresetMain = 0;
// Fixed blur taps: five offsets (texels) and their weights.
constexpr float kBlurOffsets[4] = {-2.0f, -1.0f, 1.0f, 2.0f};
constexpr float kBlurWeights[4] = {0.12f, 0.2f, 0.2f, 0.12f};
// With the four tap weights this adds up to 1 (0.12 + 0.2 + 0.36 + 0.2 + 0.12), so a sum weighted
// this way keeps the overall brightness.
constexpr float kBlurCentreWeight = 0.36f;
// The fog inside the water's own targets: off.
constexpr float kWaterFogStart = 100000.0f;
constexpr float kWaterFogEnd = 500000.0f;

std::vector<WaterSurfaceListEntry> s_list;
// The surfaces the last distortion pass drew: kept between views, so a view
// reuses the storage the one before it grew.
std::vector<const WaterSurfaceListEntry*> s_shown;
Vector3 s_unitOffset;
WaterPassCounts s_counts;
IRenderTarget* s_targets[3] = {};   // 50 x 50, then the two 25 x 25
float s_keptValues[2] = {};

// Splits a colour packed as alpha, red, green, blue from the top byte down into r, g, b, a order.
// 0xFF804000 gives about (0.50, 0.25, 0, 1).
void ColourOf(uint32_t argb, float out[4]) {
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

void Set4(float out[4], float a, float b, float c, float d) {
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

PCMaterial* MaterialOf(uint32_t id) { return FindRenderMaterial(id); }

bool WaterEffectsOn() {
    PCDeviceManager* manager = GetDeviceManager();
    return manager != nullptr && manager->CurrentSettings().enableWaterFX != 0;
}

// Targets 0 .. `last` made when missing; false when target 0 cannot be.
bool MakeTargets(int32_t last) {
    PCRenderDevice* device = GetPCRenderDevice();
    if (device == nullptr) return false;
    for (int32_t i = 0; i <= last; ++i) {
        // Targets that exist are kept, and one that could not be made is tried again on the next
        // call. A true result promises target 0 only, so users of the smaller ones test them for
        // null.
        if (s_targets[i] != nullptr) continue;
        const uint32_t side = i == 0 ? kLargeTargetSize : kSmallTargetSize;
        s_targets[i] = device->CreateRenderTarget(side, side, kWaterTargetFlags);
    }
    return s_targets[0] != nullptr;
}

Vector3 CameraPosition(const RenderViewDesc& view) {
    return Vector3(view.camera.m[3][0], view.camera.m[3][1], view.camera.m[3][2], 1.0f);
}

Player* FirstPlayer() {
    const RenderViewHooks& hooks = RENDER_GetViewHooks();
    return hooks.player != nullptr ? hooks.player(0) : nullptr;
}

// A scene on one of the water targets, with the fog off inside it: the
// device reads a scene's fog when the scene ends, so the view's own fog and
// constants are given back once it is over.
class TargetScene {
public:
    // The state block and view masks are saved in the initialiser list, before the body changes
    // fog and masks; saving them any later would keep the water target's values instead of the
    // view's.
    TargetScene(PCRenderDevice* device, const RenderViewDesc& view, IRenderTarget* target)
        : m_device(device), m_kept(device->StateBlock()), m_masks(SCENE_GetViewMaskState()) {
        device->BeginScene(view, static_cast<PCBaseRenderTarget*>(target), nullptr, nullptr);
        device->SetFogParams(kWaterFogStart, kWaterFogEnd, 0.0f, 0.0f, 0.0f, false);
        SCENE_SetViewMaskPreset(kViewPresetMain);
    }
    // EndScene has to come first, while the water's fog is still set. The two scene constants go
    // back as well because DrawSurfaceMesh overwrites them inside the scene.
    ~TargetScene() {
        m_device->EndScene();
        m_device->SetFogParams(m_kept.fogStart, m_kept.fogEnd, m_kept.fogColor[0], m_kept.fogColor[1],
                               m_kept.fogColor[2], m_kept.fogEnabled != 0);
        m_device->SetConstants(kWaterSurfaceSceneConstants, 2, m_kept.constants[kWaterSurfaceSceneConstants]);
        SCENE_RestoreViewMaskState(m_masks);
    }
    // A copy would end the scene and restore the state a second time.
    TargetScene(const TargetScene&) = delete;
    TargetScene& operator=(const TargetScene&) = delete;

private:
    PCRenderDevice* m_device;
    SceneStateBlock m_kept;
    SceneViewMaskState m_masks;
};

// Splits the ten vectors between two routes: eight travel with the primitive and two go to device
// constants. Call it inside a TargetScene, whose destructor gives those constants back to the
// view.
void DrawSurfaceMesh(PCRenderDevice* device, WaterSurfaceRenderer& surface, const Matrix4& matrix,
                     const Vector3& camera, float depthFraction, float nearFactor) {
    WaterSurfaceParameters block;
    BuildWaterSurfaceParameters(block, surface, camera, depthFraction, nearFactor);
    NGAPrimitiveParams params{};
    for (int32_t i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) params.materialParams[i][k] = block.v[i][k];
    // Rows 8 and 9 lie next to each other in the block, so a count of 2 starting at row 8 uploads
    // both.
    device->SetConstants(kWaterSurfaceSceneConstants, 2, block.v[8]);
    PCMaterial* material = MaterialOf(surface.definition->surfaceMaterialId);
    if (surface.mesh != nullptr && material != nullptr) surface.mesh->Draw(matrix, material, &params);
    ++s_counts.surfaceMeshes;
}

// One blur step from `from` into `into` with the fixed taps and the width.
void Blur(PCRenderDevice* device, const RenderViewDesc& view, IRenderTarget* from, IRenderTarget* into,
          PCMaterial* material, float width) {
    if (into == nullptr) return;
    TargetScene scene(device, view, into);
    NGAPrimitiveParams params{};
    params.textures[0] = from->GetColorTexture();
    for (int k = 0; k < 4; ++k) {
        // Dividing by the source's width turns texels into texture coordinates. At width 4 the
        // first tap lies at -2 * 4 / 50 = -0.16 when reading the large target and at -0.32 when
        // reading a small one.
        params.materialParams[0][k] = kBlurOffsets[k] * width / static_cast<float>(from->GetWidth());
        params.materialParams[1][k] = kBlurWeights[k];
    }
    Set4(params.materialParams[2], kBlurCentreWeight, width, static_cast<float>(from->GetWidth()),
         static_cast<float>(into->GetWidth()));
    DrawScreenQuad(material, &params, 0.0f, false);
}

}  // namespace

// Builds a renderer and a grid mesh for each definition. Renderers and entries point at the
// definitions instead of copying them, so the unit's surfaces have to be released before its level
// data goes. Entries the unit already has are not looked for: call it once per load.
int32_t WATER_AddUnitSurfaces(StreamUnit* unit) {
    if (unit == nullptr || unit->level == nullptr) return 0;
    // The list may move: what the last pass drew points into it.
    s_shown.clear();
    const LevelList<LevelWaterSurface> list = LevelRecord_WaterSurfaces(unit->level, unit->levelSize);
    const LevelWaterSurface* definitions = list.first.Get();
    int32_t added = 0;
    for (uint32_t i = 0; definitions != nullptr && i < list.count; ++i) {
        const LevelWaterSurface& def = definitions[i];
        auto* surface = new (std::nothrow) WaterSurfaceRenderer();
        if (surface == nullptr) continue;
        surface->definition = &def;
        surface->instanceId = def.instanceId;
        surface->boxMin = Vector3(def.boxMin[0], def.boxMin[1], def.boxMin[2]);
        surface->boxMax = Vector3(def.boxMax[0], def.boxMax[1], def.boxMax[2]);
        surface->visible = (def.flags & kWaterSurfaceSeenAnywhere) != 0;
        // A cell count of zero or less is raised to one, so the grid has at least one cell each
        // way.
        const int32_t columns = std::max<int32_t>(1, def.meshCells[0]);
        const int32_t rows = std::max<int32_t>(1, def.meshCells[1]);
        surface->mesh = new (std::nothrow) BasicRenderMesh();
        // Without a mesh the surface still joins the list; DrawSurfaceMesh tests for null before
        // it draws.
        if (surface->mesh != nullptr) {
            // Vertices are one more than the cells on each axis, and each cell has two triangles:
            // 4 by 3 cells need 5 * 4 = 20 vertices and 24 triangles.
            surface->mesh->Reserve((columns + 1) * (rows + 1), 2 * columns * rows, false);
            // A size that is not finite or not positive leaves the mesh empty: nothing to draw.
            BuildGridMesh(*surface->mesh, def.meshSize[0], def.meshSize[1], columns, rows);
        }
        s_list.push_back(WaterSurfaceListEntry{&def, surface, unit});
        ++added;
    }
    return added;
}

int32_t WATER_ReleaseUnitSurfaces(const StreamUnit* unit) {
    int32_t released = 0;
    s_shown.clear();
    // The index moves on only past entries that stay, because erasing slides the next entry into
    // the current place.
    for (size_t i = 0; i < s_list.size();) {
        if (s_list[i].unit != unit) {
            ++i;
            continue;
        }
        WaterSurfaceRenderer* surface = s_list[i].renderer;
        // The frame being submitted may still read the mesh's vertices.
        if (surface->mesh != nullptr) RAY_QueueMeshFree(surface->mesh);
        // The renderer holds its mesh by plain pointer and has no destructor of its own, so this
        // leaves the queued mesh untouched.
        delete surface;
        s_list.erase(s_list.begin() + static_cast<std::ptrdiff_t>(i));
        ++released;
    }
    return released;
}

const std::vector<WaterSurfaceListEntry>& WATER_SurfaceList() { return s_list; }
std::vector<const WaterSurfaceListEntry*>& WATER_ShownSurfaces() { return s_shown; }

// Each round releases every entry that shares the front entry's unit, the front one included, so
// the list shrinks each time and the loop ends.
void WATER_ClearSurfaceList() {
    while (!s_list.empty()) WATER_ReleaseUnitSurfaces(s_list.front().unit);
}

// The offset stays in force until the next call, and a null unit sets it to zero.
void WATER_SetCurrentUnitOffset(const StreamUnit* unit) {
    float offset[3] = {};
    if (unit != nullptr) STREAM_GetUnitOffset(unit, offset);
    s_unitOffset = Vector3(offset[0], offset[1], offset[2]);
}

Vector3 WaterSurfacePosition(const WaterSurfaceRenderer& surface) {
    const LevelWaterSurface& def = *surface.definition;
    // An instance's position is returned as it stands, without the unit offset. A zero id or an
    // instance that is not found falls through to the definition's place.
    if ((def.flags & kWaterSurfaceStatic) == 0 && surface.instanceId != 0) {
        if (const Instance* instance = INSTANCE_FindByIntroUniqueID(surface.instanceId)) return instance->position;
    }
    return Vector3(def.position[0] + s_unitOffset.x, def.position[1] + s_unitOffset.y,
                   def.position[2] + s_unitOffset.z);
}

bool WaterSurfaceCameraInBox(const WaterSurfaceRenderer& surface, const Player* player) {
    const RenderViewHooks& hooks = RENDER_GetViewHooks();
    if (hooks.cameraTransform == nullptr || player == nullptr) return false;
    const Matrix4 camera = hooks.cameraTransform(player);
    const Vector3 at = WaterSurfacePosition(surface);
    const float c[3] = {camera.m[3][0], camera.m[3][1], camera.m[3][2]};
    const float p[3] = {at.x, at.y, at.z};
    const float lo[3] = {surface.boxMin.x, surface.boxMin.y, surface.boxMin.z};
    const float hi[3] = {surface.boxMax.x, surface.boxMax.y, surface.boxMax.z};
    // Both bounds are inclusive: a surface at z = 100 with offsets -20 and 5 accepts camera
    // heights from 80 to 105. The negated test also makes a NaN coordinate count as outside.
    for (int k = 0; k < 3; ++k)
        if (!(c[k] >= p[k] + lo[k] && c[k] <= p[k] + hi[k])) return false;
    return true;
}

// Reads the shared unit offset both directly and through WaterSurfacePosition, so the offset has
// to be that of this surface's unit. Top and bottom come from the definition even when the
// position comes from an instance, while the box stays as offsets around the position.
void BuildWaterSurfaceParameters(WaterSurfaceParameters& out, const WaterSurfaceRenderer& surface,
                                 const Vector3& camera, float depthFraction, float nearSurfaceFactor) {
    const LevelWaterSurface& def = *surface.definition;
    const Vector3 at = WaterSurfacePosition(surface);
    ColourOf(def.colour, out.v[0]);
    Set4(out.v[1], def.values[0], def.values[1], def.values[2], def.values[3]);
    Set4(out.v[2], def.values[4], def.values[5], def.values[6], def.values[7]);
    Set4(out.v[3], camera.x, camera.y, camera.z, 1.0f);
    Set4(out.v[4], at.x, at.y, at.z, def.top + s_unitOffset.z);
    Set4(out.v[5], depthFraction, nearSurfaceFactor, surface.fade, def.bottom + s_unitOffset.z);
    Set4(out.v[6], surface.boxMin.x, surface.boxMin.y, surface.boxMin.z, 0.0f);
    Set4(out.v[7], surface.boxMax.x, surface.boxMax.y, surface.boxMax.z, 0.0f);
    Set4(out.v[8], s_unitOffset.x, s_unitOffset.y, s_unitOffset.z, 0.0f);
    Set4(out.v[9], def.nearFade, def.farFade, 0.0f, 0.0f);
}

float WaterDepthFraction(float cameraHeight, float bottom, float top) {
    if (!(top > bottom)) return cameraHeight >= top ? 1.0f : 0.0f;
    // With bottom 10 and top 30, a camera at 25 gives 0.75 and one at 45 is clamped to 1. The test
    // above keeps the divisor greater than zero.
    const float f = (cameraHeight - bottom) / (top - bottom);
    return std::clamp(f, 0.0f, 1.0f);
}

bool WaterSurface_DrawUnderWaterView(WaterSurfaceRenderer& surface, const WaterSurfaceListEntry& entry,
                                     const Instance* instance) {
    WaterViewState& state = WATER_GetViewState();
    PCRenderDevice* device = GetPCRenderDevice();
    const RenderViewDesc* current = device != nullptr ? device->GetViewParams() : nullptr;
    if (!state.nearWater || current == nullptr || surface.definition == nullptr) return false;
    // The caller set the entry's unit offset; the look is the camera's, not the instance's.
    (void)entry;
    (void)instance;
    const LevelWaterSurface& def = *surface.definition;
    const Vector3 camera = CameraPosition(*current);
    // Written to the shared view state before the volume and target checks, so it is updated even
    // when one of them ends the function with false.
    state.depthFraction = WaterDepthFraction(camera.z, def.bottom + s_unitOffset.z, def.top + s_unitOffset.z);
    // A surface that follows the player asks for its volume in every view, as the player may have
    // moved to other water. Any other surface looks its instance up by id and keeps the result; a
    // failed lookup is tried again next time.
    if (def.flags & kWaterSurfaceFollowsPlayer) {
        const RenderViewHooks& hooks = RENDER_GetViewHooks();
        Player* first = FirstPlayer();
        surface.volume = hooks.waterVolume != nullptr && first != nullptr ? hooks.waterVolume(first) : nullptr;
    } else if (surface.volume == nullptr && surface.instanceId != 0) {
        surface.volume = INSTANCE_FindByIntroUniqueID(surface.instanceId);
    }
    if (surface.volume == nullptr) return false;
    if (!MakeTargets(2)) return false;
    // The target scenes clear to black and clip nothing.
    RenderViewDesc view = *current;
    Set4(view.clearColor, 0.0f, 0.0f, 0.0f, 1.0f);
    view.clipPlaneEnabled = 0;
    // Read once, so that the composite further down runs exactly when the target scene here has
    // run.
    const bool effects = WaterEffectsOn();
    bool meshDrawn = false;
    if (effects) {
        // The scene is opened even when the mesh is skipped, so the composite samples a freshly
        // cleared target and not an earlier view's picture. It closes with this block, before the
        // tint is drawn, so the tint does not land in the small target.
        TargetScene scene(device, view, s_targets[0]);
        if ((def.flags & kWaterSurfaceMeshOff) == 0 && state.depthFraction > 0.0f && state.nearSurfaceFactor >= 1.0f) {
            DrawSurfaceMesh(device, surface, kMatrix4Identity, camera, state.depthFraction, state.nearSurfaceFactor);
            meshDrawn = true;
        }
    }
    NGAPrimitiveParams tint{};
    ColourOf(def.colour, tint.materialParams[0]);
    Set4(tint.materialParams[1], def.values[0], def.values[1], def.values[2], def.values[3]);
    Set4(tint.materialParams[2], def.values[4], def.values[5], def.values[6], def.values[7]);
    Set4(tint.materialParams[3], state.depthFraction, state.nearSurfaceFactor, 0.0f, 0.0f);
    // The tint does not depend on the water effects setting; with effects off it is the whole
    // under-water look.
    DrawScreenQuad(MaterialOf(def.tintMaterialId), &tint, 0.0f, true);
    ++s_counts.underWaterViews;
    if (effects) {
        NGAPrimitiveParams composite{};
        composite.textures[0] = s_targets[0]->GetColorTexture();
        composite.textures[1] = s_targets[1] != nullptr ? s_targets[1]->GetColorTexture() : nullptr;
        // A third shader value of 0 gives full strength, 0.35 gives 0.5 and 0.7 gives 0. Only the
        // upper end is limited, so values above 0.7 go below zero.
        const float strength = std::min(1.0f, 1.0f - def.values[2] / kDistortionDamping);
        Set4(composite.materialParams[0], strength, meshDrawn ? 1.0f : 0.0f, state.depthFraction,
             static_cast<float>(kSmallTargetSize) / static_cast<float>(kLargeTargetSize));
        DrawScreenQuad(MaterialOf(def.compositeMaterialId), &composite, 0.0f, false);
        ++s_counts.composites;
    }
    return true;
}

// Works in three steps: choose the surfaces and their fades, draw them all into the large target,
// then blur and composite that picture once. The nearest surface's definition supplies the blur,
// colour and materials for the whole group.
int32_t DrawWaterDistortion(const Instance* instance) {
    PCRenderDevice* device = GetPCRenderDevice();
    const RenderViewDesc* current = device != nullptr ? device->GetViewParams() : nullptr;
    if (current == nullptr || instance == nullptr || !WaterEffectsOn()) return 0;
    const Vector3 camera = CameraPosition(*current);
    Player* first = FirstPlayer();
    // The surfaces to draw are chosen before any scene begins: a view with
    // none begins no target scene at all.
    std::vector<const WaterSurfaceListEntry*>& shown = s_shown;
    shown.clear();
    float nearest = 0.0f;
    const LevelWaterSurface* nearestDef = nullptr;
    for (const WaterSurfaceListEntry& entry : s_list) {
        WaterSurfaceRenderer& surface = *entry.renderer;
        const LevelWaterSurface& def = *entry.definition;
        if (def.flags & kWaterSurfaceStatic) continue;
        if ((def.flags & kWaterSurfaceCurrentUnitOnly) && (entry.unit == nullptr || entry.unit->unitId != gGT.currentUnitId))
            continue;
        // The box test and the position below both read the unit offset, so it has to be set for
        // this entry first.
        WATER_SetCurrentUnitOffset(entry.unit);
        // A surface marked visible skips the camera test; any other is drawn only while the first
        // player's camera is inside its box.
        if (!surface.visible && !WaterSurfaceCameraInBox(surface, first)) continue;
        const Vector3 at = WaterSurfacePosition(surface);
        // The matrix is set to identity once and afterwards only its translation row is rewritten,
        // so the mesh follows the surface's place without turning.
        if (!surface.placed) {
            surface.placement = kMatrix4Identity;
            surface.placed = true;
        }
        surface.placement.m[3][0] = at.x;
        surface.placement.m[3][1] = at.y;
        surface.placement.m[3][2] = at.z;
        // Fading goes by the distance to the instance passed in, not to the camera.
        const float distance = Vector3Distance(at, instance->position);
        if (distance < def.nearFade) {
            surface.fade = 1.0f;
        } else if (distance > def.farFade || !(def.farFade > def.nearFade)) {
            // Equal fade distances give a step, never a division by zero.
            surface.fade = distance > def.farFade ? 0.0f : 1.0f;
        } else {
            // Falls in a straight line between the two distances: with near 10 and far 30, a
            // distance of 15 gives 0.75.
            surface.fade = 1.0f - (distance - def.nearFade) / (def.farFade - def.nearFade);
        }
        // Written as a negated test so that a NaN fade is dropped along with zero.
        if (!(surface.fade > 0.0f)) continue;
        // Points at the element inside s_list, so that list must not grow or shrink while the
        // shown list is in use.
        shown.push_back(&entry);
        // On equal distances the entry earlier in the list stays the nearest.
        if (nearestDef == nullptr || distance < nearest) {
            nearest = distance;
            nearestDef = &def;
        }
    }
    // A list that is not empty also means nearestDef is set, and the code below relies on that
    // without testing it. Only the large target and the first small one are needed here.
    if (shown.empty() || !MakeTargets(1)) return 0;
    RenderViewDesc view = *current;
    // Alpha is cleared to 0 here, unlike the under-water view's 1, so texels no surface covers
    // start out with zero alpha.
    Set4(view.clearColor, 0.0f, 0.0f, 0.0f, 0.0f);
    view.clearMode = 3;
    view.clipPlaneEnabled = 0;
    const int32_t drawn = static_cast<int32_t>(shown.size());
    {
        TargetScene scene(device, view, s_targets[0]);
        for (const WaterSurfaceListEntry* entry : shown) {
            // The choosing loop left the offset of the last entry it looked at, so it is set again
            // for each surface before its parameters are built.
            WATER_SetCurrentUnitOffset(entry->unit);
            DrawSurfaceMesh(device, *entry->renderer, entry->renderer->placement, camera, 1.0f, 1.0f);
        }
    }
    if (drawn == 0) return 0;
    ++s_counts.distortions;
    s_keptValues[0] = nearestDef->values[0];
    s_keptValues[1] = nearestDef->values[1];
    // Blur: 50 x 50 into 25 x 25 and back, wider for nearer surfaces.
    const float width = std::min(kMaxBlurWidth, nearestDef->values[3] * 1000.0f / std::max(nearest, 1.0f));
    PCMaterial* blur = MaterialOf(nearestDef->blurMaterialId);
    Blur(device, view, s_targets[0], s_targets[1], blur, width);
    // The way back reads the small target and writes the large one, so a step never samples the
    // target it draws into. Without the small target both steps are skipped and the composite
    // shows the picture unblurred.
    if (s_targets[1] != nullptr) Blur(device, view, s_targets[1], s_targets[0], blur, width);
    ++s_counts.blurs;
    NGAPrimitiveParams composite{};
    composite.textures[0] = s_targets[0]->GetColorTexture();
    ColourOf(nearestDef->colour, composite.materialParams[0]);
    Set4(composite.materialParams[1], s_keptValues[0], s_keptValues[1], nearest, width);
    DrawScreenQuad(MaterialOf(nearestDef->compositeMaterialId), &composite, 0.0f, false);
    ++s_counts.composites;
    return drawn;
}

const WaterPassCounts& WATER_GetPassCounts() { return s_counts; }

// Gives null for an index outside 0 to 2 as well as for a target not made yet.
IRenderTarget* WATER_Target(int32_t index) { return index >= 0 && index < 3 ? s_targets[index] : nullptr; }

// Only the pointers are dropped and nothing is released here. The next pass that needs targets
// finds them null and makes new ones.
void WATER_ForgetTargets() {
    for (IRenderTarget*& target : s_targets) target = nullptr;
}

// Points at shared storage of two floats, zero at first and overwritten by each distortion pass
// that draws, so copy the values to keep them longer.
const float* WATER_KeptValues() { return s_keptValues; }

}  // namespace qel
