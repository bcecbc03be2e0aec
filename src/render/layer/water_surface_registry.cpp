/*
 * Keeps water-surface entries in a fixed table ordered by key and then by instance id, so
 * insertion, lookup and removal all start from the same binary search. Insertion and removal shift
 * the tail of the table, so a pointer from Find holds good only until the next change. Two free
 * functions stand beside the table: one pushes shader values and textures to the model of a
 * surface's instance, the other renders the current view clipped at a water plane and leaves the
 * plane and target in a shared record.
 */
#include "render/layer/water_surface_registry.h"

#include <algorithm>
#include <cmath>

#include "instance/record/instance.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/monitor_pictures.h"
#include "render/scene/render_view_desc.h"

namespace qel {

namespace {
WaterSurfaceRegistry s_registry;
WaterReflectionPassRecord s_lastPass;

// An equal pair does not count as before, which makes LowerBound stop on a held pair instead of
// one past it.
bool Before(const WaterSurfaceEntry& e, uint32_t key, uint32_t id) {
    return e.key < key || (e.key == key && e.instanceId < id);
}
}  // namespace

WaterSurfaceRegistry& RENDER_WaterSurfaces() { return s_registry; }

int32_t WaterSurfaceRegistry::LowerBound(uint32_t key, uint32_t instanceId) const {
    // Entries below lo sort before the pair and entries from hi on do not. When every entry sorts
    // before it the result is m_count, so callers test the index before they read the slot.
    int32_t lo = 0, hi = m_count;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (Before(m_entries[mid], key, instanceId))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool WaterSurfaceRegistry::Insert(const WaterSurfaceEntry& entry) {
    if (m_count >= kCapacity) return false;
    const int32_t at = LowerBound(entry.key, entry.instanceId);
    if (at < m_count && m_entries[at].key == entry.key && m_entries[at].instanceId == entry.instanceId) return false;
    // Shifts [at, count) up by one: the last entry moves to count, inside the table.
    std::move_backward(m_entries + at, m_entries + m_count, m_entries + m_count + 1);
    m_entries[at] = entry;
    ++m_count;
    return true;
}

WaterSurfaceEntry* WaterSurfaceRegistry::Find(uint32_t key, uint32_t instanceId) {
    const int32_t at = LowerBound(key, instanceId);
    if (at >= m_count || m_entries[at].key != key || m_entries[at].instanceId != instanceId) return nullptr;
    return &m_entries[at];
}

bool WaterSurfaceRegistry::Remove(uint32_t key, uint32_t instanceId) {
    WaterSurfaceEntry* entry = Find(key, instanceId);
    if (entry == nullptr) return false;
    std::move(entry + 1, m_entries + m_count, entry);
    --m_count;
    // The last slot still holds a copy of the entry that moved down. Resetting it drops the stale
    // surface pointer.
    m_entries[m_count] = WaterSurfaceEntry{};
    return true;
}

void WaterSurfaceRegistry::SetBox(WaterSurfaceEntry& entry, const Vector3& min, const Vector3& max) {
    entry.boxMin = min;
    entry.boxMax = max;
    if ((entry.flags & kWaterSurfaceSubBoxes) != 0) {
        const Vector3 mid((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f, (min.z + max.z) * 0.5f);
        // Bits 0, 1 and 2 of i pick the upper half in x, y and z. For a box from 0 to 10 on each
        // axis, i = 5 gives (5, 0, 5) to (10, 5, 10).
        for (int32_t i = 0; i < 8; ++i) {
            entry.subMin[i] = Vector3((i & 1) ? mid.x : min.x, (i & 2) ? mid.y : min.y, (i & 4) ? mid.z : min.z);
            entry.subMax[i] = Vector3((i & 1) ? max.x : mid.x, (i & 2) ? max.y : mid.y, (i & 4) ? max.z : mid.z);
        }
    }
    if ((entry.flags & kWaterSurfaceExtentWord) != 0) {
        const float longest = std::max(max.x - min.x, max.y - min.y);
        // The cap keeps the value inside the range of a 32-bit unsigned integer, since converting
        // a larger float is undefined. The fraction is dropped: 12.7 is stored as 12, and an empty
        // or infinite extent as 0.
        entry.extentWord = longest > 0.0f && std::isfinite(longest) ? static_cast<uint32_t>(std::min(longest, 4.0e9f)) : 0;
    }
}

bool RENDER_ApplyWaterSurfaceParams(Instance* surface, const WaterSurfaceParams& params) {
    if (surface == nullptr || surface->drawable == nullptr) return false;
    InstanceDrawable* drawable = InstanceDrawable::FromDrawable(surface->drawable);
    InstanceModelInstance* model = drawable != nullptr ? drawable->GetModelInstance(0) : nullptr;
    PCRenderModelInstance* render = model != nullptr ? model->Render() : nullptr;
    if (render == nullptr) return false;
    for (uint32_t i = 0; i < 8; ++i) {
        if (!params.set[i]) continue;
        const float value[4] = {params.values[i].x, params.values[i].y, params.values[i].z, params.values[i].w};
        render->SetParam(i, value);
    }
    // Every material's stage: the instance's own texture slots.
    for (uint32_t stage = 0; stage < 4; ++stage)
        if (params.textureSet[stage])
            render->SetMaterialTexture(kMaterialIdAll, stage, params.textures[stage]);
    return true;
}

const WaterReflectionPassRecord& RENDER_LastWaterReflectionPass() { return s_lastPass; }

bool RENDER_WaterReflectionPass(IRenderTarget* target, float height, bool underWater) {
    s_lastPass.target = target;
    const float n = underWater ? -1.0f : 1.0f;
    s_lastPass.plane[0] = 0.0f;
    s_lastPass.plane[1] = 0.0f;
    s_lastPass.plane[2] = n;
    // The plane equation is zero at z = height + offset. At height 10 it is (0, 0, 1, -11) from
    // above and (0, 0, -1, 11) under water: the same plane with its sides swapped.
    s_lastPass.plane[3] = -n * (height + kWaterReflectionPlaneOffset);
    // The scene of the current view, clipped at the plane, into the target.
    PCRenderDevice* device = GetPCRenderDevice();
    const RenderViewDesc* current = device != nullptr ? device->GetViewParams() : nullptr;
    // The record already has the new target and plane here, even when nothing is rendered; only
    // the pass count waits for success.
    if (current == nullptr || target == nullptr) return false;
    RenderViewDesc view = *current;
    RenderToTargetRecord record{&view, target, {}, true};
    std::copy(s_lastPass.plane, s_lastPass.plane + 4, record.clipPlane);
    if (!RenderSceneToTarget(record)) return false;
    ++s_lastPass.passes;
    return true;
}

}  // namespace qel
