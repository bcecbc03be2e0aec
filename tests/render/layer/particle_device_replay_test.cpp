// The game's particle replay: a command stream built by the draw jobs' emit
// calls reaches the device as screen-space primitives of the current scene.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

#include "render/backend/null_system_fixture.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/particle_draw.h"
#include "render/scene/pc_scene.h"
#include "render/scene/render_view_desc.h"

namespace {

using namespace qel;

class ParticleDeviceReplay : public testing_gfx::NullSystemTest {
protected:
    void SetUp() override {
        Use({gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        device = CreateRenderDevice(nullptr, 64, 64, false);
        ASSERT_NE(device, nullptr);
        SetParticleReplayHook(&ParticleDraw_DrawOnDevice);
    }
    void TearDown() override {
        SetParticleReplayHook(nullptr);
        if (device) {
            device->FlushFrames();
            device->Release();
        }
        NullSystemTest::TearDown();
    }
    // A stream in this frame's memory, as a draw job leaves it.
    void OpenStream() {
        context.commandStart = static_cast<uint8_t*>(device->AllocFrame(kParticleCommandBytes));
        ASSERT_NE(context.commandStart, nullptr);
        context.commandCapacity = static_cast<uint32_t>(kParticleCommandBytes);
        context.commandBytes = &bytes;
        context.drawn = &drawn;
        context.drawing = true;
        state = ParticleDrawState{};
        state.context = &context;
    }
    int32_t Replay() {
        ParticleDraw_CloseBlock(state);
        context.drawing = false;
        return ParticleDraw_Replay(context);
    }
    // The primitives of the current scene's lists, each once.
    std::vector<const PCPrimitive*> Primitives() const {
        std::vector<const PCPrimitive*> out;
        std::set<const RenderDrawable*> seen;
        PCScene* scene = device->CurrentScene();
        if (!scene) return out;
        for (int i = 0; i < PCScene::kListCount; ++i)
            for (DrawListNode* n = scene->m_lists[i].First(); n; n = n->next)
                if (seen.insert(n->drawable).second)
                    if (auto* p = dynamic_cast<const PCPrimitive*>(n->drawable)) out.push_back(p);
        return out;
    }

    PCRenderDevice* device = nullptr;
    ParticleDrawContext context;
    ParticleDrawState state;
    std::atomic<uint32_t> bytes{0};
    std::atomic<int32_t> drawn{0};
};

TEST_F(ParticleDeviceReplay, PlainRecordsBecomeScreenSpaceQuadPrimitivesAndLitRecordsDrawNothingYet) {
    ASSERT_TRUE(device->BeginFrame(0.0f));
    RenderViewDesc view;
    device->BeginScene(view, nullptr, nullptr, nullptr);
    OpenStream();
    const ParticlePlainVertex plain[4] = {{0.1f, -0.1f, 40.0f, 0xFF808080u, 1, 1, {}},
                                          {-0.1f, -0.1f, 40.0f, 0xFF808080u, 0, 1, {}},
                                          {-0.1f, 0.1f, 40.0f, 0xFF808080u, 0, 0, {}},
                                          {0.1f, 0.1f, 40.0f, 0xFF808080u, 1, 0, {}}};
    const ParticleLitVertex lit[4] = {};
    // Two quads batched in one record, a third under another texture, and a lit quad.
    ParticleDraw_EmitPlainQuad(state, 4, 7, plain, 40.0f);
    ParticleDraw_EmitPlainQuad(state, 4, 7, plain, 40.0f);
    ParticleDraw_EmitPlainQuad(state, 5, 8, plain, 30.0f);
    ParticleDraw_EmitLitQuad(state, 5, 9, lit, 0u, 30.0f);
    EXPECT_EQ(Replay(), 3);

    const std::vector<const PCPrimitive*> drawn = Primitives();
    ASSERT_EQ(drawn.size(), 2u) << "one primitive a plain record, none for the lit one";
    std::multiset<uint32_t> counts;
    for (const PCPrimitive* p : drawn) {
        counts.insert(p->PrimitiveCount());
        EXPECT_NE(p->Flags() & kPrimNoMatrix, 0u) << "screen-space vertices";
        EXPECT_EQ(p->Flags() & kPrimKindMask, kPrimKindQuads << kPrimKindShift);
        EXPECT_NE(p->Vertices().buffer, nullptr) << "the vertices were copied to the frame's pool";
    }
    EXPECT_EQ(counts, (std::multiset<uint32_t>{1u, 2u}));
    device->EndScene();
    device->EndFrame();
    device->FlushFrames();
}

}  // namespace
