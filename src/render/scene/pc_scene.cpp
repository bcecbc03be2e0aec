/*
 * Turns one view into the device calls that draw it. The constructor derives the matrices, fog and
 * clear colour from the view description and the device's state block. Draw then binds the target,
 * uploads constants through LoadViewConstants, copies sources in or clears, and runs DrawPass over
 * the lists in a fixed order. Child scenes are drawn from inside Draw, after the depth pre-pass,
 * so the constants they overwrite are loaded again afterwards. LoadViewConstants also writes to
 * the scene: with fog or environment data in use it replaces the fog colour, the clear colour and
 * part of the fog vector.
 */
#include "render/scene/pc_scene.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/gfx/gfx_api.h"
#include "render/backend/buffer_texture_pool.h"
#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_depth_surface.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_context.h"
#include "render/backend/pc_render_target.h"
#include "render/backend/pc_state_manager.h"
#include "render/backend/post_effect_set.h"
#include "render/backend/post_effects.h"

namespace qel {

namespace {

float Clamp01(float v) {
    if (!(v >= 0.0f)) return 0.0f;  // NaN too
    return v > 1.0f ? 1.0f : v;
}

// Truncates rather than rounds, so 0.5 becomes 127.5 and then 127. Both limits are tested before
// the cast because converting a negative, too large or NaN float to an unsigned integer is
// undefined; NaN fails the first test and gives 0.
uint32_t ChannelByte(float v) {
    const float scaled = v * 255.0f;
    if (!(scaled >= 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

// out = v x m, v a row vector.
void RowTimes(float out[4], const float v[4], const Matrix4& m) {
    // The result is built in a local array, so out may be the same array as v.
    float r[4];
    for (int c = 0; c < 4; ++c) r[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + v[3] * m.m[3][c];
    std::memcpy(out, r, sizeof r);
}

// Row-vector projection with depth running from 0 at the near plane to 1 at the far plane. The two
// planes must differ, and a perspective view also needs a non-zero aspect.
void BuildProjection(Matrix4& p, const RenderViewDesc& v) {
    p = Matrix4{};
    const float n = v.nearPlane, f = v.farPlane;
    if (!v.IsOrthographic()) {
        const float ys = 1.0f / std::tan(v.fieldOfView * 0.5f);
        // With near 1 and far 2, q is 2 and m[3][2] is -2. A point at z = 1 gets 1 x 2 - 2 = 0,
        // and one at z = 2 gets 2 x 2 - 2 = 2, which the divide by w = 2 turns into 1.
        const float q = f / (f - n);
        p.m[0][0] = ys / v.aspect;
        p.m[1][1] = ys;
        p.m[2][2] = q;
        p.m[2][3] = 1.0f;
        p.m[3][2] = -n * q;
        p.m[3][3] = 0.0f;
    } else {
        p.m[0][0] = 2.0f / v.parallelWidth;
        p.m[1][1] = 2.0f / v.parallelHeight;
        // No divide by depth follows here, so z itself is scaled to 0-1: with near 10 and far 110,
        // z = 60 gives 0.6 - 0.1 = 0.5.
        p.m[2][2] = 1.0f / (f - n);
        p.m[3][2] = n / (n - f);
        p.m[3][3] = 1.0f;
    }
}

}  // namespace

// Alpha comes last in the arguments but lands in the top byte: (1, 0.5, 0, 1) packs to 0xFFFF7F00.
uint32_t PackColor(float red, float green, float blue, float alpha) {
    return ChannelByte(alpha) << 24 | ChannelByte(red) << 16 | ChannelByte(green) << 8 | ChannelByte(blue);
}

void SceneEnvironment::Accumulate(const EnvSceneBlock& block, float w) {
    if (!block.enabled || !env::UsableWeight(w)) return;
    used = true;
    weight += w;
    // The colour is taken apart from its lowest byte up, so byte i is combined with
    // block.color[i]. The top byte takes no part and is put back unchanged below.
    uint8_t bytes[3] = {static_cast<uint8_t>(color & 0xFF), static_cast<uint8_t>((color >> 8) & 0xFF),
                        static_cast<uint8_t>((color >> 16) & 0xFF)};
    env::AddBytes(bytes, block.color, 3, w);
    color = (color & 0xFF000000u) | uint32_t{bytes[2]} << 16 | uint32_t{bytes[1]} << 8 | bytes[0];
    for (int i = 0; i < 2; ++i) {
        fogRange[i] = env::AddFloat(fogRange[i], block.fogRange[i], w, FLT_MAX);
        secondRange[i] = env::AddFloat(secondRange[i], block.secondRange[i], w, FLT_MAX);
    }
    env::AddBytes(first, block.firstTable, sizeof first, w);
    env::AddBytes(second, block.secondTable, sizeof second, w);
}

PCScene::PCScene(PCRenderDevice* device, int32_t sceneIndex, const RenderViewDesc& view, PCBaseRenderTarget* target,
                 PCBaseRenderTarget* colorSource, PCBaseRenderTarget* depthSource)
    : index(sceneIndex),
      m_view(view),
      m_target(target),
      m_colorSource(colorSource),
      m_depthSource(depthSource),
      m_device(device) {
    // The camera matrix holds the view's axes and position in world space, so its inverse is what
    // carries world points into the view.
    Matrix4Invert(m_viewMatrix, m_view.camera);
    BuildProjection(m_projection, m_view);
    // Takes x and y in 0-1 to clip space, with y turned over: x = 0 gives -1 and x = 1 gives 1,
    // while y = 0 gives 1 and y = 1 gives -1. The z and w terms are copied from the projection, so
    // a view depth gets the same clip depth as scene geometry; m_projection must therefore be
    // built first.
    m_screenMatrix = Matrix4{};
    m_screenMatrix.m[0][0] = 2.0f;
    m_screenMatrix.m[1][1] = -2.0f;
    m_screenMatrix.m[2][2] = m_projection.m[2][2];
    m_screenMatrix.m[2][3] = m_projection.m[2][3];
    m_screenMatrix.m[3][0] = -1.0f;
    m_screenMatrix.m[3][1] = 1.0f;
    m_screenMatrix.m[3][2] = m_projection.m[3][2];
    m_screenMatrix.m[3][3] = m_projection.m[3][3];
    const float* forward = m_view.camera.m[2];
    const float* position = m_view.camera.m[3];
    // The dot product of these absolute values with a box's half sizes is how far the box reaches
    // along the view direction from its centre.
    for (int i = 0; i < 3; ++i) m_viewAxisExtents[i] = std::fabs(forward[i]);
    m_viewAxisExtents[3] = 0.0f;

    const SceneStateBlock& state = device->StateBlock();
    m_fogEnabled = state.fogEnabled != 0;
    m_fogStart = state.fogStart;
    m_fogEnd = state.fogEnd;
    const float* clear = m_view.clearColor;
    if (!m_fogEnabled) {
        // Offset and slope of 0 give a fog amount of 0 at any depth, and FLT_MAX puts the fog end
        // out of reach.
        m_fogVector[0] = m_fogVector[1] = 0.0f;
        m_fogVector[2] = m_fogVector[3] = FLT_MAX;
        m_clearColor = PackColor(clear[0], clear[1], clear[2], clear[3]);
    } else {
        // Slots 0 and 1 are the offset and slope of a linear ramp over view depth, 0 at the start
        // and 1 at the end. For a start of 100 and an end of 300 they are -0.5 and 0.005, so depth
        // 200 gives 0.5. Start and end must differ.
        const float k = 1.0f / (m_fogEnd - m_fogStart);
        const float along = position[0] * forward[0] + position[1] * forward[1] + position[2] * forward[2];
        m_fogVector[0] = -m_fogStart * k;
        m_fogVector[1] = k;
        // A point's world position dotted with forward equals its view depth plus the camera's own
        // value, along. Adding along therefore turns the fog end into a limit that world positions
        // can be tested against directly.
        m_fogVector[2] = m_fogEnd + along;
        m_fogVector[3] = m_fogEnd;
        for (int i = 0; i < 3; ++i) m_fogColor[i] = state.fogColor[i];
        // The background is fogged as much as geometry at the far plane would be, so the two meet
        // without an edge. Fog from 100 to 300 with a far plane at 200 gives t = 0.5, an even mix
        // of fog and clear colour.
        const float t = Clamp01((m_view.farPlane - m_fogStart) / (m_fogEnd - m_fogStart));
        float mixed[3];
        for (int i = 0; i < 3; ++i) mixed[i] = m_fogColor[i] * t + clear[i] * (1.0f - t);
        m_clearColor = PackColor(mixed[0], mixed[1], mixed[2], t + clear[3] * (1.0f - t));
        m_fogColor[3] = 1.0f;
    }
    if (device->DistanceOverride()) {
        const float* d = device->OverrideDistances();
        // The override distances are read from last to first, with d[2] filling two slots, the
        // same pattern as the defaults below, where 53000 stands twice.
        m_rangeDistances[0] = d[2];
        m_rangeDistances[1] = d[2];
        m_rangeDistances[2] = d[1];
        m_rangeDistances[3] = d[0];
    } else {
        m_rangeDistances[0] = 53000.0f;
        m_rangeDistances[1] = 53000.0f;
        m_rangeDistances[2] = 25000.0f;
        m_rangeDistances[3] = 11500.0f;
    }
    m_rangeDistances[4] = m_view.nearPlane;
    // The lists draw on the heap of the frame that is current now, so they must not be used once
    // that heap is reset.
    for (auto& list : m_lists) list.Init(device->CurrentFrameHeap());
    m_childScenes.Init(device->CurrentFrameHeap());
}

// Takes the sign of the triple product of the camera's axes. Axes (1,0,0), (0,1,0), (0,0,1) give
// 1; turning the first to (-1,0,0) gives -1, a mirrored view. Positive scaling does not change the
// sign, and a product of exactly 0 counts as not mirrored.
bool PCScene::Mirrored() const {
    const float* r = m_view.camera.m[0];
    const float* u = m_view.camera.m[1];
    const float* f = m_view.camera.m[2];
    const float cross[3] = {r[1] * u[2] - r[2] * u[1], r[2] * u[0] - r[0] * u[2], r[0] * u[1] - r[1] * u[0]};
    return cross[0] * f[0] + cross[1] * f[1] + cross[2] * f[2] < 0.0f;
}

// Replaces a world point by its screen position, x and y in 0-1 with y pointing down; point[3]
// must come in as 1 for the camera's position to count, and is left as it was. In a perspective
// view point[2] becomes the view depth, negative behind the camera, and the point must not lie in
// the camera's own plane, where c[3] is 0. In an orthographic view point[2] is the 0-1 depth.
void PCScene::ProjectPoint(float point[4]) const {
    float v[4];
    RowTimes(v, point, m_viewMatrix);
    v[3] = 1.0f;
    float c[4];
    RowTimes(c, v, m_projection);
    if (m_view.IsOrthographic()) {
        point[0] = 0.5f + 0.5f * c[0];
        point[1] = 0.5f - 0.5f * c[1];
        point[2] = c[2];
    } else {
        point[0] = 0.5f + 0.5f * c[0] / c[3];
        point[1] = 0.5f - 0.5f * c[1] / c[3];
        point[2] = c[3];
    }
}

// Draw calls this once before anything is drawn and again after child scenes, so a second run must
// give the same values. It does: the clamp of the fog end settles at once, and the rest is
// computed from fields that this method does not change. Without a device, context or colour
// surface nothing is uploaded.
void PCScene::LoadViewConstants() {
    PCDeviceManager* dm = GetDeviceManager();
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    gfx::IGfxDevice* device = dm ? dm->Device() : nullptr;
    PCRenderContext* context = m_device->GetCurrentContext();
    if (!sm || !device || !context) return;

    // 1. Viewport (with its pixel-size and depth-range constants) and matrices.
    PCColorSurface* surface = DrawColorSurface(context);
    if (!surface) return;
    surface->SetViewportAndDepth(m_view.viewport[0], m_view.viewport[1], m_view.viewport[2], m_view.viewport[3],
                                 m_view.depthRange[0], m_view.depthRange[1]);
    const SurfaceViewport& viewport = surface->Viewport();
    sm->SetViewMatrix(&m_viewMatrix.m[0][0]);
    sm->SetProjectionMatrix(&m_projection.m[0][0]);

    // 2. Camera.
    const float* forward = m_view.camera.m[2];
    const float* position = m_view.camera.m[3];
    sm->SetVertexConstant(24, position[0], position[1], position[2], 0.0f);
    sm->SetPixelConstant(1, position[0], position[1], position[2], 0.0f);
    sm->SetPixelConstant(97, forward[0], forward[1], forward[2], 0.0f);

    // 3. Fog and ranges.
    const float row = (static_cast<float>(m_lightTextureRow) + 0.5f) / 128.0f;
    if (!m_fogEnabled && !m_environment.used) {
        sm->SetPixelConstant(54, 0.0f, 0.0f, row, 0.0f);
    } else {
        // The nearer of the scene's own fog end and the accumulated one wins. It is compared with
        // slot 3 of the fog vector, which stays as the constructor set it, unlike slots 0 and 1.
        if (m_fogEnabled && m_fogVector[3] < m_environment.fogRange[1]) m_environment.fogRange[1] = m_fogVector[3];
        const float s = m_environment.secondRange[0], e = m_environment.secondRange[1];
        // An empty or reversed range gives slope 0 and so a ramp that stays at 0, instead of a
        // division by zero. A range of 50 to 250 gives 0.005 and -0.25, which is 0.5 at 150.
        const float q = e > s ? 1.0f / (e - s) : 0.0f;
        sm->SetPixelConstant(54, q, -s * q, row, 0.0f);
        const float start = m_environment.fogRange[0];
        float end = m_environment.fogRange[1];
        // Keeps the range at least one unit long so that the divisions below are defined: start 10
        // and end 10 become 10 and 11. The negated test also replaces a NaN end.
        if (!(end >= start + 1.0f)) end = start + 1.0f;
        m_fogVector[0] = -start / (end - start);
        m_fogVector[1] = 1.0f / (end - start);
        const uint32_t c = m_environment.color;
        const float acc[4] = {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                              static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>(c >> 24) / 255.0f};
        // The fog colour takes the three channels in the reverse of acc's order, while the clear
        // colour below keeps acc's order, which PackColor puts back into the bits they came from.
        m_fogColor[0] = acc[2];
        m_fogColor[1] = acc[1];
        m_fogColor[2] = acc[0];
        m_fogColor[3] = acc[3];
        const float amount = Clamp01((m_view.farPlane - start) / end);
        float mixed[4];
        for (int i = 0; i < 4; ++i) mixed[i] = acc[i] * amount + m_view.clearColor[i] * (1.0f - amount);
        m_clearColor = PackColor(mixed[0], mixed[1], mixed[2], mixed[3]);
    }

    // 4. Fog vector.
    sm->SetVertexConstants(22, m_fogVector, 1);

    // 5. Depth reconstruction.
    const float d0 = viewport.minDepth;
    // Without the full range only the first 98 percent is used: a viewport of 0 to 1 gives d1 =
    // 0.98.
    const float d1 = viewport.fullDepthRange ? viewport.maxDepth : d0 + (viewport.maxDepth - viewport.minDepth) * 0.98f;
    const float range = d1 - d0;
    const float p22 = m_projection.m[2][2], p32 = m_projection.m[3][2];
    // The first two values turn a stored depth d into 1 / view depth as d * x + y, the projection
    // solved backwards. With near 1, far 2 and a device range of 0-1 they are -0.5 and 1, so d = 0
    // gives 1 and d = 1 gives 0.5, that is depth 2. The last two stretch d from the viewport's
    // range back to 0-1.
    sm->SetPixelConstant(77, 1.0f / (range * p32), ((d0 - d1) * p22 - d0) / (range * p32), 1.0f / range, -d0 / range);

    // 6. View rays: a screen position in 0-1 and a depth give a world position.
    const float p00 = m_projection.m[0][0], p11 = m_projection.m[1][1];
    // At view depth 1, screen x maps to a * x - 1 / p00: with p00 = 1, x = 0 gives -1 and x = 1
    // gives 1. The negative b turns y over in the same step.
    const float a = 2.0f / p00, b = -2.0f / p11;
    sm->SetPixelConstant(58, a, b, -1.0f / p00, 1.0f / p11);
    // Expects the row vector (x * depth, y * depth, depth, 1), so the screen position has to be
    // scaled by depth first. The camera matrix then takes the view-space point into the world.
    // After the transpose each register holds one output coordinate's factors, which is why three
    // are enough.
    Matrix4 rays;
    rays.m[0][0] = a;
    rays.m[1][1] = b;
    rays.m[2][0] = -1.0f / p00;
    rays.m[2][1] = 1.0f / p11;
    Matrix4 world, transposed;
    Matrix4Multiply(world, rays, m_view.camera);
    Matrix4CopyTransposed(transposed, world);
    sm->SetPixelConstants(55, &transposed.m[0][0], 3);

    // 7. Clip plane, carried into clip space.
    if (m_view.clipPlaneEnabled) {
        // Points move by the view-projection matrix, so a plane has to move by the transpose of
        // its inverse to keep the same points on it.
        Matrix4 viewProjection, inverse, inverseTransposed;
        Matrix4Multiply(viewProjection, m_viewMatrix, m_projection);
        Matrix4Invert(inverse, viewProjection);
        Matrix4CopyTransposed(inverseTransposed, inverse);
        float plane[4];
        RowTimes(plane, m_view.clipPlane, inverseTransposed);
        device->SetClipPlane(0, plane);
    }
    // Runs for views without a plane too; otherwise a plane switched on by an earlier scene would
    // go on cutting this one.
    sm->SetClipPlane(m_view.clipPlaneEnabled != 0);

    // 8. Scene floats.
    sm->SetPixelConstants(15, m_state.sceneFloats, 1);
}

// Lists 0 to 2 are sorted by class and the later ones by depth, just before drawing. Lists 3, 6
// and 7 share pass mask 128, so the mask alone does not tell a drawable which of them it is in.
void PCScene::DrawPass(int32_t list) {
    DrawList& l = m_lists[list];
    if (list <= 2) l.SortByClass(kListPassMask[list]);
    else l.SortByDepth();
    l.DrawAll(kListPassMask[list]);
}

PCColorSurface* PCScene::DrawColorSurface(PCRenderContext* context) const {
    if (m_target && m_target->ColorBuffer() && m_target->ColorBuffer()->ColorSurface())
        return m_target->ColorBuffer()->ColorSurface();
    return context ? context->ColorSurface() : nullptr;
}

// Stretches the whole source over the colour surface bound at the moment, so Draw has to bind the
// target first. The texture is unbound afterwards, leaving it free to be drawn into later.
bool PCScene::CopyColorSource(PCDeviceManager* dm) {
    // The scene's own target already holds its colour; sampling it while
    // drawing into it would read and write one texture.
    if (m_colorSource == m_target) return true;
    PostEffectSet* effects = m_device->PostEffects();
    PCBufferTexture* source = m_colorSource->ColorBuffer();
    PCColorSurface* bound = dm->CurrentColorSurface();
    if (!effects || !source || !bound) return false;
    if (PCStateManager* sm = dm->StateManager()) sm->SetPixelShader(nullptr);
    effects->DrawScreenQuad(source, nullptr, 0.0f, 0.0f, static_cast<float>(bound->Width()),
                            static_cast<float>(bound->Height()), 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu, 0, 7);
    effects->BindTexture(0, nullptr);
    return true;
}

// Writes the source's depth by drawing a full-surface quad whose shader variant fills the bound
// depth surface.
bool PCScene::CopyDepthSource(PCDeviceManager* dm) {
    if (m_depthSource == m_target) return true;
    PostEffectSet* effects = m_device->PostEffects();
    PCStateManager* sm = dm->StateManager();
    PCBufferTexture* source = m_depthSource->DepthBuffer();
    PCDepthSurface* bound = dm->CurrentDepthSurface();
    const PCShaderTable* table = effects ? effects->PostEffectTable() : nullptr;
    PCPixelShader* shader = table ? table->GetPixelShaderVariant(kDepthCopyVariant) : nullptr;
    if (!sm || !source || !bound || !shader) return false;
    effects->BindTexture(0, source);
    sm->SetPixelShader(shader);
    // Colour writes are off so that the quad leaves the picture alone, and the comparison passes
    // everywhere so that old depth values cannot reject it. Colour writes come back below, but the
    // depth state and the shader stay as set here.
    sm->SetColorWrite(0);
    sm->SetBlendMode(0, 128);
    sm->SetDepthState(gfx::kCmpAlways, true);
    effects->DrawQuad(0.0f, 0.0f, static_cast<float>(bound->Width()), static_cast<float>(bound->Height()), 0.0f,
                      0.0f, 1.0f, 1.0f, 0xFFFFFFFFu);
    sm->SetColorWrite(0xF);
    effects->BindTexture(0, nullptr);
    return true;
}

PCColorSurface* PCScene::DepthCopySurface(PCRenderContext* context) const {
    if (m_target) {
        if (!m_target->DepthFromPool() || !m_target->DepthBuffer()) return nullptr;
        return m_target->DepthBuffer()->ColorSurface();
    }
    return context->DepthIsTexture() ? nullptr : context->GetDepthCopySurface();
}

void PCScene::Draw(uint32_t, RenderDrawable*) {
    PCDeviceManager* dm = GetDeviceManager();
    PCStateManager* sm = dm ? dm->StateManager() : nullptr;
    gfx::IGfxDevice* device = dm ? dm->Device() : nullptr;
    PCRenderContext* context = m_device->GetCurrentContext();
    if (!sm || !device || !context) return;
    // Kept because step 7 can draw further scenes inside this call, each naming itself the draw
    // scene. The early return above comes before this point, so there is nothing to restore on
    // that path.
    PCScene* saved = m_device->DrawScene();
    m_device->SetDrawScene(this);

    // 1. Target: the context's surfaces are kept on the stacks while a
    // render target is drawn into, and come back at the end.
    dm->SetRenderContext(context);
    if (m_target) {
        // These two pushes are matched by PopSurfaces in step 11; a return added in between would
        // leave the stacks unbalanced.
        dm->PushColorSurface(dm->CurrentColorSurface());
        dm->PushDepthSurface(dm->CurrentDepthSurface());
        BindRenderTarget(m_device, m_target);
    }

    // 2. Clear flags and colour.
    uint32_t clearFlags = 0;
    switch (m_view.clearMode) {
        case 1: clearFlags = gfx::kClearTarget; break;
        case 2: clearFlags = gfx::kClearZBuffer | gfx::kClearStencil; break;
        case 3: clearFlags = gfx::kClearTarget | gfx::kClearZBuffer | gfx::kClearStencil; break;
        default: break;
    }
    uint32_t clearColor = m_clearColor;
    // List 4 later writes the alpha channel alone, so that channel has to start from 0 whatever
    // the clear colour holds.
    if (m_view.alphaPass) clearColor &= 0x00FFFFFFu;

    // 3-4. View constants, culling, scene constants.
    LoadViewConstants();
    // A mirrored camera reverses the winding of triangles on screen, so the culled side has to
    // change with it.
    PCStateManager::SetCullMirrored(Mirrored());
    sm->SetPixelConstants(140, m_state.constants[0], 16);
    sm->SetVertexConstants(65, m_state.constants[0], 16);

    // 5. Sources copied in replace the clear they stand for; a source with
    // nothing to copy (no texture, no post-effect set) keeps the clear.
    if (this != m_device->JobMainScene()) {
        // Each copy removes just its own bits: in clear mode 3 a copied colour source leaves depth
        // and stencil to be cleared. The copies come before the clear because their results decide
        // what it covers.
        if (m_colorSource && CopyColorSource(dm)) clearFlags &= ~uint32_t{gfx::kClearTarget};
        if (m_depthSource && CopyDepthSource(dm))
            clearFlags &= ~uint32_t{gfx::kClearZBuffer | gfx::kClearStencil};
    }

    // 6. The clear.
    if (clearFlags) dm->Clear(clearFlags, clearColor, 1.0f, m_view.stencilClear);

    // 7. Depth pre-pass (into a colour copy of depth when depth cannot be
    // sampled directly), then the scenes filed into this one.
    if (!m_lists[0].Empty()) {
        PCColorSurface* copy = DepthCopySurface(context);
        m_depthCopy = copy != nullptr;
        if (m_depthCopy) {
            // Only the colour surface is swapped; the depth surface stays bound, so the pre-pass
            // fills both. The viewport is set again because it is set per surface.
            dm->PushColorSurface(copy);
            copy->SetViewportAndDepth(m_view.viewport[0], m_view.viewport[1], m_view.viewport[2], m_view.viewport[3],
                                      m_view.depthRange[0], m_view.depthRange[1]);
            sm->SetColorWrite(0xF);
            // The copy is reset only in the modes that also clear depth, so that it and the depth
            // buffer start over together.
            if (m_view.clearMode == 2 || m_view.clearMode == 3) dm->Clear(gfx::kClearTarget, 0xFFFFFFFFu, 1.0f, 0);
        } else {
            // Without a copy the pass is there for depth alone, so colour output is switched off.
            sm->SetColorWrite(0);
        }
        sm->SetDepthState(gfx::kCmpLessEqual, true);
        DrawPass(0);
        if (m_depthCopy) {
            dm->PopColorSurface();
            // Only the context's copy goes through its resolve surface.
            if (!m_target) context->CopyDepthCopyToTexture();
            m_depthCopy = false;
        }
        sm->SetRenderState(gfx::kRsStencilEnable, 0);
        sm->SetColorWrite(0xF);
    }
    if (!m_childScenes.Empty()) {
        m_childScenes.DrawAll(0);
        // The children uploaded their own view constants, so this scene's have to go back before
        // its remaining lists are drawn.
        LoadViewConstants();
        // A child drawn into a target gave this scene's surfaces back itself.
        if (!m_target) dm->SetRenderContext(context);
    }

    // 8. Opaque and translucent lists.
    DrawPass(1);
    if (!m_lists[2].Empty()) DrawPass(2);
    if (!m_lists[3].Empty()) DrawPass(3);

    // 9. Alpha channel.
    if (!m_lists[4].Empty() && m_view.alphaPass) {
        // Mask 8 leaves only alpha writable. Depth is still tested, so hidden drawables do not
        // mark the channel, but it is not written.
        sm->SetColorWrite(0x8);
        sm->SetRenderState(gfx::kRsStencilEnable, 0);
        sm->SetDepthState(gfx::kCmpLessEqual, false);
        DrawPass(4);
        sm->SetColorWrite(0xF);
    }

    // 10. Refraction and the drawables after the scene copy read a copy of
    // the context's colour, made just before them.
    if (!m_lists[5].Empty() && !m_target && context == m_device->GetDefaultContext()) {
        // Taken after lists 1 to 4, so refraction sees them. A scene with its own target, or one
        // outside the default context, skips list 5 altogether.
        context->GetSceneColorTexture();
        DrawPass(5);
        context->ReleaseSceneColorTexture();
    }
    sm->SetRenderState(gfx::kRsStencilEnable, 0);
    if (!m_target) DrawPass(6);
    if (!m_lists[7].Empty()) {
        // A new copy is made so that list 7 also sees what lists 5 and 6 drew. Unlike those two,
        // list 7 is drawn for scenes with a target as well.
        if (m_needsSceneCopy) context->GetSceneColorTexture();
        DrawPass(7);
        if (m_needsSceneCopy) context->ReleaseSceneColorTexture();
    }

    // 11. The context's surfaces come back; depth bias back to 0.
    if (m_target) dm->PopSurfaces();
    sm->SetRenderState(gfx::kRsDepthBias, 0);

    // 12. A sub-scene hands its lists (but the alpha list) to its parent.
    if (m_parent) {
        // Done last because the passes above still need the lists. The alpha list stays behind, so
        // a sub-scene's alpha drawables do not reach the parent.
        for (int32_t l : {0, 1, 2, 3, 5, 6, 7}) m_parent->m_lists[l].Splice(m_lists[l]);
    }
    m_device->SetDrawScene(saved);
}

// Built on the first call and cached for later ones. If the frame heap has no room the cache stays
// null, so the next call tries again. The object lives in frame memory and is not deleted here.
const ShadowFrustum* PCScene::ShadowFrustumOf() {
    if (m_shadowFrustum) return m_shadowFrustum;
    void* memory = m_device ? m_device->AllocFrame(sizeof(ShadowFrustum), alignof(ShadowFrustum)) : nullptr;
    if (!memory) return nullptr;
    auto* frustum = new (memory) ShadowFrustum;
    Matrix4 viewProjection;
    MatrixThen(viewProjection, m_viewMatrix, m_projection);
    BuildShadowFrustum(*frustum, viewProjection);
    m_shadowFrustum = frustum;
    return frustum;
}

}  // namespace qel
