// Effect draws on the (null) render device: what reaches the device's
// primitives — their vertices read back from the frame's vertex pool — for
// chain ribbons with a material and for the colours of every effect path.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfx_api.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/scene_device_fixture.h"
#include "render/layer/beam.h"
#include "render/layer/chain_draw.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/fx_quad_record.h"
#include "render/layer/overlay_pass.h"
#include "render/layer/overlay_state.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_view.h"
#include "render/layer/ring.h"

namespace {

using namespace qel;

using testing_fx::RecordedQuads;

// Fixture that runs the effect code on the scene device with one emitter and one particle system.
// The tests observe a draw in two places: the screen quad hook, which fills RecordedQuads, and the
// primitives the device was given, which Drawn lists and DeviceVertices reads back.
class EffectsOnTheDevice : public testing_gfx::SceneDeviceTest {
protected:
    void SetUp() override {
        // The base fixture comes first. If it fails fatally, the macro returns here and no hook is
        // installed.
        ASSERT_NO_FATAL_FAILURE(SceneDeviceTest::SetUp());
        // The record list outlives a single test, so quads left by an earlier one would upset the
        // size checks.
        RecordedQuads().clear();
        FX_SetScreenQuadHook(&testing_fx::RecordQuads);
        FX_SetViewMatrix(Matrix4{});
        RenderViewHooks hooks;
        hooks.ratio192 = [](const Player*) { return 640.0f; };
        RENDER_SetViewHooks(hooks);
        system = std::make_unique<ParticleSystem>();
        emitter.kind = FX_KIND_CHAIN_EMITTER;
        emitter.endCountdown = 0;   // a finished emitter: the ribbon starts on its head
    }
    // Undoes SetUp in reverse. The chain goes back while the particle system still exists, and
    // both hooks are cleared so that later tests don't inherit them.
    void TearDown() override {
        FX_ReleaseChainParticles(&emitter, *system);
        FX_SetScreenQuadHook(nullptr);
        RENDER_SetViewHooks(RenderViewHooks{});
        SceneDeviceTest::TearDown();
    }
    std::vector<const PCPrimitive*> Drawn() const { return SceneDeviceTest::Drawn<PCPrimitive>(); }
    // A primitive's first `count` vertices as the device holds them.
    static std::vector<PrimitiveVertex> DeviceVertices(const PCPrimitive& p, uint32_t count) {
        const FrameVertices& at = p.Vertices();
        std::vector<PrimitiveVertex> out(count);
        // A failed read gives an empty vector rather than an assertion here. Callers therefore
        // check for size 4 before they index, which turns a missing buffer, a foreign vertex
        // layout or a refused lock into a plain test failure.
        if (at.buffer == nullptr || at.stride != sizeof(PrimitiveVertex)) return {};
        void* data = nullptr;
        // Offset and length are in bytes, so vertex numbers are scaled by the stride. The check
        // above has made that equal to sizeof(PrimitiveVertex), which keeps the copy below within
        // the locked range.
        if (at.buffer->Lock(at.firstVertex * at.stride, count * at.stride, &data, 0) != gfx::kOk) return {};
        std::memcpy(out.data(), data, count * sizeof(PrimitiveVertex));
        at.buffer->Unlock();
        return out;
    }
    // A two-particle chain (head first) whose ribbon is one quad.
    void Chain(uint32_t colour) {
        // The emitter's particleList is overwritten without releasing what it held, so a test that
        // builds a second chain must call FX_ReleaseChainParticles first.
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

    std::unique_ptr<ParticleSystem> system;
    FXEmitter emitter;
    int material = 0;   // stands for a particle's material: only its presence counts
};

TEST_F(EffectsOnTheDevice, AChainParticleWithAMaterialDrawsTheRibbonAsACompositeQuad) {
    Chain(0x80FFFFFFu);
    emitter.texCoordStart = 0.25f;
    // The plain ribbon's quad, taken outside a frame (the device draws nothing there).
    DrawChain();
    ASSERT_EQ(RecordedQuads().size(), 1u);
    // The record is copied out because the list is cleared before the second draw, while plain is
    // still read in the last checks.
    const testing_fx::RecordedQuad plainQuad = RecordedQuads()[0];
    const FxScreenVertex* plain = plainQuad.v;
    FxScreenVertex corners[4];
    BEAM_CompositeCorners(plain, 0, corners);

    // The same chain is drawn again with only the material changed, so any difference in the
    // result comes from that.
    for (Particle* p = emitter.particleList; p != nullptr; p = p->nextInEffect) p->material = &material;
    ASSERT_NO_FATAL_FAILURE(BeginView());
    // Drops the quad of the first draw, so that the emptiness check below speaks for the second
    // draw alone.
    RecordedQuads().clear();
    DrawChain();
    EXPECT_TRUE(RecordedQuads().empty()) << "no plain screen quad as well";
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
    // The expected corners came from BEAM_CompositeCorners itself, so these two checks pin the
    // order and the scaling independently. The mapping takes -1..1 to 0..1: an x of -0.5 becomes
    // 0.25, and 0 becomes 0.5.
    EXPECT_FLOAT_EQ(v[0].x, (plain[1].x + 1.0f) * 0.5f);
    EndView();
}

TEST_F(EffectsOnTheDevice, AWorldStripParticleWithAMaterialDrawsACompositeQuadInTheWorld) {
    Chain(0x80FFFFFFu);
    emitter.emitFlags = kEmitWorldStrip;
    Particle* head = emitter.particleList;
    Particle* tail = head->nextInEffect;
    ASSERT_NO_FATAL_FAILURE(BeginView());
    // Two particles give no strip quad. Appending a third behind the tail, below, gives exactly
    // one.
    EXPECT_EQ(CHAIN_DrawWorldStrip(*system, &emitter, nullptr, 0, nullptr), 0)
        << "a strip quad needs two particles past the start";
    Particle* third = system->NewParticle();
    third->position = Vector3(60.0f, -10.0f, 120.0f);
    third->size = 4.0f;
    third->life = 10;
    third->colour = 0x80FFFFFFu;
    tail->nextInEffect = third;
    ASSERT_EQ(CHAIN_DrawWorldStrip(*system, &emitter, nullptr, 0, nullptr), 1);
    std::vector<const PCPrimitive*> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    const std::vector<PrimitiveVertex> plain = DeviceVertices(*drawn[0], 4);
    ASSERT_EQ(plain.size(), 4u);
    // The mask drops the lowest four bits, so 0x611240 and 0x611241 would both pass.
    EXPECT_EQ(drawn[0]->Flags() & 0xFFFFFFF0u, 0x611240u) << "the plain strip quad";
    EndView();

    // The plain vertices were copied into a vector, so they can still be compared after their view
    // has ended and a second one has begun.
    for (Particle* p = emitter.particleList; p != nullptr; p = p->nextInEffect) p->material = &material;
    ASSERT_NO_FATAL_FAILURE(BeginView());
    ASSERT_EQ(CHAIN_DrawWorldStrip(*system, &emitter, nullptr, 0, nullptr), 1);
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    // This is the 0x10010040 of the ribbon test without its 0x10000000 bit.
    EXPECT_EQ(drawn[0]->Flags() & 0xFFFFFFF0u, 0x10040u) << "a composite quad, not on the screen";
    EXPECT_EQ(drawn[0]->Flags() & kPrimNoMatrix, 0u);
    const std::vector<PrimitiveVertex> v = DeviceVertices(*drawn[0], 4);
    ASSERT_EQ(v.size(), 4u);
    // The same world corners in corner order 0: plain k goes to {3, 0, 2, 1}[k].
    const int32_t to[4] = {3, 0, 2, 1};
    for (int32_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(v[to[k]].x, plain[k].x);
        EXPECT_FLOAT_EQ(v[to[k]].y, plain[k].y);
        EXPECT_FLOAT_EQ(v[to[k]].z, plain[k].z);
        EXPECT_FLOAT_EQ(v[to[k]].v, plain[k].v);
    }
    EndView();
}

TEST_F(EffectsOnTheDevice, EveryEffectPathHandsTheDeviceItsColourInTheDevicesChannelOrder) {
    // Effect colours keep red lowest; particle colours (chains) are already in
    // the device's order. Either way the device must see red as red:
    // A8R8G8B8 with alpha 0x80 and red 0xFF.
    constexpr uint32_t kEffectRed = 0x800000FFu;
    // An unconverted effect colour would show up as blue: 0x800000FF read as A8R8G8B8 has its 0xFF
    // in the blue byte. Swapping the lowest and third bytes gives 0x80FF0000, with alpha
    // untouched.
    constexpr uint32_t kParticleRed = 0x80FF0000u;
    constexpr uint32_t kDeviceRed = 0x80FF0000u;
    FxScreenVertex quad[4];
    const float xy[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
    for (int32_t k = 0; k < 4; ++k) {
        quad[k].x = xy[k][0];
        quad[k].y = xy[k][1];
        quad[k].z = 50.0f;
        quad[k].colour = kEffectRed;
    }
    FXPulse pulse;
    pulse.colour = kEffectRed;
    const struct {
        const char* path;
        std::function<void()> draw;
    } cases[] = {
        {"screen quads (beams, rings)", [&] { FX_SubmitScreenQuads(1, 0, quad, 1); }},
        {"sprite (glows)", [&] { FX_SubmitSprite(Vector3(0.0f, 0.0f, 50.0f), 50.0f, 0.1f, 0.1f, 0.0f, kEffectRed, 0,
                                                 false, 1, false); }},
        {"screen tint (pulses)", [&] { FX_DrawScreenTint(1, kEffectRed); }},
        {"composite quad (beams)", [&] { BEAM_SubmitCompositeQuad(quad, 1, 0, 1); }},
        {"screen overlay (pulses)", [&] { FX_DrawScreenOverlay(pulse, 1.0f); }},
        {"chain ribbon", [&] {
             Chain(kParticleRed);
             DrawChain();
         }},
        {"queued screen quads (overlay pass)", [&] {
             FX_QueueScreenQuads(1, 0, quad, 1);
             PrimitiveQueue& queue = GetPrimitiveQueue();
             // ASSERT_EQ leaves only this lambda, not the test, and it compiles here because the
             // lambda returns void.
             ASSERT_EQ(queue.count, 1);
             DrawQueuedPrimitives(queue.count, queue.records);
             // The queue is shared state, so it is emptied by hand and the record can't be drawn
             // again later.
             queue.count = 0;
         }},
        {"chain ribbon with a material", [&] {
             Chain(kParticleRed);
             // Chain makes new particles, so the material has to be set after it and before the
             // draw.
             for (Particle* p = emitter.particleList; p != nullptr; p = p->nextInEffect) p->material = &material;
             DrawChain();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Each path gets a view of its own, which is why exactly one primitive is expected every
        // time.
        ASSERT_NO_FATAL_FAILURE(BeginView());
        c.draw();
        const std::vector<const PCPrimitive*> drawn = Drawn();
        ASSERT_EQ(drawn.size(), 1u);
        const std::vector<PrimitiveVertex> v = DeviceVertices(*drawn[0], 4);
        ASSERT_EQ(v.size(), 4u);
        for (const PrimitiveVertex& corner : v) EXPECT_EQ(corner.color, kDeviceRed);
        EndView();
        // Runs after every case, including those that built no chain, so the next call to Chain
        // starts with nothing to lose.
        FX_ReleaseChainParticles(&emitter, *system);
    }
    // The hook keeps seeing effect colours as they were handed on.
    RecordedQuads().clear();
    // Drawn outside a view, as only the hook matters here. It must report 0x800000FF, which shows
    // that the channel swap happens after the hook has been served or on a separate copy.
    FX_SubmitScreenQuads(1, 0, quad, 1);
    ASSERT_EQ(RecordedQuads().size(), 1u);
    EXPECT_EQ(RecordedQuads()[0].v[0].colour, kEffectRed);
}

}  // namespace
