// Effect draws on the (null) render device: what reaches the device's
// primitives, their vertices read back from the frame's vertex pool.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "platform/gfx/gfx_api.h"
#include "render/backend/null_system_fixture.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/beam.h"
#include "render/layer/chain_draw.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_view.h"
#include "render/scene/pc_scene.h"
#include "render/scene/render_view_desc.h"

namespace {

using namespace qel;

std::vector<std::vector<FxScreenVertex>> g_quads;

void RecordQuads(uint32_t, uint32_t, const FxScreenVertex* vertices, int32_t quads, bool) {
    for (int32_t q = 0; q < quads; ++q) g_quads.emplace_back(vertices + 4 * q, vertices + 4 * q + 4);
}

class EffectsOnTheDevice : public testing_gfx::NullSystemTest {
protected:
    void SetUp() override {
        Use({gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        device = CreateRenderDevice(nullptr, 64, 64, false);
        ASSERT_NE(device, nullptr);
        g_quads.clear();
        FX_SetScreenQuadHook(&RecordQuads);
        FX_SetViewMatrix(Matrix4{});
        RenderViewHooks hooks;
        hooks.ratio192 = [](const Player*) { return 640.0f; };
        RENDER_SetViewHooks(hooks);
        system = std::make_unique<ParticleSystem>();
        emitter.kind = FX_KIND_CHAIN_EMITTER;
        emitter.endCountdown = 0;   // a finished emitter: the ribbon starts on its head
    }
    void TearDown() override {
        FX_ReleaseChainParticles(&emitter, *system);
        FX_SetScreenQuadHook(nullptr);
        RENDER_SetViewHooks(RenderViewHooks{});
        if (device) {
            device->FlushFrames();
            device->Release();
        }
        NullSystemTest::TearDown();
    }
    void BeginView() {
        ASSERT_TRUE(device->BeginFrame(0.0f));
        RenderViewDesc view;
        device->BeginScene(view, nullptr, nullptr, nullptr);
    }
    void EndView() {
        device->EndScene();
        device->EndFrame();
        device->FlushFrames();
    }
    // The 3D primitives of the current scene, each once.
    std::vector<const PCPrimitive*> Drawn() const {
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
    // A primitive's first `count` vertices as the device holds them.
    static std::vector<PrimitiveVertex> DeviceVertices(const PCPrimitive& p, uint32_t count) {
        const FrameVertices& at = p.Vertices();
        std::vector<PrimitiveVertex> out(count);
        if (at.buffer == nullptr || at.stride != sizeof(PrimitiveVertex)) return {};
        void* data = nullptr;
        if (at.buffer->Lock(at.firstVertex * at.stride, count * at.stride, &data, 0) != gfx::kOk) return {};
        std::memcpy(out.data(), data, count * sizeof(PrimitiveVertex));
        at.buffer->Unlock();
        return out;
    }
    // A two-particle chain (head first) whose ribbon is one quad.
    void Chain(uint32_t colour) {
        Particle* head = system->NewParticle();
        Particle* tail = system->NewParticle();
        head->position = Vector3(-20.0f, 5.0f, 100.0f);
        tail->position = Vector3(30.0f, -10.0f, 120.0f);
        for (Particle* p : {head, tail}) {
            p->size = 4.0f;
            p->life = 10;
            p->colour = colour;
        }
        head->nextInEffect = tail;
        emitter.particleList = head;
        emitter.firstColour = colour;
    }
    void DrawChain() { CHAIN_Draw(Matrix4{}, &emitter, *system, nullptr); }

    PCRenderDevice* device = nullptr;
    std::unique_ptr<ParticleSystem> system;
    FXEmitter emitter;
    int material = 0;   // stands for a particle's material: only its presence counts
};

TEST_F(EffectsOnTheDevice, AChainParticleWithAMaterialDrawsTheRibbonAsACompositeQuad) {
    Chain(0x80FFFFFFu);
    emitter.texCoordStart = 0.25f;
    // The plain ribbon's quad, taken outside a frame (the device draws nothing there).
    DrawChain();
    ASSERT_EQ(g_quads.size(), 1u);
    const std::vector<FxScreenVertex> plain = g_quads[0];
    FxScreenVertex corners[4];
    BEAM_CompositeCorners(plain.data(), 0, corners);

    for (Particle* p = emitter.particleList; p != nullptr; p = p->nextInEffect) p->material = &material;
    ASSERT_NO_FATAL_FAILURE(BeginView());
    g_quads.clear();
    DrawChain();
    EXPECT_TRUE(g_quads.empty()) << "no plain screen quad as well";
    const std::vector<const PCPrimitive*> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    // Draw mode 1 (no blend nibble) with the composite quad's state bits.
    EXPECT_EQ(drawn[0]->Flags(), 0x10010040u);
    EXPECT_EQ(drawn[0]->BlendMode(), 1);
    const std::vector<PrimitiveVertex> v = DeviceVertices(*drawn[0], 4);
    ASSERT_EQ(v.size(), 4u);
    // The ribbon's corners in corner order 0, on the 0..1 screen.
    for (int32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(v[k].x, corners[k].x);
        EXPECT_FLOAT_EQ(v[k].y, corners[k].y);
        EXPECT_FLOAT_EQ(v[k].z, corners[k].z);
        EXPECT_FLOAT_EQ(v[k].u, corners[k].u);
        EXPECT_FLOAT_EQ(v[k].v, corners[k].v);
    }
    // Order 0 puts the previous end's first-edge corner (plain 0) at corner 3.
    EXPECT_FLOAT_EQ(v[3].x, (plain[0].x + 1.0f) * 0.5f);
    EXPECT_FLOAT_EQ(v[0].x, (plain[1].x + 1.0f) * 0.5f);
    EndView();
}

}  // namespace
