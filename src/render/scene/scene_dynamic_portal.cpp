/*
 * Builds run-time portals and keeps light links in step as they are retargeted, opened, closed and
 * destroyed. AddDynamicPortal checks the polygon, lists the portal in its owner and only then sets
 * the target; Release undoes this through the destructor. The target cell's incoming list points
 * at m_record inside the portal, so the record must leave that list before the memory is freed.
 */
#include "render/scene/scene_dynamic_portal.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "render/scene/scene.h"
#include "render/scene/scene_lists.h"

namespace qel {

namespace {

// The unit normal of the first triangle; false when it has no area (or a
// point is not finite), which would give a plane of NaNs.
bool TrianglePlane(const Vector4* points, Vector4& plane) {
    const Vector4& a = points[0];
    const Vector4 e1(points[1].x - a.x, points[1].y - a.y, points[1].z - a.z, 0.0f);
    const Vector4 e2(points[2].x - a.x, points[2].y - a.y, points[2].z - a.z, 0.0f);
    const float nx = e1.y * e2.z - e1.z * e2.y;
    const float ny = e1.z * e2.x - e1.x * e2.z;
    const float nz = e1.x * e2.y - e1.y * e2.x;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The negated comparison also catches a NaN length, and isfinite catches an infinite one.
    if (!(length > 1e-12f) || !std::isfinite(length)) return false;
    plane = Vector4(nx / length, ny / length, nz / length, 0.0f);
    // Points on the plane satisfy normal · p = w. For (0,0,5), (1,0,5), (0,1,5) the normal is
    // (0,0,1) and w is 5.
    plane.w = plane.x * a.x + plane.y * a.y + plane.z * a.z;
    return true;
}

}  // namespace

void SceneDynamicPortal::Release() {
    // The object was built by placement new in allocator memory, so it is destroyed by hand and
    // the block freed separately; a plain delete would not match.
    this->~SceneDynamicPortal();
    GetDefaultAllocator()->Free(this);
}

SceneDynamicPortal::SceneDynamicPortal(SceneCell* owner, SceneCell* target, const Vector4* points, uint32_t count)
    : m_points(kMemTagContainer) {
    m_points.Reserve(static_cast<int32_t>(count));
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        const Vector4& p = points[i];
        m_points.Append(CellVector{{p.x, p.y, p.z, p.w}});
        const float v[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            // The first point seeds both ends, otherwise the starting zeros would stretch the box
            // to the origin. With x values 4 and 6, the centre is 5 and the half extent 1.
            lo[k] = i == 0 ? v[k] : std::min(lo[k], v[k]);
            hi[k] = i == 0 ? v[k] : std::max(hi[k], v[k]);
        }
    }
    // Taken after the last append, as growth could move the storage; m_points must not grow later
    // for the same reason.
    m_record.vertices = m_points.Data();
    m_record.vertexCount = count;
    m_record.owner = owner;
    // Stays null even when a target was given: SetTargetCell returns early on an equal cell and
    // would then never enter the portal in the target's incoming list.
    m_record.target = nullptr;
    m_record.link = nullptr;
    m_record.examining = 0;
    m_record.open = target != nullptr ? 1 : 0;
    if (count >= 3) TrianglePlane(points, m_record.plane);
    m_record.centre = Vector4((hi[0] + lo[0]) * 0.5f, (hi[1] + lo[1]) * 0.5f, (hi[2] + lo[2]) * 0.5f, 0.0f);
    m_record.halfExtents = Vector4(hi[0] - m_record.centre.x, hi[1] - m_record.centre.y, hi[2] - m_record.centre.z, 0.0f);
}

SceneDynamicPortal::~SceneDynamicPortal() {
    // Needs the owner still in place, since the lights that came through are gathered and relinked
    // by it.
    SetTargetCell(nullptr);
    if (m_record.owner != nullptr) RemoveSwap(m_record.owner->m_dynamicPortals, this);
}

bool SceneDynamicPortal::PassesLight() const {
    return m_record.open && m_record.target != nullptr && m_record.owner != nullptr &&
           m_record.owner->IsEnabled() && m_record.target->IsEnabled();
}

void SceneDynamicPortal::SetTargetCell(SceneCell* cell) {
    if (cell == m_record.target) return;
    SceneCell* owner = m_record.owner;
    // The lights that came through towards the old target are picked before
    // the change but relinked after it: relinked before, they would walk
    // through to the old target once more and stay linked there.
    DynArray<SceneLight*> before(kMemTagContainer);
    if (m_record.open && m_record.target != nullptr && owner != nullptr) owner->GatherLightsAtPortal(m_record, before);
    if (m_record.target != nullptr) RemoveSwap(m_record.target->m_incomingPortals, &m_record);
    m_record.target = cell;
    if (cell != nullptr) cell->m_incomingPortals.Append(&m_record);
    if (owner != nullptr) owner->RelinkGatheredLights(before);
    // PassesLight is false without an owner, so owner is not null here.
    if (PassesLight()) owner->ReevaluateLightsAtPortal(m_record);
}

void SceneDynamicPortal::SetOpen(bool open) {
    const bool wasLinked = m_record.open && m_record.target != nullptr;
    // Stored before the lights are re-evaluated, so that the walk meets the new state. Repeating
    // the current state of a targeted portal, or opening one without a target, re-evaluates
    // nothing.
    m_record.open = open ? 1 : 0;
    if (m_record.owner == nullptr) return;
    if (wasLinked && !open) {
        m_record.owner->ReevaluateLightsAtPortal(m_record);
    } else if (!wasLinked && PassesLight()) {
        m_record.owner->ReevaluateLightsAtPortal(m_record);
    }
}

SceneDynamicPortal* SceneCell::AddDynamicPortal(SceneCell* target, const Vector4* points, uint32_t count) {
    Vector4 plane;
    // The plane is worked out here only to reject bad points before anything is allocated; the
    // constructor computes its own.
    if (points == nullptr || count < 3 || !TrianglePlane(points, plane)) {
        QEL_DPRINTF(g_dcRender, "Dynamic portal of cell %s: %u points without a plane, none made\n", m_name, count);
        return nullptr;
    }
    void* at = GetDefaultAllocator()->Alloc(sizeof(SceneDynamicPortal), kMemTagMisc);
    if (at == nullptr) return nullptr;
    auto* portal = ::new (at) SceneDynamicPortal(this, target, points, count);
    m_dynamicPortals.Append(portal);
    // Listed first, so that the relinks the target causes walk through it.
    if (target != nullptr) portal->SetTargetCell(target);
    return portal;
}

}  // namespace qel
