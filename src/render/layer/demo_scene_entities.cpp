#include "render/layer/demo_scene_entities.h"

#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_model.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/scene/drawable.h"
#include "render/scene/scene.h"
#include "render/scene/scene_entity.h"

namespace demo_render {

namespace {

// Where the second instance stands: the demo square's vertices lie at depth
// 50, so this moves it to depth 120, left of the view's axis.
constexpr float kSideOffset[3] = {-80.0f, 0.0f, 70.0f};

// The least drawable: the model's bounding sphere, lit by the scene's render
// lights, drawn as one model instance.
class DemoModelDrawable final : public qel::IDrawable {
public:
    explicit DemoModelDrawable(qel::PCRenderModelInstance* instance, const qel::PCRenderModel* model)
        : m_instance(instance), m_model(model) {}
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
    uint32_t GetDrawFlags() override { return qel::kDrawFlagLit; }
    uint32_t GetLightMask() override { return 0xFFFFFFFFu; }
    uint32_t GetViewMask() override { return 0xFFFFFFFFu; }
    void Draw(const qel::Matrix4& world, int32_t) override {
        if (m_instance != nullptr) m_instance->DrawWithMatrices(world.m[0]);
    }

private:
    qel::PCRenderModelInstance* m_instance;
    const qel::PCRenderModel* m_model;
};

}  // namespace

void DemoSceneEntities::Place(qel::Scene* scene, qel::PCRenderDevice* device, qel::PCRenderModel* model) {
    if (scene == nullptr || device == nullptr || model == nullptr) return;
    if (scene == m_scene) {
        if (scene->GetCellGroupCount() == m_groupCount) return;
        m_groupCount = scene->GetCellGroupCount();
        for (qel::SceneEntity* entity : m_entities)
            if (entity != nullptr) entity->Refresh();
        return;
    }
    m_scene = scene;
    m_groupCount = scene->GetCellGroupCount();
    for (int i = 0; i < 2; ++i) {
        m_entities[i] = nullptr;
        qel::PCRenderModelInstance* instance = device->CreateModelInstance(model);
        if (instance == nullptr) continue;
        qel::SceneEntity* entity = scene->CreateEntity();
        if (entity == nullptr) {
            instance->Release();
            continue;
        }
        qel::Matrix4 place;
        if (i == 1) {
            place.m[3][0] = kSideOffset[0];
            place.m[3][1] = kSideOffset[1];
            place.m[3][2] = kSideOffset[2];
        }
        entity->SetName(i == 0 ? "demo square" : "demo side square");
        entity->SetMatrix(place);
        entity->SetDrawable(new DemoModelDrawable(instance, model));
        m_entities[i] = entity;
    }
}

}  // namespace demo_render
