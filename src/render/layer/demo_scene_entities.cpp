#include "render/layer/demo_scene_entities.h"

#include "render/layer/demo_render_items.h"

#include "core/math/matrix.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/scene/drawable.h"
#include "render/scene/scene.h"
#include "render/scene/scene_entity.h"

namespace demo_render {

namespace {

// The caster is a quarter-size copy halfway between the spot (above the
// camera) and the square's centre, facing the camera (the model's vertices stand at the
// square's depth, so the scale moves them to a quarter of it), in the demo
// view's axes.
constexpr float kCasterScale = 0.25f;

// The caster's drawable: the model's bounding sphere, lit by the scene's
// render lights and casting the spot's shadow, drawn as one model instance.
class DemoModelDrawable final : public qel::IDrawable {
public:
    DemoModelDrawable(qel::PCRenderModelInstance* instance, const qel::PCRenderModel* model, uint32_t drawFlags)
        : m_instance(instance), m_model(model), m_drawFlags(drawFlags) {}
    void Release() override {
        if (m_instance != nullptr) m_instance->Release();
        m_instance = nullptr;
        delete this;
    }
    bool GetBoundingSphere(qel::Vector4& centre, float& radius) override {
        float c[4] = {};
        if (m_model == nullptr || !m_model->GetBoundingSphere(c, &radius)) return false;
        centre = qel::Vector4(c[0], c[1], c[2], 0.0f);
        return true;
    }
    bool GetBoundingBox(qel::Vector4&, qel::Vector4&) override { return false; }
    uint32_t GetDrawFlags() override { return m_drawFlags; }
    uint32_t GetLightMask() override { return 0xFFFFFFFFu; }
    uint32_t GetViewMask() override { return 0xFFFFFFFFu; }
    void Draw(const qel::Matrix4& world, int32_t) override {
        if (m_instance != nullptr) m_instance->DrawWithMatrices(world.m[0]);
    }

private:
    qel::PCRenderModelInstance* m_instance;
    const qel::PCRenderModel* m_model;
    uint32_t m_drawFlags;
};

}  // namespace

void DemoSceneEntities::PlaceCaster(qel::Scene* scene, qel::PCRenderDevice* device, qel::PCRenderModel* casterModel) {
    if (scene == nullptr) return;
    if (scene != m_casterScene) {
        // The old scene took its entity with it.
        m_casterScene = scene;
        m_caster = nullptr;
        m_casterGroupCount = scene->GetCellGroupCount();
    } else if (scene->GetCellGroupCount() != m_casterGroupCount) {
        // Units came or went: the caster finds its blocks again.
        m_casterGroupCount = scene->GetCellGroupCount();
        if (m_caster != nullptr) m_caster->Refresh();
    }
    if (m_caster == nullptr && casterModel != nullptr && device != nullptr) {
        qel::PCRenderModelInstance* instance = device->CreateModelInstance(casterModel);
        if (instance == nullptr) return;
        m_caster = scene->CreateEntity();
        if (m_caster == nullptr) {
            instance->Release();
            return;
        }
        qel::Matrix4 place;
        place.m[0][0] = place.m[1][1] = place.m[2][2] = kCasterScale;
        // Half the square's height above the view's axis: the game camera's
        // axes (y down) turn the model by a rotation, so its faces keep the
        // winding the mirrored view draws.
        place.m[3][0] = 0.5f * demo_render::kSquareAcross;
        place.m[3][1] = -0.5f * demo_render::kSquareHeight;
        place.m[3][2] = 0.5f * demo_render::kSquareDepth - kCasterScale * demo_render::kSquareDepth;
        qel::Matrix4 world;
        qel::Matrix4Multiply(world, demo_render::DemoViewFrame(), place);
        m_caster->SetName("demo caster");
        m_caster->SetMatrix(world);
        m_caster->SetDrawable(
            new DemoModelDrawable(instance, casterModel, qel::kDrawFlagLit | qel::kDrawFlagCastsShadows));
    }
}

}  // namespace demo_render
