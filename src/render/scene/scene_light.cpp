/*
 * Keeps a scene light's parameters, culling bounds and render light in step and decides which
 * changes link the light to cells and entities again. The matrix, range and cone setters store the
 * new value, pass it to the render light when there is one, then call Relink, whose argument
 * separates a full relink from a partial one. LoadParams copies the resource record into the
 * members from which BuildBounds shapes the light's volume, and CreateRootTree reads that volume
 * for a spot. One flag bit each for range and cone tells whether the resource or a caller supplies
 * the value.
 */
#include "render/scene/scene_light.h"

#include <cmath>

#include "render/backend/pc_light.h"
#include "render/backend/render_device.h"
#include "render/scene/scene.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/scene_cell.h"

namespace qel {

namespace {

// Exact comparison without tolerance: the smallest drift counts as a move, and a matrix holding a
// NaN differs even from itself.
bool SameMatrix(const Matrix4& a, const Matrix4& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.m[r][c] != b.m[r][c]) return false;
    return true;
}

// The storage of light trees made on the general heap.
CullingAllocator& LightTreeAllocator() {
    static DefaultCullingAllocator allocator;
    return allocator;
}

}  // namespace

SceneLight::SceneLight(Scene* scene, ILightResource* resource) : SceneEntity(scene, 1), m_resource(resource) {
    m_name = "Light";
    m_viewVolume.allocator = &scene->m_frameAllocator;
    m_axisSet.allocator = &scene->m_frameAllocator;
    m_localAxisSet.allocator = &scene->m_frameAllocator;
    m_lightBounds.kind = kCullingVolumeSphere;
    scene->m_lights.Append(this);
    m_sceneIndex = scene->m_lights.Count() - 1;
    if (resource != nullptr && scene->m_renderDevice != nullptr) {
        m_renderLight = scene->m_renderDevice->CreateRenderLight(resource);
        m_renderLightObject = m_renderLight;
    }
    // The render light must exist by now, because LoadParams asks it about shadows; Relink comes
    // last, since it builds the bounds from the loaded values.
    LoadParams();
    Relink(true);
}

SceneLight::~SceneLight() {
    // Unlinking needs both lists intact, so it comes before they are emptied.
    Unlink();
    m_receivers = DynArray<SceneEntity*>();
    m_cells = DynArray<SceneCell*>();
    Scene::RemoveFromArray(m_scene->m_lights, this, &SceneLight::m_sceneIndex);
    // Walks the links rather than the lights, so the head and a middle entry are unhooked by the
    // same assignment. A destroyed light left here would be a dangling pointer in the scene's
    // list.
    for (SceneLight** link = &m_scene->m_pendingLights; *link != nullptr; link = &(*link)->m_nextPending) {
        if (*link != this) continue;
        *link = m_nextPending;
        break;
    }
    if (m_renderLightObject != nullptr) m_renderLightObject->Release();
    m_renderLightObject = nullptr;
    m_renderLight = nullptr;
}

void SceneLight::LoadParams() {
    if (m_resource == nullptr) return;
    const LightDataRecord& params = m_resource->Record();
    m_kind = params.kind;
    m_castsShadows = (m_renderLightObject != nullptr && m_renderLightObject->CastsShadows()) ? 1 : 0;
    // A range set by a caller has cleared this bit and therefore survives every reload; the cone
    // angle below works alike.
    if (m_paramFlags & kRangeFromResource) m_range = params.range;
    if (m_paramFlags & kConeFromResource) m_coneAngle = params.spotOuter;
    if (m_kind == kSceneLightSpot) {
        // The cone angle is the full one, hence the half: an angle of pi/2 gives a tangent of 1,
        // so at range 10 the cone's end radius is 10 plus the source radius.
        m_coneTangent = std::tan(m_coneAngle * 0.5f);
        m_sourceRadius = params.sourceRadius;
    } else {
        m_coneTangent = 0.0f;
        m_sourceRadius = 0.0f;
    }
}

void SceneLight::BuildBounds() {
    const Matrix4& m = m_matrix;
    const Vector3 position(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f);
    switch (m_kind) {
    case kSceneLightPoint:
        m_lightBounds.kind = kCullingVolumeSphere;
        m_lightBounds.rows[0] = Vector3(position.x, position.y, position.z, m_range);
        break;
    case kSceneLightSpot: {
        // Row 2 is the light's z axis and row 3 its position. From (1, 2, 3) along (0, 0, 1) with
        // range 10 the cone ends at (1, 2, 13); a scaled axis lengthens it in proportion.
        const Vector3 end(position.x + m_range * m.m[2][0], position.y + m_range * m.m[2][1],
                          position.z + m_range * m.m[2][2], 1.0f);
        // BuildCone covers a cone it cannot build (a zero angle) with another kind.
        BuildCone(m_lightBounds, position, end, m_coneTangent * m_range + m_sourceRadius, m_sourceRadius);
        break;
    }
    default:
        m_lightBounds.kind = kCullingVolumeUnbounded;
        break;
    }
}

// The tree's storage and its inner allocator come from the same heap, so both share one lifetime.
// For a spot, the bounds must already match the current matrix.
OcclusionTree* SceneLight::CreateRootTree(bool onFrameHeap) {
    void* at = onFrameHeap ? m_scene->m_frameHeap.Alloc(sizeof(OcclusionTree))
                           : GetDefaultAllocator()->Alloc(sizeof(OcclusionTree), kMemTagMisc);
    if (at == nullptr) return nullptr;
    CullingAllocator* allocator = onFrameHeap ? static_cast<CullingAllocator*>(&m_scene->m_frameAllocator)
                                              : &LightTreeAllocator();
    const Matrix4& m = m_matrix;
    OcclusionTree* tree = nullptr;
    if (m_kind == kSceneLightSpot) {
        tree = ::new (at) OcclusionTree(allocator);
        // A spot whose cone could not be built is bounded otherwise: it is
        // then seen from its position like a point light.
        if (m_lightBounds.kind == kCullingVolumeCone) {
            tree->BuildFromCone(m_lightBounds);
        } else {
            // The empty tree is destroyed first because the new one is constructed in the same
            // storage.
            tree->~OcclusionTree();
            tree = ::new (at) OcclusionTree(Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f), true, allocator);
        }
    } else if (m_kind == kSceneLightDirectional) {
        // The w of 0 marks a direction, where the positional trees pass 1.
        tree = ::new (at) OcclusionTree(Vector3(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f), false, allocator);
    } else {
        tree = ::new (at) OcclusionTree(Vector3(m.m[3][0], m.m[3][1], m.m[3][2], 1.0f), true, allocator);
    }
    if (onFrameHeap && m_scene->m_view.clipPlaneEnabled) {
        const float* p = m_scene->m_view.clipPlane;
        tree->m_flags |= kOcclusionTreeClipPlane;
        // The plane's distance changes sign on the way: (0, 1, 0, 5) is stored as (0, 1, 0, -5).
        tree->m_clipPlane = Vector3(p[0], p[1], p[2], -p[3]);
    }
    return tree;
}

void SceneLight::QueueRelink() {
    if (m_pending) return;
    m_pending = 1;
    m_nextPending = m_scene->m_pendingLights;
    m_scene->m_pendingLights = this;
}

bool SceneLight::Update(const SceneEntityUpdate& update) {
    const bool refreshed = SceneEntity::Update(update);
    // Any mask bit relinks, even when the values are equal or the entity did not refresh.
    if (update.changeMask != 0) Relink(true);
    return refreshed;
}

void SceneLight::SetMatrix(const Matrix4& matrix) {
    if (SameMatrix(matrix, m_matrix)) return;
    m_matrix = matrix;
    // The base call is named explicitly because the light's own Refresh would also reload the
    // parameters.
    SceneEntity::Refresh(false);
    if (m_renderLightObject != nullptr) m_renderLightObject->SetMatrix(matrix);
    Relink(false);
}

void SceneLight::Refresh() {
    SceneEntity::Refresh(false);
    LoadParams();
    Relink(false);
}

void SceneLight::SetLightingMode(int32_t mode) {
    // Compared before the base call overwrites the old mode: 2 to 0 crosses, 0 to 1 does not and
    // keeps the links.
    const bool crossesTwo = (mode == 2) != (m_lightingMode == 2);
    if (crossesTwo) Unlink();
    SceneEntity::SetLightingMode(mode);
    if (m_enabled && crossesTwo) Relink(true);
}

void SceneLight::SetEnabled(bool on) {
    // The enabled state changes first, since Relink leaves a disabled light alone. The fixed cell
    // outlasts disabling.
    SceneEntity::SetEnabled(on);
    if (!on) {
        Unlink();
        m_startCell = nullptr;
        m_secondCell = nullptr;
    } else {
        Relink(true);
    }
}

void SceneLight::SetHomeCellGroup(SceneCellGroup* group) {
    if (group == m_homeCellGroup) return;
    m_homeCellGroup = group;
    // Forced, so that blocks filed under the previous group do not linger when the new one is
    // built in.
    SceneEntity::Refresh(true);
    Relink(true);
}

void SceneLight::Translate(const Vector3& offset) {
    SceneEntity::Translate(offset);
    TranslateCullingVolume(m_lightBounds, offset);
    // The base call has already moved the matrix handed over here. Cells and receivers stay those
    // of the old position until something relinks.
    if (m_renderLightObject != nullptr) m_renderLightObject->SetMatrix(m_matrix);
}

void SceneLight::SetRange(float range) {
    if (range != 0.0f) {
        m_range = range;
        m_paramFlags &= static_cast<uint8_t>(~kRangeFromResource);
        if (m_renderLightObject != nullptr) m_renderLightObject->SetRange(range);
    } else {
        m_paramFlags |= kRangeFromResource;
        // Without a resource the last range stays in force.
        if (m_resource != nullptr) m_range = m_resource->Record().range;
        if (m_renderLightObject != nullptr) m_renderLightObject->ApplyResource(kRangeFromResource);
    }
    Relink(false);
}

// Just the outer angle is kept here; the inner one goes to the render light and is ignored when
// the outer is 0.
void SceneLight::SetCone(float inner, float outer) {
    if (outer != 0.0f) {
        m_coneAngle = outer;
        m_paramFlags &= static_cast<uint8_t>(~kConeFromResource);
        if (m_renderLightObject != nullptr) m_renderLightObject->SetSpotAngles(inner, outer);
    } else {
        m_paramFlags |= kConeFromResource;
        if (m_resource != nullptr) m_coneAngle = m_resource->Record().spotOuter;
        if (m_renderLightObject != nullptr) m_renderLightObject->ApplyResource(kConeFromResource);
    }
    Relink(false);
}

void SceneLight::SetCastShadows(bool on) {
    if ((m_castsShadows != 0) == on) return;
    const uint8_t before = m_castsShadows;
    if (m_renderLightObject != nullptr) {
        m_renderLightObject->SetShadowCasting(on);
        // The answer is read back because the render light may not follow the request; the relink
        // below depends on what it reports. Without a render light nothing changes.
        m_castsShadows = m_renderLightObject->CastsShadows() ? 1 : 0;
    }
    if (m_castsShadows != before) Relink(true);
}

// Appends without clearing: an array of 3 given to a light with 2 cells ends at 5, and 2 is
// returned.
int32_t SceneLight::GetCellTables(DynArray<SceneCell*>& out) {
    if (!m_enabled) return 0;
    for (SceneCell* cell : m_cells) out.Append(cell);
    return m_cells.Count();
}

void SceneLight::SetFixedCell(SceneCell* cell) {
    if (cell == m_fixedCell) return;
    m_fixedCell = cell;
    Relink(true);
}

// One-sided: the cell's own table is not touched and nothing is relinked. The last cell fills the
// gap, so A, B, C without A becomes C, B; stopping at the first match relies on a cell being
// listed once.
void SceneLight::ForgetCell(SceneCell* cell) {
    if (m_startCell == cell) m_startCell = nullptr;
    if (m_secondCell == cell) m_secondCell = nullptr;
    if (m_fixedCell == cell) m_fixedCell = nullptr;
    for (int32_t i = 0; i < m_cells.Count(); ++i) {
        if (m_cells[i] != cell) continue;
        m_cells[i] = m_cells[m_cells.Count() - 1];
        m_cells.Resize(m_cells.Count() - 1);
        return;
    }
}

// The entity's own list of static lights is left as it is, so the caller has to keep that side in
// step.
void SceneLight::RemoveEntity(SceneEntity* entity) {
    for (int32_t i = 0; i < m_receivers.Count(); ++i) {
        if (m_receivers[i] != entity) continue;
        m_receivers[i] = m_receivers[m_receivers.Count() - 1];
        m_receivers.Resize(m_receivers.Count() - 1);
        return;
    }
}

}  // namespace qel
