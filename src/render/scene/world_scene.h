// The world scene: the one scene the game draws, created once by game
// initialisation and reached through SCENE_GetWorldScene. The game's own
// callback objects live above the scene and are handed to the set-up by its
// caller. Main thread only.
#pragma once
#include <cstdint>

#include "render/scene/sun_light.h"

namespace qel {
class ISceneTerrainCallback;
class ISunLightInterpolationCallback;
class Scene;
}

// What the set-up installs besides the scene.
struct WorldSceneCallbacks {
    // The game's static TerrainCallback, set on the scene.
    qel::ISceneTerrainCallback* terrainCallback = nullptr;
    // Stores the game's static streaming callback in the streaming code's
    // global callback pointer.
    void (*installStreamingCallback)() = nullptr;
    // What the game's sunlight interpolation reads of the loaded units.
    qel::SunLightViewFn sunLightView = nullptr;
};

// In this order: the scene factory; the scene with the global render device
// and the key {null, 1}; the world-scene global; its terrain callback; the
// streaming callback and the sunlight interpolation callback. False (and
// nothing kept) when the factory or the scene cannot be allocated; again
// while a world scene exists, nothing happens and the answer is true.
bool SCENE_InitWorldScene(const WorldSceneCallbacks& callbacks);
// The world scene, or null before the set-up and after DestroyScene.
qel::Scene* SCENE_GetWorldScene();
// Drops the streaming code's lights and links, releases the world scene
// (with what is left of its groups and entities), clears its global, then
// frees the factory. Safe to call again.
void DestroyScene();

// The game's sunlight interpolation callback (the default one once the world
// scene is set up; null before).
extern qel::ISunLightInterpolationCallback* g_sunLightInterpolationCallback;

// The view-mask presets of the world scene: 0 ordinary views, 1 reflection
// and mirror views, 2 the third. Sets the light mask and value to A and the
// entity mask and value to B of the preset, then remembers the index (also
// without a world scene). An index outside 0..2 changes nothing.
struct SceneViewMaskPreset {
    uint32_t light;
    uint32_t entity;
};
inline constexpr SceneViewMaskPreset kSceneViewMaskPresets[3] = {
    {0x01000000u, 0x00000001u}, {0x02000000u, 0x00000002u}, {0x80000000u, 0x80000000u}};
void SCENE_SetViewMaskPreset(int32_t index);
int32_t SCENE_GetViewMaskPreset();

// The world scene's four mask words with the preset index last selected. A
// pass that selects a preset for a scene of its own gives back what the view
// had through these, never by selecting the remembered preset again: the
// view's masks may be ones no preset names (the open masks of the main
// views), and a preset put in their place would hide what their lights reach
// in every later view.
struct SceneViewMaskState {
    int32_t preset = 0;
    uint32_t masks[4] = {};   // light mask and value, entity mask and value
};
SceneViewMaskState SCENE_GetViewMaskState();
// Puts the words and the index back (the index also without a world scene).
void SCENE_RestoreViewMaskState(const SceneViewMaskState& state);

// Moves every entity and cell group of the world scene by delta (world
// re-centring); nothing without a world scene.
void ShiftEntities(const float delta[3]);
