/*
 * Owns the single world scene through file-level pointers and forwards mask changes and
 * re-centring to it. Set-up makes the factory first, then the scene, and only then attaches the
 * callbacks; tear-down releases the scene before freeing the factory. The remembered preset index
 * lives apart from the scene, so it can be set, saved and restored while there is none.
 */
#include "render/scene/world_scene.h"

#include <new>

#include "core/memory/allocator.h"
#include "render/backend/render_device.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_light.h"

qel::ISunLightInterpolationCallback* g_sunLightInterpolationCallback = nullptr;

namespace {

// The object scenes are created through; it has no state.
struct SceneFactory {
    qel::Scene* Create(qel::RenderDevice* device, const qel::SceneKey& key) { return qel::Scene::Create(device, key); }
};

SceneFactory* s_sceneFactory = nullptr;
qel::Scene* s_worldScene = nullptr;
int32_t s_viewMaskPreset = 0;

constexpr qel::SceneKey kWorldSceneKey{nullptr, 1};

void FreeFactory() {
    // SceneFactory is placed in raw allocator memory and has a trivial destructor, so freeing the
    // block is enough.
    if (s_sceneFactory != nullptr) qel::GetDefaultAllocator()->Free(s_sceneFactory);
    s_sceneFactory = nullptr;
}

}  // namespace

bool SCENE_InitWorldScene(const WorldSceneCallbacks& callbacks) {
    if (s_worldScene != nullptr) return true;
    if (s_sceneFactory == nullptr) {
        void* at = qel::GetDefaultAllocator()->Alloc(sizeof(SceneFactory), qel::kMemTagMisc);
        if (at == nullptr) return false;
        s_sceneFactory = new (at) SceneFactory;
    }
    s_worldScene = s_sceneFactory->Create(qel::GetGlobalRenderDevice(), kWorldSceneKey);
    if (s_worldScene == nullptr) {
        // Dropping the factory as well returns to the starting state, so a later call can try
        // again from the beginning.
        FreeFactory();
        return false;
    }
    s_worldScene->SetTerrainCallback(callbacks.terrainCallback);
    if (callbacks.installStreamingCallback != nullptr) callbacks.installStreamingCallback();
    qel::DefaultSunLightInterpolationCallback& sun = qel::DefaultSunLightInterpolationCallback::Instance();
    // The view function is filled in before the global pointer makes the callback reachable.
    sun.view = callbacks.sunLightView;
    g_sunLightInterpolationCallback = &sun;
    return true;
}

qel::Scene* SCENE_GetWorldScene() { return s_worldScene; }

void DestroyScene() {
    if (s_worldScene != nullptr) s_worldScene->Release();
    s_worldScene = nullptr;
    FreeFactory();
}

void SCENE_SetViewMaskPreset(int32_t index) {
    if (index < 0 || index > 2) return;
    if (s_worldScene != nullptr) {
        const SceneViewMaskPreset& preset = kSceneViewMaskPresets[index];
        // A and B take the same word, as do C and D: index 1 writes 0x02000000 to the light pair
        // and 0x00000002 to the entity pair.
        s_worldScene->SetViewMaskA(preset.light);
        s_worldScene->SetViewMaskB(preset.light);
        s_worldScene->SetViewMaskC(preset.entity);
        s_worldScene->SetViewMaskD(preset.entity);
    }
    s_viewMaskPreset = index;
}

int32_t SCENE_GetViewMaskPreset() { return s_viewMaskPreset; }

SceneViewMaskState SCENE_GetViewMaskState() {
    // Without a scene the four words stay 0 from their initializers, and restoring such a state
    // once a scene exists writes those zeros into it.
    SceneViewMaskState state;
    state.preset = s_viewMaskPreset;
    if (s_worldScene != nullptr) {
        state.masks[0] = s_worldScene->m_lightViewMask;
        state.masks[1] = s_worldScene->m_lightViewValue;
        state.masks[2] = s_worldScene->m_entityViewMask;
        state.masks[3] = s_worldScene->m_entityViewValue;
    }
    return state;
}

void SCENE_RestoreViewMaskState(const SceneViewMaskState& state) {
    if (s_worldScene != nullptr) {
        // The order has to match SCENE_GetViewMaskState: light mask, light value, entity mask,
        // entity value.
        s_worldScene->SetViewMaskA(state.masks[0]);
        s_worldScene->SetViewMaskB(state.masks[1]);
        s_worldScene->SetViewMaskC(state.masks[2]);
        s_worldScene->SetViewMaskD(state.masks[3]);
    }
    s_viewMaskPreset = state.preset;
}

void ShiftEntities(const float delta[3]) {
    if (s_worldScene == nullptr) return;
    s_worldScene->ShiftEntities(qel::Vector4(delta[0], delta[1], delta[2], 0.0f));
}
