#include "render/scene/scene_light.h"

#include "render/scene/scene.h"
#include "render/scene/scene_cell.h"

namespace qel {

SceneLight::SceneLight(Scene* scene, ILightResource* resource) : SceneEntity(scene, 1), m_resource(resource) {
    m_name = "Light";
    scene->m_lights.Append(this);
    m_sceneIndex = scene->m_lights.Count() - 1;
}

SceneLight::~SceneLight() {
    for (SceneEntity* entity : m_receivers) {
        DynArray<SceneLight*>& lights = entity->m_staticLights;
        for (int32_t i = 0; i < lights.Count(); ++i) {
            if (lights[i] != this) continue;
            lights.Erase(lights.begin() + i);
            break;
        }
    }
    m_receivers = DynArray<SceneEntity*>();
    for (SceneCell* cell : m_cells) {
        DynArray<SceneLight*>& lights = cell->m_lights;
        for (int32_t i = 0; i < lights.Count(); ++i) {
            if (lights[i] != this) continue;
            lights[i] = lights[lights.Count() - 1];
            lights.Resize(lights.Count() - 1);
            break;
        }
    }
    m_cells = DynArray<SceneCell*>();
    Scene::RemoveFromArray(m_scene->m_lights, this, &SceneLight::m_sceneIndex);
    for (SceneLight** link = &m_scene->m_pendingLights; *link != nullptr; link = &(*link)->m_nextPending) {
        if (*link != this) continue;
        *link = m_nextPending;
        break;
    }
}

void SceneLight::ForgetCell(SceneCell* cell) {
    if (m_startCell == cell) m_startCell = nullptr;
    if (m_secondCell == cell) m_secondCell = nullptr;
    for (int32_t i = 0; i < m_cells.Count(); ++i) {
        if (m_cells[i] != cell) continue;
        m_cells[i] = m_cells[m_cells.Count() - 1];
        m_cells.Resize(m_cells.Count() - 1);
        return;
    }
}

void SceneLight::RemoveEntity(SceneEntity* entity) {
    for (int32_t i = 0; i < m_receivers.Count(); ++i) {
        if (m_receivers[i] != entity) continue;
        m_receivers[i] = m_receivers[m_receivers.Count() - 1];
        m_receivers.Resize(m_receivers.Count() - 1);
        return;
    }
}

}  // namespace qel
