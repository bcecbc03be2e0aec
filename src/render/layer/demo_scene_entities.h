// The demo entities the render layer places in the world scene until levels
// place their own: two instances of the demo model, drawn through the
// scene's camera walk. One stands where the demo square is (in the corridor
// unit, seen through the portal of "main"); the other stands in "side", which
// no portal reaches, where it would cover the left eighth of the fixed view.
// Beside them the demo's shadow: a spot light of the scene above the camera
// aimed at the square's centre, and a quarter-size copy of the model halfway
// between them in "main", which throws the spot's shadow over the centre.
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
    // Makes both entities in the scene once (again when the world scene was
    // replaced: the old one took its entities with it). Each holds its own
    // instance of the model, released with the entity. When units' cell
    // groups come or go, both refile, so that they leave the global cell
    // they went to while no unit held them.
    void Place(qel::Scene* scene, qel::PCRenderDevice* device, qel::PCRenderModel* model);
    // The spot light from its resource and the caster from its model, each
    // once per scene (a missing one is tried again at the next call).
    void PlaceShadow(qel::Scene* scene, qel::PCRenderDevice* device, qel::ILightResource* spot,
                     qel::PCRenderModel* casterModel);
    qel::SceneEntity* Entity(int i) const { return m_entities[i]; }
    qel::SceneEntity* Caster() const { return m_caster; }
    qel::ISceneLight* Spot() const { return m_spot; }

private:
    qel::Scene* m_scene = nullptr;
    qel::SceneEntity* m_entities[2] = {};
    int m_groupCount = 0;
    qel::Scene* m_shadowScene = nullptr;
    int m_shadowGroupCount = 0;
    qel::ISceneLight* m_spot = nullptr;
    qel::SceneEntity* m_caster = nullptr;
};

}  // namespace demo_render
