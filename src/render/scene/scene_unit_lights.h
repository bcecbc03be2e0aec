// Least form of the scene lights a streamed unit makes from its light records:
// what the streaming code sets on each. The scene's own lights (SceneLight of
// scene_light.h) take over when units create them through the scene. Main
// thread only.
#pragma once
#include <cstdint>

namespace qel {
class SceneCellGroup;
}

struct SceneLight {
    bool enabled = false;
    float colour[4] = {1, 1, 1, 1};
    float intensity = 1.0f;
    float radius[3] = {0, 0, 0};
    uint32_t falloff = 0;
    uint8_t attenuationMode[2] = {0, 0};
    float attenuation[2][3] = {};
    uint8_t group = 0;
    uint32_t flagWords[2] = {0, 0};
    float fade = 0.0f;
    bool inGlobalCell = false;
    qel::SceneCellGroup* cellGroup = nullptr;
    int32_t modes[2] = {0, 0};
    uint8_t draw = 0;
    uint32_t sort = 0;
    float matrix[4][4] = {};
    uint32_t entityFlags = 0;
};
SceneLight* Scene_CreateLight();
void Scene_DestroyLight(SceneLight* light);
int32_t Scene_LightCount();

// Drops every unit light (shutdown and tests).
void Scene_Reset();
