// Scene lights: entities that light. A light is created by the scene from a
// light resource, owns the render light the device makes from it, sits in both
// the scene's entity array and its light array, keeps its parameters in step
// with the render light and a culling volume by kind (its bounds), and keeps
// the cells it is linked to and the entities linked to it (its receivers).
// Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "render/scene/convex_volume.h"
#include "render/scene/culling_volume.h"
#include "render/scene/light_view_volume.h"
#include "render/scene/scene_entity.h"

namespace qel {

class ILightResource;
class IRenderLight;
class OcclusionTree;
class PCRenderLight;
struct ViewVolume;

// Light kinds, as the resource's parameter block gives them.
inline constexpr uint32_t kSceneLightPoint = 0;
inline constexpr uint32_t kSceneLightSpot = 1;
inline constexpr uint32_t kSceneLightDirectional = 2;

// Cell modes: where a light's walk may go from its start cell.
inline constexpr uint32_t kLightCellModeFree = 0;
inline constexpr uint32_t kLightCellModeOwnGroup = 1;
inline constexpr uint32_t kLightCellModeStartCell = 2;

// What the rest of the game reaches a light through: the entity operations,
// then the light's own.
class ISceneLight : public ISceneEntity {
public:
    virtual ILightResource* GetLightResource() const = 0;
    // 0 returns to the resource's range.
    virtual void SetRange(float range) = 0;
    // Full angles in radians; an outer angle of 0 returns to the resource's cone.
    virtual void SetCone(float inner, float outer) = 0;
    virtual void SetCastShadows(bool on) = 0;
    virtual void SetUserFlag(uint8_t value) = 0;
    virtual IRenderLight* GetRenderLight() const = 0;
    // Appends the cells the light is linked to; a disabled light appends
    // nothing. Returns how many were appended.
    virtual int32_t GetCellTables(DynArray<SceneCell*>& out) = 0;
    virtual uint32_t GetMaskA() const = 0;
    virtual void SetMaskA(uint32_t value) = 0;
    virtual uint32_t GetMaskB() const = 0;
    virtual void SetMaskB(uint32_t value) = 0;
    // The cell the light is placed in whatever its position; null: none.
    virtual void SetFixedCell(SceneCell* cell) = 0;
    virtual void SetCellMode(uint32_t mode) = 0;
};

// The entity operations below serve both bases.
class SceneLight final : public SceneEntity, public ISceneLight {
public:
    // Parameter flags: the range, the cone angle follow the resource.
    static constexpr uint8_t kRangeFromResource = 0x04;
    static constexpr uint8_t kConeFromResource = 0x08;

    // Appends itself to the scene's entity and light arrays, makes its render
    // light through the scene's device, loads its parameters and links.
    SceneLight(Scene* scene, ILightResource* resource);
    // Leaves every cell and receiver and the scene's light array (the last
    // light takes its place) and releases the render light.
    ~SceneLight() override;

    // Relinks fully when the update changed anything.
    bool Update(const SceneEntityUpdate& update) override;
    // An equal matrix changes nothing; another one moves the render light
    // and relinks.
    void SetMatrix(const Matrix4& matrix) override;
    const Matrix4* GetMatrix() const override { return SceneEntity::GetMatrix(); }
    void SetDrawable(IDrawable* drawable) override { SceneEntity::SetDrawable(drawable); }
    IDrawable* GetDrawable() const override { return SceneEntity::GetDrawable(); }
    // Reloads the parameters and relinks.
    void Refresh() override;
    // Moving to or from mode 2 unlinks, then relinks an enabled light.
    void SetLightingMode(int32_t mode) override;
    int32_t GetLightingMode() const override { return SceneEntity::GetLightingMode(); }
    void SetFlags(uint32_t value, uint32_t mask) override { SceneEntity::SetFlags(value, mask); }
    uint32_t GetFlags() const override { return SceneEntity::GetFlags(); }
    // Disabling unlinks and forgets the start and second cells; enabling relinks.
    void SetEnabled(bool on) override;
    bool IsEnabled() const override { return SceneEntity::IsEnabled(); }
    void SetHomeCellGroup(SceneCellGroup* group) override;
    Scene* GetScene() const override { return SceneEntity::GetScene(); }
    int32_t CollectCells(DynArray<SceneCell*>& out) override { return SceneEntity::CollectCells(out); }
    const char* GetName() const override { return SceneEntity::GetName(); }
    void SetName(const char* name) override { SceneEntity::SetName(name); }
    void Release() override { delete this; }
    // Moves the matrix, the entity bounds and the light bounds; no relink.
    void Translate(const Vector3& offset) override;

    ILightResource* GetLightResource() const override { return m_resource; }
    void SetRange(float range) override;
    void SetCone(float inner, float outer) override;
    void SetCastShadows(bool on) override;
    void SetUserFlag(uint8_t value) override { m_userFlag = value; }
    IRenderLight* GetRenderLight() const override { return m_renderLightObject; }
    int32_t GetCellTables(DynArray<SceneCell*>& out) override;
    uint32_t GetMaskA() const override { return m_maskA; }
    void SetMaskA(uint32_t value) override { m_maskA = value; }
    uint32_t GetMaskB() const override { return m_maskB; }
    void SetMaskB(uint32_t value) override { m_maskB = value; }
    void SetFixedCell(SceneCell* cell) override;
    void SetCellMode(uint32_t mode) override { m_cellMode = mode; }

    // Reads the resource's kind, range, cone and source radius, and the
    // render light's shadow answer. Without a resource the defaults stay.
    void LoadParams();
    // Rebuilds the bounds by kind, takes a new link stamp and links the
    // light to the cells it reaches (a partial relink of a pass-lit light
    // of a built-in group keeps its cells). While the scene defers relinks
    // the light is queued once instead. A disabled light is left alone.
    void Relink(bool full);
    // Start cell, second cell and, for a pass-lit light, the cells its
    // bounds reach (at most 80), which it is listed in; their count.
    int32_t FindLightCells();
    // Builds the bounds from the matrix, kind, range and cone.
    void BuildBounds();
    // Leaves every cell's light table and every receiver.
    void Unlink();
    // The light's unrestricted occlusion tree, the start of every shadow-
    // casting walk: from its position (point), along its z axis (directional)
    // or the pyramid around its cone (spot). On the frame heap it takes the
    // view's clip plane when the view has one and goes with the heap;
    // otherwise it is on the general heap and the caller releases it. Null
    // when no memory can be had.
    OcclusionTree* CreateRootTree(bool onFrameHeap);

    // Takes the entity off the receivers (the last one fills its place);
    // nothing when it is not listed.
    void RemoveEntity(SceneEntity* entity);

    int32_t m_sceneIndex = -1;
    ILightResource* m_resource;
    IRenderLight* m_renderLightObject = nullptr;
    uint8_t m_castsShadows = 0;
    uint8_t m_userFlag = 0;
    uint32_t m_maskA = 0xFFFFFFFFu;
    uint32_t m_maskB = 0xFFFFFFFFu;
    float m_range = 1.0f;
    float m_coneAngle = 0.0f;
    uint8_t m_paramFlags = kRangeFromResource | kConeFromResource;
    SceneCell* m_fixedCell = nullptr;
    uint32_t m_kind = kSceneLightPoint;
    float m_coneTangent = 0.0f;
    float m_sourceRadius = 0.0f;
    // The light's reach (the entity bounds are the drawable's).
    CullingVolume m_lightBounds;
    uint32_t m_linkStamp[2] = {0, 0};
    // Entities whose static-light lists hold this light.
    DynArray<SceneEntity*> m_receivers;
    // Link of the scene's list of lights waiting for re-evaluation; the flag
    // keeps a light from being queued twice (a cycle the flush never leaves).
    SceneLight* m_nextPending = nullptr;
    uint8_t m_pending = 0;
    uint32_t m_cellMode = kLightCellModeFree;
    SceneCell* m_startCell = nullptr;
    SceneCell* m_secondCell = nullptr;
    // The cells the light reaches; each lists the light too.
    DynArray<SceneCell*> m_cells;
    // Takes the cell out of the light's cells.
    void ForgetCell(SceneCell* cell);

    // Per-pass state of the camera walk and the light pass; reset by
    // ResetForPass when the pass stamp is not the scene's pass.
    int32_t m_lightPassStamp = 0;
    uint8_t m_active = 0;   // takes part in this pass
    uint8_t m_visible = 0;  // in the scene's frame lights
    uint8_t m_needed = 0;   // what it lights reaches the view
    uint32_t m_walkStamp[2] = {0, 0};
    uint32_t m_frameMaskA = 0;  // lit entities: mask A and the scene's light mask
    uint32_t m_frameMaskB = 0;  // shadow casters: mask B and the scene's light mask
    // Shadows are not culled by the view volume: a user-flagged local light
    // whose render light takes no shadow boxes.
    uint8_t m_noShadowCulling = 0;
    // Casts shadows in this pass (ready shadow data of an unculled light is
    // kept from earlier passes).
    uint8_t m_passCastsShadows = 0;
    // The device light the scene hands to what this light reaches: the
    // render light when the device made one.
    PCRenderLight* m_renderLight = nullptr;
    // Where the light's shadows can come from in this pass, and its form
    // for world-aligned box tests; both on the frame heap.
    LightViewVolume m_viewVolume;
    ConvexVolume m_axisSet;
    ConvexVolume m_localAxisSet;
    // The pass's reset: stamps, frame masks, active (enabled and passing the
    // scene's light filter), visible and needed cleared, the volumes emptied,
    // the shadow flags of the pass.
    void ResetForPass(int32_t pass);
    // Rebuilds the view volume and the axis set from the scene's view for
    // the light's kind; other kinds keep an empty volume.
    void BuildViewVolume(const ViewVolume& view);
    // A static light's entities of every cell it is linked to.
    void LinkCellEntities(FrameArray<SceneEntity*>& frameEntities);
    // Queues the light on the scene's pending list unless it is there.
    void QueueRelink();
};

inline bool SceneEntity::AcceptForLight(int32_t pass, uint32_t s0, uint32_t s1, const SceneLight* light) {
    if (!IsCandidateIn(pass)) return false;
    if (m_lightVisitStamp[0] == s0 && m_lightVisitStamp[1] == s1) return false;
    m_lightVisitStamp[0] = s0;
    m_lightVisitStamp[1] = s1;
    const bool lit = (m_drawFlags & kDrawFlagLightingMask) == kDrawFlagLit && (m_frameBits & kEntityFrameVisible) != 0 &&
                     (light->m_frameMaskA & m_lightMask) != 0;
    const bool casts = (m_drawFlags & kDrawFlagCastsShadows) != 0 && light->m_passCastsShadows &&
                       (light->m_frameMaskB & m_lightMask) != 0;
    return lit || casts;
}

// The light that is to act as the sun now; the world scene's set-up publishes
// the game's callback in g_sunLightInterpolationCallback.
class ISunLightInterpolationCallback {
public:
    virtual ~ISunLightInterpolationCallback() = default;
    virtual ISceneLight* InterpolateSunLight() = 0;
};

}  // namespace qel
