// The demo's shadow caster until levels bring their own: a quarter-size copy
// of the demo model in "main", halfway between the start unit's spot light
// and the demo square's centre, which throws the spot's shadow over the
// centre.
#pragma once

namespace qel {
class PCRenderDevice;
class PCRenderModel;
class Scene;
class SceneEntity;
}  // namespace qel

namespace demo_render {

class DemoSceneEntities {
public:
    // The caster from its model, once per scene (a missing one is tried
    // again at the next call).
    void PlaceCaster(qel::Scene* scene, qel::PCRenderDevice* device, qel::PCRenderModel* casterModel);
    qel::SceneEntity* Caster() const { return m_caster; }

private:
    qel::Scene* m_casterScene = nullptr;
    int m_casterGroupCount = 0;
    qel::SceneEntity* m_caster = nullptr;
};

}  // namespace demo_render
