// The water reflection planes and the reflection pass of the render layer,
// and the world draw both the main view and the reflection go through.
#include <cmath>

#include "core/tracker/game_tracker.h"
#include "data/stream/stream_unit.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_target.h"
#include "render/backend/shadow_view.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/render_layer.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene.h"
#include "render/scene/world_scene.h"

namespace {

constexpr float kSamePlaneDot = 0.9999f;
constexpr float kSamePlaneDistance = 3.0f;
// The reflection-view mask preset of the world scene.
constexpr int32_t kReflectionViewPreset = 1;

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

void Matrix4FromRows(qel::Matrix4& out, const float row0[4], const float row1[4], const float row2[4],
                     const float row3[4]) {
    const float* rows[4] = {row0, row1, row2, row3};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) out.m[r][k] = rows[r][k];
}

void MirrorMatrixAboutPlane(qel::Matrix4& out, const qel::Matrix4& source, const float plane[4]) {
    qel::Matrix4 result = source;
    for (int r = 0; r < 4; ++r) {
        const float* row = source.m[r];
        const float distance = Dot3(plane, row) + (r == 3 ? plane[3] : 0.0f);
        for (int k = 0; k < 3; ++k) result.m[r][k] = row[k] - 2.0f * distance * plane[k];
    }
    out = result;
}

void ProjectedTextureMatrix(qel::Matrix4& out, const qel::Matrix4& camera, const qel::RenderViewDesc& view) {
    qel::Matrix4 toView, projection, viewProjection;
    Matrix4TransposeRotation(toView, camera);
    qel::PerspectiveFov(projection, view.fieldOfView, view.aspect, view.nearPlane, view.farPlane);
    qel::MatrixThen(viewProjection, toView, projection);
    const float b0[4] = {0.5f, 0.0f, 0.0f, 0.0f}, b1[4] = {0.0f, -0.5f, 0.0f, 0.0f}, b2[4] = {0.0f, 0.0f, 1.0f, 0.0f},
                b3[4] = {0.5f, 0.5f, 0.0f, 1.0f};
    qel::Matrix4 bias;
    Matrix4FromRows(bias, b0, b1, b2, b3);
    qel::MatrixThen(out, viewProjection, bias);
}

qel::PCBaseTexture* qelRenderLayer::ConstantWordTexture(uint32_t word) const {
    if (word != kConstantWordReflectionTexture || m_reflectionTarget == nullptr) return nullptr;
    return m_reflectionTarget->GetColorTexture();
}

void qelRenderLayer::AddReflectionPlane(const float plane[4], qel::SceneCell* owner) {
    if (m_reflectionDisabled) return;
    if (m_reflectionOwnerCount > 0) {
        // Two different planes in sight: the first one found is reflected.
        const float d = Dot3(plane, m_reflectionPlane);
        const float e = std::fabs(plane[3] - m_reflectionPlane[3]);
        if (!(d >= kSamePlaneDot) || !(e <= kSamePlaneDistance)) return;
    }
    if (m_reflectionOwnerCount >= kMaxReflectionOwners) return;
    m_reflectionOwners[m_reflectionOwnerCount++] = owner;
    for (int k = 0; k < 4; ++k) m_reflectionPlane[k] = plane[k];
}

void qelRenderLayer::RemoveReflectionOwner(const qel::SceneCell* cell) {
    uint32_t count = m_reflectionOwnerCount;
    for (uint32_t i = 0; i < count;) {
        if (m_reflectionOwners[i] == cell)
            m_reflectionOwners[i] = m_reflectionOwners[--count];
        else
            ++i;
    }
    m_reflectionOwnerCount = count;
}

void qelRenderLayer::DrawWorld(qel::SceneCell* const* owners, uint32_t ownerCount) {
    qel::Scene* scene = SCENE_GetWorldScene();
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (scene == nullptr || device == nullptr) return;
    if (ownerCount == 0) {
        // The main view is drawn for the unit whose level the view's
        // environment chose. The field may hold a mark that is no level:
        // it is only compared with the units' levels, never read.
        const StreamUnit* unit = nullptr;
        for (int32_t i = 0; unit == nullptr && STREAM_GetUnitSlot(i) != nullptr; ++i) {
            const StreamUnit* candidate = STREAM_GetUnitSlot(i);
            if (candidate->InUse() && candidate->level != nullptr && candidate->level == gGT.renderUnitLevel)
                unit = candidate;
        }
        if (unit != nullptr) scene->SetCurrentCellGroup(unit->cellGroup);
    }
    const qel::RenderViewDesc* params = device->GetViewParams();
    if (params == nullptr) return;
    const qel::RenderViewDesc copy = *params;
    qel::InstanceDrawable::SetSkySuppressed(false);
    scene->Render(copy, owners, static_cast<int32_t>(ownerCount));
}

void qelRenderLayer::DrawWaterReflection(qel::RenderViewDesc& view) {
    qel::PCRenderDevice* device = qel::GetPCRenderDevice();
    if (m_reflectionOwnerCount == 0 || m_reflectionTarget == nullptr || device == nullptr) {
        m_reflectionOwnerCount = 0;
        return;
    }
    qel::PCDeviceManager* manager = qel::GetDeviceManager();
    if (manager == nullptr || manager->CurrentSettings().enableReflection == 0) {
        // Water then samples no reflection: constant word 0 stays clear.
        const float r0[4] = {0.01f, 0.0f, 0.0f, 0.0f}, r1[4] = {0.0f, 0.01f, 0.0f, 0.0f},
                    r2[4] = {0.0f, 0.0f, 1.0f, 0.0f}, r3[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        Matrix4FromRows(m_reflectionTextureMatrix, r0, r1, r2, r3);
        m_reflectionOwnerCount = 0;
        return;
    }
    const qel::Matrix4 kept = view.camera;
    m_reflectionDisabled = true;
    MirrorMatrixAboutPlane(view.camera, kept, m_reflectionPlane);
    for (int k = 0; k < 4; ++k) view.clipPlane[k] = m_reflectionPlane[k];
    view.clipPlaneEnabled = 1;
    view.alphaPass = 0;

    ProjectedTextureMatrix(m_reflectionTextureMatrix, view.camera, view);

    auto* target = static_cast<qel::PCBaseRenderTarget*>(m_reflectionTarget);
    {
        // A refused scene is ended by nothing: the draw below then goes to
        // the view's own scene and is covered by it.
        device->BeginScene(view, target, nullptr, nullptr);
        ++m_reflectionsBegun;
        // The views around keep the masks they had: the main views leave
        // them open rather than selecting a preset.
        const SceneViewMaskState masks = SCENE_GetViewMaskState();
        SCENE_SetViewMaskPreset(kReflectionViewPreset);
        DrawWorld(m_reflectionOwners, m_reflectionOwnerCount);
        SCENE_RestoreViewMaskState(masks);
        device->EndScene();
        if (m_reflectionTarget->GetColorTexture() != nullptr)
            device->SetConstantWord(0, kConstantWordReflectionTexture);
    }
    view.camera = kept;
    view.clipPlaneEnabled = 0;
    m_reflectionDisabled = false;
    m_reflectionOwnerCount = 0;
}
