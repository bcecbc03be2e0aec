// Chain-emitter ribbons: quads from the anchor through the live particles,
// broken by near particles, pruned of dead ones, with their offsets and
// texture coordinates.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/math/matrix.h"
#include "instance/record/instance.h"
#include "render/layer/chain_draw.h"
#include "render/layer/fx_draw_kinds.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_view.h"

namespace {

std::vector<std::vector<FxScreenVertex>> g_ribbon;

void RecordRibbon(uint32_t, uint32_t, const FxScreenVertex* vertices, int32_t quads, bool) {
    // Every quad is four consecutive vertices, copied into an entry of its own. The size of
    // g_ribbon is therefore the number of quads, and the corners can still be read after the draw
    // has returned.
    for (int32_t q = 0; q < quads; ++q) g_ribbon.emplace_back(vertices + 4 * q, vertices + 4 * q + 4);
}

// Draws a hand-made chain with a fixed projection, so that the expected corners can be worked out
// by hand: a point lands at x times 2 over its depth. The tests change the emitter or the
// particles first and then call Draw, which reads both afresh.
class ChainRibbons : public ::testing::Test {
protected:
    void SetUp() override {
        g_ribbon.clear();
        FX_SetScreenQuadHook(&RecordRibbon);
        FX_SetViewMatrix(qel::Matrix4{});
        // A projection scale of 640: half widths are 320 x the particle size.
        RenderViewHooks hooks;
        hooks.ratio192 = [](const Player*) { return 640.0f; };
        RENDER_SetViewHooks(hooks);
        system = std::make_unique<ParticleSystem>();
        owner.serial = 3;
        owner.boneCountOverride = 2;
        // Index 0 of the owner's matrices is bones[1], which leaves bones[0] as real storage at
        // index -1.
        owner.boneMatrices = bones + 1;
        // Previous and current matrices are the same array, so the anchor does not move between
        // the two.
        owner.prevBoneMatrices = bones + 1;
        qel::Matrix4SetTranslation(bones[1], qel::Vector3(0.0f, 0.0f, 100.0f));
        emitter.kind = FX_KIND_CHAIN_EMITTER;
        emitter.owner = &owner;
        emitter.ownerSerial = owner.serial;
        // At -1 the emitter is still running and the ribbon begins at the anchor. A value of 0
        // makes it finished and drops that first point.
        emitter.endCountdown = -1;
        emitter.segmentA = 0;
        emitter.segmentB = kEmitterSegmentNone;
        emitter.firstColour = 0x80FFFFFFu;
    }
    void TearDown() override {
        // The particles go back while the system still exists, as the fixture's members are
        // destroyed after TearDown. The hooks are global and are cleared so that later tests do
        // not call into this one.
        FX_ReleaseChainParticles(&emitter, *system);
        FX_SetScreenQuadHook(nullptr);
        RENDER_SetViewHooks(RenderViewHooks{});
    }
    // Particles in chain order (the first is the head).
    std::vector<Particle*> Chain(const std::vector<qel::Vector3>& points) {
        std::vector<Particle*> out;
        for (const qel::Vector3& at : points) {
            Particle* p = system->NewParticle();
            p->position = at;
            p->size = 4.0f;
            p->life = 10;
            p->colour = 0x80FFFFFFu;
            out.push_back(p);
        }
        // Writing i + 1 < size rather than i < size - 1 keeps an empty chain out of the loop,
        // since the unsigned subtraction would wrap round.
        for (size_t i = 0; i + 1 < out.size(); ++i) out[i]->nextInEffect = out[i + 1];
        emitter.particleList = out.empty() ? nullptr : out[0];
        return out;
    }
    void Draw() {
        // The hook appends, so clearing here leaves g_ribbon with the latest draw alone, even when
        // a test draws several times.
        g_ribbon.clear();
        CHAIN_Draw(qel::Matrix4{}, &emitter, *system, nullptr);
    }

    std::unique_ptr<ParticleSystem> system;
    Instance owner;
    qel::Matrix4 bones[3];
    FXEmitter emitter;
};

TEST_F(ChainRibbons, OneLiveParticleDrawsOneQuadFromTheAnchor) {
    Chain({qel::Vector3(50.0f, 0.0f, 100.0f)});
    Draw();
    ASSERT_EQ(g_ribbon.size(), 1u);
    const std::vector<FxScreenVertex>& q = g_ribbon[0];
    // Previous end (corners 0 and 2) at the anchor, the current one (1 and 3)
    // at x 50 x 2 / 100; across the ribbon 320 x 4 / (100 x 320).
    EXPECT_NEAR(q[0].x, 0.0f, 1e-6f);
    EXPECT_NEAR(q[1].x, 1.0f, 1e-6f);
    EXPECT_NEAR(q[0].y, 0.04f, 1e-6f);
    EXPECT_NEAR(q[2].y, -0.04f, 1e-6f);
    EXPECT_NEAR(q[1].y, 0.04f, 1e-6f);
    EXPECT_NEAR(q[3].y, -0.04f, 1e-6f);
    // The vertex keeps its undivided depth in z, which other tests use to work out the expected
    // width.
    EXPECT_FLOAT_EQ(q[1].z, 100.0f);
}

TEST_F(ChainRibbons, ANearParticleBreaksTheQuadsOnBothSides) {
    // The anchor and four particles would make four quads. The second particle, at depth 10, takes
    // away the quad that ends at it and the one that starts from it, which leaves two.
    Chain({qel::Vector3(10.0f, 0.0f, 100.0f), qel::Vector3(20.0f, 0.0f, 10.0f), qel::Vector3(30.0f, 0.0f, 100.0f),
           qel::Vector3(40.0f, 0.0f, 100.0f)});
    Draw();
    // Anchor to the first, then nothing to or from the near one, then the
    // last two joined again.
    ASSERT_EQ(g_ribbon.size(), 2u);
    EXPECT_NEAR(g_ribbon[0][1].x, 0.2f, 1e-6f);
    // The second quad starts at the third particle, 30 x 2 / 100 = 0.6. A start of 0.2 would mean
    // that the gap had been bridged.
    EXPECT_NEAR(g_ribbon[1][0].x, 0.6f, 1e-6f);
    EXPECT_NEAR(g_ribbon[1][1].x, 0.8f, 1e-6f);
}

TEST_F(ChainRibbons, ADeadParticleLeavesTheChainAndTheRibbonJoinsItsNeighbours) {
    const std::vector<Particle*> chain = Chain(
        {qel::Vector3(10.0f, 0.0f, 100.0f), qel::Vector3(20.0f, 0.0f, 100.0f), qel::Vector3(30.0f, 0.0f, 100.0f)});
    chain[1]->life = 0;
    // The reference is read before the draw, because drawing hands the dead particle back to the
    // system.
    const int32_t dead = chain[1]->reference;
    Draw();
    EXPECT_EQ(emitter.particleList, chain[0]);
    EXPECT_EQ(chain[0]->nextInEffect, chain[2]);
    EXPECT_EQ(system->live[dead], 0) << "back to the particle system";
    ASSERT_EQ(g_ribbon.size(), 2u);
    // The joined quad runs from 10 x 2 / 100 to 30 x 2 / 100, passing over the 0.4 where the dead
    // particle stood.
    EXPECT_NEAR(g_ribbon[1][0].x, 0.2f, 1e-6f);
    EXPECT_NEAR(g_ribbon[1][1].x, 0.6f, 1e-6f);
}

TEST_F(ChainRibbons, AcrossTheEndsLieSideBySideWhateverTheDirection) {
    emitter.particleFlags = kEmitterRibbonAcross;
    // A chain running down the screen.
    Chain({qel::Vector3(0.0f, 50.0f, 100.0f), qel::Vector3(0.0f, 150.0f, 200.0f)});
    Draw();
    ASSERT_EQ(g_ribbon.size(), 2u);
    for (const std::vector<FxScreenVertex>& q : g_ribbon) {
        // End 0 pairs corners 0 and 2, end 1 pairs corners 1 and 3. The depths differ on purpose:
        // the half width is 4 / 100 = 0.04 at the first particle and 4 / 200 = 0.02 at the second,
        // so the last quad narrows.
        for (int32_t end : {0, 1}) {
            const FxScreenVertex& a = q[end];
            const FxScreenVertex& b = q[end + 2];
            EXPECT_FLOAT_EQ(a.y, b.y);
            // 320 x 4 / (depth x 320) either side.
            EXPECT_NEAR((b.x - a.x) / 2.0f, 4.0f / a.z, 1e-6f);
        }
    }
}

TEST_F(ChainRibbons, AFinishedEmitterStartsAtItsHeadParticle) {
    // Without the anchor, the first particle merely opens the ribbon, so two particles give one
    // quad where a running emitter would give two.
    emitter.endCountdown = 0;
    Chain({qel::Vector3(10.0f, 0.0f, 100.0f), qel::Vector3(30.0f, 0.0f, 100.0f)});
    Draw();
    ASSERT_EQ(g_ribbon.size(), 1u) << "no quad until a second point";
    EXPECT_NEAR(g_ribbon[0][0].x, 0.2f, 1e-6f);
    EXPECT_NEAR(g_ribbon[0][1].x, 0.6f, 1e-6f);
}

TEST_F(ChainRibbons, TheWorldStripPrunesDeadParticlesAndDrawsNoScreenQuads) {
    emitter.emitFlags = kEmitWorldStrip;
    const std::vector<Particle*> chain =
        Chain({qel::Vector3(0.0f, 0.0f, 100.0f), qel::Vector3(10.0f, 0.0f, 100.0f), qel::Vector3(20.0f, 0.0f, 100.0f),
               qel::Vector3(30.0f, 0.0f, 100.0f)});
    // A dead head and a dead middle particle are different cases: the first has to move the
    // emitter's own list pointer, the second the link of the particle before it.
    chain[0]->life = 0;
    chain[2]->life = 0;
    const int32_t first = chain[0]->reference, third = chain[2]->reference;
    Draw();
    EXPECT_TRUE(g_ribbon.empty()) << "a world strip is not a screen ribbon";
    EXPECT_EQ(emitter.particleList, chain[1]);
    EXPECT_EQ(chain[1]->nextInEffect, chain[3]);
    EXPECT_EQ(system->live[first], 0);
    EXPECT_EQ(system->live[third], 0);
}

TEST_F(ChainRibbons, AFloatingLastParticleStandsOnTheEmittersSurface) {
    Instance surface;
    surface.serial = 4;
    surface.queryHandler = [](Instance*, int32_t query) -> uintptr_t { return query == 236 ? 200 : 0; };
    // Starts from the hooks already set, because a fresh RenderViewHooks would lose the projection
    // scale given in SetUp.
    RenderViewHooks hooks = RENDER_GetViewHooks();
    // The wave height is the x of the point asked about, so the resulting height also shows where
    // the wave was sampled.
    hooks.waveHeight = [](Instance*, const qel::Vector3& at) { return at.x; };
    RENDER_SetViewHooks(hooks);
    const std::vector<Particle*> chain =
        Chain({qel::Vector3(10.0f, 0.0f, 100.0f), qel::Vector3(50.0f, 0.0f, 100.0f)});
    // Both particles carry the flag, which shows that the flag alone does not lift a particle: its
    // place at the end of the chain counts too.
    chain[0]->flags |= kParticleFloats;
    chain[1]->flags |= kParticleFloats;
    Draw();
    ASSERT_EQ(g_ribbon.size(), 2u);
    EXPECT_FLOAT_EQ(g_ribbon[1][1].z, 100.0f) << "no surface instance: where it is";
    emitter.floorHandle.Set(&surface);
    Draw();
    ASSERT_EQ(g_ribbon.size(), 2u);
    EXPECT_FLOAT_EQ(g_ribbon[0][1].z, 100.0f) << "only the last of the chain";
    // The last one's height becomes the surface height 200 plus the wave height 50.
    EXPECT_FLOAT_EQ(g_ribbon[1][1].z, 250.0f);
    // The raised height is in place before projection: x becomes 50 x 2 / 250 = 0.4, not the 1.0
    // of depth 100.
    EXPECT_NEAR(g_ribbon[1][1].x, 50.0f * 2.0f / 250.0f, 1e-6f);
    EXPECT_FLOAT_EQ(chain[1]->position.z, 100.0f) << "the particle itself stays";
    surface.serial = 5;   // born again: the handle names nothing
    Draw();
    EXPECT_FLOAT_EQ(g_ribbon[1][1].z, 100.0f);
}

// At index 0 a positive start runs from 0 up to the start, held at 1, and a negative one runs from
// 1 plus the start up to 1, so -0.25 gives 0.75 to 1. At index 3 the whole texture runs backwards
// and the start of 0.5 has no effect.
TEST(ChainSheet, TextureCoordinatesFollowTheIndexTheStartAndTheSheet) {
    Particle plain;
    const struct {
        int32_t index;
        float v;
        float previousV, currentV;
    } cases[] = {{0, 0.5f, 0.0f, 0.5f}, {0, -0.25f, 0.75f, 1.0f}, {0, 2.0f, 0.0f, 1.0f}, {3, 0.5f, 1.0f, 0.0f}};
    for (const auto& c : cases) {
        FxScreenVertex q[4];
        CHAIN_SheetUV(c.index, plain, q, 0, c.v);
        EXPECT_FLOAT_EQ(q[0].u, 0.0f);
        EXPECT_FLOAT_EQ(q[3].u, 1.0f);
        EXPECT_FLOAT_EQ(q[0].v, c.previousV) << c.index << " " << c.v;
        EXPECT_FLOAT_EQ(q[2].v, c.previousV);
        EXPECT_FLOAT_EQ(q[1].v, c.currentV) << c.index << " " << c.v;
    }
    Particle sheet;
    sheet.emitterFlags = kEmitterSpriteSheet;
    sheet.sheetColumns = 4;
    sheet.sheetRows = 2;
    sheet.frameIndex = 4;
    FxScreenVertex q[4];
    // The frame index 4 plus the offset 1 gives cell 5; with four columns, 5 / 4 is row 1 and the
    // remainder is column 1. Within the cell v runs from the half-row point back to the row's
    // edge, 0.75 to 0.5, while the plain texture ran forwards from 0 to 0.5.
    CHAIN_SheetUV(0, sheet, q, 1, 0.5f);   // cell 5: column 1, row 1
    EXPECT_FLOAT_EQ(q[0].u, 0.25f);
    EXPECT_FLOAT_EQ(q[2].u, 0.5f);
    EXPECT_FLOAT_EQ(q[0].v, (1.0f + 0.5f) / 2.0f);
    EXPECT_FLOAT_EQ(q[1].v, 1.0f / 2.0f);
}

// Types 0 and 2 share the word 5. The flag 0x80 adds 0x40000 to the type's own word, so type 1
// goes from 4 to 0x40004.
TEST(ParticleBlend, TheBlendTypeGivesTheStateWord) {
    const struct {
        uint32_t type, flags, word;
    } cases[] = {{1, 0, 4}, {3, 0, 0}, {4, 0, 6}, {5, 0, 7}, {2, 0, 5}, {0, 0, 5}, {1, 0x80, 0x40004}};
    for (const auto& c : cases) EXPECT_EQ(PARTICLE_BlendState(c.type, c.flags), c.word) << c.type;
}

}  // namespace
