// A model record of the particle stream reaches the device as a draw of its
// render model, when that model is loaded.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <set>

#include "render/backend/pc_render_device.h"
#include "render/layer/model_device_fixture.h"
#include "render/layer/particle_draw.h"
#include "render/scene/pc_scene.h"
#include "render/scene/render_view_desc.h"

namespace {

using namespace qel;

class ParticleModelRecord : public testing_layer::ModelDeviceTest {
protected:
    // Drawables in the current scene's lists, each once.
    size_t DrawnCount() const {
        std::set<const RenderDrawable*> seen;
        PCScene* scene = device->CurrentScene();
        if (!scene) return 0;
        for (int i = 0; i < PCScene::kListCount; ++i)
            for (DrawListNode* n = scene->m_lists[i].First(); n; n = n->next) seen.insert(n->drawable);
        return seen.size();
    }
};

TEST_F(ParticleModelRecord, ALoadedModelIsDrawnWithTheRecordsMatrixAndAnUnknownOneIsPassedOver) {
    ASSERT_TRUE(device->BeginFrame(0.0f));
    RenderViewDesc view;
    device->BeginScene(view, nullptr, nullptr, nullptr);
    device->SetLightLists(true, nullptr, 0, nullptr, 0, 0, false);   // the colour pass, as the particle pass sets it
    Matrix4 placed;
    placed.m[3][2] = 50.0f;
    ParticleDrawContext context;
    ParticleCommand record;
    record.type = kParticleCommandModel;
    record.texture = 0x7777u;   // nothing loaded under it
    ParticleDraw_DrawOnDevice(context, record, placed.m);
    EXPECT_EQ(DrawnCount(), 0u);
    record.texture = testing_layer::kModelId;
    ParticleDraw_DrawOnDevice(context, record, placed.m);
    EXPECT_GT(DrawnCount(), 0u) << "the model's groups are in the scene's lists";
    const size_t drawn = DrawnCount();
    Matrix4 broken = placed;
    broken.m[3][0] = std::numeric_limits<float>::quiet_NaN();
    ParticleDraw_DrawOnDevice(context, record, broken.m);
    EXPECT_EQ(DrawnCount(), drawn) << "a matrix that is not finite draws nothing";
    device->EndScene();
    device->EndFrame();
    device->FlushFrames();
}

}  // namespace
