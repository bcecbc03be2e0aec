/*
 * Hands out heap-allocated lights and keeps them in one list that owns them until
 * Scene_DestroyLight or Scene_Reset frees them.
 */
#include "render/scene/scene_unit_lights.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<SceneLight*> s_lights;
}  // namespace

SceneLight* Scene_CreateLight() {
    s_lights.push_back(new SceneLight);
    return s_lights.back();
}

void Scene_DestroyLight(SceneLight* light) {
    if (light == nullptr) return;
    s_lights.erase(std::remove(s_lights.begin(), s_lights.end(), light), s_lights.end());
    delete light;
}

int32_t Scene_LightCount() { return static_cast<int32_t>(s_lights.size()); }

// Pointers that callers still hold dangle after this.
void Scene_Reset() {
    for (SceneLight* l : s_lights) delete l;
    s_lights.clear();
}
