// Capturing scene geometry for a projector: the entities whose bounds touch
// the projector's frustum hand their triangles to the captured model through
// their drawables, and the terrain of the cell groups' placed objects hands
// over the nodes the frustum reaches.
#include <algorithm>

#include "render/backend/pc_captured_model.h"
#include "render/backend/pc_render_terrain.h"
#include "render/backend/render_device.h"
#include "render/scene/convex_volume.h"
#include "render/scene/drawable.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_terrain_callback.h"
#include "render/scene/scene_terrain_entry.h"

namespace qel {

namespace {

// What the node capture of the running terrain reads.
struct CaptureContext {
    RenderDevice* device = nullptr;
    IRenderTerrain* terrain = nullptr;
    FlatConvexVolume volume;
};
CaptureContext s_captureContext;

// Pre-order walk of the nodes: while the test is on, a node outside the
// volume ends its subtree and one inside switches the test off for its
// subtree. Nodes holding geometry are captured. Iterative: a hierarchy may
// be as deep as it has nodes.
void CaptureNodes(IRenderTerrain& terrain, CapturedModel* model, const FlatConvexVolume& volume) {
    const TerrainNode* nodes = terrain.GetNodes();
    const uint32_t count = nodes != nullptr ? terrain.GetNodeCount() : 0;
    uint32_t untestedEnd = 0;  // nodes before it lie in a subtree wholly inside
    for (uint32_t i = 0; i < count;) {
        const uint32_t end = std::min(count, i + std::max<uint32_t>(nodes[i].subtreeSize, 1u));
        if (i >= untestedEnd) {
            const int32_t side = ConvexVolume::ClassifyBox(volume, TerrainNodeBox(nodes[i]));
            if (side == kBoxOutside) {
                i = end;
                continue;
            }
            if (side == kBoxInside) untestedEnd = end;
        }
        if (nodes[i].hasDraws) terrain.CaptureNode(model, i);
        ++i;
    }
}

}  // namespace

void MultiCellObject::Capture(RenderDevice* device, CapturedModel* model, const ViewVolume& volume,
                                  ISceneTerrainCallback* callback) {
    s_captureContext.device = device;
    s_captureContext.terrain = nullptr;
    if (scene == nullptr) return;
    ConvexVolume& captureVolume = scene->m_cullingVolumes[0];
    for (SceneMultiCellItem* item : items) {
        if (item == nullptr || item->terrain.terrain == nullptr) continue;
        TerrainEntry& entry = item->terrain;
        s_captureContext.terrain = entry.terrain;
        const Vector4 position = entry.owner != nullptr ? entry.owner->m_offset : Vector4();

        SceneTerrainQuery query;
        query.terrain = entry.terrain;
        query.flags = entry.flags;
        query.descriptor = static_cast<const SceneTerrainDescriptor*>(entry.descriptor);
        TerrainDrawInfo record;
        record.word = entry.word;
        record.viewMask = 0xFFFFFFFFu;
        if (callback != nullptr &&
            !(callback->PrepareTerrainEntry(query, record) && callback->AcceptTerrainEntry(query)))
            continue;
        if ((record.viewMask & scene->m_entityViewMask) != scene->m_entityViewValue) continue;

        Matrix4 world = entry.hasMatrix ? entry.matrix : Matrix4();
        world.m[3][0] += position.x;
        world.m[3][1] += position.y;
        world.m[3][2] += position.z;
        if (entry.hasMatrix)
            captureVolume.FromViewVolume(volume, TerrainLocalMatrix(entry, Vector3(position.x, position.y, position.z)));
        else
            captureVolume.FromViewVolume(volume, Vector3(-position.x, -position.y, -position.z));
        captureVolume.Flatten(s_captureContext.volume);
        entry.terrain->SetWorldMatrix(&world);
        CaptureNodes(*entry.terrain, model, s_captureContext.volume);
    }
    s_captureContext.terrain = nullptr;
}

CapturedModel* Scene::CaptureModel(const CaptureRequest& request) {
    BeginPass();
    Vector3 right, up, forward;
    float width = 0.0f, height = 0.0f;
    // A quad without sides or a frustum without depth has no projection.
    if (!CaptureProjectorAxes(request, right, up, forward, width, height) || !(request.nearDistance > 0.0f) ||
        !(request.farDistance > request.nearDistance))
        return nullptr;
    RenderViewDesc view;
    view.fieldOfView = 0.5f;
    view.aspect = 1.0f;
    view.nearPlane = request.nearDistance;
    view.farPlane = request.farDistance;
    Matrix4FromAxesAndPosition(view.camera, right, up, forward,
                               Vector3(request.eye.x, request.eye.y, request.eye.z));
    m_view = view;
    m_viewPlanes.Build(m_view);

    CapturedModel* model = m_renderDevice != nullptr ? m_renderDevice->CaptureModel(Matrix4()) : nullptr;
    if (model == nullptr || !model->SetUpProjection(request)) {
        if (model != nullptr) model->Release();
        m_viewPlanes.Clear();
        return nullptr;
    }

    for (int32_t i = 0; i < m_entities.Count(); ++i) {
        SceneEntity* entity = m_entities[i];
        if (!entity->IsCandidateIn(m_renderPass) || !m_viewPlanes.Touches(entity->m_bounds)) continue;
        m_renderDevice->SetLightLists(true, nullptr, 0, nullptr, 0, 0xFFFFFFFFu, false);
        entity->m_drawable->DrawToCapture(model, entity->m_matrix);
    }
    for (int32_t g = 0; g < m_cellGroups.Count(); ++g) {
        SceneCellGroup* group = m_cellGroups[g];
        for (int32_t k = 0; k < group->m_objectEntries.Count(); ++k)
            if (MultiCellObject* entry = group->m_objectEntries[k])
                entry->Capture(m_renderDevice, model, m_viewPlanes, m_terrainCallback);
    }
    m_viewPlanes.Clear();
    model->Finish();
    return model;
}

}  // namespace qel
