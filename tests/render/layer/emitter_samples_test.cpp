// What emitters sample of the world around their source: the ambient light
// colour their keys are pulled towards, and the frame that faces the viewer.
#include "render/layer/emitter_samples.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/math/matrix.h"
#include "instance/record/instance.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/particle_system.h"
#include "render/scene/scene_block_fixture.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"

namespace {

// One value in all coefficients and all three channels makes the sampled light grey, so a single
// number describes the expected colour.
qel::CellAmbientProbe Flat(float value) {
    qel::CellAmbientProbe probe;
    for (auto& c : probe.rgb) c[0] = c[1] = c[2] = value;
    return probe;
}

class AmbientSamples : public WorldSceneTest {
protected:
    void SetUp() override {
        WorldSceneTest::SetUp();
        qel::SceneCellGroup* group = Add(RowOfCells(2, true));
        // Both cells point at the same probe, so the result does not depend on which of them holds
        // the sampled point. The probe is a fixture member and outlives the test body and
        // TearDown.
        group->GetCell(0)->m_ambientProbe = &probe;
        group->GetCell(1)->m_ambientProbe = &probe;
        source.sceneEntity = static_cast<qel::ISceneEntity*>(world->CreateEntity());
        source.position = qel::Vector3(5.0f, 5.0f, 1.0f);
    }
    // A flat probe of 0.5 seen up and down: 0.5 x (0.282095 + 0.630784).
    qel::CellAmbientProbe probe = Flat(0.5f);
    Instance source;
};

}  // namespace

// The probe gives 0.456440 a channel. Times 255 that is 116.39, stored as 116 (0x74); at scale 2
// it is 232.78, stored as 232 (0xE8), so the fraction is cut off and not rounded. Scale 4 passes 1
// and is held at 255.
TEST_F(AmbientSamples, TheSampleReadsTheProbeAtTheRaisedPointScaledAndClamped) {
    struct Case {
        const char* name;
        float scale, height;
        uint32_t colour;
    } const cases[] = {
        {"inside the first cell", 1.0f, 4.0f, 0x747474u},     // 116
        {"twice as bright", 2.0f, 4.0f, 0xE8E8E8u},           // 232
        {"past a byte", 4.0f, 4.0f, 0xFFFFFFu},
        {"at the source's own height", 1.0f, 0.0f, 0x747474u},
    };
    for (const Case& c : cases) {
        // The starting value has a non-zero top byte, while the expected colours have none, so the
        // sample must replace the whole word and not just its three channels.
        uint32_t colour = 0x12345678u;
        ASSERT_TRUE(FX_SampleAmbientColour(&source, c.scale, c.height, colour)) << c.name;
        EXPECT_EQ(colour, c.colour) << c.name;
    }
    Instance unlit;
    uint32_t colour = 0;
    EXPECT_FALSE(FX_SampleAmbientColour(&unlit, 1.0f, 0.0f, colour)) << "no scene entity";
    EXPECT_FALSE(FX_SampleAmbientColour(nullptr, 1.0f, 0.0f, colour));
}

TEST_F(AmbientSamples, AnEmitterPullsItsKeysTowardsTheSampleOnceAndKeepsTheirAlpha) {
    // The emitter pool and the active list are global, so both are emptied before and after the
    // test to keep emitters from leaking between tests.
    GetEmitterPool().Reset();
    gActiveEffects = nullptr;
    auto system = std::make_unique<ParticleSystem>();
    system->wholeSteps = 1;
    system->halfSteps = 2;
    system->halfStepsF = 2.0f;
    qel::Matrix4 bones[1];
    qel::Matrix4SetTranslation(bones[0], source.position);
    source.serial = 3;
    source.boneCountOverride = 1;
    source.boneMatrices = bones;
    source.prevBoneMatrices = bones;

    // The pass without a scene entity shows that a failed sample leaves the keys and the pending
    // flag alone. The lit pass shows that a successful one changes the keys and clears the flag.
    for (const bool lit : {false, true}) {
        source.sceneEntity = lit ? static_cast<qel::ISceneEntity*>(world->CreateEntity()) : nullptr;
        auto* e = static_cast<FXEmitter*>(FXInstance::CreateEmitter(&source, 0));
        e->rate = 0.5f;
        e->life = 10;
        e->particleFlags = kEmitterSpawnUnseen | kEmitterAmbientPending;
        e->ambientBlend = 50;
        e->ambientHeight = 4.0f;
        // The keys are black and white with different alphas, so the pull is seen from both sides.
        // Half of the way from 0 to 116 is 58 (0x3A); from 255 it is 185.5, expected as 186
        // (0xBA). The alphas 0xFF and 0x40 must come through unchanged.
        e->keys[0] = FxEmitterKey{0xFF000000u, 20, 0, 0, {0, 0}};
        e->keys[1] = FxEmitterKey{0x40FFFFFFu, -1, 0, 4096, {0, 0}};
        FXInstance::LinkActive(e);
        FX_UpdateEmitter(e, system.get(), nullptr);
        if (lit) {
            // Halfway from each key to 116 a channel.
            EXPECT_EQ(e->keys[0].colour, 0xFF3A3A3Au);
            EXPECT_EQ(e->keys[1].colour, 0x40BABABAu);
            // The first colour must carry the pulled value after the same update, not the black
            // that the key began with.
            EXPECT_EQ(e->firstColour, 0xFF3A3A3Au);
            EXPECT_EQ(e->particleFlags & kEmitterAmbientPending, 0u) << "sampled once";
        } else {
            EXPECT_EQ(e->keys[0].colour, 0xFF000000u) << "no sample: the keys stay";
            EXPECT_NE(e->particleFlags & kEmitterAmbientPending, 0u) << "and the sample is tried again";
        }
        FX_FreeInstance(e, nullptr);
    }
    gActiveEffects = nullptr;
    GetEmitterPool().Reset();
}

// The frame's forward axis is its local -y. The viewer is moved but not turned, so the expected
// direction comes from the two positions alone.
TEST(FacingFrame, ItsForwardAxisPointsFromTheViewerToThePositionAndItStaysARotation) {
    qel::Matrix4 viewer;
    qel::Matrix4SetTranslation(viewer, qel::Vector3(100.0f, -50.0f, 20.0f));
    // Seen from the viewer these lie along -y, along +x, on a slant and straight up z. The last is
    // the special case, as a direction along z has no sideways part from which to take a heading.
    const qel::Vector3 positions[] = {
        {100.0f, -150.0f, 20.0f}, {400.0f, -50.0f, 20.0f}, {-200.0f, 300.0f, 500.0f}, {100.0f, -50.0f, 900.0f}};
    for (const qel::Vector3& at : positions) {
        qel::Matrix4 m;
        FX_FacingFrame(m, at, viewer);
        qel::Vector3 forward;
        qel::Matrix4TransformVector(forward, m, qel::Vector3(0.0f, -1.0f, 0.0f));
        qel::Vector3 expected = at - qel::Vector3(100.0f, -50.0f, 20.0f);
        // None of the positions equals the viewer's, so the length is never zero here.
        expected = expected * (1.0f / qel::Vector3Length(expected));
        EXPECT_NEAR(forward.x, expected.x, 1e-5f) << at.x << " " << at.y << " " << at.z;
        EXPECT_NEAR(forward.y, expected.y, 1e-5f) << at.x << " " << at.y << " " << at.z;
        EXPECT_NEAR(forward.z, expected.z, 1e-5f) << at.x << " " << at.y << " " << at.z;
        // Rows of length 1 show that the distance to the viewer has not leaked into the frame as a
        // scale.
        for (int32_t r = 0; r < 3; ++r) {
            const qel::Vector3 row(m.m[r][0], m.m[r][1], m.m[r][2]);
            EXPECT_NEAR(qel::Vector3Length(row), 1.0f, 1e-5f);
        }
        EXPECT_EQ(m.m[3][0], 0.0f) << "no translation";
    }
}
