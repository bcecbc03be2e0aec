// The demo terrain the layer draws every frame until levels bring their own:
// its file is loaded on the first frame, and once in, the terrain is scaled
// to the view so that its strip covers the middle half of the bottom eighth.
#include <cmath>
#include <string>

#include "core/debug/debug_channels.h"
#include "data/fs/multi_file_system.h"
#include "data/res/resolve_object.h"
#include "data/res/resolve_section.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_render_terrain.h"
#include "render/backend/render_resource_section.h"
#include "render/layer/demo_render_items.h"
#include "render/layer/render_layer.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene_terrain.h"

namespace {
using demo_render::kTerrainFile;
using demo_render::kTerrain;
constexpr uint32_t kRenderResourceSectionType = 12;
// Nearer than the demo model (50 units before the camera).
constexpr float kDemoTerrainDepth = 20.0f;
}  // namespace

void qelRenderLayer::DrawDemoTerrain(qel::PCRenderDevice*, const qel::RenderViewDesc& view,
                                     qel::PCRenderLight* const* lights, int32_t lightCount) {
    if (!m_terrainFileRequested) {
        m_terrainFileRequested = true;
        const std::string path = std::string(GetResolveDataRoot()) + kTerrainFile;
        qel::FileSystem* fs = GetMultiFileSystem();
        if (fs && fs->FileExists(path.c_str()))
            m_terrainFile = ResolveObject::Load(path.c_str(), nullptr, nullptr, nullptr, nullptr, 2);
        else
            QEL_DPRINTF(g_dcRender, "Demo terrain file %s not found; no terrain drawn\n", path.c_str());
    }
    if (!m_terrain && m_terrainFile && !m_terrainFile->IsLoading()) {
        auto* section = dynamic_cast<qel::RenderResourceSection*>(GetSectionHandler(kRenderResourceSectionType));
        const qel::RenderResourceSection::Entry* entry = section ? section->FindEntry(kTerrain) : nullptr;
        m_terrain = entry && !entry->loading ? dynamic_cast<qel::PCRenderTerrain*>(entry->resource) : nullptr;
    }
    if (!m_terrain) return;
    // The strip is made at depth 1 in units of the view's half extents.
    const float halfHeight = std::tan(view.fieldOfView * 0.5f);
    qel::Matrix4 world;
    world.m[0][0] = halfHeight * view.aspect * kDemoTerrainDepth;
    world.m[1][1] = halfHeight * kDemoTerrainDepth;
    world.m[2][2] = kDemoTerrainDepth;
    qel::SCENE_DrawTerrain(m_terrain, lights, lightCount, &world);
}
