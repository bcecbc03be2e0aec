// Scene lights: entities that light. A light is created by the scene from a
// light resource, sits in both the scene's entity array and its light array,
// and keeps the list of entities linked to it (its receivers). Least form:
// the entity part, the two arrays and the receivers; the light's bounds, cell
// tables and render light come with the light linking. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "render/scene/scene_entity.h"

namespace qel {

class ILightResource;
class PCRenderLight;

// What the rest of the game reaches a light through: the entity operations,
// then the light's own.
class ISceneLight : public ISceneEntity {
public:
    virtual ILightResource* GetLightResource() const = 0;
};

// The entity operations below serve both bases.
class SceneLight final : public SceneEntity, public ISceneLight {
public:
    // Appends itself to the scene's entity and light arrays.
    SceneLight(Scene* scene, ILightResource* resource);
    // Leaves every receiver and the scene's light array.
    ~SceneLight() override;

    bool Update(const SceneEntityUpdate& update) override { return SceneEntity::Update(update); }
    void SetMatrix(const Matrix4& matrix) override { SceneEntity::SetMatrix(matrix); }
    const Matrix4* GetMatrix() const override { return SceneEntity::GetMatrix(); }
    void SetDrawable(IDrawable* drawable) override { SceneEntity::SetDrawable(drawable); }
    IDrawable* GetDrawable() const override { return SceneEntity::GetDrawable(); }
    void Refresh() override { SceneEntity::Refresh(false); }
    void SetLightingMode(int32_t mode) override { SceneEntity::SetLightingMode(mode); }
    int32_t GetLightingMode() const override { return SceneEntity::GetLightingMode(); }
    void SetFlags(uint32_t value, uint32_t mask) override { SceneEntity::SetFlags(value, mask); }
    uint32_t GetFlags() const override { return SceneEntity::GetFlags(); }
    void SetEnabled(bool on) override { SceneEntity::SetEnabled(on); }
    bool IsEnabled() const override { return SceneEntity::IsEnabled(); }
    void SetHomeCellGroup(SceneCellGroup* group) override { SceneEntity::SetHomeCellGroup(group); }
    Scene* GetScene() const override { return SceneEntity::GetScene(); }
    int32_t CollectCells(DynArray<SceneCell*>& out) override { return SceneEntity::CollectCells(out); }
    const char* GetName() const override { return SceneEntity::GetName(); }
    void SetName(const char* name) override { SceneEntity::SetName(name); }
    void Release() override { delete this; }
    ILightResource* GetLightResource() const override { return m_resource; }

    // Takes the entity off the receivers (the last one fills its place);
    // nothing when it is not listed.
    void RemoveEntity(SceneEntity* entity);

    int32_t m_sceneIndex = -1;
    ILightResource* m_resource;
    // Entities whose static-light lists hold this light.
    DynArray<SceneEntity*> m_receivers;
    // Link of the scene's list of lights waiting for re-evaluation.
    SceneLight* m_nextPending = nullptr;
    // 0: the light walks from its start cell freely.
    int32_t m_cellMode = 0;
    SceneCell* m_startCell = nullptr;
    SceneCell* m_secondCell = nullptr;
    // The cells the light reaches; each lists the light too.
    DynArray<SceneCell*> m_cells;
    // Takes the cell out of the light's cells.
    void ForgetCell(SceneCell* cell);

    // Per-pass state the camera walk reads and sets; reset by ResetForPass
    // when the pass stamp is not the scene's pass.
    int32_t m_lightPassStamp = 0;
    uint8_t m_active = 0;   // takes part in this pass
    uint8_t m_visible = 0;  // found in view
    uint8_t m_needed = 0;   // its light record reaches the view
    uint32_t m_walkStamp[2] = {0, 0};
    // The device light the scene hands to what this light reaches; none
    // until scene lights make their render lights.
    PCRenderLight* m_renderLight = nullptr;
    // Least form until the light pass: an enabled light takes part.
    void ResetForPass(int32_t pass);
};

// The light that is to act as the sun now; the world scene's set-up publishes
// the game's callback in g_sunLightInterpolationCallback.
class ISunLightInterpolationCallback {
public:
    virtual ~ISunLightInterpolationCallback() = default;
    virtual ISceneLight* InterpolateSunLight() = 0;
};

}  // namespace qel
