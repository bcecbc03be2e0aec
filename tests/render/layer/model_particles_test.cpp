// Model particles: an emitter with model particles gives each particle a
// model drawable and a scene entity of its own; each view places the ones
// the first player sees (rotation, size times scale, the bone's turned bind
// offset) and hides the others without removing them; releasing a particle
// or resetting the system lets its entity go, once.
#include "render/layer/model_particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "data/objects/object_definition.h"
#include "instance/record/instance.h"
#include "render/layer/fx_emitter.h"
#include "render/layer/model_device_fixture.h"
#include "render/layer/particle_system.h"
#include "render/layer/render_view.h"
#include "render/layer/static_model_drawables.h"
#include "render/scene/scene.h"
#include "render/scene/scene_entity.h"
#include "render/scene/world_scene.h"

namespace {

// An object model of the fixture's render model with radius 10 and two
// render bones, the second bound 4 along x.
struct ModelBlock {
    // The members must stay in this order without a gap: the render table is looked up from the
    // header, and SetUp asserts that it lands on the member below.
    ObjectModelHeader header;
    ObjectModelRenderTable render;
    ObjectRenderBone bones[2];
};

class ModelParticles : public testing_layer::ModelDeviceTest {
protected:
    // The device and the render model come from the base setup, and the world scene has to exist
    // before a burst, since the particles create their entities in it.
    void SetUp() override {
        ModelDeviceTest::SetUp();
        ASSERT_TRUE(SCENE_InitWorldScene({}));
        // The hooks are global. They are saved here and put back in ReleaseDrawables, so a test
        // may replace them freely.
        savedHooks = RENDER_GetViewHooks();
        GetEmitterPool().Reset();
        gActiveEffects = nullptr;
        qel::SetRandomSineSeed(1);
        block = static_cast<ModelBlock*>(qel::GetDefaultAllocator()->Alloc(sizeof(ModelBlock), qel::kMemTagMisc));
        // Zeroed before it is filled, which leaves the first bone's pivot at the origin.
        std::memset(static_cast<void*>(block), 0, sizeof(ModelBlock));
        block->header.flags = kObjectModelFlagRender;
        auto* render = const_cast<ObjectModelRenderTable*>(ObjectModel_GetRender(&block->header));
        ASSERT_EQ(static_cast<void*>(render), static_cast<void*>(&block->render));
        render->renderModelId = testing_layer::kModelId;
        render->boundingRadius = 10.0f;
        render->boneCount = 2;
        render->bones = qel::Ref32<ObjectRenderBone>(block->bones);
        // Indexed from 0 here, while the emitter and the particle name this same bone as slot 2.
        block->bones[1].pivot[0] = 4.0f;
        source.serial = 5;
        source.boneCountOverride = 2;
        source.boneMatrices = bones;
        // Current and previous matrices are the same array, so the source shows no movement
        // between frames.
        source.prevBoneMatrices = bones;
        // Puts both bones 100 along z, the direction the camera faces, so a burst begins in view.
        for (qel::Matrix4& m : bones) qel::Matrix4SetTranslation(m, qel::Vector3(0.0f, 0.0f, 100.0f));
        system->params.cameraForward = qel::Vector3(0.0f, 0.0f, 1.0f);
        // One whole step is two half steps; the three fields have to agree.
        system->wholeSteps = 1;
        system->halfSteps = 2;
        system->halfStepsF = 2.0f;
    }
    void ReleaseDrawables() override {
        // The reset comes first, while the scene still holds the entities it releases. The block
        // is freed last because the drawables point to its header.
        system->Reset();
        gActiveEffects = nullptr;
        GetEmitterPool().Reset();
        RENDER_SetViewHooks(savedHooks);
        DestroyScene();
        qel::GetDefaultAllocator()->Free(block);
    }
    // A burst of `count` model particles of size 3 from bone 1.
    FXEmitter& Burst(int32_t count, const void* model) {
        auto* e = static_cast<FXEmitter*>(FXInstance::CreateEmitter(&source, 1));
        // The rate equals the count, so the single update below emits the whole burst, and the
        // countdown of 0 leaves no emission after it.
        e->rate = static_cast<float>(count);
        e->endCountdown = 0;
        e->life = 10;
        e->particleFlags = kEmitterSpawnUnseen | kEmitterModelParticles;
        e->model = model;
        e->modelBone = 2;
        e->modelScales[0] = 2.0f;
        // The top byte of the colour, 0x80, is the alpha the drawable must show, and 3 is the size
        // that the scale of 2 turns into 6.
        e->keys[0] = FxEmitterKey{0x80FFFFFFu, 3, 0, 0, {0, 0}};
        e->keys[1] = FxEmitterKey{0x00FFFFFFu, -1, 0, 4096, {0, 0}};
        FXInstance::LinkActive(e);
        FX_UpdateEmitter(e, system.get(), nullptr);
        return *e;
    }
    std::vector<Particle*> Live() {
        std::vector<Particle*> out;
        // The flags run parallel to the particle array, so a released particle drops out of the
        // next list. The pointers lead into the system and are good as long as it lives.
        for (int32_t i = 0; i < kParticleCount; ++i)
            if (system->live[i]) out.push_back(&system->particles[i]);
        return out;
    }
    // The live particles as the model-particle chain, as the frame links it.
    void Chain() {
        // The chain is rebuilt from empty, with -1 as its end. It holds references, not positions,
        // so a test may move a particle and place it again without rebuilding, but must call this
        // after a new burst.
        system->chainHead[2] = -1;
        for (Particle* p : Live()) {
            // Each particle is put in front of the last, so the chain runs in reverse order of the
            // array.
            system->writer->chainNext[p->reference] = system->chainHead[2];
            system->chainHead[2] = static_cast<int16_t>(p->reference);
        }
    }
    int32_t Entities() { return SCENE_GetWorldScene()->m_entities.Count(); }
    static qel::SceneEntity* EntityOf(const Particle* p) { return static_cast<qel::SceneEntity*>(p->sceneEntity); }

    std::unique_ptr<ParticleSystem> system = std::make_unique<ParticleSystem>();
    ModelBlock* block = nullptr;
    Instance source;
    qel::Matrix4 bones[2];
    RenderViewHooks savedHooks;
};

TEST_F(ModelParticles, EachParticleOfTheBurstGetsItsOwnHiddenEntityShowingItsAlpha) {
    // Entities are counted against this value, so the tests do not rely on the scene starting
    // empty.
    const int32_t before = Entities();
    Burst(2, &block->header);
    const std::vector<Particle*> live = Live();
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(Entities(), before + 2);
    for (const Particle* p : live) {
        EXPECT_EQ(ParticleDrawClass(p->kind), 3);
        EXPECT_TRUE(p->flags & kParticleOwned) << "released with its source";
        EXPECT_EQ(p->ownerInstance, &source);
        // The slot is the emitter's modelBone, not the bone 1 the burst was created on.
        EXPECT_EQ(p->modelSlot, 2);
        EXPECT_FLOAT_EQ(p->modelScale, 2.0f);
        ASSERT_NE(EntityOf(p), nullptr);
        EXPECT_FALSE(EntityOf(p)->IsEnabled()) << "hidden until a view places it";
        auto* drawable = static_cast<qel::ModelParticleDrawable*>(p->modelDrawable);
        ASSERT_EQ(EntityOf(p)->GetDrawable(), drawable);
        EXPECT_EQ(drawable->GetObjectModel(), &block->header);
        EXPECT_EQ(drawable->GetColour()[3], 0x80) << "the particle's own alpha byte";
    }
    EXPECT_NE(live[0]->sceneEntity, live[1]->sceneEntity);
}

TEST_F(ModelParticles, AViewPlacesThemTurnedScaledAndHungByTheirBone) {
    Burst(1, &block->header);
    Particle* p = Live().at(0);
    p->position = qel::Vector3(10.0f, 20.0f, 100.0f, 1.0f);
    Chain();
    PlaceModelParticlesForView(system.get());
    qel::SceneEntity* entity = EntityOf(p);
    ASSERT_TRUE(entity->IsEnabled());
    // A reference to the entity's own matrix, so the later placements are seen through it without
    // fetching it again.
    const qel::Matrix4& m = *entity->GetMatrix();
    EXPECT_FLOAT_EQ(m.m[0][0], 6.0f) << "size 3 times scale 2";
    EXPECT_FLOAT_EQ(m.m[2][2], 6.0f);
    // 10 - 4 = 6: the bind offset is turned with the particle but not scaled. Scaled by 6 it would
    // give -14.
    EXPECT_FLOAT_EQ(m.m[3][0], 6.0f) << "less bone 2's bind offset of 4 along x";
    EXPECT_FLOAT_EQ(m.m[3][1], 20.0f);
    EXPECT_FLOAT_EQ(m.m[3][2], 100.0f);

    // A quarter turn about z turns the offset and the axes with it.
    p->orientation = qel::Vector3(0.0f, 0.0f, 0.25f, 0.0f);
    PlaceModelParticlesForView(system.get());
    // Orientation counts in whole turns, so 0.25 is a quarter. The offset of 4 moves from x to y:
    // x returns to 10 and y lies 4 away from 20. The absolute values leave the direction of the
    // turn open.
    EXPECT_NEAR(m.m[0][0], 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(m.m[0][1]), 6.0f, 1e-4f);
    EXPECT_NEAR(m.m[3][0], 10.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(m.m[3][1] - 20.0f), 4.0f, 1e-4f);

    // Below slot 1 the particle's own position is the translation.
    p->modelSlot = -1;
    p->orientation = qel::Vector3();
    PlaceModelParticlesForView(system.get());
    // The slot of -1 names no bone, so nothing is subtracted and x stays 10 instead of 6.
    EXPECT_FLOAT_EQ(m.m[3][0], 10.0f);
}

TEST_F(ModelParticles, OneLeavingTheViewIsHiddenNotRemovedAndComesBack) {
    RenderViewHooks hooks = savedHooks;
    // A fixed field of view keeps the result from depending on a real player.
    hooks.playerFov = [](const Player*, float) { return 1.0f; };
    RENDER_SetViewHooks(hooks);
    Burst(1, &block->header);
    Particle* p = Live().at(0);
    Chain();
    const struct {
        float z;
        bool shown;
    } steps[] = {{100.0f, true}, {-100.0f, false}, {-5.0f, true}, {100.0f, true}};
    // At z -5 the centre is behind the camera, but a radius of 10 reaches to 5 in front, so the
    // model is shown. At -100 it ends at -90 and is hidden. The step to -5 follows directly, so it
    // also proves the return.
    for (const auto& s : steps) {
        p->position = qel::Vector3(0.0f, 0.0f, s.z, 1.0f);
        PlaceModelParticlesForView(system.get());
        EXPECT_EQ(EntityOf(p)->IsEnabled(), s.shown) << s.z << ": radius 10 about the position";
        EXPECT_TRUE(system->live[p->reference]);
    }
}

TEST_F(ModelParticles, ReleaseAndResetLetTheirEntitiesGoOnceAndAReplacedSceneIsOnlyForgotten) {
    const int32_t before = Entities();
    Burst(3, &block->header);
    std::vector<Particle*> live = Live();
    ASSERT_EQ(live.size(), 3u);
    ParticleSystem::ReleaseParticle(live[0], *system);
    EXPECT_EQ(Entities(), before + 2);
    EXPECT_EQ(live[0]->sceneEntity, nullptr);
    EXPECT_EQ(live[0]->modelDrawable, nullptr);
    // One particle has already been let go, so the reset must release exactly the other two. A
    // second release of the first would show as a count below the starting one.
    system->Reset();
    EXPECT_EQ(Entities(), before) << "reset releases what is left";

    // The scene replaced under them took their entities: their release only
    // forgets them (the sanitizer sees any second free).
    Burst(1, &block->header);
    // The particle is still live and still points to an entity of the destroyed scene. A new scene
    // is set up before the release, so checking merely that some scene exists would not be enough
    // to avoid touching that entity.
    DestroyScene();
    ASSERT_TRUE(SCENE_InitWorldScene({}));
    Particle* p = Live().at(0);
    ParticleSystem::ReleaseParticle(p, *system);
    EXPECT_EQ(p->sceneEntity, nullptr);
}

TEST_F(ModelParticles, WithoutAModelOrAWorldSceneTheyDrawNothingAndLiveTheirLife) {
    // The case without a scene must stay last, because it destroys the scene and nothing in the
    // loop creates another.
    const struct {
        bool model;
        bool scene;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        if (!c.scene) DestroyScene();
        Burst(1, c.model ? &block->header : nullptr);
        Particle* p = Live().at(0);
        // The particle keeps its draw class even without an entity, so it still enters the chain
        // and placing it must cope with the null pointers.
        EXPECT_EQ(ParticleDrawClass(p->kind), 3);
        EXPECT_EQ(p->sceneEntity, nullptr);
        EXPECT_EQ(p->modelDrawable, nullptr);
        Chain();
        PlaceModelParticlesForView(system.get());
        // Empties the system between the cases, so that the first live particle of the next one
        // comes from its own burst.
        system->Reset();
    }
    // Restores a scene for the teardown, which destroys one.
    ASSERT_TRUE(SCENE_InitWorldScene({}));
}

}  // namespace
