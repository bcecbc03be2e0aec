#include "render/backend/pc_primitive.h"

#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_state_manager.h"
#include "render/scene/pc_scene.h"

namespace qel {

namespace {
// The opaque list.
constexpr int32_t kLineList = 1;
}  // namespace

bool PCLinePrimitive::AddTo(PCScene& scene) { return scene.m_lists[kLineList].Add(this); }

void PCLinePrimitive::Draw(uint32_t, RenderDrawable*) {
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm || dm->State() != PCDeviceManager::kStateRunning || !dm->Device()) return;
    gfx::IGfxDevice* device = dm->Device();
    if (PCStateManager* sm = dm->StateManager()) {
        sm->SetVertexShader(nullptr);
        sm->SetPixelShader(nullptr);
    }
    device->SetFVF(gfx::kFvfXyz | gfx::kFvfDiffuse);
    device->DrawPrimitiveUP(gfx::kPrimLineList, static_cast<uint32_t>(m_lineCount), m_vertices, 16);
}

}  // namespace qel
