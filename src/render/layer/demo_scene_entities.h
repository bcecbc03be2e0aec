// The demo's shadow until levels bring their own lights: a spot light of the
// world scene above the camera aimed at the demo square's centre (depth 50),
// and a quarter-size copy of the demo model halfway between them in "main",
// which throws the spot's shadow over the centre.
#pragma once

namespace qel {
class ILightResource;
class ISceneLight;
class PCRenderDevice;
class PCRenderModel;
class Scene;
class SceneEntity;
}  // namespace qel

namespace demo_render {

class DemoSceneEntities {
public:
    // The spot light from its resource and the caster from its model, each
    // once per scene (a missing one is tried again at the next call).
    void PlaceShadow(qel::Scene* scene, qel::PCRenderDevice* device, qel::ILightResource* spot,
                     qel::PCRenderModel* casterModel);
    qel::SceneEntity* Caster() const { return m_caster; }
    qel::ISceneLight* Spot() const { return m_spot; }

private:
    qel::Scene* m_shadowScene = nullptr;
    int m_shadowGroupCount = 0;
    qel::ISceneLight* m_spot = nullptr;
    qel::SceneEntity* m_caster = nullptr;
};

}  // namespace demo_render
